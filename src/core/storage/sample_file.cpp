/*
 * Joins the file name to one folder, then the other, and lets the file system's existence check
 * choose between the paths.
 */
#include "storage/sample_file.h"

namespace vestora {

namespace {

std::string InFolder(const std::string& dir, const char* name) {
    std::string full = dir;
    // An empty folder stays empty, keeping the name relative rather than rooted.
    if (!full.empty() && full.back() != '/') full += '/';
    return full + name;
}

}  // namespace

std::string FindSampleFile(FileSystem& fs, const std::string& startDir, const std::string& dataDir) {
    const std::string inStart = InFolder(startDir, kSampleFileName);
    if (fs.Exists(inStart)) return inStart;
    if (!dataDir.empty()) {
        const std::string inData = InFolder(dataDir, kSampleFileName);
        if (fs.Exists(inData)) return inData;
    }
    return inStart;
}

}  // namespace vestora
