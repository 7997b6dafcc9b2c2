/*
 * Tests how the texts of a grant form become a stored grant, and which keys and pastes single
 * boxes take. The grant tests start from one set of texts that passes, change a box or two and
 * hand the result to the check, the add or the accept. A scripted prompt gives the answers and
 * records the messages, so an answer has to be queued before the call that asks for it. Accept and
 * delete work on the slot that GrantAdd returned, so the add comes first.
 */
#include "forms/opt_conditions.h"
#include "session_files.h"

#include "forms/box_rules.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::WorkFileFixture;

// These texts pass with no question asked, so a failure in a test comes from the box that test
// changed. Percentages are typed as 25, not 0.25, and dates need no leading zeros.
GrantTexts Complete() {
    GrantTexts t;
    t.Description = "Founders' grant";
    t.DateGranted = "3/7/2020";
    t.DropDead = "3/7/2030";
    t.NumOpt = "1000";
    t.OptPrice = "12.5";
    t.InitVestWait = "12";
    t.InitVestPercent = "25";
    t.VestSchedPercent = "25";
    t.VestSchedPeriod = "12";
    return t;
}

// Two rows break two boxes at once to prove the order: the blank description also clears the
// count, and the missing count also clears the price, yet only the earlier box is reported. A
// final date equal to the grant date fails because it has to be later.
TEST(ValidateGrantFields, ChecksInOrderAndStopsAtTheFirstFailure) {
    struct Row {
        const char* name;
        void (*change)(GrantTexts&);
        GrantBox failing;
        // Null leaves text and icon uncompared; the row then checks only the failing box and that
        // a single message came.
        const char* message;
    } rows[] = {
        {"blank description", [](GrantTexts& t) { t.Description = "   "; t.NumOpt = ""; }, GrantBox::Description,
         "This field requires a value: Description"},
        {"bad grant date", [](GrantTexts& t) { t.DateGranted = "13/1/2020"; }, GrantBox::DateGranted, nullptr},
        {"bad final date", [](GrantTexts& t) { t.DropDead = "2/30/2030"; }, GrantBox::DropDead, nullptr},
        {"final date on the grant date", [](GrantTexts& t) { t.DropDead = t.DateGranted; }, GrantBox::DropDead,
         "The final exercise date must fall after the grant date."},
        {"no count", [](GrantTexts& t) { t.NumOpt = ""; t.OptPrice = ""; }, GrantBox::NumOpt,
         "This field requires a value: Number of options"},
        {"no price", [](GrantTexts& t) { t.OptPrice = ""; }, GrantBox::OptPrice,
         "This field requires a value: Price of options"},
        {"no wait", [](GrantTexts& t) { t.InitVestWait = ""; }, GrantBox::InitVestWait,
         "This field requires a value: Initial vesting wait"},
        {"no initial percent", [](GrantTexts& t) { t.InitVestPercent = ""; }, GrantBox::InitVestPercent,
         "This field requires a value: Initial percentage vested"},
        {"initial percent above 100", [](GrantTexts& t) { t.InitVestPercent = "100.5"; }, GrantBox::InitVestPercent,
         "Percent must be between 0 and 100.\rInitial percentage vested"},
        {"schedule percent above 100", [](GrantTexts& t) { t.VestSchedPercent = "101"; }, GrantBox::VestSchedPercent,
         "Percent must be between 0 and 100.\rVesting schedule -- percent"},
        {"no period", [](GrantTexts& t) { t.VestSchedPeriod = ""; }, GrantBox::VestSchedPeriod,
         "This field requires a value: month(s)"},
        {"a period of 0", [](GrantTexts& t) { t.VestSchedPeriod = "0"; }, GrantBox::VestSchedPeriod,
         "Enter a value other than zero (0). month(s)"},
        {"a count beyond 32 bits", [](GrantTexts& t) { t.NumOpt = "3000000000"; }, GrantBox::NumOpt, nullptr},
        {"a price beyond the money range", [](GrantTexts& t) { t.OptPrice = "99999999999999999999"; },
         GrantBox::OptPrice, nullptr},
    };
    for (const Row& r : rows) {
        // A fresh fixture for each row keeps the recorded messages apart, so a count of 1 means
        // this row's message.
        WorkFileFixture f;
        GrantTexts texts = Complete();
        r.change(texts);
        f.prompt.Answering(Answer::Ok);
        const GrantCheck check = ValidateGrantFields(f.session, texts);
        EXPECT_FALSE(check.ok) << r.name;
        EXPECT_EQ(check.failing, r.failing) << r.name;
        ASSERT_EQ(f.prompt.shown.size(), 1u) << r.name << ": one message, then the check stops";
        if (!r.message) continue;  // a date's own message or the overflow report
        EXPECT_EQ(f.prompt.shown[0].text, r.message) << r.name;
        EXPECT_EQ(Style::IconOf(f.prompt.shown[0].style), Style::Exclamation) << r.name;
    }
}

// 0.5 is unusual but allowed: Yes lets the whole check pass, No makes it fail, and either way the
// question is asked once. It is a yes/no prompt, unlike the plain refusals above.
TEST(ValidateGrantFields, APercentageBelowOneIsAskedAndNoRefuses) {
    for (Answer answer : {Answer::Yes, Answer::No}) {
        WorkFileFixture f;
        GrantTexts texts = Complete();
        texts.InitVestPercent = "0.5";
        f.prompt.Answering(answer);
        const GrantCheck check = ValidateGrantFields(f.session, texts);
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, "Do you want a percentage less than 1?\rInitial percentage vested");
        EXPECT_EQ(f.prompt.shown[0].style, Style::Exclamation + Style::YesNo);
        EXPECT_EQ(check.ok, answer == Answer::Yes);
    }
    // No answer is queued here, because both limits belong to the accepted range: 100 is not too
    // large and 1 is not below 1.
    WorkFileFixture f;
    GrantTexts edges = Complete();
    edges.InitVestPercent = "100";
    edges.VestSchedPercent = "1";
    edges.DropDead = "3/8/2020";  // one day after the grant
    EXPECT_TRUE(ValidateGrantFields(f.session, edges).ok) << "100, 1 and a day later pass without a question";
    EXPECT_TRUE(f.prompt.shown.empty());
}

// Typed values are converted on the way in: 12.7 options round to 13, a price of 1.23456 keeps
// four decimals as 1.2346, and 12.5 percent is held as the fraction 0.125.
TEST(ValidateGrantFields, StoredValues) {
    WorkFileFixture f;
    GrantTexts texts = Complete();
    texts.NumOpt = "12.7";
    texts.OptPrice = "1.23456";
    texts.InitVestPercent = "12.5";
    // The accented letter is two bytes in UTF-8 and a single byte, E9, once stored.
    texts.Description = "caf\xC3\xA9 & co";
    const GrantCheck check = ValidateGrantFields(f.session, texts);
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.fields.Quantity, 13);
    EXPECT_EQ(check.fields.OptionPrice, Currency::FromDouble(1.2346));
    EXPECT_FLOAT_EQ(check.fields.InitialPercent, 0.125f);
    EXPECT_EQ(check.fields.TransDate, check.fields.GrantDate);
    EXPECT_EQ(check.fields.Description, FixedText("caf\xE9 & co")) << "stored in Windows-1252";
    texts.NumOpt = "12.5";
    EXPECT_EQ(ValidateGrantFields(f.session, texts).fields.Quantity, 12) << "halves go to the even neighbour";
}

TEST(GrantAdd, StoresWhatTheAddOperationStoresAndShowsItBack) {
    WorkFileFixture f;
    GrantCheck check;
    // A slot above 0 means the grant was stored; the same slot then serves to read it, show it and
    // edit it.
    const std::int16_t slot = GrantAdd(f.session, Complete(), check);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(f.T(slot).GrantNo, 1);
    EXPECT_TRUE(f.selection().HasGrants);
    EXPECT_TRUE(f.Consistent());
    // Showing a grant formats it anew instead of repeating what was typed: 3/7/2020 gains its
    // zeros, 12.5 becomes 12.50, and the stored fraction 0.25 returns as 25.
    const GrantTexts shown = GrantTextsOf(f.T(slot));
    EXPECT_EQ(shown.DateGranted, "03/07/2020");
    EXPECT_EQ(shown.OptPrice, "12.50");
    EXPECT_EQ(shown.InitVestPercent, "25");
    EXPECT_EQ(shown.Description, "Founders' grant");

    GrantTexts changed = Complete();
    // The earlier date still lies before the final date of 3/7/2030, so the edit passes. The
    // transaction date has to move with it, while the grant keeps its number.
    changed.DateGranted = "1/2/2019";
    ASSERT_TRUE(GrantAccept(f.session, slot, changed, check));
    EXPECT_EQ(f.T(slot).TransDate, f.T(slot).GrantDate) << "the date in the list follows the grant date";
    EXPECT_EQ(f.T(slot).GrantNo, 1);
    EXPECT_TRUE(f.Consistent());
}

TEST(GrantDelete, RefusedWhileTransactionsRemain) {
    WorkFileFixture f;
    GrantCheck check;
    const std::int16_t slot = GrantAdd(f.session, Complete(), check);
    // Day 400 falls after the 12 month wait. The exercise belongs to grant 1 and blocks its
    // deletion until it has been deleted itself.
    const std::int16_t e = f.Exercise(1, f.T(slot).GrantDate + 400);
    f.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(GrantDelete(f.session, slot));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "There are still transactions in this grant.\rYou must delete them first.");
    EXPECT_TRUE(f.selection().HasGrants);
    ASSERT_TRUE(DeleteTransaction(f.session, e));
    EXPECT_TRUE(GrantDelete(f.session, slot));
    EXPECT_FALSE(f.selection().HasGrants);
}

TEST(GrantEnterRules, PercentAndPeriod) {
    WorkFileFixture f;
    // Four answers serve six calls, because 100 and 6 pass silently. The messages are therefore
    // numbered 0 for 100.5, 1 for 0.5, 2 for the empty period and 3 for the period of 0.
    f.prompt.Answering(Answer::Ok).Answering(Answer::No).Answering(Answer::Ok).Answering(Answer::Ok);
    EXPECT_EQ(GrantPercentEnter(f.session, "100.5"), GrantEnter::SelectText);
    EXPECT_EQ(GrantPercentEnter(f.session, "0.5"), GrantEnter::SelectText);
    EXPECT_EQ(GrantPercentEnter(f.session, "100"), GrantEnter::MoveOn);
    EXPECT_EQ(GrantPeriodEnter(f.session, ""), GrantEnter::CaretToStart);
    EXPECT_EQ(GrantPeriodEnter(f.session, "0"), GrantEnter::SelectText);
    EXPECT_EQ(GrantPeriodEnter(f.session, "6"), GrantEnter::MoveOn);
    ASSERT_EQ(f.prompt.shown.size(), 4u);
    EXPECT_EQ(f.prompt.shown[0].text, "Percent must be between 0 and 100.");
    EXPECT_EQ(f.prompt.shown[2].text, "This field requires a value: month(s)");
}

// The arguments are the key, the length so far and whether the caret is at the end. At 30
// characters a key typed inside the text still goes in and pushes out the last character.
TEST(BoxRules, TextAndNumberBoxes) {
    EXPECT_EQ(TextBoxKey('a', 29, true), TextKeyAction::Take);
    EXPECT_EQ(TextBoxKey('a', 30, true), TextKeyAction::Discard) << "full, caret at the end";
    EXPECT_EQ(TextBoxKey('a', 30, false), TextKeyAction::TakeDroppingLast);
    EXPECT_EQ(TextBoxKey(kBackspace, 30, true), TextKeyAction::Take);
    EXPECT_EQ(TextBoxKey(U'\u00E9', 3, true), TextKeyAction::Take);
    // The euro sign lies outside Latin-1 but has a place in Windows-1252, so it is taken.
    EXPECT_EQ(TextBoxKey(U'\u20AC', 3, true), TextKeyAction::Take);
    EXPECT_EQ(TextBoxKey(U'\u4E2D', 3, true), TextKeyAction::Discard) << "Windows-1252 cannot hold it";
    EXPECT_EQ(TextBoxKey('\t', 3, true), TextKeyAction::Discard);
    EXPECT_TRUE(TextBoxAccepts("Acme & Co. caf\xC3\xA9"));
    EXPECT_FALSE(TextBoxAccepts("\xE4\xB8\xAD"));
    // One character over the limit of 30 refuses the whole text; nothing is cut to fit.
    EXPECT_FALSE(TextBoxAccepts(std::string(31, 'x')));
    EXPECT_FALSE(TextBoxAccepts("a\nb"));

    // The colon, which directly follows 9 in the character table, counts as a number key, while
    // minus, comma and blank do not.
    for (char32_t c : {U'0', U'9', U':', U'.', char32_t(kBackspace)}) EXPECT_TRUE(NumberBoxKey(c));
    for (char32_t c : {U'-', U'a', U',', U' '}) EXPECT_FALSE(NumberBoxKey(c));
    EXPECT_TRUE(NumberBoxAccepts("12.50"));
    EXPECT_FALSE(NumberBoxAccepts("1,5"));
}

}  // namespace
}  // namespace vestora
