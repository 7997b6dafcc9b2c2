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
// Every disk error goes to the disk-error box. Retry, where the box offers it,
// repeats the failed step; any other answer ends the operation, leaving the
// work file and the in-memory account as they were. An error the box does not
// know ends the operation the same way and is reported with message 41
// followed by the platform's description of it.
#pragma once

#include "storage/file_layer.h"
#include "model/account.h"
#include "storage/record_codec.h"
#include "model/values.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vestora {

class Session;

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
// and the time the account file was read (seconds since 1970, UTC), then
// "account " and the account file's full name to the end of the note (a
// name may hold any byte but NUL).
std::string WorkNoteText(const std::string& accountPath, std::int64_t openedAt);
// What WorkNoteText wrote; false for any other text.
bool ParseWorkNote(std::string_view text, std::string& accountPath, std::int64_t& openedAt);

// The layer the work file lives in: WorkFileState::Files, else the session's.
FileSystem& WorkFiles(Session& session);
// The folder work files are made in: WorkFileDir, else the system's
// temporary directory.
std::string WorkFileFolder(const WorkFileState& w);

// ---- Steps of a file operation ---------------------------------------------------

// What a read that met the end of the file too soon reports in place of an
// errno.
inline constexpr int kShortReadErr = -1;

// Message 41 followed by CR LF and description.
void ReportUnknownError(Session& session, const std::string& description);

// Shows the failure err (an errno, or kShortReadErr) of a step about path and
// says whether the step is to be tried again. Only a box that offers Retry can
// repeat: the OK of an acknowledging box ends the operation, or a cause the
// person cannot remove would hold them there for ever. A failure the box does
// not know ends the operation and, when reportUnknown, is reported with
// ReportUnknownError and the platform's text.
bool AskFileRetry(Session& session, int err, const std::string& path, bool reportUnknown = true);

// Runs step (0 or an errno) until it succeeds or the person gives up.
template <class Step>
bool RunFileStep(Session& session, const std::string& path, Step step, bool reportUnknown = true) {
    for (;;) {
        const int err = step();
        if (err == 0) return true;
        if (!AskFileRetry(session, err, path, reportUnknown)) return false;
    }
}

// ---- Work-file life ---------------------------------------------------------------

// Makes a new, empty work file named "KVTRA" plus a unique suffix in the
// temporary directory, created exclusively and readable and writable by the
// user alone, and opens it. A work file still open is discarded first.
//
// The work file is locked (TryLock) for as long as it is open, so that a
// work file whose lock is free is one that a killed program left behind
// (work_file_recovery.h finds them). When accountPath is given (an account
// file being opened), the note beside the work file (WorkNoteName, mode
// 0600, created exclusively) says which account file it came from and when
// (WorkNoteText).
//
// On failure shows the disk-error box where it applies, then message 35
// ("Unable to open temporary workfile."), leaves neither file, and returns
// false.
bool CreateWorkFile(Session& session, const std::string& accountPath = {});

// A work file is open to read and write.
bool WorkFileUsable(const Session& session);

// Deletes the work file and its note, when one is open, then closes it (which
// releases its lock), and forgets its chain. Never shows anything.
void DiscardWorkFile(Session& session);

// Writes the note of the open work file anew: it now matches the account file
// accountPath as that file stands (after an Open, a Save or a Save As), or no
// file at all ("": the note goes). False when no work file is open or the
// note could not be written; the account is not harmed by that.
bool RewriteWorkNote(Session& session, const std::string& accountPath);

// HighRecord, FreeRecordHead, CurRecordNo, FirstRecord and LastRecord 0, and
// the in-memory chain emptied.
void ResetRecordCounters(Session& session);

// ---- Opening files -----------------------------------------------------------------

// Opens path in mode. On failure shows the disk-error box (Retry, where it is
// offered, tries again) and returns false; the caller then shows "This is not
// a valid file." with the name.
bool OpenDataFile(Session& session, const std::string& path, OpenMode mode, FileHandle& file);

// ---- Record operations -------------------------------------------------------------

// Reads work-file record recNo.
bool ReadRecord(Session& session, std::int32_t recNo, StoredTransaction& record);

// Writes Transactions(slot) (slot 0: the header) at recNo with both links 0.
// Used for the header and for new transactions, which are then chained with
// LinkRecord. A record number past HighRecord raises HighRecord to it.
bool WriteRecord(Session& session, std::int16_t slot, std::int32_t recNo);
// The same for a record that has no slot (a recorded price).
bool WriteStoredRecord(Session& session, const StoredTransaction& record, std::int32_t recNo);

// Writes Transactions(slot) over record r, keeping its links, then moves r to
// its place in the chain for its (possibly changed) date.
bool RewriteRecord(Session& session, std::int32_t r, std::int16_t slot);
// The same for a recorded price.
bool RewriteStoredRecord(Session& session, std::int32_t r, const StoredTransaction& record);

// Puts header back at record 1, for an operation that wrote a new header and
// then failed. The person has already been told why it failed, so this is
// tried once and shows nothing; should it fail, the next header write puts
// record 1 right.
void RestoreHeaderRecord(Session& session, const StoredTransaction& header);

// Copies records 1 to (length of from) / 222 to the same places of to, in
// large blocks; a trailing piece shorter than a record is not copied.
//
// When to is the open work file (opening an account), the in-memory chain is
// built from the records as they pass, as IndexWorkFile builds it, and a
// record whose RecordNo or links disagree with its place is written with them
// put right; a sound account file is copied byte for byte. A failure leaves
// the chain empty.
bool CopyRecords(Session& session, FileHandle from, const std::string& fromPath, FileHandle to,
                 const std::string& toPath);

// Builds the in-memory chain from the work file as it stands, for a work file
// filled with an account file's records by other means than CopyRecords: the
// transactions are records 2 to N in record-number order (the date order of a
// saved file), HighRecord is N, the free list is empty and CurRecordNo is the
// last record. A record whose RecordNo or links say otherwise is rewritten to
// say so. Reads in large blocks; false (the chain empty) when the file failed.
bool IndexWorkFile(Session& session);

// Every record of the chain, in date order, as stored (RecordNo is each
// record's number in the work file). The file is read in large blocks.
bool ReadStoredChain(Session& session, std::vector<StoredTransaction>& chain);

// ---- Chain operations (all on the work file) ---------------------------------------------

// The head of the free list, or HighRecord + 1. Reads nothing.
std::int32_t AllocRecord(Session& session);

// -1 when the chain is empty; else the first record dated on or after date;
// 0 when every record is earlier.
std::int32_t FindRecordAtOrAfter(const Session& session, DateSerial date);

// Links record newRec, already written, into the chain in front of before (as
// FindRecordAtOrAfter gives it for newRec's date): after the records of lower
// kind on that date, in front of those of the same or a higher kind.
bool LinkRecord(Session& session, std::int32_t newRec, std::int32_t before);

// Takes record r out of the chain; r's own links are left as they are.
bool UnlinkRecord(Session& session, std::int32_t r);

// For a record already unlinked: CurRecordNo moves to r's successor (to its
// predecessor when r is CurRecordNo and the last), r is blanked and put at the
// head of the free list. Records below 2 are ignored.
bool FreeStoredRecord(Session& session, std::int32_t r);

// HighRecord, FreeRecordHead, CurRecordNo, FirstRecord and LastRecord after
// ResetRecordCounters are all 0.

// ---- Stored-list searches ----------------------------------------------------------------

// A record found by a search: its number and its Slot field, both 0 for none.
struct StoredFind {
    std::int32_t RecordNo = 0;
    std::int16_t Slot = 0;

    friend bool operator==(const StoredFind&, const StoredFind&) = default;
};

// kind is 1 to 6, or TransKind::Any for every kind.
// From the first record forward, stopping at the first dated after date: the
// last record of kind met.
StoredFind FindLatestStored(const Session& session, DateSerial date, int kind);
// From the first record forward: the first record of kind dated after date.
StoredFind FindFirstStoredAfter(const Session& session, DateSerial date, int kind);
// From the last record backward: the first record of kind dated before date.
StoredFind FindLastStoredBefore(const Session& session, DateSerial date, int kind);

// ---- Whole operations the windows call -------------------------------------------------------

// The state of a new account: a new work file, the account and the record
// counters reset, element 0 a new header, written at record 1. False when the
// work file could not be made or written (no work file is left then).
bool NewAccount(Session& session);

// Adds a transaction of kind 1, 2, 3, 5 or 6 filled in t (its Slot, RecordNo
// and links are ignored): a slot, a work-file record written and chained in
// date order, the slot linked into the in-memory lists. A grant (kind 6) takes
// the next grant number itself (t's GrantNo is ignored) and the header, with
// the new grant count, is written at record 1; CurrentGrant becomes the new
// grant and HasGrants is set. CurrentTrans and CurRecordNo become the new
// record, AccountChanged is set and a grant or an exercise raises TransCount.
// Returns the slot, or 0 when nothing was added: the account is full
// (kAccountFullText shown), the kind is not one of those, an exercise names no
// grant, the record holds what the reader would refuse (CheckRecordFields: a
// number that is not finite, a date that is not a whole day of the years 100
// to 9999; message 41 with the reason for these, which are the caller's
// faults), or the work file failed (the error shown); the account and the
// work file are then as they were.
std::int16_t AddTransaction(Session& session, const Transaction& t);

// Changes the transaction at slot to the fields of t (its Kind, Slot,
// RecordNo and GrantNo are kept) and moves it to its place when its date
// changed. False, with the account as it was, when the work file failed, the
// slot holds no transaction or the changed record holds what the reader would
// refuse (CheckRecordFields, message 41 with the reason).
bool ModifyTransaction(Session& session, std::int16_t slot, const TransactionFields& t);

// Deletes the transaction at slot: its record leaves the chain and goes to the
// free list (CurRecordNo moving as FreeStoredRecord moves it), the slot leaves
// the lists and is freed, AccountChanged is set and a grant or an exercise
// lowers TransCount. Giving up a grant's number and renumbering the later
// grants stays with the caller. Unlinking and blanking are one change of the
// work file: when any of its writes fails, those already made are undone, and
// false is returned with the account and the work file as they were.
bool DeleteTransaction(Session& session, std::int16_t slot);

// Deletes the grant at slot, which must have no transactions left (its
// NextInGrant 0; else false and nothing changes): its record leaves the chain
// and is freed, its number is given up, and every record of a later grant (the
// grant and its exercises) takes the number one lower, so that the records
// keep naming their grant; the header is written with the new grant count.
// All of it is one change of the work file, undone whole when a write fails;
// false is then returned with the account and the work file as they were.
bool DeleteGrant(Session& session, std::int16_t slot);

// Records a market price (kind 4), which lives only in the work file. Returns
// its record number, or 0 when nothing was added (the account already holds
// 32,767 prices, kAccountFullText shown, the date is not a whole day of the
// years 100 to 9999 as CheckRecordFields requires, message 41 with the
// reason, or the work file failed). Adding or
// deleting a price raises or lowers TransCount; all three set AccountChanged
// and leave everything as it was when the work file fails.
std::int32_t AddRecordedPrice(Session& session, DateSerial date, Currency price);
// Changes the date and price of recorded price r.
bool ModifyRecordedPrice(Session& session, std::int32_t r, DateSerial date, Currency price);
// Deletes recorded price r.
bool DeleteRecordedPrice(Session& session, std::int32_t r);

// ---- Checks ----------------------------------------------------------------------------

// True when the work file's records say what the in-memory chain says: every
// record's kind, date, slot, links, market price and whether it is a plain
// price, the chain from FirstRecord to LastRecord and the free list. Reads the
// whole file; for tests and checks, never needed to run the program.
bool WorkFileMatchesIndex(Session& session);

}  // namespace vestora
