// libFuzzer target for vestora-cli's command line: every input is a list of
// arguments, one a line, run through the tool on an account in memory.
#include "cli_arguments_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vestora::fuzz::CheckCliArguments(
        vestora::fuzz::CliArgumentsOf(std::span<const unsigned char>(data, size)));
    return 0;
}
