// QAMain, the task-statement window: the "I want to:" list, Do It (Continue
// while a statement runs), Exit, Help and Cancel, the date and the returns
// frame. Every statement runs through the same commands and windows as the
// menu-and-button window; what a statement does and how the list is ordered
// come from the core (forms/qa_main.h). It is the session's main view while
// it lives.
#pragma once

#include "forms/main_figures.h"
#include "forms/qa_dialogues.h"
#include "main_view.h"

#include <QWidget>

#include <memory>
#include <string>

class QButtonGroup;
class QKeyEvent;
class QSpacerItem;

namespace Ui {
class QAMain;
}

namespace vestora {
class Session;
class SettingsStore;
struct StatementPlan;
enum class StatementAction;
}

namespace vestora::windows {

class MainCommandSet;

class QAMain : public QWidget, public MainView {
    Q_OBJECT
public:
    // settings: where "Use Interface Permanently" writes; commands: the
    // program's commands, attached to this window.
    QAMain(Session& session, SettingsStore& settings, MainCommandSet& commands, QWidget* parent = nullptr);
    ~QAMain() override;

    // Loading: today's date, the price state cleared, the start file opened
    // when there is one, then the list for the account state.
    void Load();

    // The seam (main_view.h).
    void ShowStatus(int mode) override;
    void ShowAddTaxRow() override;
    void HideAddTaxRow() override;
    void EnableAccountCommands() override;
    void DisableAccountCommands() override;
    void SetWindowTitle(const std::string& title) override;
    bool PriceBoxFilled() const override { return false; }

    // The list: the short one (no account) or the full one.
    void FillStatementList(bool full);
    bool FullListShown() const { return fullList_; }
    // The statement chosen in the list; kNoStatement when none is.
    int ChosenStatement() const { return statement_; }

    // The buttons' work: Do It (Continue), Cancel.
    void DoIt();
    void Cancel();
    void ReturnToList();

    // The dialogue held in the window, as shown.
    const QADialogue& Dialogue() const { return dialogue_; }

    // Switch Interfaces: the window closes once the other front end started.
    void SwitchInterfaces();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectControls();
    void Choose(int row);
    void EnterStepState();
    void RunStatement();
    void RunPlan(const StatementPlan& plan);
    void RunTransaction(const StatementPlan& plan);
    void ShowHelpTopic(int topic);
    void ShowFigures();
    void ShowDate();
    // The dialogues: one step, what it shows, and its outcome in the entry box.
    void RunDialogueStep(StatementAction action);
    void ShowDialogue();
    void ApplyOutcome(const QAStepResult& result);
    void PlaceOverlays();
    bool EntryKey(QKeyEvent* key);

    Session& session_;
    SettingsStore& settings_;
    std::unique_ptr<Ui::QAMain> ui_;
    QButtonGroup* buttons_ = nullptr;
    MainCommandSet& commands_;
    MainFigures figures_;
    bool fullList_ = false;
    bool filling_ = false;
    int statement_;
    int step_ = 0;
    QADialogue dialogue_;
    // The explanation area's place in the layout, below the date; the area
    // itself lies over it and, for the summary, over the list's place.
    QSpacerItem* textPlace_ = nullptr;
    // The height of the explanations' band: the longest explanation at the
    // window's width in the font in use, and at least the designed height.
    int explanationBand_ = 0;
    // A key the entry box's rule took is being typed: its edit needs no check
    // as a paste.
    bool typing_ = false;
    QString entryBefore_;
};

}  // namespace vestora::windows
