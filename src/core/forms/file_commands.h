// The File and Password commands of both main windows: Open (also for the
// start file and the sample), Save, Save As, Print to File, the save question,
// closing the window, the three Password commands (forms/password_menu.h) and
// the offer to recover the changes of a program that was not closed properly
// (forms/recovery.h). The file dialog's rules are in forms/file_dialog_rules.h,
// the window title in forms/window_title.h.
//
// Every step and check is here; the person is asked through the session's
// prompt, a file name through a FileDialog, and the main window is refreshed
// through session.view(). When a command has given up the open account and
// then stops, the program is left with no account at all: nothing can then
// write to a discarded work file or an empty account over the old file.
#pragma once

#include "forms/file_dialog_rules.h"
#include "forms/password_menu.h"
#include "forms/recovery.h"
#include "forms/window_title.h"
#include "storage/account_io.h"
#include "storage/file_names.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vestora {

class Session;
struct Transaction;

// ---- The commands ---------------------------------------------------------------------------

// What the save question came to.
enum class SaveAnswer {
    Unchanged,  // nothing was changed: nothing asked, nothing saved
    Saved,      // Yes, and the save completed
    Discarded,  // No: the changes are dropped
    Cancelled,  // Cancel, or a save that did not complete
};

// The clock in seconds since 1970 (UTC), for the mark of an opened account.
std::int64_t NowSeconds();

// The end of the program by a signal (a logout, a shutdown, Ctrl+C): as the
// closing does, but nothing is asked; a backup copy still pending is written
// unasked. An unchanged account's work file is
// deleted; a changed one's is kept with its note, to be offered at the next
// start, and only closed (which frees its lock).
void EndWithoutAsking(Session& session);


// The windows New opens in turn, each modally in the mode given (ModeNew;
// FormCancelled cleared before each): the program shows the real ones, tests
// follow a script. Each may be cancelled.
struct NewAccountWindows {
    std::function<void(Session&, int mode)> grant;
    std::function<void(Session&, int mode)> broker;
    std::function<void(Session&, int mode)> tax;
};

// A new account's first grant gives its prices: the latest price and the
// base of the projection are the grant's option price on its date, which the
// windows that follow propose; no password, no growth.
void StartPricesFromGrant(Session& session, const Transaction& grant);

// Once a new account's broker and tax windows have closed: the rates in
// force at the selected date (a failure is reported), and the windows propose
// The selected date from then on.
void SelectRatesAfterNew(Session& session);

class FileCommands {
public:
    FileCommands(Session& session, FileDialog& dialog) : session_(session), dialog_(dialog) {}

    // The note of the work file; without one nothing is noted.
    void SetWorkFileNote(NoteWorkFile note) { note_ = std::move(note); }

    // The save question before the open account is given up for op: with
    // nothing changed, Unchanged (Save As still asks for a name); Open asks
    // message 6, Save and Save As save at once. Yes saves (Save As for an
    // untitled account or for op Save As); a save that did not complete
    // (dialog cancelled, name refused, writing failed) turns the answer into
    // Cancelled. No drops the changes: Discarded.
    SaveAnswer AskToSave(FileOp op);

    // File > Save: AskToSave for Save, so an unchanged account is not
    // written again.
    SaveAnswer SaveCommand();

    // New: the save question (Cancel keeps the open account), then the open
    // account is given up and a new one made: its work file with a new header,
    // the title "Vestora - (untitled)", the additional-tax row hidden, and the
    // grant window. With a grant added the account is untitled, its prices
    // start from the grant's option price, the broker and the tax windows
    // follow, the rates in force are chosen, the commands enabled and the
    // figures shown: true. Without a grant (the window cancelled) the program
    // is left with no account, so that nothing can write an empty account over
    // the old file: false.
    bool NewAccount(const NewAccountWindows& windows);

    // Open: name "" asks in the file dialog, else name is parsed as a given
    // name (so is the start file, which goes first while HaveStartFile is
    // set). True when an account was read: its title, SavedName and SavedPath,
    // AccountOpen, the commands enabled and the figures shown. Once the open
    // account has been given up, every stop leaves the no-account state.
    // The file is read with reading's options (the backup copy's).
    bool OpenAccount(const std::string& name, const ReadOptions& reading = {});

    // Save: Save As for an untitled account; nothing without an account;
    // otherwise writes SavedPath and SavedName. True when written.
    bool SaveAccount();

    // Save As: asks for a name (message 19 before replacing a file); True
    // when written, and then SavedName, SavedPath and the title follow.
    bool SaveAccountAs();

    // Print to File: the export written to a name asked for
    // (PrintReportToFile: the account's names stay). Any existing file, the
    // open account's own or its backup among them, asks message 19 first.
    // True when written.
    bool PrintToFile();

    // Closing the main window: true when it may close. A changed account asks
    // message 6; Yes saves, and a save that did not complete keeps the window
    // open, as Cancel does. Whenever the window closes the work file is gone.
    bool ConfirmExit();
    // The question of ConfirmExit alone: true when the account may be left
    // (saved, or its changes given up); the work file stays.
    bool ReadyToLeave();
    // What the closing does once the question let it: the work file goes.
    void Leave();

    // The Password menu (forms/password_menu.h) on this session.
    bool ChangeFilePassword() { return vestora::ChangeFilePassword(session_); }
    void DeleteFilePassword() { vestora::DeleteFilePassword(session_); }
    void SetRequestPassword(bool on) { vestora::SetRequestPassword(session_, on); }

    // At start-up: offers each left work file that holds changes in turn
    // (the others are deleted unasked). Yes opens it as a
    // changed account under its old name (Save As first when that file has
    // changed since); No asks again before deleting it, and a second No keeps
    // it for the next start. Stops after the first account recovered. True
    // when one was.
    bool OfferRecovery(const FindLeftWorkFiles& find);
    // The offer for one left work file.
    bool OfferRecovery(const LeftWorkFile& left);
    // A main window's loading: the left work files offered, then the start
    // file (if any) opened all the same; when an account was recovered,
    // Open's save question comes first, as for any Open. True when an
    // account is open. The start file is read with reading's options: the
    // program's start keeps its backup for after its window is shown
    // (ReadOptions::BackupLater).
    bool OpenAtStart(const FindLeftWorkFiles& find, const ReadOptions& reading = {});

    // Gives up the open account: the work file deleted, the account emptied,
    // the flags and the saved name cleared, the commands disabled, the
    // figures blank and the title "Vestora".
    void EnterNoAccountState();

private:
    bool SaveForYes(FileOp op);
    bool OpenChosen(const ReadOptions& reading);
    bool RecoverWorkFile(const LeftWorkFile& left);
    void ShowOpenedAccount();
    void Note(const std::string& accountPath);
    // The left work file and its notes deleted; a failure is told (the
    // disk-error box, or message 41 with the platform's text). True when gone.
    bool DeleteLeftWorkFile(const LeftWorkFile& left);

    Session& session_;
    FileDialog& dialog_;
    NoteWorkFile note_;
};

}  // namespace vestora
