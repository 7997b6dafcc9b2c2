// A backup copy still to be written: the opened file's records as they were
// read, kept so that the program's start can show its window first.
#pragma once

#include <string>
#include <vector>

namespace vestora {

struct PendingBackup {
    std::string Path;
    std::vector<unsigned char> Records;
};

}  // namespace vestora
