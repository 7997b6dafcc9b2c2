// The files a corpus replay runs: each file given, and the files of each
// folder given in name order.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vestora::fuzz {

inline std::vector<std::string> ReplayInputs(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            std::vector<std::string> inFolder;
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file()) inFolder.push_back(entry.path().string());
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else {
            files.push_back(arg.string());
        }
    }
    return files;
}

// The bytes of path; a file that cannot be read ends the replay.
inline std::vector<unsigned char> ReadReplayInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vestora::fuzz
