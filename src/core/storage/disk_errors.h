// The platform's file-error numbers: every failure of a file operation is
// turned into one of them, which is what the disk-error box (disk_error_box.h,
// above this layer) shows it by.
#pragma once

#include <string>

namespace vestora {

// File-error numbers. The ones the box knows come first; the others are what
// DiskErrorFromErrno gives for failures the box does not know (it shows
// nothing for them).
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

// The file-error number for a failure the platform reported as errno value
// err (0 gives 0). path is the file the failed call was about; it tells a
// missing file in an existing folder (file not found) from a missing folder
// (path not found).
int DiskErrorFromErrno(int err, const std::string& path = {});

}  // namespace vestora
