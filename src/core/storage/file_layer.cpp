#include "storage/file_layer.h"

#include "storage/disk_errors.h"
#include "storage/file_names.h"
#include "storage/file_steps.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <limits>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vestora {

// ---- A request to stop ----------------------------------------------------------

namespace {

std::atomic<bool> gInterruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");

}  // namespace

void RequestInterrupt() noexcept { gInterruptRequested.store(true, std::memory_order_relaxed); }
bool InterruptRequested() noexcept { return gInterruptRequested.load(std::memory_order_relaxed); }
void ClearInterruptRequest() noexcept { gInterruptRequested.store(false, std::memory_order_relaxed); }

// ---- PosixFileSystem ---------------------------------------------------------

namespace {

// Makes a system call again while a signal interrupts it, unless that signal
// asked the program to stop; returns what the last call returned, errno set.
template <class Call>
auto Retried(Call call) {
    for (;;) {
        const auto rc = call();
        if (rc >= 0 || errno != EINTR || InterruptRequested()) return rc;
    }
}

constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;

// True when [offset, offset + length) lies within what off_t can address.
bool FitsOffset(std::uint64_t offset, std::size_t length) {
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    return offset <= max && length <= max - offset;
}

}  // namespace

int PosixFileSystem::Open(const std::string& path, OpenMode mode, FileHandle& file) {
    // Without blocking, so that a FIFO or a device cannot hold the open.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case OpenMode::Read: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        case OpenMode::ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
        case OpenMode::CreateExclusive: flags |= O_RDWR | O_CREAT | O_EXCL; break;
        case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    if (InterruptRequested()) return EINTR;
    const int fd = Retried([&] { return ::open(path.c_str(), flags, kPrivateMode); });
    if (fd < 0) {
        const int err = errno;
        // A folder opened for writing, a socket, a device the user may not
        // open: refused for what they are, not for the way they were opened.
        struct stat st {};
        if (err != EINTR && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kErrNotRegularFile;
        return err;
    }
    struct stat st {};
    if (::fstat(fd, &st) < 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kErrNotRegularFile;
    }
    // A regular file never blocks, but the calls that follow are made as on
    // any other file: the flag goes.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    file = fd;
    return 0;
}

int PosixFileSystem::MakeTempFile(const std::string& dir, const std::string& prefix,
                                  FileHandle& file, std::string& path) {
    std::string name = dir.empty() ? std::string(".") : dir;
    if (name.back() != '/') name += '/';
    name += prefix;
    name += "XXXXXX";
    // mkostemp fills in the X's of its argument; it creates the file 0600.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (InterruptRequested()) return EINTR;
    const int fd = Retried([&] { return ::mkostemp(buffer.data(), O_CLOEXEC); });
    if (fd < 0) return errno;
    file = fd;
    path = buffer.data();
    return 0;
}

int PosixFileSystem::ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
                            std::size_t& got) {
    got = 0;
    if (!FitsOffset(offset, buffer.size())) return EOVERFLOW;
    while (got < buffer.size()) {
        if (InterruptRequested()) return EINTR;
        const ssize_t n = Retried([&] {
            return ::pread(file, buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
        });
        if (n < 0) return errno;
        if (n == 0) break;  // end of file
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixFileSystem::WriteAt(FileHandle file, std::uint64_t offset,
                             std::span<const unsigned char> data) {
    if (!FitsOffset(offset, data.size())) return EFBIG;
    std::size_t done = 0;
    while (done < data.size()) {
        if (InterruptRequested()) return EINTR;
        const ssize_t n = Retried([&] {
            return ::pwrite(file, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        });
        if (n < 0) return errno;
        if (n == 0) return EIO;  // no progress: going round again would never end
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixFileSystem::Write(FileHandle file, std::span<const unsigned char> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (InterruptRequested()) return EINTR;
        const ssize_t n = Retried([&] { return ::write(file, data.data() + done, data.size() - done); });
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixFileSystem::Flush(FileHandle file) {
    return ::fcntl(file, F_GETFD) < 0 ? errno : 0;
}

int PosixFileSystem::SyncFile(FileHandle file) {
    if (InterruptRequested()) return EINTR;
    return Retried([&] { return ::fsync(file); }) < 0 ? errno : 0;
}

int PosixFileSystem::SyncDir(const std::string& dir) {
    const std::string name = dir.empty() ? std::string(".") : dir;
    if (InterruptRequested()) return EINTR;
    const int fd = Retried([&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return errno;
    int err = Retried([&] { return ::fsync(fd); }) < 0 ? errno : 0;
    ::close(fd);
    // Some file systems cannot sync a folder at all; there is nothing more to do.
    if (err == EINVAL || err == ENOTSUP) err = 0;
    return err;
}

int PosixFileSystem::FileSize(FileHandle file, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(file, &st) < 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
    if (InterruptRequested()) return EINTR;
    return Retried([&] { return ::rename(from.c_str(), to.c_str()); }) < 0 ? errno : 0;
}

int PosixFileSystem::Unlink(const std::string& path) {
    // Made again even when the program is to stop: removing its files is what
    // a program that stops still has to do.
    int rc;
    do {
        rc = ::unlink(path.c_str());
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? errno : 0;
}

int PosixFileSystem::Close(FileHandle file) {
    // Linux releases the descriptor even when close is interrupted, so it is
    // never closed a second time.
    if (::close(file) < 0 && errno != EINTR) return errno;
    return 0;
}

bool PosixFileSystem::Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

FileStatus::Kind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileStatus::Kind::Regular;
    if (S_ISLNK(mode)) return FileStatus::Kind::Link;
    if (S_ISDIR(mode)) return FileStatus::Kind::Folder;
    return FileStatus::Kind::Other;
}

// Six letters and digits from the system's random source, as mkostemp makes
// them.
std::string UniqueSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) break;
    }
    std::string suffix;
    for (unsigned char b : bytes) suffix += kChars[b % (sizeof kChars - 1)];
    return suffix;
}

std::string InFolder(const std::string& dir, const std::string& name) {
    std::string full = dir.empty() ? std::string(".") : dir;
    if (full.back() != '/') full += '/';
    return full + name;
}

}  // namespace

int PosixFileSystem::Status(const std::string& path, FileStatus& status) {
    status = FileStatus{};
    struct stat st {};
    if (::lstat(path.c_str(), &st) < 0) return errno == ENOENT ? 0 : errno;
    status.kind = KindOf(st.st_mode);
    status.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.owner = st.st_uid;
    status.group = st.st_gid;
    status.modified = static_cast<std::int64_t>(st.st_mtime);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (status.kind == FileStatus::Kind::Link) {
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
            if (n < 0) return errno;
            if (static_cast<std::size_t>(n) < buffer.size()) {
                status.linkTarget.assign(buffer.data(), static_cast<std::size_t>(n));
                break;
            }
            buffer.resize(buffer.size() * 2);  // the link grew since lstat
        }
    }
    return 0;
}

int PosixFileSystem::MakeNamelessFile(const std::string& dir, FileHandle& file) {
    // linkat names the file through /proc; without it the file could never
    // be named.
    static const bool kCanName = ::access("/proc/self/fd", X_OK) == 0;
    if (!kCanName) return EOPNOTSUPP;
    const std::string name = dir.empty() ? std::string(".") : dir;
    int fd;
    do {
        fd = ::open(name.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Kernels and file systems without O_TMPFILE answer with one of these.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return EOPNOTSUPP;
        return errno;
    }
    file = fd;
    return 0;
}

int PosixFileSystem::LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                              std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = InFolder(dir, prefix + UniqueSuffix());
        int rc;
        do {
            rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            path = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int PosixFileSystem::SetAccess(FileHandle file, const FileStatus& like) {
    // Owner and group first: a change of owner may clear mode bits. Only the
    // superuser may give a file away, and a user only a group of their own;
    // what may not be given stays the user's.
    if (::fchown(file, like.owner, like.group) < 0 &&
        ::fchown(file, static_cast<uid_t>(-1), like.group) < 0) {
        // Neither could be given: the file stays the user's, in their group.
    }
    return ::fchmod(file, static_cast<mode_t>(like.mode & 0777)) < 0 ? errno : 0;
}

int PosixFileSystem::TryLock(FileHandle file) {
    int rc;
    do {
        rc = ::flock(file, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? errno : 0;
}

int FileSystem::PlaceOpenMark(FileHandle, std::int64_t) { return EOPNOTSUPP; }
int FileSystem::FindOpenMark(FileHandle, std::int64_t&) { return EOPNOTSUPP; }

int PosixFileSystem::PlaceOpenMark(FileHandle file, std::int64_t at) {
    if (at < 0) return EINVAL;
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = static_cast<off_t>(at);
    mark.l_len = 1;
    return ::fcntl(file, F_OFD_SETLK, &mark) < 0 ? errno : 0;
}

int PosixFileSystem::FindOpenMark(FileHandle file, std::int64_t& at) {
    // A writer's lock over the whole file meets every mark but this handle's own.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(file, F_OFD_GETLK, &probe) < 0) return errno;
    if (probe.l_type == F_UNLCK) return ENOENT;
    at = static_cast<std::int64_t>(probe.l_start);
    return 0;
}

int PosixFileSystem::ListFolder(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!folder) return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int err = errno;
    ::closedir(folder);
    return err;
}

// ---- ScopedFile --------------------------------------------------------------

int ScopedFile::Close() {
    if (file_ == kNoFile) return 0;
    // Forgotten first: a Close that throws has still released the handle.
    const FileHandle file = file_;
    file_ = kNoFile;
    return fs_->Close(file);
}

// ---- SafeReplaceFile ---------------------------------------------------------

namespace {

// As the kernel allows in one name lookup.
constexpr int kMaxLinks = 40;

constexpr std::string_view kTempMark = ".new.";
constexpr std::size_t kTempSuffixLength = 6;

enum class SaveStep { CreateTemp, Access, Write, Flush, SyncFile, Name, Close, Rename, SyncDir };

FileStep StepOf(SaveStep step) {
    switch (step) {
        case SaveStep::CreateTemp: return FileStep::Open;
        case SaveStep::Access: return FileStep::Access;
        case SaveStep::Write: return FileStep::Write;
        case SaveStep::Flush: return FileStep::Flush;
        case SaveStep::SyncFile: return FileStep::Sync;
        case SaveStep::Name: return FileStep::Name;
        case SaveStep::Close: return FileStep::Close;
        case SaveStep::Rename: return FileStep::Rename;
        case SaveStep::SyncDir: return FileStep::SyncFolder;
    }
    return FileStep::Write;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether the permission bits of a file let this user write it, as the
// system decides for a file without an access list. The superuser, whom the
// system lets write anything, is held to a file marked read-only for all.
bool MayWrite(const FileStatus& status) {
    const uid_t user = ::geteuid();
    if (user == 0) return (status.mode & 0222) != 0;
    if (status.owner == user) return (status.mode & 0200) != 0;
    bool inGroup = status.group == ::getegid();
    if (!inGroup) {
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<std::size_t>(count));
            const int got = ::getgroups(count, groups.data());
            inGroup = got > 0 && std::find(groups.begin(), groups.begin() + got, status.group) != groups.begin() + got;
        }
    }
    return (status.mode & (inGroup ? 0020 : 0002)) != 0;
}

// Removes the new files that killed saves of fileName left in dir. One whose
// lock is held is being written by another save and stays. Nobody waits for
// this: a failure leaves the name for the next save.
void RemoveLeftOverTemps(FileSystem& fs, const std::string& dir, const std::string& fileName) {
    std::vector<std::string> names;
    if (fs.ListFolder(dir, names) != 0) return;
    for (const std::string& name : names) {
        if (!IsSaveTempName(name, fileName)) continue;
        const std::string full = (std::filesystem::path(dir) / name).string();
        FileStatus status;
        if (fs.Status(full, status) != 0 || status.kind != FileStatus::Kind::Regular ||
            status.owner != static_cast<std::uint32_t>(::geteuid()))
            continue;
        ScopedFile file(fs);
        if (fs.Open(full, OpenMode::Read, file.out()) != 0) continue;
        if (fs.TryLock(file.get()) == 0) (void)fs.Unlink(full);
    }
}

}  // namespace

void RemoveLeftOverSaves(FileSystem& fs, const std::string& path) {
    std::string target;
    FileStatus status;
    if (ResolveReplaceTarget(fs, path, target, status) != 0) return;
    RemoveLeftOverTemps(fs, FolderOf(target), FileNameOf(target));
}

bool IsUniqueSuffix(std::string_view suffix) {
    return suffix.size() == kTempSuffixLength && std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool IsSaveTempName(std::string_view name, std::string_view fileName) {
    if (name.size() <= fileName.size() + kTempMark.size()) return false;
    if (name.substr(0, fileName.size()) != fileName) return false;
    if (name.substr(fileName.size(), kTempMark.size()) != kTempMark) return false;
    return IsUniqueSuffix(name.substr(fileName.size() + kTempMark.size()));
}

int ResolveReplaceTarget(FileSystem& fs, const std::string& path, std::string& target, FileStatus& status) {
    target = path;
    for (int links = 0;; ++links) {
        if (int err = fs.Status(target, status)) return err;
        if (status.kind != FileStatus::Kind::Link) return 0;
        if (links == kMaxLinks) return ELOOP;
        // Joined, never simplified: ".." after a folder that is itself a link
        // means what the system makes of it.
        const std::string& link = status.linkTarget;
        target = !link.empty() && link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
}

FileResult SafeReplaceFile(FileRetry& retry, FileSystem& fs, const std::string& path,
                           std::span<const unsigned char> data, FileAccess access, int followUp) {
    std::string target;
    FileStatus existing;
    if (int err = ResolveReplaceTarget(fs, path, target, existing); err == ELOOP) {
        // Only acknowledged: no retry can shorten the chain.
        FileFailure failure = FailureOf(err, path, FileStep::Status, followUp);
        (void)retry.TryAgain(failure);
        return failure;
    } else if (err) {
        // A folder that cannot be looked into: the first step in it says why.
        existing = FileStatus{};
    }
    if (existing.kind != FileStatus::Kind::Missing && existing.kind != FileStatus::Kind::Regular) {
        FileFailure failure = Refusal(FileStep::Status, followUp, {}, path);
        failure.message = kErrBadFileMode;
        (void)retry.TryAgain(failure);
        return failure;
    }

    // A file the user may not write is not theirs to replace, even in a
    // folder they may write: refused as the folder would be.
    if (existing.kind == FileStatus::Kind::Regular && !MayWrite(existing)) {
        FileFailure failure = FailureOf(EACCES, path, FileStep::Access, followUp);
        (void)retry.TryAgain(failure);
        return failure;
    }

    const std::string dir = FolderOf(target);
    const std::string fileName = FileNameOf(target);
    const std::string prefix = fileName + std::string(kTempMark);
    RemoveLeftOverTemps(fs, dir, fileName);

    FileHandle file = kNoFile;
    std::string tempPath;  // empty while the new file has no name
    std::size_t written = 0;
    auto discardTemp = [&] {
        if (file != kNoFile) (void)fs.Close(file);
        file = kNoFile;
        // Best effort: the person has already been told why the save failed.
        if (!tempPath.empty()) (void)fs.Unlink(tempPath);
        tempPath.clear();
    };

    SaveStep step = SaveStep::CreateTemp;
    for (;;) {
        int err = 0;
        std::string about = tempPath.empty() ? (std::filesystem::path(dir) / prefix).string() : tempPath;
        switch (step) {
            case SaveStep::CreateTemp:
                err = fs.MakeNamelessFile(dir, file);
                if (err == EOPNOTSUPP) err = fs.MakeTempFile(dir, prefix, file, tempPath);
                if (!err) {
                    // Marks the file as being written, for the clean-up of others.
                    (void)fs.TryLock(file);
                    written = 0;
                    const bool keep = access == FileAccess::Keep && existing.kind == FileStatus::Kind::Regular;
                    step = keep ? SaveStep::Access : SaveStep::Write;
                }
                break;
            case SaveStep::Access:
                err = fs.SetAccess(file, existing);
                if (!err) step = SaveStep::Write;
                break;
            case SaveStep::Write:
                if (written == data.size()) {
                    step = SaveStep::Flush;
                } else {
                    const std::size_t n = std::min(kWriteChunkBytes, data.size() - written);
                    err = fs.WriteAt(file, written, data.subspan(written, n));
                    if (!err) written += n;
                }
                break;
            case SaveStep::Flush:
                err = fs.Flush(file);
                if (!err) step = SaveStep::SyncFile;
                break;
            case SaveStep::SyncFile:
                err = fs.SyncFile(file);
                if (!err) step = tempPath.empty() ? SaveStep::Name : SaveStep::Close;
                break;
            case SaveStep::Name:
                err = fs.LinkFile(file, dir, prefix, tempPath);
                if (!err) step = SaveStep::Close;
                break;
            case SaveStep::Close:
                err = fs.Close(file);
                file = kNoFile;
                if (!err) step = SaveStep::Rename;
                break;
            case SaveStep::Rename:
                about = target;
                err = fs.Rename(tempPath, target);
                if (!err) {
                    tempPath.clear();
                    step = SaveStep::SyncDir;
                }
                break;
            case SaveStep::SyncDir:
                about = target;
                err = fs.SyncDir(dir);
                if (!err) return {};
                break;
        }
        if (!err) continue;

        FileFailure failure = FailureOf(err, about, StepOf(step), followUp);
        if (!retry.TryAgain(failure)) {
            discardTemp();
            return failure;
        }
        if (step == SaveStep::SyncFile || step == SaveStep::Close) {
            discardTemp();
            step = SaveStep::CreateTemp;
        }
    }
}

FileResult SafeReplaceFile(FileRetry& retry, FileSystem& fs, const std::string& path, std::string_view text,
                           FileAccess access, int followUp) {
    return SafeReplaceFile(
        retry, fs, path,
        std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
        access, followUp);
}

}  // namespace vestora
