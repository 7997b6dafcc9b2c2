// Moving a whole account between an account file and memory: opening reads
// the file, checks it, keeps a backup copy, copies it into a new work file and
// builds the in-memory account; saving compacts the work file's chain into a
// new account file that replaces the old one in one step.
//
// An account file is outside input. Before anything is built the reader checks
// the whole file (ValidateAccountImage), so a refused file leaves no account
// behind and every table is sized from what the file really holds.
#pragma once

#include "model/account.h"
#include "storage/pending_backup.h"
#include "storage/account_on_disk.h"
#include "storage/file_failure.h"
#include "storage/password.h"
#include "storage/record_codec.h"
#include "model/values.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vestora {

// The signature and version written into every header (kFileSignature,
// kFileVersion) come from record_codec.h.

// A file holds at most the header, one record per slot and as many recorded
// prices (kMaxPriceRecords). Anything longer is refused before it is read.
inline constexpr std::int32_t kMaxFileRecords = 1 + kMaxSlots + kMaxPriceRecords;
inline constexpr std::uint64_t kMaxAccountFileBytes =
    static_cast<std::uint64_t>(kMaxFileRecords) * kRecordSize + (kRecordSize - 1);

// What the checks of a file found. Reason is empty for a file the reader
// accepts, else a short English text saying what is wrong (for `check` and
// for tests; the user sees "This is not a valid file.").
struct AccountImageCheck {
    std::string Reason;
    bool Ok() const { return Reason.empty(); }
    std::int32_t RecordCount = 0;   // whole 222-byte records, header included
    std::int32_t TransCount = 0;    // records of a kind other than 4
    std::int32_t PriceCount = 0;    // recorded prices
    std::int16_t GrantCount = 0;    // grant records
    bool HasPassword = false;       // a non-NUL byte in the password area
};

// Applies every check of the reader to the bytes of an account file (a
// trailing piece shorter than a record is ignored). A file is refused when:
// - it has no header record, or more records than kMaxFileRecords;
// - the header's signature area has no ";" before its first NUL, the
//   signature is not exactly "KVTRA", or the version is later than "1.001";
// - a float or double field of any record, the header included, is NaN or
//   infinite;
// - a record's kind is not 1 to 6, or its date is not a whole day of the
//   years 100 to 9999 (for a grant also its grant date and final date);
// - the records do not stand in date order (by date, then by kind);
// - a record of kind 1 to 4 carries a grant number; a grant's number is not
//   1 to the number of grant records, or two grants share one; an exercise
//   names a grant that has no grant record;
// - it holds more than 32,767 records of kinds other than 4, or more than
//   32,767 recorded prices.
// The header's grant count and record count are not trusted: the tables are
// sized from the records, and the loaded header carries the counts found.
// The records' own RecordNo, Slot and links are not used either: the reader
// gives every record the number, slot and links of a saved file.
// Never throws; memory bounded by a constant and the size of the image.
AccountImageCheck ValidateAccountImage(std::span<const unsigned char> image);

// What reading a whole account file came to.
struct WholeFileRead {
    enum Kind { Read, CannotOpen, SizeFailed, TooLarge, ReadFailed };
    Kind Outcome = Read;
    std::uint64_t Size = 0;  // the file's size, once taken
    FileResult Result;       // the failure, for every outcome but Read
};

// The account file at path read at once, as an opening reads it: opened with
// OpenDataFile (asking c's retry; CannotOpen, the failure followed by message
// 22), its size taken, refused when larger than kMaxAccountFileBytes
// (TooLarge, nothing read: a FileStep::Check failure followed by message 22),
// then read whole into image (a file that shrank meanwhile gives what is
// left) and closed. With askRetry a failure to take the size or to read goes
// to c's retry; without, it is only returned.
WholeFileRead ReadWholeAccountFile(FileContext& c, const std::string& path, std::vector<unsigned char>& image,
                                   bool askRetry = true);

// What an opening does besides reading the file.
struct ReadOptions {
    // Keeps a backup copy of the file as it was read (BackupPathFor). A caller
    // that never changes the account, such as the command-line tool, has
    // nothing to back up and asks for none: a query then writes no file.
    bool MakeBackup = true;
    // With MakeBackup: the backup is not written during the opening but
    // handed back (OpenedAccount::Backup), so that the program's start can
    // show its window first; the caller writes it before anything can change
    // the file (WritePendingBackup in session_files.h).
    bool BackupLater = false;
    // Keeps the identity and a hash of the file as read, for Save to see
    // whether it changed on disk since. A caller that never saves skips the
    // hash, most of the cost of opening a large file.
    bool MaySave = true;
};

// Opening an account file, as the Open command does it, in two steps with
// the password question between them (asked above this layer):
//
// LoadAccountFile: the file is read into memory once (at most
// kMaxAccountFileBytes) and closed, then checked (ValidateAccountImage). A
// file that cannot be opened, or that is not a regular file (a folder, a
// FIFO, a device, a socket), fails at FileStep::Open, followed by message 22
// ("This is not a valid file."); a file refused by the check, or too large,
// at FileStep::Check, followed by message 22 (its reason in detail).
//
// The file's identity is taken before it is read, so that a file replaced
// meanwhile is never taken for the one read (account_on_disk.h).
struct AccountFileImage {
    std::vector<unsigned char> bytes;
    AccountImageCheck check;
    std::optional<FileIdentity> identity;
};
FileResult LoadAccountFile(FileContext& c, const std::string& path, AccountFileImage& file);

// The area the password check compares with; all NUL when the file has no
// password.
PasswordArea PasswordAreaOf(const AccountFileImage& file);

// A file the reader accepted that is plainly damaged: its length is not a
// whole number of records, or the reader puts right what a saved file always
// holds (a record's number, slot or links, the header's counts or links).
// Its backup, the one good copy perhaps, is not to be replaced by it.
bool LooksDamaged(const AccountFileImage& file);

// Writes a backup copy without a question (SafeReplaceFile): one that cannot
// be made is reported once, by the caller, in place of a disk-error box and a
// refusal. True when the backup is complete.
bool WriteBackupQuietly(FileSystem& fs, const std::string& backup, std::span<const unsigned char> records);

// What an opening leaves to say once the account is open.
struct OpenedAccount {
    // The failures of the price projection and of the rates at the opening
    // date, in the order met: the account is sound, only these figures are not.
    std::vector<CalcError> Errors;
    // The backup that could not be made; empty when it was made or none was
    // asked for.
    std::string MissingBackup;
    // The backup asked for later (ReadOptions::BackupLater), not yet written.
    std::optional<PendingBackup> Backup;
};

// InstallAccount, once the password has been given (password is the state
// that then holds):
// 0. when options ask for a backup, the new files that killed saves left
//    beside the file are removed (RemoveLeftOverSaves);
// 1. the backup, when options ask for one: the file's records written to
//    BackupPathFor(path) through SafeReplaceFile, without asking anything. A
//    backup that cannot be made (a folder the user may not write, a full
//    disk) never stops the opening: it is named in opened. A file whose own
//    name is its backup name gets no backup, so that opening it never
//    replaces it. With BackupLater the records and the backup's name are
//    handed back in opened instead, written by nobody here;
// 2. a new work file holding the file's records, each given the record
//    number, slot and links of a saved file, and its chain indexed from
//    those records in memory (WriteWorkImage);
// 3. the account built from the records, and a new selection: today's date,
//    the header's growth rate, the price projected from the latest priced
//    record (a projection that fails leaves the unprojected price and is kept
//    in opened), all grants; the rates in force today.
// Only a complete opening changes c: then the new account and selection, its work file
// (whose OnDisk is the file as read: its identity and contents' hash) and
// password replace the account open before (whose work file is
// deleted). Every failure, and any exception (std::bad_alloc), leaves c as
// it was: the old account with its own work file, or no account; a new work
// file is deleted.
FileResult InstallAccount(FileContext& c, const std::string& path, AccountFileImage& file,
                          const PasswordState& password, DateSerial today, const ReadOptions& options,
                          OpenedAccount& opened);

// Saving the open account to path, in two steps with the password question
// between them (asked above this layer). AccountToSave fails, with message 41,
// when no account is open; PasswordAreaToSave is the password area the saved
// header carries unless the question changes it.
FileResult AccountToSave(const FileContext& c);
PasswordArea PasswordAreaToSave(const Account& a);

// WriteAccount: the header is brought up to date (the signature, area, the
// growth rate and the number of records on the date list), and the work
// file's chain is compacted behind it, straight from memory, into a new file
// that replaces path in one step (SafeReplaceFile). The old file is never
// removed first, and the work file is only read: RewriteWorkNote, after the
// save, brings the saved header to it.
//
// A save reported as done is the new file; it clears AccountChanged,
// password becomes c's state, and the work file's OnDisk describes the new
// file. A failed save leaves path byte for byte as it
// was (except for a failure to sync the folder after the rename: path then
// already holds the complete new file), leaves no temporary file, and leaves
// the in-memory account, the password state and the work file as they were.
// A password set in the question of this save is therefore asked for again at
// the next one. A save ended by an exception (memory that runs out) leaves
// path, the account, the password state and the work file the same way.
// A failure of the replacement carries message 22, to follow when the
// disk-error box does not know it.
//
// Before it replaces path the new image is checked with ValidateAccountImage:
// an account the reader would refuse is never saved over a good file (message
// 41 with the reason).
FileResult WriteAccount(FileContext& c, const std::string& path, const PasswordState& password,
                        const PasswordArea& area);

// The work file's date chain as the bytes of a saved account file: record 1
// of the work file, then every chained record numbered from 2 in chain order,
// its slot the ordinal among the prices or among the other records. A
// failure when reading the work file failed, or when the chain holds more
// than 32,767 records of one of the two sorts (message 41).
FileResult CompactRecords(FileContext& c, std::vector<unsigned char>& image);

// The backup's name: the file's name up to its last "." (StripExtension: the
// whole name when it has none, and a hidden file's leading "." starts no
// extension) followed by ".BAK", in the same directory. So "a.one.kvt" and
// "a.two.kvt" have backups of their own, and ".kvt" gets ".kvt.BAK".
std::string BackupPathFor(const std::string& path);

}  // namespace vestora
