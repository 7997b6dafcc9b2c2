/*
 * Installs the signal handlers before RunCli starts, then returns its status as the exit code.
 */
#include "cli.h"
#include "interrupts.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    vestora::cli::InstallInterruptHandlers();
    std::vector<std::string> args(argv + 1, argv + argc);
    return vestora::cli::RunCli(args);
}
