// OptMain, the menu-and-button window: the price entry, the grant line, the
// four return figures, the nine buttons and the menu tree. It lays out,
// dispatches and refreshes; the figures and every rule come from the core
// (forms/main_figures.h, forms/opt_main.h), the commands from the dialogs and
// the file commands. It is the session's main view while it lives.
#pragma once

#include "forms/main_figures.h"
#include "main_view.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;

namespace Ui {
class OptMain;
}

namespace vestora {
class Session;
class SettingsStore;
}

namespace vestora::windows {

class MainCommandSet;

class OptMain : public QMainWindow, public MainView {
    Q_OBJECT
public:
    // settings: where "Use Interface Permanently" writes; commands: the
    // program's commands, attached to this window.
    OptMain(Session& session, SettingsStore& settings, MainCommandSet& commands, QWidget* parent = nullptr);
    ~OptMain() override;

    // Loading: today's captions, an empty grant line, the additional-tax row
    // hidden, the price state cleared; then the start file, when there is
    // one, is opened with the Open command, else the account commands are
    // disabled.
    void Load();

    // The seam (main_view.h).
    void ShowStatus(int mode) override;
    void ShowAddTaxRow() override;
    void HideAddTaxRow() override;
    void EnableAccountCommands() override;
    void DisableAccountCommands() override;
    void SetWindowTitle(const std::string& title) override;
    bool PriceBoxFilled() const override;
    void ShowUndoState() override { RefreshUndo(); }

    // Parts of ShowStatus that the window also runs alone.
    void ShowGrantLine(int mode);
    void ShowReturns();

    // Switch Interfaces: the window closes once the other front end started.
    void SwitchInterfaces();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCommands();
    void SetUpShortcuts();
    void SetUpHelp();
    void SetUpAccessibility();
    void ApplyAvailability(bool accountCommands);
    // The Transaction menu's first items, Undo and Redo, naming the step
    // each would take; enabled while there is one and an account is open.
    void SetUpUndo();
    void RefreshUndo();
    void ShowFigures();
    // The captions for the selected date, or for the date given (today at load).
    void ShowDateCaptions();
    void ShowDateCaptions(DateSerial date);
    void PriceEnter();
    void PriceLeave();
    void OpenCommand();

    Session& session_;
    SettingsStore& settings_;
    std::unique_ptr<Ui::OptMain> ui_;
    MainCommandSet& commands_;
    MainFigures figures_;
    PriceBoxState priceState_;
    bool applyingPrice_ = false;
    bool accountCommands_ = false;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    bool widthKept_ = false;
    // The controls the availability rules name, found once: the rules are
    // applied several times before the first paint.
    struct RuledControl {
        std::string_view name;
        QAction* action = nullptr;
        QWidget* widget = nullptr;
    };
    std::vector<RuledControl> ruled_;
};

}  // namespace vestora::windows
