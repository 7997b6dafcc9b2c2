#include "storage/disk_errors.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vestora {

namespace {

bool FolderOfExists(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace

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
