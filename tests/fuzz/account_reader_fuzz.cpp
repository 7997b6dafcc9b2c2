// libFuzzer target for the account reader: every input is an account file.
// The files live in memory, so each input is opened, backed up, copied into a
// work file, checked, saved, reopened and saved again in well under a
// millisecond.
#include "memory_file_system.h"
#include "reader_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vestora::fuzz::MemoryFileSystem fs;
    const std::string dir = "/fuzz";
    const vestora::fuzz::CheckDisk disk{
        fs, dir,
        [&fs, &dir] {
            std::vector<std::string> names;
            for (const std::string& path : fs.Names()) names.push_back(path.substr(dir.size() + 1));
            return names;
        },
        [&fs] { return static_cast<long>(fs.OpenHandles()); }};
    vestora::fuzz::CheckAccountImage(std::span<const unsigned char>(data, size), disk);
    return 0;
}
