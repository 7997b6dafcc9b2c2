// The offer to recover the changes of a program that was not closed
// properly: the work files it left, what the offer shows, and how the note
// beside a work file tells whether its account file changed since.
// FileCommands::OfferRecovery makes the offer.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestora {

class Session;

// A file's identity as far as telling a change goes.
struct FileStamp {
    std::int64_t modifiedNs = 0;  // last modification, nanoseconds since the epoch
    std::uint64_t size = 0;
    std::uint64_t device = 0;  // which file it is: 0 and 0 where that is not known
    std::uint64_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A work file left behind by a program that ended without closing it, whose
// lock no running program holds, as its note describes it.
struct LeftWorkFile {
    std::string workPath;
    // The account file it was last opened from or saved to; "" for a new
    // account that was never saved.
    std::string accountPath;
    // When the work file was last written: the changes were made until then.
    std::time_t when = 0;
    // The account file as it stood when the work file last matched it (opened
    // or saved), and as it stands now (nullopt: it does not exist). An
    // unknown earlier stamp counts as a change.
    std::optional<FileStamp> accountThen;
    std::optional<FileStamp> accountNow;
    // The note, when it is a file of its own ("" when it lives in the work
    // file); deleted with the work file.
    std::string notePath;
    // False when the work file holds nothing the account file does not: a
    // program that ended after its save, or with nothing changed. Such a
    // work file is deleted without an offer.
    bool holdsChanges = true;
};

// Finds this user's left work files, oldest first.
using FindLeftWorkFiles = std::function<std::vector<LeftWorkFile>(Session&)>;

// Writes into the note of the open work file that it now matches the account
// file accountPath as that file stands ("": an account with no file of its
// own). Called after every Open, Save and Save As that succeeded and after a
// recovery, which reads the changes from a copy under another name.
using NoteWorkFile = std::function<void(Session&, const std::string& accountPath)>;

// This user's left work files as the storage finds them (locked by no one),
// with the account file as it stands now. The note says which file the
// account file was when the work file last matched it (its identity, kept
// at each Open and Save); any other file there, or no note, counts as a
// change, so that Save As is offered before it is replaced. A note without
// an identity (an earlier program's) falls back on its time: a file not
// written since is taken as unchanged. A work file whose records are those
// of the account file as it stands (its header's projected price aside)
// holds no changes.
std::vector<LeftWorkFile> FindLeftWorkFilesOnDisk(Session& session);

// The note of the open work file written anew for accountPath.
void NoteWorkFileOnDisk(Session& session, const std::string& accountPath);

// What the offer shows. TIME is local time as "mm/dd/yyyy hh:mm".
std::string RecoveryTimeText(std::time_t when);
std::string RecoveryName(const LeftWorkFile& left);
std::string RecoveryQuestion(const LeftWorkFile& left);
std::string RecoveryDeleteQuestion(const LeftWorkFile& left);
std::string RecoveryChangedNotice(const LeftWorkFile& left);

// True when the account file changed after the work file last matched it.
bool AccountChangedSince(const LeftWorkFile& left);

}  // namespace vestora
