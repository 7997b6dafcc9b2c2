// The one way the core reaches the disk. Account files, the work file, the
// backup copy and the exports all go through a FileSystem, so that tests can
// make any single call fail and see that nothing is lost.
//
// Every operation returns 0 or the errno value the platform gave; none throws
// for a failure of the disk.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_failure.h"

namespace vestora {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// What Open gives for a path that is not a regular file (a folder, a FIFO, a
// device, a socket): the core reads and writes its files at offsets, which
// only a regular file has, and a FIFO or a device could keep it waiting for
// ever. The disk-error box does not know it, so the caller's "This is not a
// valid file." and the name are all that is shown.
inline constexpr int kErrNotRegularFile = ESPIPE;

// ---- A request to stop ----------------------------------------------------------
//
// A signal handler (the command-line tool's) notes that the program is to
// stop. From then on the real file layer starts no call that could wait
// (opening, reading, writing, syncing, renaming) and repeats none that a
// signal interrupted: each returns EINTR instead, so that the operation in
// progress fails at once through its usual path. Closing and removing files
// still go through, since they are how a program that stops leaves nothing
// behind. The note is one flag for the whole process, as a signal is.

// Async-signal-safe.
void RequestInterrupt() noexcept;
bool InterruptRequested() noexcept;
// Forgets the request, for a program that carries on after it.
void ClearInterruptRequest() noexcept;

enum class OpenMode {
    Read,             // existing file, reading only
    ReadWrite,        // existing file, reading and writing
    ReadWriteCreate,  // reading and writing, created (mode 0600) when missing
    CreateExclusive,  // a new file (mode 0600); EEXIST when the name is taken
    CreateTruncate,   // created (mode 0600) or emptied, reading and writing
};

// What a name stands for in its folder; a symbolic link is not followed.
struct FileStatus {
    enum class Kind { Missing, Regular, Link, Folder, Other };  // Other: a device, a FIFO, a socket
    Kind kind = Kind::Missing;
    std::uint32_t mode = 0;  // the permission bits (07777)
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::int64_t modified = 0;  // seconds since 1970, UTC
    std::string linkTarget;     // for a link: the name it holds, as it holds it
    // Which file it is and how it stands, to tell a file replaced or
    // rewritten since (0 where the layer cannot say).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since 1970, UTC
};

// The most a whole-file write hands the layer at once: big enough that even
// the largest account is a handful of calls, small enough that a failure in
// the middle of a file can be tried again.
inline constexpr std::size_t kWriteChunkBytes = 64 * 1024;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens a regular file; anything else is refused with kErrNotRegularFile.
    [[nodiscard]] virtual int Open(const std::string& path, OpenMode mode, FileHandle& file) = 0;
    // Creates and opens a new file of mode 0600 named prefix plus a unique
    // suffix in folder dir; path receives its full name.
    [[nodiscard]] virtual int MakeTempFile(const std::string& dir, const std::string& prefix,
                                           FileHandle& file, std::string& path) = 0;
    // Reads up to buffer.size() bytes at offset. got is less than asked only
    // at the end of the file, so the caller sees a short read as got < size.
    [[nodiscard]] virtual int ReadAt(FileHandle file, std::uint64_t offset,
                                     std::span<unsigned char> buffer, std::size_t& got) = 0;
    // Writes all of data at offset, or fails: a write that stops short is a
    // failure, never a smaller success.
    [[nodiscard]] virtual int WriteAt(FileHandle file, std::uint64_t offset,
                                      std::span<const unsigned char> data) = 0;
    // Writes all of data at the file's current position, or fails.
    [[nodiscard]] virtual int Write(FileHandle file, std::span<const unsigned char> data) = 0;
    // Hands whatever the layer still holds of the file to the system.
    [[nodiscard]] virtual int Flush(FileHandle file) = 0;
    // Makes the file's data durable on the disk.
    [[nodiscard]] virtual int SyncFile(FileHandle file) = 0;
    // Makes the folder's entries (a rename, a new or deleted file) durable.
    [[nodiscard]] virtual int SyncDir(const std::string& dir) = 0;
    [[nodiscard]] virtual int FileSize(FileHandle file, std::uint64_t& size) = 0;
    // Replaces to, when it exists, in one step.
    [[nodiscard]] virtual int Rename(const std::string& from, const std::string& to) = 0;
    [[nodiscard]] virtual int Unlink(const std::string& path) = 0;
    // The handle is released even when this fails.
    [[nodiscard]] virtual int Close(FileHandle file) = 0;
    virtual bool Exists(const std::string& path) = 0;

    // What path is; a name that does not exist is Kind::Missing and 0.
    [[nodiscard]] virtual int Status(const std::string& path, FileStatus& status) = 0;
    // Creates and opens a new file of mode 0600 in folder dir that has no
    // name yet, so that nothing of it is left should the program be killed
    // before LinkFile. EOPNOTSUPP where the file system cannot: the caller
    // then makes a named file with MakeTempFile.
    [[nodiscard]] virtual int MakeNamelessFile(const std::string& dir, FileHandle& file) = 0;
    // Gives a file of MakeNamelessFile the name prefix plus a unique suffix
    // of six letters and digits in its folder dir; path receives it.
    [[nodiscard]] virtual int LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                                       std::string& path) = 0;
    // Gives file the permission bits (0777) of like and, where the user may,
    // its owner and group; an owner or group the user may not give is left.
    [[nodiscard]] virtual int SetAccess(FileHandle file, const FileStatus& like) = 0;
    // Locks file for this open handle alone, without waiting: EWOULDBLOCK
    // while another handle, in any process, holds the lock. Closing the
    // handle, or the end of the process however it ends, releases it.
    [[nodiscard]] virtual int TryLock(FileHandle file) = 0;
    // The names in folder dir ("." and ".." left out), in no order.
    [[nodiscard]] virtual int ListFolder(const std::string& dir, std::vector<std::string>& names) = 0;

    // A mark that a program has the file open, held for as long as this
    // handle is (the end of the process releases it too), that tells others
    // since when: at, seconds since 1970. Marks of several programs stand
    // side by side. EOPNOTSUPP where the layer has none.
    [[nodiscard]] virtual int PlaceOpenMark(FileHandle file, std::int64_t at);
    // The time of a mark on file held through another handle, in any
    // process: 0 and at, or ENOENT when there is none.
    [[nodiscard]] virtual int FindOpenMark(FileHandle file, std::int64_t& at);

    // Says that file is about to be written up to size bytes, so that a layer
    // that can make room at once (files in memory) does; nothing is written.
    virtual void ExpectSize(FileHandle, std::uint64_t) {}
};

// The real disk, through the POSIX calls. Calls interrupted by a signal are
// made again unless the program is to stop (RequestInterrupt), and a write
// that stops short goes on with the rest.
//
// Open never waits: the file is opened without blocking and looked at before
// it is used, and anything but a regular file is closed again and refused with
// kErrNotRegularFile (also when the open itself failed on such a file).
class PosixFileSystem final : public FileSystem {
public:
    int Open(const std::string& path, OpenMode mode, FileHandle& file) override;
    int MakeTempFile(const std::string& dir, const std::string& prefix, FileHandle& file,
                     std::string& path) override;
    int ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
               std::size_t& got) override;
    int WriteAt(FileHandle file, std::uint64_t offset, std::span<const unsigned char> data) override;
    int Write(FileHandle file, std::span<const unsigned char> data) override;
    // Nothing is buffered above the system, so there is nothing to hand on.
    int Flush(FileHandle file) override;
    int SyncFile(FileHandle file) override;
    int SyncDir(const std::string& dir) override;
    int FileSize(FileHandle file, std::uint64_t& size) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Unlink(const std::string& path) override;
    int Close(FileHandle file) override;
    bool Exists(const std::string& path) override;
    int Status(const std::string& path, FileStatus& status) override;
    // O_TMPFILE, named by linkat through /proc/self/fd.
    int MakeNamelessFile(const std::string& dir, FileHandle& file) override;
    int LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                 std::string& path) override;
    int SetAccess(FileHandle file, const FileStatus& like) override;
    // flock: an advisory lock, which every copy of the program honours.
    int TryLock(FileHandle file) override;
    int ListFolder(const std::string& dir, std::vector<std::string>& names) override;
    // A shared record lock of one byte at offset at (an open-file-description
    // lock, so that two handles of one process tell each other apart): the
    // offset is the time, and the lock goes with the handle.
    int PlaceOpenMark(FileHandle file, std::int64_t at) override;
    int FindOpenMark(FileHandle file, std::int64_t& at) override;
};

// Passes every call on to another layer: the base of a layer that watches or
// changes a few calls and leaves the others as they are.
class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner) : inner_(&inner) {}

    int Open(const std::string& path, OpenMode mode, FileHandle& file) override {
        return inner_->Open(path, mode, file);
    }
    int MakeTempFile(const std::string& dir, const std::string& prefix, FileHandle& file,
                     std::string& path) override {
        return inner_->MakeTempFile(dir, prefix, file, path);
    }
    int ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
               std::size_t& got) override {
        return inner_->ReadAt(file, offset, buffer, got);
    }
    int WriteAt(FileHandle file, std::uint64_t offset, std::span<const unsigned char> data) override {
        return inner_->WriteAt(file, offset, data);
    }
    int Write(FileHandle file, std::span<const unsigned char> data) override { return inner_->Write(file, data); }
    int Flush(FileHandle file) override { return inner_->Flush(file); }
    int SyncFile(FileHandle file) override { return inner_->SyncFile(file); }
    int SyncDir(const std::string& dir) override { return inner_->SyncDir(dir); }
    int FileSize(FileHandle file, std::uint64_t& size) override { return inner_->FileSize(file, size); }
    int Rename(const std::string& from, const std::string& to) override { return inner_->Rename(from, to); }
    int Unlink(const std::string& path) override { return inner_->Unlink(path); }
    int Close(FileHandle file) override { return inner_->Close(file); }
    bool Exists(const std::string& path) override { return inner_->Exists(path); }
    int Status(const std::string& path, FileStatus& status) override { return inner_->Status(path, status); }
    int MakeNamelessFile(const std::string& dir, FileHandle& file) override {
        return inner_->MakeNamelessFile(dir, file);
    }
    int LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                 std::string& path) override {
        return inner_->LinkFile(file, dir, prefix, path);
    }
    int SetAccess(FileHandle file, const FileStatus& like) override { return inner_->SetAccess(file, like); }
    int TryLock(FileHandle file) override { return inner_->TryLock(file); }
    int ListFolder(const std::string& dir, std::vector<std::string>& names) override {
        return inner_->ListFolder(dir, names);
    }
    int PlaceOpenMark(FileHandle file, std::int64_t at) override { return inner_->PlaceOpenMark(file, at); }
    int FindOpenMark(FileHandle file, std::int64_t& at) override { return inner_->FindOpenMark(file, at); }
    void ExpectSize(FileHandle file, std::uint64_t size) override { inner_->ExpectSize(file, size); }

private:
    FileSystem* inner_;
};

// Closes a handle when it goes out of scope, for the paths that give up; a
// path that succeeds closes through Close() and checks the result.
class ScopedFile {
public:
    explicit ScopedFile(FileSystem& fs, FileHandle file = kNoFile) : fs_(&fs), file_(file) {}
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ~ScopedFile() { (void)Close(); }

    FileHandle get() const { return file_; }
    FileHandle& out() { return file_; }  // for Open and MakeTempFile to fill
    bool is_open() const { return file_ != kNoFile; }
    [[nodiscard]] int Close();

private:
    FileSystem* fs_;
    FileHandle file_;
};

// Replaces the file at path with data so that the file holds, at every
// moment, either the complete old contents or the complete new ones.
//
// A path that is a symbolic link (or a chain of them) replaces the file it
// leads to; the links stay as they are. Anything there that is not a regular
// file (a folder, a device, a FIFO, a socket) is never replaced: the save is
// refused at once, as file-error number 54 ("Can't open your file for that
// type of access."), and nothing is written.
//
// The new file is written in the folder of the file it replaces, without a
// name (MakeNamelessFile) where the file system allows it, flushed, synced to
// the disk, given a name (LinkFile), renamed over the file in one step, and
// the folder is synced: a program killed before the rename leaves nothing
// behind. Where the file system has no nameless files, the new file is named
// from the start. Either name is the file's own name, ".new." and six letters
// and digits, and the new file is locked (TryLock) while it is written; each
// save first removes such names of its file whose lock is free, which only a
// save that was killed leaves.
//
// With FileAccess::Keep the new file takes the permission bits of the file
// it replaces and, where the user may give them, its owner and group, so that
// an account shared with a group stays shared; a new name gets mode 0600,
// since account files are private. FileAccess::Private always gives 0600 and
// the user's own group (the program's own copies: the backup). A file with
// other hard links is replaced by a new one: the other links keep the old
// contents.
//
// Every failure goes to retry (retry.TryAgain), and the failed step is
// repeated while it says so; a retry after a failed sync or close writes the
// file over again, because once a sync has failed the system may have dropped
// the unwritten data and a second sync could succeed without it. Otherwise the
// save gives up: the temporary file is removed, the file is left byte for
// byte as it was, and the failure is returned. A path that is a chain of too
// many links, or that is no regular file, is handed to retry once, only to be
// told, and never tried again.
//
// A failure to sync the folder comes after the new file is complete at path,
// so it cannot be undone; it goes to retry like the others, but giving up
// returns the failure, since the save is not known to be durable: the caller
// keeps its account as unsaved, and nothing is lost either way.
//
// Every failure carries followUp, the message its caller tells once the save
// has given up (for a failure the disk-error box does not know).
enum class FileAccess { Keep, Private };
inline constexpr int kSaveFollowUp = kFollowNotValid;
FileResult SafeReplaceFile(FileRetry& retry, FileSystem& fs, const std::string& path,
                           std::span<const unsigned char> data, FileAccess access = FileAccess::Keep,
                           int followUp = kSaveFollowUp);
FileResult SafeReplaceFile(FileRetry& retry, FileSystem& fs, const std::string& path, std::string_view text,
                           FileAccess access = FileAccess::Keep, int followUp = kSaveFollowUp);

// The file that replacing path replaces: path with every symbolic link of its
// last part followed (a relative link from the link's own folder). status
// receives what that file is. ELOOP for a chain of more than 40 links; on any
// failure target is the name that could not be looked at.
int ResolveReplaceTarget(FileSystem& fs, const std::string& path, std::string& target,
                         FileStatus& status);

// Removes what killed saves of the file at path left beside it (its name,
// ".new." and six letters and digits, whose lock is free), as every save
// does first; opening an account does it too.
void RemoveLeftOverSaves(FileSystem& fs, const std::string& path);

// True when name is the name a save of the file fileName gives its new file
// before the rename: fileName, ".new." and six letters and digits.
bool IsSaveTempName(std::string_view name, std::string_view fileName);

// True when suffix is the unique part of a name that MakeTempFile or
// LinkFile made: six letters and digits.
bool IsUniqueSuffix(std::string_view suffix);

}  // namespace vestora
