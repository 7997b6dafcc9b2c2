// The work file's lock and note, and the left-over work files of programs
// that were killed: found with their notes, never one in use, and deleted.
#include "storage/work_file_recovery.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "storage/memory_file_system.h"
#include "large_account.h"
#include "session.h"
#include "session_files.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestora {
namespace {

namespace fs = std::filesystem;
namespace la = large_account;
using testing::ReadFileBytes;
using testing::ScriptedPrompt;
using testing::TempDir;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A small account file, as the large-account generator plans it.
std::string SmallAccount(const TempDir& dir) {
    la::AccountShape shape;
    shape.name = "small";
    shape.grants = 3;
    shape.exercises = 10;
    shape.taxRecords = 2;
    shape.brokerRecords = 1;
    shape.splits = 1;
    shape.recordedPrices = 5;
    shape.seed = 7;
    const std::string path = dir / "acct.kvt";
    EXPECT_TRUE(la::WriteBytes(path, la::AccountImage(la::PlanAccount(shape))));
    return path;
}

// Ends this process as a kill would: nothing is cleaned up.
void Die() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
}

// Runs body in a child process, which is to end itself with Die while its
// account is open, as a program is killed. False when the child failed first.
bool KilledIn(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool LockedElsewhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

TEST(WorkFileNoteTest, TextReadsBackAndAnythingElseIsRefused) {
    std::string path;
    std::int64_t at = 0;
    const std::string odd = "/tmp/a name\nwith a line break.kvt";
    ASSERT_TRUE(ParseWorkNote(WorkNoteText(odd, 1766000000), path, at));
    EXPECT_EQ(path, odd);
    EXPECT_EQ(at, 1766000000);
    const char* const refused[] = {
        "", "VESTORA WORK FILE NOTE\n", "VESTORA WORK FILE NOTE\nopened \naccount /a.kvt",
        "VESTORA WORK FILE NOTE\nopened 12x\naccount /a.kvt", "VESTORA WORK FILE NOTE\nopened 12\n/a.kvt",
        "KVTRA;1.001", "VESTORA WORK FILE NOTE\nopened 12345678901234567890\naccount /a.kvt",
    };
    for (const char* text : refused) EXPECT_FALSE(ParseWorkNote(text, path, at)) << text;
    static constexpr char kWithNul[] = "VESTORA WORK FILE NOTE\nopened 1\naccount /a\0b";
    EXPECT_FALSE(ParseWorkNote(std::string_view(kWithNul, sizeof kWithNul - 1), path, at));

    // The account file's identity, when the note names it.
    const FileIdentity id{2049, 1234567, 888, 1766000000123456789};
    std::optional<FileIdentity> read;
    ASSERT_TRUE(ParseWorkNote(WorkNoteText(odd, 1766000000, id), path, at, &read));
    EXPECT_EQ(path, odd);
    EXPECT_EQ(read, id);
    ASSERT_TRUE(ParseWorkNote(WorkNoteText(odd, 1766000000), path, at, &read));
    EXPECT_FALSE(read) << "a note of an earlier program has none";
    for (const char* line : {"file 1 2 3\n", "file 1 2 3 4 5\n", "file 1 2 x 4\n", "file 1 2 3 4"}) {
        const std::string text = std::string("VESTORA WORK FILE NOTE\nopened 1\n") + line + "account /a.kvt";
        EXPECT_FALSE(ParseWorkNote(text, path, at, &read)) << line;
    }
}

TEST(WorkFileRecoveryTest, AnOpenAccountsWorkFileIsLockedNotedAndNeverOffered) {
    TempDir accounts;
    TempDir work;
    const std::string account = SmallAccount(accounts);
    ScriptedPrompt prompt;
    Session session(prompt);
    session.work.WorkFileDir = work.path().string();
    const std::int64_t before = Now();
    ASSERT_TRUE(ReadAccount(session, account));
    const std::int64_t after = Now();

    const std::string name = session.work.WorkFileName;
    const std::string note = WorkNoteName(name);
    EXPECT_EQ(session.work.NoteName, note);
    EXPECT_EQ(work.Names(), (std::vector<std::string>{fs::path(name).filename(), fs::path(note).filename()}));
    struct stat st {};
    ASSERT_EQ(::stat(note.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const testing::Bytes text = ReadFileBytes(note);
    std::string from;
    std::int64_t at = 0;
    ASSERT_TRUE(ParseWorkNote(std::string(text.begin(), text.end()), from, at));
    EXPECT_EQ(from, account);
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);

    EXPECT_TRUE(LockedElsewhere(name));
    // Neither this session nor another one sees it as left over.
    EXPECT_TRUE(FindLeftOverWorkFiles(session).empty());
    ScriptedPrompt otherPrompt;
    Session other(otherPrompt);
    other.work.WorkFileDir = work.path().string();
    EXPECT_TRUE(FindLeftOverWorkFiles(other).empty());
    LeftOverWorkFile live;
    live.WorkFileName = name;
    EXPECT_FALSE(DeleteLeftOverWorkFile(other, live));

    // Closing the account takes both files.
    DiscardWorkFile(session);
    EXPECT_TRUE(work.Names().empty());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(WorkFileRecoveryTest, KilledProgramsWorkFilesAreFoundWithTheirNotesAndDeleted) {
    TempDir accounts;
    TempDir work;
    const std::string account = SmallAccount(accounts);
    const std::int64_t before = Now();

    // A program killed with an opened account it had changed, and one killed
    // with a new account it never saved.
    ASSERT_TRUE(KilledIn([&] {
        ScriptedPrompt prompt;
        Session session(prompt);
        session.work.WorkFileDir = work.path().string();
        if (ReadAccount(session, account) && AddRecordedPrice(session, 45000, Currency::FromDouble(12.5)) != 0) Die();
        return false;
    }));
    ASSERT_TRUE(KilledIn([&] {
        ScriptedPrompt prompt;
        Session session(prompt);
        session.work.WorkFileDir = work.path().string();
        if (NewAccount(session)) Die();
        return false;
    }));
    // Not work files of this user's killed programs.
    testing::WriteFileBytes(work / "KVTRAshort", {1});
    testing::WriteFileBytes(work / "KVTRA123456.note", {1});
    fs::create_symlink(account, work / "KVTRAlink00");
    // One in use by a running program.
    ScriptedPrompt prompt;
    Session running(prompt);
    running.work.WorkFileDir = work.path().string();
    ASSERT_TRUE(NewAccount(running));

    ScriptedPrompt lookPrompt;
    Session look(lookPrompt);
    look.work.WorkFileDir = work.path().string();
    const std::vector<LeftOverWorkFile> found = FindLeftOverWorkFiles(look);
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(work.Names());
    const LeftOverWorkFile* withNote = found[0].NoteName.empty() ? &found[1] : &found[0];
    const LeftOverWorkFile* without = withNote == &found[0] ? &found[1] : &found[0];
    EXPECT_EQ(withNote->AccountPath, account);
    ASSERT_TRUE(withNote->OpenedAt.has_value());
    EXPECT_GE(*withNote->OpenedAt, before);
    EXPECT_EQ(withNote->NoteName, WorkNoteName(withNote->WorkFileName));
    // The change made before the kill is in the work file: the header, the
    // account's records and the new price.
    EXPECT_GE(ReadFileBytes(withNote->WorkFileName).size(), fs::file_size(account) + kRecordSize);
    EXPECT_TRUE(without->AccountPath.empty());
    EXPECT_FALSE(without->OpenedAt.has_value());
    EXPECT_TRUE(without->NoteName.empty());
    EXPECT_GE(without->ModifiedAt, before);
    for (const LeftOverWorkFile& f : found) EXPECT_NE(f.WorkFileName, running.work.WorkFileName);
    // Looking changed nothing: each is still there, and still free.
    EXPECT_EQ(FindLeftOverWorkFiles(look), found);

    for (const LeftOverWorkFile& f : found) EXPECT_TRUE(DeleteLeftOverWorkFile(look, f));
    EXPECT_TRUE(FindLeftOverWorkFiles(look).empty());
    std::vector<std::string> kept = {"KVTRA123456.note", "KVTRAlink00", "KVTRAshort",
                                     fs::path(running.work.WorkFileName).filename()};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(work.Names(), kept);
    EXPECT_TRUE(fs::exists(account));
    EXPECT_TRUE(lookPrompt.shown.empty());
}

TEST(WorkFileRecoveryTest, AWorkFileInMemoryLeavesNothingOnTheDisk) {
    TempDir accounts;
    TempDir work;
    const std::string account = SmallAccount(accounts);
    MemoryFileSystem memory;
    ScriptedPrompt prompt;
    Session session(prompt);
    session.work.Files = &memory;
    session.work.WorkFileDir = work.path().string();
    ASSERT_TRUE(ReadAccount(session, account));
    ASSERT_NE(AddRecordedPrice(session, 45000, Currency::FromDouble(12.5)), 0);
    EXPECT_TRUE(work.Names().empty());
    EXPECT_EQ(memory.Names(), (std::vector<std::string>{session.work.WorkFileName, session.work.NoteName}));
    EXPECT_TRUE(FindLeftOverWorkFiles(session).empty());
    // The account is read from the disk and saved to it all the same.
    ASSERT_TRUE(WriteAccount(session, accounts / "saved.kvt"));
    EXPECT_EQ(fs::file_size(accounts / "saved.kvt"), fs::file_size(account) + kRecordSize);
    DiscardWorkFile(session);
    EXPECT_TRUE(memory.Names().empty());
    EXPECT_EQ(memory.OpenHandles(), 0u);
}

}  // namespace
}  // namespace vestora
