/*
 * Drives the file commands of an account program (open, new, save, save as, print to file, exit,
 * password and crash recovery) against real files in a temporary folder. A test first queues
 * answers in a scripted prompt and a scripted file dialog, then calls a command, then checks the
 * session's state, the messages shown, the recorded window and the bytes on disk. The fixture
 * joins these parts and fails a test whose queued answers were not used up. Disk failures come
 * from a layer over the real file system that fails chosen calls. Left-over work files come from
 * copies, from sessions abandoned half way or from a forked process that is killed, and a second
 * running program is a child process steered through pipes.
 */
#include "forms/file_commands.h"

#include "forms/main_figures.h"
#include "model/messages.h"
#include "forms/small_dialogs.h"
#include "model/account.h"
#include "reports/export.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "storage/file_layer.h"
#include "storage/record_codec.h"
#include "support/scripted_file_dialog.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>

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

// A fixed date handed to sessions through SetToday. Record dates are given relative to it, so a
// grant at kToday - 800 lies in the past whatever day the tests run.
const DateSerial kToday = DateSerialFromYMD(2026, 12, 24);

// The message texts are spelled out here instead of being taken from the program's own table, so a
// changed wording makes the tests fail.
const std::string kSaveQuestion = "Do you want to save the current file?";
// The full path of the file follows this text directly, as in kExists + P("keep.kvt"), so the
// space at its end is part of the comparison.
const std::string kExists =
    "This file already exists.  Choose OK to overwrite the file or Cancel to keep the existing file: ";
const std::string kMissing = "This file doesn't exist. Choose File, then New to create a new file.\r\n\r\n";
const std::string kNotValid = "This is not a valid file.";
// A box style is the sum of an icon and a set of buttons: 32 for the question mark plus 3 for Yes,
// No and Cancel gives 35. The styles below are built the same way, and a style of 48 alone has
// just an OK button.
constexpr int kQuestionYesNoCancel = 32 + 3;
constexpr int kInfoOkCancel = 64 + 1;
constexpr int kWarningOk = 48;

// The grant starts on the given date and its final exercise date lies 3650 later, so one dated
// kToday - 800 still has 2850 left at kToday and has not run out in any test. Tests tell accounts
// apart by the quantity.
Transaction GrantRecord(DateSerial date, std::int32_t quantity = 1000, double price = 10) {
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = date;
    t.GrantDate = date;
    t.FinalExerciseDate = date + 3650;
    t.Quantity = quantity;
    t.OptionPrice = Currency::FromDouble(price);
    t.InitialWait = 12;
    t.InitialPercent = 0.25f;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 12;
    t.Description = "Grant";
    return t;
}

// The estimated rate is kept 0.05 above the withheld one, so 0.2 gives 0.25 and the two fields
// differ in the stored record. A test that reads FedWithheld back would notice if they were
// swapped.
Transaction TaxRecord(DateSerial date, float fed) {
    Transaction t;
    t.Kind = TransKind::Tax;
    t.TransDate = date;
    t.FedWithheld = fed;
    t.FedEstimated = fed + 0.05f;
    return t;
}

// An account file with a grant of quantity options (and a password when one
// is given), saved as the program saves one.
void MakeAccountFile(const std::string& path, std::int32_t quantity = 1000, const std::string& password = "") {
    // A session and a prompt of its own, gone when the function returns, so that making a file
    // neither uses up the fixture's queued answers nor touches its open account.
    ScriptedPrompt prompt;
    Session s(prompt);
    s.SetToday(kToday);
    // The work file is put beside the account file, inside the test's own folder, so nothing is
    // written to a shared temporary folder.
    s.work.WorkFileDir = std::filesystem::path(path).parent_path().string();
    // A failed ASSERT here returns from this helper only. The calling test goes on and then
    // usually fails at its first attempt to open the file.
    ASSERT_TRUE(NewAccount(s));
    ASSERT_GT(AddTransaction(s, GrantRecord(kToday - 800, quantity)), 0);
    if (!password.empty()) {
        // With RequestPassword set, WriteAccount asks for the password and for its repetition, so
        // the same text is queued twice before the write. ScriptDone below then shows that both
        // were really asked for.
        s.password.RequestPassword = true;
        prompt.TypingPassword(password).TypingPassword(password);
    }
    ASSERT_TRUE(WriteAccount(s, path));
    EXPECT_TRUE(prompt.ScriptDone());
}

// An account file read back as the program would read it today.
struct Reopened {
    // The result is stored in ok for the test to assert. The password has to be queued before
    // ReadAccount, because the question comes up inside that call; without a password an
    // unexpected question shows up in p.
    explicit Reopened(const std::string& path, const std::string& password = "") {
        s.SetToday(kToday);
        if (!password.empty()) p.TypingPassword(password);
        ok = ReadAccount(s, path);
    }
    // The prompt is declared before the session because the session is built on a reference to it.
    // Members are built in this order and destroyed in reverse, so the prompt outlives its user.
    ScriptedPrompt p;
    Session s{p};
    bool ok = false;
};

// Gives -1 for an account without a grant, a quantity that no test uses, so a comparison fails
// cleanly instead of indexing into an empty account.
std::int32_t GrantQuantity(const Session& s) {
    const Account& a = s.account;
    if (a.GrantCount() < 1) return -1;
    // GrantIndex yields the position of the first grant's record in Transactions; the cast only
    // fits it to the container's index type.
    return a.Transactions[static_cast<std::size_t>(a.GrantIndex(1, 1))].Quantity;
}

// The base of most tests here. Each test gets a fresh folder, session and set of scripts, and the
// destructor adds a check to every test: an answer that is still queued means that an expected
// question or dialog did not come up.
class FileCommandsTest : public ::testing::Test {
protected:
    // Calls to files go through faulty to the real disk, and fail only where a test asks for it
    // with FailCall.
    FileCommandsTest() : faulty(disk), session(prompt), commands(session, dialog) {
        session.SetFileSystem(faulty);
        session.SetView(&view);
        session.SetToday(kToday);
        // The start folder, the work files and the account files share one folder. That lets
        // WorkFiles see what a command leaves behind, and lets a start file without a folder be
        // found.
        session.startup.StartDir = dir.path().string();
        session.work.WorkFileDir = dir.path().string();
        // Instead of writing a note, the hook records the path it was told. An empty string in the
        // list stands for a work file whose account has no file name yet.
        commands.SetWorkFileNote([this](Session&, const std::string& path) { notes.push_back(path); });
    }
    ~FileCommandsTest() override {
        EXPECT_TRUE(prompt.ScriptDone()) << "the prompt's script was not used up";
        EXPECT_TRUE(dialog.ScriptDone()) << "the file dialog's script was not used up";
    }

    std::string P(const std::string& name) const { return dir / name; }

    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test that does not scan the rest of the name.
    std::vector<std::string> NamesStartingWith(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const std::string& n : dir.Names())
            if (n.rfind(prefix, 0) == 0) names.push_back(n);
        return names;
    }
    // The work files, without the notes beside them.
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        // A note shares the prefix of the work file it belongs to, so the ending has to be checked
        // too, or each open account would count twice.
        for (const std::string& n : NamesStartingWith(kWorkFilePrefix))
            if (!n.ends_with(".note")) names.push_back(n);
        return names;
    }

    // Opens an account file through the command, by its name.
    void Open(const std::string& name) {
        // A name that is not empty goes straight to the file without the dialog, so this helper
        // needs nothing queued for a sound file without a password. A changed account must have
        // its save question answered first, as the callers do.
        ASSERT_TRUE(commands.OpenAccount(P(name)));
        ASSERT_TRUE(session.startup.AccountOpen);
    }

    // A new account with one grant, not saved yet.
    void MakeUntitled() {
        // This is the plain session function, not the New command: it makes the empty account and
        // its work file but opens no windows and marks nothing as open.
        ASSERT_TRUE(NewAccount(session));
        ASSERT_GT(AddTransaction(session, GrantRecord(kToday - 400, 500)), 0);
        // Set by hand because the calls above leave it clear. Without it the account would count
        // as no account, and the commands would neither ask to save it nor offer Save As.
        session.startup.AccountUntitled = true;
    }

    // Adds a tax record dated ten before today. That sets AccountChanged and makes CurTaxTrans
    // nonzero, which later checks use to see whether the change reached a file.
    void Change() { ASSERT_GT(AddTransaction(session, TaxRecord(kToday - 10, 0.2f)), 0); }

    ::testing::AssertionResult NoAccount() {
        // Checks every trace that an account can leave: the flags, the saved name, the password,
        // the work file, the records and the window. It stops at the first one still there and
        // names it, so a failure says what was not cleared.
        const StartupState& s = session.startup;
        if (s.AccountOpen || s.AccountUntitled) return ::testing::AssertionFailure() << "an account is marked open";
        if (session.account.AccountChanged) return ::testing::AssertionFailure() << "AccountChanged is set";
        if (!session.file.SavedName.empty() || !session.file.SavedPath.empty())
            return ::testing::AssertionFailure() << "the saved name is " << session.file.SavedName;
        if (session.password.HasPassword) return ::testing::AssertionFailure() << "HasPassword is set";
        // Both sides are checked: the session must not be able to write to a work file any more,
        // and none may be left in the folder, where the next start would find it.
        if (WorkFileUsable(session.work) || !WorkFiles().empty())
            return ::testing::AssertionFailure() << "a work file is left";
        if (session.account.GrantCount() != 0 || session.account.FirstTrans != 0)
            return ::testing::AssertionFailure() << "the account is not empty";
        if (view.commandsEnabled != false) return ::testing::AssertionFailure() << "the commands are enabled";
        // The last status tells what the figures show: 1 is the blank state, 2 is the state after
        // an account was opened.
        if (view.LastStatus() != 1) return ::testing::AssertionFailure() << "the figures are not blank";
        if (view.Title() != "Vestora") return ::testing::AssertionFailure() << "the title is " << view.Title();
        return ::testing::AssertionSuccess();
    }

    // The order of these members matters. The session is built on prompt and is given faulty and
    // view, faulty is built on disk, and commands refers to session and dialog, so each comes
    // after what it uses. The folder comes first and goes last, since the session's work file lies
    // in it.
    TempDir dir;
    ScriptedPrompt prompt;
    ScriptedFileDialog dialog;
    RecordingView view;
    PosixFileSystem disk;
    FaultyFileSystem faulty;
    Session session;
    FileCommands commands;
    std::vector<std::string> notes;  // what the work file's note was told
};

// ---- The file dialog ------------------------------------------------------------------

TEST_F(FileCommandsTest, DialogSetUpPerOperation) {
    struct Case { FileOp op; const char* title; const char* filter; };
    const Case cases[] = {
        {FileOp::Open, "File Open", "*.kvt"},
        {FileOp::SaveAs, "File Save As", "*.kvt"},
        {FileOp::Print, "File Print", "*.csv"},
    };
    // Each operation is tried twice: without a FilePath, where the start folder is used, and with
    // one, where that folder wins.
    for (const Case& c : cases) {
        session.file.FilePath = "";
        FileDialogRequest r = FileDialogRequestFor(session, c.op);
        EXPECT_EQ(r.op, c.op);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.filter, c.filter);
        EXPECT_EQ(r.folder, session.startup.StartDir) << "no FilePath: the start folder";
        EXPECT_EQ(r.selection, "");
        // The stored path ends in a slash, but the dialog is given the folder without it.
        session.file.FilePath = "/home/me/plans/";
        EXPECT_EQ(FileDialogRequestFor(session, c.op).folder, "/home/me/plans");
    }
    // The root is the exception: dropping its slash would leave an empty folder, which would read
    // as no folder at all.
    session.file.FilePath = "/";
    EXPECT_EQ(FileDialogRequestFor(session, FileOp::Open).folder, "/");
}

// The text is cut after its last slash and only the part behind it is searched for a dot.
// "v1.2/plan" gives the folder "v1.2/" and the name "plan", which has no dot and becomes
// "plan.kvt". "sample." has one and stays as it is, and an empty name gets no extension. Text
// without a slash is given the start folder, with a slash added.
TEST(SplitWithExtension, TheNamePartDecides) {
    struct Case { const char* text; FileOp op; const char* path; const char* name; };
    const Case cases[] = {
        {"sample", FileOp::Open, "/start/", "sample.kvt"},
        {"sample.", FileOp::Open, "/start/", "sample."},
        {"SAMPLDAT.KVT", FileOp::Open, "/start/", "SAMPLDAT.KVT"},
        {"v1.2/plan", FileOp::Open, "v1.2/", "plan.kvt"},  // a "." in the folder is not the name's
        {"/home/me.d/plan", FileOp::SaveAs, "/home/me.d/", "plan.kvt"},
        {"/home/me/out", FileOp::Print, "/home/me/", "out.csv"},
        {"out.txt", FileOp::Print, "/start/", "out.txt"},
        {"/home/me/", FileOp::Open, "/home/me/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GivenName g = SplitWithExtension(c.text, "/start", c.op);
        EXPECT_EQ(g.FilePath, c.path);
        EXPECT_EQ(g.FileName, c.name);
    }
}

TEST_F(FileCommandsTest, AMissingFolderShowsTheDiskErrorBoxAndTheDialogOpensAgain) {
    { std::ofstream(P("plain")) << "x"; }
    // Two refused names and then a good one. The first names a folder that does not exist, the
    // second uses the ordinary file "plain" as if it were a folder; both must lead to the same box
    // and a new dialog.
    dialog.Accepting(P("nowhere/plan")).Accepting(P("plain/plan")).Accepting(P("plan"));
    prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    ASSERT_TRUE(AskFileName(session, dialog, FileOp::SaveAs));
    // One box for each refused name and none for the third, so three dialogs stand against two
    // boxes.
    ASSERT_EQ(prompt.shown.size(), 2u);
    for (const auto& m : prompt.shown) {
        EXPECT_EQ(m.text, "That path doesn't exist.");
        EXPECT_EQ(m.title, "Disk Errors");
        EXPECT_EQ(m.style, kWarningOk);
    }
    ASSERT_EQ(dialog.requests.size(), 3u);
    EXPECT_EQ(dialog.requests[0].selection, "");
    EXPECT_EQ(dialog.requests[1].selection, P("nowhere/plan")) << "the refused name is shown again";
    EXPECT_EQ(dialog.requests[2].title, "File Save As");
    EXPECT_EQ(session.file.FileName, "plan.kvt");
    EXPECT_EQ(session.file.FilePath, dir.path().string() + "/");
}

TEST_F(FileCommandsTest, CancelClearsTheName) {
    session.file.FileName = "old.kvt";
    session.file.FilePath = "/old/";
    dialog.Cancelling();
    EXPECT_FALSE(AskFileName(session, dialog, FileOp::Open));
    EXPECT_EQ(session.file.FileName, "");
    EXPECT_EQ(session.file.FilePath, "");
    // The dialog still started in the old folder: the request is made from FilePath before the
    // cancel clears it.
    EXPECT_EQ(dialog.requests.at(0).folder, "/old");
}

// ---- Open -------------------------------------------------------------------------------

TEST_F(FileCommandsTest, OpenThroughTheDialog) {
    MakeAccountFile(P("plan.kvt"), 1234);
    // The dialog hands back the name as typed. "plan" has no dot, so the command looks for
    // plan.kvt.
    dialog.Accepting(P("plan"));  // the extension follows
    ASSERT_TRUE(commands.OpenAccount(""));
    EXPECT_EQ(dialog.requests.at(0).title, "File Open");
    EXPECT_EQ(dialog.requests.at(0).filter, "*.kvt");
    EXPECT_EQ(GrantQuantity(session), 1234);
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_FALSE(session.startup.AccountUntitled);
    EXPECT_FALSE(session.account.AccountChanged);
    EXPECT_EQ(session.file.SavedName, "plan.kvt");
    EXPECT_EQ(session.file.SavedPath, dir.path().string() + "/");
    // The whole history of titles is compared: opening passes through the no-account title and the
    // untitled one before the file's name appears.
    EXPECT_EQ(view.titles, (std::vector<std::string>{"Vestora", "Vestora - (untitled)", "Vestora - plan.kvt"}));
    EXPECT_EQ(view.commandsEnabled, true);
    EXPECT_EQ(view.LastStatus(), 2);
    // Opening makes the backup, with .BAK in place of .kvt. Later tests rely on this name.
    EXPECT_TRUE(std::filesystem::exists(P("plan.BAK")));
    EXPECT_EQ(WorkFiles().size(), 1u);
}

TEST_F(FileCommandsTest, TheWorkFileIsNotedAfterEachOpenAndSave) {
    MakeAccountFile(P("plan.kvt"));
    Open("plan.kvt");
    Change();
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    dialog.Accepting(P("copy"));
    ASSERT_TRUE(commands.SaveAccountAs());
    // One entry for each step, in order: the open, the save to the same file and the save under
    // the new name. The full path is passed, since a bare name would not tell the next start where
    // the account lies.
    EXPECT_EQ(notes, (std::vector<std::string>{P("plan.kvt"), P("plan.kvt"), P("copy.kvt")}));

    notes.clear();
    // The account was saved just before, so no question comes up here. The cancelled open still
    // puts the account away, which is why the print command below finds none.
    dialog.Cancelling();
    EXPECT_FALSE(commands.OpenAccount(""));
    EXPECT_FALSE(commands.PrintToFile()) << "no account: no dialog";
    EXPECT_TRUE(notes.empty()) << "nothing opened, nothing saved";
}

TEST_F(FileCommandsTest, AGivenNameAndTheStartFile) {
    std::filesystem::create_directory(P("v1.2"));
    MakeAccountFile(P("v1.2/plan.kvt"), 77);

    // The name part has no ".", so ".kvt" follows.
    ASSERT_TRUE(commands.OpenAccount(P("v1.2/plan")));
    // The quantity is the proof that the right file was read: 77 is used for this file alone and
    // 88 for the start file further down.
    EXPECT_EQ(GrantQuantity(session), 77);
    EXPECT_EQ(session.file.SavedName, "plan.kvt");
    EXPECT_EQ(view.Title(), "Vestora - plan.kvt");

    // The start file goes first, once; without a folder it lies in the start folder.
    session.startup.HaveStartFile = true;
    // Neither a folder nor an extension is given: the start folder and .kvt are added, which leads
    // to SAMPLDAT.kvt in the test's folder.
    session.startup.StartFile = "SAMPLDAT";
    MakeAccountFile(P("SAMPLDAT.kvt"), 88);
    ASSERT_TRUE(commands.OpenAccount(""));
    // The flag is cleared when the start file is used, so a later Open with an empty name would
    // show the dialog instead of opening the same file again.
    EXPECT_FALSE(session.startup.HaveStartFile);
    EXPECT_EQ(GrantQuantity(session), 88);
    EXPECT_EQ(session.file.SavedPath + session.file.SavedName, P("SAMPLDAT.kvt"));
    // Neither open showed a dialog: the first was given a name, the second took the start file.
    EXPECT_TRUE(dialog.requests.empty());
}

TEST_F(FileCommandsTest, OpenThatStopsLeavesNoAccount) {
    // Each row opens old.kvt, changes it, drops the change and then lets the next open fail in a
    // different way. The state afterwards must be the same for all rows: no account, and nothing
    // that could write to old.kvt.
    MakeAccountFile(P("old.kvt"), 10);
    MakeAccountFile(P("locked.kvt"), 20, "rightpassword");
    { std::ofstream(P("junk.kvt")) << std::string(222, 'x'); }
    struct Case {
        const char* name;
        std::optional<std::string> accepted;  // nullopt: cancelled
        // Typed in turn at the password question. The third wrong one ends the attempt, so its
        // message differs from the first two.
        std::vector<std::string> passwords;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"dialog cancelled", std::nullopt, {}, {}},
        {"name that does not exist", P("missing"), {}, {kMissing + P("missing.kvt")}},
        {"not an account file", P("junk.kvt"), {}, {kNotValid + "\r\n" + P("junk.kvt")}},
        {"wrong password three times", P("locked.kvt"), {"wrong1", "wrong2", "wrong3"},
         {"Passwords don't match.", "Passwords don't match.", "Too many unsuccessful tries."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each row, since the row before ended without an account.
        Open("old.kvt");
        Change();
        // Read after the change on purpose: a change goes to the work file only, so the account
        // file still has its old bytes and must have them at the end of the row too.
        const Bytes before = ReadFileBytes(P("old.kvt"));
        prompt.shown.clear();
        prompt.Answering(Answer::No);  // drop the change
        if (c.accepted) dialog.Accepting(*c.accepted); else dialog.Cancelling();
        for (const std::string& p : c.passwords) prompt.TypingPassword(p);
        // One OK for each message the row expects. The answers are taken in the order queued, so
        // the No for the save question has to be queued before these.
        for (std::size_t i = 0; i < c.messages.size(); ++i) prompt.Answering(Answer::Ok);

        EXPECT_FALSE(commands.OpenAccount(""));
        // One more than the row's messages, for the save question that comes first.
        ASSERT_EQ(prompt.shown.size(), c.messages.size() + 1);
        EXPECT_EQ(prompt.shown[0].text, kSaveQuestion);
        for (std::size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(prompt.shown[i + 1].text, c.messages[i]);
        EXPECT_TRUE(NoAccount());

        // Nothing can write over the old file now.
        EXPECT_FALSE(commands.SaveAccount());
        // Save reports Unchanged and not a failure, because without an account there is nothing
        // that needs saving.
        EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Unchanged);
        EXPECT_FALSE(commands.SaveAccountAs());
        EXPECT_FALSE(commands.PrintToFile());
        prompt.Answering(Answer::Ok);  // a window's add finds no work file
        EXPECT_EQ(AddTransaction(session, TaxRecord(kToday, 0.1f)), 0);
        prompt.shown.clear();
        EXPECT_TRUE(commands.ConfirmExit());
        EXPECT_TRUE(prompt.shown.empty());
        EXPECT_EQ(ReadFileBytes(P("old.kvt")), before);
    }
}

TEST_F(FileCommandsTest, OpenAfterAnUntitledAccountWasSavedShowsTheOpenDialog) {
    MakeAccountFile(P("other.kvt"), 300);
    MakeUntitled();
    prompt.Answering(Answer::Yes);
    // Two dialogs in a row: answering Yes for an untitled account first asks where to save it, and
    // only then does the open ask for its own file. The names are used in that order.
    dialog.Accepting(P("new")).Accepting(P("other.kvt"));
    ASSERT_TRUE(commands.OpenAccount(""));
    ASSERT_EQ(dialog.requests.size(), 2u);
    EXPECT_EQ(dialog.requests[0].title, "File Save As");
    EXPECT_EQ(dialog.requests[1].title, "File Open") << "Open asks for its own operation";
    EXPECT_EQ(GrantQuantity(session), 300);

    // The untitled account was saved under the new name.
    Reopened other(P("new.kvt"));
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(GrantQuantity(other.s), 500);
}

TEST_F(FileCommandsTest, TheSaveQuestionAnsweredCancelOrWithAnIncompleteSaveKeepsTheAccount) {
    MakeUntitled();
    // The name of the work file is kept to show at the end that it is still the same one, not a
    // new one made by an open that had begun.
    const std::string work = session.work.WorkFileName;
    prompt.Answering(Answer::Cancel);
    EXPECT_FALSE(commands.OpenAccount(""));
    // Yes alone is not enough to go on. The Save As it leads to is cancelled, so nothing was saved
    // and the open must stop as it does for Cancel.
    prompt.Answering(Answer::Yes);
    dialog.Cancelling();  // the Save As of the question
    EXPECT_FALSE(commands.OpenAccount(""));
    EXPECT_TRUE(session.startup.AccountUntitled);
    EXPECT_TRUE(session.account.AccountChanged);
    EXPECT_EQ(session.work.WorkFileName, work);
    EXPECT_TRUE(WorkFileUsable(session.work));
    // The single dialog was the Save As; neither attempt got as far as the open dialog.
    EXPECT_EQ(dialog.requests.size(), 1u);
}

// ---- AskToSave and Save ---------------------------------------------------------------------

TEST_F(FileCommandsTest, AskToSaveAnswers) {
    MakeAccountFile(P("plan.kvt"));
    Open("plan.kvt");
    EXPECT_EQ(commands.AskToSave(FileOp::Open), SaveAnswer::Unchanged) << "nothing changed: no question";

    Change();
    prompt.Answering(Answer::Cancel);
    EXPECT_EQ(commands.AskToSave(FileOp::Open), SaveAnswer::Cancelled);
    EXPECT_TRUE(session.account.AccountChanged);

    prompt.Answering(Answer::No);
    // Cleared so that the comparison below sees only what the answer No itself did to the window.
    view.statuses.clear();
    // No drops the changes for good: the flag is cleared, the grants are no longer selected and
    // the figures go blank, even though the caller has not opened anything else yet.
    EXPECT_EQ(commands.AskToSave(FileOp::Open), SaveAnswer::Discarded);
    EXPECT_FALSE(session.account.AccountChanged);
    EXPECT_FALSE(session.selection.HasGrants);
    EXPECT_EQ(view.statuses, std::vector<int>{1});

    // Set by hand because No has just cleared it, and without it the next call would ask nothing.
    session.account.AccountChanged = true;
    prompt.Answering(Answer::Yes);
    EXPECT_EQ(commands.AskToSave(FileOp::Open), SaveAnswer::Saved);
    EXPECT_FALSE(session.account.AccountChanged);
    // Three questions for four calls, as the first call found nothing changed.
    ASSERT_EQ(prompt.shown.size(), 3u);
    for (const auto& m : prompt.shown) {
        EXPECT_EQ(m.text, kSaveQuestion);
        EXPECT_EQ(m.style, kQuestionYesNoCancel);
        EXPECT_EQ(m.title, "VESTORA");
    }
}

TEST_F(FileCommandsTest, SaveWritesOnlyAChangedAccountToItsOwnFile) {
    MakeAccountFile(P("plan.kvt"));
    Open("plan.kvt");
    // The time is compared as well as the contents, because writing the same bytes again would
    // leave the contents equal.
    const auto stamp = std::filesystem::last_write_time(P("plan.kvt"));
    const Bytes before = ReadFileBytes(P("plan.kvt"));
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Unchanged);
    EXPECT_EQ(ReadFileBytes(P("plan.kvt")), before);
    EXPECT_EQ(std::filesystem::last_write_time(P("plan.kvt")), stamp);

    Change();
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    EXPECT_FALSE(session.account.AccountChanged);
    EXPECT_NE(ReadFileBytes(P("plan.kvt")), before);
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(FileCommandsTest, SaveAsNamesTheAccountAndSaveThenWritesThere) {
    MakeUntitled();
    dialog.Accepting(P("first"));
    ASSERT_TRUE(commands.SaveAccountAs());
    EXPECT_EQ(dialog.requests.at(0).title, "File Save As");
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_FALSE(session.startup.AccountUntitled);
    EXPECT_FALSE(session.account.AccountChanged);
    EXPECT_EQ(session.file.SavedName, "first.kvt");
    EXPECT_EQ(view.Title(), "Vestora - first.kvt");

    Change();
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    EXPECT_EQ(dialog.requests.size(), 1u) << "Save asks for no name";
    // The change was made after Save As, so its tax record can only be in first.kvt if the later
    // Save wrote there.
    Reopened other(P("first.kvt"));
    ASSERT_TRUE(other.ok);
    EXPECT_NE(other.s.account.CurTaxTrans, 0) << "the tax record was saved";
}

TEST_F(FileCommandsTest, SaveAsOntoAFileKeptBySayingCancelChangesNothing) {
    MakeAccountFile(P("mine.kvt"), 100);
    MakeAccountFile(P("keep.kvt"), 200);
    Open("mine.kvt");
    Change();
    // The bytes of the file that is to be kept, compared again after the refused Save As and after
    // the Save that follows it.
    const Bytes keep = ReadFileBytes(P("keep.kvt"));
    dialog.Accepting(P("keep.kvt"));
    prompt.Answering(Answer::Cancel);
    EXPECT_FALSE(commands.SaveAccountAs());
    EXPECT_EQ(prompt.shown.at(0).text, kExists + P("keep.kvt"));
    EXPECT_EQ(prompt.shown.at(0).style, kInfoOkCancel);
    EXPECT_EQ(session.file.SavedName, "mine.kvt") << "the saved name changes only when Save As succeeds";
    EXPECT_EQ(view.Title(), "Vestora - mine.kvt");
    EXPECT_TRUE(session.account.AccountChanged);

    // Save writes the account's own file, never the one the person kept.
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    EXPECT_EQ(ReadFileBytes(P("keep.kvt")), keep);
    Reopened other(P("mine.kvt"));
    ASSERT_TRUE(other.ok);
    EXPECT_NE(other.s.account.CurTaxTrans, 0);

    // OK replaces it.
    dialog.Accepting(P("keep.kvt"));
    prompt.Answering(Answer::Ok);
    EXPECT_TRUE(commands.SaveAccountAs());
    EXPECT_EQ(session.file.SavedName, "keep.kvt");
    EXPECT_NE(ReadFileBytes(P("keep.kvt")), keep);
}

TEST_F(FileCommandsTest, AFailedWriteKeepsTheNameAndTheChanges) {
    MakeAccountFile(P("mine.kvt"));
    Open("mine.kvt");
    Change();
    // Makes the next rename fail, counted from the renames done so far. A save puts its finished
    // file in place by a rename, so this failure comes as late as possible and must still leave no
    // file under the new name.
    faulty.FailCall(IoOp::Rename, faulty.Calls(IoOp::Rename) + 1, EIO);
    dialog.Accepting(P("elsewhere"));
    prompt.Answering(Answer::Cancel);  // the disk-error box
    EXPECT_FALSE(commands.SaveAccountAs());
    EXPECT_EQ(prompt.shown.at(0).title, "Disk Errors");
    EXPECT_EQ(session.file.SavedName, "mine.kvt");
    EXPECT_TRUE(session.account.AccountChanged);
    EXPECT_FALSE(std::filesystem::exists(P("elsewhere.kvt")));
}

// ---- Print to File ------------------------------------------------------------------------------

TEST_F(FileCommandsTest, PrintToFileWritesTheExportAndPutsTheNameBack) {
    MakeAccountFile(P("plan.kvt"));
    Open("plan.kvt");
    Change();
    // Copies taken before the command. The export borrows the file name fields for its own target,
    // so they are compared afterwards, as are the account's records.
    const FileState before = session.file;
    const Account account = session.account;
    dialog.Accepting(P("out"));
    ASSERT_TRUE(commands.PrintToFile());
    EXPECT_EQ(dialog.requests.at(0).title, "File Print");
    EXPECT_EQ(dialog.requests.at(0).filter, "*.csv");
    // The expected text is made from the session after the command, so the file on disk must match
    // what the open account exports at that moment.
    const std::optional<std::string> expected = ExportText(session);
    ASSERT_TRUE(expected);
    const Bytes written = ReadFileBytes(P("out.csv"));
    EXPECT_EQ(std::string(written.begin(), written.end()), *expected);
    EXPECT_EQ(session.file.FileName, before.FileName);
    EXPECT_EQ(session.file.FilePath, before.FilePath);
    EXPECT_EQ(session.file.SavedName, "plan.kvt");
    EXPECT_TRUE(testing::SameAccount(session.account, account));
    EXPECT_EQ(view.Title(), "Vestora - plan.kvt");

    // Save still writes the account's own file.
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    // The change was still unsaved when the export ran. That plan.kvt opens again as an account
    // shows that the export did not redirect the save.
    Reopened other(P("plan.kvt"));
    ASSERT_TRUE(other.ok);
}

TEST_F(FileCommandsTest, PrintToFilePutsTheNameBackOnEveryPath) {
    MakeAccountFile(P("plan.kvt"));
    MakeAccountFile(P("victim.kvt"));
    { std::ofstream(P("other.csv")) << "old"; }
    Open("plan.kvt");
    const FileState before = session.file;
    // The rows share one open account and run in order. The refusals come before the rows that
    // overwrite, since those replace other.csv and plan.kvt with export text. The later rows still
    // work because the open account is not read from plan.kvt again.
    struct Case {
        const char* name;
        std::optional<std::string> accepted;
        std::optional<Answer> answer;
        bool written;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, std::nullopt, false},
        {"the account's own file, Cancel", P("plan.kvt"), Answer::Cancel, false},
        {"its backup, Cancel", P("plan.BAK"), Answer::Cancel, false},
        {"another existing file, Cancel", P("other.csv"), Answer::Cancel, false},
        {"another account's file, Cancel", P("victim.kvt"), Answer::Cancel, false},
        {"another existing file, OK", P("other.csv"), Answer::Ok, true},
        {"a new file: no question", P("new.csv"), std::nullopt, true},
        {"the account's own file, OK", P("plan.kvt"), Answer::Ok, true},
        {"a disk error given up", P("failing.csv"), Answer::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.shown.clear();
        if (c.accepted) dialog.Accepting(*c.accepted); else dialog.Cancelling();
        if (c.answer) prompt.Answering(*c.answer);
        const Bytes target = c.accepted ? ReadFileBytes(*c.accepted) : Bytes{};
        // A cancelled row has no accepted name, and an empty optional is never equal to a string,
        // so it does not count as failing.
        const bool failing = c.accepted == P("failing.csv");
        // Only the next rename fails. The answer Cancel then gives up, and the export must leave
        // nothing behind under the chosen name.
        if (failing) faulty.FailCall(IoOp::Rename, faulty.Calls(IoOp::Rename) + 1, EIO);
        EXPECT_EQ(commands.PrintToFile(), c.written);
        if (failing) {
            ASSERT_EQ(prompt.shown.size(), 1u);
            EXPECT_EQ(prompt.shown[0].title, "Disk Errors");
            EXPECT_FALSE(std::filesystem::exists(*c.accepted));
        } else if (c.answer) {
            ASSERT_EQ(prompt.shown.size(), 1u);
            EXPECT_EQ(prompt.shown[0].text, kExists + *c.accepted);
            EXPECT_EQ(prompt.shown[0].style, kInfoOkCancel);
        }
        // A target that was refused or could not be written must be as it was before the command,
        // whether it was the account's own file, its backup or someone else's.
        if (c.accepted && !c.written) {
            EXPECT_EQ(ReadFileBytes(*c.accepted), target);
        }
        if (c.written) {
            const Bytes now = ReadFileBytes(*c.accepted);
            EXPECT_EQ(std::string(now.begin(), now.end()), *ExportText(session));
        }
        EXPECT_EQ(session.file.FileName, before.FileName);
        EXPECT_EQ(session.file.FilePath, before.FilePath);
    }
}

// ---- ConfirmExit ------------------------------------------------------------------------------------

TEST_F(FileCommandsTest, ConfirmExit) {
    MakeAccountFile(P("plan.kvt"));
    // The answers go first to the save question and then to whatever box follows it: {Yes, Cancel}
    // means save, then give up at the disk error, or save, then refuse to overwrite. closes is
    // what ConfirmExit returns, and saved whether the changes reached a file.
    struct Case {
        const char* name;
        bool untitled;
        bool changed;
        std::vector<Answer> answers;
        std::optional<std::string> saveAs;  // the Save As dialog: a name, or "" for Cancel
        bool failWrite = false;
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {"unchanged", false, false, {}, std::nullopt, false, true, false},
        {"changed, No", false, true, {Answer::No}, std::nullopt, false, true, false},
        {"changed, Cancel", false, true, {Answer::Cancel}, std::nullopt, false, false, false},
        {"changed, Yes", false, true, {Answer::Yes}, std::nullopt, false, true, true},
        {"changed, Yes, a disk error given up", false, true, {Answer::Yes, Answer::Cancel}, std::nullopt, true,
         false, false},
        {"untitled, Yes, Save As cancelled", true, true, {Answer::Yes}, "", false, false, false},
        {"untitled, Yes, overwrite refused", true, true, {Answer::Yes, Answer::Cancel}, P("plan.kvt"), false,
         false, false},
        {"untitled, Yes, saved", true, true, {Answer::Yes}, P("fresh"), false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that does not close leaves its account open and changed, which would add a
        // question to the next row. This puts it away without asking.
        commands.EnterNoAccountState();
        if (c.untitled) {
            MakeUntitled();
        } else {
            Open("plan.kvt");
            if (c.changed) Change();
        }
        // Kept before the command, because the session may have let go of the name by the time the
        // file is looked for.
        const std::string work = session.work.WorkFileName;
        const Bytes file = ReadFileBytes(P("plan.kvt"));
        prompt.shown.clear();
        for (Answer a : c.answers) prompt.Answering(a);
        // An empty name stands for Cancel in the dialog, and no value at all for a row where the
        // dialog must not come up.
        if (c.saveAs) {
            if (c.saveAs->empty()) dialog.Cancelling(); else dialog.Accepting(*c.saveAs);
        }
        if (c.failWrite) faulty.FailCall(IoOp::Rename, faulty.Calls(IoOp::Rename) + 1, EIO);

        // The exit is allowed after No, or after Yes with a save that was completed. A cancelled
        // question, a cancelled Save As, a refused overwrite and a failed write all keep the
        // window open with the changes intact.
        EXPECT_EQ(commands.ConfirmExit(), c.closes);
        if (c.changed) {
            EXPECT_EQ(prompt.shown.at(0).text, kSaveQuestion);
        } else {
            EXPECT_TRUE(prompt.shown.empty());
        }
        EXPECT_EQ(std::filesystem::exists(work), !c.closes) << "the work file goes exactly when the window closes";
        if (!c.closes) {
            EXPECT_TRUE(session.account.AccountChanged);
        }
        if (!c.untitled && !c.saved) {
            EXPECT_EQ(ReadFileBytes(P("plan.kvt")), file);
        }
        if (c.saved) {
            EXPECT_FALSE(session.account.AccountChanged);
        }
        // Clears the failure that was set for this row, so that the next row's save meets a
        // working disk.
        if (c.failWrite) faulty.Reset();
    }
    commands.EnterNoAccountState();
    prompt.shown.clear();
    EXPECT_TRUE(commands.ConfirmExit()) << "no account: nothing to ask";
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(FileCommandsTest, ConfirmExitDeletesAWorkFileWhateverTheFlags) {
    ASSERT_TRUE(NewAccount(session));  // a work file, but no account marked open
    const std::string work = session.work.WorkFileName;
    ASSERT_TRUE(std::filesystem::exists(work));
    // No question comes up, since no account is marked open. The work file still has to go, or the
    // next start would take it for the remains of a crash.
    EXPECT_TRUE(commands.ConfirmExit());
    EXPECT_FALSE(std::filesystem::exists(work));
}

// ---- The Password menu ------------------------------------------------------------------------

TEST_F(FileCommandsTest, RequestFilePasswordStartsUnchecked) {
    EXPECT_FALSE(session.password.RequestPassword);
    commands.SetRequestPassword(true);
    EXPECT_TRUE(session.password.RequestPassword);
    EXPECT_FALSE(session.account.AccountChanged) << "no account: nothing to mark";
}

TEST_F(FileCommandsTest, ChangeFilePasswordTakesEffectOnlyWhenCompleted) {
    MakeAccountFile(P("plan.kvt"));
    Open("plan.kvt");

    // The second argument makes this a cancelled password box, so the empty text is not taken as a
    // password.
    prompt.TypingPassword("", true);
    EXPECT_FALSE(commands.ChangeFilePassword());
    EXPECT_FALSE(session.password.HasPassword);
    EXPECT_FALSE(session.account.AccountChanged) << "a cancelled change changes nothing";

    // Typed twice, because a new password has to be repeated before it takes effect.
    prompt.TypingPassword("newsecret").TypingPassword("newsecret");
    EXPECT_TRUE(commands.ChangeFilePassword());
    EXPECT_TRUE(session.password.HasPassword);
    EXPECT_TRUE(session.account.AccountChanged);

    // The next Save writes it: the file then asks for it.
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    Reopened other(P("plan.kvt"), "newsecret");
    EXPECT_TRUE(other.ok);
    // Asked exactly once, so the first answer was accepted.
    EXPECT_EQ(other.p.passwordCaptions.size(), 1u);
}

TEST_F(FileCommandsTest, ACancelledChangeAfterDeleteBringsNoPasswordBack) {
    MakeAccountFile(P("locked.kvt"), 5, "oldsecret1");
    // Queued for the opening of the file in the next line, which would otherwise find no answer to
    // its question.
    prompt.TypingPassword("oldsecret1");
    Open("locked.kvt");
    EXPECT_TRUE(session.password.HasPassword);

    // Takes effect in the session at once and marks the account as changed. The file on disk keeps
    // its old password until the save below.
    commands.DeleteFilePassword();
    EXPECT_FALSE(session.password.HasPassword);
    EXPECT_TRUE(session.account.AccountChanged);
    // A change that is given up must leave the deletion standing. Putting back the state from
    // before the deletion would write the old password into the file again.
    prompt.TypingPassword("", true);
    EXPECT_FALSE(commands.ChangeFilePassword());
    EXPECT_FALSE(session.password.HasPassword);

    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    Reopened other(P("locked.kvt"));
    EXPECT_TRUE(other.ok) << "opens without a question";
    EXPECT_TRUE(other.p.passwordCaptions.empty());
}

TEST_F(FileCommandsTest, RequestPasswordOnSaveMarksTheAccountSoSaveAsks) {
    MakeAccountFile(P("plan.kvt"));
    Open("plan.kvt");
    commands.SetRequestPassword(true);
    // Save skips an unchanged account, so it would never come to ask for the password. Marking the
    // account is what makes the new setting work at the next Save.
    EXPECT_TRUE(session.account.AccountChanged);
    prompt.TypingPassword("asked4save").TypingPassword("asked4save");
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    EXPECT_TRUE(session.password.HasPassword);
    // The setting is on already, so this call changes nothing and must not make Save write the
    // file again.
    commands.SetRequestPassword(true);
    EXPECT_FALSE(session.account.AccountChanged) << "no change of the setting, nothing to save";
}

// ---- Recovery -------------------------------------------------------------------------------

std::time_t LocalTime(int year, int month, int day, int hour, int minute) {
    // A tm counts years from 1900 and months from 0, so 2026 and December become 126 and 11. With
    // tm_isdst at -1, mktime works out itself whether daylight saving time applies, so the time
    // shown matches the one given here in any time zone.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The stamps compared in these tests are both made here, so only their equality matters, not where
// the file clock starts counting.
FileStamp StampOf(const std::string& path) {
    FileStamp s;
    s.size = std::filesystem::file_size(path);
    s.modifiedNs = std::filesystem::last_write_time(path).time_since_epoch().count();
    return s;
}

TEST(Recovery, Texts) {
    // The questions name the file without its folder and pad the minute, so 14, 3 shows as 14:03.
    // Without a path, the text speaks of an untitled account.
    LeftWorkFile left;
    left.accountPath = "/home/me/plan.kvt";
    left.when = LocalTime(2026, 12, 24, 14, 3);
    EXPECT_EQ(RecoveryTimeText(left.when), "12/24/2026 14:03");
    EXPECT_EQ(RecoveryQuestion(left),
              "Vestora was not closed properly. Recover the changes to plan.kvt made until 12/24/2026 14:03?");
    EXPECT_EQ(RecoveryDeleteQuestion(left),
              "Delete the changes to plan.kvt made until 12/24/2026 14:03? They cannot be recovered later.");
    left.accountPath.clear();
    EXPECT_EQ(RecoveryName(left), "an untitled account");
}

TEST(Recovery, AChangedAccountFile) {
    // Either number is enough: {5, 10} against {6, 10} or {5, 11} counts as changed. A stamp that
    // was never noted counts as changed too, which leads to the careful path. A file that is gone
    // does not, as there is nothing newer to overwrite.
    LeftWorkFile left;
    left.accountPath = "/a.kvt";
    left.accountThen = FileStamp{5, 10};
    left.accountNow = FileStamp{5, 10};
    EXPECT_FALSE(AccountChangedSince(left));
    left.accountNow = FileStamp{6, 10};
    EXPECT_TRUE(AccountChangedSince(left));
    left.accountNow = FileStamp{5, 11};
    EXPECT_TRUE(AccountChangedSince(left));
    left.accountThen.reset();
    EXPECT_TRUE(AccountChangedSince(left)) << "not known: taken as changed";
    // Both stamps are empty now, so this also shows which rule goes first: a file that is gone
    // outweighs an earlier stamp that is unknown.
    left.accountNow.reset();
    EXPECT_FALSE(AccountChangedSince(left)) << "gone: the next Save makes it again";
}

class RecoveryTest : public FileCommandsTest {
protected:
    // A work file as a program killed after adding a tax record to
    // plan.kvt leaves it: a copy made while the account was open.
    LeftWorkFile LeaveWorkFile(const std::string& accountName = "plan.kvt") {
        MakeAccountFile(P(accountName), 400);
        ScriptedPrompt p;
        // A second session stands for the program that was killed. Its own work file is not used
        // for the recovery; the copy made below is.
        Session killed(p);
        killed.SetToday(kToday);
        killed.work.WorkFileDir = dir.path().string();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one.
        EXPECT_TRUE(ReadAccount(killed, P(accountName)));
        EXPECT_GT(AddTransaction(killed, TaxRecord(kToday - 20, 0.3f)), 0);
        LeftWorkFile left;
        left.workPath = P("KVTRAleft01");
        WriteFileBytes(left.workPath, ReadFileBytes(killed.work.WorkFileName));
        left.accountPath = P(accountName);
        left.when = LocalTime(2026, 12, 23, 9, 30);
        left.accountThen = StampOf(P(accountName));
        // Equal stamps say that the account file was not touched after the crash. Tests of the
        // other case change one of them.
        left.accountNow = left.accountThen;
        return left;
    }
};

TEST_F(RecoveryTest, YesOpensTheChangesUnderTheOldName) {
    const LeftWorkFile left = LeaveWorkFile();
    const Bytes file = ReadFileBytes(P("plan.kvt"));
    prompt.Answering(Answer::Yes);
    // The work files are supplied by a function, as at a real start; here it returns just the one
    // made above. Other tests hand the work file over directly.
    ASSERT_TRUE(commands.OfferRecovery([&](Session&) { return std::vector<LeftWorkFile>{left}; }));
    EXPECT_EQ(prompt.shown.at(0).text, RecoveryQuestion(left));
    // A question with Yes and No only: there is no Cancel, as No leads to a second question before
    // anything is deleted.
    EXPECT_EQ(prompt.shown.at(0).style, 32 + 4);
    EXPECT_EQ(GrantQuantity(session), 400);
    EXPECT_NE(session.account.CurTaxTrans, 0) << "the change made before the kill is back";
    // The recovered changes are not in plan.kvt yet. Without this flag Save would skip the account
    // and closing it would lose them unasked.
    EXPECT_TRUE(session.account.AccountChanged);
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_EQ(session.file.SavedName, "plan.kvt");
    EXPECT_EQ(view.Title(), "Vestora - plan.kvt");
    EXPECT_EQ(view.commandsEnabled, true);
    // Once the changes are in the new session's own work file, the old one must go, or the next
    // start would offer the same recovery again. No helper copy may stay either.
    EXPECT_FALSE(std::filesystem::exists(left.workPath));
    EXPECT_TRUE(NamesStartingWith("VestoraRecovered").empty());
    EXPECT_EQ(notes, std::vector<std::string>{P("plan.kvt")}) << "the new work file stands for plan.kvt";
    EXPECT_EQ(ReadFileBytes(P("plan.kvt")), file) << "nothing written yet";
    EXPECT_EQ(WorkFiles().size(), 1u);

    // Save asks nothing more than for any open account.
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    Reopened other(P("plan.kvt"));
    ASSERT_TRUE(other.ok);
    EXPECT_NE(other.s.account.CurTaxTrans, 0);
    EXPECT_TRUE(dialog.requests.empty());
}

TEST_F(RecoveryTest, AnAccountFileChangedSinceOffersSaveAsFirst) {
    LeftWorkFile left = LeaveWorkFile();
    // The two stamps now differ, which is what AccountChangedSince looks for. The file itself is
    // not touched.
    left.accountNow = FileStamp{left.accountThen->modifiedNs + 1, left.accountThen->size};

    // Save As to a new name.
    prompt.Answering(Answer::Yes).Answering(Answer::Ok);
    dialog.Accepting(P("recovered"));
    ASSERT_TRUE(commands.OfferRecovery(left));
    EXPECT_EQ(prompt.shown.at(1).text, RecoveryChangedNotice(left));
    EXPECT_EQ(dialog.requests.at(0).title, "File Save As");
    EXPECT_EQ(session.file.SavedName, "recovered.kvt");
    EXPECT_FALSE(session.account.AccountChanged);
    // The empty entry comes first: until Save As gives it a name, the recovered account must not
    // be tied to plan.kvt, which has become newer.
    EXPECT_EQ(notes, (std::vector<std::string>{"", P("recovered.kvt")}));
    EXPECT_EQ(view.Title(), "Vestora - recovered.kvt");
}

TEST_F(RecoveryTest, ASaveAsNotMadeLeavesTheChangesUntitled) {
    LeftWorkFile left = LeaveWorkFile();
    // An unknown stamp counts as changed, so this reaches the same notice as a file that really
    // differs.
    left.accountThen.reset();
    const Bytes file = ReadFileBytes(P("plan.kvt"));
    prompt.Answering(Answer::Yes).Answering(Answer::Ok);
    dialog.Cancelling();
    // Recovery has succeeded even though the Save As was cancelled: the changes are open, but as
    // an untitled account.
    ASSERT_TRUE(commands.OfferRecovery(left));
    EXPECT_TRUE(session.startup.AccountUntitled);
    EXPECT_FALSE(session.startup.AccountOpen);
    EXPECT_TRUE(session.account.AccountChanged);
    EXPECT_EQ(view.Title(), "Vestora - (untitled)");
    EXPECT_EQ(notes, std::vector<std::string>{""});

    // Save now asks for a name: the newer file is not replaced unasked.
    dialog.Cancelling();
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Cancelled);
    EXPECT_EQ(ReadFileBytes(P("plan.kvt")), file);
}

TEST_F(RecoveryTest, NoAsksAgainBeforeDeleting) {
    const LeftWorkFile left = LeaveWorkFile();
    // The first No declines the recovery, the second declines the deletion, so both the changes
    // and the choice are kept.
    prompt.Answering(Answer::No).Answering(Answer::No);
    EXPECT_FALSE(commands.OfferRecovery(left));
    EXPECT_EQ(prompt.shown.at(1).text, RecoveryDeleteQuestion(left));
    EXPECT_TRUE(std::filesystem::exists(left.workPath)) << "kept for the next start";
    EXPECT_FALSE(session.startup.AccountOpen);

    // The same work file again, this time with a note beside it, to show that Yes to the deletion
    // takes both files away.
    LeftWorkFile withNote = left;
    withNote.notePath = P("KVTRAleft01.note");
    { std::ofstream(withNote.notePath) << "note"; }
    prompt.Answering(Answer::No).Answering(Answer::Yes);
    EXPECT_FALSE(commands.OfferRecovery(withNote));
    EXPECT_FALSE(std::filesystem::exists(left.workPath));
    EXPECT_FALSE(std::filesystem::exists(withNote.notePath));
}

TEST_F(RecoveryTest, AFailedDeleteIsTold) {
    struct Case {
        const char* name;
        int err;
    };
    const Case cases[] = {
        {"a device error", EIO},
        {"a file that may not be deleted", EPERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeftWorkFile left = LeaveWorkFile();
        prompt.shown.clear();
        // No to the recovery, Yes to the deletion, then Cancel at the box that reports the failed
        // deletion.
        prompt.Answering(Answer::No).Answering(Answer::Yes).Answering(Answer::Cancel);
        // The next unlink fails with the row's error. The work file stays, so the person has to be
        // told that Yes did not do what it said.
        faulty.FailCall(IoOp::Unlink, faulty.Calls(IoOp::Unlink) + 1, c.err);
        EXPECT_FALSE(commands.OfferRecovery(left));
        ASSERT_EQ(prompt.shown.size(), 3u) << "the failure of Yes, delete is shown";
        EXPECT_EQ(prompt.shown[2].title, "Disk Errors");
        EXPECT_TRUE(std::filesystem::exists(left.workPath)) << "kept for the next start";
        // Removed directly, not through the failing layer, so the next row starts without it.
        std::filesystem::remove(left.workPath);
    }
}

TEST_F(RecoveryTest, AnUnreadableWorkFileIsOfferedForDeletion) {
    LeftWorkFile left;
    left.workPath = P("KVTRAbroken");
    left.accountPath = P("gone.kvt");
    { std::ofstream(left.workPath) << "not records"; }
    // Yes to the recovery, OK to the message that the file is not valid, Yes to deleting it.
    // Without that last question a broken file would be offered at every start.
    prompt.Answering(Answer::Yes).Answering(Answer::Ok).Answering(Answer::Yes);
    EXPECT_FALSE(commands.OfferRecovery(left));
    EXPECT_EQ(prompt.shown.at(1).text, kNotValid + "\r\n" + left.workPath);
    EXPECT_EQ(prompt.shown.at(2).text, RecoveryDeleteQuestion(left));
    EXPECT_FALSE(std::filesystem::exists(left.workPath));
    EXPECT_TRUE(NoAccount());
}

TEST_F(RecoveryTest, AnUntitledAccountIsRecoveredUntitled) {
    ScriptedPrompt p;
    Session killed(p);
    // This session never gets a file name, so the left work file has no account path, and an empty
    // path means an untitled account.
    killed.work.WorkFileDir = dir.path().string();
    ASSERT_TRUE(NewAccount(killed));
    ASSERT_GT(AddTransaction(killed, GrantRecord(kToday - 100, 42)), 0);
    LeftWorkFile left;
    left.workPath = P("KVTRAnew");
    WriteFileBytes(left.workPath, ReadFileBytes(killed.work.WorkFileName));
    prompt.Answering(Answer::Yes);
    ASSERT_TRUE(commands.OfferRecovery(left));
    EXPECT_EQ(prompt.shown.at(0).text, RecoveryQuestion(left));
    // The time was not set for this work file, so only the text in front of it is compared.
    EXPECT_NE(RecoveryQuestion(left).find("Recover the changes to an untitled account made until"), std::string::npos);
    EXPECT_EQ(GrantQuantity(session), 42);
    EXPECT_TRUE(session.startup.AccountUntitled);
    EXPECT_TRUE(session.account.AccountChanged);
    EXPECT_EQ(view.Title(), "Vestora - (untitled)");
}

TEST_F(RecoveryTest, TheWorkFileOfAKilledProgramHoldsItsChanges) {
    MakeAccountFile(P("plan.kvt"), 400);
    // The child sends the name of its work file through this pipe. Its arrival also tells the
    // parent that the change has been made and the child can be killed.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program that will be killed: opens the account, changes it and waits.
        ::close(pipeFds[0]);
        ScriptedPrompt p;
        Session s(p);
        s.SetToday(kToday);
        s.work.WorkFileDir = dir.path().string();
        // The child uses its own session but its own copy of the fixture's dialog, as memory is
        // separate after a fork. A path is given, so the dialog is not shown.
        FileCommands c(s, dialog);
        s.startup.StartDir = dir.path().string();
        const bool ok = c.OpenAccount(P("plan.kvt")) && AddTransaction(s, TaxRecord(kToday - 5, 0.4f)) > 0;
        // An empty name reports a failure to the parent. The text is sent with its final zero
        // byte, which marks its end for the reader.
        const std::string name = ok ? s.work.WorkFileName : std::string();
        (void)!::write(pipeFds[1], name.c_str(), name.size() + 1);
        // Waits until it is killed. Returning would run the destructors, which clean up the work
        // file and the test's folder.
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    // Filled with zeros and read one byte short of its size, so the text is ended even if no zero
    // byte comes. A read may bring only part of the name, so the loop goes on until the zero byte,
    // the end of the pipe or a full buffer.
    char buffer[4096] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof buffer - 1 && (n = ::read(pipeFds[0], buffer + got, sizeof buffer - 1 - got)) > 0;) {
        got += static_cast<std::size_t>(n);
        if (std::memchr(buffer, '\0', got) != nullptr) break;
    }
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // SIGKILL cannot be caught, so the child had no chance to clean up. This makes sure that the
    // signal ended it and that it did not exit by itself.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string workPath = buffer;
    ASSERT_FALSE(workPath.empty());
    ASSERT_TRUE(std::filesystem::exists(workPath)) << "the killed program left its work file";

    LeftWorkFile left;
    left.workPath = workPath;
    left.accountPath = P("plan.kvt");
    left.when = std::time(nullptr);
    left.accountThen = StampOf(P("plan.kvt"));
    left.accountNow = left.accountThen;
    prompt.Answering(Answer::Yes);
    ASSERT_TRUE(commands.OfferRecovery(left));
    EXPECT_NE(session.account.CurTaxTrans, 0);
    // The rate that the child set before it was killed, so the record's contents were in the work
    // file and not only its count.
    EXPECT_FLOAT_EQ(session.account.CurrentRates.FedWithheld, 0.4f);
    EXPECT_FALSE(std::filesystem::exists(workPath));
}

// ---- The account file on disk -----------------------------------------------------------------

TEST_F(FileCommandsTest, AReadOnlyFileIsNotReplacedAndSaveAsIsOffered) {
    MakeAccountFile(P("plan.kvt"));
    Open("plan.kvt");
    Change();
    // Renaming a new file over this one needs write access to the folder only, so the read-only
    // mode alone would not stop a save. The refusal has to come from looking at the file itself.
    ASSERT_EQ(::chmod(P("plan.kvt").c_str(), 0444), 0);
    const Bytes before = ReadFileBytes(P("plan.kvt"));

    // No: the file stays as it was, and so do the changes.
    prompt.Answering(Answer::Ok).Answering(Answer::No);
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Cancelled);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[0].text, "Can't open your file for that type of access.");
    EXPECT_EQ(prompt.shown[0].title, "Disk Errors");
    EXPECT_EQ(prompt.shown[1].text, MessageText(kMsgOfferSaveAs));
    EXPECT_EQ(ReadFileBytes(P("plan.kvt")), before);
    EXPECT_TRUE(session.account.AccountChanged);

    // Yes: Save As.
    prompt.Answering(Answer::Ok).Answering(Answer::Yes);
    dialog.Accepting(P("copy"));
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    EXPECT_EQ(session.file.SavedName, "copy.kvt");
    // The read-only file is untouched even though the save succeeded: the changes went to
    // copy.kvt.
    EXPECT_EQ(ReadFileBytes(P("plan.kvt")), before);
    EXPECT_FALSE(session.account.AccountChanged);
    ::chmod(P("plan.kvt").c_str(), 0644);
}

TEST_F(FileCommandsTest, AFullTemporaryFolderAtOpeningIsNamedAndTheAccountIsNotOpened) {
    MakeAccountFile(P("plan.kvt"));
    // The work file is the first file made in the temporary folder.
    faulty.FailCall(IoOp::Open, faulty.Calls(IoOp::Open) + 3, ENOSPC, 100);
    // The failure lasts, so Retry brings up the same box a second time. Cancel then gives up, and
    // the last OK closes the message that the account was not opened.
    prompt.Answering(Answer::Retry).Answering(Answer::Cancel).Answering(Answer::Ok);
    EXPECT_FALSE(commands.OpenAccount(P("plan.kvt")));
    // The message must name the folder that is full, because the person may not know where the
    // program keeps its temporary files.
    const std::string full = MessageWith(kMsgTempFolderFull, {dir.path().string()});
    ASSERT_EQ(prompt.shown.size(), 3u);
    EXPECT_EQ(prompt.shown[0].text, full);
    EXPECT_EQ(prompt.shown[0].style, 48 + 5) << "Retry or Cancel";
    EXPECT_EQ(prompt.shown[1].text, full);
    EXPECT_EQ(prompt.shown[2].text, "Unable to open temporary workfile.\r\nplan.kvt was not opened.");
    EXPECT_TRUE(NoAccount());
}

// A sound file, and files damaged in the ways a failing disk damages them.
TEST_F(FileCommandsTest, ADamagedFileKeepsItsBackupAndOffersIt) {
    MakeAccountFile(P("good.kvt"), 700);
    const Bytes good = ReadFileBytes(P("good.kvt"));
    // Two records: the header and the one grant. The damaged versions below are cut and changed by
    // counting from this size.
    ASSERT_EQ(good.size(), 2 * kRecordSize);
    Bytes noGrant(good.begin(), good.begin() + kRecordSize);  // cut at a record: the header still counts the grant
    Bytes trailing = good;
    trailing.push_back(0x42);
    Bytes relinked = good;
    // The second record starts kRecordSize bytes into the file, so this offset reaches its record
    // number and leaves the header alone.
    relinked[kRecordSize + RecordOffset::RecordNo] = 9;  // record 2 says it is record 9
    struct Row {
        const char* name;
        Bytes file;
        bool damaged;
    };
    const Row rows[] = {
        {"sound", good, false},
        {"cut short at a record", noGrant, true},
        {"a trailing piece", trailing, true},
        {"a record the reader puts right", relinked, true},
    };
    const std::string backup = P("plan.BAK");
    const Bytes kept = good;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both files are written afresh for each row, as opening a sound file renews its backup
        // and the rows must not affect each other.
        WriteFileBytes(P("plan.kvt"), row.file);
        WriteFileBytes(backup, kept);
        WriteFileBytes(P("plan.kvt.BAK"), {});
        std::filesystem::remove(P("plan.kvt.BAK"));
        const std::string told = MessageWith(kMsgDamagedKeptBackup, {"plan.kvt", "plan.BAK"});

        // No: the damaged file opens, its backup kept as it was.
        if (row.damaged) prompt.Answering(Answer::No);
        Open("plan.kvt");
        EXPECT_EQ(prompt.shown.size(), row.damaged ? 1u : 0u);
        if (row.damaged) {
            EXPECT_EQ(prompt.shown[0].text, told);
            EXPECT_EQ(prompt.shown[0].style, 48 + 4);
            // An ordinary opening copies the file over its backup. Doing that with a damaged file
            // would destroy the only good copy.
            EXPECT_EQ(ReadFileBytes(backup), kept);
        } else {
            EXPECT_EQ(ReadFileBytes(backup), good);
        }
        EXPECT_EQ(session.file.SavedName, "plan.kvt");
        prompt.shown.clear();

        // Yes: the backup opens in its place, under its own name.
        if (row.damaged) {
            // The same damaged file is opened a second time, now with the other answer, so the
            // question must come up again.
            prompt.Answering(Answer::Yes);
            Open("plan.kvt");
            // The account takes the backup's name, so a later Save does not silently replace the
            // damaged file either.
            EXPECT_EQ(session.file.SavedName, "plan.BAK");
            EXPECT_EQ(GrantQuantity(session), 700);
            EXPECT_EQ(ReadFileBytes(backup), kept);
            EXPECT_EQ(ReadFileBytes(P("plan.kvt")), row.file) << "the damaged file is left for the person";
            prompt.shown.clear();
        }
        commands.EnterNoAccountState();
    }
}

// ---- The end of the program by a signal ---------------------------------------------------------

TEST_F(FileCommandsTest, EndingWithoutAskingKeepsOnlyAWorkFileThatHoldsChanges) {
    // Ending by a signal cannot ask anything, so the choice is made from the state alone: a work
    // file with changes is kept for the next start, one without is deleted.
    struct Row {
        const char* name;
        bool untitled;
        bool changed;
    };
    const Row rows[] = {
        {"an unchanged account", false, false},
        {"a changed account", false, true},
        {"a changed untitled account", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.untitled) {
            MakeUntitled();
        } else {
            MakeAccountFile(P("plan.kvt"));
            Open("plan.kvt");
            if (row.changed) Change();
        }
        // Both names are taken before the session ends, since the files are looked for afterwards.
        const std::string work = session.work.WorkFileName;
        const std::string note = session.work.NoteName;
        EndWithoutAsking(session);
        EXPECT_TRUE(prompt.shown.empty());
        EXPECT_FALSE(session.work.WorkFileOpen);
        EXPECT_EQ(std::filesystem::exists(work), row.changed);
        // An untitled account is left out here, as MakeUntitled writes no note for it.
        if (!row.untitled) {
            EXPECT_EQ(std::filesystem::exists(note), row.changed);
        }

        // What is kept is offered at the next start, and only that.
        ScriptedPrompt nextPrompt;
        // A new session on the same folder stands for the next start, which must find exactly the
        // files that hold changes.
        Session next(nextPrompt);
        next.work.WorkFileDir = dir.path().string();
        const std::vector<LeftWorkFile> left = FindLeftWorkFilesOnDisk(next);
        ASSERT_EQ(left.size(), row.changed ? 1u : 0u);
        if (row.changed) {
            EXPECT_TRUE(left[0].holdsChanges);
            EXPECT_EQ(left[0].accountPath, row.untitled ? std::string() : P("plan.kvt"));
            // Removed so that the next row's search counts only its own file. The note may be
            // absent, so its path is checked first.
            std::filesystem::remove(left[0].workPath);
            if (!left[0].notePath.empty()) std::filesystem::remove(left[0].notePath);
        }
        // EndWithoutAsking closes the work file but does not put the account away, so the next row
        // would otherwise meet an account still marked open and changed.
        session.account = Account{};
        session.startup.AccountOpen = session.startup.AccountUntitled = false;
    }
}

TEST_F(RecoveryTest, AnUnchangedWorkFileIsDeletedUnaskedAndTheStartFileOpens) {
    MakeAccountFile(P("other.kvt"), 300);
    {
        // A program killed with its account unchanged.
        ScriptedPrompt p;
        Session killed(p);
        killed.SetToday(kToday);
        killed.work.WorkFileDir = dir.path().string();
        MakeAccountFile(P("plan.kvt"), 400);
        ASSERT_TRUE(ReadAccount(killed, P("plan.kvt")));
        // This session is used without the file commands, so the note that ties its work file to
        // plan.kvt is written here by hand.
        ASSERT_TRUE(RewriteWorkNote(killed, P("plan.kvt")));
        // With the flag cleared and the descriptor closed and forgotten, the session has no work
        // file to tidy up at the end of the block, so both files stay in the folder as after a
        // kill.
        killed.work.WorkFileOpen = false;  // its files stay, as a kill leaves them
        ASSERT_EQ(::close(killed.work.WorkFile), 0);
        killed.work.WorkFile = kNoFile;
    }
    ASSERT_EQ(WorkFiles().size(), 1u);
    session.startup.HaveStartFile = true;
    session.startup.StartFile = P("other.kvt");
    EXPECT_TRUE(commands.OpenAtStart(FindLeftWorkFilesOnDisk));
    // The text behind the check is evaluated only when the check fails, so at(0) is not reached
    // while the list is empty.
    EXPECT_TRUE(prompt.shown.empty()) << prompt.shown.at(0).text;
    EXPECT_EQ(session.file.SavedName, "other.kvt");
    EXPECT_EQ(GrantQuantity(session), 300);
    EXPECT_EQ(WorkFiles().size(), 1u) << "only the open account's own";
}

TEST_F(RecoveryTest, AfterARecoveryTheStartFileOpensAfterTheSaveQuestion) {
    MakeAccountFile(P("other.kvt"), 300);
    const LeftWorkFile left = LeaveWorkFile();
    // A recovery uses up the work file, so its bytes are kept and written back for each row.
    const Bytes leftBytes = ReadFileBytes(left.workPath);
    session.startup.StartFile = P("other.kvt");
    struct Row {
        const char* name;
        Answer save;
        std::int32_t quantity;  // the grant of the account open afterwards
    };
    // The quantities tell which account is open at the end: 300 comes from the start file, 400
    // from the recovered one. No drops the recovered changes and lets the start file open; Cancel
    // keeps the recovered account.
    for (const Row& row : {Row{"No", Answer::No, 300}, Row{"Cancel", Answer::Cancel, 400}}) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(left.workPath, leftBytes);
        session.startup.HaveStartFile = true;
        prompt.Answering(Answer::Yes).Answering(row.save);
        // True in both rows, since an account is open either way.
        EXPECT_TRUE(commands.OpenAtStart([&](Session&) { return std::vector<LeftWorkFile>{left}; }));
        ASSERT_EQ(prompt.shown.size(), 2u);
        EXPECT_EQ(prompt.shown[0].text, RecoveryQuestion(left));
        EXPECT_EQ(prompt.shown[1].text, kSaveQuestion);
        EXPECT_EQ(GrantQuantity(session), row.quantity);
        prompt.shown.clear();
        commands.EnterNoAccountState();
    }
}

// The program's start keeps the start file's backup for after its window is
// up: the opening writes none, and the copy written later is the file as it
// was read, whatever comes first: the program's own time for it, a save that
// replaces the file, another opening, or a stop by a signal.
TEST_F(FileCommandsTest, AStartFilesBackupWrittenLaterIsTheFileAsRead) {
    // Each row is one thing that can happen after the start, and each must make the pending
    // backup. The functions refer to the test's own files, which are made below before any of them
    // runs.
    struct Row {
        const char* name;
        std::function<void()> then;
    };
    const Row rows[] = {
        {"written when asked",
         [&] {
             EXPECT_TRUE(WritePendingBackup(session));
             // The count of file syncs shows whether anything was written: if it stays the same
             // over the second call, that call did no work although it returned true.
             const int syncs = faulty.Calls(IoOp::SyncFile);
             EXPECT_TRUE(WritePendingBackup(session)) << "nothing left to write";
             EXPECT_EQ(faulty.Calls(IoOp::SyncFile), syncs);
         }},
        {"before a save",
         [&] {
             // The save replaces plan.kvt. The backup must therefore be written first or from the
             // bytes that were read; a copy made after the save would hold the new contents.
             Change();
             EXPECT_TRUE(commands.SaveAccount());
             EXPECT_NE(ReadFileBytes(P("plan.kvt")), ReadFileBytes(P("plan.BAK"))) << "the file was saved";
         }},
        {"before another opening", [&] { Open("other.kvt"); }},
        {"at a stop by a signal", [&] { EndWithoutAsking(session); }},
    };
    MakeAccountFile(P("plan.kvt"), 400);
    MakeAccountFile(P("other.kvt"), 300);
    const Bytes asRead = ReadFileBytes(P("plan.kvt"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The save row changes the file and each row makes a backup, so both are put back to the
        // start for the next one.
        WriteFileBytes(P("plan.kvt"), asRead);
        std::filesystem::remove(P("plan.BAK"));
        session.startup.HaveStartFile = true;
        session.startup.StartFile = P("plan.kvt");
        // The function finds no work files, so the start goes straight to the start file, and
        // BackupLater keeps the opening from writing the backup.
        ASSERT_TRUE(commands.OpenAtStart([](Session&) { return std::vector<LeftWorkFile>{}; }, {.BackupLater = true}));
        EXPECT_EQ(GrantQuantity(session), 400);
        EXPECT_FALSE(std::filesystem::exists(P("plan.BAK"))) << "not written by the opening";
        row.then();
        ASSERT_TRUE(std::filesystem::exists(P("plan.BAK")));
        EXPECT_EQ(ReadFileBytes(P("plan.BAK")), asRead);
        // Cleared once the backup is written, so that no later step writes it again from older
        // bytes.
        EXPECT_FALSE(session.file.BackupDue);
        EXPECT_TRUE(prompt.shown.empty());
    }
}

// A backup written later that cannot be made is said once, as at the
// opening, and never stops what follows: the account stays open and saves.
TEST_F(FileCommandsTest, AStartFilesBackupThatFailsLaterIsSaidOnce) {
    MakeAccountFile(P("plan.kvt"), 400);
    session.startup.HaveStartFile = true;
    session.startup.StartFile = P("plan.kvt");
    ASSERT_TRUE(commands.OpenAtStart([](Session&) { return std::vector<LeftWorkFile>{}; }, {.BackupLater = true}));
    // The next file sync belongs to the pending backup, because it is written before the save. The
    // save's own sync comes later and succeeds.
    faulty.FailCall(IoOp::SyncFile, faulty.Calls(IoOp::SyncFile) + 1, EIO);
    // A single OK is queued, so a second message would have no answer.
    prompt.Answering(Answer::Ok);
    Change();
    EXPECT_TRUE(commands.SaveAccount());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "The account is open, but no backup copy of the file could be made (plan.BAK).");
    EXPECT_EQ(prompt.shown[0].style, Style::Information + Style::OkOnly);
    EXPECT_FALSE(std::filesystem::exists(P("plan.BAK")));
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_FALSE(session.account.AccountChanged);
    // True even though no backup exists: after the failure was told, nothing is pending any more.
    EXPECT_TRUE(WritePendingBackup(session)) << "told once, not tried again";
    EXPECT_EQ(prompt.shown.size(), 1u);
}

// ---- Two programs on one account, each a real process ----------------------------------------

const DateSerial kOthersPrice = kToday - 30;
// Each program records its price under a date of its own, so the dates in the file show whose save
// it holds.
const DateSerial kMyPrice = kToday - 20;
constexpr int kQuestionYesNo = 32 + 4;
constexpr int kExclamationYesNoCancel = 48 + 3;

// Whether the account file at path holds a recorded price dated date.
bool HasPriceOn(const std::string& path, DateSerial date) {
    // Reads the file's records directly, without a session, so the check asks no question and
    // leaves no work file. It starts at the second record, as the first is the header, and stops
    // before a piece shorter than a record.
    const Bytes bytes = ReadFileBytes(path);
    for (std::size_t at = kRecordSize; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        const StoredTransaction s = DecodeRecord(std::span<const unsigned char, kRecordSize>(bytes.data() + at, kRecordSize));
        if (s.Kind == TransKind::Price && s.TransDate == date) return true;
    }
    return false;
}

// The person at the other program says yes to everything.
class YesPrompt final : public Prompt {
public:
    // Lets the child go on by itself at any box, such as the one about the account being open
    // elsewhere, since no script could be shared with it.
    Answer Show(const std::string&, int, const std::string&) override { return Answer::Yes; }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
};

// Another Vestora: a child process that opens the account through the Open
// command and then, for each command byte, records a price and saves ('p')
// or ends ('q'). It answers each command with 'y' or 'n'.
class OtherProgram {
public:
    // One pipe carries commands to the child and one brings replies back. If a pipe cannot be
    // made, pid_ stays at -1, no child is started and Opened gives false.
    OtherProgram(const std::string& path, const std::string& workDir) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        // The child leaves through _exit, which skips the destructors of the copied test and so
        // keeps the shared folder from being deleted. Its own session lives inside Run and is
        // closed properly before that.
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
    // Not copyable, since two copies would both end the same child and close the same pipes.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    ~OtherProgram() {
        // Asks the child to end and then waits for it. The reply comes before its session is gone,
        // so only waitpid makes sure that the account is closed there.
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
    // Returns once the child has replied, so the other program's save is complete before the test
    // goes on. Opened must have been called first, because its reply waits in the same pipe and
    // would be taken for this one.
    bool RecordAndSave() { return Do('p'); }

private:
    // The child's whole life. First it reports whether the account opened, then it answers one
    // byte for each command. The loop also ends when the pipe is closed, so a child does not
    // outlive a parent that is gone.
    static int Run(const std::string& path, const std::string& workDir, int in, int out) {
        YesPrompt prompt;
        Session s(prompt);
        s.SetToday(kToday);
        s.work.WorkFileDir = workDir;
        ScriptedFileDialog dialog;
        FileCommands c(s, dialog);
        const bool opened = c.OpenAccount(path);
        (void)!::write(out, opened ? "y" : "n", 1);
        for (char command = 0; ::read(in, &command, 1) == 1 && command != 'q';) {
            // The price is added first and the save is tried only if that worked, so 'y' means
            // that the price is in the file.
            const bool done =
                AddRecordedPrice(s, kOthersPrice, Currency::FromDouble(12.5)) != 0 && c.SaveCommand() == SaveAnswer::Saved;
            (void)!::write(out, done ? "y" : "n", 1);
        }
        (void)!::write(out, "y", 1);
        return 0;
    }

    char Reply() {
        // Waits at most 30 seconds, so a child that hangs fails the test instead of blocking it. A
        // timeout, a closed pipe and an error all give 0, which no caller takes for 'y'.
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

class TwoProgramsTest : public FileCommandsTest {
protected:
    // path is declared below but is already set when the body runs, and P can be used for it
    // because the base class, with its folder, is built first.
    TwoProgramsTest() { MakeAccountFile(path); }

    // The time follows in the message and differs from run to run, so only this beginning is
    // compared.
    std::string OpenElsewherePrefix() const { return "plan.kvt is open in another Vestora since "; }

    const std::string path = P("plan.kvt");
};

TEST_F(TwoProgramsTest, OpeningAnAccountOpenInAnotherProgramAsksAndKeepsItsBackup) {
    // Both programs use the same folder for their work files, which is how this one can learn that
    // the account is open in the other.
    OtherProgram other(path, dir.path().string());
    ASSERT_TRUE(other.Opened());
    // The backup as the other program's opening made it, marked.
    const std::string backup = P("plan.BAK");
    // Filler bytes that no real backup holds, so any rewriting of the backup shows at once.
    const Bytes marked(2 * kRecordSize, 0x5A);
    WriteFileBytes(backup, marked);

    prompt.Answering(Answer::No);
    EXPECT_FALSE(commands.OpenAccount(path));
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text.rfind(OpenElsewherePrefix(), 0), 0u) << prompt.shown[0].text;
    EXPECT_EQ(prompt.shown[0].style, kQuestionYesNo);
    EXPECT_FALSE(session.startup.AccountOpen);

    prompt.Answering(Answer::Yes);
    // Yes opens the account, but the usual backup is left out: it would replace the copy that the
    // other program made when it opened the file.
    ASSERT_TRUE(commands.OpenAccount(path));
    EXPECT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(ReadFileBytes(backup), marked) << "the other program's backup was rewritten";
    EXPECT_TRUE(prompt.ScriptDone());
}

TEST_F(TwoProgramsTest, AnAccountClosedElsewhereOpensWithoutAQuestion) {
    {
        OtherProgram other(path, dir.path().string());
        // The block around this ends the other program and waits for it, so its work file is gone
        // before the open below.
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
    // There is no merging. Save Anyway replaces the whole file, so the other program's price is
    // lost from it, while Save As and Cancel leave plan.kvt as the other program saved it.
    const Row rows[] = {
        {"Save As", Answer::Yes, false, true, true},
        {"Save Anyway", Answer::No, true, false, false},
        {"Cancel", Answer::Cancel, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh file without prices for each row, since the row before may have left either
        // price in it.
        MakeAccountFile(path);
        std::filesystem::remove(P("mine.kvt"));
        OtherProgram other(path, dir.path().string());
        ASSERT_TRUE(other.Opened());
        // Yes to the question that the account is open elsewhere, which comes up first in each
        // row.
        prompt.Answering(Answer::Yes);
        ASSERT_TRUE(commands.OpenAccount(path));
        ASSERT_NE(AddRecordedPrice(session, kMyPrice, Currency::FromDouble(13.75)), 0);
        // The order matters: this program has opened the file and changed the account before the
        // other one saves, so its next save would write over something that it has not read.
        ASSERT_TRUE(other.RecordAndSave());

        prompt.Answering(row.answer);
        if (row.savedAs) dialog.Accepting(P("mine"));
        // The result differs from row to row, so it is judged by its effects below: the files, the
        // flag and the question shown.
        commands.SaveCommand();
        // The last message is taken because the question at the opening is in the list too.
        const testing::ShownMessage& asked = prompt.shown.back();
        EXPECT_EQ(asked.text, MessageWith(kMsgChangedOnDisk, {"plan.kvt"}));
        EXPECT_EQ(asked.style, kExclamationYesNoCancel);
        EXPECT_EQ(HasPriceOn(path, kMyPrice), row.mineInFile);
        EXPECT_EQ(HasPriceOn(path, kOthersPrice), row.othersInFile);
        EXPECT_EQ(std::filesystem::exists(P("mine.kvt")) && HasPriceOn(P("mine.kvt"), kMyPrice), row.savedAs);
        EXPECT_EQ(session.account.AccountChanged, row.answer == Answer::Cancel);

        // Once saved, the next change saves without a question.
        if (row.answer != Answer::Cancel) {
            // After a save, the file as written becomes the one the program knows, so it must not
            // take its own save for somebody else's. In the Save As row the file is now mine.kvt.
            const std::size_t before = prompt.shown.size();
            ASSERT_NE(AddRecordedPrice(session, kMyPrice + 1, Currency::FromDouble(14)), 0);
            EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
            EXPECT_EQ(prompt.shown.size(), before);
        }
        commands.EnterNoAccountState();
        EXPECT_TRUE(prompt.ScriptDone());
        EXPECT_TRUE(dialog.ScriptDone());
    }
}

TEST_F(TwoProgramsTest, AFileRewrittenWithTheSameContentsIsNoChange) {
    ASSERT_TRUE(commands.OpenAccount(path));
    const Bytes same = ReadFileBytes(path);
    // Removing and writing it again makes a new file with a new time but the same bytes, so the
    // question must depend on the contents and not on the time alone.
    std::filesystem::remove(path);
    WriteFileBytes(path, same);  // another file, the same records
    ASSERT_NE(AddRecordedPrice(session, kMyPrice, Currency::FromDouble(13.75)), 0);
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Saved);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_TRUE(HasPriceOn(path, kMyPrice));
}

// ---- A round trip ------------------------------------------------------------------------------------

TEST_F(FileCommandsTest, RoundTripOpenChangeSaveAsReopenWithAPasswordExport) {
    MakeAccountFile(P("SAMPLDAT.KVT"), 900);
    session.startup.HaveStartFile = true;
    session.startup.StartFile = "SAMPLDAT.KVT";
    ASSERT_TRUE(commands.OpenAccount(""));
    EXPECT_EQ(view.Title(), "Vestora - SAMPLDAT.KVT");

    // A new date and price, as the dialog and the price box set them, and a
    // change of the account.
    MainFigures figures;
    // The date is set before the price, in the order in which the windows are used. Both live in
    // the selection and not in the account, so the tax record added below is what marks the
    // account as changed.
    SelectDateState date = OpenSelectDate(session.selection, kToday);
    ASSERT_TRUE(SelectDateOk(session, date, "12/01/2026", true, figures));
    PriceBoxState price;
    ASSERT_TRUE(PriceBoxEnter(session, price, "25", figures));
    EXPECT_EQ(session.selection.Price, Currency::FromDouble(25));
    EXPECT_EQ(session.selection.Date, DateSerialFromYMD(2026, 12, 1));
    Change();

    // Save As a new name, with a password asked for on save.
    commands.SetRequestPassword(true);
    dialog.Accepting(P("mine"));
    // Typed twice for the save. The reopening further down queues the password once more, as
    // opening asks only once.
    prompt.TypingPassword("roundtrip").TypingPassword("roundtrip");
    ASSERT_TRUE(commands.SaveAccountAs());
    EXPECT_EQ(view.Title(), "Vestora - mine.kvt");

    // Reopen it: the password is asked for.
    dialog.Accepting(P("mine.kvt"));
    prompt.TypingPassword("roundtrip");
    ASSERT_TRUE(commands.OpenAccount(""));
    // The last caption is taken because the two from saving come before it in the list.
    EXPECT_EQ(prompt.passwordCaptions.back(), "Type the file password and then press Enter.");
    EXPECT_TRUE(session.password.HasPassword);
    EXPECT_EQ(GrantQuantity(session), 900);
    EXPECT_NE(session.account.CurTaxTrans, 0);

    // Export it.
    dialog.Accepting(P("mine"));
    ASSERT_TRUE(commands.PrintToFile());
    const Bytes csv = ReadFileBytes(P("mine.csv"));
    EXPECT_EQ(std::string(csv.begin(), csv.end()), *ExportText(session));
    // Looks for the tax record by name, so the change made at the start has passed through the
    // save, the reopening and the export.
    EXPECT_NE(std::string(csv.begin(), csv.end()).find("\"Tax Change\""), std::string::npos);
    EXPECT_EQ(session.file.SavedName, "mine.kvt");

    EXPECT_TRUE(commands.ConfirmExit());
    EXPECT_TRUE(WorkFiles().empty());
}

// ---- New ------------------------------------------------------------------------------------

namespace new_account {

Transaction BrokerRecord(DateSerial date) {
    Transaction t;
    t.Kind = TransKind::Broker;
    t.TransDate = date;
    t.BrokerName = "Broker";
    t.BrokerFlat = Currency::FromDouble(19.95);
    return t;
}

}  // namespace new_account

TEST_F(FileCommandsTest, NewMakesAnUntitledAccountThroughTheGrantBrokerAndTaxWindows) {
    const DateSerial granted = kToday - 300;
    std::vector<std::string> shown;
    // The record numbers are kept, so that the account's current broker and tax records can be
    // compared with exactly these.
    std::int16_t broker = 0, tax = 0;
    NewAccountWindows windows;
    // Functions take the place of the real windows. Each adds its record as the person would, and
    // checks the state that the command has prepared for it.
    windows.grant = [&](Session& s, int mode) {
        shown.push_back("grant");
        EXPECT_EQ(mode, ModeNew);
        EXPECT_EQ(view.Title(), "Vestora - (untitled)");
        EXPECT_EQ(s.selection.Date, kToday);
        // The price of 12.5 given here is what the command takes over as the opening price further
        // down.
        ASSERT_GT(AddTransaction(s, GrantRecord(granted, 1000, 12.5)), 0);
    };
    windows.broker = [&](Session& s, int mode) {
        shown.push_back("broker");
        EXPECT_EQ(mode, ModeNew);
        EXPECT_EQ(s.startup.DefaultEntryDate, granted) << "the broker's date starts at the grant's";
        broker = AddTransaction(s, new_account::BrokerRecord(granted));
    };
    windows.tax = [&](Session& s, int mode) {
        shown.push_back("tax");
        EXPECT_EQ(mode, ModeNew);
        EXPECT_FALSE(s.forms.FormCancelled);
        tax = AddTransaction(s, TaxRecord(granted, 0.28f));
    };
    ASSERT_TRUE(commands.NewAccount(windows));
    EXPECT_EQ(shown, (std::vector<std::string>{"grant", "broker", "tax"}));

    const Account& a = session.account;
    const Selection& sel = session.selection;
    EXPECT_TRUE(session.startup.AccountUntitled);
    EXPECT_FALSE(session.startup.AccountOpen);
    EXPECT_TRUE(a.AccountChanged);
    EXPECT_EQ(view.Title(), "Vestora - (untitled)");
    EXPECT_EQ(view.commandsEnabled, true);
    EXPECT_EQ(view.LastStatus(), 2);
    // No market price is known for a new account, so the grant's option price becomes both the
    // current price and the base price, dated at the grant.
    EXPECT_EQ(sel.Price, Currency::FromDouble(12.5));
    EXPECT_EQ(sel.BasePrice, Currency::FromDouble(12.5));
    EXPECT_EQ(sel.BasePriceDate, granted);
    EXPECT_EQ(sel.GrowthRate, 0);
    EXPECT_EQ(sel.Grant, 1);
    EXPECT_EQ(a.CurTaxTrans, tax) << "the rates in force at today";
    EXPECT_EQ(a.CurBrokerTrans, broker);
    // Set to the grant's date while the windows were open and put back to today afterwards, so
    // later entries do not start at an old date.
    EXPECT_EQ(session.startup.DefaultEntryDate, kToday);
    EXPECT_EQ(session.work.LatestPrice, Currency::FromDouble(12.5));
    // The header in the work file holds the opening price, for Save.
    StoredTransaction header;
    // Record 1 is the header. It is read back from the work file, because values that were only in
    // memory would be absent from what Save writes.
    ASSERT_TRUE(ReadRecord(session, 1, header));
    EXPECT_EQ(header.MarketPrice, Currency::FromDouble(12.5));
    EXPECT_EQ(header.TransDate, granted);
    EXPECT_EQ(header.GrantNo, 1);

    // Save asks for a name, as for any untitled account.
    dialog.Accepting(P("first.kvt"));
    EXPECT_NE(commands.SaveCommand(), SaveAnswer::Cancelled);
    Reopened back(P("first.kvt"));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(GrantQuantity(back.s), 1000);
}

TEST_F(FileCommandsTest, NewWithItsGrantWindowCancelledLeavesNoAccountToWriteOverTheOldFile) {
    MakeAccountFile(P("old.kvt"), 700);
    Open("old.kvt");
    Change();
    const Bytes before = ReadFileBytes(P("old.kvt"));
    prompt.Answering(Answer::No);  // the changes are dropped
    std::vector<std::string> shown;
    NewAccountWindows windows;
    // A window that adds no record is what a cancelled window looks like to the command.
    windows.grant = [&](Session&, int) { shown.push_back("grant"); };
    windows.broker = [&](Session&, int) { shown.push_back("broker"); };
    windows.tax = [&](Session&, int) { shown.push_back("tax"); };
    EXPECT_FALSE(commands.NewAccount(windows));
    EXPECT_EQ(shown, std::vector<std::string>{"grant"}) << "no broker or tax window without a grant";
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, kSaveQuestion);
    EXPECT_TRUE(NoAccount());
    // Nothing can write the empty account over the old file.
    EXPECT_FALSE(commands.SaveAccount());
    EXPECT_EQ(commands.SaveCommand(), SaveAnswer::Unchanged);
    EXPECT_EQ(ReadFileBytes(P("old.kvt")), before);
}

TEST_F(FileCommandsTest, NewCancelledAtTheSaveQuestionKeepsTheOpenAccount) {
    MakeAccountFile(P("old.kvt"), 700);
    Open("old.kvt");
    Change();
    // Cancel comes before anything is put away, so the account, its name, its changes and its work
    // file must all be as they were.
    prompt.Answering(Answer::Cancel);
    NewAccountWindows windows;
    // The broker and tax windows are left unset, as the command must stop before any window.
    windows.grant = [](Session&, int) { ADD_FAILURE() << "no grant window after Cancel"; };
    EXPECT_FALSE(commands.NewAccount(windows));
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_TRUE(session.account.AccountChanged);
    EXPECT_EQ(session.file.SavedName, "old.kvt");
    EXPECT_TRUE(WorkFileUsable(session.work));
    EXPECT_EQ(GrantQuantity(session), 700);
}

TEST_F(FileCommandsTest, NewWithoutAWorkFileStopsWithNoAccount) {
    MakeAccountFile(P("old.kvt"), 700);
    Open("old.kvt");
    faulty.FailCall(IoOp::Open, 1, EACCES, 100);
    // The old account is unchanged, so there is no save question: the first OK is for the disk
    // error and the second for the message that no work file could be made.
    prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    NewAccountWindows windows;
    windows.grant = [](Session&, int) { ADD_FAILURE() << "no grant window without a work file"; };
    EXPECT_FALSE(commands.NewAccount(windows));
    faulty.Reset();
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[0].text, "Can't open your file for that type of access.");
    EXPECT_EQ(prompt.shown[1].text, "Unable to open temporary workfile.");
    EXPECT_TRUE(NoAccount());
}

}  // namespace
}  // namespace vestora
