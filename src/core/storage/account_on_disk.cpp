/*
 * Answers two questions about an account file from the disk itself: has it changed since it was
 * last seen, and does another program hold it open. Each function that takes a path resolves it
 * with ResolveReplaceTarget first, so what is compared, read or marked is the file a save would
 * replace. The open mark lives on a handle kept in WorkFileState, so that handle must stay open
 * for as long as the mark is to stand.
 */
#include "storage/account_on_disk.h"

#include "storage/account_io.h"
#include "storage/work_file.h"

#include <sodium.h>

namespace vestora {

std::optional<FileIdentity> IdentityOf(const FileStatus& status) {
    if (status.kind != FileStatus::Kind::Regular) return std::nullopt;
    return FileIdentity{status.device, status.inode, status.size, status.modifiedNs};
}

std::optional<FileIdentity> IdentityOfTarget(FileSystem& fs, const std::string& path) {
    std::string target;
    FileStatus status;
    if (ResolveReplaceTarget(fs, path, target, status) != 0) return std::nullopt;
    return IdentityOf(status);
}

ContentHash HashOfContents(std::span<const unsigned char> bytes) {
    ContentHash hash{};
    // BLAKE2b needs no initialisation of the library.
    crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
    return hash;
}

DiskChange ChangedOnDisk(FileSystem& fs, const std::string& path, const AccountOnDisk& then) {
    std::string target;
    FileStatus status;
    if (ResolveReplaceTarget(fs, path, target, status) != 0) return DiskChange::Changed;
    if (status.kind == FileStatus::Kind::Missing) return DiskChange::Gone;
    const std::optional<FileIdentity> now = IdentityOf(status);
    if (!now) return DiskChange::Changed;
    if (*now == then.identity) return DiskChange::Same;
    if (!then.hash || now->size > kMaxAccountFileBytes) return DiskChange::Changed;

    ScopedFile file(fs);
    std::uint64_t size = 0;
    // The size is taken again from the open handle, since the file may have grown or been replaced
    // after its status was read.
    if (fs.Open(target, OpenMode::Read, file.out()) != 0 || fs.FileSize(file.get(), size) != 0 ||
        size > kMaxAccountFileBytes)
        return DiskChange::Changed;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (fs.ReadAt(file.get(), 0, bytes, got) != 0) return DiskChange::Changed;
    // Only the bytes that arrived are hashed: if 1000 were expected and 900 came, the zeros
    // filling the rest must not count as contents.
    bytes.resize(got);
    return HashOfContents(bytes) == *then.hash ? DiskChange::Same : DiskChange::Changed;
}

void MarkAccountOpen(FileSystem& fs, WorkFileState& w, const std::string& path, std::int64_t since) {
    // Released before anything can fail, so an early return leaves no mark held; MarkedSince then
    // keeps its older value and means nothing while AccountMark is kNoFile.
    ReleaseAccountMark(fs, w);
    std::string target;
    FileStatus status;
    if (ResolveReplaceTarget(fs, path, target, status) != 0 || status.kind != FileStatus::Kind::Regular) return;
    ScopedFile file(fs);
    if (fs.Open(target, OpenMode::Read, file.out()) != 0 || fs.PlaceOpenMark(file.get(), since) != 0) return;
    w.AccountMark = file.get();
    // The handle now belongs to w; emptying the ScopedFile keeps it from closing the handle, and
    // with it the mark, on return.
    file.out() = kNoFile;
    w.MarkedSince = since;
}

void ReleaseAccountMark(FileSystem& fs, WorkFileState& w) {
    if (w.AccountMark != kNoFile) (void)fs.Close(w.AccountMark);
    w.AccountMark = kNoFile;
}

std::optional<std::int64_t> AccountOpenElsewhereSince(FileSystem& fs, const std::string& path) {
    std::string target;
    FileStatus status;
    if (ResolveReplaceTarget(fs, path, target, status) != 0 || status.kind != FileStatus::Kind::Regular)
        return std::nullopt;
    ScopedFile file(fs);
    std::int64_t at = 0;
    // A file that cannot be opened gives none too, so none does not prove that nobody has it open.
    if (fs.Open(target, OpenMode::Read, file.out()) != 0 || fs.FindOpenMark(file.get(), at) != 0)
        return std::nullopt;
    return at;
}

}  // namespace vestora
