/*
 * Turns the core's results into plain true or false for the menus and the closing window. The
 * methods wrap their core call in a lambda and pass it to the Guarded template, with false as the
 * result if the call fails. They share one core_, which works on the session and uses dialog_ to
 * ask for files.
 */
#include "app/file_commands.h"

#include "widgets/guarded.h"
#include "model/messages.h"
#include "prompt.h"
#include "session.h"
#include "windows/brkr_info.h"
#include "windows/opt_conditions.h"
#include "windows/tax_info.h"

#include <exception>

namespace vestora::app {

// core_ is handed dialog_, so dialog_ must stay declared before it in the class: members are built
// in declaration order.
FileCommands::FileCommands(Session& session, QWidget* window)
    : session_(session), window_(window), dialog_(window), core_(session, dialog_) {}

template <class Command, class Result>
Result FileCommands::Guarded(Command command, Result fallback) {
    // Overwritten only when command returns, so an exception leaves the fallback in place. Result
    // is deduced from the fallback: passing false makes it bool.
    Result result = fallback;
    widgets::Guarded(session_, [&] { result = command(); });
    return result;
}

bool FileCommands::NewAccount() {
    const NewAccountWindows windows{
        [this](Session& s, int mode) { windows::ShowOptConditions(s, window_, mode); },
        [this](Session& s, int mode) { windows::ShowBrkrInfo(s, window_, mode); },
        [this](Session& s, int mode) { windows::ShowTaxInfo(s, window_, mode); },
    };
    return Guarded([&] { return core_.NewAccount(windows); }, false);
}

bool FileCommands::OpenAccount(const std::string& name) {
    return Guarded([&] { return core_.OpenAccount(name); }, false);
}

bool FileCommands::SaveAccount() {
    // Only Cancelled gives false; any other answer counts as saved or as needing no save.
    return Guarded([&] { return core_.SaveCommand() != vestora::SaveAnswer::Cancelled; }, false);
}

bool FileCommands::SaveAccountAs() {
    return Guarded([&] { return core_.SaveAccountAs(); }, false);
}

void FileCommands::PrintToFile() {
    Guarded([&] { return core_.PrintToFile(); }, false);
}

bool FileCommands::AskToSave() {
    return Guarded([&] { return core_.AskToSave(FileOp::Open) != vestora::SaveAnswer::Cancelled; }, false);
}

bool FileCommands::ConfirmExit() {
    // A failure here keeps the window, so that nothing is lost unasked.
    return Guarded([&] { return core_.ConfirmExit(); }, false);
}

bool FileCommands::ReadyToLeave() {
    return Guarded([&] { return core_.ReadyToLeave(); }, false);
}

void FileCommands::Leave() {
    // The lambda returns true only because Guarded needs a value to assign; the result is dropped.
    Guarded([&] { core_.Leave(); return true; }, false);
}

void FileCommands::PasswordChange() {
    const ChangeScope step(session_, "Change Password");
    Guarded([&] { return core_.ChangeFilePassword(); }, false);
}

void FileCommands::PasswordRemove() {
    const ChangeScope step(session_, "Delete Password");
    Guarded([&] { core_.DeleteFilePassword(); return true; }, false);
}

void FileCommands::SetRequestPassword(bool on) {
    Guarded([&] { core_.SetRequestPassword(on); return true; }, false);
}

bool FileCommands::OfferRecovery(const FindLeftWorkFiles& find) {
    return Guarded([&] { return core_.OfferRecovery(find); }, false);
}

bool FileCommands::OpenAtStart() {
    // These resets come before the guarded call, so they hold even when opening fails or finds no
    // file.
    Account& a = session_.account;
    a.HasEstimates = false;
    session_.selection.GrowthRate = 0;
    a.TransCount = 0;
    // The changes a killed program left are offered before anything else is
    // opened; the start file follows.
    // The start file's backup is written once the window is up (MainCommands).
    return Guarded([&] { return core_.OpenAtStart(FindLeftWorkFilesOnDisk, {.BackupLater = true}); }, false);
}

}  // namespace vestora::app
