// The disk-error box: what the person is shown for a file-error number
// (storage/disk_errors.h), in a box titled "Disk Errors", and what their
// answer means to the operation that failed.
#pragma once

#include "storage/disk_errors.h"

namespace vestora {

class Session;

// What DiskErrorChoice returns.
inline constexpr int kDiskRetry = 0;    // try the failed step again
inline constexpr int kDiskIgnore = 1;   // skip the failed step and go on
inline constexpr int kDiskGiveUp = 2;   // give up the operation
inline constexpr int kDiskUnknown = 3;  // not a known error, or an answer with no meaning

inline constexpr const char* kDiskErrorsTitle = "Disk Errors";

// One entry of the box's table.
struct DiskErrorEntry {
    int errorNumber;
    const char* message;
    int style;  // icon plus button set (prompt.h)
};

// The entry for errorNumber, or nullptr when the box does not know it.
const DiskErrorEntry* FindDiskError(int errorNumber);

// True when the box for errorNumber lets the person choose to try again.
// A box with only an OK button cannot: its OK acknowledges the failure, and a
// caller that repeated the step on it would keep a person who cannot remove
// the cause (an illegal name, a missing folder) in the box for ever.
bool DiskErrorOffersRetry(int errorNumber);

// Shows the message for errorNumber in a box titled "Disk Errors" and maps the
// answer: OK or Retry 0, Ignore 1, Cancel or Abort 2, anything else 3. A number
// the box does not know returns 3 at once, showing nothing.
int DiskErrorChoice(Session& session, int errorNumber);

}  // namespace vestora
