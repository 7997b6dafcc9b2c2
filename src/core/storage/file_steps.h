// The steps of a file operation and their retry loop: a step that fails is
// handed, as a FileFailure, to the operation's FileRetry, and repeated for as
// long as that says so; otherwise the failure ends the operation and is
// returned.
#pragma once

#include "storage/file_failure.h"
#include "storage/file_layer.h"

#include <cstdint>
#include <span>
#include <string>

namespace vestora {

// The failure of a call about path that gave err (an errno, or
// kShortReadErr), with the file-error number the box knows it by.
FileFailure FailureOf(int err, const std::string& path, FileStep step, int followUp = 0);

// Runs call (0 or an errno) until it succeeds or retry gives up.
template <class Call>
FileResult RunFileStep(FileRetry& retry, FileStep step, const std::string& path, Call call, int followUp = 0) {
    for (;;) {
        const int err = call();
        if (err == 0) return {};
        FileFailure failure = FailureOf(err, path, step, followUp);
        if (!retry.TryAgain(failure)) return failure;
    }
}

// Reads exactly buffer.size() bytes at offset; a shorter read is kShortReadErr.
int ReadExactly(FileSystem& fs, FileHandle file, std::uint64_t offset, std::span<unsigned char> buffer);

// Opens path in mode through c's disk, with c's retry. The failure carries
// message 22 ("This is not a valid file.") to follow.
FileResult OpenDataFile(FileContext& c, const std::string& path, OpenMode mode, FileHandle& file);

}  // namespace vestora
