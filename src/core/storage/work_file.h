// The work file: the open account's private copy on disk, a file of 222-byte
// records in which every new, changed or deleted transaction is written at
// once. Record 1 is the header; the transactions are chained in date order by
// their NextRecord and PrevRecord links, and records taken out of the chain
// wait, blank, on a free list.
//
// Beside the file the chain is kept in memory (WorkFileState::Records): the
// kind, date, slot and links of every record. Searches and linking read that
// copy and never walk the file; every change is written to the file first and
// only then to the copy, so the file stays the durable record and the copy
// always says what the file says.
//
// Every disk error goes through the file steps (file_steps.h) and ends, when
// it is not tried again, as the FileFailure the operation returns; an
// operation given up leaves the work file and the in-memory account as they
// were. Nothing here shows anything.
#pragma once

#include "model/account.h"
#include "model/values.h"
#include "storage/account_on_disk.h"
#include "storage/file_failure.h"
#include "storage/file_layer.h"
#include "storage/record_codec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

// ---- State ----------------------------------------------------------------------

// What the in-memory copy keeps of one work-file record. Recorded prices live
// only in the work file, so their price is kept too; the reports then need
// the file only for a price the entry does not describe whole.
struct WorkRecordEntry {
    std::int16_t Kind = 0;
    std::int16_t Slot = 0;
    std::int32_t NextRecord = 0;
    std::int32_t PrevRecord = 0;
    // A recorded price whose every other field is as in a new record (0 or
    // blank) and whose RecordNo is its own number: PlainPriceRecord gives it
    // whole.
    bool PlainPrice = false;
    DateSerial TransDate = 0;
    Currency MarketPrice;

    friend bool operator==(const WorkRecordEntry&, const WorkRecordEntry&) = default;
};

// A write of the work file as the change history keeps it: the bytes at
// offset before it (none for a record the file did not hold yet) and after.
struct JournalWrite {
    std::uint64_t offset = 0;
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
};

// While Recording, every change of the work file's records is added to
// Writes once it has been made whole (see ChainEdit::Commit).
// A change of a transaction's record made while not Recording sets
// ChangedOutside: the steps kept before it no longer fit the file.
struct WorkJournal {
    bool Recording = false;
    bool ChangedOutside = false;
    std::vector<JournalWrite> Writes;
};

struct WorkFileState {
    std::string WorkFileName;  // full name of the current work file
    bool WorkFileOpen = false;
    FileHandle WorkFile = kNoFile;
    // Where work files are made; empty means the system's temporary directory.
    std::string WorkFileDir;
    // The layer the work file lives in; none: the session's own. A program
    // that never changes its account (vestora-cli) keeps it in memory, so
    // that nothing of the account is written to the temporary directory.
    FileSystem* Files = nullptr;
    // The note beside the work file (WorkNoteName); empty when it has none.
    std::string NoteName;
    // The account file as the work file last matched it (opened or saved);
    // none for an account with no file of its own.
    std::optional<AccountOnDisk> OnDisk;
    // The handle that holds the mark that the account file is open here
    // (account_on_disk.h), and since when.
    FileHandle AccountMark = kNoFile;
    std::int64_t MarkedSince = 0;

    std::int32_t FirstRecord = 0;  // first and last record of the date chain
    std::int32_t LastRecord = 0;
    std::int32_t CurRecordNo = 0;     // the record being added or looked at
    std::int32_t HighRecord = 0;      // highest record number handed out
    std::int32_t FreeRecordHead = 0;  // first record of the free list

    // The price and date of the last priced transaction of a file being read.
    Currency LatestPrice;
    std::optional<DateSerial> LatestPriceDate;  // none when no record is priced

    // Records[r] mirrors record r for r = 1 to HighRecord; element 0 is unused.
    std::vector<WorkRecordEntry> Records = std::vector<WorkRecordEntry>(1);
    // How many of those records are recorded prices (kind 4).
    std::int32_t PriceRecords = 0;

    WorkJournal Journal;
};

// The entry of record recNo as stored, its links included.
WorkRecordEntry WorkEntryOf(std::int32_t recNo, std::span<const unsigned char, kRecordSize> bytes);
WorkRecordEntry WorkEntryOf(std::int32_t recNo, const StoredTransaction& record);

// The whole record of a plain price entry (PlainPrice set) at recNo.
StoredTransaction PlainPriceRecord(std::int32_t recNo, const WorkRecordEntry& entry);

// The prefix of every work file's name.
inline constexpr const char* kWorkFilePrefix = "KVTRA";

// The note kept beside a work file made from an account file: the work
// file's name followed by this.
inline constexpr const char* kWorkNoteSuffix = ".note";
std::string WorkNoteName(const std::string& workFileName);

// The note's text: a first line "VESTORA WORK FILE NOTE", a line "opened "
// and the time the account file was read or saved (seconds since 1970,
// UTC), when known a line "file " and the identity of the account file as
// the work file then matched it (device, inode, size and time in
// nanoseconds, blank-separated), then "account " and the account file's
// full name to the end of the note (a name may hold any byte but NUL).
std::string WorkNoteText(const std::string& accountPath, std::int64_t openedAt,
                         const std::optional<FileIdentity>& identity = std::nullopt);
// What WorkNoteText wrote; false for any other text.
bool ParseWorkNote(std::string_view text, std::string& accountPath, std::int64_t& openedAt,
                   std::optional<FileIdentity>* identity = nullptr);
// The name a new note is written under before it takes the note's place in
// one step: the note's name followed by ".new".
std::string NewWorkNoteName(const std::string& noteName);

// The layer the work file of w lives in: WorkFileState::Files, else disk.
FileSystem& WorkFilesOf(const WorkFileState& w, FileSystem& disk);
// The same for the context's work file, else the context's layer.
FileSystem& WorkFiles(FileContext& c);
// The folder work files are made in: WorkFileDir, else the system's
// temporary directory.
std::string WorkFileFolder(const WorkFileState& w);

// Records moved per call when a whole file is read or copied: big enough that
// an account of any size takes a handful of calls, small enough to stay well
// inside the memory a large account is allowed.
inline constexpr std::size_t kBlockRecords = 4096;

// Where record recNo starts in a file of records.
inline std::uint64_t OffsetOf(std::int32_t recNo) { return static_cast<std::uint64_t>(recNo - 1) * kRecordSize; }

// ---- Work-file life ---------------------------------------------------------------

// Makes a new, empty work file named "KVTRA" plus a unique suffix in the
// temporary directory, created exclusively and readable and writable by the
// user alone, and opens it. A work file still open is discarded first.
//
// The work file is locked (TryLock) for as long as it is open, so that a
// work file whose lock is free is one that a killed program left behind
// (work_file_recovery.h finds them). When accountPath is given (an account
// file being opened), the note beside the work file (WorkNoteName, mode
// 0600, written under NewWorkNoteName, created exclusively, and renamed in
// place) says which account file it came from, when, and, given identity,
// which file it was (WorkNoteText).
//
// A failure leaves neither file; it carries message 35 ("Unable to open
// temporary workfile.") to follow.
FileResult CreateWorkFile(FileContext& c, const std::string& accountPath = {},
                          const std::optional<FileIdentity>& identity = std::nullopt);

// A work file is open to read and write.
bool WorkFileUsable(const WorkFileState& w);

// Deletes the work file and its note, when one is open, then closes it (which
// releases its lock), releases the account's mark, and forgets its chain and
// the account file it matched.
void DiscardWorkFile(FileContext& c);

// Writes the note of the open work file anew: it now matches the account file
// accountPath as OnDisk describes it (after an Open, a Save or a Save As), or
// no file at all ("": the note goes). The new note takes the old one's place
// in one step, so that a program killed meanwhile leaves the one or the
// other, whole. For a file, the account's header is put at
// record 1 too, so that changes recovered from a killed program's work file
// carry the header that file was saved with (its password area among them).
// A failure when no work file is open or the note could not be written; the
// account is not harmed by that, and a failure of the note carries
// kNoFollowUp: nothing is told of it.
FileResult RewriteWorkNote(FileContext& c, const std::string& accountPath);

// HighRecord, FreeRecordHead, CurRecordNo, FirstRecord and LastRecord 0, and
// the in-memory chain emptied.
void ResetRecordCounters(WorkFileState& w);

// ---- Record operations -------------------------------------------------------------

// Reads work-file record recNo.
FileResult ReadRecord(FileContext& c, std::int32_t recNo, StoredTransaction& record);

// Writes Transactions(slot) (slot 0: the header) at recNo with both links 0.
// Used for the header and for new transactions, which are then chained with
// LinkRecord. A record number past HighRecord raises HighRecord to it.
FileResult WriteRecord(FileContext& c, std::int16_t slot, std::int32_t recNo);
// The same for a record that has no slot (a recorded price).
FileResult WriteStoredRecord(FileContext& c, const StoredTransaction& record, std::int32_t recNo);

// Writes Transactions(slot) over record r, keeping its links, then moves r to
// its place in the chain for its (possibly changed) date.
FileResult RewriteRecord(FileContext& c, std::int32_t r, std::int16_t slot);
// The same for a recorded price.
FileResult RewriteStoredRecord(FileContext& c, std::int32_t r, const StoredTransaction& record);

// Writes image, the records of an account file as a saved file holds them
// (each numbered, slotted and linked by its place), into the new, empty work
// file and builds the in-memory chain from the same bytes: nothing is read
// back. A failure (the chain empty) when a write failed.
FileResult WriteWorkImage(FileContext& c, std::span<const unsigned char> image);

// Copies records 1 to (length of from) / 222 to the same places of to, in
// large blocks; a trailing piece shorter than a record is not copied.
//
// When to is the open work file (opening an account), the in-memory chain is
// built from the records as they pass, as IndexWorkFile builds it, and a
// record whose RecordNo or links disagree with its place is written with them
// put right; a sound account file is copied byte for byte. A failure leaves
// the chain empty.
FileResult CopyRecords(FileContext& c, FileHandle from, const std::string& fromPath, FileHandle to,
                 const std::string& toPath);

// Builds the in-memory chain from the work file as it stands, for a work file
// filled with an account file's records by other means than CopyRecords: the
// transactions are records 2 to N in record-number order (the date order of a
// saved file), HighRecord is N, the free list is empty and CurRecordNo is the
// last record. A record whose RecordNo or links say otherwise is rewritten to
// say so. Reads in large blocks; a failure (the chain empty) when the file
// failed.
FileResult IndexWorkFile(FileContext& c);

// Every record of the chain, in date order, as stored (RecordNo is each
// record's number in the work file). The file is read in large blocks.
FileResult ReadStoredChain(FileContext& c, std::vector<StoredTransaction>& chain);

// Reads record r's bytes, keeping them for an undo.
FileResult ReadRecordBytes(FileContext& c, std::int32_t r, RecordBytes& bytes);

}  // namespace vestora
