// Two programs on one account, each a real process: the second is told at
// opening that the first has the account open (and leaves its backup alone),
// and a save over a file the other program saved meanwhile asks first.
#include "forms/file_commands.h"

#include "model/messages.h"
#include "session.h"
#include "storage/account_file.h"
#include "storage/record_codec.h"
#include "support/scripted_file_dialog.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestora {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::RecordingView;
using testing::ScriptedFileDialog;
using testing::ScriptedPrompt;
using testing::TempDir;
using testing::WriteFileBytes;

// A fixed date keeps the test off the real clock. The two price dates, 30 and 20 days earlier,
// differ so that HasPriceOn can tell whose save a file holds.
const DateSerial kToday = DateSerialFromYMD(2026, 12, 24);
const DateSerial kOthersPrice = kToday - 30;
const DateSerial kMyPrice = kToday - 20;
constexpr int kQuestionYesNo = 32 + 4;
constexpr int kExclamationYesNoCancel = 48 + 3;

// Works in a session of its own, which is gone before a test opens the account. A failed ASSERT
// leaves only this function, and the caller runs on.
void MakeAccountFile(const std::string& path) {
    ScriptedPrompt prompt;
    Session s(prompt);
    s.SetToday(kToday);
    s.work.WorkFileDir = std::filesystem::path(path).parent_path().string();
    ASSERT_TRUE(NewAccount(s));
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = kToday - 800;
    t.FinalExerciseDate = kToday + 3000;
    t.Quantity = 1000;
    t.OptionPrice = Currency::FromDouble(10);
    t.InitialWait = 12;
    t.InitialPercent = 0.25f;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 12;
    t.Description = "Grant";
    ASSERT_GT(AddTransaction(s, t), 0);
    ASSERT_TRUE(WriteAccount(s, path));
}

// Whether the account file at path holds a recorded price dated date.
bool HasPriceOn(const std::string& path, DateSerial date) {
    const Bytes bytes = ReadFileBytes(path);
    // Starts one record in, so the first record is not taken for a transaction, and stops before
    // an incomplete one: of two and a half records only the second is decoded.
    for (std::size_t at = kRecordSize; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        const StoredTransaction s = DecodeRecord(std::span<const unsigned char, kRecordSize>(bytes.data() + at, kRecordSize));
        if (s.Kind == TransKind::Price && s.TransDate == date) return true;
    }
    return false;
}

// The person at the other program says yes to everything.
class YesPrompt final : public Prompt {
public:
    Answer Show(const std::string&, int, const std::string&) override { return Answer::Yes; }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
};

// Another Vestora: a child process that opens the account through the Open
// command and then, for each command byte, records a price and saves ('p')
// or ends ('q'). It answers each command with 'y' or 'n'.
class OtherProgram {
public:
    OtherProgram(const std::string& path, const std::string& workDir) {
        int toChild[2], fromChild[2];
        // After a failed pipe call both descriptors stay -1; poll ignores a negative descriptor,
        // so Opened() returns false once its wait runs out.
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        // The tests start the other program while they have no account open themselves, so the
        // child inherits no open account from this process.
        pid_ = ::fork();
        // The child must close its copy of the command pipe's write end, or it would never read
        // end of file there. Leaving through _exit skips the exit handlers and output buffers
        // copied from the parent.
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::_exit(Run(path, workDir, toChild[0], fromChild[1]));
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        commands_ = toChild[1];
        replies_ = fromChild[0];
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // The child answers 'q' before its session is destroyed, so the reply alone does not show that
    // the account is closed. waitpid returns only when the process is gone.
    ~OtherProgram() {
        if (pid_ > 0) {
            (void)Do('q');
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(commands_);
        ::close(replies_);
    }

    // The account is open there.
    bool Opened() { return Reply() == 'y'; }
    // Replies are unlabelled and arrive in order, so Opened() must have taken the first one;
    // otherwise this call would read the opening's answer as its own.
    bool RecordAndSave() { return Do('p'); }

private:
    static int Run(const std::string& path, const std::string& workDir, int in, int out) {
        YesPrompt prompt;
        Session s(prompt);
        s.SetToday(kToday);
        s.work.WorkFileDir = workDir;
        ScriptedFileDialog dialog;
        FileCommands c(s, dialog);
        const bool opened = c.OpenAccount(path);
        (void)!::write(out, opened ? "y" : "n", 1);
        // The loop also ends when read returns 0, so the child stops if the parent's end of the
        // pipe closes without a 'q'.
        for (char command = 0; ::read(in, &command, 1) == 1 && command != 'q';) {
            const bool done =
                AddRecordedPrice(s, kOthersPrice, Currency::FromDouble(12.5)) != 0 && c.SaveCommand() == 6;
            (void)!::write(out, done ? "y" : "n", 1);
        }
        (void)!::write(out, "y", 1);
        return 0;
    }

    // Returns 0 on a timeout, an error or a closed pipe. The 30 second limit turns a hung child
    // into a failed assertion instead of a hung test.
    char Reply() {
        pollfd p{replies_, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, 30'000) != 1 || ::read(replies_, &c, 1) != 1) return 0;
        return c;
    }
    bool Do(char command) { return ::write(commands_, &command, 1) == 1 && Reply() == 'y'; }

    pid_t pid_ = -1;
    int commands_ = -1;
    int replies_ = -1;
};

// Members are built in declaration order: path needs dir, session needs prompt, and commands needs
// both session and dialog. Reordering them would hand unbuilt objects to the constructors.
class TwoProgramsTest : public ::testing::Test {
protected:
    TwoProgramsTest() : session(prompt), commands(session, dialog) {
        session.SetView(&view);
        session.SetToday(kToday);
        session.startup.StartDir = dir.path().string();
        session.work.WorkFileDir = dir.path().string();
        MakeAccountFile(path);
    }

    // The message goes on after "since ", so the tests compare only its beginning.
    std::string OpenElsewherePrefix() const { return "plan.kvt is open in another Vestora since "; }

    TempDir dir;
    const std::string path = dir / "plan.kvt";
    ScriptedPrompt prompt;
    ScriptedFileDialog dialog;
    RecordingView view;
    Session session;
    FileCommands commands;
};

TEST_F(TwoProgramsTest, OpeningAnAccountOpenInAnotherProgramAsksAndKeepsItsBackup) {
    OtherProgram other(path, dir.path().string());
    ASSERT_TRUE(other.Opened());
    // The backup as the other program's opening made it, marked.
    const std::string backup = dir / "plan.BAK";
    // The bytes differ from a real backup, so a rewrite by the second opening would show. They can
    // be written only after Opened(), when the other program is done with its own opening.
    const Bytes marked(2 * kRecordSize, 0x5A);
    WriteFileBytes(backup, marked);

    prompt.Answering(Answer::No);
    EXPECT_FALSE(commands.OpenAccount(path));
    ASSERT_EQ(prompt.shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a "begins with" check.
    EXPECT_EQ(prompt.shown[0].text.rfind(OpenElsewherePrefix(), 0), 0u) << prompt.shown[0].text;
    EXPECT_EQ(prompt.shown[0].style, kQuestionYesNo);
    EXPECT_FALSE(session.startup.AccountOpen);

    prompt.Answering(Answer::Yes);
    ASSERT_TRUE(commands.OpenAccount(path));
    EXPECT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(ReadFileBytes(backup), marked) << "the other program's backup was rewritten";
    EXPECT_TRUE(prompt.ScriptDone());
}

// The inner block matters: its end runs the destructor, which waits for the other process to exit
// before this one opens the file.
TEST_F(TwoProgramsTest, AnAccountClosedElsewhereOpensWithoutAQuestion) {
    {
        OtherProgram other(path, dir.path().string());
        ASSERT_TRUE(other.Opened());
    }
    ASSERT_TRUE(commands.OpenAccount(path));
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(TwoProgramsTest, SavingOverAFileTheOtherProgramSavedAsksFirst) {
    struct Row {
        const char* name;
        Answer answer;
        bool mineInFile;    // plan.kvt holds this program's price afterwards
        bool othersInFile;  // and the other's
        bool savedAs;       // this program's price went to mine.kvt
    };
    const Row rows[] = {
        {"Save As", Answer::Yes, false, true, true},
        {"Save Anyway", Answer::No, true, false, false},
        {"Cancel", Answer::Cancel, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new file drops the prices saved by the previous row, which would otherwise satisfy or
        // spoil the HasPriceOn checks.
        MakeAccountFile(path);
        std::filesystem::remove(dir / "mine.kvt");
        OtherProgram other(path, dir.path().string());
        ASSERT_TRUE(other.Opened());
        // This answers the question asked at opening because the other program has the account
        // open; the row's own answer is scripted later, for the save.
        prompt.Answering(Answer::Yes);
        ASSERT_TRUE(commands.OpenAccount(path));
        ASSERT_NE(AddRecordedPrice(session, kMyPrice, Currency::FromDouble(13.75)), 0);
        // The other save has to come after this session's opening, so that the file no longer
        // holds what was opened here.
        ASSERT_TRUE(other.RecordAndSave());

        prompt.Answering(row.answer);
        if (row.savedAs) dialog.Accepting(dir / "mine");
        commands.SaveCommand();
        // Messages from earlier rows stay in prompt.shown, so only the last one belongs to this
        // save.
        const testing::ShownMessage& asked = prompt.shown.back();
        EXPECT_EQ(asked.text, MessageWith(kMsgChangedOnDisk, {"plan.kvt"}));
        EXPECT_EQ(asked.style, kExclamationYesNoCancel);
        // A save replaces the whole file and merges nothing: after "Save Anyway" this price is in
        // and the other program's is gone.
        EXPECT_EQ(HasPriceOn(path, kMyPrice), row.mineInFile);
        EXPECT_EQ(HasPriceOn(path, kOthersPrice), row.othersInFile);
        EXPECT_EQ(std::filesystem::exists(dir / "mine.kvt") && HasPriceOn(dir / "mine.kvt", kMyPrice), row.savedAs);
        EXPECT_EQ(session.account.AccountChanged, row.answer == Answer::Cancel);

        // Once saved, the next change saves without a question.
        if (row.answer != Answer::Cancel) {
            const std::size_t before = prompt.shown.size();
            ASSERT_NE(AddRecordedPrice(session, kMyPrice + 1, Currency::FromDouble(14)), 0);
            EXPECT_EQ(commands.SaveCommand(), 6);
            EXPECT_EQ(prompt.shown.size(), before);
        }
        // Closes the account before the next row rewrites the file and forks again.
        commands.EnterNoAccountState();
        EXPECT_TRUE(prompt.ScriptDone());
        EXPECT_TRUE(dialog.ScriptDone());
    }
}

// Removing and rewriting the file makes a new file with equal bytes. No question may follow, so a
// check by file identity or time alone would fail here.
TEST_F(TwoProgramsTest, AFileRewrittenWithTheSameContentsIsNoChange) {
    ASSERT_TRUE(commands.OpenAccount(path));
    const Bytes same = ReadFileBytes(path);
    std::filesystem::remove(path);
    WriteFileBytes(path, same);  // another file, the same records
    ASSERT_NE(AddRecordedPrice(session, kMyPrice, Currency::FromDouble(13.75)), 0);
    EXPECT_EQ(commands.SaveCommand(), 6);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_TRUE(HasPriceOn(path, kMyPrice));
}

}  // namespace
}  // namespace vestora
