#include "storage/disk_errors.h"

#include "prompt.h"
#include "session.h"

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace vestora {

namespace {

// Errors that may pass (a device coming back, space being freed) get Retry and
// Cancel; the rest can only be acknowledged.
constexpr int kAcknowledge = Style::Exclamation + Style::OkOnly;
constexpr int kRetryOrCancel = Style::Exclamation + Style::RetryCancel;

constexpr DiskErrorEntry kTable[] = {
    {kErrDeviceUnavailable, "That device appears unavailable.", kRetryOrCancel},
    {kErrDiskNotReady, "Insert a disk in the drive and close the door.", kAcknowledge},
    {kErrDeviceIo, "Internal disk error.", kRetryOrCancel},
    {kErrDiskFull, "Disk is full. Continue?", kRetryOrCancel},
    {kErrBadFileName, "That filename is illegal.", kAcknowledge},
    {kErrBadFileNameOrNumber, "That filename is illegal.", kAcknowledge},
    {kErrPathNotFound, "That path doesn't exist.", kAcknowledge},
    {kErrBadFileMode, "Can't open your file for that type of access.", kAcknowledge},
    {kErrFileAlreadyOpen, "That file is already open.", kAcknowledge},
    {kErrShortRead,
     "That file has a nonstandard end-of-file marker, "
     "or an attempt was made to read beyond "
     "the end-of-file marker.",
     kAcknowledge},
};

bool FolderOfExists(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace

const DiskErrorEntry* FindDiskError(int errorNumber) {
    for (const DiskErrorEntry& entry : kTable)
        if (entry.errorNumber == errorNumber) return &entry;
    return nullptr;
}

bool DiskErrorOffersRetry(int errorNumber) {
    const DiskErrorEntry* entry = FindDiskError(errorNumber);
    return entry && Style::ButtonsOf(entry->style) == Style::RetryCancel;
}

int DiskErrorChoice(Session& session, int errorNumber) {
    const DiskErrorEntry* entry = FindDiskError(errorNumber);
    if (!entry) return kDiskUnknown;
    switch (session.prompt().Show(entry->message, entry->style, kDiskErrorsTitle)) {
        case Answer::Ok:
        case Answer::Retry: return kDiskRetry;
        case Answer::Ignore: return kDiskIgnore;
        case Answer::Cancel:
        case Answer::Abort: return kDiskGiveUp;
        default: return kDiskUnknown;
    }
}

int DiskErrorFromErrno(int err, const std::string& path) {
    switch (err) {
        case 0: return 0;

        // The medium or the server behind the path has gone away.
        case ENXIO:
        case ENODEV:
        case ESTALE:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ETIMEDOUT:
        case ENOLINK: return kErrDeviceUnavailable;

        case ENOMEDIUM:
        case EMEDIUMTYPE: return kErrDiskNotReady;

        case EIO:
        case EUCLEAN: return kErrDeviceIo;

        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kErrDiskFull;

        // EINVAL is what FAT and NTFS mounts give for a name with characters
        // they do not allow.
        case ENAMETOOLONG:
        case EILSEQ:
        case EINVAL: return kErrBadFileName;

        case EBADF: return kErrBadFileNameOrNumber;

        case ENOTDIR:
        case ELOOP: return kErrPathNotFound;
        case ENOENT: return FolderOfExists(path) ? kErrFileNotFound : kErrPathNotFound;

        // The file is there but may not be used the way the call asked.
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return kErrBadFileMode;

        case EBUSY:
        case ETXTBSY: return kErrFileAlreadyOpen;

        case EEXIST: return kErrFileAlreadyExists;
        case EMFILE:
        case ENFILE: return kErrTooManyFiles;
        case ENOMEM: return kErrOutOfMemory;

        default: return kErrPathFileAccess;
    }
}

}  // namespace vestora
