// The program itself, run as a person runs it, ended by each stop signal a
// desktop sends (a logout, a shutdown, Ctrl+C): it ends as Exit ends it, and
// the work file of its unchanged account goes with it.
#include "sample_account.h"
#include "session.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestora {
namespace {

using testing::ScriptedPrompt;
using testing::TempDir;

bool HasWorkFile(const TempDir& tmp, const std::string& ending = "") {
    for (const std::string& name : tmp.Names())
        if (name.rfind(kWorkFilePrefix, 0) == 0 && (ending.empty() || name.ends_with(ending))) return true;
    return false;
}

TEST(StopSignals, EachStopSignalEndsTheProgramAndTakesItsUnchangedWorkFile) {
    TempDir home;
    const std::string config = home / "config";
    const std::string runtime = home / "runtime";
    std::filesystem::create_directory(config);
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    // Started before: no first-use pages.
    { std::ofstream(config + "/VESTORA.INI") << "[Vestora]\nFirstUse=1\n"; }
    const std::string account = home / "plan.kvt";
    {
        ScriptedPrompt quiet;
        Session maker(quiet);
        maker.SetToday(DateSerialFromYMD(1996, 6, 1));
        maker.work.WorkFileDir = home.path().string();
        ASSERT_TRUE(sample::WriteSampleAccount(maker, DateSerialFromYMD(1996, 6, 1), account));
    }

    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        TempDir tmp;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.path().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execl(VESTORA_PROGRAM, VESTORA_PROGRAM, "-m", account.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Open once its work file has its note.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!HasWorkFile(tmp, ".note") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool opened = HasWorkFile(tmp, ".note");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, opened ? signal : SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(opened) << "the program never opened the account";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_FALSE(HasWorkFile(tmp)) << "the unchanged account's work file was left";
    }
}

}  // namespace
}  // namespace vestora
