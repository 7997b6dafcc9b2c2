// A program killed while it saves the largest account: at every point of the
// save the file is the old one or the new one, whole, and nothing named is
// left beside it; the killed program's work file is found with its note and
// deleted.
#include "forms/file_commands.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "storage/file_layer.h"
#include "storage/work_file_recovery.h"
#include "large_account.h"
#include "session.h"
#include "session_files.h"
#include "support/faulty_file_system.h"
#include "support/scripted_file_dialog.h"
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

// ---- Kills at the named steps of a Save ------------------------------------------------------

// A program that opens the account through the Open command, records a
// price and saves, with calls of the file layer counted from the save on.
struct SavingProgram {
    SavingProgram(const std::string& workDir) : faulty(disk), session(prompt), commands(session, dialog) {
        session.SetFileSystem(faulty);
        session.SetView(&view);
        session.work.WorkFileDir = workDir;
        commands.SetWorkFileNote(NoteWorkFileOnDisk);
    }
    bool OpenAndChange(const std::string& path) {
        return commands.OpenAccount(path) && AddRecordedPrice(session, kPriceDate, kPrice) != 0;
    }
    PosixFileSystem disk;
    FaultyFileSystem faulty;
    ScriptedPrompt prompt;
    testing::ScriptedFileDialog dialog;
    testing::RecordingView view;
    Session session;
    FileCommands commands;
};

TEST(SaveKillTest, AKillAtEachStepOfASaveLeavesTheChangeOnceAndTheNameAlways) {
    TempDir dir;
    TempDir work;
    const std::string path = dir / "acct.kvt";
    const Bytes old = la::AccountImage(la::PlanAccount(la::LargeShape()));

    // How many calls of each class a save makes, from a save run to its end.
    int calls[static_cast<int>(IoOp::Close) + 1] = {};
    {
        WriteFileBytes(path, old);
        SavingProgram dry(work.path().string());
        ASSERT_TRUE(dry.OpenAndChange(path));
        dry.faulty.Reset();
        ASSERT_EQ(dry.commands.SaveCommand(), SaveAnswer::Saved);
        for (int op = 0; op <= static_cast<int>(IoOp::Close); ++op) calls[op] = dry.faulty.Calls(static_cast<IoOp>(op));
        dry.commands.EnterNoAccountState();
    }
    auto last = [&](IoOp op, int before = 0) { return calls[static_cast<int>(op)] - before; };

    struct Row {
        const char* step;
        IoOp op;
        int nth;
        bool accountIsNew;  // the rename had been made: nothing is left to recover
    };
    const Row rows[] = {
        {"the new file's sync", IoOp::SyncFile, 1, false},
        {"between the new file's naming and its rename", IoOp::Rename, last(IoOp::Rename, 1), false},
        {"the folder's sync after the rename", IoOp::SyncDir, 1, true},
        {"the new note's creation", IoOp::Open, last(IoOp::Open), true},
        {"the new note's writing", IoOp::Write, last(IoOp::Write), true},
        {"the new note's rename", IoOp::Rename, last(IoOp::Rename), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        WriteFileBytes(path, old);
        std::filesystem::remove(dir / "acct.BAK");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SavingProgram killed(work.path().string());
            if (!killed.OpenAndChange(path)) ::_exit(1);
            killed.faulty.Reset();
            killed.faulty.KillAtCall(row.op, row.nth);
            (void)killed.commands.SaveCommand();
            ::_exit(2);  // the kill never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the program was not killed at that step: " << status;

        EXPECT_EQ(ReadFileBytes(path) == old, !row.accountIsNew);

        // The next opening removes what the killed save left beside the file.
        {
            ScriptedPrompt prompt;
            Session next(prompt);
            next.work.WorkFileDir = work.path().string();
            ASSERT_TRUE(ReadAccount(next, path));
            EXPECT_EQ(dir.Names(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
            DiscardWorkFile(next);
        }

        // The work file is found with its account's name, and offered only
        // when it holds what the account file does not.
        {
            ScriptedPrompt prompt;
            Session look(prompt);
            look.work.WorkFileDir = work.path().string();
            const std::vector<LeftWorkFile> left = FindLeftWorkFilesOnDisk(look);
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].accountPath, path) << "the note lost the account's name";
            EXPECT_EQ(left[0].holdsChanges, !row.accountIsNew);
            EXPECT_FALSE(AccountChangedSince(left[0]) && !row.accountIsNew) << "the file it came from counts as changed";

            testing::ScriptedFileDialog dialog;
            FileCommands commands(look, dialog);
            if (!row.accountIsNew) prompt.Answering(Answer::Yes);
            EXPECT_EQ(commands.OfferRecovery(FindLeftWorkFilesOnDisk), !row.accountIsNew);
            EXPECT_EQ(prompt.shown.size(), row.accountIsNew ? 0u : 1u) << "more than the recovery question";
            if (!row.accountIsNew) {
                EXPECT_TRUE(look.account.AccountChanged);
                EXPECT_EQ(look.file.SavedName, "acct.kvt");
                EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
                EXPECT_NE(ReadFileBytes(path), old) << "the change was not recovered";
            }
            commands.EnterNoAccountState();
        }
        EXPECT_TRUE(work.Names().empty());
    }
}

}  // namespace
}  // namespace vestora
