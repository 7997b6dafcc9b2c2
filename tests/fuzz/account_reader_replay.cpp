// Runs every file given (a folder stands for the files in it) through the
// account reader's checks twice: once on the real disk, in a fresh folder
// under the temporary directory, and once with the files in memory, as the
// fuzz target runs them. Built under the sanitizers, this replays the seed
// corpus and any input the fuzzer found.
#include "storage/file_layer.h"
#include "memory_file_system.h"
#include "reader_check.h"
#include "replay_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

std::string MakeFolder() {
    std::string pattern = (fs::temp_directory_path() / "vestora-replay-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> files = vestora::fuzz::ReplayInputs(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }

    const std::string folder = MakeFolder();
    vestora::PosixFileSystem posix;
    const vestora::fuzz::CheckDisk onDisk{posix, folder,
                                          [&folder] {
                                              std::vector<std::string> names;
                                              for (const auto& e : fs::directory_iterator(folder))
                                                  names.push_back(e.path().filename().string());
                                              return names;
                                          },
                                          {}};
    int accepted = 0;
    int opened = 0;
    for (const std::string& file : files) {
        const std::vector<unsigned char> image = vestora::fuzz::ReadReplayInput(file);
        std::printf("%s (%zu bytes): ", file.c_str(), image.size());
        std::fflush(stdout);

        const auto disk = vestora::fuzz::CheckAccountImage(image, onDisk);

        vestora::fuzz::MemoryFileSystem memory;
        const std::string dir = "/replay";
        const vestora::fuzz::CheckDisk inMemory{
            memory, dir,
            [&memory, &dir] {
                std::vector<std::string> names;
                for (const std::string& path : memory.Names()) names.push_back(path.substr(dir.size() + 1));
                return names;
            },
            [&memory] { return static_cast<long>(memory.OpenHandles()); }};
        const auto mem = vestora::fuzz::CheckAccountImage(image, inMemory);
        if (disk.accepted != mem.accepted || disk.opened != mem.opened) {
            std::fprintf(stderr, "the disk and the memory runs disagree on %s\n", file.c_str());
            return 1;
        }
        std::printf("%s\n", disk.opened ? "opened" : disk.accepted ? "accepted, protected" : "refused");
        accepted += disk.accepted;
        opened += disk.opened;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::printf("%zu files: %d accepted, %d opened\n", files.size(), accepted, opened);
    return 0;
}
