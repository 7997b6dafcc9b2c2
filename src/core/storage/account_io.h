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
#include "storage/record_codec.h"
#include "model/values.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vestora {

class Session;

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
    enum Result { Read, CannotOpen, SizeFailed, TooLarge, ReadFailed };
    Result Outcome = Read;
    std::uint64_t Size = 0;  // the file's size, once taken
    int Err = 0;             // the errno of a failed step that was not asked about
};

// The account file at path read at once, as an opening reads it: opened with
// OpenDataFile (its box shown; CannotOpen), its size taken, refused when
// larger than kMaxAccountFileBytes (TooLarge, nothing read), then read whole
// into image (a file that shrank meanwhile gives what is left) and closed.
// With askRetry a failure to take the size or to read goes to the disk-error
// box, where Retry repeats it; without, nothing is shown and Err keeps the
// errno.
WholeFileRead ReadWholeAccountFile(Session& session, const std::string& path, std::vector<unsigned char>& image,
                                   bool askRetry = true);

// What an opening does besides reading the file.
struct ReadOptions {
    // Keeps a backup copy of the file as it was read (BackupPathFor). A caller
    // that never changes the account, such as the command-line tool, has
    // nothing to back up and asks for none: a query then writes no file.
    bool MakeBackup = true;
};

// Opens the account file at path as the Open command does:
// 1. the file is read into memory once (at most kMaxAccountFileBytes) and
//    closed; a file that cannot be opened, or that is not a regular file (a
//    folder, a FIFO, a device, a socket), shows "This is not a valid file.",
//    a carriage return and the file's name;
// 2. ValidateAccountImage; a refused file shows "This is not a valid file.",
//    NewLine and the full path;
// 3. the password check (RequestPasswordOnOpen), when the password area holds
//    any byte that is not NUL;
// 4. the backup, when options ask for one: the file's records written to
//    BackupPathFor(path) through SafeReplaceFile, without its disk-error box.
//    A backup that cannot be made (a folder the user may not write, a full
//    disk) never stops the opening: once the account is open the person is
//    told so, once, in an information box. A file whose own name is its
//    backup name gets no backup, so that opening it never replaces it;
// 5. a new work file holding the file's records, each given the record
//    number, slot and links of a saved file, and its chain indexed from
//    those records in memory (WriteWorkImage);
// 6. the account built from the records; SelectedDate today, the price
//    projected from the latest priced record (a projection that fails is
//    reported and leaves the unprojected price), SelectedGrant -1 (0 when
//    there are no grants), the rates in force today.
// Only a complete opening changes the session: then the new account and its
// work file replace the account open before (whose work file is deleted).
// Every refusal and failure, and any exception (std::bad_alloc), leaves the
// session as it was: the old account with its own work file, or no account;
// a new work file is deleted.
bool ReadAccount(Session& session, const std::string& path, const ReadOptions& options = {});

// Saves the open account to path: the header is brought up to date (the
// signature, the password area through PasswordAreaForSave, the growth rate
// and the number of records on the date list), and the work file's chain is
// compacted behind it, straight from memory, into a new file that replaces
// path in one step (SafeReplaceFile). The old file is never removed first,
// and the work file is only read: RewriteWorkNote, after the save, brings
// the saved header to it.
//
// A save reported as done is the new file, and clears AccountChanged. A
// failed save leaves path byte for byte as it was (except for a failure to
// sync the folder after the rename: path then already holds the complete new
// file), leaves no temporary file, and leaves the in-memory account, the
// password state and the work file as they were. A password set in the
// dialog of this save is therefore asked for again at the next one. A save
// ended by an exception (memory that runs out) leaves path, the account, the
// password state and the work file the same way.
// Every disk error goes to the disk-error box, where Retry repeats the failed
// step; a failure the box does not know shows "This is not a valid file.", a
// carriage return and the file's name.
//
// Before it replaces path the new image is checked with ValidateAccountImage:
// an account the reader would refuse is never saved over a good file (message
// 41 with the reason).
bool WriteAccount(Session& session, const std::string& path);

// The work file's date chain as the bytes of a saved account file: record 1
// of the work file, then every chained record numbered from 2 in chain order,
// its slot the ordinal among the prices or among the other records. False
// when reading the work file failed (the error shown), or when the chain
// holds more than 32,767 records of one of the two sorts (message 41).
bool CompactRecords(Session& session, std::vector<unsigned char>& image);

// The backup's name: the file's name up to its last "." (StripExtension: the
// whole name when it has none, and a hidden file's leading "." starts no
// extension) followed by ".BAK", in the same directory. So "a.one.kvt" and
// "a.two.kvt" have backups of their own, and ".kvt" gets ".kvt.BAK".
std::string BackupPathFor(const std::string& path);

}  // namespace vestora
