// Runs every file given (a folder stands for the files in it) through the
// command line's checks: the seed corpus, or an input the fuzzer found.
#include "cli_arguments_check.h"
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
    int counts[3] = {0, 0, 0};
    for (const std::string& file : files) {
        const int status = vestora::fuzz::CheckCliArguments(
            vestora::fuzz::CliArgumentsOf(vestora::fuzz::ReadReplayInput(file)));
        std::printf("%s: exit %d\n", file.c_str(), status);
        ++counts[status];
    }
    std::printf("%zu argument lists: %d done, %d refused, %d usage errors\n", files.size(), counts[0], counts[1],
                counts[2]);
    return 0;
}
