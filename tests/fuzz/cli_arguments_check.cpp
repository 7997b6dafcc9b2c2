/*
 * Builds one small account in memory on first use, then runs the command line tool on a fresh copy
 * of it for each argument list and aborts when a rule is broken. CliArgumentsOf cuts the input
 * into lines; CheckCliArguments hands them to RunCli with both output streams captured in memory
 * and the null device as standard input. The exit status, the two texts and the files left behind
 * are then held against what went in. The account's bytes last as long as the process, but the
 * file system holding the copy is new on each call, so no run sees what an earlier one left.
 */
#include "cli_arguments_check.h"

#include "arguments.h"
#include "cli.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"
#include "storage/memory_file_system.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vestora::fuzz {

namespace {

// Each argument stands in quotes, so an empty one still shows in the message. The abort makes
// libFuzzer keep the input as a crash.
[[noreturn]] void Fault(const std::string& what, const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += " '" + a + "'";
    std::fprintf(stderr, "cli arguments check: %s; arguments:%s\n", what.c_str(), line.c_str());
    std::abort();
}

class SilentPrompt : public Prompt {
public:
    Answer Show(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "cli arguments check: message while building the account: %s\n", text.c_str());
        std::abort();
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
};

// Falls back to "." when the current folder cannot be read, which makes the account's path
// "./a.kvt".
std::string Folder() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

// A grant with an exercise, a tax and a broker record and two recorded
// prices, built through the core and saved as a person would.
MemoryFileSystem::Data MakeAccount(const std::string& path) {
    // This file system ends with the function; the return statement copies the saved file's bytes
    // out of it first.
    MemoryFileSystem fs;
    SilentPrompt prompt;
    Session s(prompt);
    s.SetFileSystem(fs);
    s.work.WorkFileDir = "/work";
    s.SetToday(DateSerialFromYMD(2025, 6, 15));
    if (!NewAccount(s)) std::abort();
    // Only the TransactionFields part of the record is filled in, and the rest keeps its defaults.
    // A result of 0 from AddTransaction means the record was refused.
    const auto add = [&](TransactionFields f) {
        Transaction t;
        static_cast<TransactionFields&>(t) = f;
        if (AddTransaction(s, t) == 0) std::abort();
    };
    TransactionFields tax;
    tax.Kind = TransKind::Tax;
    tax.TransDate = DateSerialFromYMD(2020, 1, 1);
    tax.FedWithheld = 22;
    tax.StateWithheld = 5;
    tax.FedEstimated = 35;
    add(tax);
    TransactionFields broker;
    broker.Kind = TransKind::Broker;
    broker.TransDate = DateSerialFromYMD(2020, 1, 1);
    broker.BrokerName = "Broker";
    broker.BrokerFlat = Currency::FromWhole(20);
    add(broker);
    TransactionFields grant;
    grant.Kind = TransKind::Grant;
    grant.GrantNo = 1;
    grant.Description = "Grant";
    grant.GrantDate = grant.TransDate = DateSerialFromYMD(2020, 3, 1);
    grant.FinalExerciseDate = DateSerialFromYMD(2030, 3, 1);
    grant.Quantity = 4000;
    grant.OptionPrice = Currency::FromWhole(10);
    // Read as percents and months, 25 after 12 months and 6.25 every 3 months make 56.25 percent
    // by the exercise below, 27 months after the grant: 2250 of 4000, so its 500 are covered.
    grant.InitialPercent = 25;
    grant.InitialWait = 12;
    grant.VestingRate = 6.25f;
    grant.VestingPeriod = 3;
    add(grant);
    TransactionFields exercise;
    exercise.Kind = TransKind::Exercise;
    exercise.GrantNo = 1;
    exercise.TransDate = DateSerialFromYMD(2022, 6, 1);
    exercise.NumExercised = 500;
    exercise.NumKept = 100;
    exercise.MarketPrice = exercise.FairMarketValue = Currency::FromWhole(30);
    add(exercise);
    if (AddRecordedPrice(s, DateSerialFromYMD(2024, 1, 2), Currency::FromWhole(25)) == 0 ||
        AddRecordedPrice(s, DateSerialFromYMD(2025, 1, 2), Currency::FromWhole(28)) == 0 ||
        !WriteAccount(s, path))
        std::abort();
    DiscardWorkFile(s);
    return *fs.Contents(path);
}

// The stream is closed first because open_memstream brings the pointer and the size up to date
// only on a flush or a close. That is also why both come in by reference. The buffer is then freed
// here.
std::string Text(std::FILE* f, char*& text, std::size_t& size) {
    std::fclose(f);
    std::string s(text ? text : "", size);
    std::free(text);
    return s;
}

}  // namespace

// "a", newline, newline, "b" gives three arguments, the middle one empty. One empty argument at
// the very end is dropped, so a closing newline adds nothing and an empty input gives no
// arguments.
std::vector<std::string> CliArgumentsOf(std::span<const unsigned char> input) {
    std::vector<std::string> args(1);
    for (unsigned char c : input) {
        if (c != '\n') {
            args.back().push_back(static_cast<char>(c));
        } else if (args.size() < 64) {
            args.emplace_back();
        } else {
            break;
        }
    }
    if (args.back().empty()) args.pop_back();
    return args;
}

int CheckCliArguments(const std::vector<std::string>& args) {
    const std::string path = Folder() + "/a.kvt";
    // Made on the first call only; later calls copy it and compare with it.
    static const MemoryFileSystem::Data account = MakeAccount(path);

    MemoryFileSystem fs;
    {
        FileHandle f = kNoFile;
        if (fs.Open(path, OpenMode::CreateTruncate, f) != 0 || fs.Write(f, account) != 0 || fs.Close(f) != 0)
            std::abort();
    }
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    if (in < 0 || !out || !err) std::abort();
    // Nothing is caught here, so an exception out of the tool ends the process.
    const int status = cli::RunCli(args, fs, out, err, in);
    ::close(in);
    const std::string printed = Text(out, outText, outSize);
    const std::string said = Text(err, errText, errSize);

    // The replay uses the returned status as an index into three counters, so no other value may
    // get past this check.
    if (status != cli::kExitOk && status != cli::kExitRefused && status != cli::kExitUsage)
        Fault("exit status " + std::to_string(status), args);
    if (status != cli::kExitOk && !printed.empty()) Fault("figures printed by a run that failed", args);
    if (status == cli::kExitUsage &&
        !(said.starts_with("vestora-cli: ") && said.ends_with(cli::UsageText())))
        Fault("a usage error without its line and the usage text: " + said, args);
    if (status == cli::kExitRefused && said.empty()) Fault("a refusal that said nothing", args);
    // A null result, the file being gone, counts as a change too.
    const MemoryFileSystem::Data* after = fs.Contents(path);
    if (!after || *after != account) Fault("the account file changed", args);
    if (fs.Exists(BackupPathFor(path))) Fault("a backup was made", args);
    if (fs.OpenHandles() != 0) Fault("a file was left open", args);
    return status;
}

}  // namespace vestora::fuzz
