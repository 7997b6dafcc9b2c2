// A file layer that keeps every file in memory, so that the fuzz target can
// open, back up, copy and save thousands of accounts a second without the
// disk. Files behave as POSIX files do: an open handle keeps its file's
// contents after a rename or an unlink of its name.
#pragma once

#include "storage/file_layer.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vestora::fuzz {

class MemoryFileSystem final : public FileSystem {
public:
    // No account file comes near this; a larger write is a fault of the caller.
    static constexpr std::uint64_t kMaxFileBytes = 64u * 1024u * 1024u;

    using Data = std::vector<unsigned char>;

    int Open(const std::string& path, OpenMode mode, FileHandle& file) override {
        auto it = files_.find(path);
        switch (mode) {
            case OpenMode::Read:
            case OpenMode::ReadWrite:
                if (it == files_.end()) return ENOENT;
                break;
            case OpenMode::ReadWriteCreate:
                if (it == files_.end()) it = files_.emplace(path, std::make_shared<Data>()).first;
                break;
            case OpenMode::CreateExclusive:
                if (it != files_.end()) return EEXIST;
                it = files_.emplace(path, std::make_shared<Data>()).first;
                break;
            case OpenMode::CreateTruncate:
                if (it == files_.end()) it = files_.emplace(path, std::make_shared<Data>()).first;
                it->second->clear();
                break;
        }
        file = NewHandle(it->second, mode != OpenMode::Read);
        return 0;
    }

    int MakeTempFile(const std::string& dir, const std::string& prefix, FileHandle& file,
                     std::string& path) override {
        path = (dir.empty() ? std::string(".") : dir) + "/" + prefix + std::to_string(++tempCounter_);
        if (files_.count(path)) return EEXIST;
        auto data = std::make_shared<Data>();
        files_.emplace(path, data);
        file = NewHandle(data, true);
        return 0;
    }

    int ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
               std::size_t& got) override {
        got = 0;
        Handle* h = Find(file);
        if (!h) return EBADF;
        const Data& d = *h->data;
        if (offset >= d.size()) return 0;
        got = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), d.size() - offset));
        std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(offset), got, buffer.begin());
        return 0;
    }

    int WriteAt(FileHandle file, std::uint64_t offset, std::span<const unsigned char> data) override {
        Handle* h = Find(file);
        if (!h) return EBADF;
        if (!h->writable) return EBADF;
        if (offset > kMaxFileBytes || data.size() > kMaxFileBytes - offset) return EFBIG;
        Data& d = *h->data;
        if (d.size() < offset + data.size()) d.resize(static_cast<std::size_t>(offset + data.size()));
        std::copy(data.begin(), data.end(), d.begin() + static_cast<std::ptrdiff_t>(offset));
        return 0;
    }

    int Write(FileHandle file, std::span<const unsigned char> data) override {
        Handle* h = Find(file);
        if (!h) return EBADF;
        const int err = WriteAt(file, h->position, data);
        if (err == 0) h->position += data.size();
        return err;
    }

    int Flush(FileHandle file) override { return Find(file) ? 0 : EBADF; }
    int SyncFile(FileHandle file) override { return Find(file) ? 0 : EBADF; }
    int SyncDir(const std::string&) override { return 0; }

    int FileSize(FileHandle file, std::uint64_t& size) override {
        Handle* h = Find(file);
        if (!h) return EBADF;
        size = h->data->size();
        return 0;
    }

    int Rename(const std::string& from, const std::string& to) override {
        auto it = files_.find(from);
        if (it == files_.end()) return ENOENT;
        if (from == to) return 0;
        auto data = it->second;
        files_.erase(it);
        files_[to] = data;
        return 0;
    }

    int Unlink(const std::string& path) override { return files_.erase(path) ? 0 : ENOENT; }

    int Close(FileHandle file) override { return handles_.erase(file) ? 0 : EBADF; }

    bool Exists(const std::string& path) override { return files_.count(path) != 0; }

    // ---- For the checks -----------------------------------------------------------------

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : files_) names.push_back(entry.first);
        return names;
    }
    const Data* Contents(const std::string& path) const {
        auto it = files_.find(path);
        return it == files_.end() ? nullptr : it->second.get();
    }
    void Put(const std::string& path, Data data) { files_[path] = std::make_shared<Data>(std::move(data)); }
    std::size_t OpenHandles() const { return handles_.size(); }

private:
    struct Handle {
        std::shared_ptr<Data> data;
        bool writable = false;
        std::uint64_t position = 0;
    };

    FileHandle NewHandle(std::shared_ptr<Data> data, bool writable) {
        const FileHandle h = nextHandle_++;
        handles_[h] = Handle{std::move(data), writable, 0};
        return h;
    }
    Handle* Find(FileHandle file) {
        auto it = handles_.find(file);
        return it == handles_.end() ? nullptr : &it->second;
    }

    std::map<std::string, std::shared_ptr<Data>> files_;
    std::map<FileHandle, Handle> handles_;
    FileHandle nextHandle_ = 3;
    int tempCounter_ = 0;
};

}  // namespace vestora::fuzz
