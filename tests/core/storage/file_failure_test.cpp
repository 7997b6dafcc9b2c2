// The storage layer on its own, with no session and no prompt: a failed step
// comes back as one FileFailure, and the only question asked is FileRetry's.
// Then the session's answer and telling of that value (SessionFiles).
#include "storage/file_failure.h"

#include "model/account.h"
#include "model/messages.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"
#include "storage/disk_errors.h"
#include "storage/password.h"
#include "storage/record_edits.h"
#include "storage/work_file.h"
#include "support/account_builder.h"
#include "support/faulty_file_system.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace vestora {
namespace {

using testing::Date;
using testing::ScriptedPrompt;
using testing::TempDir;

// Keeps every failure it is asked about and answers from a list (then no).
class RecordingRetry final : public FileRetry {
public:
    std::vector<FileFailure> asked;
    std::vector<bool> answers;

    bool TryAgain(const FileFailure& failure) override {
        asked.push_back(failure);
        // The failure is recorded first, so asked.size() is the number of this question. With
        // answers {true, true}, questions 1 and 2 read elements 0 and 1, and question 3 fails the
        // size test before any indexing and returns false.
        return asked.size() <= answers.size() && answers[asked.size() - 1];
    }
};

// The state the storage layer works on, without a session.
struct Parts {
    // Members are built in this order and destroyed in reverse: faulty wraps disk, and c is put
    // together from the members above it, so c must stay last.
    TempDir dir;
    PosixFileSystem disk;
    FaultyFileSystem faulty{disk};
    Account account;
    Selection selection;
    WorkFileState work;
    PasswordState password;
    RecordingRetry retry;
    FileContext c{account, selection, work, password, faulty, retry};

    Parts() { work.WorkFileDir = dir.path().string(); }
    // The body runs before any member is destroyed, so the context and the temporary folder still
    // exist while the work file is discarded.
    ~Parts() { DiscardWorkFile(c); }
};

// A record that AddTransaction accepts as it stands; the refusal rows below change its kind, its
// date or the state around it.
Transaction TaxRecord() {
    Transaction t;
    t.Kind = TransKind::Tax;
    t.TransDate = Date(3, 1, 2020);
    t.FedWithheld = 0.25f;
    return t;
}

TEST(FileFailureTest, AFailedWriteComesBackAsOneValue) {
    Parts p;
    ASSERT_TRUE(NewAccount(p.c).ok());
    // Calls are counted from the start, so any write NewAccount made counts too. Had it made 3,
    // this would fail the 4th, which is the first write of AddTransaction.
    p.faulty.FailCall(IoOp::Write, p.faulty.Calls(IoOp::Write) + 1, ENOSPC);
    // Starts at -1 so that the 0 checked below proves the failed call set it.
    std::int16_t slot = -1;
    const FileResult added = AddTransaction(p.c, TaxRecord(), slot);
    ASSERT_FALSE(added.ok());
    const FileFailure& f = added.failure();
    EXPECT_EQ(f.errorNumber, ENOSPC);
    EXPECT_EQ(f.message, kErrDiskFull);
    EXPECT_EQ(f.path, p.work.WorkFileName);
    EXPECT_EQ(f.step, FileStep::Write);
    EXPECT_EQ(f.followUp, 0);
    EXPECT_EQ(slot, 0);
    // Asked once, about the same failure, and nothing changed in memory.
    ASSERT_EQ(p.retry.asked.size(), 1u);
    EXPECT_EQ(p.retry.asked[0].errorNumber, ENOSPC);
    EXPECT_EQ(p.retry.asked[0].step, FileStep::Write);
    EXPECT_EQ(p.account.FirstTrans, 0);
    EXPECT_FALSE(p.account.AccountChanged);
}

TEST(FileFailureTest, RetryRepeatsTheStepUntilItIsGivenUp) {
    Parts p;
    ASSERT_TRUE(NewAccount(p.c).ok());
    // The next two writes fail and both questions are answered yes, so the third attempt goes
    // through. A third question would get no, because the list would be used up.
    p.faulty.FailCall(IoOp::Write, p.faulty.Calls(IoOp::Write) + 1, EIO, 2);
    p.retry.answers = {true, true};
    std::int16_t slot = 0;
    EXPECT_TRUE(AddTransaction(p.c, TaxRecord(), slot).ok());
    EXPECT_GT(slot, 0);
    EXPECT_EQ(p.retry.asked.size(), 2u);
}

TEST(FileFailureTest, RefusalsCarryTheirMessageAndNoErrno) {
    struct Row {
        const char* name;
        bool open;  // a work file first
        Transaction t;
        FileStep step;
        int followUp;
        const char* detail;
    };
    Transaction price = TaxRecord();
    price.Kind = TransKind::Price;
    Transaction badDate = TaxRecord();
    // A date with a fraction is not a whole day, which is enough for the refusal.
    badDate.TransDate = 0.5;
    const Row rows[] = {
        {"no work file", false, TaxRecord(), FileStep::Check, 41, "No work file is open."},
        {"a kind the window cannot add", true, price, FileStep::Check, 41,
         "This kind of transaction cannot be added here."},
        {"a date that is no whole day", true, badDate, FileStep::Check, 41,
         "The date of this transaction is not a whole day of the years 100 to 9999."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Parts p;
        // The first row must be refused for want of a work file; the others need one open so that
        // the record itself is the cause.
        if (row.open) {
            ASSERT_TRUE(NewAccount(p.c).ok());
        }
        std::int16_t slot = 0;
        const FileResult added = AddTransaction(p.c, row.t, slot);
        ASSERT_FALSE(added.ok());
        // Both numbers stay 0 because the refusal comes from a check and not from a failed system
        // call. The reason travels in detail, and TryAgain is not asked, since repeating the step
        // could not help.
        EXPECT_EQ(added.failure().errorNumber, 0);
        EXPECT_EQ(added.failure().message, 0);
        EXPECT_EQ(added.failure().step, row.step);
        EXPECT_EQ(added.failure().followUp, row.followUp);
        EXPECT_EQ(added.failure().detail, row.detail);
        EXPECT_TRUE(p.retry.asked.empty());
    }
}

TEST(FileFailureTest, AFileThatCannotBeOpenedIsFollowedByNotValid) {
    Parts p;
    AccountFileImage file;
    // The folder exists and only the file is missing, which makes ENOENT a file-not-found and not
    // a path error.
    const std::string path = p.dir / "missing.kvt";
    const FileResult loaded = LoadAccountFile(p.c, path, file);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().errorNumber, ENOENT);
    EXPECT_EQ(loaded.failure().message, kErrFileNotFound);
    EXPECT_EQ(loaded.failure().path, path);
    EXPECT_EQ(loaded.failure().step, FileStep::Open);
    // The open error stays the cause; 22 only names the message that follows it.
    EXPECT_EQ(loaded.failure().followUp, 22);
}

// The session's side: what is asked and told for one value.
TEST(SessionFilesTest, AsksForWhatTheBoxKnowsAndTellsTheRest) {
    struct Row {
        const char* name;
        FileFailure failure;
        std::vector<Answer> answers;  // to every box shown
        bool tryAgain;
        std::vector<std::string> shown;  // by TryAgain, then by Tell
    };
    FileFailure full;
    full.errorNumber = ENOSPC;
    full.message = kErrDiskFull;
    full.step = FileStep::Write;
    // File not found has no disk-error box, so TryAgain returns false without asking and it is
    // left to Tell to show something.
    FileFailure unknown;
    unknown.errorNumber = ENOENT;
    unknown.message = kErrFileNotFound;
    unknown.path = "/x/acct.kvt";
    unknown.step = FileStep::Open;
    FileFailure unknownThenNotValid = unknown;
    unknownThenNotValid.followUp = 22;
    // The box has already told the cause, yet follow-up 35 is still shown after Cancel. With
    // followUp 0, as in full, Tell adds nothing.
    FileFailure workFile = full;
    workFile.followUp = 35;
    FileFailure quiet = unknown;
    quiet.followUp = kNoFollowUp;
    // Only the last part of the path is shown, so /x/acct.kvt appears as acct.kvt.
    const std::string notValid = MessageText(22) + "\racct.kvt";
    const Row rows[] = {
        {"retry taken", full, {Answer::Retry}, true, {"Disk is full. Continue?"}},
        {"cancelled", full, {Answer::Cancel}, false, {"Disk is full. Continue?"}},
        {"unknown, told at once", unknown, {Answer::Ok}, false, {MessageText(41) + "\r\n" + PlatformText(ENOENT)}},
        {"unknown, then not valid", unknownThenNotValid, {Answer::Ok}, false, {notValid}},
        {"box, then the work file", workFile, {Answer::Cancel, Answer::Ok}, false,
         {"Disk is full. Continue?", MessageText(35)}},
        {"nobody told", quiet, {}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPrompt prompt;
        for (Answer a : row.answers) prompt.Answering(a);
        Session session(prompt);
        SessionFiles files(session);
        EXPECT_EQ(files.TryAgain(row.failure), row.tryAgain);
        // Tell belongs to a failure that was given up, so a retry that was taken skips it. It
        // returns false even when it shows nothing.
        if (!row.tryAgain) {
            EXPECT_FALSE(files.Tell(row.failure));
        }
        ASSERT_EQ(prompt.shown.size(), row.shown.size());
        for (std::size_t i = 0; i < row.shown.size(); ++i) EXPECT_EQ(prompt.shown[i].text, row.shown[i]);
    }
}

TEST(SessionFilesTest, TellUnshownSaysNothingMoreAfterTheBox) {
    FileFailure f;
    f.errorNumber = ENOSPC;
    f.message = kErrDiskFull;
    f.path = "/x/acct.kvt.new.abc123";
    f.step = FileStep::Write;
    f.followUp = 22;
    ScriptedPrompt prompt;
    Session session(prompt);
    SessionFiles files(session);
    // Disk full has a box, so nothing is shown here even though followUp is 22.
    EXPECT_FALSE(files.TellUnshown(f, "/x/acct.kvt"));
    EXPECT_TRUE(prompt.shown.empty());
    // One the box does not know is named by the operation's own file.
    prompt.Answering(Answer::Ok);
    f.errorNumber = ENOENT;
    f.message = kErrFileNotFound;
    EXPECT_FALSE(files.TellUnshown(f, "/x/acct.kvt"));
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The name comes from the second argument: f.path still ends in .new.abc123, and that
    // temporary name must not reach the user.
    EXPECT_EQ(prompt.shown[0].text, MessageText(22) + "\racct.kvt");
}

}  // namespace
}  // namespace vestora
