// The open account's file as it stood when it was last read or written, and
// the mark that says it is open here: two programs on one account never
// replace each other's saved changes without a word.
#pragma once

#include "storage/file_layer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vestora {

struct FileContext;
struct WorkFileState;

// Which file a name stood for and how it stood: a save puts a new file in
// place, and a rewrite changes its size or time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of a regular file; none for anything else.
std::optional<FileIdentity> IdentityOf(const FileStatus& status);
// The identity of the file a save of path would replace (links followed).
std::optional<FileIdentity> IdentityOfTarget(FileSystem& fs, const std::string& path);

using ContentHash = std::array<unsigned char, 32>;
ContentHash HashOfContents(std::span<const unsigned char> bytes);

struct AccountOnDisk {
    FileIdentity identity;
    // The contents' hash; none when only the identity is known (a recovered
    // account), so that any other file there counts as changed.
    std::optional<ContentHash> hash;
};

enum class DiskChange {
    Same,     // the same file, or one of the same contents
    Changed,  // another file, or the file rewritten with other contents
    Gone,     // nothing there: a save makes it again
};
// Compares the file at path with then: the identity first, and, when that
// differs, the contents' hash (a file that cannot be read counts as changed).
// Asks nothing and tells nothing.
DiskChange ChangedOnDisk(FileSystem& fs, const std::string& path, const AccountOnDisk& then);

// ---- The mark that an account is open ----------------------------------------------

// Marks the account file at path as open here since since (seconds since
// 1970), held through a handle of its own in w until ReleaseAccountMark or
// the end of the process; a mark held before is released first. A file
// that cannot be marked goes unmarked: nothing else depends on it.
void MarkAccountOpen(FileSystem& fs, WorkFileState& w, const std::string& path, std::int64_t since);
void ReleaseAccountMark(FileSystem& fs, WorkFileState& w);
// Since when another program has the account file at path open; none when
// nobody marked it (or the layer has no marks).
std::optional<std::int64_t> AccountOpenElsewhereSince(FileSystem& fs, const std::string& path);

}  // namespace vestora
