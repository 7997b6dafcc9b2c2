/*
 * Walks the chain entry by entry, along the next links from the first record or the previous links
 * from the last. Each step looks up the entry by number, then tests its kind and date. Nothing is
 * changed.
 */
#include "storage/stored_search.h"

#include "storage/work_file.h"

namespace vestora {

namespace {

bool KindMatches(std::int16_t recordKind, int kind) {
    return kind == TransKind::Any ? IsChainKind(recordKind) : recordKind == kind;
}

const WorkRecordEntry* EntryAt(const WorkFileState& w, std::int32_t r) {
    // Link 0 ends a chain, and a number out of range ends the walk the same way.
    if (r < 1 || r > w.HighRecord || static_cast<std::size_t>(r) >= w.Records.size()) return nullptr;
    return &w.Records[static_cast<std::size_t>(r)];
}

}  // namespace

StoredFind FindLatestStored(const WorkFileState& w, DateSerial date, int kind) {
    StoredFind found;
    std::int32_t r = w.FirstRecord;
    // At most HighRecord steps, so links that form a loop cannot hang the search.
    for (std::int32_t steps = 0; steps < w.HighRecord; ++steps) {
        const WorkRecordEntry* e = EntryAt(w, r);
        // Equal dates pass: with matching records dated 10, 20, 20, 30 and date 20, the second 20
        // is found.
        if (!e || e->TransDate > date) break;
        if (KindMatches(e->Kind, kind)) found = {r, e->Slot};
        r = e->NextRecord;
    }
    return found;
}

StoredFind FindFirstStoredAfter(const WorkFileState& w, DateSerial date, int kind) {
    std::int32_t r = w.FirstRecord;
    for (std::int32_t steps = 0; steps < w.HighRecord; ++steps) {
        const WorkRecordEntry* e = EntryAt(w, r);
        if (!e) break;
        if (KindMatches(e->Kind, kind) && e->TransDate > date) return {r, e->Slot};
        r = e->NextRecord;
    }
    return {};
}

StoredFind FindLastStoredBefore(const WorkFileState& w, DateSerial date, int kind) {
    std::int32_t r = w.LastRecord;
    for (std::int32_t steps = 0; steps < w.HighRecord; ++steps) {
        const WorkRecordEntry* e = EntryAt(w, r);
        if (!e) break;
        if (KindMatches(e->Kind, kind) && e->TransDate < date) return {r, e->Slot};
        r = e->PrevRecord;
    }
    return {};
}

}  // namespace vestora
