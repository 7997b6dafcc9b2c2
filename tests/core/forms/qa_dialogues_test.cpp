/*
 * Drives two question and answer dialogues without a window: one builds a new account from its
 * first grant, the other takes a market price and shows the current return. Each call passes the
 * text of the entry box, and the QADialogue value carries step, prompt, printed lines and the
 * grant in progress to the next call. The first call, at step 0, only shows the first prompt;
 * later calls answer the prompt then showing. Scripted prompts, a scripted file dialog and a file
 * system that can be told to fail take the place of user and disk. The tests of cancelling and of
 * failure also check that no work file or half-made account stays behind in the session.
 */
#include "forms/qa_dialogues.h"

#include "calc/returns.h"
#include "forms/file_commands.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"
#include "storage/record_edits.h"
#include "support/account_builder.h"
#include "support/faulty_file_system.h"
#include "support/scripted_file_dialog.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vestora {
namespace {

using testing::Date;
using testing::Money;

// Both dialogues report an oversized number with this text, whether it is a count, a price or a
// percentage.
const std::string kOverflow =
    "A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a calculator.";

// The answers to prompts 5 to 13 of a whole dialogue.
const std::vector<std::string> kAnswers = {"Hire grant", "1/15/2024", "1/15/2034", "1000", "10.5",
                                           "12",         "25",        "12.5",      "3"};

// Reads in binary mode so that line ends are not translated and two results can be compared byte
// for byte. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One session with its file commands, a dialogue state and the scripted surroundings, shared by
// the tests of both dialogues. Setting d to a new QADialogue restarts the dialogue but leaves the
// session as it was, including an open work file.
struct Dialogue : ::testing::Test {
    Dialogue() : faulty(disk), session(prompt), files(session, fileDialog) {
        session.SetFileSystem(faulty);
        session.SetView(&view);
        // A fixed day makes the grant date proposed at prompt 6 predictable: 12/24/2026.
        session.SetToday(Date(12, 24, 2026));
        session.work.WorkFileDir = dir.path().string();
        session.startup.StartDir = dir.path().string();
        // Instead of opening windows, both callbacks append their name and mode to one list, which
        // also records the order in which they were called.
        windows.broker = [this](Session&, int mode) { opened.push_back({"broker", mode}); };
        windows.tax = [this](Session&, int mode) { opened.push_back({"tax", mode}); };
    }
    // A queued answer that was not used up fails the test, so tests queue an answer only where a
    // prompt is expected.
    ~Dialogue() override { EXPECT_TRUE(prompt.ScriptDone()); }

    QAStepResult Continue(std::string_view text = "") { return NewAccountDialogue(session, files, d, text, windows); }
    // Step 0, then the answers to the prompts before prompt.
    void AnswerUpTo(int prompt) {
        ASSERT_EQ(Continue().outcome, QAOutcome::NewPrompt);
        // Prompt p takes the answer at index p - 5: going up to prompt 12 sends indexes 0 to 6,
        // and 14 sends all nine and ends on the summary. Only SelectText counts as a failure,
        // because the last answer returns Shown and not NewPrompt.
        for (int p = 5; p < prompt; ++p) ASSERT_NE(Continue(kAnswers[p - 5]).outcome, QAOutcome::SelectText) << p;
    }
    std::string P(const char* name) const { return (dir.path() / name).string(); }
    // An account file of one grant, opened as the Open command opens it.
    void OpenAccountFile(const std::string& path) {
        ASSERT_TRUE(NewAccount(session));
        ASSERT_GT(AddTransaction(session, testing::GrantFields({.Description = "Old grant",
                                                                .GrantDate = Date(1, 15, 2020),
                                                                .FinalExerciseDate = Date(1, 15, 2030),
                                                                .Quantity = 500,
                                                                .OptionPrice = 4})),
                  0);
        ASSERT_TRUE(WriteAccount(session, path));
        ASSERT_TRUE(files.OpenAccount(path));
    }
    // The state required after a cancelled or failed dialogue. The empty saved name and path
    // matter as much as the flags: with them left in place, a later save would still have the old
    // file as its target.
    void ExpectNoAccount() {
        EXPECT_FALSE(session.work.WorkFileOpen);
        EXPECT_FALSE(session.startup.AccountOpen);
        EXPECT_FALSE(session.startup.AccountUntitled);
        EXPECT_FALSE(session.account.AccountChanged);
        EXPECT_EQ(session.account.GrantCount(), 0);
        EXPECT_TRUE(session.file.SavedName.empty());
        EXPECT_TRUE(session.file.SavedPath.empty());
        EXPECT_EQ(view.Title(), "Vestora");
        EXPECT_EQ(view.commandsEnabled, false) << "the short list";
    }

    // The order of these members matters, since they are built from top to bottom and destroyed in
    // reverse: faulty needs disk, session needs prompt, and files needs session and fileDialog.
    testing::TempDir dir;
    testing::ScriptedPrompt prompt;
    testing::RecordingView view;
    testing::ScriptedFileDialog fileDialog;
    PosixFileSystem disk;
    FaultyFileSystem faulty;
    Session session;
    FileCommands files;
    QADialogue d;
    NewAccountDialogueWindows windows;
    std::vector<std::pair<std::string, int>> opened;
};

// Numbers without a prompt of their own, such as 4, give an empty text and not an error. The
// second argument of QAExplanation is the line break placed between paragraphs.
TEST(QADialogueTexts, PromptsAndExplanations) {
    EXPECT_EQ(DialoguePromptText(5), "Description of the grant: ");
    EXPECT_EQ(DialoguePromptText(13), "Vesting period (months): ");
    EXPECT_EQ(DialoguePromptText(15), "Current market price: ");
    EXPECT_EQ(DialoguePromptText(4), "");
    EXPECT_EQ(QAExplanation(7, "\r\n"),
              "This is final date on which you can exercise options from this grant. After this date, the grant of "
              "options is terminated. (The proposed date is 10 years after the grant date.)");
    EXPECT_NE(QAExplanation(11, "\r\n").find("period.\r\n\r\n(Note that .25 is"), std::string::npos);
    EXPECT_EQ(QAExplanation(14, "\r\n"), "");
}

TEST(QADialogueKeys, TheFilterFollowsTheStatementAndThePrompt) {
    using F = QAKeyFilter;
    // Each code is the statement times 100 plus the prompt: 205 is statement 2 at prompt 5, and
    // 4715 is statement 47 at prompt 15. 4705 gives None although prompt 5 has a filter under
    // statement 2, so both numbers decide.
    const std::pair<int, F> rows[] = {{205, F::Description}, {206, F::Date},        {207, F::Date},
                                      {208, F::WholeNumber}, {209, F::Decimal},     {210, F::WholeNumber},
                                      {211, F::Decimal},     {212, F::Decimal},     {213, F::WholeNumber},
                                      {4715, F::Decimal},    {214, F::None},        {4705, F::None}};
    for (const auto& [code, filter] : rows) EXPECT_EQ(QAKeyFilterFor(code / 100, code % 100), filter) << code;
}

TEST(QADialogueKeys, EachFilterTakesItsKeys) {
    using F = QAKeyFilter;
    using A = QAKeyAction;
    // The length and the two caret flags describe the box before the key arrives.
    struct Row { F filter; char32_t key; int length; bool atEnd; bool atStart; A expected; };
    // A full stop is exempt from the limit of 30 in a description, even at length 40. Enter
    // continues the dialogue, except in a date, where the date is validated first. A date cannot
    // begin with 0, but takes one later, as in 10/5/2024.
    const Row rows[] = {
        {F::Description, 'a', 29, true, false, A::Take},
        {F::Description, 'a', 30, true, false, A::Discard},
        {F::Description, 'a', 30, false, false, A::TakeDroppingLast},
        {F::Description, '.', 30, true, false, A::Take},
        {F::Description, '.', 40, false, false, A::Take},
        {F::Description, 8, 30, true, false, A::Take},
        {F::Description, 13, 5, true, false, A::PressContinue},
        {F::Description, 9, 5, true, false, A::Discard},
        {F::WholeNumber, '7', 0, true, true, A::Take},
        {F::WholeNumber, '.', 0, true, true, A::Discard},
        {F::WholeNumber, ':', 0, true, true, A::Discard},
        {F::WholeNumber, 13, 0, true, true, A::PressContinue},
        {F::Decimal, '.', 0, true, true, A::Take},
        {F::Decimal, ':', 0, true, true, A::Take},
        {F::Decimal, '-', 0, true, true, A::Discard},
        {F::Decimal, 13, 0, true, true, A::PressContinue},
        {F::Date, '0', 0, true, true, A::Discard},
        {F::Date, '0', 2, true, false, A::Take},
        {F::Date, '/', 2, true, false, A::Take},
        {F::Date, 13, 9, true, false, A::ValidateDate},
        {F::None, '1', 0, true, true, A::Discard},
    };
    for (const Row& r : rows)
        EXPECT_EQ(QAEntryKey(r.filter, r.key, r.length, r.atEnd, r.atStart), r.expected)
            << static_cast<int>(r.filter) << " " << static_cast<int>(r.key);
}

TEST(QADialogueKeys, PastesObeyTheRulesOfTyping) {
    using F = QAKeyFilter;
    const std::string thirty(30, 'x');
    // The field text is the whole content after the paste and before is the content it replaces.
    struct Row { F filter; std::string text; std::string before; bool accepted; };
    // Thirty characters and a y make 31 and are refused, while going from 33 to 32 characters by
    // removing a full stop is accepted. 01/15/2024 fails for its leading zero, just as it would
    // when typed.
    const Row rows[] = {
        {F::Description, "Hire grant", "", true},
        {F::Description, thirty + "y", thirty, false},
        {F::Description, "tab\there", "", false},
        {F::Description, thirty + "..", thirty + "...", true},  // shortening a text of full stops
        {F::WholeNumber, "1200", "", true},
        {F::WholeNumber, "12.5", "", false},
        {F::Decimal, "12.5", "", true},
        {F::Decimal, "-3", "", false},
        {F::Date, "1/15/2024", "", true},
        {F::Date, "01/15/2024", "", false},
        {F::Date, "1-15-2024", "", false},
    };
    for (const Row& r : rows) EXPECT_EQ(QAEntryAccepts(r.filter, r.text, r.before), r.accepted) << r.text;
}

// Ten years are added to the year alone. 2034 has no February 29, so that day becomes March 1, and
// 9995 would lead to 10005, which gives an empty proposal.
TEST(QADialogueDates, TheFinalDateProposedIsTenYearsLater) {
    EXPECT_EQ(ProposedFinalDate(Date(2, 29, 2024)), "03/01/2034");
    EXPECT_EQ(ProposedFinalDate(Date(10, 15, 2025)), "10/15/2035");
    EXPECT_EQ(ProposedFinalDate(Date(3, 1, 9995)), "") << "no year beyond 9999";
}

// Walks all nine prompts, the summary and the final Continue, checking at each stage what is shown
// and, at the end, what has been stored.
TEST_F(Dialogue, AWholeDialogueCreatesTheAccount) {
    ASSERT_EQ(Continue().outcome, QAOutcome::NewPrompt);
    EXPECT_EQ(view.Title(), "Vestora - (untitled)");
    EXPECT_TRUE(session.work.WorkFileOpen);
    // What the window should show before the answer is given. Only the description has the wide
    // box, and only the two dates come with a proposal; the second is ten years after the answer
    // 1/15/2024, not after today.
    struct Shown { int prompt; int width; std::string proposed; };
    const Shown prompts[] = {{5, 3615, ""},  {6, 1455, "12/24/2026"}, {7, 1455, "01/15/2034"},
                             {8, 1455, ""},  {9, 1455, ""},           {10, 1455, ""},
                             {11, 1455, ""}, {12, 1455, ""},          {13, 1455, ""}};
    for (std::size_t i = 0; i < std::size(prompts); ++i) {
        const Shown& p = prompts[i];
        SCOPED_TRACE(p.prompt);
        EXPECT_EQ(d.PromptNo, p.prompt);
        EXPECT_EQ(d.Step, static_cast<int>(i) + 1);
        EXPECT_TRUE(d.PromptShown);
        EXPECT_EQ(d.PromptLabel, DialoguePromptText(p.prompt));
        EXPECT_EQ(d.BoxWidth, p.width);
        EXPECT_EQ(d.Proposed, p.proposed);
        // Printed holds one entry per paragraph, so its first entry is compared with just as much
        // of the explanation as it covers.
        EXPECT_EQ(d.Printed.front(), QAExplanation(p.prompt, "\r\n").substr(0, d.Printed.front().size()));
        EXPECT_EQ(d.TextBackground, kWhite);
        EXPECT_EQ(d.TextHeight, kExplanationHeight);
        // The ninth answer has no prompt after it and brings up the summary, hence Shown in place
        // of NewPrompt.
        EXPECT_EQ(Continue(kAnswers[i]).outcome, i + 1 < std::size(prompts) ? QAOutcome::NewPrompt : QAOutcome::Shown);
    }
    // The summary.
    EXPECT_EQ(d.PromptNo, kSummaryPrompt);
    EXPECT_FALSE(d.PromptShown);
    EXPECT_EQ(d.TextHeight, kSummaryHeight);
    EXPECT_EQ(d.TextBackground, kCyan);
    // The summary formats the stored values: the description is padded with blanks, dates get
    // leading zeros, and percentages appear as typed although they are held as fractions.
    const std::vector<std::string> summary = {
        "Are these the values that you want for your new options account?",
        "Click Continue to continue creating the new account. ",
        "Click Cancel to remove these values and then Continue to begin again.",
        "",
        "Description of the grant: Hire grant                    ",
        "Date of the grant (mm/dd/yyyy): 01/15/2024",
        "Date of grant termination (mm/dd/yyyy): 01/15/2034",
        "Number of options:  1000",
        "Price of option:  10.5",
        "Initial wait (months):  12",
        "Initial percentage vested:  25",
        "Percent vested each period:  12.5",
        "Vesting period (months):  3",
    };
    EXPECT_EQ(d.Printed, summary);
    EXPECT_EQ(session.account.GrantCount(), 0) << "nothing is added before Continue on the summary";
    EXPECT_FALSE(session.startup.AccountOpen);

    // Cleared by hand so that the check for true further down proves that the last step enabled
    // the commands.
    view.commandsEnabled = false;
    EXPECT_EQ(Continue().outcome, QAOutcome::Ended);
    const Account& a = session.account;
    ASSERT_EQ(a.GrantCount(), 1);
    const Transaction& g = a.Transactions[static_cast<std::size_t>(a.GrantIndex(1, 1))];
    EXPECT_EQ(g.Kind, TransKind::Grant);
    EXPECT_EQ(g.GrantNo, 1);
    EXPECT_EQ(g.Description.Shown(), "Hire grant");
    EXPECT_EQ(g.GrantDate, Date(1, 15, 2024));
    EXPECT_EQ(g.TransDate, Date(1, 15, 2024));
    EXPECT_EQ(g.FinalExerciseDate, Date(1, 15, 2034));
    EXPECT_EQ(g.Quantity, 1000);
    EXPECT_EQ(g.OptionPrice, Money(10.5));
    EXPECT_FLOAT_EQ(g.InitialWait, 12);
    // The two percentages are divided by 100, 25 to 0.25 and 12.5 to 0.125, while the wait and the
    // period stay in months.
    EXPECT_FLOAT_EQ(g.InitialPercent, 0.25f);
    EXPECT_FLOAT_EQ(g.VestingRate, 0.125f);
    EXPECT_FLOAT_EQ(g.VestingPeriod, 3);
    EXPECT_EQ(a.CurrentGrant, 1);
    EXPECT_EQ(a.TransCount, 1);
    EXPECT_TRUE(session.selection.HasGrants);
    EXPECT_TRUE(a.AccountChanged);
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_TRUE(session.startup.AccountUntitled);
    // The option price of the first grant also becomes the base price, dated on the grant date,
    // and the latest price of the work file. The selected price is left at its default.
    const Selection& sel = session.selection;
    EXPECT_EQ(sel.BasePrice, Money(10.5));
    EXPECT_EQ(sel.BasePriceDate, Date(1, 15, 2024));
    EXPECT_EQ(session.work.LatestPrice, Money(10.5));
    EXPECT_EQ(sel.Price, Currency()) << "the price is not changed";
    EXPECT_EQ(a.CurrentRates.RatesDate, Date(1, 15, 2024));
    EXPECT_EQ(session.startup.DefaultEntryDate, sel.Date);
    // The extra parentheses keep the commas inside the template arguments and braces from
    // splitting the macro's arguments.
    EXPECT_EQ((opened), (std::vector<std::pair<std::string, int>>{{"broker", ModeNew}, {"tax", ModeNew}}));
    EXPECT_EQ(view.commandsEnabled, true) << "the full list";
    EXPECT_EQ(view.Title(), "Vestora - (untitled)");
    EXPECT_TRUE(prompt.shown.empty());

    // The account is saved as any other.
    fileDialog.Accepting(P("first.kvt"));
    // An untitled account has no file yet, so the name comes from the file dialog and then
    // replaces the untitled mark in the title.
    EXPECT_TRUE(files.SaveAccount());
    EXPECT_EQ(view.Title(), "Vestora - first.kvt");
}

// Every row runs a new dialogue up to its prompt and gives one answer. A refused answer has to
// leave the grant in progress, the prompt and the step number as they were, so the user can simply
// try again.
TEST_F(Dialogue, EachStepRefusesWhatTheGrantWindowRefusesAndKeepsNothing) {
    const std::string required = "This field requires a value: ";
    // The defaults fit the common case, a refusal answered with Ok that selects the text again.
    // The rows that differ are overflow, the yes/no question, dates and accepted answers.
    struct Row {
        int prompt;
        std::string text;
        std::string message;  // "" when accepted
        int style = 48;
        Answer answer = Answer::Ok;
        QAOutcome outcome = QAOutcome::SelectText;
    };
    // Limits come in pairs: the grant date itself is refused as final date and the day after
    // accepted, 100.5 percent refused and 100 accepted, 0.5 questioned and 1 accepted. 1/1/93 is
    // read as the year 93, with no century added, and so falls below 100.
    const Row rows[] = {
        {5, "", required + "Description of the grant: "},
        {5, "   ", required + "Description of the grant: "},
        {5, "\u4e2d", "Unknown error. Save your work.\r\nThe description holds a character that cannot be stored."},
        {6, "1/1/93", "Year must be between 100 and 9999.", 48, Answer::Ok, QAOutcome::SelectDatePart},
        {6, "", "This date is invalid:  Use / to separate - [m]m/[d]d/yyyy", 48, Answer::Ok,
         QAOutcome::SelectDatePart},
        {7, "1/15/2024", "The final exercise date must fall after the grant date."},
        {7, "1/16/2024", "", 0, Answer::Ok, QAOutcome::NewPrompt},
        {8, "", required + "Number of options: "},
        {8, "99999999999", kOverflow, 64},
        {9, "1e300", kOverflow, 64},
        {10, "", required + "Initial wait (months): "},
        {11, "100.5", "Percent must be between 0 and 100.\rInitial percentage vested: "},
        {11, "100", "", 0, Answer::Ok, QAOutcome::NewPrompt},
        {12, "150", "Percent must be between 0 and 100.\rPercent vested each period: "},
        {12, "0.5", "Do you want a percentage less than 1?\rPercent vested each period: ", 52, Answer::No},
        {12, "1e999", kOverflow, 64},
        {12, "1", "", 0, Answer::Ok, QAOutcome::NewPrompt},
        {13, "", required + "Vesting period (months): "},
        {13, "0", "Enter a value other than zero (0).\rVesting period (months): "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.prompt) + " " + r.text);
        d = QADialogue{};
        prompt.shown.clear();
        // The work file of the row before is still open here. Step 0 replaces it without a
        // question, or the count of messages below would be higher than 1.
        AnswerUpTo(r.prompt);
        const Transaction before = d.QANewGrant;
        // An accepted row gets no answer queued, since the fixture's destructor would report it as
        // left over.
        if (!r.message.empty()) prompt.Answering(r.answer);
        EXPECT_EQ(Continue(r.text).outcome, r.outcome);
        if (r.message.empty()) {
            EXPECT_TRUE(prompt.shown.empty());
            continue;
        }
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, r.message);
        EXPECT_EQ(prompt.shown[0].style, r.style);
        EXPECT_EQ(d.QANewGrant, before) << "nothing of the step is kept";
        EXPECT_EQ(d.PromptNo, r.prompt) << "the step is repeated";
        // The first prompt is number 5 and belongs to step 1, so the step is the prompt number
        // less 4.
        EXPECT_EQ(d.Step, r.prompt - 4);
    }
}

// After Yes the value is converted like any other percentage: 0.5 divided by 100 is stored as
// 0.005.
TEST_F(Dialogue, APercentageBelowOneConfirmedIsStoredAsAFraction) {
    AnswerUpTo(12);
    prompt.Answering(Answer::Yes);
    EXPECT_EQ(Continue("0.5").outcome, QAOutcome::NewPrompt);
    EXPECT_FLOAT_EQ(d.QANewGrant.VestingRate, 0.005f);
    EXPECT_EQ(d.PromptNo, 13);
    EXPECT_EQ(Continue("12").outcome, QAOutcome::Shown) << "12 months asks nothing";
}

// Tries Cancel at the first, a middle and the last prompt, each time with an account from a file
// open beforehand. The danger is that the session still knows the old path while it holds only the
// new, nearly empty account.
TEST_F(Dialogue, CancelAtAPromptLeavesNoAccountToSaveOverTheOldFile) {
    const std::string path = P("old.kvt");
    OpenAccountFile(path);
    const std::string oldBytes = FileBytes(path);
    for (int at : {5, 9, 13}) {
        SCOPED_TRACE(at);
        d = QADialogue{};
        // The first round begins with unsaved changes and answers No to the save question; the
        // other two begin unchanged and are asked nothing. Writing the same grant again gives the
        // same bytes, so oldBytes stays valid.
        if (at == 5) {
            OpenAccountFile(path);
            session.account.AccountChanged = true;
            prompt.Answering(Answer::No);
        } else {
            ASSERT_TRUE(files.OpenAccount(path));
        }
        // Two work files are followed: step 0 has to remove that of the old account, and Cancel
        // that of the new one. The name is copied because the session's own field changes in
        // between.
        const std::string oldWork = session.work.WorkFileName;
        AnswerUpTo(at);
        EXPECT_FALSE(std::filesystem::exists(oldWork));
        const std::string newWork = session.work.WorkFileName;
        EXPECT_TRUE(CancelPressed(files, d)) << "back to the list";
        EXPECT_FALSE(std::filesystem::exists(newWork));
        ExpectNoAccount();
        // No later command can write the almost empty account over the file.
        EXPECT_FALSE(files.SaveAccount());
        EXPECT_EQ(FileBytes(path), oldBytes);
    }
}

TEST_F(Dialogue, ANewDialogueDiscardsAWorkFileLeftOpen) {
    // An account begun without being opened (New from the file commands).
    ASSERT_TRUE(NewAccount(session));
    // A work file can exist while AccountOpen is false, so step 0 cannot go by that flag alone
    // when it clears up.
    ASSERT_FALSE(session.startup.AccountOpen);
    const std::string left = session.work.WorkFileName;
    ASSERT_TRUE(std::filesystem::exists(left));
    EXPECT_EQ(Continue().outcome, QAOutcome::NewPrompt);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_NE(session.work.WorkFileName, left);
    EXPECT_TRUE(prompt.shown.empty()) << "nothing to save";
}

TEST_F(Dialogue, AnUntitledAccountLeftByNewIsOfferedForSavingFirst) {
    ASSERT_TRUE(NewAccount(session));
    ASSERT_GT(AddTransaction(session, testing::GrantFields({.GrantDate = Date(1, 15, 2020),
                                                            .FinalExerciseDate = Date(1, 15, 2030)})),
              0);
    // With a grant in it and marked untitled, the account is worth a save question even though
    // AccountOpen is false. The empty account of the test before was dropped without one.
    session.startup.AccountUntitled = true;
    ASSERT_FALSE(session.startup.AccountOpen);
    const std::string left = session.work.WorkFileName;
    prompt.Answering(Answer::No);
    EXPECT_EQ(Continue().outcome, QAOutcome::NewPrompt);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Do you want to save the current file?");
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_EQ(session.account.GrantCount(), 0);
}

TEST_F(Dialogue, AWorkFileThatCannotBeMadeEndsTheDialogueWithNoAccount) {
    OpenAccountFile(P("old.kvt"));
    const std::string left = session.work.WorkFileName;
    faulty.Reset();
    // The failure is set up only now because OpenAccountFile needs working opens itself.
    faulty.FailCall(IoOp::Open, 1, ENOSPC, 5);
    // The failure brings up more than one message. Cancel answers the earlier one and Ok the last,
    // which is the only one whose text is compared.
    prompt.Answering(Answer::Cancel).Answering(Answer::Ok);
    EXPECT_EQ(Continue().outcome, QAOutcome::Ended);
    ASSERT_FALSE(prompt.shown.empty());
    EXPECT_EQ(prompt.shown.back().text, "Unable to open temporary workfile.");
    EXPECT_FALSE(std::filesystem::exists(left));
    // The old account is not brought back: its work file was already removed when the new one
    // failed, so the session has to end up with no account at all.
    ExpectNoAccount();
}

// The save question comes before anything is discarded, so Cancel there ends the dialogue with the
// old account, its grant and its work file untouched.
TEST_F(Dialogue, TheSaveQuestionCancelledKeepsTheOpenAccount) {
    OpenAccountFile(P("old.kvt"));
    session.account.AccountChanged = true;
    prompt.Answering(Answer::Cancel);
    EXPECT_EQ(Continue().outcome, QAOutcome::Ended);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Do you want to save the current file?");
    EXPECT_TRUE(session.startup.AccountOpen);
    EXPECT_EQ(session.account.GrantCount(), 1);
    EXPECT_TRUE(session.work.WorkFileOpen);
}

// CancelPressed returns true when the window should go back to the list and false when it should
// stay. On the summary it removes the work file and resets the dialogue to step 0 but stays, so
// the user can begin again.
TEST_F(Dialogue, CancelOnTheSummaryBeginsAgainWithoutASaveQuestion) {
    AnswerUpTo(14);
    ASSERT_EQ(d.PromptNo, kSummaryPrompt);
    const std::string work = session.work.WorkFileName;
    EXPECT_FALSE(CancelPressed(files, d)) << "the window stays in its step state";
    EXPECT_FALSE(std::filesystem::exists(work));
    ExpectNoAccount();
    EXPECT_EQ(d.Step, 0);
    EXPECT_EQ(d.TextHeight, kExplanationHeight);
    EXPECT_EQ(d.TextBackground, kWhite);
    EXPECT_TRUE(d.Printed.empty());
    EXPECT_EQ(d.QANewGrant, Transaction{});
    // Runs on the same state without assigning a new QADialogue, which proves that Cancel itself
    // made it ready for step 0.
    AnswerUpTo(6);
    EXPECT_EQ(d.PromptNo, 6);
    EXPECT_TRUE(prompt.shown.empty());
    // Once the summary has gone, Cancel leaves the dialogue.
    d = QADialogue{};
    AnswerUpTo(14);
    EXPECT_FALSE(CancelPressed(files, d));
    // The first Cancel took the summary away, so the second finds the dialogue at step 0 and
    // leaves it.
    EXPECT_TRUE(CancelPressed(files, d));
}

// Continue prints explanations on white; asking again prints the same text on cyan. Prompt 8 has
// one paragraph, and prompt 12 has two with a blank line between them, which makes three entries.
TEST_F(Dialogue, F1ShowsTheExplanationAgainOnCyan) {
    AnswerUpTo(8);
    ExplainAgain(d, session.startup.NewLine);
    EXPECT_EQ(d.TextBackground, kCyan);
    EXPECT_EQ(d.Printed, std::vector<std::string>{QAExplanation(8, "\r\n")});
    d = QADialogue{};
    AnswerUpTo(12);
    ExplainAgain(d, session.startup.NewLine);
    // Each line break begins a paragraph of its own.
    ASSERT_EQ(d.Printed.size(), 3u);
    EXPECT_EQ(d.Printed[1], "");
    EXPECT_EQ(d.Printed[0] + "\r\n\r\n" + d.Printed[2], QAExplanation(12, "\r\n"));
}

// ---- The current return -----------------------------------------------------------------

struct CurrentReturn : Dialogue {
    // NewAccount leaves AccountOpen false, so the flag is set by hand. The check uses EXPECT
    // because ASSERT macros return from the function, which a constructor does not allow.
    CurrentReturn() {
        EXPECT_TRUE(NewAccount(session));
        session.startup.AccountOpen = true;
        // The returns depend on the selected date, so it is fixed, well after the grants and tax
        // entries these tests add.
        session.selection.Date = Date(6, 1, 2026);
    }
    // InitialPercent is a fraction, so 1 means 100 percent. 3650 days are three short of ten years
    // for a grant of 1/1/2020, which then ends on 12/29/2029, still after the selected date.
    void AddGrant(DateSerial date, std::int32_t quantity) {
        ASSERT_GT(AddTransaction(session, testing::GrantFields({.GrantDate = date,
                                                                .FinalExerciseDate = date + 3650,
                                                                .Quantity = quantity,
                                                                .InitialPercent = 1})),
                  0);
    }
    // The estimated rate is the part that varies: above 0 it gives the account an estimate, and at
    // 0 the additional tax has nothing to show.
    void AddTax(DateSerial date, float estimated) {
        Transaction t;
        t.Kind = TransKind::Tax;
        t.TransDate = date;
        t.FedWithheld = 0.28f;
        t.FedEstimated = estimated;
        ASSERT_GT(AddTransaction(session, t), 0);
    }
    QAStepResult Step(std::string_view text = "") { return CurrentReturnDialogue(session, d, text); }
};

// Three calls make a round: the first shows the price prompt, the second computes and opens the
// frame, the third closes the frame and ends the dialogue.
TEST_F(CurrentReturn, ThePriceGivesTheReturnsOfAllGrantsOrOfTheCurrentOne) {
    AddGrant(Date(1, 1, 2020), 1000);
    AddGrant(Date(1, 1, 2021), 400);
    AddTax(Date(1, 1, 2021), 0.31f);
    // A selection of -1 covers all grants, here 1 to 2. With the other selections the current
    // grant decides: selection 0 with current grant 1 gives the returns of grant 1 alone.
    struct Row { int selected; int current; int first; int last; };
    for (const Row& r : {Row{-1, 2, 1, 2}, Row{2, 2, 2, 2}, Row{0, 1, 1, 1}}) {
        SCOPED_TRACE(r.selected);
        d = QADialogue{};
        session.selection.Grant = static_cast<std::int16_t>(r.selected);
        session.account.CurrentGrant = static_cast<std::int16_t>(r.current);
        EXPECT_EQ(Step().outcome, QAOutcome::NewPrompt);
        EXPECT_EQ(d.PromptNo, kPricePrompt);
        EXPECT_EQ(d.PromptLabel, "Current market price: ");
        EXPECT_EQ(QAKeyFilterFor(d.Statement, d.PromptNo), QAKeyFilter::Decimal);
        EXPECT_EQ(Step("25").outcome, QAOutcome::Shown);
        EXPECT_TRUE(d.FrameShown);
        EXPECT_TRUE(d.PromptShown) << "the prompt stays under the frame";
        EXPECT_EQ(session.selection.Price, Money(25));
        // The expected figures are computed on a copy, which keeps this call from touching the
        // account under test.
        Account copy = session.account;
        const Returns expected = ComputeReturns(copy, r.first, r.last, Money(25), session.selection.Date);
        EXPECT_EQ(d.Figures.GrossReturn, FormatAmount(expected.GrossReturn));
        EXPECT_EQ(d.Figures.TotalWith, FormatAmount(expected.TotalWithholding));
        EXPECT_EQ(d.Figures.AddTax, FormatAmount(expected.AdditionalTax));
        EXPECT_EQ(d.Figures.NetReturn, FormatAmount(expected.NetReturn));
        // Guards against a comparison that would hold merely because both sides are zero.
        EXPECT_NE(d.Figures.GrossReturn, "0.00");
        EXPECT_EQ(FormatDate(session.selection.Date), "06/01/2026");
        EXPECT_EQ(Step().outcome, QAOutcome::Ended);
        EXPECT_FALSE(d.FrameShown);
        EXPECT_EQ(session.selection.Price, Money(25)) << "the price stays";
    }
}

TEST_F(CurrentReturn, AnEmptyBoxAsksForAValue) {
    Step();
    prompt.Answering(Answer::Ok);
    EXPECT_EQ(Step("").outcome, QAOutcome::SelectText);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "This field requires a value: Current market price: ");
    EXPECT_EQ(prompt.shown[0].style, 48);
    EXPECT_FALSE(d.FrameShown);
    // The step stays at 1, so the next text is again taken as the price.
    EXPECT_EQ(d.Step, 1);
}

// A price without any grant is no error: the frame opens with empty figures, even when the
// selection names grant 1, which does not exist.
TEST_F(CurrentReturn, WithoutAGrantTheFiguresAreEmpty) {
    for (int selected : {-1, 0, 1}) {
        SCOPED_TRACE(selected);
        d = QADialogue{};
        // An old figure is put in first, since an untouched empty field would not show that the
        // dialogue clears it.
        d.Figures.GrossReturn = "1.00";
        session.selection.Grant = static_cast<std::int16_t>(selected);
        session.account.CurrentGrant = static_cast<std::int16_t>(selected);
        Step();
        EXPECT_EQ(Step("25").outcome, QAOutcome::Shown);
        EXPECT_TRUE(d.FrameShown);
        EXPECT_EQ(d.Figures, MainFigures{});
    }
}

// An estimated rate of 0 leaves HasEstimates false. The additional tax is then blank, not 0.00,
// and replaces the old 12.00, while the net return is still worked out.
TEST_F(CurrentReturn, TheAdditionalTaxIsEmptyWithoutEstimates) {
    AddGrant(Date(1, 1, 2020), 1000);
    AddTax(Date(1, 1, 2021), 0);
    session.selection.Grant = -1;
    d.Figures.AddTax = "12.00";
    Step();
    EXPECT_EQ(Step("25").outcome, QAOutcome::Shown);
    EXPECT_FALSE(session.account.HasEstimates);
    EXPECT_EQ(d.Figures.AddTax, "");
    EXPECT_NE(d.Figures.NetReturn, "");
}

TEST_F(CurrentReturn, APriceTooLargeIsReportedAndKeepsNothing) {
    AddGrant(Date(1, 1, 2020), 1000);
    session.selection.Grant = -1;
    // A price of 3 is already selected, so the test can tell a price that was kept from one that
    // was cleared or overwritten.
    session.selection.Price = Money(3);
    Step();
    // The second price, multiplied by the 1000 options of the grant, comes to 900000000000000000.
    // Either text has to be refused before the selected price changes or the frame opens.
    for (const char* text : {"1e300", "900000000000000"}) {
        SCOPED_TRACE(text);
        prompt.shown.clear();
        prompt.Answering(Answer::Ok);
        EXPECT_EQ(Step(text).outcome, QAOutcome::SelectText);
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, kOverflow);
        EXPECT_EQ(session.selection.Price, Money(3));
        EXPECT_FALSE(d.FrameShown);
        EXPECT_EQ(d.Step, 1);
    }
}

}  // namespace
}  // namespace vestora
