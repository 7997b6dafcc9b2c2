// The File and Password menu commands of both main windows: the program's side
// (the file dialog) over the core's steps.
#pragma once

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

    // Open: name "" asks for one in the file dialog; otherwise opens that file
    // (the start file, the sample). True when an account was read.
    bool OpenAccount(const std::string& name);
    // Save; Save As. True when the account was written.
    bool SaveAccount();
    bool SaveAccountAs();
    // Print to File: the export through the file dialog.
    void PrintToFile();
    // The save question before the account is given up; false means Cancel.
    bool AskToSave();
    // Closing the window: true when it may close (the work file is then gone).
    bool ConfirmExit();

    // The Password menu.
    void PasswordChange();
    void PasswordRemove();
    void SetRequestPassword(bool on);

private:
    Session& session_;
    QWidget* window_;
};

}  // namespace vestora::app
