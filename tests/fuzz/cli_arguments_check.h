// What must hold for any argument list given to vestora-cli, shared by the
// fuzz target and the corpus replay: the run ends with 0, 1 or 2 and throws
// nothing; a usage error prints the usage text; a run that does not succeed
// prints no figures; the account is never changed, backed up or left open.
// The account and every output file are in memory. A broken property ends
// the process with a message on stderr.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace vestora::fuzz {

// The input's lines are the arguments (at most 64 of them).
std::vector<std::string> CliArgumentsOf(std::span<const unsigned char> input);

// Runs the tool on args with a small account named a.kvt in the current
// folder; returns the exit status.
int CheckCliArguments(const std::vector<std::string>& args);

}  // namespace vestora::fuzz
