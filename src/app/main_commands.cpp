/*
 * Passes the main window's commands to three controllers that share one session. Attach creates
 * the controllers and must come before a command, an opening, the password setting, the switch of
 * front ends or the closing question. A pending backup copy is attempted ahead of each command,
 * and before the password setting, the switch and the closing. A successful switch is remembered,
 * and the closing then skips its question.
 */
#include "app/main_commands.h"

#include "app/exercise_commands.h"
#include "app/file_commands.h"
#include "app/transaction_commands.h"
#include "forms/file_commands.h"
#include "help/help.h"
#include "session_files.h"
#include "widgets/guarded.h"
#include "windows/grants_included.h"
#include "windows/graph.h"
#include "windows/plan_explorer.h"
#include "windows/select_date.h"
#include "windows/set_growth.h"
#include "windows/summary.h"
#include "windows/transaction_form.h"

namespace vestora::app {

namespace {
// The Help buttons of the windows the commands open name their own topic.
void OpenHelp(int topic) { help::ShowTopic(topic); }
}  // namespace

// Only a reference is kept, so the session must outlive this object. The controllers stay null
// until Attach.
MainCommands::MainCommands(Session& session) : session_(session) {}

// Defined here because deleting the controllers needs their complete types, which the header only
// forward-declares.
MainCommands::~MainCommands() = default;

void MainCommands::Attach(QWidget& window) {
    // Set before the controllers are made, since each takes this pointer. The window is not owned.
    window_ = &window;
    files_ = std::make_unique<FileCommands>(session_, window_);
    transactions_ = std::make_unique<TransactionCommands>(session_, window_);
    exercises_ = std::make_unique<ExerciseCommands>(session_, window_);
    files_->fileDialog().showHelp = OpenHelp;
    files_->SetWorkFileNote(NoteWorkFileOnDisk);
    transactions_->SetRecheck(RecheckLater);
    // This opener captures nothing, so it holds no pointer to this object that could go stale.
    windows::SetHelpOpener([](int topic, QWidget*) { OpenHelp(topic); });
}

void MainCommands::Run(windows::MainCommand command) {
    using C = windows::MainCommand;
    FileCommands& files = *files_;
    TransactionCommands& txn = *transactions_;
    ExerciseCommands& exer = *exercises_;
    // Backup and command share one guard: an exception from the backup leaves the lambda before
    // the switch, and the command does not run. A failure that is merely returned is dropped, and
    // the command goes on.
    widgets::Guarded(session_, [&] {
        (void)WritePendingBackup(session_);
        // There is no default, so a new MainCommand value without a case here compiles but does
        // nothing beyond the backup step.
        switch (command) {
            case C::NewAccount: files.NewAccount(); break;
            case C::Save: files.SaveAccount(); break;
            case C::SaveAs: files.SaveAccountAs(); break;
            case C::PrintToFile: files.PrintToFile(); break;
            case C::PasswordChange: files.PasswordChange(); break;
            case C::PasswordRemove: files.PasswordRemove(); break;
            case C::GrantNew: txn.GrantNew(); break;
            // A changed grant re-checks its exercises.
            case C::GrantModify: exer.GrantModify(); break;
            case C::GrantDelete: txn.GrantDelete(); break;
            case C::ExerAdd: exer.ExerAdd(); break;
            case C::ExerModify: exer.ExerModify(); break;
            case C::ExerDelete: exer.ExerDelete(); break;
            case C::WhatIf: exer.WhatIf(); break;
            case C::PriceAdd: txn.RecordPriceAdd(); break;
            case C::PriceModify: txn.RecordPriceModify(); break;
            case C::PriceDelete: txn.RecordPriceDelete(); break;
            case C::TaxAdd: txn.TaxAdd(); break;
            case C::TaxModify: txn.TaxModify(); break;
            case C::TaxDelete: txn.TaxDelete(); break;
            case C::BrokerAdd: txn.BrokerAdd(); break;
            case C::BrokerModify: txn.BrokerModify(); break;
            case C::BrokerDelete: txn.BrokerDelete(); break;
            case C::SplitAdd: txn.SplitAdd(); break;
            case C::SplitModify: txn.SplitModify(); break;
            case C::SplitDelete: txn.SplitDelete(); break;
            case C::GrantStatus: txn.ViewGrantStatus(); break;
            case C::Browse: txn.BrowseTransactions(); break;
            case C::TaxInForce: txn.ViewTaxInfo(); break;
            case C::BrokerInForce: txn.ViewBrokerInfo(); break;
            case C::Summary: windows::ShowSummary(session_, window_, OpenHelp); break;
            case C::Graph:
                // The callback refers to the controller itself, not to Run's local name for it, so
                // it stays valid as long as transactions_ keeps that object.
                windows::ShowGraph(session_, window_, [&txn](std::int32_t record) { txn.BrowseFrom(record); }, OpenHelp);
                break;
            case C::GrantsIncluded: windows::ShowGrantsIncluded(session_, window_); break;
            case C::SelectDate: windows::ShowSelectDate(session_, window_); break;
            case C::SetGrowth: windows::ShowSetGrowth(session_, window_); break;
            case C::PlanExplorer: windows::ShowPlanExplorer(session_, window_); break;
        }
    });
}

bool MainCommands::OpenAccount(const std::string& name) { return files_->OpenAccount(name); }

bool MainCommands::OpenAtStart() { return files_->OpenAtStart(); }

void MainCommands::SetRequestPassword(bool on) {
    WriteBackup();
    files_->SetRequestPassword(on);
}

void MainCommands::WriteBackup() {
    // Brings its own guard because it is also called outside Run. The result is dropped, so
    // callers are not told whether the copy was written.
    widgets::Guarded(session_, [this] { (void)WritePendingBackup(session_); });
}

// Written with its namespace because the plain name means app::FileCommands here, which is the
// controller that holds this core.
vestora::FileCommands& MainCommands::FileCore() { return files_->core(); }

bool MainCommands::SwitchInterfaces() {
    WriteBackup();
    // The app:: prefix is needed: inside the class the plain name finds this member, not the free
    // function. On false the flag stays unset, and a later close still asks.
    if (!app::SwitchInterfaces(session_, *files_, starter_)) return false;
    switched_ = true;
    return true;
}

bool MainCommands::MayClose() {
    WriteBackup();
    // The order matters: a refused exit returns before help::Quit, so the help window stays open
    // while the user goes on working. After a switch, ConfirmExit is not called at all.
    if (!switched_ && !files_->ConfirmExit()) return false;
    help::Quit();
    return true;
}

}  // namespace vestora::app
