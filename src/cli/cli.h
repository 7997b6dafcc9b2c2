// vestora-cli: the account from the command line, through the same core code
// the windows call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vestora {
class FileSystem;
}

namespace vestora::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // the file or an entry was refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// Runs the tool on argv[1..]: figures to out, messages to err, passwords read
// from the descriptor in. Returns the exit status.
int RunCli(const std::vector<std::string>& args, std::FILE* out = stdout, std::FILE* err = stderr,
           int in = 0);
// The same with the account and the output files on files instead of the
// disk (the work file is always in memory).
int RunCli(const std::vector<std::string>& args, FileSystem& files, std::FILE* out, std::FILE* err, int in);

}  // namespace vestora::cli
