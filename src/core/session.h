// The program's state, owned once and passed by reference: no singletons, so
// every test builds its own Session.
#pragma once

#include "change_history.h"
#include "storage/account_file.h"
#include "storage/file_layer.h"
#include "storage/file_names.h"
#include "storage/password.h"
#include "storage/pending_backup.h"
#include "model/account.h"
#include "model/selection.h"
#include "model/values.h"
#include "forms/transaction_window.h"
#include "main_view.h"
#include "prompt.h"

#include <optional>
#include <string>

namespace vestora {

// Start-up state shared by both front ends.
struct StartupState {
    std::string NewLine = "\r\n";
    DateSerial Today = 0;
    YMD TodayYMD;
    DateSerial DefaultEntryDate = 0;
    std::string StartDir;
    // Where the program's installed data (the sample account) lives.
    std::string DataDir;
    std::string StartFile;
    bool HaveStartFile = false;
    bool MenusActive = true;
    bool AccountOpen = false;
    bool AccountUntitled = false;
};

// State of the file commands: the name the file dialog or a caller gave,
// and the open account's own file.
struct FileState {
    std::string FileName;   // without folder
    std::string FilePath;   // the folder, ending with "/"
    std::string SavedName;  // the open account's file, used by Save
    std::string SavedPath;
    // The backup copy of the file opened at the start, until it is written.
    std::optional<PendingBackup> BackupDue;
};

class Session {
public:
    explicit Session(Prompt& prompt) : prompt_(&prompt) {}
    // Deletes the work file, so that none is left behind when the program ends.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Prompt& prompt() { return *prompt_; }

    // The main window in use; a session without one refreshes nothing.
    MainView& view() { return *view_; }
    void SetView(MainView* view) { view_ = view ? view : &noView_; }

    // Every file the core touches goes through this layer; tests swap in a
    // failing one. The default is the real disk.
    FileSystem& files() { return *files_; }
    void SetFileSystem(FileSystem& fs) { files_ = &fs; }

    // Sets Today and everything that starts from it.
    void SetToday(DateSerial today);

    StartupState startup;
    FileState file;
    Account account;
    // What the main window shows the account at: its date, price, growth
    // rate and grant.
    Selection selection;
    PasswordState password;
    WorkFileState work;
    TransactionFormState forms;
    // The steps Undo and Redo take; the open account's alone.
    ChangeHistory history;

private:
    Prompt* prompt_;
    NoMainView noView_;
    MainView* view_ = &noView_;
    PosixFileSystem disk_;
    FileSystem* files_ = &disk_;
};

}  // namespace vestora
