/*
 * Moves records between files and the open work file, and keeps the index in WorkFileState in step
 * with the bytes on disk. Single records are read straight from their offset but written through a
 * ChainEdit and its Commit. Bulk loads use ChainIndexer, which needs one entry for each record
 * before Finish sets the chain's ends; when a block fails, the index is reset rather than left
 * half built. ReadStoredChain goes the other way and follows the links of the index, not those in
 * the bytes.
 */
#include "storage/work_file.h"
#include "calc/stop_point.h"

#include "storage/chain_edit.h"
#include "storage/file_steps.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace vestora {

namespace {

// The records of a saved account file stand in date order, so the chain runs
// 2, 3, ..., N. A record whose stored RecordNo or links say otherwise is put
// right in place, so that the work file says what the chain says.
class ChainIndexer {
public:
    // Entry 0 is a blank, so that a record number indexes Records directly: a count of 5 gives six
    // entries, and Index or Take fills 1 to 5. The state is held by reference and must outlive the
    // indexer.
    ChainIndexer(WorkFileState& w, std::int32_t count) : w_(w), count_(count) {
        w_.Records.assign(static_cast<std::size_t>(count) + 1, WorkRecordEntry{});
        w_.PriceRecords = 0;
    }

    // Indexes record recNo of a saved file's records, whose number and links
    // are already those of its place.
    void Index(std::int32_t recNo, std::span<const unsigned char, kRecordSize> bytes) {
        WorkRecordEntry& e = w_.Records[static_cast<std::size_t>(recNo)];
        e = WorkEntryOf(recNo, bytes);
        // Record 1 is the header, so it never counts as a price, whatever kind its bytes give.
        if (recNo >= 2 && e.Kind == TransKind::Price) ++w_.PriceRecords;
    }

    // Indexes record recNo from its bytes; returns true when they were changed.
    bool Take(std::int32_t recNo, std::span<unsigned char, kRecordSize> bytes) {
        // Decoded before anything is written, so that s keeps the stored number and links for the
        // comparison below.
        StoredTransaction s = DecodeRecord(bytes);
        std::int32_t next = 0, prev = 0;
        if (recNo >= 2) {
            // With a count of 5, record 2 gets links 0 and 3, and record 5 gets 4 and 0. With a
            // count of 2, record 2 is both ends of the chain and gets 0 and 0.
            prev = recNo == 2 ? 0 : recNo - 1;
            next = recNo == count_ ? 0 : recNo + 1;
        } else {
            next = s.NextRecord;  // the header's links are not used; kept as they are
            prev = s.PrevRecord;
        }
        bool changed = false;
        // Only these three fields are set, and only when one of them differs, so a record already
        // in order reports false and its block need not be written back.
        if (recNo >= 2 && (s.RecordNo != recNo || s.NextRecord != next || s.PrevRecord != prev)) {
            RecordWriter out(bytes);
            out.I32(RecordOffset::RecordNo, recNo);
            out.I32(RecordOffset::NextRecord, next);
            out.I32(RecordOffset::PrevRecord, prev);
            changed = true;
        }
        WorkRecordEntry& e = w_.Records[static_cast<std::size_t>(recNo)];
        e = WorkEntryOf(recNo, bytes);
        e.NextRecord = next;
        e.PrevRecord = prev;
        if (recNo >= 2 && s.Kind == TransKind::Price) ++w_.PriceRecords;
        return changed;
    }

    // Call it once the last record is indexed. Records 2 to the count are all chained, so the free
    // list is empty; a file with the header alone, or with nothing, gets 0 for both ends and for
    // the current record.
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

// The number of whole records in a file.
FileResult RecordCount(FileRetry& retry, FileSystem& fs, FileHandle file, const std::string& path,
                       std::int32_t& count) {
    std::uint64_t size = 0;
    if (FileResult sized = RunFileStep(retry, FileStep::Size, path, [&] { return fs.FileSize(file, size); }); !sized)
        return sized;
    // The division drops a partial record at the end of the file. The limit is checked in 64 bits,
    // before the cast, so a huge file is refused instead of wrapping to a wrong count.
    const std::uint64_t records = size / kRecordSize;
    if (records > static_cast<std::uint64_t>(kMaxRecordNo))
        return Refusal(FileStep::Check, kFollowUnknown, "The file holds more records than can be numbered.", path);
    count = static_cast<std::int32_t>(records);
    return {};
}

// What an operation on the work file gives when none is open: nothing to tell.
FileFailure NoWorkFile() { return Refusal(FileStep::Check); }

// One block of the open work file, read whole or written at offset.
FileResult ReadWorkBlock(FileContext& c, FileSystem& fs, std::uint64_t offset, std::span<unsigned char> block) {
    return RunFileStep(c.retry, FileStep::Read, c.work.WorkFileName,
                       [&] { return ReadExactly(fs, c.work.WorkFile, offset, block); });
}
FileResult WriteWorkBlock(FileContext& c, FileSystem& fs, std::uint64_t offset, std::span<const unsigned char> block) {
    return RunFileStep(c.retry, FileStep::Write, c.work.WorkFileName,
                       [&] { return fs.WriteAt(c.work.WorkFile, offset, block); });
}

}  // namespace

FileResult ReadRecordBytes(FileContext& c, std::int32_t r, RecordBytes& bytes) {
    if (!WorkFileUsable(c.work) || r < 1) return NoWorkFile();
    return ReadWorkBlock(c, WorkFiles(c), OffsetOf(r), bytes);
}

// The record is filled only after the whole read succeeds, so a failure leaves the caller's value
// as it was. Number and links come as the file has them, where ReadStoredChain takes them from the
// index.
FileResult ReadRecord(FileContext& c, std::int32_t recNo, StoredTransaction& record) {
    RecordBytes bytes{};
    if (FileResult read = ReadRecordBytes(c, recNo, bytes); !read) return read;
    record = DecodeRecord(bytes);
    return {};
}

// Neither unlinks nor links recNo, in contrast to RewriteStoredRecord, so a changed date does not
// move the record.
FileResult WriteStoredRecord(FileContext& c, const StoredTransaction& record, std::int32_t recNo) {
    if (!WorkFileUsable(c.work) || recNo < 1) return NoWorkFile();
    ChainEdit edit(c.work);
    edit.SetOffChain(recNo, record);
    return edit.Commit(c);
}

FileResult WriteRecord(FileContext& c, std::int16_t slot, std::int32_t recNo) {
    const Account& a = c.account;
    // Slot 0 is let through besides the slots IsSlot accepts; RewriteRecord takes only the latter.
    // The test comes before the slot indexes Transactions.
    if (slot != 0 && !a.IsSlot(slot)) return Refusal(FileStep::Check);
    return WriteStoredRecord(c, ToStored(a.Transactions[static_cast<std::size_t>(slot)]), recNo);
}

// Replaces a chained record's content and moves it to the place its new date asks for, keeping its
// record number. A record that is not in the chain is refused, as it has no place to be taken
// from.
FileResult RewriteStoredRecord(FileContext& c, std::int32_t r, const StoredTransaction& record) {
    if (!WorkFileUsable(c.work)) return NoWorkFile();
    ChainEdit edit(c.work);
    if (!edit.IsChained(r)) return Refusal(FileStep::Check);
    edit.SetContent(r, record);
    // Unlinking comes before the search, so that the place is looked for among the other records.
    // With r still linked, its new date could stand out of order in the chain, or r could be found
    // as its own neighbour.
    edit.Unlink(r);
    edit.Link(r, edit.FindAtOrAfter(record.TransDate));
    return edit.Commit(c);
}

FileResult RewriteRecord(FileContext& c, std::int32_t r, std::int16_t slot) {
    const Account& a = c.account;
    if (!a.IsSlot(slot)) return Refusal(FileStep::Check);
    return RewriteStoredRecord(c, r, ToStored(a.Transactions[static_cast<std::size_t>(slot)]));
}

// Copies the whole records of one file to the same offsets in another. When the target handle is
// the open work file, the copy goes through that file's layer and each block is put in order and
// indexed between its read and its write, so disk and index get the same links. Any other target
// gets the bytes unchanged.
FileResult CopyRecords(FileContext& c, FileHandle from, const std::string& fromPath, FileHandle to,
                       const std::string& toPath) {
    std::int32_t count = 0;
    if (FileResult counted = RecordCount(c.retry, c.files, from, fromPath, count); !counted) return counted;
    FileSystem& in = c.files;
    const bool intoWorkFile = WorkFileUsable(c.work) && to == c.work.WorkFile;
    FileSystem& out = intoWorkFile ? WorkFiles(c) : c.files;
    std::optional<ChainIndexer> indexer;
    // This waits until the source has been counted: a source whose size cannot be read, or is
    // refused, leaves the present index alone.
    if (intoWorkFile) {
        ResetRecordCounters(c.work);
        indexer.emplace(c.work, count);
    }
    std::vector<unsigned char> block;
    for (std::int32_t first = 1; first <= count;) {
        // The last block may be short: with a count of 10 and first at 9, at most records 9 and 10
        // are taken. The result is at least 1 while the loop runs, so first always moves on.
        const std::size_t n = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(count - first) + 1);
        block.resize(n * kRecordSize);
        const std::uint64_t offset = OffsetOf(first);
        if (FileResult read =
                RunFileStep(c.retry, FileStep::Read, fromPath, [&] { return ReadExactly(in, from, offset, block); });
            !read) {
            // The entries made so far describe a file that is only partly copied, so none of them
            // may stay in use.
            if (intoWorkFile) ResetRecordCounters(c.work);
            return read;
        }
        // The result of Take can be dropped because the block is written below either way.
        // RecordIn counts from 1 within the block, hence i + 1.
        if (indexer)
            for (std::size_t i = 0; i < n; ++i) (void)indexer->Take(first + static_cast<std::int32_t>(i), RecordIn(block, i + 1));
        if (FileResult written =
                RunFileStep(c.retry, FileStep::Write, toPath, [&] { return out.WriteAt(to, offset, block); });
            !written) {
            if (intoWorkFile) ResetRecordCounters(c.work);
            return written;
        }
        first += static_cast<std::int32_t>(n);
    }
    if (indexer) indexer->Finish();
    return {};
}

// Writes a complete file image into the work file and indexes it. The image must already have the
// right numbers and links, because Index takes them as they are and repairs nothing.
FileResult WriteWorkImage(FileContext& c, std::span<const unsigned char> image) {
    if (!WorkFileUsable(c.work)) return NoWorkFile();
    WorkFileState& w = c.work;
    FileSystem& fs = WorkFiles(c);
    fs.ExpectSize(w.WorkFile, image.size());
    for (std::size_t done = 0; done < image.size();) {
        StopPoint();
        // Pieces are cut by bytes and may end inside a record, so the indexing waits until the
        // whole image is written and then works from memory.
        const std::size_t n = std::min(kWriteChunkBytes, image.size() - done);
        const std::span<const unsigned char> piece(image.data() + done, n);
        if (FileResult written = WriteWorkBlock(c, fs, done, piece); !written) {
            ResetRecordCounters(w);
            return written;
        }
        done += n;
    }
    ResetRecordCounters(w);
    const auto count = static_cast<std::int32_t>(image.size() / kRecordSize);
    ChainIndexer indexer(w, count);
    for (std::int32_t r = 1; r <= count; ++r) indexer.Index(r, RecordIn(image, static_cast<std::size_t>(r)));
    indexer.Finish();
    return {};
}

// Builds the index from what the work file already holds. Blocks that Take had to change are
// written back and the others are only read, so a second run over the same file writes nothing.
FileResult IndexWorkFile(FileContext& c) {
    if (!WorkFileUsable(c.work)) return NoWorkFile();
    WorkFileState& w = c.work;
    FileSystem& fs = WorkFiles(c);
    std::int32_t count = 0;
    if (FileResult counted = RecordCount(c.retry, fs, w.WorkFile, w.WorkFileName, count); !counted) return counted;
    ResetRecordCounters(w);
    ChainIndexer indexer(w, count);
    std::vector<unsigned char> block;
    for (std::int32_t first = 1; first <= count;) {
        const std::size_t n = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(count - first) + 1);
        block.resize(n * kRecordSize);
        const std::uint64_t offset = OffsetOf(first);
        if (FileResult read = ReadWorkBlock(c, fs, offset, block); !read) {
            ResetRecordCounters(w);
            return read;
        }
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) changed |= indexer.Take(first + static_cast<std::int32_t>(i), RecordIn(block, i + 1));
        // An unchanged block gives a default FileResult, which counts as success, and the loop
        // goes on.
        if (FileResult written = changed ? WriteWorkBlock(c, fs, offset, block) : FileResult(); !written) {
            ResetRecordCounters(w);
            return written;
        }
        first += static_cast<std::int32_t>(n);
    }
    indexer.Finish();
    return {};
}

// Works in two passes: the links in memory give each record its place, then the file is read in
// ascending record order and each record is dropped into that place. For a chain 2, 4, 3 the
// places are 0, 1 and 2; reading 2, 3, 4 fills results 0, 2 and 1. On failure the caller's chain
// is left empty, never partly filled.
FileResult ReadStoredChain(FileContext& c, std::vector<StoredTransaction>& chain) {
    chain.clear();
    if (!WorkFileUsable(c.work)) return NoWorkFile();
    const WorkFileState& w = c.work;
    // Held to the entries that exist, so that no index below runs past Records. With no entries it
    // is -1, and place still gets its one element.
    const std::int32_t high = std::min<std::int32_t>(w.HighRecord, static_cast<std::int32_t>(w.Records.size()) - 1);

    // Where each chained record goes in the result.
    std::vector<std::int32_t> place(static_cast<std::size_t>(std::max(high, 0)) + 1, -1);
    std::int32_t count = 0;
    std::int32_t lastChained = 0;
    // A link of 0 ends the walk, and so does one out of range or one to a record already placed:
    // links 2, 3, 2 stop after two records instead of going round for ever.
    for (std::int32_t r = w.FirstRecord; r >= 1 && r <= high && count < high && place[static_cast<std::size_t>(r)] < 0;
         r = w.Records[static_cast<std::size_t>(r)].NextRecord) {
        place[static_cast<std::size_t>(r)] = count++;
        lastChained = std::max(lastChained, r);
    }
    std::vector<StoredTransaction> result(static_cast<std::size_t>(count));

    FileSystem& fs = WorkFiles(c);
    std::vector<unsigned char> block;
    // Starts past the header and stops at the highest chained record, so nothing after that is
    // read. An empty chain has lastChained 0, reads nothing and succeeds.
    for (std::int32_t first = 2; first <= lastChained;) {
        const std::size_t n = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(lastChained - first) + 1);
        block.resize(n * kRecordSize);
        const std::uint64_t offset = OffsetOf(first);
        if (FileResult read = ReadWorkBlock(c, fs, offset, block); !read) return read;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t r = first + static_cast<std::int32_t>(i);
            const std::int32_t at = place[static_cast<std::size_t>(r)];
            // A record outside the chain is read along with its block but has no place in the
            // result.
            if (at < 0) continue;
            StoredTransaction s = DecodeRecord(RecordIn(block, i + 1));
            const WorkRecordEntry& e = w.Records[static_cast<std::size_t>(r)];
            s.RecordNo = r;
            s.NextRecord = e.NextRecord;
            s.PrevRecord = e.PrevRecord;
            result[static_cast<std::size_t>(at)] = s;
        }
        first += static_cast<std::int32_t>(n);
    }
    chain = std::move(result);
    return {};
}

}  // namespace vestora
