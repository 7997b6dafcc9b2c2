// vestora-cli given an account that is not a regular file, and stopped by a
// signal: it must never wait for ever, and an interrupted run ends with 130,
// prints no figures and leaves no work file and no backup behind.
#include "large_account.h"
#include "model/account.h"
#include "forms/passwd.h"
#include "storage/record_codec.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestora {
namespace {

namespace fs = std::filesystem;
namespace la = large_account;
using testing::TempDir;

constexpr auto kDeadline = std::chrono::seconds(20);

// ---- A run of the tool that a test can stop ---------------------------------------------------

struct StoppedRun {
    bool ended = false;       // false: killed at the deadline
    bool bySignal = false;    // ended by a signal's default action
    int status = -1;          // the exit status when it exited
    std::string out;
    std::string err;
};

// True once the process has a handler of its own for SIGHUP, the last of the
// stop signals the tool installs, first thing: a signal sent before would end
// it unhandled.
bool CatchesInterrupts(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        return (caught >> (SIGHUP - 1)) & 1;
    }
    return false;
}

// Runs vestora-cli with args in cwd, TMPDIR tmp and standard input a pipe
// that is never written (nor closed, while the run lasts). When signal is not
// 0 it is sent once the tool catches interrupts and delay has passed (or, when
// waitFor is not empty, once that text has appeared on standard error).
StoppedRun RunAndStop(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmp, int signal = 0,
                      std::chrono::microseconds delay = {}, const std::string& waitFor = {}) {
    std::vector<std::string> withToday = args;
    withToday.insert(withToday.begin(), {"--today", "06/15/2025"});
    testing::ToolProcess tool = testing::StartTool(VESTORA_CLI, withToday, cwd.string(), tmp.string());
    StoppedRun run;
    if (tool.pid < 0) return run;

    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    bool sent = signal == 0;
    if (!sent && waitFor.empty()) {
        while (!CatchesInterrupts(tool.pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(delay);
        kill(tool.pid, signal);
        sent = true;
    }
    run.ended = testing::CollectOutput(tool, run.out, run.err, deadline, [&](const std::string& err) {
        if (!sent && err.find(waitFor) != std::string::npos) {
            kill(tool.pid, signal);
            sent = true;
        }
    });
    int wstatus = 0;
    waitpid(tool.pid, &wstatus, 0);
    close(tool.in);
    run.bySignal = WIFSIGNALED(wstatus);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        default: return "?";
    }
}

// ---- The accounts --------------------------------------------------------------------------------

void WriteImage(const fs::path& path, const std::vector<unsigned char>& image) {
    ASSERT_TRUE(la::WriteBytes(path.string(), image));
}

// The medium account: large enough that a status takes a while to open.
const std::vector<unsigned char>& MediumImage() {
    static const std::vector<unsigned char> image = la::AccountImage(la::PlanAccount(la::MediumShape()));
    return image;
}

// The medium account with a file password, so that the tool waits for it.
std::vector<unsigned char> LockedImage() {
    std::vector<unsigned char> image = MediumImage();
    const std::span<unsigned char, kRecordSize> header(image.data(), kRecordSize);
    StoredTransaction h = DecodeRecord(header);
    WritePasswordArea(h.Description, MakePasswordArea("correct horse"));
    EncodeRecord(h, header);
    return image;
}

class CliStops : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(tmp()); }

    // No run leaves a work file, a backup or anything else behind.
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(tmp())) ADD_FAILURE() << "left behind: " << entry.path();
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.path().extension() == ".BAK") ADD_FAILURE() << "a backup: " << entry.path();
    }

    fs::path dir() const { return dir_.path(); }
    fs::path tmp() const { return dir_.path() / "tmp"; }

    TempDir dir_;
};

// ---- What is not a regular file ------------------------------------------------------------------

// A FIFO given as the account once held the tool in open() for ever.
TEST_F(CliStops, AnAccountThatIsNotARegularFileIsRefusedAtOnce) {
    for (const testing::SpecialFile& special : testing::SpecialFiles()) {
        const std::string name = special.kind + ".kvt";
        ASSERT_TRUE(special.make((dir() / name).string())) << name;
        for (const char* command : {"status", "list", "check"}) {
            SCOPED_TRACE(std::string(command) + " " + name);
            const StoppedRun run = RunAndStop({command, name}, dir(), tmp());
            ASSERT_TRUE(run.ended) << "the tool hung";
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("This is not a valid file.\n" + name), std::string::npos) << run.err;
        }
    }
}

// ---- Signals ----------------------------------------------------------------------------------------

// Blocked on the password, which never comes: each signal that asks the tool
// to stop ends it with 130, its handler having run (SIGQUIT once dumped core
// and left the tool's files behind).
TEST_F(CliStops, EachStopSignalEndsAToolWaitingForThePassword) {
    WriteImage(dir() / "locked.kvt", LockedImage());
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(SignalName(signal));
        const StoppedRun run =
            RunAndStop({"status", "locked.kvt"}, dir(), tmp(), signal, {}, "Type the file password");
        ASSERT_TRUE(run.ended) << "the tool did not stop";
        EXPECT_FALSE(run.bySignal) << "ended by the signal itself";
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A signal at any moment of a status on the medium account: either the run
// was complete (exit 0, its figures) or it stops with 130 and no figures at
// all; the work file never stays.
TEST_F(CliStops, AnInterruptAtAnyMomentPrintsNoFiguresAndLeavesNothing) {
    WriteImage(dir() / "medium.kvt", MediumImage());
    const auto start = std::chrono::steady_clock::now();
    const StoppedRun whole = RunAndStop({"status", "medium.kvt"}, dir(), tmp());
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_NE(whole.out.find("net:"), std::string::npos);

    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    constexpr int kTrials = 48;
    int stopped = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const int signal = signals[trial % 4];
        const auto delay = length * trial / kTrials;
        SCOPED_TRACE(std::string(SignalName(signal)) + " after " + std::to_string(delay.count()) + " us");
        const StoppedRun run = RunAndStop({"status", "medium.kvt"}, dir(), tmp(), signal, delay);
        ASSERT_TRUE(run.ended) << "the tool did not stop";
        if (run.bySignal) {
            // A signal that beats the tool's own start (a loaded machine) ends
            // it before it has made or printed anything.
            EXPECT_EQ(run.out, "") << "ended by the signal itself after printing";
        } else if (run.status == 130) {
            ++stopped;
            EXPECT_EQ(run.out, "") << "figures printed by an interrupted run";
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, whole.out);
        }
        for (const auto& entry : fs::directory_iterator(tmp())) ADD_FAILURE() << "left behind: " << entry.path();
    }
    // The first delays put the signal well inside the run (the length
    // measured includes starting the tool, so the last ones may come after).
    EXPECT_GE(stopped, kTrials / 8);
}

// A long command: a grid of 101 prices at 4,000 dates of all 200 grants of
// the large account takes most of a minute. A stop signal a little after the
// start ends it with 130 and nothing printed, long before that (the time it
// may take is the tool benchmark's).
TEST_F(CliStops, AStopSignalEndsALongCommandBeforeItsEnd) {
    ASSERT_TRUE(la::WriteBytes((dir() / "large.kvt").string(), la::AccountImage(la::PlanAccount(la::LargeShape()))));
    std::vector<std::string> args = {"grid", "large.kvt", "--step", "1", "--steps", "50"};
    for (int k = 0; k < 4000; ++k)
        args.insert(args.end(), {"--date", std::to_string(1 + k % 12) + "/15/" + std::to_string(2010 + k % 15)});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(SignalName(signal));
        const StoppedRun run = RunAndStop(args, dir(), tmp(), signal, std::chrono::milliseconds(300));
        ASSERT_TRUE(run.ended) << "the tool did not stop";
        EXPECT_FALSE(run.bySignal) << "ended by the signal itself";
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace vestora
