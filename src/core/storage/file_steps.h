// The steps of a file operation and their retry loop: every disk error goes
// to the disk-error box, where Retry (when the box offers it) repeats the
// failed step and any other answer ends the operation. An error the box does
// not know ends it the same way and is reported with message 41 followed by
// the platform's description of it.
#pragma once

#include "storage/file_layer.h"

#include <cstdint>
#include <span>
#include <string>

namespace vestora {

class Session;

// What a read that met the end of the file too soon reports in place of an
// errno.
inline constexpr int kShortReadErr = -1;

// Shows the failure err (an errno, or kShortReadErr) of a step about path and
// says whether the step is to be tried again. Only a box that offers Retry can
// repeat: the OK of an acknowledging box ends the operation, or a cause the
// person cannot remove would hold them there for ever. A failure the box does
// not know ends the operation and, when reportUnknown, is reported with
// ReportUnknown and the platform's text.
bool AskFileRetry(Session& session, int err, const std::string& path, bool reportUnknown = true);

// Runs step (0 or an errno) until it succeeds or the person gives up.
template <class Step>
bool RunFileStep(Session& session, const std::string& path, Step step, bool reportUnknown = true) {
    for (;;) {
        const int err = step();
        if (err == 0) return true;
        if (!AskFileRetry(session, err, path, reportUnknown)) return false;
    }
}

// Reads exactly buffer.size() bytes at offset; a shorter read is kShortReadErr.
int ReadExactly(FileSystem& fs, FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer);

// Opens path in mode. On failure shows the disk-error box (Retry, where it is
// offered, tries again) and returns false; the caller then shows "This is not
// a valid file." with the name.
bool OpenDataFile(Session& session, const std::string& path, OpenMode mode, FileHandle& file);

}  // namespace vestora
