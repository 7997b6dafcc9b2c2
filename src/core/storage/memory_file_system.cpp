/*
 * Keeps files as shared File objects reached in two ways: by name through files_ and by number
 * through handles_. Opening or making a file adds a handle, and the calls on an open file look
 * that handle up with Find, answering EBADF for an unknown one. Renaming and unlinking change only
 * the name map, so open handles go on using the same File. Results are 0 or an errno, as in a disk
 * layer.
 */
#include "storage/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace vestora {

// Numbers only count upwards, so a closed handle's number is not given to a later file.
FileHandle MemoryFileSystem::NewHandle(std::shared_ptr<File> file, bool writable) {
    const FileHandle h = nextHandle_++;
    handles_[h] = Handle{std::move(file), writable, 0};
    return h;
}

// The pointer stays good until Close erases the entry, because a map does not move its elements;
// TryLock relies on this when it keeps the address.
MemoryFileSystem::Handle* MemoryFileSystem::Find(FileHandle file) {
    auto it = handles_.find(file);
    return it == handles_.end() ? nullptr : &it->second;
}

std::string MemoryFileSystem::NextName(const std::string& dir, const std::string& prefix) {
    // Six characters, as the disk's names have.
    char suffix[16];
    // The first suffix is "000001". The remainder keeps it to six digits, so names come round
    // again after a million, and the callers must test for a name already taken.
    std::snprintf(suffix, sizeof suffix, "%06d", ++tempCounter_ % 1000000);
    return (dir.empty() ? std::string(".") : dir) + "/" + prefix + suffix;
}

int MemoryFileSystem::Open(const std::string& path, OpenMode mode, FileHandle& file) {
    // Names are matched as plain text: "a" and "./a" are two different files.
    auto it = files_.find(path);
    switch (mode) {
        case OpenMode::Read:
        case OpenMode::ReadWrite:
            if (it == files_.end()) return ENOENT;
            break;
        case OpenMode::ReadWriteCreate:
            if (it == files_.end()) it = files_.emplace(path, std::make_shared<File>()).first;
            break;
        case OpenMode::CreateExclusive:
            if (it != files_.end()) return EEXIST;
            it = files_.emplace(path, std::make_shared<File>()).first;
            break;
        case OpenMode::CreateTruncate:
            if (it == files_.end()) it = files_.emplace(path, std::make_shared<File>()).first;
            // The File itself is emptied, not replaced, so handles already open on it see the
            // truncation too.
            it->second->data.clear();
            break;
    }
    file = NewHandle(it->second, mode != OpenMode::Read);
    return 0;
}

int MemoryFileSystem::MakeTempFile(const std::string& dir, const std::string& prefix, FileHandle& file,
                                   std::string& path) {
    path = NextName(dir, prefix);
    if (files_.count(path)) return EEXIST;
    auto created = std::make_shared<File>();
    files_.emplace(path, created);
    file = NewHandle(created, true);
    return 0;
}

int MemoryFileSystem::ReadAt(FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer,
                             std::size_t& got) {
    got = 0;
    Handle* h = Find(file);
    if (!h) return EBADF;
    const Data& d = h->file->data;
    // Reading at or past the end is no error: it returns 0 with got at 0.
    if (offset >= d.size()) return 0;
    // A read over the end is cut short: at offset 8 of a 10-byte file, a 4-byte buffer gets 2
    // bytes.
    got = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), d.size() - offset));
    std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(offset), got, buffer.begin());
    return 0;
}

int MemoryFileSystem::WriteAt(FileHandle file, std::uint64_t offset, std::span<const unsigned char> data) {
    Handle* h = Find(file);
    if (!h || !h->writable) return EBADF;
    // The first test keeps the subtraction from wrapping, and subtracting avoids a sum of offset
    // and size that could overflow.
    if (offset > kMaxFileBytes || data.size() > kMaxFileBytes - offset) return EFBIG;
    Data& d = h->file->data;
    // Only a gap is filled with zeros: what is appended is copied once.
    if (d.size() < offset) d.resize(static_cast<std::size_t>(offset));
    // Splits the data into a part that overwrites and a part that is appended: 5 bytes at offset 8
    // of a 10-byte file overwrite 2 and append 3. The resize above ensures that the size is at
    // least offset.
    const std::size_t inside = std::min<std::size_t>(data.size(), d.size() - static_cast<std::size_t>(offset));
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(inside),
              d.begin() + static_cast<std::ptrdiff_t>(offset));
    d.insert(d.end(), data.begin() + static_cast<std::ptrdiff_t>(inside), data.end());
    return 0;
}

// Only a hint that saves reallocations: the file's size stays as it is, and an unsuitable handle
// or size is ignored.
void MemoryFileSystem::ExpectSize(FileHandle file, std::uint64_t size) {
    Handle* h = Find(file);
    if (h && h->writable && size <= kMaxFileBytes) h->file->data.reserve(static_cast<std::size_t>(size));
}

int MemoryFileSystem::Write(FileHandle file, std::span<const unsigned char> data) {
    Handle* h = Find(file);
    if (!h) return EBADF;
    // WriteAt also refuses a read-only handle. The position moves only after success, and ReadAt
    // and direct WriteAt calls leave it alone.
    const int err = WriteAt(file, h->position, data);
    if (err == 0) h->position += data.size();
    return err;
}

int MemoryFileSystem::Flush(FileHandle file) { return Find(file) ? 0 : EBADF; }
int MemoryFileSystem::SyncFile(FileHandle file) { return Find(file) ? 0 : EBADF; }
int MemoryFileSystem::SyncDir(const std::string&) { return 0; }

int MemoryFileSystem::FileSize(FileHandle file, std::uint64_t& size) {
    Handle* h = Find(file);
    if (!h) return EBADF;
    size = h->file->data.size();
    return 0;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
    auto it = files_.find(from);
    if (it == files_.end()) return ENOENT;
    if (from == to) return 0;
    // This copy keeps the File alive while its old name is erased. A file already named to loses
    // that name, but its open handles keep its contents.
    auto moved = it->second;
    files_.erase(it);
    files_[to] = moved;
    return 0;
}

int MemoryFileSystem::Unlink(const std::string& path) { return files_.erase(path) ? 0 : ENOENT; }

int MemoryFileSystem::Close(FileHandle file) {
    auto it = handles_.find(file);
    if (it == handles_.end()) return EBADF;
    // Must come before the erase: the lock is the address of this map entry, and a stale one would
    // keep later handles locked out. A lock held by another handle is left in place.
    if (it->second.file->lockedBy == &it->second) it->second.file->lockedBy = nullptr;
    handles_.erase(it);
    return 0;
}

bool MemoryFileSystem::Exists(const std::string& path) { return files_.count(path) != 0; }

int MemoryFileSystem::Status(const std::string& path, FileStatus& status) {
    // A missing name is reported as success with a default status, not as ENOENT.
    status = FileStatus{};
    if (!files_.count(path)) return 0;
    status.kind = FileStatus::Kind::Regular;
    status.mode = 0600;
    status.owner = static_cast<std::uint32_t>(::geteuid());
    status.group = static_cast<std::uint32_t>(::getegid());
    return 0;
}

int MemoryFileSystem::MakeNamelessFile(const std::string&, FileHandle& file) {
    // No name is entered, so the handle alone keeps the file alive until LinkFile names it.
    file = NewHandle(std::make_shared<File>(), true);
    return 0;
}

int MemoryFileSystem::LinkFile(FileHandle file, const std::string& dir, const std::string& prefix,
                               std::string& path) {
    Handle* h = Find(file);
    if (!h) return EBADF;
    const std::string name = NextName(dir, prefix);
    if (files_.count(name)) return EEXIST;
    // The name shares the handle's File, so later writes through the handle show up under it. On
    // failure path is left unchanged.
    files_[name] = h->file;
    path = name;
    return 0;
}

int MemoryFileSystem::SetAccess(FileHandle file, const FileStatus&) { return Find(file) ? 0 : EBADF; }

int MemoryFileSystem::TryLock(FileHandle file) {
    Handle* h = Find(file);
    if (!h) return EBADF;
    // The lock belongs to one handle, not to the name: a second handle on the same file is
    // refused, while the holder may ask again. Close releases it.
    if (h->file->lockedBy && h->file->lockedBy != h) return EWOULDBLOCK;
    h->file->lockedBy = h;
    return 0;
}

int MemoryFileSystem::ListFolder(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    const std::string folder = (dir.empty() ? std::string(".") : dir) + "/";
    for (const auto& entry : files_) {
        const std::string& name = entry.first;
        // For the folder "./", "./a" is listed as "a", while "./b/c" is left out because it lies
        // deeper.
        if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
            name.find('/', folder.size()) == std::string::npos)
            names.push_back(name.substr(folder.size()));
    }
    return 0;
}

std::vector<std::string> MemoryFileSystem::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : files_) names.push_back(entry.first);
    return names;
}

// The result points at the live data, so later writes show through it; it must not be used once
// the file's last name and handle are gone.
const MemoryFileSystem::Data* MemoryFileSystem::Contents(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second->data;
}

}  // namespace vestora
