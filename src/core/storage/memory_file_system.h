// A file layer that keeps every file in memory: the work file of a program
// that never changes its account (vestora-cli), and the fuzz target, which
// opens, backs up, copies and saves thousands of accounts a second. Files
// behave as POSIX files do: an open handle keeps its file's contents after a
// rename or an unlink of its name, and a nameless file is gone when its last
// handle closes.
#pragma once

#include "storage/file_layer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vestora {

class MemoryFileSystem final : public FileSystem {
public:
    // No account file comes near this; a larger write is a fault of the caller.
    static constexpr std::uint64_t kMaxFileBytes = 64u * 1024u * 1024u;

    using Data = std::vector<unsigned char>;

    int Open(const std::string& path, OpenMode mode, FileHandle& file) override;
    int MakeTempFile(const std::string& dir, const std::string& prefix, FileHandle& file,
                     std::string& path) override;
    int ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
               std::size_t& got) override;
    int WriteAt(FileHandle file, std::uint64_t offset, std::span<const unsigned char> data) override;
    int Write(FileHandle file, std::span<const unsigned char> data) override;
    int Flush(FileHandle file) override;
    int SyncFile(FileHandle file) override;
    int SyncDir(const std::string& dir) override;
    int FileSize(FileHandle file, std::uint64_t& size) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Unlink(const std::string& path) override;
    int Close(FileHandle file) override;
    bool Exists(const std::string& path) override;
    // Every file is a regular file of mode 0600, the user's own; there are
    // no links and no folders, so every folder holds what is named in it.
    int Status(const std::string& path, FileStatus& status) override;
    int MakeNamelessFile(const std::string& dir, FileHandle& file) override;
    int LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                 std::string& path) override;
    int SetAccess(FileHandle file, const FileStatus& like) override;
    int TryLock(FileHandle file) override;
    int ListFolder(const std::string& dir, std::vector<std::string>& names) override;
    void ExpectSize(FileHandle file, std::uint64_t size) override;

    // ---- For the checks -----------------------------------------------------------------

    std::vector<std::string> Names() const;
    const Data* Contents(const std::string& path) const;
    std::size_t OpenHandles() const { return handles_.size(); }

private:
    struct File {
        Data data;
        const void* lockedBy = nullptr;  // the handle holding the lock
    };
    struct Handle {
        std::shared_ptr<File> file;
        bool writable = false;
        std::uint64_t position = 0;
    };

    FileHandle NewHandle(std::shared_ptr<File> file, bool writable);
    Handle* Find(FileHandle file);
    std::string NextName(const std::string& dir, const std::string& prefix);

    std::map<std::string, std::shared_ptr<File>> files_;
    std::map<FileHandle, Handle> handles_;
    // Far above the descriptors the system hands out, so that a handle of
    // this layer is never taken for one of the disk's.
    FileHandle nextHandle_ = 1 << 24;
    int tempCounter_ = 0;
};

}  // namespace vestora
