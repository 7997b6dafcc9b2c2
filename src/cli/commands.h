// The six commands. Each works on an open session and prints what it shows;
// it returns the exit status.
#pragma once

#include "arguments.h"
#include "terminal_prompt.h"

#include <cstdio>
#include <string>

namespace vestora {
class Session;
}

namespace vestora::cli {

struct Context {
    Session& session;
    TerminalPrompt& prompt;
    const Arguments& args;
    std::FILE* out;
    std::FILE* err;
    std::string path;  // the account file, as the Open command names it
};

// A line of the tool's own on standard error, for what no window would say.
void Complain(const Context& c, const std::string& text);

// Opens the account file as the Open command does. False after the refusal
// has been shown.
bool OpenAccountFile(Context& c);

// A grant number as given, checked for form by the parser.
int GrantNumber(const std::string& value);
// The refusal of a grant number beyond the account's grants; the exit status.
int NoSuchGrant(const Context& c, const std::string& given);
// The name of an output file: as given, in the start folder when it names no
// folder, checked as Print to File checks its name.
bool OutputPath(Context& c, const std::string& given, std::string& path);

int RunStatus(Context& c);
int RunPlan(Context& c);
int RunExport(Context& c);
int RunSummary(Context& c);
int RunList(Context& c);
int RunCheck(Context& c);

}  // namespace vestora::cli
