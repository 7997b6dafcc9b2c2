// QAMain, the task-statement window: the "I want to:" list, Do It (Continue
// while a statement runs), Exit, Help and Cancel, the date and the returns
// frame. Every statement runs through the same commands and windows as the
// menu-and-button window; what a statement does and how the list is ordered
// come from the core (forms/qa_main.h). It is the session's main view while
// it lives.
#pragma once

#include "forms/main_figures.h"
#include "app/switch_interfaces.h"
#include "main_view.h"

#include <QWidget>

#include <memory>
#include <string>

class QButtonGroup;

namespace Ui {
class QAMain;
}

namespace vestora {
class Session;
class SettingsStore;
struct StatementPlan;
}

namespace vestora::app {
class FileCommands;
class TransactionCommands;
class ExerciseCommands;
}

namespace vestora::windows {

class QAMain : public QWidget, public MainView {
    Q_OBJECT
public:
    // settings: where "Use Interface Permanently" writes.
    QAMain(Session& session, SettingsStore& settings, QWidget* parent = nullptr);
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
    void ReturnToList();

    app::FileCommands& fileCommands() { return *fileCommands_; }

    // Switch Interfaces: the window closes once the other front end started.
    void SwitchInterfaces();
    // How the other front end is started; tests put in their own.
    void SetProcessStarter(app::ProcessStarter start) { starter_ = std::move(start); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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
    template <typename Step>
    void Guarded(Step step);

    Session& session_;
    SettingsStore& settings_;
    std::unique_ptr<Ui::QAMain> ui_;
    QButtonGroup* buttons_ = nullptr;
    std::unique_ptr<app::FileCommands> fileCommands_;
    app::ProcessStarter starter_ = app::StartDetachedProcess;
    // Set once the other front end runs: the closing asks nothing more.
    bool switched_ = false;
    std::unique_ptr<app::TransactionCommands> transactionCommands_;
    std::unique_ptr<app::ExerciseCommands> exerciseCommands_;
    MainFigures figures_;
    bool fullList_ = false;
    bool filling_ = false;
    int statement_;
    int step_ = 0;
};

}  // namespace vestora::windows
