// The File and Password commands of both main windows: Open (also for the
// start file and the sample), Save, Save As, Print to File, the save question,
// closing the window, the three Password commands, the window title and the
// offer to recover the changes of a program that was not closed properly.
//
// Every step and check is here; the person is asked through the session's
// prompt, a file name through a FileDialog, and the main window is refreshed
// through session.view(). When a command has given up the open account and
// then stops, the program is left with no account at all: nothing can then
// write to a discarded work file or an empty account over the old file.
#pragma once

#include "storage/file_names.h"

#include <ctime>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestora {

class Session;
struct Transaction;

// ---- The file dialog ------------------------------------------------------------------

// What the file dialog shows for one operation.
struct FileDialogRequest {
    FileOp op = FileOp::Open;
    std::string title;      // "File Open", "File Save As" or "File Print"
    std::string folder;     // the folder it opens in
    std::string filter;     // "*.kvt" or "*.csv", matched without regard to case
    std::string selection;  // the name shown in its name box ("" at first)
};

// The program's file dialog as the commands see it; the program shows a real
// one, tests follow a script.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The name the person accepted, as typed or chosen, with its folder
    // ("/folder/name"); nullopt when the dialog was cancelled.
    virtual std::optional<std::string> Ask(const FileDialogRequest& request) = 0;
};

// The dialog's set-up for op: its title and filter, and the folder of
// FilePath (the start folder when there is none).
FileDialogRequest FileDialogRequestFor(const Session& session, FileOp op);

// The extension of op's files: ".csv" for Print to File, else ".kvt".
std::string_view ExtensionFor(FileOp op);

// A full name split into folder and name, op's extension appended when the
// name part (after the last "/") holds no ".". A text without "/" lies in
// startDir.
GivenName SplitWithExtension(std::string_view text, std::string_view startDir, FileOp op);

// A name the dialog accepted: split as above. A folder that does not exist
// shows the disk-error box "That path doesn't exist." and gives nullopt: the
// dialog opens again.
std::optional<GivenName> AcceptDialogName(Session& session, FileOp op, std::string_view accepted);

// Asks for a name for op: the dialog set up for op, opened again with the
// refused name while its folder does not exist. On a name, FileName and
// FilePath take it and true is returned; on Cancel both become "",
// DialogCancelled is set and false is returned.
// Before anything is written over full: when that file exists, message 19
// with the full name (information, OK and Cancel). True to go on: no such
// file, or OK. Every export asks it, whatever the file is.
bool MayReplaceFile(Session& session, const std::string& full);

// The checks on a name before the operation: an empty name is refused with
// message 20 and "[null string]"; opening a file that does not exist with
// message 20 and the full name (warning boxes); saving under a new name or
// printing to a file onto an existing file asks MayReplaceFile (OK goes on,
// Cancel stops). Returns 1 to go on, 0 to stop.
int CheckFileName(Session& session, const std::string& name, const std::string& path, FileOp op);

bool AskFileName(Session& session, FileDialog& dialog, FileOp op);

// Print to File of a report: asks for a name in "File Print" mode, checks it
// (CheckFileName, which asks before replacing any existing file), then calls
// write with the full name. FileOp, FileName
// and FilePath are put back on every path, so a report never renames the
// account. True when write returned true.
bool PrintReportToFile(Session& session, FileDialog& dialog,
                       const std::function<bool(const std::string& full)>& write);

// ---- The window title -----------------------------------------------------------------------

// Sets the main window's title: "Vestora" followed by suffix.
void SetWindowTitle(Session& session, std::string_view suffix);
// " - (untitled)" and " - " followed by a file name.
std::string UntitledSuffix();
std::string NamedSuffix(std::string_view fileName);

// ---- Recovery -------------------------------------------------------------------------------

// A file's identity as far as telling a change goes.
struct FileStamp {
    std::int64_t modifiedNs = 0;  // last modification, nanoseconds since the epoch
    std::uint64_t size = 0;
    std::uint64_t device = 0;  // which file it is: 0 and 0 where that is not known
    std::uint64_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A work file left behind by a program that ended without closing it, whose
// lock no running program holds, as its note describes it.
struct LeftWorkFile {
    std::string workPath;
    // The account file it was last opened from or saved to; "" for a new
    // account that was never saved.
    std::string accountPath;
    // When the work file was last written: the changes were made until then.
    std::time_t when = 0;
    // The account file as it stood when the work file last matched it (opened
    // or saved), and as it stands now (nullopt: it does not exist). An
    // unknown earlier stamp counts as a change.
    std::optional<FileStamp> accountThen;
    std::optional<FileStamp> accountNow;
    // The note, when it is a file of its own ("" when it lives in the work
    // file); deleted with the work file.
    std::string notePath;
    // False when the work file holds nothing the account file does not: a
    // program that ended after its save, or with nothing changed. Such a
    // work file is deleted without an offer.
    bool holdsChanges = true;
};

// Finds this user's left work files, oldest first.
using FindLeftWorkFiles = std::function<std::vector<LeftWorkFile>(Session&)>;

// Writes into the note of the open work file that it now matches the account
// file accountPath as that file stands ("": an account with no file of its
// own). Called after every Open, Save and Save As that succeeded and after a
// recovery, which reads the changes from a copy under another name.
using NoteWorkFile = std::function<void(Session&, const std::string& accountPath)>;

// This user's left work files as the storage finds them (locked by no one),
// with the account file as it stands now. The note says which file the
// account file was when the work file last matched it (its identity, kept
// at each Open and Save); any other file there, or no note, counts as a
// change, so that Save As is offered before it is replaced. A note without
// an identity (an earlier program's) falls back on its time: a file not
// written since is taken as unchanged. A work file whose records are those
// of the account file as it stands (its header's projected price aside)
// holds no changes.
std::vector<LeftWorkFile> FindLeftWorkFilesOnDisk(Session& session);

// The note of the open work file written anew for accountPath.
void NoteWorkFileOnDisk(Session& session, const std::string& accountPath);

// What the offer shows. TIME is local time as "mm/dd/yyyy hh:mm".
std::string RecoveryTimeText(std::time_t when);
std::string RecoveryName(const LeftWorkFile& left);
std::string RecoveryQuestion(const LeftWorkFile& left);
std::string RecoveryDeleteQuestion(const LeftWorkFile& left);
std::string RecoveryChangedNotice(const LeftWorkFile& left);

// True when the account file changed after the work file last matched it.
bool AccountChangedSince(const LeftWorkFile& left);

// The bytes of a saved account file made from the bytes of a work file: its
// header, then the records of its date chain in chain order. The chain starts
// at the one record of a transaction kind with no previous record (the
// longest chain when a crash left more than one); records off the chain (the
// free list, a record written but not yet linked) are left out. nullopt when
// the image holds no header.
std::optional<std::vector<unsigned char>> SavedImageFromWorkImage(const std::vector<unsigned char>& work);

// The end of the program by a signal (a logout, a shutdown, Ctrl+C): as the
// closing does, but nothing is asked. An unchanged account's work file is
// deleted; a changed one's is kept with its note, to be offered at the next
// start, and only closed (which frees its lock).
void EndWithoutAsking(Session& session);

// ---- The commands ---------------------------------------------------------------------------

// The windows New opens in turn, each modally in ModeNew (FormMode set and
// FormCancelled cleared before each): the program shows the real ones, tests
// follow a script. Each may be cancelled.
struct NewAccountWindows {
    std::function<void(Session&)> grant;
    std::function<void(Session&)> broker;
    std::function<void(Session&)> tax;
};

// A new account's first grant gives its prices: the latest price and the
// base of the projection are the grant's option price on its date, which the
// windows that follow propose; no password, no growth.
void StartPricesFromGrant(Session& session, const Transaction& grant);

// Once a new account's broker and tax windows have closed: the rates in
// force at SelectedDate (a failure is reported), and the windows propose
// SelectedDate from then on.
void SelectRatesAfterNew(Session& session);

class FileCommands {
public:
    FileCommands(Session& session, FileDialog& dialog) : session_(session), dialog_(dialog) {}

    // The note of the work file; without one nothing is noted.
    void SetWorkFileNote(NoteWorkFile note) { note_ = std::move(note); }

    // The save question before the open account is given up, for the FileOp
    // in force: with nothing changed 0; Open asks message 6, Save and Save As
    // save at once. Yes saves (Save As for an untitled account or for FileOp
    // Save As); a save that did not complete (dialog cancelled, name refused,
    // writing failed) turns the answer into Cancel. Returns 6 (saved), 7 (no:
    // the changes are dropped), 2 (cancel) or 0.
    int AskToSave();

    // File > Save: AskToSave with FileOp Save, so an unchanged account is not
    // written again. Returns what AskToSave returns.
    int SaveCommand();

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
    bool OpenAccount(const std::string& name);

    // Save: Save As for an untitled account; nothing without an account;
    // otherwise writes SavedPath and SavedName. True when written.
    bool SaveAccount();

    // Save As: asks for a name (message 19 before replacing a file); True
    // when written, and then SavedName, SavedPath and the title follow.
    bool SaveAccountAs();

    // Print to File: the export written to a name asked for; FileName,
    // FilePath and FileOp are put back on every path. A name that is the open
    // account's own file or its backup asks message 19 first. True when
    // written.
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

    // "Change File Password...": the new password is the account's when the
    // dialog completed (HasPassword then set), and the account is marked
    // changed. True when a password was set.
    bool ChangeFilePassword();
    // "Delete File Password...": no password from the next save on; the
    // account is marked changed.
    void DeleteFilePassword();
    // "Request File Password on Save" checked or not; with an account open it
    // is marked changed, so that the next Save asks.
    void SetRequestPassword(bool on);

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
    // account is open.
    bool OpenAtStart(const FindLeftWorkFiles& find);

    // Gives up the open account: the work file deleted, the account emptied,
    // the flags and the saved name cleared, the commands disabled, the
    // figures blank and the title "Vestora".
    void EnterNoAccountState();

private:
    bool SaveForYes();
    bool OpenChosen();
    bool RecoverWorkFile(const LeftWorkFile& left);
    void ShowOpenedAccount();
    void MarkChanged();
    void Note(const std::string& accountPath);
    bool DeleteLeftWorkFile(const LeftWorkFile& left);

    Session& session_;
    FileDialog& dialog_;
    NoteWorkFile note_;
};

}  // namespace vestora
