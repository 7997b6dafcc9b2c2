/*
 * Exercises the file and password commands with real Qt dialogs and real account files in a
 * temporary folder. The first tests build a QFileDialog from an operation's request and inspect it
 * directly. The rest run FileCommands over a session. Answers and typed names must be queued
 * before a command is called, because its boxes and dialogs open and close inside that call. What
 * the user would have seen is then read back from the recorded prompts, dialogs and view, and the
 * result from the disk.
 */
#include "app/file_commands.h"
#include "widgets/file_dialog.h"
#include "help/help_popup.h"
#include "help/help_system.h"

#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "support/file_dialog_runner.h"
#include "support/scripted_file_dialog.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vestora {
namespace {

using testing::FileDialogRunner;
using testing::RecordingView;
using testing::ScriptedPrompt;
using testing::TempDir;

// A fixed day keeps the date arithmetic the same on every run. The account maker and the fixture
// both use it, so the two sessions agree on what today is.
const DateSerial kToday = DateSerialFromYMD(2026, 12, 24);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Builds the file in a session of its own with its own prompt, so the calling test's script and
// state stay untouched. The quantity is the mark by which a test can tell one account from
// another. A failed ASSERT here leaves this helper but not the test that called it.
void MakeAccountFile(const std::string& path, std::int32_t quantity) {
    ScriptedPrompt prompt;
    Session s(prompt);
    s.SetToday(kToday);
    // Work files of this short session go beside the target file, inside the test's own folder.
    s.work.WorkFileDir = std::filesystem::path(path).parent_path().string();
    ASSERT_TRUE(NewAccount(s));
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = kToday - 500;
    t.FinalExerciseDate = kToday + 3000;
    t.Quantity = quantity;
    t.OptionPrice = Currency::FromDouble(10);
    t.Description = "Grant";
    // The file is written after this check, so it cannot silently lack its grant.
    ASSERT_GT(AddTransaction(s, t), 0);
    ASSERT_TRUE(WriteAccount(s, path));
}

// The dialog is configured but not shown; its properties alone tell how each operation differs.
TEST(FileDialog, SetUpPerOperation) {
    TempDir dir;
    struct Case {
        FileOp op;
        const char* title;
        const char* filter;
        QFileDialog::AcceptMode mode;
    };
    // Print accepts in save mode like Save As because it too writes a file, but with the export's
    // pattern.
    const Case cases[] = {
        {FileOp::Open, "File Open", "*.kvt", QFileDialog::AcceptOpen},
        {FileOp::SaveAs, "File Save As", "*.kvt", QFileDialog::AcceptSave},
        {FileOp::Print, "File Print", "*.csv", QFileDialog::AcceptSave},
    };
    // Prompt, session and dialog are new for each case, so no setting can carry over from the
    // operation before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScriptedPrompt prompt;
        Session session(prompt);
        session.startup.StartDir = dir.path().string();
        QFileDialog dialog;
        // The last argument is the callback for the Help button. It stays empty because Help is
        // not pressed in this test.
        widgets::SetUpFileDialog(dialog, FileDialogRequestFor(session, c.op), {});
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(dialog.nameFilters(), QStringList{c.filter});
        EXPECT_EQ(dialog.directory().absolutePath(), Q(dir.path().string()));
        // Later tests find parts of the dialog by their Qt object names. A native dialog has no
        // such child widgets.
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite)) << "message 19 asks instead";
        // In ExistingFile mode Qt would refuse an unknown name itself and the program's own
        // message would never be reached.
        EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile) << "message 20 reports a missing file instead";
        EXPECT_EQ(dialog.acceptMode(), c.mode);
        // Without this flag QDir matches name patterns regardless of case; the next test shows the
        // effect on a real listing.
        EXPECT_FALSE(dialog.filter().testFlag(QDir::CaseSensitive));
    }
}

TEST(FileDialog, TheFilterIgnoresCase) {
    TempDir dir;
    // Each stream is a temporary closed at the end of its statement, so all four files are
    // complete before a dialog reads the folder.
    for (const char* name : {"SAMPLDAT.KVT", "plan.kvt", "notes.txt", "OUT.CSV"}) std::ofstream(dir / name) << "x";
    ScriptedPrompt prompt;
    Session session(prompt);
    session.startup.StartDir = dir.path().string();

    QFileDialog open;
    widgets::SetUpFileDialog(open, FileDialogRequestFor(session, FileOp::Open), {});
    // Uses show() and not exec(), which would block here. Qt reads the folder in the background,
    // so the names need not be there as soon as the dialog is.
    open.show();
    EXPECT_EQ(FileDialogRunner::ListedNames(open, 2), (QStringList{"SAMPLDAT.KVT", "plan.kvt"}));

    QFileDialog print;
    widgets::SetUpFileDialog(print, FileDialogRequestFor(session, FileOp::Print), {});
    print.show();
    EXPECT_EQ(FileDialogRunner::ListedNames(print, 1), (QStringList{"OUT.CSV"}));
}

// F1 on each part shows that part's pop-up; the added Help button opens the
// dialog's topic and leaves the dialog open.
TEST(FileDialog, F1ShowsEachPartsPopupAndHelpOpensTheTopic) {
    ScriptedPrompt prompt;
    Session session(prompt);
    // Nothing hands this object to the dialog, so it has to be alive while F1 is pressed: the
    // pop-ups are read from it.
    help::HelpSystem help;
    for (FileOp op : {FileOp::Open, FileOp::SaveAs}) {
        QFileDialog dialog;
        std::vector<int> topics;
        widgets::SetUpFileDialog(dialog, FileDialogRequestFor(session, op),
                             [&topics](int topic) { topics.push_back(topic); });
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Keyboard focus takes effect in an active window, so the key presses below would prove
        // nothing without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QPushButton* accept = FileDialogRunner::AcceptButton(dialog);
        ASSERT_NE(accept, nullptr);
        // The sidebar, lookInCombo and listView names belong to Qt's own dialog. The lookups may
        // give null, which the loop checks before using a part.
        const std::pair<QWidget*, int> parts[] = {
            {FileDialogRunner::NameBox(dialog), 1219},
            {dialog.findChild<QWidget*>(QStringLiteral("sidebar")), 1220},
            {dialog.findChild<QWidget*>(QStringLiteral("lookInCombo")), 1221},
            {dialog.findChild<QWidget*>(QStringLiteral("listView")), 1275},
            {accept, 1276},
        };
        for (auto [part, topic] : parts) {
            ASSERT_NE(part, nullptr) << topic;
            part->setFocus();
            QTest::keyClick(part, Qt::Key_F1);
            ASSERT_NE(help.Popup(), nullptr) << topic;
            // The expected text comes from the same help data, so this checks which topic a part
            // leads to and not its wording.
            EXPECT_EQ(help.Popup()->Text(), help::PopupText(*help.Topics().Find(topic)));
            // Dismissed before the next part gets its turn, so a pop-up left from this one cannot
            // satisfy the next check.
            help.Popup()->Dismiss();
        }
        auto* helpButton = dialog.findChild<QPushButton*>(QStringLiteral("Button2"));
        ASSERT_NE(helpButton, nullptr);
        EXPECT_EQ(helpButton->text(), "&Help");
        QTest::mouseClick(helpButton, Qt::LeftButton);
        // Exactly one entry also proves that the five F1 presses above did not go through the Help
        // callback.
        EXPECT_EQ(topics, std::vector<int>{widgets::kFileDialogHelpTopic});
        EXPECT_EQ(widgets::kFileDialogHelpTopic, 602);
        EXPECT_TRUE(dialog.isVisible()) << "Help leaves the dialog open";
        EXPECT_EQ(help.Window(), nullptr) << "F1 opened no whole topic";
    }
}

// Shared ground for the command tests: each queues what the user will answer or type, calls a
// command, then reads prompt.shown, runner.seen and the view in the order things appeared.
class FileCommandsWindow : public ::testing::Test {
protected:
    FileCommandsWindow() : session(prompt), commands(session, &window) {
        session.SetView(&view);
        session.SetToday(kToday);
        // Start folder and work folder are the same, so dialogs open where the tests put their
        // files.
        session.startup.StartDir = dir.path().string();
        session.work.WorkFileDir = dir.path().string();
    }
    // Answers still queued mean that an expected box or dialog never came up. Checking here covers
    // every test on this fixture, and with EXPECT because fatal assertions cannot be used in a
    // destructor.
    ~FileCommandsWindow() override {
        EXPECT_TRUE(prompt.ScriptDone());
        EXPECT_TRUE(runner.ScriptDone());
    }
    std::string P(const std::string& name) const { return dir / name; }

    // The order of these members matters. The session is built on the prompt, and the commands on
    // the session and the window, so those must be constructed earlier and destroyed later.
    TempDir dir;
    ScriptedPrompt prompt;
    RecordingView view;
    QWidget window;
    FileDialogRunner runner;
    Session session;
    app::FileCommands commands;
};

TEST_F(FileCommandsWindow, ATypedNameGetsTheExtensionOfItsOperation) {
    MakeAccountFile(P("plan.kvt"), 321);
    runner.Typing("plan");
    // An empty name makes the command ask through the dialog, while a path, as in later tests,
    // opens directly.
    ASSERT_TRUE(commands.OpenAccount(""));
    EXPECT_EQ(runner.seen.at(0).title, "File Open");
    EXPECT_EQ(runner.seen.at(0).folder, Q(dir.path().string()));
    EXPECT_EQ(view.Title(), "Vestora - plan.kvt");
    EXPECT_EQ(session.file.SavedName, "plan.kvt");

    runner.Typing("export");
    commands.PrintToFile();
    // seen gains one entry per dialog, so index 1 is the print dialog, after the open dialog at 0.
    EXPECT_EQ(runner.seen.at(1).title, "File Print");
    EXPECT_EQ(runner.seen.at(1).nameFilters, QStringList{"*.csv"});
    EXPECT_TRUE(std::filesystem::exists(P("export.csv")));

    // A "." in the name part keeps the name as typed.
    runner.Typing("copy.v2");
    ASSERT_TRUE(commands.SaveAccountAs());
    EXPECT_TRUE(std::filesystem::exists(P("copy.v2")));
    // Saving under another name makes that file the current one, and the title follows.
    EXPECT_EQ(view.Title(), "Vestora - copy.v2");
}

TEST_F(FileCommandsWindow, AMissingFolderShowsTheDiskErrorBoxAndTheDialogOpensAgain) {
    MakeAccountFile(P("plan.kvt"), 5);
    // Opened by path, which shows no dialog, so the two entries expected in runner.seen are both
    // from Save As.
    ASSERT_TRUE(commands.OpenAccount(P("plan.kvt")));
    // Both names are queued at once because the retry happens inside a single SaveAccountAs call:
    // the first fails on its folder, the second becomes mine.kvt.
    runner.Typing(Q(P("nowhere/mine"))).Typing("mine");
    prompt.Answering(Answer::Ok);
    ASSERT_TRUE(commands.SaveAccountAs());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "That path doesn't exist.");
    EXPECT_EQ(prompt.shown[0].title, "Disk Errors");
    ASSERT_EQ(runner.seen.size(), 2u);
    EXPECT_EQ(runner.seen[1].title, "File Save As");
    // The full path was typed, yet the name comes back relative to the dialog's folder and without
    // an added extension.
    EXPECT_EQ(runner.seen[1].nameBox.toStdString(), "nowhere/mine") << "the refused name is offered again";
    EXPECT_EQ(runner.seen[1].folder, Q(dir.path().string()));
    EXPECT_TRUE(std::filesystem::exists(P("mine.kvt")));
    EXPECT_FALSE(std::filesystem::exists(P("nowhere")));
}

TEST_F(FileCommandsWindow, OpenOfANameThatDoesNotExistSaysSoAndLeavesNoAccount) {
    // The dialog lets the unknown name through, and the extension is added before the lookup, so
    // the message names absent.kvt.
    runner.Typing("absent");
    prompt.Answering(Answer::Ok);
    EXPECT_FALSE(commands.OpenAccount(""));
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text,
              "This file doesn't exist. Choose File, then New to create a new file.\r\n\r\n" + P("absent.kvt"));
    EXPECT_EQ(prompt.shown[0].style, 48);
    EXPECT_EQ(view.Title(), "Vestora");
    EXPECT_EQ(view.commandsEnabled, false);
    EXPECT_FALSE(session.startup.AccountOpen);
}

TEST_F(FileCommandsWindow, ATypedNameWithQuotesIsOneName) {
    MakeAccountFile(P("quote'\"s.kvt"), 321);
    // A decoy. Qt's dialog treats double quotes as separators between several names, and splitting
    // the typed text there could yield s.kvt, which would then open without complaint.
    MakeAccountFile(P("s.kvt"), 5);
    runner.Typing("quote'\"s.kvt");
    ASSERT_TRUE(commands.OpenAccount(""));
    EXPECT_EQ(session.file.SavedName, "quote'\"s.kvt");
    const Account& a = session.account;
    ASSERT_EQ(a.GrantCount(), 1);
    // 321 proves the quoted file was opened; the decoy would give 5.
    EXPECT_EQ(a.Transactions[static_cast<std::size_t>(a.GrantIndex(1, 1))].Quantity, 321);

    runner.Typing("no\"such.kvt");
    prompt.Answering(Answer::Ok);
    EXPECT_FALSE(commands.OpenAccount(""));
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text,
              "This file doesn't exist. Choose File, then New to create a new file.\r\n\r\n" + P("no\"such.kvt"));
}

TEST_F(FileCommandsWindow, SaveAsOntoAnExistingFileAsksOnlyMessage19) {
    MakeAccountFile(P("plan.kvt"), 5);
    MakeAccountFile(P("other.kvt"), 6);
    ASSERT_TRUE(commands.OpenAccount(P("plan.kvt")));
    // One name is queued because Cancel ends the command, unlike the missing folder, which brings
    // the dialog back.
    runner.Typing("other.kvt");
    prompt.Answering(Answer::Cancel);
    EXPECT_FALSE(commands.SaveAccountAs());
    ASSERT_EQ(prompt.shown.size(), 1u) << "Qt's own overwrite question is off";
    EXPECT_EQ(prompt.shown[0].text,
              "This file already exists.  Choose OK to overwrite the file or Cancel to keep the existing file: " +
                  P("other.kvt"));
    EXPECT_EQ(session.file.SavedName, "plan.kvt");
}

// Print to File onto another account's file asks message 19 first: Cancel
// leaves that account as it was, OK replaces it with the export.
TEST_F(FileCommandsWindow, PrintToFileOntoAnExistingFileAsksMessage19) {
    MakeAccountFile(P("plan.kvt"), 5);
    MakeAccountFile(P("victim.kvt"), 6);
    ASSERT_TRUE(commands.OpenAccount(P("plan.kvt")));
    // Reads in binary mode so that the comparison sees the exact bytes, with no line-end
    // translation.
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string victim = bytes(P("victim.kvt"));
    // One name and one answer for each of the two PrintToFile calls below.
    runner.Typing("victim.kvt").Typing("victim.kvt");
    prompt.Answering(Answer::Cancel).Answering(Answer::Ok);
    commands.PrintToFile();
    EXPECT_EQ(bytes(P("victim.kvt")), victim);
    commands.PrintToFile();
    ASSERT_EQ(prompt.shown.size(), 2u);
    for (const auto& shown : prompt.shown)
        EXPECT_EQ(shown.text,
                  "This file already exists.  Choose OK to overwrite the file or Cancel to keep the existing file: " +
                      P("victim.kvt"));
    EXPECT_NE(bytes(P("victim.kvt")), victim);
    // Exporting does not make the written file the current account, even after an overwrite.
    EXPECT_EQ(session.file.SavedName, "plan.kvt");
}

TEST_F(FileCommandsWindow, CancelAndCloseKeepAChangedAccount) {
    MakeAccountFile(P("plan.kvt"), 5);
    ASSERT_TRUE(commands.OpenAccount(P("plan.kvt")));
    session.account.AccountChanged = true;
    // Copied now, so that the path can still be checked after the exit has been confirmed.
    const std::string work = session.work.WorkFileName;
    // Prompt and dialog have separate scripts, so it does not matter that the dialog's answer is
    // queued before the Yes that leads to it.
    runner.Cancelling();
    prompt.Answering(Answer::Yes);
    session.startup.AccountUntitled = true;  // so Yes needs a name
    EXPECT_FALSE(commands.ConfirmExit());
    EXPECT_TRUE(std::filesystem::exists(work));
    // The cancelled save left the account marked as changed, so the same question comes again.
    prompt.Answering(Answer::No);
    EXPECT_TRUE(commands.ConfirmExit());
    EXPECT_FALSE(std::filesystem::exists(work));
}

TEST_F(FileCommandsWindow, PasswordMenuCommands) {
    MakeAccountFile(P("plan.kvt"), 5);
    EXPECT_FALSE(session.password.RequestPassword) << "unchecked at every start";
    ASSERT_TRUE(commands.OpenAccount(P("plan.kvt")));
    prompt.TypingPassword("", true);
    commands.PasswordChange();
    EXPECT_FALSE(session.password.HasPassword);
    // An attempt that sets no password must not mark the account as changed either, or the user
    // would be asked to save nothing.
    EXPECT_FALSE(session.account.AccountChanged);
    // One change takes the new password twice, so two equal entries are queued for the single
    // call.
    prompt.TypingPassword("windowpass").TypingPassword("windowpass");
    commands.PasswordChange();
    EXPECT_TRUE(session.password.HasPassword);
    EXPECT_TRUE(session.account.AccountChanged);
    commands.PasswordRemove();
    EXPECT_FALSE(session.password.HasPassword);
    commands.SetRequestPassword(true);
    EXPECT_TRUE(session.password.RequestPassword);
}

}  // namespace
}  // namespace vestora
