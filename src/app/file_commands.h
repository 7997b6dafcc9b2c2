// The File and Password menu commands of both main windows: the program's side
// (the file dialog, no exception leaving a slot) over the core's commands
// (forms/file_commands.h), which decide everything.
#pragma once

#include "widgets/file_dialog.h"
#include "forms/file_commands.h"

#include <string>

class QWidget;

namespace vestora {
class Session;
}

namespace vestora::app {

class FileCommands {
public:
    // window: the main window in use, parent of the dialogs.
    FileCommands(Session& session, QWidget* window);

    // New: the save question, then a new account through the grant window and,
    // once a grant is added, the broker and the tax windows. True when a new
    // account is open; otherwise no account is, unless the save question was
    // cancelled.
    bool NewAccount();
    // Open: name "" asks for one in the file dialog; otherwise opens that file
    // (the start file, the sample). True when an account was read; otherwise
    // no account is open, unless the save question was cancelled.
    bool OpenAccount(const std::string& name);
    // File > Save: true unless the save did not complete (an unchanged
    // account is not written again). Save As: true when the account was
    // written under the name chosen.
    bool SaveAccount();
    bool SaveAccountAs();
    // Print to File: the export through the file dialog.
    void PrintToFile();
    // The save question before the account is given up; false means Cancel.
    bool AskToSave();
    // Closing the window: true when it may close (the work file is then gone).
    bool ConfirmExit();
    // Its question alone; the work file stays (see forms/file_commands.h).
    bool ReadyToLeave();
    void Leave();

    // The Password menu.
    void PasswordChange();
    void PasswordRemove();
    void SetRequestPassword(bool on);

    // At start-up: offers the work files a killed program left behind. True
    // when one was recovered (an account is then open).
    bool OfferRecovery(const FindLeftWorkFiles& find);
    // A main window's loading: no estimates, no growth, no records counted;
    // then the work files left behind are offered and the start file (if
    // any) is opened, its backup copy kept for MainCommands::WriteBackup.
    // True when an account is open.
    bool OpenAtStart();
    // How the work file's note is written (see forms/file_commands.h).
    void SetWorkFileNote(NoteWorkFile note) { core_.SetWorkFileNote(std::move(note)); }

    // The core's commands, for the task window's new-account dialogue, which
    // gives up the open account as they do.
    vestora::FileCommands& core() { return core_; }

    // The file dialog, for the program to set its help hook.
    widgets::QtFileDialog& fileDialog() { return dialog_; }

private:
    // Runs a command; an exception is reported and gives fallback, so that
    // nothing leaves the menus, the close event or the loading.
    template <class Command, class Result>
    Result Guarded(Command command, Result fallback);

    Session& session_;
    QWidget* window_;
    widgets::QtFileDialog dialog_;
    vestora::FileCommands core_;
};

}  // namespace vestora::app
