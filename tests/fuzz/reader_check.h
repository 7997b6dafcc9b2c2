// What must hold for any bytes given to the account reader, shared by the
// fuzz target and the corpus replay: the image is either refused cleanly
// (nothing open, nothing built, nothing left behind) or it opens into an
// account whose every list and chain ends within as many steps as the file
// has records, and which saves into a file that opens and saves again to the
// same bytes. A broken property ends the process with a message on stderr,
// which is what both libFuzzer and ctest look for.
#pragma once

#include "storage/file_layer.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vestora::fuzz {

// Where the check keeps its files: a folder of fs that holds nothing else,
// and a way to list the names in it.
struct CheckDisk {
    FileSystem& fs;
    std::string dir;
    std::function<std::vector<std::string>()> names;
    // Handles still open on fs, when the layer can tell; -1 when it cannot.
    std::function<long()> openHandles;
};

struct CheckOutcome {
    bool accepted = false;  // ValidateAccountImage took it
    bool opened = false;    // ReadAccount opened it
};

CheckOutcome CheckAccountImage(std::span<const unsigned char> image, const CheckDisk& disk);

}  // namespace vestora::fuzz
