// A check for tests: the work file says what its in-memory index says.
#pragma once

#include "session.h"
#include "session_files.h"
#include "storage/file_steps.h"
#include "storage/work_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vestora {

// True when the work file's records say what the in-memory chain says: every
// record's kind, date, slot, links, market price and whether it is a plain
// price, the chain from FirstRecord to LastRecord and the free list. Reads the
// whole file.
inline bool WorkFileMatchesIndex(Session& session) {
    if (!WorkFileUsable(session.work)) return false;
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
            WorkRecordEntry fromFile = WorkEntryOf(r, RecordIn(block, i + 1));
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
