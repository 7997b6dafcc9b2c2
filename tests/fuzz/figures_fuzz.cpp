// libFuzzer target for the figures: every input describes an account (see
// figures_input.h), built through the core's own operations with its files in
// memory, whose every figure, report, graph and plan is then computed and
// checked, in a few milliseconds.
#include "figures_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vestora::fuzz::CheckFiguresInput(std::span<const unsigned char>(data, size));
    return 0;
}
