/*
 * Checks the rules behind a numbered list of task statements: which are listed and in what order,
 * how they read, and which help topic and plan they lead to. The statement number is the thread
 * through it all: the list yields numbers, and the text, help, plan and Do It functions take one.
 * The tests pass plain values and need no session, prompt or file.
 */
#include "forms/qa_main.h"

#include "model/account.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

TEST(QAMainList, ShortAndFullListsAreSortedByText) {
    const std::vector<int> shortList = StatementListOrder(false, false);
    EXPECT_EQ(shortList.size(), 14u);
    EXPECT_EQ(StatementText(shortList.front(), false), " Examine the data in the Sample stock option account.");
    const std::vector<int> full = StatementListOrder(true, false);
    EXPECT_EQ(full.size(), 51u);
    EXPECT_EQ(StatementText(full.front(), false), " Add a new grant of options to the current account.");
    // The strict comparison rules out equal texts as well as a wrong order, so a statement listed
    // twice would fail here too.
    for (const auto& list : {shortList, full})
        for (std::size_t i = 1; i < list.size(); ++i)
            EXPECT_LT(StatementText(list[i - 1], false), StatementText(list[i], false));
    for (int n : full) EXPECT_EQ(StatementText(n, false).front(), ' ');
}

TEST(QAMainList, ThePasswordStatementTogglesItsText) {
    EXPECT_EQ(StatementText(4, false), " Use a password with each stock options account.");
    EXPECT_EQ(StatementText(4, true), " Do not use a password with each stock options account.");
    // The second argument changes only how statement 4 reads, not how many statements are listed.
    // Its place may move with its text, as the list is sorted by text, so it is searched for and
    // not expected at an index.
    const std::vector<int> off = StatementListOrder(false, false);
    const std::vector<int> on = StatementListOrder(false, true);
    EXPECT_EQ(off.size(), on.size()) << "the list stays short";
    EXPECT_NE(std::find(on.begin(), on.end(), 4), on.end());
}

TEST(QAMainList, F1OpensTheHelpWindowFor1606To1615AndPopupsOtherwise) {
    // The topic is 1600 plus the statement number, and the rows sit around the edges of the window
    // range: 15 gives 1615 and a window, 16 gives 1616 and a popup.
    struct Row { int statement; int topic; bool window; } rows[] = {
        {6, 1606, true}, {0, 1600, false}, {15, 1615, true}, {16, 1616, false}, {14, 1614, true},
    };
    for (const Row& r : rows) {
        const StatementHelp h = StatementHelpFor(r.statement);
        EXPECT_EQ(h.topic, r.topic);
        EXPECT_EQ(h.inWindow, r.window) << r.statement;
    }
}

TEST(QAMainPlans, EveryStatementHasItsAction) {
    // Number 5 is a gap that must stay empty. The numbers 0 to 51 without it make the 51 entries
    // of the full list.
    for (int n = 0; n < kStatementCount; ++n) EXPECT_EQ(PlanOfStatement(n).has_value(), n != 5) << n;
    EXPECT_FALSE(PlanOfStatement(52).has_value());
    EXPECT_EQ(PlanOfStatement(50)->action, StatementAction::ExplorePlans);
    EXPECT_EQ(PlanOfStatement(51)->action, StatementAction::Undo);
    EXPECT_EQ(StatementText(51, false), " Undo the last change.");
    const StatementPlan brokerModify = *PlanOfStatement(34);
    EXPECT_EQ(brokerModify.action, StatementAction::Transaction);
    EXPECT_EQ(brokerModify.kind, TransKind::Broker);
    EXPECT_EQ(brokerModify.command, TransactionCommand::Modify);
    const StatementPlan priceDelete = *PlanOfStatement(41);
    EXPECT_EQ(priceDelete.kind, TransKind::Price);
    EXPECT_EQ(priceDelete.command, TransactionCommand::Delete);
    EXPECT_EQ(PlanOfStatement(24)->kind, TransKind::Grant);
    // Plan topics do not follow the statement order: 10 has 615 while 11 has 614, so they cannot
    // be computed from the number.
    EXPECT_EQ(PlanOfStatement(10)->helpTopic, 615);
    EXPECT_EQ(PlanOfStatement(11)->helpTopic, 614);
}

TEST(QAMainDoIt, AsksForAnEntryDoesNothingWithoutAStatementElseRuns) {
    struct Case { bool selected; int statement, step; DoItPress expected; };
    // The missing entry is tested first, so it asks even when there is no statement either. After
    // that a number without a plan does nothing, and the step decides the rest: 0 enters the
    // steps, 1 just runs.
    const Case cases[] = {
        {false, kNoStatement, 0, DoItPress::AskToChoose},
        {false, 16, 0, DoItPress::AskToChoose},
        {true, kNoStatement, 0, DoItPress::Nothing},
        {true, 5, 0, DoItPress::Nothing},  // there is no statement 5
        {true, 52, 0, DoItPress::Nothing},
        {true, 0, 0, DoItPress::EnterStepsAndRun},
        {true, 50, 0, DoItPress::EnterStepsAndRun},
        {true, 2, 1, DoItPress::Run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(DoItPressFor(c.selected, c.statement, c.step), c.expected);
    }
}

TEST(QAMainDoIt, TwoStatementsAreDialogues) {
    int dialogues = 0;
    for (int n = 0; n < kStatementCount; ++n)
        if (auto plan = PlanOfStatement(n); plan && IsDialogue(plan->action)) ++dialogues;
    EXPECT_EQ(dialogues, 2);
    EXPECT_TRUE(IsDialogue(PlanOfStatement(2)->action));
    EXPECT_TRUE(IsDialogue(PlanOfStatement(47)->action));
    EXPECT_FALSE(IsDialogue(PlanOfStatement(14)->action));
}

TEST(QAMainDate, TodayOrTheSelectedDate) {
    // Today is passed in, which keeps the expected weekday fixed whenever the test runs.
    const DateSerial today = DateSerialFromYMD(2026, 12, 24);
    EXPECT_EQ(TaskDateCaption(today, today), "Today's Date: Thursday, 24 December 2026");
    EXPECT_EQ(TaskDateCaption(DateSerialFromYMD(2027, 2, 1), today), "Selected Date: Monday, 01 February 2027");
}

}  // namespace
}  // namespace vestora
