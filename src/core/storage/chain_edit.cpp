/*
 * Carries a planned chain change into the work file and then into the in-memory copy. Commit goes
 * through the edits in the order they were planned, collecting undo bytes and journal entries
 * beside the writes, and touches the copy, its counters and the journal only once all writes have
 * succeeded. The functions after it each build a ChainEdit on the current state, check the record,
 * plan one step and commit it. AllocRecord and FindRecordAtOrAfter use the plan only to work out a
 * number and write nothing to the file.
 */
#include "storage/chain_edit.h"

#include "storage/file_steps.h"

namespace vestora {

namespace {

// The two links of a record as they stand in it.
std::array<unsigned char, 8> LinkBytes(std::int32_t next, std::int32_t prev) {
    // Encoding a whole record and cutting the links out of it leaves their layout to EncodeRecord
    // alone; this relies on PrevRecord following NextRecord directly, eight bytes in all.
    StoredTransaction s;
    s.NextRecord = next;
    s.PrevRecord = prev;
    const RecordBytes bytes = EncodeRecord(s);
    std::array<unsigned char, 8> links{};
    std::copy_n(bytes.begin() + RecordOffset::NextRecord, links.size(), links.begin());
    return links;
}

}  // namespace

FileResult ChainEdit::Commit(FileContext& c) {
    // The plan holds only for the state it was built on; w is the writable way to that same
    // object, which w_ sees as const.
    if (!WorkFileUsable(c.work) || &c.work != &w_) return Refusal(FileStep::Check);
    WorkFileState& w = c.work;
    FileSystem& fs = WorkFiles(c);
    const FileHandle file = w_.WorkFile;
    const std::string& path = w_.WorkFileName;
    std::vector<Undo> undo;
    std::vector<JournalWrite> journal;
    const auto note = [&](std::uint64_t at, std::vector<unsigned char> before, std::span<const unsigned char> after) {
        if (w.Journal.Recording) journal.push_back({at, std::move(before), {after.begin(), after.end()}});
    };

    for (const Edit& e : edits_) {
        const std::uint64_t offset = OffsetOf(e.r);
        // Judged by the copy as it stood before the plan: with HighRecord 9, a record 10 the plan
        // has added is not known, so it is neither read nor given an undo.
        const bool known = e.r <= w_.HighRecord && static_cast<std::size_t>(e.r) < w_.Records.size();
        if (e.content) {
            StoredTransaction s = *e.content;
            // The planned links win over those in the caller's contents, which may be out of date.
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
                } else if (FileResult read = RunFileStep(c.retry, FileStep::Read, path,
                                                         [&] {
                                                             std::size_t got = 0;
                                                             if (int err = fs.ReadAt(file, offset, old, got))
                                                                 return err;
                                                             // Set afresh on each try. No bytes at all means the
                                                             // record is not there yet, while a part of a record
                                                             // is a failed read that may be tried again.
                                                             absent = got == 0;
                                                             return absent || got == old.size() ? 0 : kShortReadErr;
                                                         });
                           !read) {
                    // A failed read must undo as well, since earlier edits may already be written.
                    Rollback(fs, file, undo);
                    return read;
                }
                if (!absent) undo.push_back({offset, std::vector<unsigned char>(old.begin(), old.end())});
                note(offset, absent ? std::vector<unsigned char>() : std::vector<unsigned char>(old.begin(), old.end()),
                     bytes);
            } else {
                note(offset, {}, bytes);
            }
            // A record past the highest has nothing to restore: what a failed
            // write leaves there lies outside the work file's records.
            if (FileResult written =
                    RunFileStep(c.retry, FileStep::Write, path, [&] { return fs.WriteAt(file, offset, bytes); });
                !written) {
                Rollback(fs, file, undo);
                return written;
            }
        } else {
            const WorkRecordEntry& before = known ? w_.Records[static_cast<std::size_t>(e.r)] : kNone;
            if (known && before.NextRecord == e.entry.NextRecord && before.PrevRecord == e.entry.PrevRecord)
                continue;
            const std::uint64_t at = offset + RecordOffset::NextRecord;
            // The old links come from the copy, not the file, so a change of links alone costs no
            // read.
            const auto old = LinkBytes(before.NextRecord, before.PrevRecord);
            const auto bytes = LinkBytes(e.entry.NextRecord, e.entry.PrevRecord);
            undo.push_back({at, std::vector<unsigned char>(old.begin(), old.end())});
            note(at, std::vector<unsigned char>(old.begin(), old.end()), bytes);
            if (FileResult written =
                    RunFileStep(c.retry, FileStep::Write, path, [&] { return fs.WriteAt(file, at, bytes); });
                !written) {
                Rollback(fs, file, undo);
                return written;
            }
        }
    }

    for (JournalWrite& j : journal) w.Journal.Writes.push_back(std::move(j));
    // The header alone (written again after each save) leaves the steps as they are.
    if (!w.Journal.Recording && std::any_of(edits_.begin(), edits_.end(), [](const Edit& e) { return e.r >= 2; }))
        w.Journal.ChangedOutside = true;
    // Slot 0 stands for no record, so high_ 12 needs 13 slots. The cast comes before the addition,
    // which would overflow at kMaxRecordNo.
    if (static_cast<std::size_t>(high_) + 1 > w.Records.size()) w.Records.resize(static_cast<std::size_t>(high_) + 1);
    for (const Edit& e : edits_) {
        WorkRecordEntry& slot = w.Records[static_cast<std::size_t>(e.r)];
        // Must run before slot is overwritten: freeing a price record gives 0 - 1, turning another
        // record into one gives 1 - 0.
        w.PriceRecords += (e.entry.Kind == TransKind::Price) - (slot.Kind == TransKind::Price);
        slot = e.entry;
    }
    w.FirstRecord = first_;
    w.LastRecord = last_;
    w.CurRecordNo = cur_;
    w.HighRecord = high_;
    w.FreeRecordHead = freeHead_;
    return {};
}

// ---- Chain operations -------------------------------------------------------------

std::int32_t AllocRecord(WorkFileState& w) {
    // This plan is never committed; it only picks the number, and w is moved by hand below. At 0
    // the numbers have run out and w stays as it was.
    ChainEdit edit(w);
    const std::int32_t r = edit.Alloc();
    if (r == 0) return 0;
    // Nothing is written: only the counters move, as the caller writes r next.
    if (r == w.FreeRecordHead) {
        const std::int32_t next = w.Records[static_cast<std::size_t>(r)].NextRecord;
        // With HighRecord 20, a link to 8 makes 8 the new head, while 1 or 25 names no usable
        // record and ends the free list.
        w.FreeRecordHead = next >= 2 && next <= w.HighRecord ? next : 0;
    } else {
        w.FreeRecordHead = 0;
        w.HighRecord = r;
        if (w.Records.size() < static_cast<std::size_t>(r) + 1) w.Records.resize(static_cast<std::size_t>(r) + 1);
    }
    return r;
}

std::int32_t FindRecordAtOrAfter(const WorkFileState& w, DateSerial date) { return ChainEdit(w).FindAtOrAfter(date); }

FileResult LinkRecord(FileContext& c, std::int32_t newRec, std::int32_t before) {
    if (!WorkFileUsable(c.work)) return Refusal(FileStep::Check);
    ChainEdit edit(c.work);
    // Kind and date are taken from the copy, so newRec must already be in it. Linking a chained
    // record again would leave its old neighbours pointing at it.
    if (newRec < 2 || !edit.IsRecord(newRec) || edit.IsChained(newRec)) return Refusal(FileStep::Check);
    // On an empty chain before is not looked at, so the -1 from FindRecordAtOrAfter may be passed
    // on as it is.
    edit.Link(newRec, before);
    return edit.Commit(c);
}

FileResult UnlinkRecord(FileContext& c, std::int32_t r) {
    if (!WorkFileUsable(c.work)) return Refusal(FileStep::Check);
    ChainEdit edit(c.work);
    // Also refuses a second unlinking: the neighbours no longer lead to r, though r still names
    // them.
    if (!edit.IsChained(r)) return Refusal(FileStep::Check);
    // Taking 7 out of 4, 7, 9 changes two links: the next of 4 becomes 9 and the prev of 9 becomes
    // 4.
    edit.Unlink(r);
    return edit.Commit(c);
}

FileResult FreeStoredRecord(FileContext& c, std::int32_t r) {
    if (r < 2) return {};
    if (!WorkFileUsable(c.work)) return Refusal(FileStep::Check);
    ChainEdit edit(c.work);
    // Whether r is still chained is not checked here: the caller must unlink it first, or its
    // neighbours would lead into the free list.
    if (!edit.IsRecord(r)) return Refusal(FileStep::Check);
    // With the free list headed by 12, freeing 7 writes a blank record whose next is 12 and makes
    // 7 the head, so the record freed last is reused first.
    edit.Free(r);
    return edit.Commit(c);
}

}  // namespace vestora
