/*
 * Runs the storage layer's operations on a Session and puts their failures before the person. Most
 * functions build a SessionFiles, whose FileContext ties together the session's account,
 * selection, work file, password and file layer, and pass that context to the storage operation of
 * the same name. While the operation runs, a failed step can come back through TryAgain; once it
 * has ended, its FileResult goes to Tell, which says what is left to say. Opening and saving are
 * longer sequences: both first write a backup still pending, then settle the password on a copy
 * before the account or its file is replaced.
 */
#include "session_files.h"

#include "disk_error_box.h"
#include "forms/passwd.h"
#include "model/messages.h"
#include "prompt.h"
#include "session.h"
#include "storage/file_names.h"
#include "storage/account_on_disk.h"

#include <system_error>
#include <utility>

namespace vestora {

namespace {

// ReadAccountResult puts these numbers into the failure of a password that was not given. Tell
// shows nothing for that step, so they only inform the caller.
constexpr int kMsgNoMatch = 25;
constexpr int kMsgTooManyTries = 26;
constexpr int kWarning = Style::Exclamation + Style::OkOnly;
constexpr int kInformation = Style::Information + Style::OkOnly;

// A file in the folder where the session makes its work files.
bool InWorkFolder(const WorkFileState& w, const std::string& path) {
    // The test compares text only. With the folder "/tmp" it becomes "/tmp/", so a file directly
    // in it whose name starts with kWorkFilePrefix matches, while one in "/tmp/sub/" fails on the
    // further slash.
    std::string folder = WorkFileFolder(w);
    if (folder.empty()) return false;
    if (folder.back() != '/') folder += '/';
    // The order matters: std::string::compare throws when its start lies past the end, and the
    // first test has shown that path is at least as long as folder.
    return path.compare(0, folder.size(), folder) == 0 && path.find('/', folder.size()) == std::string::npos &&
           path.compare(folder.size(), std::string_view(kWorkFilePrefix).size(), kWorkFilePrefix) == 0;
}

std::string NoBackupText(const std::string& backup) {
    return "The account is open, but no backup copy of the file could be made (" + FileNameOf(backup) + ").";
}

// A storage operation run with the session's answer, its failure told.
template <class Op>
bool Told(Session& session, Op op) {
    // The SessionFiles has to live until op returns, because the context refers back to it for the
    // retry question.
    SessionFiles files(session);
    return files.Tell(op(files.context()));
}

}  // namespace

// A short read gets its text here; the other numbers are looked up as errno values.
std::string PlatformText(int errorNumber) {
    if (errorNumber == kShortReadErr) return "Read past the end of the file";
    return std::generic_category().message(errorNumber);
}

// ---- SessionFiles ---------------------------------------------------------------------

SessionFiles::SessionFiles(Session& session)
    : session_(session), context_{session.account, session.selection, session.work, session.password, session.files(), *this} {}

bool SessionFiles::TryAgain(const FileFailure& failure) {
    // A full temporary folder is not the account's disk: it is named.
    if (opening_ && failure.message == kErrDiskFull && InWorkFolder(session_.work, failure.path)) {
        // Retry repeats the step, so the person can make room in the folder and go on with the
        // same opening. Another answer ends the step, and ReadAccountResult then says that the
        // account was not opened.
        const Answer a = session_.prompt().Show(MessageWith(kMsgTempFolderFull, {WorkFileFolder(session_.work)}),
                                                Style::Exclamation + Style::RetryCancel, kDiskErrorsTitle);
        return a == Answer::Retry;
    }
    if (!FindDiskError(failure.message)) {
        // With a followUp the message is left to Tell, or the person would see two boxes for one
        // failure.
        if (failure.followUp == 0) ReportUnknown(session_, PlatformText(failure.errorNumber));
        return false;
    }
    // Only a box that offers Retry can repeat: the OK of an acknowledging box
    // ends the operation, or a cause the person cannot remove would hold them
    // there for ever.
    return DiskErrorChoice(session_, failure.message) == kDiskRetry && DiskErrorOffersRetry(failure.message);
}

bool SessionFiles::TellFollowUp(const FileFailure& f, const std::string& file) {
    // The failure's path may be that of another file the operation touched, so a caller that knows
    // the operation's own file passes it.
    const std::string& path = file.empty() ? f.path : file;
    switch (f.followUp) {
        case kFollowNotValid:
            ShowMessage(session_.prompt(), kFollowNotValid, kWarning,
                        f.step == FileStep::Check ? session_.startup.NewLine + path : "\r" + FileNameOf(path));
            break;
        case kFollowNoWorkFile: ShowMessage(session_.prompt(), kFollowNoWorkFile, Style::Exclamation); break;
        case kFollowUnknown:
            if (!f.detail.empty()) {
                ReportUnknown(session_, f.detail);
            } else {
                // An errorNumber of 0 has no platform text to look up, so the message number
                // stands in: a message of 70 reads "File error 70".
                ReportUnknown(session_, f.errorNumber != 0 ? PlatformText(f.errorNumber)
                                                           : "File error " + std::to_string(f.message));
            }
            break;
        // A followUp of 0 ends here without a box, since TryAgain has dealt with such a failure
        // when it was asked.
        default: break;
    }
    // The result is false in every case, so Tell can return it as its own.
    return false;
}

bool SessionFiles::Tell(const FileResult& result, const std::string& file) {
    if (result) return true;
    const FileFailure& f = result.failure();
    switch (f.step) {
        case FileStep::Full:
            session_.prompt().Show(kAccountFullText, Style::Exclamation, kProgramTitle);
            return false;
        // The password question has already shown its refusals, so nothing is added.
        case FileStep::Password: return false;
        default: return TellFollowUp(f, file);
    }
}

// Returns true only for a successful result, whether or not a box was shown, so a caller can act
// on success directly.
bool SessionFiles::TellUnshown(const FileResult& result, const std::string& file) {
    if (result) return true;
    if (FindDiskError(result.failure().message)) return false;
    return Tell(result, file);
}

// ---- The file operations on a session ----------------------------------------------

FileSystem& WorkFiles(Session& session) { return WorkFilesOf(session.work, session.files()); }

bool CreateWorkFile(Session& session, const std::string& accountPath) {
    // The type of c picks the overload: a FileContext leads to the storage layer's CreateWorkFile,
    // where the session would call this function again. The wrappers below rely on the same rule.
    return Told(session, [&](FileContext& c) { return CreateWorkFile(c, accountPath); });
}

// The Session's destructor calls this from its body, while the members the context refers to still
// exist.
void DiscardWorkFile(Session& session) {
    SessionFiles files(session);
    DiscardWorkFile(files.context());
}

bool RewriteWorkNote(Session& session, const std::string& accountPath) {
    SessionFiles files(session);
    return RewriteWorkNote(files.context(), accountPath).ok();
}

bool ReadRecord(Session& session, std::int32_t recNo, StoredTransaction& record) {
    return Told(session, [&](FileContext& c) { return ReadRecord(c, recNo, record); });
}

bool WriteRecord(Session& session, std::int16_t slot, std::int32_t recNo) {
    return Told(session, [&](FileContext& c) { return WriteRecord(c, slot, recNo); });
}

bool WriteStoredRecord(Session& session, const StoredTransaction& record, std::int32_t recNo) {
    return Told(session, [&](FileContext& c) { return WriteStoredRecord(c, record, recNo); });
}

// The record number comes first here and the slot second, the reverse of WriteRecord. Both are
// integers that convert silently, so swapped arguments would compile.
bool RewriteRecord(Session& session, std::int32_t r, std::int16_t slot) {
    return Told(session, [&](FileContext& c) { return RewriteRecord(c, r, slot); });
}

bool RewriteStoredRecord(Session& session, std::int32_t r, const StoredTransaction& record) {
    return Told(session, [&](FileContext& c) { return RewriteStoredRecord(c, r, record); });
}

// The handles are only passed on; this function neither opens nor closes them.
bool CopyRecords(Session& session, FileHandle from, const std::string& fromPath, FileHandle to,
                 const std::string& toPath) {
    return Told(session, [&](FileContext& c) { return CopyRecords(c, from, fromPath, to, toPath); });
}

bool IndexWorkFile(Session& session) {
    return Told(session, [&](FileContext& c) { return IndexWorkFile(c); });
}

bool ReadStoredChain(Session& session, std::vector<StoredTransaction>& chain) {
    return Told(session, [&](FileContext& c) { return ReadStoredChain(c, chain); });
}

// Both arguments have the same type, so the compiler does not notice a swapped pair.
bool LinkRecord(Session& session, std::int32_t newRec, std::int32_t before) {
    return Told(session, [&](FileContext& c) { return LinkRecord(c, newRec, before); });
}

bool UnlinkRecord(Session& session, std::int32_t r) {
    return Told(session, [&](FileContext& c) { return UnlinkRecord(c, r); });
}

bool FreeStoredRecord(Session& session, std::int32_t r) {
    return Told(session, [&](FileContext& c) { return FreeStoredRecord(c, r); });
}

bool NewAccount(Session& session) {
    return Told(session, [&](FileContext& c) { return NewAccount(c); });
}

std::int16_t AddTransaction(Session& session, const Transaction& t) {
    std::int16_t slot = 0;
    // The condition runs the operation before slot is read. After a failure the caller gets 0 even
    // if the operation had already set slot.
    return Told(session, [&](FileContext& c) { return AddTransaction(c, t, slot); }) ? slot : std::int16_t{0};
}

bool ModifyTransaction(Session& session, std::int16_t slot, const TransactionFields& t) {
    return Told(session, [&](FileContext& c) { return ModifyTransaction(c, slot, t); });
}

bool DeleteTransaction(Session& session, std::int16_t slot) {
    return Told(session, [&](FileContext& c) { return DeleteTransaction(c, slot); });
}

bool DeleteGrant(Session& session, std::int16_t slot) {
    return Told(session, [&](FileContext& c) { return DeleteGrant(c, slot); });
}

std::int32_t AddRecordedPrice(Session& session, DateSerial date, Currency price) {
    std::int32_t r = 0;
    // As in AddTransaction, a failure gives 0 whatever r holds by then.
    return Told(session, [&](FileContext& c) { return AddRecordedPrice(c, date, price, r); }) ? r : 0;
}

bool ModifyRecordedPrice(Session& session, std::int32_t r, DateSerial date, Currency price) {
    return Told(session, [&](FileContext& c) { return ModifyRecordedPrice(c, r, date, price); });
}

bool DeleteRecordedPrice(Session& session, std::int32_t r) {
    return Told(session, [&](FileContext& c) { return DeleteRecordedPrice(c, r); });
}

std::vector<LeftOverWorkFile> FindLeftOverWorkFiles(Session& session) {
    SessionFiles files(session);
    return FindLeftOverWorkFiles(files.context());
}

bool DeleteLeftOverWorkFile(Session& session, const LeftOverWorkFile& file) {
    SessionFiles files(session);
    return DeleteLeftOverWorkFile(files.context(), file);
}

WholeFileRead ReadWholeAccountFile(Session& session, const std::string& path, std::vector<unsigned char>& image,
                                   bool askRetry) {
    SessionFiles files(session);
    return ReadWholeAccountFile(files.context(), path, image, askRetry);
}

// The order decides what a failed opening leaves behind. Until the password is accepted the undo
// history is untouched, so a file that cannot be loaded or a refused password does not cost the
// open account its steps. Once InstallAccount is reached the history is already empty, even if the
// installation fails.
FileResult ReadAccountResult(Session& session, const std::string& path, const ReadOptions& options,
                             std::string* openedPath) {
    // Before anything here looks at or replaces a backup.
    (void)WritePendingBackup(session);
    SessionFiles files(session);
    AccountFileImage file;
    if (FileResult loaded = LoadAccountFile(files, path, file); !loaded) {
        files.Tell(loaded, path);
        return loaded;
    }
    ReadOptions reading = options;
    // A damaged file keeps the backup it would replace, and the person may
    // take the backup instead.
    if (const std::string backup = BackupPathFor(path);
        options.MakeBackup && backup != path && LooksDamaged(file) && IdentityOfTarget(session.files(), backup)) {
        // Asked only when a backup was wanted, its name differs from path, the file looks damaged
        // and the backup exists. The name test keeps a file from being offered as its own backup.
        const Answer a = session.prompt().Show(
            MessageWith(kMsgDamagedKeptBackup, {FileNameOf(path), FileNameOf(backup)}),
            Style::Exclamation + Style::YesNo, kProgramTitle);
        // The backup goes through the whole opening again with the caller's original options,
        // including its own damage test and password question.
        if (a == Answer::Yes) return ReadAccountResult(session, backup, options, openedPath);
        reading.MakeBackup = false;
    }
    // The password question is given this copy, and InstallAccount receives it only after the
    // password has been accepted.
    PasswordState password = session.password;
    int tries = 0;
    if (!RequestPasswordOnOpen(session, password, PasswordAreaOf(file), tries)) {
        // The last refusal the person saw: none, a wrong password, or the last try.
        const int refused = tries >= kPasswordTries ? kMsgTooManyTries : tries > 0 ? kMsgNoMatch : 0;
        return Refusal(FileStep::Password, refused, {}, path);
    }

    // Another account's steps cannot be undone on this one.
    session.history.Clear();
    OpenedAccount opened;
    // Set only for the installation, after the account file has been read. It needs no reset,
    // because files ends with this call.
    files.SetOpening(true);
    if (FileResult installed = InstallAccount(files, path, file, password, session.startup.Today, reading, opened);
        !installed) {
        // Either sign is enough: the followUp that names the work file, or a failed path that is
        // itself a work file.
        const FileFailure& f = installed.failure();
        if (f.followUp == kFollowNoWorkFile || InWorkFolder(session.work, f.path)) {
            // The work file's trouble: the account itself was never at fault.
            ShowMessage(session.prompt(), kFollowNoWorkFile, kWarning,
                        session.startup.NewLine + MessageWith(kMsgNotOpened, {FileNameOf(path)}));
        } else {
            files.Tell(installed, path);
        }
        return installed;
    }
    // The account is installed by now, so these errors are shown but do not make the opening fail.
    for (const CalcError& error : opened.Errors) FormErrorMessage(session, error);
    if (!opened.MissingBackup.empty())
        session.prompt().Show(NoBackupText(opened.MissingBackup), kInformation, kProgramTitle);
    // This overwrites the member, which is why WritePendingBackup had to run first: a backup still
    // due from an earlier opening would be dropped here.
    session.file.BackupDue = std::move(opened.Backup);
    // Set only on success. When the person chose the backup, the inner call has stored the
    // backup's path.
    if (openedPath) *openedPath = path;
    return {};
}

bool ReadAccount(Session& session, const std::string& path, const ReadOptions& options, std::string* openedPath) {
    return ReadAccountResult(session, path, options, openedPath).ok();
}

FileResult WriteAccountResult(Session& session, const std::string& path) {
    // The file as it was read is kept before any save can replace it.
    (void)WritePendingBackup(session);
    SessionFiles files(session);
    if (FileResult open = AccountToSave(files); !open) {
        // No file is passed, so a message that names one uses the failure's own path.
        files.Tell(open);
        return open;
    }
    // The password state stays aside until the save is done.
    PasswordState password = session.password;
    PasswordArea area = PasswordAreaToSave(session.account);
    PasswordAreaForSave(session, password, area);
    FileResult written = WriteAccount(files, path, password, area);
    // The disk-error box may already have shown this failure, hence TellUnshown. The history is
    // marked as saved only on success, so after a failed save it keeps its earlier mark.
    if (files.TellUnshown(written, path)) session.history.MarkSaved();
    return written;
}

bool WriteAccount(Session& session, const std::string& path) { return WriteAccountResult(session, path).ok(); }

bool WritePendingBackup(Session& session) {
    // The backup is taken out of the session before it is tried, so one that fails is reported
    // once and not again at each later save.
    std::optional<PendingBackup> pending = std::exchange(session.file.BackupDue, std::nullopt);
    // The test for a pending backup comes first because the calls after it read through the
    // optional.
    if (!pending || WriteBackupQuietly(session.files(), pending->Path, pending->Records)) return true;
    session.prompt().Show(NoBackupText(pending->Path), kInformation, kProgramTitle);
    return false;
}

bool CompactRecords(Session& session, std::vector<unsigned char>& image) {
    return Told(session, [&](FileContext& c) { return CompactRecords(c, image); });
}

}  // namespace vestora
