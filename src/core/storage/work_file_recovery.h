// Work files that a killed program left behind. A running program holds the
// lock of its work file (CreateWorkFile) until it deletes it, and the system
// releases the lock of a program that ends in any way, so a work file whose
// lock is free belongs to no running program: its records are what that
// program last had, changes not yet saved included. The main window's
// start-up offers them for recovery; whatever is not recovered is deleted.
#pragma once

#include "storage/account_on_disk.h"
#include "storage/file_failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vestora {

// One left-over work file and what its note says.
struct LeftOverWorkFile {
    std::string WorkFileName;  // full name of the work file
    std::string NoteName;      // full name of its note; empty when it has none
    // The account file the work file came from; empty for an account that was
    // never read from a file (New), or when the note is missing or unreadable.
    std::string AccountPath;
    // When that account file was read (seconds since 1970, UTC); none
    // without a readable note.
    std::optional<std::int64_t> OpenedAt;
    // Which file that account file was when the work file last matched it;
    // none when the note does not say.
    std::optional<FileIdentity> AccountIdentity;
    // When the work file was last written (seconds since 1970, UTC): the
    // time of the last change it holds.
    std::int64_t ModifiedAt = 0;

    friend bool operator==(const LeftOverWorkFile&, const LeftOverWorkFile&) = default;
};

// The work files ("KVTRA" and six letters and digits) in the folder where
// this session makes its own (WorkFileState::WorkFileDir, else the system's
// temporary directory), through the work file's layer, that are regular
// files of this user whose lock nobody holds, latest written first. The
// session's own work file, a link, another user's file, and a file whose lock
// cannot be taken at all (a file system without locks, where a running
// program's work file would look the same) are left out. Looking takes each
// lock for a moment and gives it back; nothing is changed and nothing is
// shown.
std::vector<LeftOverWorkFile> FindLeftOverWorkFiles(FileContext& c);

// Deletes a work file found by FindLeftOverWorkFiles and its note (and a new
// note a kill left unrenamed), holding
// the work file's lock while it does. False, with nothing deleted, when the
// work file is no longer this user's regular file or its lock is held again;
// false also when it could not be deleted. Shows nothing.
bool DeleteLeftOverWorkFile(FileContext& c, const LeftOverWorkFile& file);

}  // namespace vestora
