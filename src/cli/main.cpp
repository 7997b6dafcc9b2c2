#include "cli.h"
#include "interrupts.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vestora::cli::InstallInterruptHandlers();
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
