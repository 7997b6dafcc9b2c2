#include "cli.h"

#include "arguments.h"
#include "commands.h"
#include "interrupts.h"
#include "plan_commands.h"
#include "calc/stop_point.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "storage/file_names.h"
#include "storage/memory_file_system.h"
#include "model/messages.h"
#include "session.h"
#include "session_files.h"
#include "startup_rules.h"
#include "terminal_prompt.h"
#include "vestora_version.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>
#include <variant>

namespace vestora::cli {

namespace {

std::string CurrentFolder() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

int UsageFailure(std::FILE* err, const std::string& message) {
    std::fprintf(err, "vestora-cli: %s\n\n%s", message.c_str(), UsageText());
    return kExitUsage;
}

// The work file goes with the tool, however a command ends.
struct WorkFileGuard {
    Session& session;
    ~WorkFileGuard() { DiscardWorkFile(session); }
};

}  // namespace

namespace {

int Run(const std::vector<std::string>& args, FileSystem* files, std::FILE* out, std::FILE* err, int in) {
    auto parsed = ParseArguments(args);
    if (const UsageError* e = std::get_if<UsageError>(&parsed)) return UsageFailure(err, e->message);
    const Arguments& a = std::get<Arguments>(parsed);
    if (a.help) {
        std::fputs(UsageText(), out);
        return kExitOk;
    }
    if (a.version) {
        std::fprintf(out, "vestora-cli %s\n", kVersion);
        return kExitOk;
    }

    TerminalPrompt prompt(in, err);
    // The tool never changes the account, so its work file needs no disk:
    // nothing of the account reaches the temporary directory, and a killed
    // tool leaves nothing there. Declared first, it outlives the session.
    MemoryFileSystem workFiles;
    Session session(prompt);
    if (files) session.SetFileSystem(*files);
    session.work.Files = &workFiles;
    session.startup.StartDir = CurrentFolder();
    session.startup.MenusActive = true;
    DateSerial today = ClockToday();
    if (a.today) {
        const std::optional<DateSerial> given = ParseDate(session, *a.today);
        if (!given) return kExitRefused;
        today = *given;
    }
    session.SetToday(today);

    // An output file must never be the account file or the backup made of it.
    for (const std::optional<std::string>& given :
         {a.command == Command::Export ? std::optional(a.out) : a.Value("csv"), a.Value("ics")}) {
        if (!given) continue;
        const std::string& output = *given;
        const GivenName account = ParseGivenName(a.file, session.startup.StartDir);
        const GivenName target = ParseGivenName(output, session.startup.StartDir, "");
        if (SameFile(target.Full(), account.Full()) ||
            SameFile(target.Full(), BackupPathFor(account.Full())))
            return UsageFailure(err, "the output file must not be the account file or its backup");
    }

    // The figures wait in memory: a command that ends refused, after any
    // message of refusal or failure, or interrupted, prints none.
    HeldOutput held(out);
    Context c{session, prompt, a, held.file(), err, {}};
    int status = kExitRefused;
    {
        WorkFileGuard guard{session};
        try {
            switch (a.command) {
                case Command::Status: status = RunStatus(c); break;
                case Command::Plan: status = RunPlan(c); break;
                case Command::Export: status = RunExport(c); break;
                case Command::Summary: status = RunSummary(c); break;
                case Command::List: status = RunList(c); break;
                case Command::Check: status = RunCheck(c); break;
                case Command::Methods: status = RunMethods(c); break;
                case Command::Goal: status = RunGoal(c); break;
                case Command::Grid: status = RunGrid(c); break;
                case Command::Calendar: status = RunCalendar(c); break;
                case Command::TaxYear: status = RunTaxYear(c); break;
                case Command::Lots: status = RunLots(c); break;
            }
        } catch (const StopRequested&) {
            status = kExitInterrupted;
        } catch (const std::exception& error) {
            // A calculation failure reaches here as it reaches a window's trap.
            FormErrorMessage(session, error);
            status = kExitRefused;
        }
    }

    // The end is decided once: a stop signal either comes in time to drop the
    // figures, or waits until they are written and the run is complete.
    const InterruptsHeld decided;
    if (Interrupted()) return kExitInterrupted;
    if (status == kExitOk && prompt.Refusals() > 0) status = kExitRefused;
    if (status == kExitOk) held.Release();
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "vestora-cli: the output could not be written\n");
        if (status == kExitOk) status = kExitRefused;
    }
    return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, int in) {
    return Run(args, nullptr, out, err, in);
}

int RunCli(const std::vector<std::string>& args, FileSystem& files, std::FILE* out, std::FILE* err, int in) {
    return Run(args, &files, out, err, in);
}

}  // namespace vestora::cli
