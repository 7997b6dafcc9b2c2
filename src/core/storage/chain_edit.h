// Changes of the work file's date chain: planned on the in-memory copy,
// then written with their undo (ChainEdit), and the single chain steps built
// on it.
#pragma once

#include "storage/work_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vestora {

inline constexpr std::int32_t kMaxRecordNo = std::numeric_limits<std::int32_t>::max();

// A record on the free list: nothing but the free-list link.
inline StoredTransaction BlankRecord() {
    StoredTransaction s;
    s.Slot = -1;
    return s;
}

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

    // The contents to write at r, which stands on no chain (the header, or a
    // record written alone): Commit writes its links as 0, whatever s holds.
    void SetOffChain(std::int32_t r, const StoredTransaction& s) {
        SetContent(r, s);
        SetLinks(r, 0, 0);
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

    FileResult Commit(FileContext& c);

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

// ---- Chain operations (all on the work file) ---------------------------------------------

// The head of the free list, or HighRecord + 1. Reads nothing.
std::int32_t AllocRecord(WorkFileState& w);

// -1 when the chain is empty; else the first record dated on or after date;
// 0 when every record is earlier.
std::int32_t FindRecordAtOrAfter(const WorkFileState& w, DateSerial date);

// Links record newRec, already written, into the chain in front of before (as
// FindRecordAtOrAfter gives it for newRec's date): after the records of lower
// kind on that date, in front of those of the same or a higher kind.
FileResult LinkRecord(FileContext& c, std::int32_t newRec, std::int32_t before);

// Takes record r out of the chain; r's own links are left as they are.
FileResult UnlinkRecord(FileContext& c, std::int32_t r);

// For a record already unlinked: CurRecordNo moves to r's successor (to its
// predecessor when r is CurRecordNo and the last), r is blanked and put at the
// head of the free list. Records below 2 are ignored.
FileResult FreeStoredRecord(FileContext& c, std::int32_t r);

}  // namespace vestora
