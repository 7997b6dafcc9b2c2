/*
 * Checks how a stock option account, a selection (grant, date, price) and the price box text turn
 * into the formatted figures of the main form. Builder helpers make small accounts whose results
 * can be worked out by hand, and Install puts one into a Session for the tests that go through
 * dialogs. ShowStatus is tested as the one-step refresh, and StatusFor with ApplyStatus as the
 * same work split into computing and storing. Much of the checking is about failure: a calculation
 * that throws or a value too large must leave the figures, and for the price box the selection
 * too, as they were. Expected figures are exact strings, so a change of format or rounding shows
 * up here as well.
 */
#include "forms/main_figures.h"

#include "forms/small_dialogs.h"

#include "calc/returns.h"

#include "model/captions.h"
#include "session.h"
#include "support/account_builder.h"
#include "support/figure_state.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::FigureState;
using testing::GrantTerms;
using testing::Money;
using testing::ScriptedPrompt;
using testing::TaxRates;

// The worked example of the vesting rules: 1,000 options granted 01/15/1992,
// 25 % after 12 months then 25 % a year, a 2-for-1 split on 06/01/1993 and
// 200 options exercised on 03/01/1993; on 02/01/1994 600 can be exercised.
AccountBuilder WorkedExample() {
    AccountBuilder b;
    // By 01/15/1993 a quarter, 250 options, has vested, so exercising 200 on 03/01/1993 is within
    // reach. The split then restates everything: 2,000 options at 5.00, of which 400 count as
    // exercised. By 02/01/1994 half has vested, 1,000, and 1,000 less 400 leaves the 600. At a
    // price of 20 they return 600 x (20 - 5) = 9,000.
    const std::int16_t g = b.Grant({.Description = "R&D bonus",
                                    .GrantDate = Date(1, 15, 1992),
                                    .FinalExerciseDate = Date(1, 15, 2002),
                                    .Quantity = 1000,
                                    .OptionPrice = 10});
    b.Exercise(g, Date(3, 1, 1993), 200);
    b.Split(Date(6, 1, 1993), 1, 2);
    // Only the date is selected here. Each test sets the grant and the price it needs.
    b.selection.Date = Date(2, 1, 1994);
    return b;
}

// 100 options at 10.00, all vested at once, with the rates given.
AccountBuilder HundredAtTen(const TaxRates* rates, double brokerFlat = 0) {
    AccountBuilder b;
    // InitialPercent is a fraction, so 1 means the whole grant, while the tax rates below are
    // given as whole percentages such as 28.
    b.Grant({.Description = "Plain", .GrantDate = Date(1, 1, 1995),
             .FinalExerciseDate = Date(1, 1, 2005), .Quantity = 100, .OptionPrice = 10,
             .InitialPercent = 1, .InitialWait = 0});
    // A null pointer adds no tax record at all, which differs from a record with zero rates. In
    // the same way a flat fee of 0 adds no broker record.
    if (rates) b.Tax(Date(1, 1, 1995), *rates);
    if (brokerFlat != 0) b.Broker(Date(1, 1, 1995), brokerFlat, 0);
    b.selection.Date = Date(6, 1, 1995);
    return b;
}

// Makes a built account and its selection the session's.
void Install(Session& session, AccountBuilder built) {
    // The builder is a by-value parameter, so moving its account out leaves a builder that the
    // caller passed by name intact.
    session.account = std::move(built.account);
    session.selection = built.selection;
}

TEST(ShowStatus, GrantLineAndFigures) {
    const TaxRates withheld{.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1};
    const TaxRates estimated{.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1,
                             .FedEstimated = 33, .StateEstimated = 6, .CityEstimated = 1};
    // The expected figures are, in order, the grant caption, the quantity, the price, the gross
    // return, the amounts taken off, the additional tax, the net return and whether the additional
    // tax row is visible. The amounts taken off hold both withheld taxes and the broker's fee.
    struct Case {
        const char* name;
        AccountBuilder built;
        std::int16_t selectedGrant;
        double price;
        MainFigures expected;
        const char* dateText;  // the selected date the figures are for
    };
    // A selected grant of -1 stands for all grants, 0 for none and 1 for the first one. An
    // ampersand in a description comes out doubled. A price below the option price gives a
    // negative return, 100 x (5 - 10) = -500.00, and the fee of 10.00 is still taken off, which
    // makes -510.00.
    const Case cases[] = {
        {"worked example, all grants", WorkedExample(), -1, 20,
         {"All grants", "600", "20.00", "9000.00", "0.00", "", "9000.00", false}, "02/01/1994"},
        {"worked example, one grant with an ampersand", WorkedExample(), 1, 20,
         {"R&&D bonus", "600", "20.00", "9000.00", "0.00", "", "9000.00", false}, "02/01/1994"},
        {"no grant selected", WorkedExample(), 0, 20,
         {"No grants to display", "0", "20.00", "", "", "", "", false}, "02/01/1994"},
        // 28 % of 940 (the gross less state and city), plus 50 and 10.
        {"withheld rates", HundredAtTen(&withheld), -1, 20,
         {"All grants", "100", "20.00", "1000.00", "323.20", "", "676.80", false}, "06/01/1995"},
        // Estimated 60 + 10 + 33 % of 930 = 376.90, less the 323.20 withheld.
        {"estimated rates show the row", HundredAtTen(&estimated), -1, 20,
         {"All grants", "100", "20.00", "1000.00", "323.20", "53.70", "623.10", true}, "06/01/1995"},
        {"a price below the option price", HundredAtTen(nullptr, 10), -1, 5,
         {"All grants", "100", "5.00", "-500.00", "10.00", "", "-510.00", false}, "06/01/1995"},
        {"nothing exercisable: no broker fee", HundredAtTen(nullptr, 10), -1, 20,
         {"All grants", "0", "20.00", "0.00", "0.00", "", "0.00", false}, "12/31/1994"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ShowStatus can change the rates in force held in the account, and the cases are const,
        // so each run works on its own copies.
        Account account = c.built.account;
        Selection selection = c.built.selection;
        selection.Grant = c.selectedGrant;
        selection.Price = Money(c.price);
        // This case is recognised by the start of its name. If it were renamed, the date would
        // stay 06/01/1995 and the expected quantity of 0 would no longer come out, because
        // 12/31/1994 is the day before the grant.
        if (std::string(c.name).starts_with("nothing exercisable"))
            selection.Date = Date(12, 31, 1994);
        MainFigures figures;
        ShowStatus(account, selection, 2, figures);
        EXPECT_EQ(figures, c.expected);
        if (c.selectedGrant != 0) {
            EXPECT_EQ(FormatDate(selection.Date), c.dateText);
        }
    }
}

TEST(ShowStatus, ModeOneBlanksEverything) {
    AccountBuilder b = WorkedExample();
    b.selection.Grant = -1;
    b.selection.Price = Money(20);
    MainFigures figures;
    // Mode 2 fills the figures first, so that the blanks after mode 1 come from that call and not
    // from the initial state. The account has no estimated rates, so the additional tax row is
    // hidden too and the result equals a default MainFigures.
    ShowStatus(b.account, b.selection, 2, figures);
    ShowStatus(b.account, b.selection, 1, figures);
    EXPECT_EQ(figures, MainFigures{});
}

TEST(ShowStatus, AFailureLeavesTheFiguresShown) {
    AccountBuilder b;
    // With a vesting period of 0 the calculation cannot be done, and ShowStatus reports that with
    // a CalcError.
    b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005),
             .InitialWait = 0, .VestingPeriod = 0});
    b.selection.Grant = -1;
    b.selection.Date = Date(6, 1, 1996);
    // These values could not come from the account, so even a partial write before the exception
    // would be noticed.
    MainFigures figures{"before", "1", "2.00", "3.00", "4.00", "", "5.00", false};
    const MainFigures before = figures;
    EXPECT_THROW(ShowStatus(b.account, b.selection, 2, figures), CalcError);
    EXPECT_EQ(figures, before);
}

// 100 options at 10.00 with estimated rates from 01/01/1995, while the
// account's rates in force are still those of a day before any record.
AccountBuilder EstimatesNotYetSelected() {
    const TaxRates estimated{.FedWithheld = 28, .FedEstimated = 33};
    AccountBuilder b = HundredAtTen(&estimated, 10);
    b.selection.Grant = -1;
    b.selection.Date = Date(6, 1, 1995);
    // This leaves the account out of step with its selection: the rates are those of 12/31/1994,
    // the selected date is 06/01/1995. A test can then tell from the account whether a call has
    // selected the rates of the new date.
    ApplyRatesInForce(b.account, SelectRatesAt(b.account, Date(12, 31, 1994)));
    return b;
}

TEST(ShowStatus, TheRatesOfTheSelectedDateStaySelectedWhenTheReturnsFail) {
    // The refresh selects the rates in force first; returns too large for
    // Currency leave the figures shown, not the rates of an earlier date.
    AccountBuilder b = EstimatesNotYetSelected();
    Account& a = b.account;
    // The price itself can be held, but 100 options at 1e13 return about 1e15, which cannot. The
    // failure therefore comes after the rates have been selected.
    b.selection.Price = Money(1e13);
    MainFigures figures{"before", "1", "2.00", "3.00", "4.00", "", "5.00", false};
    const MainFigures before = figures;
    EXPECT_THROW(ShowStatus(a, b.selection, 2, figures), CalcError);
    EXPECT_EQ(figures, before);
    // The exception undoes nothing in the account. CurTaxTrans has moved off the 0 it has before
    // any tax record, and the estimates of 01/01/1995 are in force.
    EXPECT_NE(a.CurTaxTrans, 0);
    EXPECT_TRUE(a.HasEstimates);
    // The builder was given 33 as a percentage, while the account holds the fraction in single
    // precision. The literal needs its f suffix, since 0.33 as a double would not compare equal.
    EXPECT_EQ(a.CurrentRates.FedEstimated, 0.33f);
}

TEST(StatusFor, OnlyReadsTheAccount) {
    AccountBuilder b = EstimatesNotYetSelected();
    Account& a = b.account;
    const Selection& selection = b.selection;
    const FigureState before(a, selection);
    FigureInputs inputs = FigureInputsOf(a, selection, 2);
    // The price is set only in the inputs. The selection keeps its zero price, which is checked
    // below, so a gross return of 1000.00 = 100 x (20 - 10) proves that StatusFor works from the
    // inputs.
    inputs.CurPrice = Money(20);
    const MainStatus status = StatusFor(a, inputs, MainFigures{});
    EXPECT_EQ(status.Figures.GrossReturn, "1000.00");
    EXPECT_TRUE(status.Figures.AddTaxRowVisible);
    // InForce is optional and is dereferenced from here on, so the test has to stop if it is
    // empty.
    ASSERT_TRUE(status.InForce.has_value());
    EXPECT_TRUE(status.InForce->HasEstimates);
    EXPECT_EQ(FigureState(a, selection), before);
    EXPECT_EQ(selection.Price, Currency());

    MainFigures figures;
    // ApplyStatus is the storing half: only now do the account's rates in force and the caller's
    // figures take on what StatusFor worked out.
    ApplyStatus(a, status, figures);
    EXPECT_EQ(figures, status.Figures);
    EXPECT_EQ(a.CurTaxTrans, status.InForce->TaxTrans);
    EXPECT_TRUE(a.HasEstimates);
}

// The selection's changes asked of StatusAt come to the figures and the
// selection that the dialogs making the same changes leave, across a split
// and a change of the rates in force, and StatusAt changes nothing.
TEST(StatusAt, TheSelectionsStepsMatchTheDialogs) {
    const TaxRates rates{.FedWithheld = 28, .StateWithheld = 5, .FedEstimated = 33};
    // Each step makes one change twice, once through the dialog functions on the session and once
    // through the plain selection functions on a separate Selection.
    struct Step {
        const char* name;
        std::function<void(Session&, MainFigures&)> dialog;
        std::function<void(const Account&, Selection&)> select;
    };
    // The steps build on each other, because neither selection is reset between them. The growth
    // rate, for example, starts from the typed price of 17.25, and the later date steps run with
    // that growth rate in place. Changing the order changes the figures being compared.
    const std::vector<Step> steps = {
        {"all grants",
         [](Session& s, MainFigures& f) {
             GrantsIncludedState d = OpenGrantsIncluded(s.account, s.selection);
             GrantsAllChosen(s.selection, d);
             // A failed ASSERT inside a lambda leaves only the lambda. The test goes on with the
             // step's comparison, which then reports the mismatch as well.
             ASSERT_TRUE(GrantsIncludedOk(s.account, s.selection, d, f));
         },
         [](const Account&, Selection& sel) { SelectGrant(sel, -1); }},
        {"a typed price",
         [](Session& s, MainFigures& f) {
             // The flag is set as if keys had been pressed, to match the true passed to
             // SelectTypedPrice. A typed price also becomes the base price, so the two selections
             // would differ without it.
             PriceBoxState price{.PriceTyped = true};
             ASSERT_TRUE(PriceBoxEnter(s, price, "17.25", f));
         },
         [](const Account&, Selection& sel) { SelectTypedPrice(sel, Money(17.25), true); }},
        {"a growth rate",
         [](Session& s, MainFigures& f) { ASSERT_TRUE(SetGrowthOk(s, "12.5", true, f)); },
         [](const Account& a, Selection& sel) { SelectGrowth(a, sel, 0.125f); }},
        {"a date after the split and the tax record",
         [](Session& s, MainFigures& f) {
             SelectDateState d = OpenSelectDate(s.selection, Date(1, 1, 1996));
             ASSERT_TRUE(SelectDateOk(s, d, "10/20/1995", true, f));
         },
         [](const Account& a, Selection& sel) { SelectDate(a, sel, Date(10, 20, 1995)); }},
        {"grant 1",
         [](Session& s, MainFigures& f) {
             GrantsIncludedState d = OpenGrantsIncluded(s.account, s.selection);
             GrantsSingleChosen(d);
             // The list counts from 0 and the grants from 1, so row 0 corresponds to SelectGrant
             // with 1.
             ASSERT_TRUE(GrantsListClicked(s.account, s.selection, d, 0));
             ASSERT_TRUE(GrantsIncludedOk(s.account, s.selection, d, f));
         },
         [](const Account&, Selection& sel) { SelectGrant(sel, 1); }},
        {"a date before the split",
         [](Session& s, MainFigures& f) {
             SelectDateState d = OpenSelectDate(s.selection, Date(1, 1, 1996));
             ASSERT_TRUE(SelectDateOk(s, d, "02/01/1994", true, f));
         },
         [](const Account& a, Selection& sel) { SelectDate(a, sel, Date(2, 1, 1994)); }},
    };
    ScriptedPrompt prompt;
    Session session(prompt);
    AccountBuilder b = WorkedExample();
    b.Tax(Date(7, 1, 1995), rates);
    Install(session, b);
    // This copy is taken before any refresh or dialog runs, so its rates in force never follow the
    // session's. StatusAt has to find the right rates for each date by itself.
    const Account records = session.account;
    MainFigures figures;
    ShowStatus(session.account, session.selection, 2, figures);
    Selection selection = session.selection;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.dialog(session, figures);
        step.select(records, selection);
        EXPECT_EQ(selection, session.selection);
        // The state is captured after the selection step, which is meant to change the selection,
        // so the comparison covers StatusAt alone.
        const FigureState before(records, selection);
        EXPECT_EQ(StatusAt(records, selection).Figures, figures);
        EXPECT_EQ(FigureState(records, selection), before);
    }
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(PriceBox, FiguresThatFailChangeNothing) {
    // The price converts, but its returns are too large for Currency: the
    // price, the base, the typed flag, the rates in force and the figures
    // are as they were, whether Enter or leaving the box applied it.
    struct Case { const char* name; bool enter; bool typed; };
    const Case cases[] = {{"Enter, typed", true, true},
                          {"Enter, not typed", true, false},
                          {"leaving, typed", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        // The failure shows a message, and the scripted prompt needs an answer ready for it.
        prompt.Answering(Answer::Ok);
        Session session(prompt);
        Install(session, EstimatesNotYetSelected());
        Account& a = session.account;
        Selection& sel = session.selection;
        // Price, base price and base date all differ from each other and from what the typed text
        // would give, so that overwriting or mixing them up is detected.
        sel.Price = Money(3);
        sel.BasePrice = Money(4);
        sel.BasePriceDate = Date(1, 1, 1990);
        const FigureState before(a, sel);
        PriceBoxState state{.PriceTyped = c.typed};
        MainFigures figures{"x", "y", "3.00", "", "", "", "", false};
        const MainFigures shown = figures;
        // This is 1e13. As a price it converts, but the 100 options make it about 1e15, so the
        // failure comes from the returns.
        const char* text = "10000000000000";
        EXPECT_FALSE(c.enter ? PriceBoxEnter(session, state, text, figures)
                             : PriceBoxLeave(session, state, text, figures));
        ASSERT_EQ(prompt.shown.size(), 1u);
        // The first sentence of the message is 34 characters long. The full text is compared in
        // the test that enters 1E300.
        EXPECT_EQ(prompt.shown[0].text.substr(0, 34), "A value on this form is too large.");
        EXPECT_EQ(sel.Price, Money(3));
        EXPECT_EQ(sel.BasePrice, Money(4));
        EXPECT_EQ(sel.BasePriceDate, Date(1, 1, 1990));
        EXPECT_EQ(state.PriceTyped, c.typed);
        EXPECT_EQ(FigureState(a, sel), before);
        EXPECT_EQ(figures, shown);
    }
}

TEST(PriceBox, KeysTakenAppliedOrDiscarded) {
    struct Case { int key; PriceKeyAction expected; };
    // Codes 8 and 13 are backspace and Enter. The colon is taken like a digit, although reading
    // the price stops at it, whereas the comma and the minus sign are discarded.
    const Case cases[] = {{'0', PriceKeyAction::Take}, {'9', PriceKeyAction::Take},
                          {'.', PriceKeyAction::Take}, {':', PriceKeyAction::Take},
                          {8, PriceKeyAction::Take},   {13, PriceKeyAction::Apply},
                          {'a', PriceKeyAction::Discard}, {'-', PriceKeyAction::Discard},
                          {',', PriceKeyAction::Discard}, {' ', PriceKeyAction::Discard}};
    for (const Case& c : cases) EXPECT_EQ(PriceBoxKey(c.key), c.expected) << c.key;
}

TEST(PriceBox, EnterShowsThePriceFormatAndTakesTheBase) {
    struct Case { const char* typed; const char* shown; double value; };
    // The format has at least two decimals and a third when the value needs it: 12.5 shows as
    // 12.50, while 12.125 stays as it is. Reading stops at a colon, so 12:75 becomes 12.
    const Case cases[] = {{"12.125", "12.125", 12.125}, {"12.5", "12.50", 12.5},
                          {"0", "0.00", 0}, {"12:75", "12.00", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedPrompt prompt;
        Session session(prompt);
        Install(session, WorkedExample());
        session.selection.Grant = -1;
        PriceBoxState state{.PriceTyped = true};
        MainFigures figures;
        ASSERT_TRUE(PriceBoxEnter(session, state, c.typed, figures));
        EXPECT_EQ(figures.CurrPrice, c.shown);
        EXPECT_EQ(session.selection.Price, Money(c.value));
        // A typed price also becomes the base price, dated with the selected date of 02/01/1994,
        // and the typed flag is cleared once the price has been applied.
        EXPECT_EQ(session.selection.BasePrice, Money(c.value));
        EXPECT_EQ(session.selection.BasePriceDate, Date(2, 1, 1994));
        EXPECT_FALSE(state.PriceTyped);
        EXPECT_TRUE(prompt.shown.empty());
    }
}

TEST(PriceBox, EnterWithoutTypingKeepsTheBase) {
    ScriptedPrompt prompt;
    Session session(prompt);
    Install(session, WorkedExample());
    session.selection.Grant = -1;
    session.selection.BasePrice = Money(7);
    session.selection.BasePriceDate = Date(1, 1, 1990);
    // PriceTyped keeps its default of not typed. The text 20 is still taken as the price, because
    // it differs from the price shown, but the base price and its date stay as they were.
    PriceBoxState state;
    MainFigures figures;
    ASSERT_TRUE(PriceBoxEnter(session, state, "20", figures));
    EXPECT_EQ(session.selection.Price, Money(20));
    EXPECT_EQ(session.selection.BasePrice, Money(7));
    EXPECT_EQ(figures.GrossReturn, "9000.00");
}

TEST(PriceBox, EnterOnAnEmptyBoxRecomputesNothing) {
    ScriptedPrompt prompt;
    Session session(prompt);
    Install(session, WorkedExample());
    session.selection.Grant = -1;
    session.selection.Price = Money(3);
    PriceBoxState state;
    MainFigures figures{"x", "y", "3.00", "", "", "", "", false};
    const MainFigures before = figures;
    // An empty box counts as success, not as an error. The figures are neither recomputed nor
    // blanked, and the price held is not set to 0.
    ASSERT_TRUE(PriceBoxEnter(session, state, "", figures));
    EXPECT_EQ(figures, before);
    EXPECT_EQ(session.selection.Price, Money(3));
}

TEST(PriceBox, ATooLargeValueIsReportedAndChangesNothing) {
    ScriptedPrompt prompt;
    prompt.Answering(Answer::Ok);
    Session session(prompt);
    Install(session, WorkedExample());
    session.selection.Grant = -1;
    session.selection.Price = Money(3);
    session.selection.BasePrice = Money(4);
    PriceBoxState state{.PriceTyped = true};
    MainFigures figures;
    // Here the price itself is too large, before any returns are computed. The user sees the same
    // message as for returns that do not fit.
    EXPECT_FALSE(PriceBoxEnter(session, state, "1E300", figures));
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text,
              "A value on this form is too large.\r\n"
              "You may need tax accountants and lawyers instead of a calculator.");
    EXPECT_EQ(prompt.shown[0].style, 64);
    EXPECT_EQ(session.selection.Price, Money(3));
    EXPECT_EQ(session.selection.BasePrice, Money(4));
    // The flag stays set, so a corrected price entered next still counts as typed and becomes the
    // base.
    EXPECT_TRUE(state.PriceTyped);
    EXPECT_EQ(figures, MainFigures{});
}

TEST(PriceBox, LeavingAnEmptyBoxDoesNothingElseTakesThePrice) {
    ScriptedPrompt prompt;
    Session session(prompt);
    Install(session, WorkedExample());
    session.selection.Grant = -1;
    PriceBoxState state{.PriceTyped = true};
    MainFigures figures;
    // Both calls share one state. Leaving the empty box does not use up the typed flag, and that
    // is why the 20 applied by the second call also becomes the base price.
    ASSERT_TRUE(PriceBoxLeave(session, state, "", figures));
    EXPECT_TRUE(state.PriceTyped);
    EXPECT_EQ(figures, MainFigures{});
    ASSERT_TRUE(PriceBoxLeave(session, state, "20", figures));
    EXPECT_FALSE(state.PriceTyped);
    EXPECT_EQ(session.selection.BasePrice, Money(20));
    EXPECT_EQ(figures.NetReturn, "9000.00");
}

// The box shows the price held rounded (11.888 for 11.8879): untouched,
// leaving it keeps that price and Enter recomputes with it; the same text
// typed is a typed price.
TEST(PriceBox, AnUntouchedRoundedBoxKeepsThePriceHeld) {
    struct Case { const char* name; bool enter; bool typed; double price; };
    const Case cases[] = {{"leaving, untouched", false, false, 11.8879},
                          {"Enter, untouched", true, false, 11.8879},
                          {"leaving, typed", false, true, 11.888},
                          {"Enter, typed", true, true, 11.888}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        Session session(prompt);
        Install(session, WorkedExample());
        Account& a = session.account;
        Selection& sel = session.selection;
        sel.Grant = -1;
        sel.Price = Money(11.8879);
        MainFigures figures;
        // The figures have to be shown first, so that the box text 11.888 matches the price on
        // display. An untouched box is recognised by that, and the held 11.8879 survives.
        ShowStatus(a, sel, 2, figures);
        ASSERT_EQ(figures.CurrPrice, "11.888");
        PriceBoxState state{.PriceTyped = c.typed};
        ASSERT_TRUE(c.enter ? PriceBoxEnter(session, state, "11.888", figures)
                            : PriceBoxLeave(session, state, "11.888", figures));
        EXPECT_EQ(sel.Price, Money(c.price));
        // Figures computed afresh from the selection show which price was used. With 600 options
        // at 5.00 after the split, 11.8879 returns 4132.74 and 11.888 returns 4132.80, so using
        // the rounded price by mistake would be visible.
        MainFigures again;
        ShowStatus(a, sel, 2, again);
        EXPECT_EQ(figures, again);
        EXPECT_TRUE(prompt.shown.empty());
    }
}

TEST(DateCaptions, TodayOrAnotherDate) {
    const DateSerial today = Date(3, 7, 1994);
    // The captions depend only on whether the two dates are equal, and one day's difference is
    // enough to switch them. The price caption for today is looked up in the caption table, so
    // this check follows that table's wording.
    EXPECT_EQ(DateCaptionsFor(today, today),
              (MainDateCaptions{"TODAY'S DATE", "Monday, 07 March 1994", CaptionText(44),
                                "Type current stock price:"}));
    EXPECT_EQ(DateCaptionsFor(Date(3, 8, 1994), today),
              (MainDateCaptions{"SELECTED DATE", "Tuesday, 08 March 1994",
                                "PRICE AT SELECTED DATE", "Type stock price at this date:"}));
}

}  // namespace
}  // namespace vestora

namespace vestora {
namespace {

TEST(ShowStatus, TheAdditionalTaxRowFollowsHasEstimatesInBothModes) {
    const TaxRates estimated{.FedWithheld = 28, .FedEstimated = 33};
    // Both modes start from figures with the row visible. Mode 1 blanks the texts but keeps the
    // row as long as the account has estimates.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        AccountBuilder b = HundredAtTen(&estimated);
        Account& account = b.account;
        b.selection.Grant = -1;
        b.selection.Price = Money(20);
        MainFigures figures;
        ShowStatus(account, b.selection, 2, figures);
        ASSERT_TRUE(figures.AddTaxRowVisible);
        ShowStatus(account, b.selection, mode, figures);
        EXPECT_TRUE(figures.AddTaxRowVisible);
        // The flag is cleared by hand, and the call after it uses mode 1, which goes by the flag
        // as it stands. Mode 2 would first select the rates of the selected date, whose record has
        // estimates.
        account.HasEstimates = false;
        ShowStatus(account, b.selection, 1, figures);
        EXPECT_FALSE(figures.AddTaxRowVisible);
        EXPECT_EQ(figures.AddTax, "");
    }
}

TEST(PriceBox, OnlyABoxThatIsNotEmptyRecomputes) {
    EXPECT_FALSE(PriceBoxRecomputes(""));
    EXPECT_TRUE(PriceBoxRecomputes("0"));
    // Only emptiness counts, not whether the text holds a number, so a lone colon recomputes as
    // well.
    EXPECT_TRUE(PriceBoxRecomputes(":"));
}

TEST(PriceBox, PastedTextKeepsWhatTypingWouldTake) {
    struct Case { const char* pasted; const char* taken; };
    // Characters that typing would discard are dropped one by one and the rest is joined, so
    // $1,234.50 becomes 1234.50 and -3 loses its sign. A backspace is taken as a key, but in
    // pasted text it is simply dropped and erases nothing: the 1 before it stays, giving 123.
    const Case cases[] = {{"12.5", "12.5"},   {"$1,234.50", "1234.50"}, {"abc", ""},
                          {"-3", "3"},        {"12:30", "12:30"},       {"1\b2\t3\n", "123"},
                          {" 7 . 25 ", "7.25"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(PriceBoxTaken(c.pasted), c.taken) << c.pasted;
}

}  // namespace
}  // namespace vestora
