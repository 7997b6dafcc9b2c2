#include "cli.h"
#include "interrupts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The largest account is read whole (14 MB), copied into the work file and
// built into 32,767 records: at 4 KB a page, taking that memory was half of a
// status. Blocks that large come from the heap instead of a mapping each, and
// the heap's first 128 MB are backed by huge pages where the system allows.
void UseHugePagesForLargeBlocks() {
    constexpr std::size_t kHeap = std::size_t{128} << 20;
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeap / 2));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeap));
    mallopt(M_TOP_PAD, static_cast<int>(kHeap));
    void* first = std::malloc(kHugePage);  // grows the heap by the pad
    const auto from = (reinterpret_cast<std::uintptr_t>(first) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (first && to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(first);
}

}  // namespace

int main(int argc, char** argv) {
    vestora::cli::InstallInterruptHandlers();
    UseHugePagesForLargeBlocks();
    // Whatever escapes the run is said in one line, never an abort.
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        return vestora::cli::RunCli(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vestora-cli: the command failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "vestora-cli: the command failed\n");
    }
    return vestora::cli::kExitRefused;
}
