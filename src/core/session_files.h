// Where the storage layer meets the person. The storage layer returns a
// FileFailure and asks nothing but FileRetry's question; SessionFiles answers
// that question through the session's prompt (the disk-error box) and tells,
// once an operation has given up, what its failure leaves to say. The file
// operations the program and the tool call are offered here, on a Session,
// each with that one answer and that one telling.
#pragma once

#include "storage/account_io.h"
#include "storage/chain_edit.h"
#include "storage/file_failure.h"
#include "storage/file_steps.h"
#include "storage/record_edits.h"
#include "storage/stored_search.h"
#include "storage/work_file.h"
#include "storage/work_file_recovery.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vestora {

class Session;

// The storage layer's context on a session, with the session's answer to a
// failed step:
// - a failure the disk-error box knows is shown in it, and the step is tried
//   again when the box offers Retry and the person takes it;
// - one it does not know is never tried again; when no message of the
//   operation follows it (followUp 0) it is reported at once with message 41
//   and the platform's text.
class SessionFiles final : public FileRetry {
public:
    explicit SessionFiles(Session& session);
    SessionFiles(const SessionFiles&) = delete;
    SessionFiles& operator=(const SessionFiles&) = delete;

    operator FileContext&() { return context_; }
    FileContext& context() { return context_; }
    FileRetry& retry() { return *this; }

    bool TryAgain(const FileFailure& failure) override;

    // While an account file is being opened, a full temporary folder is
    // named as such (message 46, Retry or Cancel) rather than as a full disk.
    void SetOpening(bool opening) { opening_ = opening; }

    // Tells what the failure that ended an operation leaves to say: the
    // account-full text for FileStep::Full, else its followUp: message 22
    // followed by NewLine and file's path for a refused file (FileStep::Check)
    // or by a carriage return and file's name, message 35, or message 41
    // followed by the detail (the platform's text when there is none). file
    // is the operation's own file; empty: the failure's path. Returns
    // result.ok().
    bool Tell(const FileResult& result, const std::string& file = {});
    // The same, except that a followUp is told only when nothing has been
    // shown of the failure yet (the disk-error box does not know it).
    bool TellUnshown(const FileResult& result, const std::string& file = {});

private:
    bool TellFollowUp(const FileFailure& failure, const std::string& file);

    Session& session_;
    FileContext context_;
    bool opening_ = false;
};

// The platform's text for a failure's errno (kShortReadErr included).
std::string PlatformText(int errorNumber);

// ---- The file operations on a session ----------------------------------------------
// Each is the storage layer's operation of the same name with SessionFiles:
// false (0 for a slot or a record number) once the failure has been told.

// The layer the work file lives in: WorkFileState::Files, else the session's.
FileSystem& WorkFiles(Session& session);

bool CreateWorkFile(Session& session, const std::string& accountPath = {});
void DiscardWorkFile(Session& session);
// Tells nothing: a note that cannot be written does not harm the account.
bool RewriteWorkNote(Session& session, const std::string& accountPath);

bool ReadRecord(Session& session, std::int32_t recNo, StoredTransaction& record);
bool WriteRecord(Session& session, std::int16_t slot, std::int32_t recNo);
bool WriteStoredRecord(Session& session, const StoredTransaction& record, std::int32_t recNo);
bool RewriteRecord(Session& session, std::int32_t r, std::int16_t slot);
bool RewriteStoredRecord(Session& session, std::int32_t r, const StoredTransaction& record);
bool CopyRecords(Session& session, FileHandle from, const std::string& fromPath, FileHandle to,
                 const std::string& toPath);
bool IndexWorkFile(Session& session);
bool ReadStoredChain(Session& session, std::vector<StoredTransaction>& chain);

bool LinkRecord(Session& session, std::int32_t newRec, std::int32_t before);
bool UnlinkRecord(Session& session, std::int32_t r);
bool FreeStoredRecord(Session& session, std::int32_t r);

bool NewAccount(Session& session);
std::int16_t AddTransaction(Session& session, const Transaction& t);
bool ModifyTransaction(Session& session, std::int16_t slot, const TransactionFields& t);
bool DeleteTransaction(Session& session, std::int16_t slot);
bool DeleteGrant(Session& session, std::int16_t slot);
std::int32_t AddRecordedPrice(Session& session, DateSerial date, Currency price);
bool ModifyRecordedPrice(Session& session, std::int32_t r, DateSerial date, Currency price);
bool DeleteRecordedPrice(Session& session, std::int32_t r);

std::vector<LeftOverWorkFile> FindLeftOverWorkFiles(Session& session);
bool DeleteLeftOverWorkFile(Session& session, const LeftOverWorkFile& file);

// Tells nothing: the caller says what became of the file (WholeFileRead).
WholeFileRead ReadWholeAccountFile(Session& session, const std::string& path, std::vector<unsigned char>& image,
                                   bool askRetry = true);

// Opens the account file at path as the Open command does: LoadAccountFile,
// the password question when the file has a password (forms/passwd.h), then
// InstallAccount; then the failures of the opening's figures are reported
// (FormErrorMessage) and a backup that could not be made is said once, in an
// information box. Returns what ended a failed opening, told: a password that
// was not given is FileStep::Password (its followUp the last refusal shown, 0
// when none).
//
// A file that looks damaged (LooksDamaged) whose backup exists keeps that
// backup: the person is told so once and may open the backup instead, which
// then opens as any file would (openedPath receives the name of the file
// opened). A failure of the work file (a full temporary folder among them,
// which the disk-error box names) ends with message 35 and "NAME was not
// opened.".
//
// With options.BackupLater the backup is kept in session.file.BackupDue
// for WritePendingBackup. A backup still pending from an earlier opening is
// written first, here and before every save.
FileResult ReadAccountResult(Session& session, const std::string& path, const ReadOptions& options = {},
                             std::string* openedPath = nullptr);
bool ReadAccount(Session& session, const std::string& path, const ReadOptions& options = {},
                 std::string* openedPath = nullptr);

// Saves the open account to path as Save and Save As do: AccountToSave, the
// password question of PasswordAreaForSave (forms/passwd.h), then
// WriteAccount; a failure of the replacement that the disk-error box does not
// know is followed by "This is not a valid file.", a carriage return and the
// file's name.
bool WriteAccount(Session& session, const std::string& path);
// Writes the backup an opening kept for later (ReadOptions::BackupLater); one
// that cannot be made is said as the opening says it, in an information box.
// Nothing to do when none is pending. True unless the backup failed.
bool WritePendingBackup(Session& session);
// The same, giving what ended a failed save (already told).
FileResult WriteAccountResult(Session& session, const std::string& path);
bool CompactRecords(Session& session, std::vector<unsigned char>& image);

}  // namespace vestora
