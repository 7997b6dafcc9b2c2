// What both seed generators do with their seeds:
//   GENERATOR DIR           writes every seed into DIR
//   GENERATOR --check DIR   fails unless DIR holds exactly these seeds
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vestora::fuzz {

// name is the file's name inside DIR, and bytes is its whole content.
struct Seed {
    std::string name;
    std::vector<unsigned char> bytes;
};

inline std::vector<unsigned char> ReadSeedFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the exit status: 0 for success, 1 for a failed write or a difference, 2 for wrong usage.
inline int WriteOrCheckSeeds(int argc, char** argv, const std::vector<Seed>& seeds) {
    namespace fs = std::filesystem;
    const std::string tool = fs::path(argv[0]).filename().string();
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (!(argc == 2 || check)) {
        std::fprintf(stderr, "usage: %s DIR | --check DIR\n", argv[0]);
        return 2;
    }
    // The folder is the last argument in both forms: argv[1] when writing, argv[2] after --check.
    const fs::path dir(argv[argc - 1]);

    if (!check) {
        // An existing folder is fine. Files already there under other names stay, and a later
        // --check reports them.
        fs::create_directories(dir);
        for (const Seed& seed : seeds) {
            std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (dir / seed.name).c_str());
                return 1;
            }
        }
        std::printf("%zu seeds written to %s\n", seeds.size(), dir.c_str());
        return 0;
    }

    // Differences are counted rather than returned at once, so a single run lists them all.
    int faults = 0;
    std::vector<std::string> present;
    // Folders are listed too, so a subfolder of DIR is reported as not being a seed.
    for (const auto& entry : fs::directory_iterator(dir)) present.push_back(entry.path().filename().string());
    for (const Seed& seed : seeds) {
        if (std::find(present.begin(), present.end(), seed.name) == present.end()) {
            std::fprintf(stderr, "missing seed: %s\n", seed.name.c_str());
            ++faults;
        } else if (ReadSeedFile(dir / seed.name) != seed.bytes) {
            std::fprintf(stderr, "seed differs from what %s writes: %s\n", tool.c_str(), seed.name.c_str());
            ++faults;
        }
    }
    // The loop above finds seeds that are absent or changed; this one goes the other way and finds
    // names that no seed has, such as a file kept after its seed was renamed.
    for (const std::string& name : present) {
        if (std::none_of(seeds.begin(), seeds.end(), [&](const Seed& s) { return s.name == name; })) {
            std::fprintf(stderr, "not a seed of %s: %s\n", tool.c_str(), name.c_str());
            ++faults;
        }
    }
    if (faults == 0) std::printf("%zu seeds as %s writes them\n", seeds.size(), tool.c_str());
    return faults == 0 ? 0 : 1;
}

}  // namespace vestora::fuzz
