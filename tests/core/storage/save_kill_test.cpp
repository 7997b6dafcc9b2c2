// A program killed while it saves the largest account: at every point of the
// save the file is the old one or the new one, whole, and nothing named is
// left beside it; the killed program's work file is found with its note and
// deleted.
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "storage/file_layer.h"
#include "storage/work_file_recovery.h"
#include "large_account.h"
#include "session.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestora {
namespace {

namespace la = large_account;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::ScriptedPrompt;
using testing::TempDir;
using testing::WriteFileBytes;

using Clock = std::chrono::steady_clock;

// The change saved: one recorded price more.
constexpr DateSerial kPriceDate = 45000;
const Currency kPrice = Currency::FromDouble(31.25);

// Opens the account, changes it and saves it, as the person would. When
// ready is a descriptor, a byte is written to it just before the save.
bool OpenChangeSave(Session& session, const std::string& path, int ready = -1) {
    if (!ReadAccount(session, path) || AddRecordedPrice(session, kPriceDate, kPrice) == 0) return false;
    if (ready >= 0 && ::write(ready, "s", 1) != 1) return false;
    return WriteAccount(session, path);
}

// Waits for one byte on fd; false when none came in time.
bool WaitForByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60'000) != 1) return false;
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

TEST(SaveKillTest, AKilledSaveLeavesTheOldFileOrTheNewOneAndNoNamedTemporaryFile) {
    TempDir dir;
    TempDir work;
    const std::string path = dir / "acct.kvt";
    const Bytes old = la::AccountImage(la::PlanAccount(la::LargeShape()));
    WriteFileBytes(path, old);

    // The new file, and how long a save of it takes here.
    Bytes fresh;
    Clock::duration saving{};
    {
        TempDir copy;
        WriteFileBytes(copy / "acct.kvt", old);
        ScriptedPrompt prompt;
        Session session(prompt);
        session.work.WorkFileDir = copy.path().string();
        ASSERT_TRUE(ReadAccount(session, copy / "acct.kvt"));
        ASSERT_NE(AddRecordedPrice(session, kPriceDate, kPrice), 0);
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(WriteAccount(session, copy / "acct.kvt"));
        saving = Clock::now() - start;
        fresh = ReadFileBytes(copy / "acct.kvt");
        DiscardWorkFile(session);
    }
    ASSERT_NE(fresh, old);

    // Kill points spread from the start of the save to past its end (a
    // child saves more slowly than this process did).
    constexpr int kKills = 30;
    int sawOld = 0, sawNew = 0, leftNamed = 0;
    for (int k = 0; k < kKills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        WriteFileBytes(path, old);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            ScriptedPrompt prompt;
            Session session(prompt);
            session.work.WorkFileDir = work.path().string();
            const bool saved = OpenChangeSave(session, path, pipeFds[1]);
            // Ends as a kill would, whatever the parent managed: no clean-up.
            ::_exit(saved ? 0 : 1);
        }
        ::close(pipeFds[1]);
        ASSERT_TRUE(WaitForByte(pipeFds[0])) << "the child never reached its save";
        ::close(pipeFds[0]);
        // The last save runs to its end, as most saves do.
        if (k + 1 < kKills) {
            std::this_thread::sleep_for(saving * 2 * k / kKills);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the save failed";

        const Bytes now = ReadFileBytes(path);
        ASSERT_TRUE(now == old || now == fresh) << "the file is neither the old one nor the new one";
        ++(now == old ? sawOld : sawNew);
        for (const std::string& name : dir.Names()) {
            if (name == "acct.kvt" || name == "acct.BAK") continue;
            // Only a kill between the naming of the new file and its rename
            // leaves a name, a moment of two system calls: that file is the
            // whole new one, and the next save removes it.
            ASSERT_TRUE(IsSaveTempName(name, "acct.kvt")) << name;
            EXPECT_TRUE(ReadFileBytes(dir / name) == fresh) << name << " is a partial file";
            ++leftNamed;
        }

        // The killed program's work file is free, says where it came from,
        // and goes.
        ScriptedPrompt prompt;
        Session look(prompt);
        look.work.WorkFileDir = work.path().string();
        const std::vector<LeftOverWorkFile> left = FindLeftOverWorkFiles(look);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].AccountPath, path);
        EXPECT_TRUE(DeleteLeftOverWorkFile(look, left[0]));
        EXPECT_TRUE(work.Names().empty());
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    EXPECT_LE(leftNamed, 1) << "names were left by more than the moment before a rename";

    // The next save leaves nothing but the account and its backup.
    ScriptedPrompt prompt;
    Session session(prompt);
    session.work.WorkFileDir = work.path().string();
    WriteFileBytes(path, old);
    ASSERT_TRUE(OpenChangeSave(session, path));
    EXPECT_TRUE(ReadFileBytes(path) == fresh);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
    std::printf("%d kills over a save of %.1f ms: %d left the old file, %d the new one\n", kKills,
                std::chrono::duration<double, std::milli>(saving).count(), sawOld, sawNew);
}

}  // namespace
}  // namespace vestora
