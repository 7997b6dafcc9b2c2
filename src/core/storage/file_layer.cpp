#include "storage/file_layer.h"

#include "storage/disk_errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <limits>
#include <new>

#include <fcntl.h>
#include <stdlib.h>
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

// ---- FaultyFileSystem --------------------------------------------------------

void FaultyFileSystem::FailCall(IoOp op, int nth, int err, int times) {
    faults_.push_back({op, nth, nth + times - 1, err});
}

void FaultyFileSystem::FailStep(int nth, int err, int times) {
    faults_.push_back({std::nullopt, nth, nth + times - 1, err});
}

void FaultyFileSystem::ThrowCall(IoOp op, int nth) { faults_.push_back({op, nth, nth, 0, true}); }

void FaultyFileSystem::ThrowStep(int nth) { faults_.push_back({std::nullopt, nth, nth, 0, true}); }

void FaultyFileSystem::Reset() {
    faults_.clear();
    std::fill(std::begin(calls_), std::end(calls_), 0);
    steps_ = 0;
    failures_ = 0;
    firstFailed_.reset();
}

int FaultyFileSystem::Count(IoOp op) {
    const int nthOfOp = ++calls_[Index(op)];
    const int nthStep = ++steps_;
    for (const Fault& fault : faults_) {
        int n = fault.op ? (*fault.op == op ? nthOfOp : 0) : nthStep;
        if (n >= fault.first && n <= fault.last) {
            ++failures_;
            if (!firstFailed_) firstFailed_ = op;
            if (fault.throws) throw std::bad_alloc();
            return fault.err;
        }
    }
    return 0;
}

int FaultyFileSystem::Open(const std::string& path, OpenMode mode, FileHandle& file) {
    if (int err = Count(IoOp::Open)) return err;
    return inner_->Open(path, mode, file);
}

int FaultyFileSystem::MakeTempFile(const std::string& dir, const std::string& prefix,
                                   FileHandle& file, std::string& path) {
    if (int err = Count(IoOp::Open)) return err;
    return inner_->MakeTempFile(dir, prefix, file, path);
}

int FaultyFileSystem::ReadAt(FileHandle file, std::uint64_t offset,
                             std::span<unsigned char> buffer, std::size_t& got) {
    got = 0;
    if (int err = Count(IoOp::Read)) return err;
    return inner_->ReadAt(file, offset, buffer, got);
}

int FaultyFileSystem::WriteAt(FileHandle file, std::uint64_t offset,
                              std::span<const unsigned char> data) {
    if (int err = Count(IoOp::Write)) return err;
    return inner_->WriteAt(file, offset, data);
}

int FaultyFileSystem::Write(FileHandle file, std::span<const unsigned char> data) {
    if (int err = Count(IoOp::Write)) return err;
    return inner_->Write(file, data);
}

int FaultyFileSystem::Flush(FileHandle file) {
    if (int err = Count(IoOp::Flush)) return err;
    return inner_->Flush(file);
}

int FaultyFileSystem::SyncFile(FileHandle file) {
    if (int err = Count(IoOp::SyncFile)) return err;
    return inner_->SyncFile(file);
}

int FaultyFileSystem::SyncDir(const std::string& dir) {
    if (int err = Count(IoOp::SyncDir)) return err;
    return inner_->SyncDir(dir);
}

int FaultyFileSystem::FileSize(FileHandle file, std::uint64_t& size) {
    if (int err = Count(IoOp::Size)) return err;
    return inner_->FileSize(file, size);
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
    if (int err = Count(IoOp::Rename)) return err;
    return inner_->Rename(from, to);
}

int FaultyFileSystem::Unlink(const std::string& path) {
    if (int err = Count(IoOp::Unlink)) return err;
    return inner_->Unlink(path);
}

int FaultyFileSystem::Close(FileHandle file) {
    int err = 0;
    try {
        err = Count(IoOp::Close);
    } catch (...) {
        (void)inner_->Close(file);
        throw;
    }
    const int closed = inner_->Close(file);
    return err ? err : closed;
}

bool FaultyFileSystem::Exists(const std::string& path) { return inner_->Exists(path); }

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

// Big enough that a save is a few calls, small enough that a failure in the
// middle of a file can be tried.
constexpr std::size_t kWriteChunk = 64 * 1024;

enum class SaveStep { CreateTemp, Write, Flush, SyncFile, Close, Rename, SyncDir };

}  // namespace

bool SafeReplaceFile(Session& session, FileSystem& fs, const std::string& path,
                     std::span<const unsigned char> data, int* errorNumber) {
    const std::filesystem::path target(path);
    std::string dir = target.parent_path().string();
    if (dir.empty()) dir = ".";
    const std::string prefix = target.filename().string() + ".new.";

    FileHandle file = kNoFile;
    std::string tempPath;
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
        std::string about = tempPath;  // the file a failure is about
        switch (step) {
            case SaveStep::CreateTemp:
                about = (std::filesystem::path(dir) / prefix).string();
                err = fs.MakeTempFile(dir, prefix, file, tempPath);
                if (!err) {
                    written = 0;
                    step = SaveStep::Write;
                }
                break;
            case SaveStep::Write:
                if (written == data.size()) {
                    step = SaveStep::Flush;
                } else {
                    const std::size_t n = std::min(kWriteChunk, data.size() - written);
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
                if (!err) step = SaveStep::Close;
                break;
            case SaveStep::Close:
                err = fs.Close(file);
                file = kNoFile;
                if (!err) step = SaveStep::Rename;
                break;
            case SaveStep::Rename:
                about = path;
                err = fs.Rename(tempPath, path);
                if (!err) {
                    tempPath.clear();
                    step = SaveStep::SyncDir;
                }
                break;
            case SaveStep::SyncDir:
                about = path;
                err = fs.SyncDir(dir);
                if (!err) {
                    if (errorNumber) *errorNumber = 0;
                    return true;
                }
                break;
        }
        if (!err) continue;

        const int number = DiskErrorFromErrno(err, about);
        const bool retry =
            DiskErrorChoice(session, number) == kDiskRetry && DiskErrorOffersRetry(number);
        if (!retry) {
            discardTemp();
            if (errorNumber) *errorNumber = number;
            return false;
        }
        if (step == SaveStep::SyncFile || step == SaveStep::Close) {
            discardTemp();
            step = SaveStep::CreateTemp;
        }
    }
}

bool SafeReplaceFile(Session& session, FileSystem& fs, const std::string& path,
                     std::string_view text, int* errorNumber) {
    return SafeReplaceFile(
        session, fs, path,
        std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()),
                                       text.size()),
        errorNumber);
}

}  // namespace vestora
