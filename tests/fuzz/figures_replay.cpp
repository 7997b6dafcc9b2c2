// Runs every file given (a folder stands for the files in it) through the
// figures' checks, as the fuzz target runs them. Built under the sanitizers,
// this replays the seed corpus and any input the fuzzer found.
#include "figures_check.h"
#include "replay_inputs.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> files = vestora::fuzz::ReplayInputs(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    int failing = 0;
    for (const std::string& file : files) {
        const std::vector<unsigned char> input = vestora::fuzz::ReadReplayInput(file);
        std::printf("%s (%zu bytes): ", file.c_str(), input.size());
        std::fflush(stdout);
        const vestora::fuzz::FiguresOutcome out = vestora::fuzz::CheckFiguresInput(input);
        std::printf("%d records, %d grants, %d calculation errors, %d messages\n", out.records, out.grants,
                    out.calcErrors, out.messages);
        failing += out.calcErrors > 0;
    }
    std::printf("%zu inputs, %d of them with calculation errors\n", files.size(), failing);
    return 0;
}
