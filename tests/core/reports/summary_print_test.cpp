// "Print to &File" of the summary window: the name asked in "File Print"
// mode, the file written, and the names put back on every path.
#include "reports/summary.h"
#include "forms/summary.h"

#include "model/messages.h"
#include "session.h"
#include "storage/file_layer.h"
#include "support/account_builder.h"
#include "support/faulty_file_system.h"
#include "support/scripted_file_dialog.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::ScriptedFileDialog;
using testing::ScriptedPrompt;
using testing::TempDir;

// Binary mode keeps the CR LF ends as they are on disk, so comparisons cover them too. A file that
// is not there reads as an empty text, not as an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Members are set up in the order they are declared, whatever the initialiser list says: prompt
// must stand before session and disk before faulty, because the later one is built from the
// earlier.
class SummaryPrintTest : public ::testing::Test {
protected:
    SummaryPrintTest() : faulty(disk), session(prompt) {
        session.SetFileSystem(faulty);
        session.startup.StartDir = dir.path().string();
        const auto g = b.Grant({.Description = "R&D Plan", .GrantDate = Date(1, 15, 1992),
                                .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
        b.Exercise(g, Date(3, 1, 1993), 100, 20, 30, 30);
        OpenSummary(b.account, state);
        // The account's own names, which a report must leave as they were.
        session.file.FileName = "plan.kvt";
        session.file.FilePath = dir.path().string() + "/";
    }
    // Runs after the test body even when an ASSERT ended it early, so a scripted answer that was
    // never asked for still fails the test. GoogleTest's ASSERT macros do not compile in a
    // destructor, hence EXPECT.
    ~SummaryPrintTest() override {
        EXPECT_TRUE(prompt.ScriptDone());
        EXPECT_TRUE(dialog.ScriptDone());
    }

    void ExpectNamesPutBack() {
        EXPECT_EQ(session.file.FileName, "plan.kvt");
        EXPECT_EQ(session.file.FilePath, dir.path().string() + "/");
    }

    TempDir dir;
    AccountBuilder b;
    SummaryWindowState state;
    ScriptedPrompt prompt;
    ScriptedFileDialog dialog;
    PosixFileSystem disk;
    FaultyFileSystem faulty;
    Session session;
};

// The name is given without an ending but the file is read as out.csv, so the print step has to
// add it. With no file of that name yet, no prompt may appear.
TEST_F(SummaryPrintTest, WritesTheTwentyLinesUnderTheNameChosen) {
    dialog.Accepting(dir / "out");
    ASSERT_TRUE(SummaryPrintToFile(session, dialog, state));
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].title, "File Print");
    EXPECT_EQ(dialog.requests[0].filter, "*.csv");
    EXPECT_EQ(ReadText(dir / "out.csv"), SummaryFileText(state));
    EXPECT_TRUE(prompt.shown.empty());
    ExpectNamesPutBack();
}

TEST_F(SummaryPrintTest, TheHeadingKeepsTheGrantsNameAsTyped) {
    SummarySelectGrantClicked(state);
    ASSERT_TRUE(SummaryGrantChosen(b.account, state, 0));
    ASSERT_EQ(state.GrantLabel, "R&&D Plan") << "the label's caption escapes the ampersand";
    dialog.Accepting(dir / "grant.csv");
    ASSERT_TRUE(SummaryPrintToFile(session, dialog, state));
    // The 25 characters are two quotes, 8 for the name, 14 for " for all years" and the CR. A
    // heading taken from GrantLabel would hold "R&&D" and fail here.
    EXPECT_EQ(ReadText(dir / "grant.csv").substr(0, 25), "\"R&D Plan for all years\"\r");
}

TEST_F(SummaryPrintTest, CancelledWritesNothing) {
    dialog.Cancelling();
    EXPECT_FALSE(SummaryPrintToFile(session, dialog, state));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    EXPECT_TRUE(prompt.shown.empty());
    ExpectNamesPutBack();
}

TEST_F(SummaryPrintTest, AFileThatCannotBeMadeIsNamedWithMessage22AndLosesNothing) {
    { std::ofstream(dir / "old.csv") << "old"; }
    faulty.FailCall(IoOp::Open, 1, EACCES, 1000);
    // The answers are used up in order: Ok to replacing old.csv, Cancel in the "Disk Errors" box,
    // Ok to message 22.
    prompt.Answering(Answer::Ok).Answering(Answer::Cancel).Answering(Answer::Ok);
    dialog.Accepting(dir / "old.csv");
    EXPECT_FALSE(SummaryPrintToFile(session, dialog, state));
    ASSERT_EQ(prompt.shown.size(), 3u);
    EXPECT_EQ(prompt.shown[0].text, MessageText(19) + (dir / "old.csv")) << "replacing it is asked first";
    EXPECT_EQ(prompt.shown[1].title, "Disk Errors");
    EXPECT_EQ(prompt.shown[2].text, MessageText(22) + "\r\nold.csv");
    EXPECT_EQ(prompt.shown[2].style, 48);
    // ReadText opens its own stream and so is not touched by the failures set on faulty.
    EXPECT_EQ(ReadText(dir / "old.csv"), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.csv"});
    ExpectNamesPutBack();
}

TEST_F(SummaryPrintTest, TheOpenAccountsOwnFileIsAskedAboutFirst) {
    { std::ofstream(dir / "plan.kvt") << "account"; }
    session.startup.AccountOpen = true;
    session.file.SavedName = "plan.kvt";
    session.file.SavedPath = dir.path().string() + "/";
    prompt.Answering(Answer::Cancel);
    dialog.Accepting(dir / "plan.kvt");
    EXPECT_FALSE(SummaryPrintToFile(session, dialog, state));
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The chosen name keeps its .kvt ending although the dialog's filter is *.csv; otherwise the
    // question would name another file and the account's own would go unnoticed.
    EXPECT_EQ(prompt.shown[0].text, MessageText(19) + (dir / "plan.kvt"));
    EXPECT_EQ(ReadText(dir / "plan.kvt"), "account");
    ExpectNamesPutBack();
}

}  // namespace
}  // namespace vestora
