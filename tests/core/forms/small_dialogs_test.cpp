/*
 * Checks the logic of four small dialogs, for the growth rate, the selected date, the grants
 * included and finding a date, without their windows. What the user typed is passed in as text,
 * and an accepted value goes into the session's selection, from which the projected price and the
 * main window's figures are worked out again. A refused value or a failed calculation must leave
 * the selection, the account and the figures as they were. The date and grants dialogs keep a
 * state from opening, which their Cancel needs to restore the earlier choice. Messages go to a
 * scripted prompt, whose answers are queued before the call.
 */
#include "forms/small_dialogs.h"

#include "session.h"
#include "support/account_builder.h"
#include "support/figure_state.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::FigureState;
using testing::Money;
using testing::ScriptedPrompt;
using testing::TaxRates;

// Two grants of 100 options at 10.00, vested at once; a tax record from
// 01/01/1996; the price 100.00 known on 01/01/1995, the selected date.
AccountBuilder TwoGrants() {
    AccountBuilder b;
    b.Grant({.Description = "First", .GrantDate = Date(1, 1, 1994),
             .FinalExerciseDate = Date(1, 1, 2004), .Quantity = 100, .OptionPrice = 10,
             .InitialPercent = 1, .InitialWait = 0});
    b.Grant({.Description = "Second", .GrantDate = Date(6, 1, 1994),
             .FinalExerciseDate = Date(6, 1, 2004), .Quantity = 100, .OptionPrice = 10,
             .InitialPercent = 1, .InitialWait = 0});
    // The builder takes percentages while the account holds fractions: this 20 is read back as 0.2
    // once the record is in force.
    b.Tax(Date(1, 1, 1996), TaxRates{.FedWithheld = 20});
    Selection& s = b.selection;
    // A grant of -1 stands for all grants together, and the figures then add them up.
    s.Grant = -1;
    s.Date = Date(1, 1, 1995);
    // Projections start from the base price and its date. With the selected date on that same day,
    // the price begins equal to the base.
    s.BasePrice = s.Price = Money(100);
    s.BasePriceDate = Date(1, 1, 1995);
    return b;
}

struct Fixture {
    // Must be declared before the session, which is built on it: members are initialised in the
    // order of their declaration.
    ScriptedPrompt prompt;
    Session session{prompt};
    Fixture() {
        AccountBuilder b = TwoGrants();
        // Only the builder's account is moved from, so its selection can still be read on the next
        // line.
        session.account = std::move(b.account);
        session.selection = b.selection;
    }
};

// TwoGrants with a third grant whose vesting period is 0: its figures divide
// by zero once its 12 months have passed (from 01/01/1996), not before.
struct FailingLater : Fixture {
    FailingLater() {
        AccountBuilder b;
        // The builder continues from a copy of the two-grant account, and the enlarged account
        // then replaces the session's. The selection stays, except for the growth rate set below.
        b.account = session.account;
        b.Grant({.Description = "Third", .GrantDate = Date(1, 1, 1995),
                 .FinalExerciseDate = Date(1, 1, 2005), .VestingPeriod = 0});
        session.account = b.account;
        session.selection.GrowthRate = 0.1f;
        // Exactly one answer is queued, for the single message each failure is expected to show.
        prompt.Answering(Answer::Ok);
    }
    void ExpectDivisionReported() const {
        // The fatal assertion leaves this function before the next line can index an empty list.
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "A value on this form is causing division by zero.");
    }
};

TEST(SelectDateOk, AFailureOfTheFiguresChangesNothing) {
    FailingLater f;
    // A snapshot of the account and the selection together, since the dialog may touch both before
    // the figures fail. It must be taken before the call.
    const FigureState before(f.session.account, f.session.selection);
    SelectDateState state = OpenSelectDate(f.session.selection, Date(1, 1, 1995));
    // The texts are made up, so that any field the failing call wrote, even with a blank, would
    // differ from the copy.
    MainFigures figures{"x", "y", "100.00", "", "", "", "", false};
    const MainFigures shown = figures;
    // The date is valid and lies past the third grant's 12 months, so the failure comes only in
    // the calculation, after the date has been accepted. Everything set by then has to be undone,
    // including the dialog's shown date.
    EXPECT_FALSE(SelectDateOk(f.session, state, "7/1/1996", true, figures));
    f.ExpectDivisionReported();
    EXPECT_EQ(FigureState(f.session.account, f.session.selection), before);
    EXPECT_EQ(figures, shown);
    EXPECT_EQ(state.ShownDate, Date(1, 1, 1995));
}

TEST(SetGrowthOk, AFailureOfTheFiguresChangesNothing) {
    FailingLater f;
    // Here the late date is already selected, so the figures fail whatever the rate. It is set
    // before the snapshot and thus belongs to the state that must survive.
    f.session.selection.Date = Date(7, 1, 1996);
    const FigureState before(f.session.account, f.session.selection);
    MainFigures figures{"x", "y", "100.00", "", "", "", "", false};
    const MainFigures shown = figures;
    EXPECT_FALSE(SetGrowthOk(f.session, "20", true, figures));
    f.ExpectDivisionReported();
    EXPECT_EQ(FigureState(f.session.account, f.session.selection), before);
    EXPECT_EQ(figures, shown);
}

// ---- SetGrowth ------------------------------------------------------------------

TEST(SetGrowthChecks, QuestionsAndRefusal) {
    struct Case {
        const char* name;
        const char* typed;
        // Left without a value when no message is expected. Then nothing is queued, and the prompt
        // must stay unused.
        std::optional<Answer> answer;  // the answer to the message, when one is shown
        const char* message;           // empty: none
        int style;
        bool passes;
    };
    // The rows stand on and beside each limit. Above 100 and from 0 up to but not including 1 a
    // question is asked, and its answer decides; negative rates above -100 pass without one, and
    // -100 or less is refused. The message repeats the typed text and not the number read, so an
    // empty box shows a bare percent sign.
    const Case cases[] = {
        {"above 100, yes", "150", Answer::Yes,
         "Do you want a growth rate greater than 100%?\r150%", 36, true},
        {"above 100, no", "150", Answer::No,
         "Do you want a growth rate greater than 100%?\r150%", 36, false},
        {"zero asks", "0", Answer::Yes, "Do you want a growth rate less than 1%?\r0%", 36, true},
        {"just below 1", "0.99", Answer::No, "Do you want a growth rate less than 1%?\r0.99%", 36,
         false},
        {"an empty box reads 0", "", Answer::Yes, "Do you want a growth rate less than 1%?\r%", 36,
         true},
        {"negative asks nothing", "-5", std::nullopt, "", 0, true},
        {"exactly 1 asks nothing", "1", std::nullopt, "", 0, true},
        {"exactly 100 asks nothing", "100", std::nullopt, "", 0, true},
        {"minus 100 is refused", "-100", Answer::Ok,
         "Cannot have a negative growth rate greater than or equal to 100%.\r-100%", 48, false},
        {"below minus 100 is refused", "-250", Answer::Ok,
         "Cannot have a negative growth rate greater than or equal to 100%.\r-250%", 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.answer) f.prompt.Answering(*c.answer);
        EXPECT_EQ(SetGrowthChecks(f.session, c.typed), c.passes);
        if (*c.message) {
            ASSERT_EQ(f.prompt.shown.size(), 1u);
            EXPECT_EQ(f.prompt.shown[0].text, c.message);
            EXPECT_EQ(f.prompt.shown[0].style, c.style);
            EXPECT_EQ(f.prompt.shown[0].title, "VESTORA");
        } else {
            EXPECT_TRUE(f.prompt.shown.empty());
        }
        EXPECT_EQ(f.session.selection.GrowthRate, 0.0f);  // the checks change nothing
    }
}

TEST(SetGrowthChecks, ANumberTooLargeIsReported) {
    Fixture f;
    f.prompt.Answering(Answer::Ok);
    // The text is a well-formed number but exceeds even the range of a double, so it must be
    // caught while being read, before the limits are compared.
    EXPECT_FALSE(SetGrowthChecks(f.session, "1E999"));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    // Only the first sentence, 34 characters long, is compared.
    EXPECT_EQ(f.prompt.shown[0].text.substr(0, 34), "A value on this form is too large.");
}

TEST(SetGrowthOk, SetsTheRateAndProjectsThePrice) {
    Fixture f;
    f.session.selection.Date = Date(7, 1, 1996);  // 547 days after the base
    MainFigures figures;
    ASSERT_TRUE(SetGrowthOk(f.session, "10", true, figures));
    EXPECT_EQ(f.session.selection.GrowthRate, 0.1f);
    // The first year compounds and the remaining days grow in proportion: 547 days are 365 plus
    // 182, so 100 becomes 110, and 110 * (1 + 0.1 * 182 / 365) gives 115.4849. The box then shows
    // it with three decimals.
    EXPECT_EQ(f.session.selection.Price, Money(115.4849));
    EXPECT_EQ(figures.CurrPrice, "115.485");
    EXPECT_EQ(figures.CurrentGrantName, "All grants");
    // Both grants are fully vested, so their 100 options each add up to 200.
    EXPECT_EQ(figures.NumExercisable, "200");
    EXPECT_EQ(GrowthBoxText(f.session.selection), "10");
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(SetGrowthOk, TheTaskWindowGetsThePriceButNoFigures) {
    Fixture f;
    f.session.selection.Date = Date(1, 1, 1994);  // 365 days before the base
    MainFigures figures;
    ASSERT_TRUE(SetGrowthOk(f.session, "10", false, figures));
    // Before the base date the growth is taken back by division: one year earlier the price is 100
    // / 1.1 = 90.9091. With false as the third argument the figures stay untouched, though the
    // price in the selection is still set.
    EXPECT_EQ(f.session.selection.Price, Money(90.9091));
    EXPECT_EQ(figures, MainFigures{});
}

TEST(SetGrowthOk, RefusedRatesChangeNothing) {
    // The last text is above -100 but so close that single precision cannot tell it from -100, so
    // it is refused as well. The message still shows all the digits typed.
    for (const char* typed : {"-100", "-100.5", "-99.99999999999"}) {
        SCOPED_TRACE(typed);
        Fixture f;
        f.session.selection.GrowthRate = 0.05f;
        f.prompt.Answering(Answer::Ok);
        MainFigures figures;
        EXPECT_FALSE(SetGrowthOk(f.session, typed, true, figures));
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text,
                  std::string("Cannot have a negative growth rate greater than or equal to "
                              "100%.\r") + typed + "%");
        EXPECT_EQ(f.session.selection.GrowthRate, 0.05f);
        EXPECT_EQ(f.session.selection.Price, Money(100));
    }
}

TEST(GrowthBox, OpeningTextAndKeys) {
    Selection sel;
    // A rate of zero opens as an empty box, not as 0.
    EXPECT_EQ(GrowthBoxText(sel), "");
    sel.GrowthRate = 0.1f;
    EXPECT_EQ(GrowthBoxText(sel), "10");
    sel.GrowthRate = -0.055f;
    EXPECT_EQ(GrowthBoxText(sel), "-5.5");
    // Keys arrive as character codes: 8 is the backspace, which editing needs, and 13 is the Enter
    // key's carriage return, which is not text for the box.
    for (int key : {int{'0'}, int{'9'}, int{'.'}, int{':'}, int{'-'}, 8}) EXPECT_TRUE(GrowthKeyAccepted(key)) << key;
    for (int key : {int{'a'}, int{'+'}, int{','}, int{' '}, 13}) EXPECT_FALSE(GrowthKeyAccepted(key)) << key;
}

// ---- SelectDate ---------------------------------------------------------------------

TEST(SelectDate, StepsMoveTheShownDate) {
    // The selection has no date yet, so the dialog opens on the day passed in.
    Selection sel;
    SelectDateState state = OpenSelectDate(sel, Date(3, 7, 1994));
    // The box writes the month without a leading zero but the day with two digits, unlike
    // FormatDate, which gives 03/07/1994.
    EXPECT_EQ(SelectDateBoxText(state), "3/07/1994");
    SelectDateStep(state, 1);
    SelectDateStep(state, 1);
    EXPECT_EQ(SelectDateStep(state, 1), "3/10/1994");
    // Steps count days and not months: 28 days back from March 10 is February 10 only because
    // February 1994 has 28 days.
    EXPECT_EQ(SelectDateStep(state, -28), "2/10/1994");
    EXPECT_EQ(SelectDateStep(state, 365), "2/10/1995");
    state.ShownDate = Date(12, 31, 9999);
    EXPECT_EQ(SelectDateStep(state, 1), "12/31/9999");
}

TEST(SelectDate, StepKeysAndTheirDays) {
    struct Case { SelectDateKey key; bool ctrl; int days; };
    // Ctrl turns the page keys' four weeks into a year of 365 days and makes no difference to the
    // keypad keys.
    const Case cases[] = {
        {SelectDateKey::KeypadPlus, false, 1},   {SelectDateKey::KeypadMinus, false, -1},
        {SelectDateKey::PageDown, false, 28},    {SelectDateKey::PageUp, false, -28},
        {SelectDateKey::PageDown, true, 365},    {SelectDateKey::PageUp, true, -365},
        {SelectDateKey::KeypadPlus, true, 1},    {SelectDateKey::KeypadMinus, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectDateStepDays(c.key, c.ctrl), c.days) << static_cast<int>(c.key) << c.ctrl;
}

TEST(SelectDate, StepsBeyondTheYearsAreRefused) {
    Selection sel;
    // Dates run from the year 100 to the year 9999. This is the first day of that range, so even
    // one step back is refused.
    SelectDateState state = OpenSelectDate(sel, Date(1, 1, 100));
    EXPECT_EQ(SelectDateStep(state, -1), "1/01/0100");
    EXPECT_EQ(state.ShownDate, Date(1, 1, 100));
    state.ShownDate = Date(12, 20, 9999);
    // A step that goes too far is refused as a whole and not shortened to the last day: 28 days
    // from December 20 changes nothing, while 11 days reach December 31 exactly.
    EXPECT_EQ(SelectDateStep(state, 28), "12/20/9999");
    EXPECT_EQ(SelectDateStep(state, 11), "12/31/9999");
    EXPECT_EQ(SelectDateStep(state, 365), "12/31/9999");
}

TEST(SelectDate, TodayComesBackAsTheShownDate) {
    Selection sel;
    SelectDateState state = OpenSelectDate(sel, Date(3, 7, 1994));
    SelectDateStep(state, 400);
    // Today is returned with a two-digit month, unlike the text a step returns.
    EXPECT_EQ(SelectDateToday(state, Date(3, 7, 1994)), "03/07/1994");
    EXPECT_EQ(state.ShownDate, Date(3, 7, 1994));
}

TEST(SelectDate, ARefusedDateSaysWhichPartToSelect) {
    Fixture f;
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    SelectDateState state = OpenSelectDate(f.session.selection, Date(1, 1, 1995));
    DateParseResult selection;
    EXPECT_FALSE(SelectDateAccept(f.session, state, "4/31/1995", &selection));
    EXPECT_EQ(selection.caret, DateParseResult::Caret::SelectPart);
    // The start counts characters from 0: in 4/31/1995 the wrong day 31 begins at 2 and is 2 long.
    // In the next text the wrong month 13 begins at 0.
    EXPECT_EQ(selection.selStart, 2);
    EXPECT_EQ(selection.selLength, 2);
    EXPECT_FALSE(DateFindOk(f.session, "13/1/1995", &selection));
    EXPECT_EQ(selection.selStart, 0);
    EXPECT_EQ(selection.selLength, 2);
    EXPECT_EQ(f.session.selection.Date, Date(1, 1, 1995));
}

TEST(SelectDate, OkSelectsTheRatesAndProjectsWhenThePriceBoxIsFilled) {
    struct Case { const char* name; bool filled; double price; const char* shownPrice; };
    const Case cases[] = {{"price box filled", true, 115.4849, "115.485"},
                          {"price box empty", false, 100, "100.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.session.selection.GrowthRate = 0.1f;
        SelectDateState state = OpenSelectDate(f.session.selection, Date(1, 1, 1995));
        MainFigures figures;
        // The fourth argument tells whether the price box holds a price. If so, the new date
        // projects it at the growth rate; if not, the price keeps its value of 100.
        ASSERT_TRUE(SelectDateOk(f.session, state, "7/1/1996", c.filled, figures));
        EXPECT_EQ(f.session.selection.Date, Date(7, 1, 1996));
        EXPECT_EQ(FormatDate(f.session.selection.Date), "07/01/1996");
        // The new date lies after the tax record of 01/01/1996, so choosing it must also bring
        // that record's rates into force.
        EXPECT_NE(f.session.account.CurTaxTrans, 0);
        EXPECT_EQ(f.session.account.CurrentRates.FedWithheld, 0.2f);
        EXPECT_EQ(f.session.selection.Price, Money(c.price));
        EXPECT_EQ(figures.CurrPrice, c.shownPrice);
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

TEST(SelectDate, AnInvalidDateIsReportedAndLeavesTheDate) {
    Fixture f;
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    SelectDateState state = OpenSelectDate(f.session.selection, Date(1, 1, 1995));
    MainFigures figures;
    EXPECT_FALSE(SelectDateOk(f.session, state, "2/30/1994", true, figures));
    // A two-digit year is taken as it stands, as the year 93, and so falls below the first allowed
    // year. No century is added.
    EXPECT_FALSE(SelectDateAccept(f.session, state, "1/1/93"));
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "This date is invalid:  Day");
    EXPECT_EQ(f.prompt.shown[1].text, "Year must be between 100 and 9999.");
    EXPECT_EQ(f.session.selection.Date, Date(1, 1, 1995));
    EXPECT_EQ(figures, MainFigures{});
}

TEST(SelectDate, AcceptFollowsTheBoxAndCancelRestores) {
    Fixture f;
    // The state remembers the date selected at opening, 01/01/1995, apart from the date it shows.
    // Accept changes the selection and the shown date together, and Cancel goes back to the
    // remembered one.
    SelectDateState state = OpenSelectDate(f.session.selection, Date(3, 7, 1994));
    ASSERT_TRUE(SelectDateAccept(f.session, state, "5/5/1995"));
    EXPECT_EQ(f.session.selection.Date, Date(5, 5, 1995));
    EXPECT_EQ(state.ShownDate, Date(5, 5, 1995));
    SelectDateCancel(f.session.selection, state);
    EXPECT_EQ(f.session.selection.Date, Date(1, 1, 1995));
    EXPECT_EQ(FormatDate(f.session.selection.Date), "01/01/1995");
}

// ---- GrantsIncluded ---------------------------------------------------------------------

TEST(GrantsIncluded, ChoosingAndCancelling) {
    Fixture f;
    Account& a = f.session.account;
    Selection& sel = f.session.selection;
    sel.Grant = 1;
    a.CurrentGrant = 1;
    a.CurrentTrans = a.GrantIndex(1, 2);
    MainFigures figures;

    GrantsIncludedState state = OpenGrantsIncluded(a, sel);
    EXPECT_EQ(GrantsListItems(a), (std::vector<std::string>{"First", "Second"}));
    // Choosing all grants writes to the selection at once, before OK, so Cancel has to put back
    // the grant that the state kept and bring the figures up to date again.
    GrantsAllChosen(sel, state);
    EXPECT_EQ(sel.Grant, -1);
    GrantsIncludedCancel(a, sel, state, figures);
    EXPECT_EQ(sel.Grant, 1);
    EXPECT_EQ(figures.CurrentGrantName, "First");

    state = OpenGrantsIncluded(a, sel);
    GrantsSingleChosen(state);
    // After the switch to a single grant, OK is refused until one has been clicked in the list.
    EXPECT_FALSE(GrantsIncludedOk(a, sel, state, figures));
    // List positions count from 0 while grants count from 1, so position 1 selects grant 2. With
    // two items, 2 and -1 lie outside the list and are refused.
    EXPECT_FALSE(GrantsListClicked(a, sel, state, 2));
    EXPECT_FALSE(GrantsListClicked(a, sel, state, -1));
    ASSERT_TRUE(GrantsListClicked(a, sel, state, 1));
    EXPECT_EQ(sel.Grant, 2);
    EXPECT_EQ(a.CurrentGrant, 2);
    // The current transaction must move with the grant, or it would still belong to grant 1.
    EXPECT_EQ(a.CurrentTrans, a.GrantIndex(2, 2));
    ASSERT_TRUE(GrantsIncludedOk(a, sel, state, figures));
    EXPECT_EQ(figures.CurrentGrantName, "Second");
    EXPECT_EQ(figures.NumExercisable, "100");

    state = OpenGrantsIncluded(a, sel);
    GrantsAllChosen(sel, state);
    ASSERT_TRUE(GrantsIncludedOk(a, sel, state, figures));
    EXPECT_EQ(figures.CurrentGrantName, "All grants");
    EXPECT_EQ(figures.NumExercisable, "200");
}

// ---- DateFind ---------------------------------------------------------------------------------

// 12/30/1899, serial 0, is a date like any other of the years 100 to 9999.
TEST(SelectDate, TheDayOfSerialZeroIsSelected) {
    Fixture f;
    SelectDateState state = OpenSelectDate(f.session.selection, Date(1, 1, 1995));
    MainFigures figures;
    EXPECT_TRUE(SelectDateOk(f.session, state, "12/30/1899", false, figures));
    // Serial 0 must not be mistaken for a missing date. A test for zero in any of the three ways
    // to select a date would refuse this day or leave the earlier one in place.
    EXPECT_EQ(f.session.selection.Date, 0.0);
    EXPECT_EQ(FormatDate(f.session.selection.Date), "12/30/1899");
    // Neither grant had been made by that day, so nothing can be exercised.
    EXPECT_EQ(figures.NumExercisable, "0");
    // Put back to another day before each further call, so that the 0 found afterwards can only
    // come from that call.
    f.session.selection.Date = Date(1, 1, 1995);
    EXPECT_TRUE(SelectDateAccept(f.session, state, "12/30/1899"));
    EXPECT_EQ(f.session.selection.Date, 0.0);
    f.session.selection.Date = Date(1, 1, 1995);
    EXPECT_TRUE(DateFindOk(f.session, "12/30/1899"));
    EXPECT_EQ(f.session.selection.Date, 0.0);
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(DateFind, ValidDateIsSelectedInvalidStaysOpen) {
    Fixture f;
    EXPECT_EQ(DateFindBoxText(f.session.selection), "01/01/1995");
    f.prompt.Answering(Answer::Ok);
    // A false result keeps the dialog open, and the same session can then take a corrected date,
    // as the call further down shows.
    EXPECT_FALSE(DateFindOk(f.session, "2/30/1994"));
    EXPECT_EQ(f.session.selection.Date, Date(1, 1, 1995));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "This date is invalid:  Day");
    // Typed dates are read month first, so this is March 4.
    ASSERT_TRUE(DateFindOk(f.session, "3/4/1996"));
    EXPECT_EQ(f.session.selection.Date, Date(3, 4, 1996));
}

}  // namespace
}  // namespace vestora
