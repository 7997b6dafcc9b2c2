// The disk-error box: every failure of a file operation is turned into one of
// the platform's file-error numbers and shown here, and the person's answer
// tells the caller whether to repeat the failed step or give up.
#pragma once

#include <string>

namespace vestora {

class Session;

// File-error numbers. The ones the box knows come first; the others are what
// DiskErrorFromErrno gives for failures the box does not know (DiskErrorChoice
// returns kDiskUnknown for them without showing anything).
inline constexpr int kErrDeviceUnavailable = 68;
inline constexpr int kErrDiskNotReady = 71;
inline constexpr int kErrDeviceIo = 57;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrBadFileName = 64;
inline constexpr int kErrBadFileNameOrNumber = 52;
inline constexpr int kErrPathNotFound = 76;
inline constexpr int kErrBadFileMode = 54;
inline constexpr int kErrFileAlreadyOpen = 55;
inline constexpr int kErrShortRead = 62;  // read past the end of a file

inline constexpr int kErrOutOfMemory = 7;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrFileAlreadyExists = 58;
inline constexpr int kErrTooManyFiles = 67;
inline constexpr int kErrPathFileAccess = 75;  // any other failure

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

// The file-error number for a failure the platform reported as errno value
// err (0 gives 0). path is the file the failed call was about; it tells a
// missing file in an existing folder (file not found) from a missing folder
// (path not found).
int DiskErrorFromErrno(int err, const std::string& path = {});

}  // namespace vestora
