/*
 * Turns the error codes of single file calls into FileFailure records, and opens files through the
 * retry loop of RunFileStep.
 */
#include "storage/file_steps.h"

#include "storage/disk_errors.h"

namespace vestora {

FileFailure FailureOf(int err, const std::string& path, FileStep step, int followUp) {
    FileFailure f;
    f.errorNumber = err;
    // kShortReadErr is told apart first, since it stands for a read that succeeded but came up
    // short.
    f.message = err == kShortReadErr ? kErrShortRead : DiskErrorFromErrno(err, path);
    f.path = path;
    f.step = step;
    f.followUp = followUp;
    return f;
}

int ReadExactly(FileSystem& fs, FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer) {
    std::size_t got = 0;
    if (int err = fs.ReadAt(file, offset, buffer, got)) return err;
    return got == buffer.size() ? 0 : kShortReadErr;
}

FileResult OpenDataFile(FileContext& c, const std::string& path, OpenMode mode, FileHandle& file) {
    // Cleared before the first attempt, so no earlier handle value is carried into the call.
    file = kNoFile;
    return RunFileStep(c.retry, FileStep::Open, path, [&] { return c.files.Open(path, mode, file); }, kFollowNotValid);
}

}  // namespace vestora
