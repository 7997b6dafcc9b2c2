#include "storage/account_file.h"

#include "storage/disk_errors.h"
#include "model/messages.h"
#include "storage/record_codec.h"
#include "prompt.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

namespace vestora {

namespace {

// Records moved per call when a whole file is read or copied: big enough that
// an account of any size takes a handful of calls, small enough to stay well
// inside the memory a large account is allowed.
constexpr std::size_t kBlockRecords = 4096;

constexpr std::int32_t kMaxRecordNo = std::numeric_limits<std::int32_t>::max();

// A stored price's ordinal among the prices of a saved file is a 16-bit Slot.
constexpr std::int32_t kMaxPrices = 32767;

std::uint64_t OffsetOf(std::int32_t recNo) {
    return static_cast<std::uint64_t>(recNo - 1) * kRecordSize;
}

// Reads exactly buffer.size() bytes at offset; a shorter read is kShortReadErr.
int ReadExactly(FileSystem& fs, FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer) {
    std::size_t got = 0;
    if (int err = fs.ReadAt(file, offset, buffer, got)) return err;
    return got == buffer.size() ? 0 : kShortReadErr;
}

// ---- Record contents -----------------------------------------------------------------

void PutI32(unsigned char* at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(u >> (8 * i));
}

std::array<unsigned char, 8> LinkBytes(std::int32_t next, std::int32_t prev) {
    std::array<unsigned char, 8> bytes{};
    PutI32(bytes.data(), next);
    PutI32(bytes.data() + 4, prev);
    return bytes;
}

// A record on the free list: nothing but the free-list link.
StoredTransaction BlankRecord() {
    StoredTransaction s;
    s.Slot = -1;
    return s;
}


bool IsChainKind(std::int16_t kind) { return kind >= TransKind::Tax && kind <= TransKind::Grant; }

bool KindMatches(std::int16_t recordKind, int kind) {
    return kind == TransKind::Any ? IsChainKind(recordKind) : recordKind == kind;
}

// ---- Planned changes to the work file ---------------------------------------------------

// One change of the work file's chain, worked out on the in-memory copy
// without touching it, then carried out as a short run of writes.
//
// Commit writes each changed record (the whole record when its contents
// change, else only its two links) and keeps, before each write, the bytes it
// replaces. When a write fails and the person gives up, every write made so
// far (the failed one too, since a failed write may have left part of itself)
// is undone in reverse order, and the in-memory copy is left alone: the file
// says again what the copy says. Only after the last write succeeds does the
// copy take the new state, so the copy never runs ahead of the file.
//
// Should an undo write itself fail, the copy stays the authority for the
// chain: it still describes every record's place and the records on the chain
// keep their contents (only records off the chain and link fields can
// differ), and a save builds all links afresh from the copy.
class ChainEdit {
public:
    explicit ChainEdit(const WorkFileState& w)
        : w_(w),
          first_(w.FirstRecord),
          last_(w.LastRecord),
          cur_(w.CurRecordNo),
          high_(w.HighRecord),
          freeHead_(w.FreeRecordHead) {}

    std::int32_t High() const { return high_; }
    std::int32_t First() const { return first_; }

    const WorkRecordEntry& Get(std::int32_t r) const {
        for (const Edit& e : edits_)
            if (e.r == r) return e.entry;
        if (r >= 1 && static_cast<std::size_t>(r) < w_.Records.size()) return w_.Records[static_cast<std::size_t>(r)];
        return kNone;
    }

    bool IsRecord(std::int32_t r) const { return r >= 1 && r <= high_; }

    // r is a transaction record that stands on the date chain.
    bool IsChained(std::int32_t r) const {
        if (r < 2 || !IsRecord(r) || !IsChainKind(Get(r).Kind)) return false;
        const WorkRecordEntry& e = Get(r);
        if (e.PrevRecord == 0) return first_ == r;
        return IsRecord(e.PrevRecord) && Get(e.PrevRecord).NextRecord == r;
    }

    // The head of the free list, or a new record past the highest; 0 when
    // record numbers have run out.
    std::int32_t Alloc() {
        if (freeHead_ >= 2 && IsRecord(freeHead_) && Get(freeHead_).Kind == TransKind::Free) {
            const std::int32_t r = freeHead_;
            const std::int32_t next = Get(r).NextRecord;
            freeHead_ = IsRecord(next) ? next : 0;
            return r;
        }
        freeHead_ = 0;  // a head that is not a free record is damage: grow instead
        if (high_ >= kMaxRecordNo) return 0;
        return ++high_;
    }

    std::int32_t FindAtOrAfter(DateSerial date) const {
        if (first_ == 0) return -1;
        std::int32_t r = first_;
        for (std::int32_t steps = 0; r != 0 && steps < high_; ++steps) {
            const WorkRecordEntry& e = Get(r);
            if (!(e.TransDate < date)) return r;
            r = Link(e.NextRecord);
        }
        return 0;
    }

    // The contents to write at r; its kind, slot and date come from them.
    void SetContent(std::int32_t r, const StoredTransaction& s,
                    std::optional<RecordBytes> oldBytes = std::nullopt) {
        Edit& e = Mut(r);
        const WorkRecordEntry stored = WorkEntryOf(r, s);
        e.entry.Kind = stored.Kind;
        e.entry.Slot = stored.Slot;
        e.entry.PlainPrice = stored.PlainPrice;
        e.entry.TransDate = stored.TransDate;
        e.entry.MarketPrice = stored.MarketPrice;
        e.content = s;
        if (oldBytes) e.oldBytes = oldBytes;
        if (r > high_) high_ = r;
    }

    void SetLinks(std::int32_t r, std::int32_t next, std::int32_t prev) {
        Edit& e = Mut(r);
        e.entry.NextRecord = next;
        e.entry.PrevRecord = prev;
    }

    void SetCur(std::int32_t r) { cur_ = r; }

    // In front of before, after the records of lower kind on the same date.
    void Link(std::int32_t r, std::int32_t before) {
        if (first_ == 0) {
            SetLinks(r, 0, 0);
            first_ = last_ = r;
            return;
        }
        if (before != 0 && (before == r || !IsChained(before))) {
            before = std::max<std::int32_t>(FindAtOrAfter(Get(r).TransDate), 0);
        }
        const std::int16_t kind = Get(r).Kind;
        const DateSerial date = Get(r).TransDate;
        for (std::int32_t steps = 0; before != 0 && steps < high_; ++steps) {
            const WorkRecordEntry& b = Get(before);
            if (!(kind > b.Kind && date == b.TransDate)) break;
            before = Link(b.NextRecord);
        }
        if (before == 0) {
            const std::int32_t last = last_;
            if (last != 0) Mut(last).entry.NextRecord = r;
            SetLinks(r, 0, last);
            last_ = r;
            return;
        }
        std::int32_t prev = 0;
        if (before == first_) {
            first_ = r;
        } else {
            prev = Link(Get(before).PrevRecord);
            if (prev != 0) Mut(prev).entry.NextRecord = r;
        }
        Mut(before).entry.PrevRecord = r;
        SetLinks(r, before, prev);
    }

    // Takes r out of the chain; r's own links stay as they were.
    void Unlink(std::int32_t r) {
        const WorkRecordEntry e = Get(r);
        if (e.NextRecord != 0) {
            Mut(e.NextRecord).entry.PrevRecord = e.PrevRecord;
        } else {
            last_ = e.PrevRecord;
        }
        if (e.PrevRecord != 0) {
            Mut(e.PrevRecord).entry.NextRecord = e.NextRecord;
        } else {
            first_ = e.NextRecord;
        }
    }

    // For a record already unlinked, whose links still name its old neighbours.
    // oldBytes, when the caller has read the record, spare Commit a read.
    void Free(std::int32_t r, std::optional<RecordBytes> oldBytes = std::nullopt) {
        if (r < 2) return;
        const WorkRecordEntry e = Get(r);
        if (r == cur_ && e.NextRecord == 0) {
            cur_ = e.PrevRecord;
        } else {
            cur_ = e.NextRecord;
        }
        SetContent(r, BlankRecord(), oldBytes);
        SetLinks(r, freeHead_, 0);
        freeHead_ = r;
    }

    bool Commit(Session& session);

private:
    struct Edit {
        std::int32_t r = 0;
        WorkRecordEntry entry;
        std::optional<StoredTransaction> content;  // none: only the links change
        std::optional<RecordBytes> oldBytes;       // the record as it was, when known
    };
    struct Undo {
        std::uint64_t offset;
        std::vector<unsigned char> bytes;
    };

    // A link that names no record counts as 0, so a damaged link ends a walk.
    std::int32_t Link(std::int32_t r) const { return IsRecord(r) ? r : 0; }

    Edit& Mut(std::int32_t r) {
        for (Edit& e : edits_)
            if (e.r == r) return e;
        Edit e;
        e.r = r;
        e.entry = Get(r);
        edits_.push_back(e);
        return edits_.back();
    }

    void Rollback(FileSystem& fs, FileHandle file, const std::vector<Undo>& undo) {
        // The person has already been told; each undo is tried once, quietly.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (void)fs.WriteAt(file, it->offset, it->bytes);
    }

    static inline const WorkRecordEntry kNone{};

    const WorkFileState& w_;
    std::vector<Edit> edits_;
    std::int32_t first_, last_, cur_, high_, freeHead_;
};

bool ChainEdit::Commit(Session& session) {
    if (!WorkFileUsable(session) || &session.work != &w_) return false;
    WorkFileState& w = session.work;
    FileSystem& fs = WorkFiles(session);
    const FileHandle file = w_.WorkFile;
    const std::string& path = w_.WorkFileName;
    std::vector<Undo> undo;

    for (const Edit& e : edits_) {
        const std::uint64_t offset = OffsetOf(e.r);
        const bool known = e.r <= w_.HighRecord && static_cast<std::size_t>(e.r) < w_.Records.size();
        if (e.content) {
            StoredTransaction s = *e.content;
            s.NextRecord = e.entry.NextRecord;
            s.PrevRecord = e.entry.PrevRecord;
            const RecordBytes bytes = EncodeRecord(s);
            if (known) {
                RecordBytes old{};
                // A record AllocRecord handed out is not in the file until
                // this write: nothing to read, nothing to restore.
                bool absent = false;
                if (e.oldBytes) {
                    old = *e.oldBytes;
                } else if (!RunFileStep(session, path, [&] {
                               std::size_t got = 0;
                               if (int err = fs.ReadAt(file, offset, old, got)) return err;
                               absent = got == 0;
                               return absent || got == old.size() ? 0 : kShortReadErr;
                           })) {
                    Rollback(fs, file, undo);
                    return false;
                }
                if (!absent) undo.push_back({offset, std::vector<unsigned char>(old.begin(), old.end())});
            }
            // A record past the highest has nothing to restore: what a failed
            // write leaves there lies outside the work file's records.
            if (!RunFileStep(session, path, [&] { return fs.WriteAt(file, offset, bytes); })) {
                Rollback(fs, file, undo);
                return false;
            }
        } else {
            const WorkRecordEntry& before = known ? w_.Records[static_cast<std::size_t>(e.r)] : kNone;
            if (known && before.NextRecord == e.entry.NextRecord && before.PrevRecord == e.entry.PrevRecord)
                continue;
            const std::uint64_t at = offset + RecordOffset::NextRecord;
            const auto old = LinkBytes(before.NextRecord, before.PrevRecord);
            const auto bytes = LinkBytes(e.entry.NextRecord, e.entry.PrevRecord);
            undo.push_back({at, std::vector<unsigned char>(old.begin(), old.end())});
            if (!RunFileStep(session, path, [&] { return fs.WriteAt(file, at, bytes); })) {
                Rollback(fs, file, undo);
                return false;
            }
        }
    }

    if (static_cast<std::size_t>(high_) + 1 > w.Records.size()) w.Records.resize(static_cast<std::size_t>(high_) + 1);
    for (const Edit& e : edits_) {
        WorkRecordEntry& slot = w.Records[static_cast<std::size_t>(e.r)];
        w.PriceRecords += (e.entry.Kind == TransKind::Price) - (slot.Kind == TransKind::Price);
        slot = e.entry;
    }
    w.FirstRecord = first_;
    w.LastRecord = last_;
    w.CurRecordNo = cur_;
    w.HighRecord = high_;
    w.FreeRecordHead = freeHead_;
    return true;
}

// ---- Building the in-memory chain from a file's records -----------------------------------

// The records of a saved account file stand in date order, so the chain runs
// 2, 3, ..., N. A record whose stored RecordNo or links say otherwise is put
// right in place, so that the work file says what the chain says.
class ChainIndexer {
public:
    ChainIndexer(WorkFileState& w, std::int32_t count) : w_(w), count_(count) {
        w_.Records.assign(static_cast<std::size_t>(count) + 1, WorkRecordEntry{});
        w_.PriceRecords = 0;
    }

    // Indexes record recNo from its bytes; returns true when they were changed.
    bool Take(std::int32_t recNo, std::span<unsigned char, kRecordSize> bytes) {
        StoredTransaction s = DecodeRecord(bytes);
        std::int32_t next = 0, prev = 0;
        if (recNo >= 2) {
            prev = recNo == 2 ? 0 : recNo - 1;
            next = recNo == count_ ? 0 : recNo + 1;
        } else {
            next = s.NextRecord;  // the header's links are not used; kept as they are
            prev = s.PrevRecord;
        }
        bool changed = false;
        if (recNo >= 2 && (s.RecordNo != recNo || s.NextRecord != next || s.PrevRecord != prev)) {
            PutI32(bytes.data() + RecordOffset::RecordNo, recNo);
            PutI32(bytes.data() + RecordOffset::NextRecord, next);
            PutI32(bytes.data() + RecordOffset::PrevRecord, prev);
            changed = true;
        }
        WorkRecordEntry& e = w_.Records[static_cast<std::size_t>(recNo)];
        e = WorkEntryOf(recNo, bytes);
        e.NextRecord = next;
        e.PrevRecord = prev;
        if (recNo >= 2 && s.Kind == TransKind::Price) ++w_.PriceRecords;
        return changed;
    }

    void Finish() {
        w_.HighRecord = count_;
        w_.FreeRecordHead = 0;
        w_.FirstRecord = count_ >= 2 ? 2 : 0;
        w_.LastRecord = count_ >= 2 ? count_ : 0;
        w_.CurRecordNo = w_.LastRecord;
    }

private:
    WorkFileState& w_;
    std::int32_t count_;
};

std::span<unsigned char, kRecordSize> RecordAt(std::vector<unsigned char>& block, std::size_t i) {
    return std::span<unsigned char, kRecordSize>(block.data() + i * kRecordSize, kRecordSize);
}

// The number of whole records in a file, with the disk-error box for a failure.
bool RecordCount(Session& session, FileSystem& fs, FileHandle file, const std::string& path, std::int32_t& count) {
    std::uint64_t size = 0;
    if (!RunFileStep(session, path, [&] { return fs.FileSize(file, size); })) return false;
    const std::uint64_t records = size / kRecordSize;
    if (records > static_cast<std::uint64_t>(kMaxRecordNo)) {
        ReportUnknownError(session, "The file holds more records than can be numbered.");
        return false;
    }
    count = static_cast<std::int32_t>(records);
    return true;
}

// ---- Whole operations: shared pieces ----------------------------------------------------

// Undoes an AllocTrans exactly, for an add that the work file refused.
class SlotReservation {
public:
    explicit SlotReservation(Account& a)
        : a_(a), freeTrans_(a.FreeTrans), slotsAllocated_(a.SlotsAllocated), size_(a.Transactions.size()) {
        if (a.IsSlot(a.FreeTrans)) freeSlot_ = a.Transactions[static_cast<std::size_t>(a.FreeTrans)];
        const auto grown = static_cast<std::size_t>(a.SlotsAllocated) + 1;
        if (grown < size_) grownSlot_ = a.Transactions[grown];
        slot_ = AllocTrans(a);
    }

    std::int16_t slot() const { return slot_; }

    void Undo() {
        if (slot_ == 0) return;
        if (freeSlot_ && slot_ == freeTrans_ && slot_ <= slotsAllocated_) {
            a_.Transactions[static_cast<std::size_t>(slot_)] = *freeSlot_;
        } else {
            a_.Transactions.resize(size_);
            if (grownSlot_ && static_cast<std::size_t>(slot_) < size_)
                a_.Transactions[static_cast<std::size_t>(slot_)] = *grownSlot_;
        }
        a_.FreeTrans = freeTrans_;
        a_.SlotsAllocated = slotsAllocated_;
        slot_ = 0;
    }

private:
    Account& a_;
    std::int16_t freeTrans_;
    std::int16_t slotsAllocated_;
    std::size_t size_;
    std::optional<Transaction> freeSlot_;   // the free-list head as it was
    std::optional<Transaction> grownSlot_;  // the element past the slots, when there is one
    std::int16_t slot_ = 0;
};

void ShowAccountFull(Session& session) {
    session.messages.MsgAnswer = session.prompt().Show(kAccountFullText, Style::Exclamation, kProgramTitle);
}

// What an add or a change shows for a record the reader would refuse: a
// caller's fault (the windows check their entries first), reported with the
// reason so that nothing unsavable is ever stored. False when the record may
// be stored.
bool RefuseRecord(Session& session, const TransactionFields& record) {
    switch (CheckRecordFields(record)) {
        case RecordFault::None: return false;
        case RecordFault::Kind: ReportUnknownError(session, "This kind of transaction cannot be added here."); break;
        case RecordFault::NotFinite:
            ReportUnknownError(session, "A value of this transaction is not a finite number.");
            break;
        case RecordFault::Date:
            ReportUnknownError(session, "The date of this transaction is not a whole day of the years 100 to 9999.");
            break;
        case RecordFault::GrantDates:
            ReportUnknownError(session, "The grant date or the final exercise date is not a whole day of the "
                                        "years 100 to 9999.");
            break;
        case RecordFault::GrantNumber: ReportUnknownError(session, "This transaction has no grant number."); break;
        case RecordFault::StrayGrantNumber:
            ReportUnknownError(session, "Only grants and exercises carry a grant number.");
            break;
    }
    return true;
}

bool SlotInUse(const Account& a, std::int16_t slot) {
    return a.IsSlot(slot) && a.Transactions[static_cast<std::size_t>(slot)].Kind != TransKind::Free;
}

// The work-file record of the transaction at slot, when the chain holds it
// where the account says; otherwise the mismatch is reported and 0 returned.
std::int32_t RecordOfSlot(Session& session, const ChainEdit& edit, std::int16_t slot) {
    const Transaction& t = session.account.Transactions[static_cast<std::size_t>(slot)];
    const std::int32_t r = t.RecordNo;
    if (!edit.IsChained(r) || edit.Get(r).Kind != t.Kind) {
        ReportUnknownError(session, "The work file does not hold this transaction.");
        return 0;
    }
    return r;
}

bool OpenAndChained(Session& session, const ChainEdit& edit, std::int32_t r, std::int16_t kind) {
    if (!WorkFileUsable(session)) {
        ReportUnknownError(session, "No work file is open.");
        return false;
    }
    if (!edit.IsChained(r) || edit.Get(r).Kind != kind) {
        ReportUnknownError(session, "The work file does not hold this transaction.");
        return false;
    }
    return true;
}

// Reads record r with the disk-error box, keeping its bytes for an undo.
bool ReadRecordBytes(Session& session, std::int32_t r, RecordBytes& bytes) {
    if (!WorkFileUsable(session) || r < 1) return false;
    FileSystem& fs = WorkFiles(session);
    return RunFileStep(session, session.work.WorkFileName,
                       [&] { return ReadExactly(fs, session.work.WorkFile, OffsetOf(r), bytes); });
}

}  // namespace

// ---- Steps of a file operation ---------------------------------------------------

namespace {

std::string PlatformText(int err) {
    if (err == kShortReadErr) return "Read past the end of the file";
    return std::generic_category().message(err);
}

}  // namespace

void ReportUnknownError(Session& session, const std::string& description) {
    ShowMessage(session, 41, Style::Exclamation, "\r\n" + description);
}

bool AskFileRetry(Session& session, int err, const std::string& path, bool reportUnknown) {
    const int number = err == kShortReadErr ? kErrShortRead : DiskErrorFromErrno(err, path);
    if (!FindDiskError(number)) {
        if (reportUnknown) ReportUnknownError(session, PlatformText(err));
        return false;
    }
    return DiskErrorChoice(session, number) == kDiskRetry && DiskErrorOffersRetry(number);
}

// ---- Work-file life ---------------------------------------------------------------

bool WorkFileUsable(const Session& session) {
    return session.work.WorkFileOpen && session.work.WorkFile != kNoFile;
}

FileSystem& WorkFiles(Session& session) { return session.work.Files ? *session.work.Files : session.files(); }

std::string WorkNoteName(const std::string& workFileName) { return workFileName + kWorkNoteSuffix; }

std::string WorkFileFolder(const WorkFileState& w) {
    if (!w.WorkFileDir.empty()) return w.WorkFileDir;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
}

namespace {

constexpr std::string_view kNoteHeading = "VESTORA WORK FILE NOTE\n";
constexpr std::string_view kNoteOpened = "opened ";
constexpr std::string_view kNoteAccount = "account ";

// A handful of tries is plenty: each name is new, and only another program
// looking for left-over work files at that very moment can hold its lock.
constexpr int kWorkFileTries = 4;

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The note, made exclusively so that a name someone else placed there is
// never followed; a stale note of the same name (a work file of that name
// long gone) is removed first.
bool WriteWorkNote(Session& session, FileSystem& fs, const std::string& note, std::string_view text) {
    ScopedFile file(fs);
    bool removedStale = false;
    if (!RunFileStep(session, note, [&] {
            int err = fs.Open(note, OpenMode::CreateExclusive, file.out());
            if (err == EEXIST && !removedStale) {
                removedStale = true;
                if (fs.Unlink(note) == 0) err = fs.Open(note, OpenMode::CreateExclusive, file.out());
            }
            return err;
        }, false))
        return false;
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const bool written = RunFileStep(session, note, [&] { return fs.WriteAt(file.get(), 0, bytes); }, false) &&
                         RunFileStep(session, note, [&] { return file.Close(); }, false);
    if (!written) {
        (void)file.Close();
        (void)fs.Unlink(note);
    }
    return written;
}

}  // namespace

std::string WorkNoteText(const std::string& accountPath, std::int64_t openedAt) {
    return std::string(kNoteHeading) + std::string(kNoteOpened) + std::to_string(openedAt) + "\n" +
           std::string(kNoteAccount) + accountPath;
}

bool ParseWorkNote(std::string_view text, std::string& accountPath, std::int64_t& openedAt) {
    if (text.substr(0, kNoteHeading.size()) != kNoteHeading) return false;
    text.remove_prefix(kNoteHeading.size());
    if (text.substr(0, kNoteOpened.size()) != kNoteOpened) return false;
    text.remove_prefix(kNoteOpened.size());
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || end == 0 || end > 19) return false;
    std::int64_t seconds = 0;
    for (char c : text.substr(0, end)) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    text.remove_prefix(end + 1);
    if (text.substr(0, kNoteAccount.size()) != kNoteAccount) return false;
    text.remove_prefix(kNoteAccount.size());
    if (text.find('\0') != std::string_view::npos) return false;
    accountPath.assign(text);
    openedAt = seconds;
    return true;
}

bool CreateWorkFile(Session& session, const std::string& accountPath) {
    DiscardWorkFile(session);
    WorkFileState& w = session.work;
    FileSystem& fs = WorkFiles(session);
    const std::string dir = WorkFileFolder(w);
    FileHandle file = kNoFile;
    std::string path;
    const std::string about = (std::filesystem::path(dir) / kWorkFilePrefix).string();
    for (int tries = 1;; ++tries) {
        // The box is shown where it applies; message 35 follows for every failure.
        if (!RunFileStep(session, about, [&] { return fs.MakeTempFile(dir, kWorkFilePrefix, file, path); },
                         false)) {
            ShowMessage(session, 35, Style::Exclamation);
            return false;
        }
        // A file system without locks leaves the work file unlocked; nothing
        // else is lost by that.
        if (fs.TryLock(file) != EWOULDBLOCK || tries == kWorkFileTries) break;
        (void)fs.Unlink(path);
        (void)fs.Close(file);
    }
    std::string note;
    if (!accountPath.empty()) {
        // The new work file is not the session's yet: whatever stops the note
        // (a failure, memory running out) takes the file away again.
        bool noted = false;
        try {
            note = WorkNoteName(path);
            std::error_code ec;
            const std::filesystem::path full = std::filesystem::absolute(accountPath, ec);
            noted = WriteWorkNote(session, fs, note, WorkNoteText(ec ? accountPath : full.string(), NowSeconds()));
        } catch (...) {
            (void)fs.Unlink(path);
            (void)fs.Close(file);
            throw;
        }
        if (!noted) {
            (void)fs.Unlink(path);
            (void)fs.Close(file);
            ShowMessage(session, 35, Style::Exclamation);
            return false;
        }
    }
    w.WorkFile = file;
    w.WorkFileName = path;
    w.NoteName = note;
    w.WorkFileOpen = true;
    ResetRecordCounters(session);
    return true;
}

bool RewriteWorkNote(Session& session, const std::string& accountPath) {
    WorkFileState& w = session.work;
    if (!w.WorkFileOpen || w.WorkFileName.empty()) return false;
    FileSystem& fs = WorkFiles(session);
    const std::string note = WorkNoteName(w.WorkFileName);
    (void)fs.Unlink(note);
    w.NoteName.clear();
    if (accountPath.empty()) return true;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(accountPath, ec);
    if (!WriteWorkNote(session, fs, note, WorkNoteText(ec ? accountPath : full.string(), NowSeconds()))) return false;
    w.NoteName = note;
    return true;
}

void DiscardWorkFile(Session& session) {
    WorkFileState& w = session.work;
    if (w.WorkFileOpen) {
        // Nothing more can be done about a failure here: the file is temporary
        // and nobody waits for it. The names go first, while the lock still
        // says that the files are in use.
        FileSystem& fs = WorkFiles(session);
        if (!w.NoteName.empty()) (void)fs.Unlink(w.NoteName);
        if (!w.WorkFileName.empty()) (void)fs.Unlink(w.WorkFileName);
        if (w.WorkFile != kNoFile) (void)fs.Close(w.WorkFile);
    }
    w.WorkFile = kNoFile;
    w.WorkFileOpen = false;
    w.WorkFileName.clear();
    w.NoteName.clear();
    ResetRecordCounters(session);
}

void ResetRecordCounters(Session& session) {
    WorkFileState& w = session.work;
    w.HighRecord = 0;
    w.FreeRecordHead = 0;
    w.CurRecordNo = 0;
    w.FirstRecord = 0;
    w.LastRecord = 0;
    w.Records = std::vector<WorkRecordEntry>(1);
    w.PriceRecords = 0;
}

// ---- The in-memory copy's entries -------------------------------------------------------

namespace {

std::int16_t I16At(std::span<const unsigned char, kRecordSize> b, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

std::int32_t I32At(std::span<const unsigned char, kRecordSize> b, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | b[at + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(u);
}

std::uint64_t U64At(std::span<const unsigned char, kRecordSize> b, std::size_t at) {
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | b[at + static_cast<std::size_t>(i)];
    return u;
}

// Bytes from to to of b are those of a new record (blank texts, numbers 0).
bool AsNew(std::span<const unsigned char, kRecordSize> b, std::size_t from, std::size_t to) {
    static const RecordBytes kNew = EncodeRecord(StoredTransaction{});
    return std::equal(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                      kNew.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

WorkRecordEntry WorkEntryOf(std::int32_t recNo, std::span<const unsigned char, kRecordSize> bytes) {
    WorkRecordEntry e;
    e.Kind = I16At(bytes, RecordOffset::Kind);
    e.Slot = I16At(bytes, RecordOffset::Slot);
    e.NextRecord = I32At(bytes, RecordOffset::NextRecord);
    e.PrevRecord = I32At(bytes, RecordOffset::PrevRecord);
    e.TransDate = std::bit_cast<double>(U64At(bytes, RecordOffset::TransDate));
    e.MarketPrice = Currency::FromRaw(static_cast<std::int64_t>(U64At(bytes, RecordOffset::MarketPrice)));
    // Byte for byte, so that a -0 or an odd NaN is never taken for a 0.
    e.PlainPrice = e.Kind == TransKind::Price && I32At(bytes, RecordOffset::RecordNo) == recNo &&
                   AsNew(bytes, RecordOffset::Description, RecordOffset::TransDate) &&
                   AsNew(bytes, RecordOffset::FairMarketValue, RecordOffset::NextRecord);
    return e;
}

WorkRecordEntry WorkEntryOf(std::int32_t recNo, const StoredTransaction& record) {
    const RecordBytes bytes = EncodeRecord(record);
    return WorkEntryOf(recNo, bytes);
}

StoredTransaction PlainPriceRecord(std::int32_t recNo, const WorkRecordEntry& entry) {
    StoredTransaction s;
    s.Kind = TransKind::Price;
    s.RecordNo = recNo;
    s.Slot = entry.Slot;
    s.TransDate = entry.TransDate;
    s.MarketPrice = entry.MarketPrice;
    s.NextRecord = entry.NextRecord;
    s.PrevRecord = entry.PrevRecord;
    return s;
}

// ---- Opening files -----------------------------------------------------------------

bool OpenDataFile(Session& session, const std::string& path, OpenMode mode, FileHandle& file) {
    file = kNoFile;
    // The caller's "This is not a valid file." follows, so an unknown failure
    // needs no report of its own.
    return RunFileStep(session, path, [&] { return session.files().Open(path, mode, file); }, false);
}

// ---- Record operations -------------------------------------------------------------

bool ReadRecord(Session& session, std::int32_t recNo, StoredTransaction& record) {
    RecordBytes bytes{};
    if (!ReadRecordBytes(session, recNo, bytes)) return false;
    record = DecodeRecord(bytes);
    return true;
}

bool WriteStoredRecord(Session& session, const StoredTransaction& record, std::int32_t recNo) {
    if (!WorkFileUsable(session) || recNo < 1) return false;
    ChainEdit edit(session.work);
    StoredTransaction s = record;
    s.NextRecord = 0;
    s.PrevRecord = 0;
    edit.SetContent(recNo, s);
    edit.SetLinks(recNo, 0, 0);
    return edit.Commit(session);
}

bool WriteRecord(Session& session, std::int16_t slot, std::int32_t recNo) {
    const Account& a = session.account;
    if (slot != 0 && !a.IsSlot(slot)) return false;
    return WriteStoredRecord(session, ToStored(a.Transactions[static_cast<std::size_t>(slot)]), recNo);
}

bool RewriteStoredRecord(Session& session, std::int32_t r, const StoredTransaction& record) {
    if (!WorkFileUsable(session)) return false;
    ChainEdit edit(session.work);
    if (!edit.IsChained(r)) return false;
    edit.SetContent(r, record);
    edit.Unlink(r);
    edit.Link(r, edit.FindAtOrAfter(record.TransDate));
    return edit.Commit(session);
}

bool RewriteRecord(Session& session, std::int32_t r, std::int16_t slot) {
    const Account& a = session.account;
    if (!a.IsSlot(slot)) return false;
    return RewriteStoredRecord(session, r, ToStored(a.Transactions[static_cast<std::size_t>(slot)]));
}

void RestoreHeaderRecord(Session& session, const StoredTransaction& header) {
    if (!WorkFileUsable(session)) return;
    WorkFileState& w = session.work;
    const RecordBytes bytes = EncodeRecord(header);
    if (WorkFiles(session).WriteAt(w.WorkFile, OffsetOf(1), bytes) != 0) return;
    if (w.Records.size() > 1) {
        w.Records[1] = WorkEntryOf(1, bytes);
        w.Records[1].NextRecord = w.Records[1].PrevRecord = 0;
    }
}

bool CopyRecords(Session& session, FileHandle from, const std::string& fromPath, FileHandle to,
                 const std::string& toPath) {
    std::int32_t count = 0;
    if (!RecordCount(session, session.files(), from, fromPath, count)) return false;
    FileSystem& in = session.files();
    const bool intoWorkFile = WorkFileUsable(session) && to == session.work.WorkFile;
    FileSystem& out = intoWorkFile ? WorkFiles(session) : session.files();
    std::optional<ChainIndexer> indexer;
    if (intoWorkFile) {
        ResetRecordCounters(session);
        indexer.emplace(session.work, count);
    }
    std::vector<unsigned char> block;
    for (std::int32_t first = 1; first <= count;) {
        const std::size_t n = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(count - first) + 1);
        block.resize(n * kRecordSize);
        const std::uint64_t offset = OffsetOf(first);
        if (!RunFileStep(session, fromPath, [&] { return ReadExactly(in, from, offset, block); })) {
            if (intoWorkFile) ResetRecordCounters(session);
            return false;
        }
        if (indexer)
            for (std::size_t i = 0; i < n; ++i) (void)indexer->Take(first + static_cast<std::int32_t>(i), RecordAt(block, i));
        if (!RunFileStep(session, toPath, [&] { return out.WriteAt(to, offset, block); })) {
            if (intoWorkFile) ResetRecordCounters(session);
            return false;
        }
        first += static_cast<std::int32_t>(n);
    }
    if (indexer) indexer->Finish();
    return true;
}

bool IndexWorkFile(Session& session) {
    if (!WorkFileUsable(session)) return false;
    WorkFileState& w = session.work;
    FileSystem& fs = WorkFiles(session);
    std::int32_t count = 0;
    if (!RecordCount(session, fs, w.WorkFile, w.WorkFileName, count)) return false;
    ResetRecordCounters(session);
    ChainIndexer indexer(w, count);
    std::vector<unsigned char> block;
    for (std::int32_t first = 1; first <= count;) {
        const std::size_t n = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(count - first) + 1);
        block.resize(n * kRecordSize);
        const std::uint64_t offset = OffsetOf(first);
        if (!RunFileStep(session, w.WorkFileName, [&] { return ReadExactly(fs, w.WorkFile, offset, block); })) {
            ResetRecordCounters(session);
            return false;
        }
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) changed |= indexer.Take(first + static_cast<std::int32_t>(i), RecordAt(block, i));
        if (changed && !RunFileStep(session, w.WorkFileName, [&] { return fs.WriteAt(w.WorkFile, offset, block); })) {
            ResetRecordCounters(session);
            return false;
        }
        first += static_cast<std::int32_t>(n);
    }
    indexer.Finish();
    return true;
}

bool ReadStoredChain(Session& session, std::vector<StoredTransaction>& chain) {
    chain.clear();
    if (!WorkFileUsable(session)) return false;
    const WorkFileState& w = session.work;
    const std::int32_t high = std::min<std::int32_t>(w.HighRecord, static_cast<std::int32_t>(w.Records.size()) - 1);

    // Where each chained record goes in the result.
    std::vector<std::int32_t> place(static_cast<std::size_t>(std::max(high, 0)) + 1, -1);
    std::int32_t count = 0;
    std::int32_t lastChained = 0;
    for (std::int32_t r = w.FirstRecord; r >= 1 && r <= high && count < high && place[static_cast<std::size_t>(r)] < 0;
         r = w.Records[static_cast<std::size_t>(r)].NextRecord) {
        place[static_cast<std::size_t>(r)] = count++;
        lastChained = std::max(lastChained, r);
    }
    std::vector<StoredTransaction> result(static_cast<std::size_t>(count));

    FileSystem& fs = WorkFiles(session);
    std::vector<unsigned char> block;
    for (std::int32_t first = 2; first <= lastChained;) {
        const std::size_t n = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(lastChained - first) + 1);
        block.resize(n * kRecordSize);
        const std::uint64_t offset = OffsetOf(first);
        if (!RunFileStep(session, w.WorkFileName, [&] { return ReadExactly(fs, w.WorkFile, offset, block); }))
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t r = first + static_cast<std::int32_t>(i);
            const std::int32_t at = place[static_cast<std::size_t>(r)];
            if (at < 0) continue;
            StoredTransaction s = DecodeRecord(RecordAt(block, i));
            const WorkRecordEntry& e = w.Records[static_cast<std::size_t>(r)];
            s.RecordNo = r;
            s.NextRecord = e.NextRecord;
            s.PrevRecord = e.PrevRecord;
            result[static_cast<std::size_t>(at)] = s;
        }
        first += static_cast<std::int32_t>(n);
    }
    chain = std::move(result);
    return true;
}

// ---- Chain operations -------------------------------------------------------------

std::int32_t AllocRecord(Session& session) {
    WorkFileState& w = session.work;
    ChainEdit edit(w);
    const std::int32_t r = edit.Alloc();
    if (r == 0) return 0;
    // Nothing is written: only the counters move, as the caller writes r next.
    if (r == w.FreeRecordHead) {
        const std::int32_t next = w.Records[static_cast<std::size_t>(r)].NextRecord;
        w.FreeRecordHead = next >= 2 && next <= w.HighRecord ? next : 0;
    } else {
        w.FreeRecordHead = 0;
        w.HighRecord = r;
        if (w.Records.size() < static_cast<std::size_t>(r) + 1) w.Records.resize(static_cast<std::size_t>(r) + 1);
    }
    return r;
}

std::int32_t FindRecordAtOrAfter(const Session& session, DateSerial date) {
    return ChainEdit(session.work).FindAtOrAfter(date);
}

bool LinkRecord(Session& session, std::int32_t newRec, std::int32_t before) {
    if (!WorkFileUsable(session)) return false;
    ChainEdit edit(session.work);
    if (newRec < 2 || !edit.IsRecord(newRec) || edit.IsChained(newRec)) return false;
    edit.Link(newRec, before);
    return edit.Commit(session);
}

bool UnlinkRecord(Session& session, std::int32_t r) {
    if (!WorkFileUsable(session)) return false;
    ChainEdit edit(session.work);
    if (!edit.IsChained(r)) return false;
    edit.Unlink(r);
    return edit.Commit(session);
}

bool FreeStoredRecord(Session& session, std::int32_t r) {
    if (r < 2) return true;
    if (!WorkFileUsable(session)) return false;
    ChainEdit edit(session.work);
    if (!edit.IsRecord(r)) return false;
    edit.Free(r);
    return edit.Commit(session);
}

// ---- Stored-list searches ----------------------------------------------------------------

namespace {

const WorkRecordEntry* EntryAt(const WorkFileState& w, std::int32_t r) {
    if (r < 1 || r > w.HighRecord || static_cast<std::size_t>(r) >= w.Records.size()) return nullptr;
    return &w.Records[static_cast<std::size_t>(r)];
}

}  // namespace

StoredFind FindLatestStored(const Session& session, DateSerial date, int kind) {
    const WorkFileState& w = session.work;
    StoredFind found;
    std::int32_t r = w.FirstRecord;
    for (std::int32_t steps = 0; steps < w.HighRecord; ++steps) {
        const WorkRecordEntry* e = EntryAt(w, r);
        if (!e || e->TransDate > date) break;
        if (KindMatches(e->Kind, kind)) found = {r, e->Slot};
        r = e->NextRecord;
    }
    return found;
}

StoredFind FindFirstStoredAfter(const Session& session, DateSerial date, int kind) {
    const WorkFileState& w = session.work;
    std::int32_t r = w.FirstRecord;
    for (std::int32_t steps = 0; steps < w.HighRecord; ++steps) {
        const WorkRecordEntry* e = EntryAt(w, r);
        if (!e) break;
        if (KindMatches(e->Kind, kind) && e->TransDate > date) return {r, e->Slot};
        r = e->NextRecord;
    }
    return {};
}

StoredFind FindLastStoredBefore(const Session& session, DateSerial date, int kind) {
    const WorkFileState& w = session.work;
    std::int32_t r = w.LastRecord;
    for (std::int32_t steps = 0; steps < w.HighRecord; ++steps) {
        const WorkRecordEntry* e = EntryAt(w, r);
        if (!e) break;
        if (KindMatches(e->Kind, kind) && e->TransDate < date) return {r, e->Slot};
        r = e->PrevRecord;
    }
    return {};
}

// ---- Whole operations -------------------------------------------------------------------

bool NewAccount(Session& session) {
    Account& a = session.account;
    ResetTransactions(a);
    ResetGrants(a);
    a.SelectedGrant = 0;
    a.HasGrants = false;
    a.TransCount = 0;
    a.AccountChanged = false;
    a.Header() = MakeNewAccountHeader();
    session.password.HasPassword = false;
    if (!CreateWorkFile(session)) return false;
    if (!WriteRecord(session, 0, 1)) {
        DiscardWorkFile(session);
        return false;
    }
    return true;
}

// The in-memory account changes only once the work file has taken the
// record; until then the slot is merely reserved and is given back exactly as
// it was when the work file refuses.
std::int16_t AddTransaction(Session& session, const Transaction& t) {
    Account& a = session.account;
    WorkFileState& w = session.work;
    const std::int16_t kind = t.Kind;
    if (kind != TransKind::Tax && kind != TransKind::Broker && kind != TransKind::Split &&
        kind != TransKind::Exercise && kind != TransKind::Grant) {
        ReportUnknownError(session, "This kind of transaction cannot be added here.");
        return 0;
    }
    if (!WorkFileUsable(session)) {
        ReportUnknownError(session, "No work file is open.");
        return 0;
    }
    if (kind == TransKind::Exercise &&
        (t.GrantNo < 1 || t.GrantNo > a.GrantCount() || !a.GrantIndex.HasRow(t.GrantNo))) {
        ReportUnknownError(session, "The exercise names no grant of this account.");
        return 0;
    }
    if (kind == TransKind::Grant && a.GrantCount() >= kMaxGrants) {
        ShowAccountFull(session);
        return 0;
    }
    const std::int16_t grantNo =
        kind == TransKind::Grant ? static_cast<std::int16_t>(a.GrantCount() + 1)
                                 : (kind == TransKind::Exercise ? t.GrantNo : std::int16_t{0});
    TransactionFields candidate = t;
    candidate.GrantNo = grantNo;
    if (RefuseRecord(session, candidate)) return 0;

    SlotReservation reservation(a);
    const std::int16_t slot = reservation.slot();
    if (slot == 0) {
        ShowAccountFull(session);
        return 0;
    }

    ChainEdit edit(w);
    // The header goes first: it carries the new grant count, and a work file
    // that has none yet gets it at record 1 before any transaction.
    if (kind == TransKind::Grant || edit.High() < 1) {
        StoredTransaction header = ToStored(a.Header());
        if (kind == TransKind::Grant) header.GrantNo = grantNo;
        header.NextRecord = header.PrevRecord = 0;
        edit.SetContent(1, header);
        edit.SetLinks(1, 0, 0);
    }
    const std::int32_t r = edit.Alloc();
    if (r == 0) {
        reservation.Undo();
        ShowAccountFull(session);
        return 0;
    }
    StoredTransaction s;
    static_cast<TransactionFields&>(s) = t;
    s.Slot = slot;
    s.RecordNo = r;
    s.GrantNo = grantNo;
    edit.SetContent(r, s);
    edit.Link(r, edit.FindAtOrAfter(s.TransDate));
    edit.SetCur(r);
    if (!edit.Commit(session)) {
        reservation.Undo();
        return 0;
    }

    if (kind == TransKind::Grant) {
        AddGrantNumber(a);
        a.CurrentGrant = grantNo;
        a.HasGrants = true;
    }
    Transaction& n = a.Transactions[static_cast<std::size_t>(slot)];
    LoadStoredFields(n, s);
    InsertTrans(a, slot, FindTransAtOrAfter(a, n.TransDate));
    a.CurrentTrans = slot;
    a.AccountChanged = true;
    if (kind == TransKind::Exercise || kind == TransKind::Grant) ++a.TransCount;
    return slot;
}

namespace {
// A change to the transaction at slot needs an open work file and a slot in
// use; otherwise the caller's fault is reported (missing names the change).
bool ChangeableSlot(Session& session, std::int16_t slot, const char* missing) {
    if (!WorkFileUsable(session)) {
        ReportUnknownError(session, "No work file is open.");
        return false;
    }
    if (!SlotInUse(session.account, slot)) {
        ReportUnknownError(session, missing);
        return false;
    }
    return true;
}
}  // namespace

// The stored record is rewritten (and moved when its date changed) first; the
// in-memory record follows only when the work file has taken it.
bool ModifyTransaction(Session& session, std::int16_t slot, const TransactionFields& t) {
    Account& a = session.account;
    if (!ChangeableSlot(session, slot, "There is no transaction to change.")) return false;
    ChainEdit edit(session.work);
    const std::int32_t r = RecordOfSlot(session, edit, slot);
    if (r == 0) return false;
    const Transaction& cur = a.Transactions[static_cast<std::size_t>(slot)];

    StoredTransaction s;
    static_cast<TransactionFields&>(s) = t;
    s.Kind = cur.Kind;
    s.Slot = cur.Slot;
    s.RecordNo = cur.RecordNo;
    s.GrantNo = cur.GrantNo;
    if (RefuseRecord(session, s)) return false;
    // A record whose date stays keeps its place among its equals, in memory
    // and in the work file alike.
    const bool moved = s.TransDate != cur.TransDate;
    edit.SetContent(r, s);
    if (moved) {
        edit.Unlink(r);
        edit.Link(r, edit.FindAtOrAfter(s.TransDate));
    }
    edit.SetCur(r);
    if (!edit.Commit(session)) return false;

    Transaction& m = a.Transactions[static_cast<std::size_t>(slot)];
    LoadStoredFields(m, s);
    if (moved) MoveTrans(a, slot, s.TransDate, {});
    a.CurrentTrans = slot;
    a.AccountChanged = true;
    return true;
}

// Taking the record out of the chain and blanking it onto the free list is
// one change of the work file: a failure at any write undoes the others, and
// the in-memory account is touched only after all of them.
bool DeleteTransaction(Session& session, std::int16_t slot) {
    Account& a = session.account;
    if (!ChangeableSlot(session, slot, "There is no transaction to delete.")) return false;
    ChainEdit edit(session.work);
    const std::int32_t r = RecordOfSlot(session, edit, slot);
    if (r == 0) return false;
    RecordBytes old{};
    if (!ReadRecordBytes(session, r, old)) return false;
    edit.Unlink(r);
    edit.Free(r, old);
    if (!edit.Commit(session)) return false;

    const std::int16_t kind = a.Transactions[static_cast<std::size_t>(slot)].Kind;
    if (a.CurTaxTrans == slot) a.CurTaxTrans = 0;
    if (a.CurBrokerTrans == slot) a.CurBrokerTrans = 0;
    UnlinkTrans(a, slot);
    ReleaseTrans(a, slot);
    a.AccountChanged = true;
    if (kind == TransKind::Exercise || kind == TransKind::Grant) --a.TransCount;
    return true;
}

bool DeleteGrant(Session& session, std::int16_t slot) {
    Account& a = session.account;
    if (!ChangeableSlot(session, slot, "There is no grant to delete.")) return false;
    if (a.Transactions[static_cast<std::size_t>(slot)].Kind != TransKind::Grant) {
        ReportUnknownError(session, "There is no grant to delete.");
        return false;
    }
    const Transaction& grant = a.Transactions[static_cast<std::size_t>(slot)];
    if (grant.NextInGrant != 0) return false;
    const std::int16_t g = grant.GrantNo;

    ChainEdit edit(session.work);
    const std::int32_t r = RecordOfSlot(session, edit, slot);
    if (r == 0) return false;
    RecordBytes old{};
    if (!ReadRecordBytes(session, r, old)) return false;
    edit.Unlink(r);
    edit.Free(r, old);
    // The later grants' records, renumbered on disk in the same change.
    std::vector<std::int16_t> renumbered;
    for (std::size_t s = 1; s < a.Transactions.size(); ++s) {
        const Transaction& t = a.Transactions[s];
        if ((t.Kind != TransKind::Grant && t.Kind != TransKind::Exercise) || t.GrantNo <= g) continue;
        if (static_cast<std::int16_t>(s) == slot) continue;
        StoredTransaction stored = ToStored(t);
        --stored.GrantNo;
        const std::int32_t rec = RecordOfSlot(session, edit, static_cast<std::int16_t>(s));
        if (rec == 0) return false;
        edit.SetContent(rec, stored);  // its links stay
        renumbered.push_back(static_cast<std::int16_t>(s));
    }
    StoredTransaction header = ToStored(a.Header());
    header.GrantNo = static_cast<std::int16_t>(a.GrantCount() - 1);
    header.NextRecord = header.PrevRecord = 0;
    edit.SetContent(1, header);
    edit.SetLinks(1, 0, 0);
    if (!edit.Commit(session)) return false;

    if (a.CurTaxTrans == slot) a.CurTaxTrans = 0;
    if (a.CurBrokerTrans == slot) a.CurBrokerTrans = 0;
    UnlinkTrans(a, slot);
    ReleaseTrans(a, slot);
    RemoveGrantNumber(a, g);
    for (std::int16_t s : renumbered) --a.Transactions[static_cast<std::size_t>(s)].GrantNo;
    a.AccountChanged = true;
    --a.TransCount;
    return true;
}

std::int32_t AddRecordedPrice(Session& session, DateSerial date, Currency price) {
    Account& a = session.account;
    if (!WorkFileUsable(session)) {
        ReportUnknownError(session, "No work file is open.");
        return 0;
    }
    StoredTransaction s;
    s.Kind = TransKind::Price;
    s.Slot = -1;
    s.TransDate = date;
    s.MarketPrice = price;
    if (RefuseRecord(session, s)) return 0;
    if (session.work.PriceRecords >= kMaxPrices) {
        ShowAccountFull(session);
        return 0;
    }
    ChainEdit edit(session.work);
    if (edit.High() < 1) {
        StoredTransaction header = ToStored(a.Header());
        header.NextRecord = header.PrevRecord = 0;
        edit.SetContent(1, header);
        edit.SetLinks(1, 0, 0);
    }
    const std::int32_t r = edit.Alloc();
    if (r == 0) {
        ShowAccountFull(session);
        return 0;
    }
    s.RecordNo = r;
    edit.SetContent(r, s);
    edit.Link(r, edit.FindAtOrAfter(date));
    edit.SetCur(r);
    if (!edit.Commit(session)) return 0;
    ++a.TransCount;
    a.AccountChanged = true;
    return r;
}

bool ModifyRecordedPrice(Session& session, std::int32_t r, DateSerial date, Currency price) {
    ChainEdit edit(session.work);
    if (!OpenAndChained(session, edit, r, TransKind::Price)) return false;
    RecordBytes old{};
    if (!ReadRecordBytes(session, r, old)) return false;
    StoredTransaction s = DecodeRecord(old);
    const bool moved = s.TransDate != date;
    s.TransDate = date;
    s.MarketPrice = price;
    if (RefuseRecord(session, s)) return false;
    edit.SetContent(r, s, old);
    if (moved) {
        edit.Unlink(r);
        edit.Link(r, edit.FindAtOrAfter(date));
    }
    edit.SetCur(r);
    if (!edit.Commit(session)) return false;
    session.account.AccountChanged = true;
    return true;
}

bool DeleteRecordedPrice(Session& session, std::int32_t r) {
    ChainEdit edit(session.work);
    if (!OpenAndChained(session, edit, r, TransKind::Price)) return false;
    RecordBytes old{};
    if (!ReadRecordBytes(session, r, old)) return false;
    edit.Unlink(r);
    edit.Free(r, old);
    if (!edit.Commit(session)) return false;
    --session.account.TransCount;
    session.account.AccountChanged = true;
    return true;
}

// ---- Checks ----------------------------------------------------------------------------

bool WorkFileMatchesIndex(Session& session) {
    if (!WorkFileUsable(session)) return false;
    const WorkFileState& w = session.work;
    const std::int32_t high = w.HighRecord;
    if (high < 0 || w.Records.size() != static_cast<std::size_t>(high) + 1) return false;
    FileSystem& fs = WorkFiles(session);

    std::uint64_t size = 0;
    if (fs.FileSize(w.WorkFile, size) != 0 || size < static_cast<std::uint64_t>(high) * kRecordSize) return false;

    std::vector<unsigned char> block;
    for (std::int32_t first = 1; first <= high;) {
        const std::size_t n = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(high - first) + 1);
        block.resize(n * kRecordSize);
        if (ReadExactly(fs, w.WorkFile, OffsetOf(first), block) != 0) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t r = first + static_cast<std::int32_t>(i);
            WorkRecordEntry fromFile = WorkEntryOf(r, RecordAt(block, i));
            if (r == 1) fromFile.NextRecord = fromFile.PrevRecord = 0;  // the header's links are not used
            WorkRecordEntry indexed = w.Records[static_cast<std::size_t>(r)];
            if (r == 1) indexed.NextRecord = indexed.PrevRecord = 0;
            if (!(fromFile == indexed)) return false;
        }
        first += static_cast<std::int32_t>(n);
    }

    // Every transaction record is on the chain or on the free list, once.
    std::vector<char> seen(static_cast<std::size_t>(high) + 1, 0);
    std::int32_t prev = 0;
    std::int32_t r = w.FirstRecord;
    for (; r != 0; r = w.Records[static_cast<std::size_t>(r)].NextRecord) {
        if (r < 2 || r > high || seen[static_cast<std::size_t>(r)]) return false;
        const WorkRecordEntry& e = w.Records[static_cast<std::size_t>(r)];
        if (!IsChainKind(e.Kind) || e.PrevRecord != prev) return false;
        if (prev != 0) {
            const WorkRecordEntry& p = w.Records[static_cast<std::size_t>(prev)];
            if (p.TransDate > e.TransDate || (p.TransDate == e.TransDate && p.Kind > e.Kind)) return false;
        }
        seen[static_cast<std::size_t>(r)] = 1;
        prev = r;
    }
    if (w.LastRecord != prev) return false;
    for (r = w.FreeRecordHead; r != 0; r = w.Records[static_cast<std::size_t>(r)].NextRecord) {
        if (r < 2 || r > high || seen[static_cast<std::size_t>(r)]) return false;
        const WorkRecordEntry& e = w.Records[static_cast<std::size_t>(r)];
        if (e.Kind != TransKind::Free || e.PrevRecord != 0) return false;
        seen[static_cast<std::size_t>(r)] = 1;
    }
    for (std::int32_t i = 2; i <= high; ++i)
        if (!seen[static_cast<std::size_t>(i)]) return false;
    return true;
}

}  // namespace vestora
