#include "storage/file_steps.h"

#include "model/messages.h"
#include "session.h"
#include "storage/disk_errors.h"

#include <system_error>

namespace vestora {

namespace {

std::string PlatformText(int err) {
    if (err == kShortReadErr) return "Read past the end of the file";
    return std::generic_category().message(err);
}

}  // namespace

bool AskFileRetry(Session& session, int err, const std::string& path, bool reportUnknown) {
    const int number = err == kShortReadErr ? kErrShortRead : DiskErrorFromErrno(err, path);
    if (!FindDiskError(number)) {
        if (reportUnknown) ReportUnknown(session, PlatformText(err));
        return false;
    }
    return DiskErrorChoice(session, number) == kDiskRetry && DiskErrorOffersRetry(number);
}

int ReadExactly(FileSystem& fs, FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer) {
    std::size_t got = 0;
    if (int err = fs.ReadAt(file, offset, buffer, got)) return err;
    return got == buffer.size() ? 0 : kShortReadErr;
}

bool OpenDataFile(Session& session, const std::string& path, OpenMode mode, FileHandle& file) {
    file = kNoFile;
    // The caller's "This is not a valid file." follows, so an unknown failure
    // needs no report of its own.
    return RunFileStep(session, path, [&] { return session.files().Open(path, mode, file); }, false);
}

}  // namespace vestora
