// Where the sample account lives: the start folder first, then the folder the
// program's data was installed into.
#pragma once

#include "storage/file_layer.h"

#include <string>

namespace vestora {

inline constexpr const char* kSampleFileName = "SAMPLDAT.KVT";

// The full name of the sample account: in startDir when it is there, else in
// dataDir when it is there; when neither holds it, the name in startDir, so
// that opening it reports the missing file by that name. An empty dataDir is
// not looked in.
std::string FindSampleFile(FileSystem& fs, const std::string& startDir, const std::string& dataDir);

}  // namespace vestora
