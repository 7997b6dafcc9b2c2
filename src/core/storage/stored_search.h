// The searches of the stored list: they read the in-memory copy of the work
// file's chain and never the file.
#pragma once

#include "model/values.h"

#include <cstdint>

namespace vestora {

struct WorkFileState;

// A record found by a search: its number and its Slot field, both 0 for none.
struct StoredFind {
    std::int32_t RecordNo = 0;
    std::int16_t Slot = 0;

    friend bool operator==(const StoredFind&, const StoredFind&) = default;
};

// kind is 1 to 6, or TransKind::Any for every kind.
// From the first record forward, stopping at the first dated after date: the
// last record of kind met.
StoredFind FindLatestStored(const WorkFileState& w, DateSerial date, int kind);
// From the first record forward: the first record of kind dated after date.
StoredFind FindFirstStoredAfter(const WorkFileState& w, DateSerial date, int kind);
// From the last record backward: the first record of kind dated before date.
StoredFind FindLastStoredBefore(const WorkFileState& w, DateSerial date, int kind);

}  // namespace vestora
