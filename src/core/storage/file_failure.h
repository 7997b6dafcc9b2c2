// What a file operation of the storage layer gives back when it fails: one
// small value that says which call failed, on which file, with which error,
// and what the person is to be told once the operation has given up. The
// storage layer shows nothing and asks nothing itself: the only question it
// has, whether to try a failed step again, goes to a FileRetry, and the one
// that asks the person lives above this layer.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vestora {

struct Account;
struct Selection;
struct WorkFileState;
struct PasswordState;
class FileSystem;

// What a read that met the end of the file too soon reports in place of an
// errno.
inline constexpr int kShortReadErr = -1;

// The step of an operation that failed.
enum class FileStep {
    Open,        // opening a file, or making one
    Size,        // taking its size
    Read,
    Write,
    Flush,
    Sync,        // making the file's data durable
    Name,        // naming a new file
    Access,      // giving a new file the old one's permissions
    Rename,      // putting a new file in the old one's place
    SyncFolder,  // making the folder's entries durable
    Close,
    Delete,      // deleting a file
    Status,      // looking at what a name stands for
    Check,       // no call failed: what the file or the request holds is refused
    Full,        // no call failed: the account can hold no more
    Password,    // no call failed: the file's password was not given
};

struct FileFailure {
    // The errno of the failed call; kShortReadErr for a read that came short;
    // 0 when no call failed (Check, Full, Password).
    int errorNumber = 0;
    // The file-error number the disk-error box knows the failure by
    // (disk_errors.h); 0 when no call failed.
    int message = 0;
    // The file the failed step was about.
    std::string path;
    FileStep step = FileStep::Check;
    // The numbered message the person is told once the operation has given
    // up: 22 ("This is not a valid file."), 35 (the work file), 41 with
    // detail; 0 when the failure is told by itself (its box, or message 41
    // with the platform's text when the box does not know it). For a
    // password that was not given, the last refusal the person was shown (0:
    // none).
    int followUp = 0;
    std::string detail;
};

// The followUp of a failure nobody is told of, not even when the box does not
// know it: what the operation gives up does not harm the account.
inline constexpr int kNoFollowUp = -1;

// The numbered messages a failure carries as its followUp, so that the layer
// that fails and the one that tells agree on them.
inline constexpr int kFollowNotValid = 22;    // "This is not a valid file."
inline constexpr int kFollowNoWorkFile = 35;  // "Unable to open temporary workfile."
inline constexpr int kFollowUnknown = 41;     // an unexpected failure, with its detail

// A failure that no call of the platform raised: what the operation refuses.
inline FileFailure Refusal(FileStep step, int followUp = 0, std::string detail = {}, std::string path = {}) {
    FileFailure f;
    f.step = step;
    f.followUp = followUp;
    f.detail = std::move(detail);
    f.path = std::move(path);
    return f;
}

// The end of an operation: done, or the failure that ended it.
class [[nodiscard]] FileResult {
public:
    FileResult() = default;
    FileResult(FileFailure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    // Only for a result that is not ok().
    const FileFailure& failure() const { return *failure_; }

private:
    std::optional<FileFailure> failure_;
};

// The one question a file operation asks: whether the step that failed is to
// be tried again. The step is repeated for as long as the answer is true.
class FileRetry {
public:
    virtual ~FileRetry() = default;
    virtual bool TryAgain(const FileFailure& failure) = 0;
};

// Never tries again and tells nothing: for work whose failure the caller
// reports in its own way (the backup on opening, the tool's check).
class NoRetry final : public FileRetry {
public:
    bool TryAgain(const FileFailure&) override { return false; }
};

// What the storage layer works on: the open account, its work file and
// password state, the disk, and whom to ask when a step fails.
struct FileContext {
    Account& account;
    // What the main window has selected: an opening sets it afresh, a save
    // keeps its growth rate with the account.
    Selection& selection;
    WorkFileState& work;
    PasswordState& password;
    FileSystem& files;
    FileRetry& retry;
};

}  // namespace vestora
