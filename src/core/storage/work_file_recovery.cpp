/*
 * Finds the work files in the session's folder whose lock can be taken, and deletes a chosen one
 * with its notes. Both apply the same tests in the same order: the name, a regular file of this
 * user, then the lock. A search keeps no lock once it has moved on, so the deletion tests
 * everything again and holds the lock to its end.
 */
#include "storage/work_file_recovery.h"

#include "storage/account_file.h"
#include "storage/file_layer.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include <unistd.h>

namespace vestora {

namespace {

// No note comes near this: a longer one is not ours.
constexpr std::uint64_t kMaxNoteBytes = 64 * 1024;

bool IsWorkFileName(std::string_view name) {
    const std::string_view prefix = kWorkFilePrefix;
    // For a name shorter than the prefix the first substr just gives less and the comparison
    // fails. The second is reached only after a match, so its start is never past the end, where
    // substr would throw.
    return name.substr(0, prefix.size()) == prefix && IsUniqueSuffix(name.substr(prefix.size()));
}

// A regular file of this user, as a link never is.
bool OwnRegularFile(FileSystem& fs, const std::string& path, FileStatus& status) {
    return fs.Status(path, status) == 0 && status.kind == FileStatus::Kind::Regular &&
           status.owner == static_cast<std::uint32_t>(::geteuid());
}

void ReadNote(FileSystem& fs, const std::string& note, LeftOverWorkFile& found) {
    FileStatus status;
    if (!OwnRegularFile(fs, note, status)) return;
    // Set before the note is read, so an entry with a NoteName but no OpenedAt has a note that
    // could not be read or parsed.
    found.NoteName = note;
    ScopedFile file(fs);
    std::uint64_t size = 0;
    // The size is tested before a buffer of that size is made.
    if (fs.Open(note, OpenMode::Read, file.out()) != 0 || fs.FileSize(file.get(), size) != 0 ||
        size > kMaxNoteBytes)
        return;
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    if (fs.ReadAt(file.get(), 0, std::span(reinterpret_cast<unsigned char*>(text.data()), text.size()), got) != 0)
        return;
    // A read may give fewer bytes than the size promised; the zero bytes left over must not reach
    // the parser.
    text.resize(got);
    std::int64_t openedAt = 0;
    if (ParseWorkNote(text, found.AccountPath, openedAt, &found.AccountIdentity)) found.OpenedAt = openedAt;
}

}  // namespace

std::vector<LeftOverWorkFile> FindLeftOverWorkFiles(FileContext& c) {
    FileSystem& fs = WorkFiles(c);
    const std::string dir = WorkFileFolder(c.work);
    std::vector<LeftOverWorkFile> found;
    std::vector<std::string> names;
    if (fs.ListFolder(dir, names) != 0) return found;
    for (const std::string& name : names) {
        if (!IsWorkFileName(name)) continue;
        const std::string path = (std::filesystem::path(dir) / name).string();
        if (c.work.WorkFileOpen && path == c.work.WorkFileName) continue;
        FileStatus status;
        if (!OwnRegularFile(fs, path, status)) continue;
        ScopedFile file(fs);
        if (fs.Open(path, OpenMode::Read, file.out()) != 0 || fs.TryLock(file.get()) != 0) continue;
        LeftOverWorkFile entry;
        entry.WorkFileName = path;
        entry.ModifiedAt = status.modified;
        ReadNote(fs, WorkNoteName(path), entry);
        found.push_back(std::move(entry));
    }
    // Equal times fall back to the name, so the order does not depend on how the folder was
    // listed.
    std::sort(found.begin(), found.end(), [](const LeftOverWorkFile& a, const LeftOverWorkFile& b) {
        return a.ModifiedAt != b.ModifiedAt ? a.ModifiedAt > b.ModifiedAt : a.WorkFileName < b.WorkFileName;
    });
    return found;
}

bool DeleteLeftOverWorkFile(FileContext& c, const LeftOverWorkFile& file) {
    FileSystem& fs = WorkFiles(c);
    if (c.work.WorkFileOpen && file.WorkFileName == c.work.WorkFileName) return false;
    FileStatus status;
    if (!IsWorkFileName(std::filesystem::path(file.WorkFileName).filename().string()) ||
        !OwnRegularFile(fs, file.WorkFileName, status))
        return false;
    ScopedFile held(fs);
    if (fs.Open(file.WorkFileName, OpenMode::Read, held.out()) != 0 || fs.TryLock(held.get()) != 0) return false;
    // Only the note that belongs to this work file goes with it.
    const std::string note = WorkNoteName(file.WorkFileName);
    // The notes go first, because a search reaches a note only through its work file: if the
    // program stops in between, the work file is still found. A note that cannot be deleted does
    // not change the result.
    for (const std::string& name : {note, NewWorkNoteName(note)}) {
        FileStatus noteStatus;
        if (OwnRegularFile(fs, name, noteStatus)) (void)fs.Unlink(name);
    }
    return fs.Unlink(file.WorkFileName) == 0;
}

}  // namespace vestora
