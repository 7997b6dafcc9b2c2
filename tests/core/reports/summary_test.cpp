/*
 * Checks an account's summary from the sums to the written file. Small accounts are built in code,
 * ComputeSummary or OpenSummary turns them into a SummaryWindowState, and the totals, shown texts
 * and labels are compared with figures worked out by hand. The window tests drive one state
 * through its clicks, where a result depends on the mode, grant and year that earlier clicks left
 * behind. Later tests turn the state into CSV text, write it through a Session, with disk failures
 * put in between for some, and read the result back.
 */
#include "reports/summary.h"
#include "forms/summary.h"

#include "storage/file_layer.h"
#include "report_test_support.h"
#include "session.h"
#include "support/faulty_file_system.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::CrLfLines;
using testing::Date;
using testing::GrantTerms;
using testing::Money;
using testing::ScriptedPrompt;
using testing::TaxRates;
using testing::TempDir;

// Rates that floats hold exactly, in percent as typed.
const TaxRates kQuarterRates{.FedWithheld = 25, .StateWithheld = 12.5f, .OtherWithheld = 6.25f,
                             .FedEstimated = 50, .StateEstimated = 25, .OtherEstimated = 6.25f};

// Two grants, a tax and a broker record in 1992, an exercise of each grant in
// 1993 and 1994, and in 1995 a tax record without estimates and an exercise
// whose shares are all kept.
struct TwoGrants {
    // The builder gives back grant numbers, and they start at 1: the tests select these two grants
    // as 1 and 2, while 0 stands for no single grant.
    AccountBuilder b;
    std::int16_t g1 = 0, g2 = 0;
    TwoGrants() {
        g1 = b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 1992),
                      .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
        g2 = b.Grant({.Description = "R&D Bonus Options Plan", .GrantDate = Date(1, 15, 1993),
                      .FinalExerciseDate = Date(1, 15, 2003), .OptionPrice = 20});
        // Both records come before the first exercise, so they apply to 1993 and 1994. The tax
        // record of 1995 replaces the rates, but the broker's 5 flat and 0.50 a share go on.
        b.Tax(Date(1, 1, 1992), kQuarterRates);
        b.Broker(Date(1, 1, 1992), 5, 0.5f);
        // The arguments after the date are options exercised, shares kept, sale price and fair
        // value. This one sells 80 shares: gross is 80 * 30 less the cost of 100 * 10, which is
        // 1400, and the fee is 5 + 80 * 0.50 = 45.
        b.Exercise(g1, Date(3, 1, 1993), 100, 20, 30, 30);
        b.Exercise(g2, Date(6, 1, 1994), 100, 0, 40, 40);
        b.Tax(Date(1, 1, 1995), TaxRates{.FedWithheld = 25});
        // With nothing sold the gross is just the cost, -1000, and the fee is the flat 5.
        // Withholding still falls on the whole spread: 25 % of 100 * (30 - 10) is 500.
        b.Exercise(g1, Date(3, 1, 1995), 100, 100, 30, 30);
    }
};

// One grant at 10.00 with the given description, a tax record of 28, 5 and
// 1 % withheld (31, 6 and 1 % estimated) and a broker in 1993, and one
// exercise of 200 options, 50 kept, at 30.00.
struct TypedRatesExercise {
    AccountBuilder b;
    explicit TypedRatesExercise(const char* description) {
        const auto g = b.Grant({.Description = description, .GrantDate = Date(1, 15, 1992),
                                .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
        b.Tax(Date(2, 1, 1993), TaxRates{.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1,
                                         .FedEstimated = 31, .StateEstimated = 6,
                                         .CityEstimated = 1});
        b.Broker(Date(2, 1, 1993), 10, 0.05f);
        b.Exercise(g, Date(3, 1, 1993), 200, 50, 30, 30);
    }
};

// The figures in the order of SummaryRow (counts, then the amounts but the
// two spare ones).
struct Expected {
    // Sold stands before kept here, while the shown figures and the file put kept before sold. The
    // tables below fill this struct by position, so a swap of the two would still compile.
    std::int32_t exercised, sold, kept;
    double gross, fedW, fedA, stateW, stateA, cityW, cityA, otherW, otherA, totalW, totalA,
        broker, net;
};

// Uses EXPECT throughout, so one run shows every figure that is off. Callers that loop over cases
// set a SCOPED_TRACE first, since the messages here do not name the case.
void ExpectRow(const SummaryRow& r, const Expected& e) {
    EXPECT_EQ(r.SumExercised, e.exercised);
    EXPECT_EQ(r.SumSold, e.sold);
    EXPECT_EQ(r.SumKept, e.kept);
    const std::vector<std::pair<Currency, double>> amounts = {
        {r.SumGross, e.gross},           {r.SumFedWithheld, e.fedW},
        {r.SumFedAdditional, e.fedA},    {r.SumStateWithheld, e.stateW},
        {r.SumStateAdditional, e.stateA}, {r.SumCityWithheld, e.cityW},
        {r.SumCityAdditional, e.cityA},  {r.SumOtherWithheld, e.otherW},
        {r.SumOtherAdditional, e.otherA}, {r.SumTotalWithheld, e.totalW},
        {r.SumTotalAdditional, e.totalA}, {r.SumBrokerFees, e.broker},
        {r.SumNet, e.net}};
    // The index in the message follows the list above: 0 is the gross, 2 the additional federal
    // tax, 9 the total withheld and 12 the net.
    for (std::size_t i = 0; i < amounts.size(); ++i)
        EXPECT_EQ(amounts[i].first, Money(amounts[i].second)) << "amount " << i;
    // Expected has no place for the spare amounts, so they are held to zero here for every caller.
    EXPECT_EQ(r.SpareAmount1, Currency());
    EXPECT_EQ(r.SpareAmount2, Currency());
}

const Expected kNothing{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(ComputeSummary, EveryModeOfTheTwoGrantAccount) {
    struct Case {
        const char* name;
        // Mode 3 is all grants and all years, 1 all grants in one year, 2 one grant over all
        // years, 0 one grant in one year. So 1 is added for all grants and 2 for all years, and
        // the grant or year that the mode leaves open is ignored.
        std::int16_t mode;
        std::int16_t grant;
        const char* year;
        const char* grantLabel;
        const char* yearLabel;
        Expected e;
    };
    // The first row is the sum of the three years: net 42.5 + 632.5 - 1505 = -830. For 1993 the
    // spread is 2000; state tax is estimated at 500 and other tax at 125, and the federal estimate
    // is half of the remaining 1375, or 687.5, which is 187.5 above the 500 withheld. A label is
    // cut to 15 characters before its ampersand is doubled, so "R&&D Bonus Optio" has 16.
    const Case cases[] = {
        {"all grants, all years", 3, 0, "", "All grants", "all years",
         {300, 180, 120, 2400, 1500, 375, 500, 500, 0, 0, 250, 0, 2250, 875, 105, -830}},
        {"all grants in 1993", 1, 0, "1993", "All grants", "1993",
         {100, 80, 20, 1400, 500, 187.5, 250, 250, 0, 0, 125, 0, 875, 437.5, 45, 42.5}},
        {"all grants in 1995: withholding on the spread, flat fee, no estimates", 1, 0, "1995",
         "All grants", "1995", {100, 0, 100, -1000, 500, 0, 0, 0, 0, 0, 0, 0, 500, 0, 5, -1505}},
        {"a year with records but no exercise", 1, 0, "1992", "All grants", "1992", kNothing},
        {"a year in which nothing is dated", 1, 0, "1996", "All grants", "1996", kNothing},
        {"grant 1, all years", 2, 1, "", "Options A", "all years",
         {200, 80, 120, 400, 1000, 187.5, 250, 250, 0, 0, 125, 0, 1375, 437.5, 50, -1462.5}},
        {"grant 2, all years; its name cut at 15 characters", 2, 2, "", "R&&D Bonus Optio",
         "all years",
         {100, 100, 0, 2000, 500, 187.5, 250, 250, 0, 0, 125, 0, 875, 437.5, 55, 632.5}},
        {"grant 2 in 1994", 0, 2, "1994", "R&&D Bonus Optio", "1994",
         {100, 100, 0, 2000, 500, 187.5, 250, 250, 0, 0, 125, 0, 875, 437.5, 55, 632.5}},
        {"grant 2 in 1993, before its first exercise", 0, 2, "1993", "R&&D Bonus Optio", "1993",
         kNothing},
    };
    TwoGrants f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case keeps labels and totals of one case out of the next. The
        // account is shared, as computing a summary only reads it.
        SummaryWindowState s;
        s.SummaryLoaded = true;
        s.SummaryMode = c.mode;
        s.SummaryGrant = c.grant;
        s.SummaryYear = c.year;
        // An existing grant and a valid year count as computed even when no exercise falls in
        // them; the rows with kNothing expect true and zeros, not a refusal.
        ASSERT_TRUE(ComputeSummary(f.b.account, s));
        ExpectRow(s.SummaryTotals, c.e);
        EXPECT_EQ(s.GrantLabel, c.grantLabel);
        EXPECT_EQ(s.ForLabel, "for");
        EXPECT_EQ(s.YearLabel, c.yearLabel);
    }
}

TEST(ComputeSummary, FiguresAreTheShownTexts) {
    TwoGrants f;
    SummaryWindowState s;
    OpenSummary(f.b.account, s);
    // The counts run exercised, kept, sold: 120 kept stands before 180 sold. Counts are shown
    // without decimals and amounts with two, a minus sign in front.
    const SummaryFigures expected{"300",     "120",    "180",    "2400.00",
                                  "1500.00", "375.00", "500.00", "500.00",
                                  "0.00",    "0.00",   "250.00", "0.00",
                                  "2250.00", "875.00", "105.00", "-830.00"};
    EXPECT_EQ(s.Figures, expected);
    EXPECT_TRUE(s.SummaryLoaded);
    // Opening starts in mode 3, which needs no choice from either list, so both lists are off
    // until one of the select buttons is clicked.
    EXPECT_FALSE(s.GrantListEnabled);
    EXPECT_FALSE(s.YearListEnabled);
    EXPECT_EQ(s.SummaryMode, 3);
    EXPECT_EQ(s.SummaryGrant, 0);
}

TEST(ComputeSummary, TypedRatesOfTwentyEightFiveAndOnePercent) {
    const TypedRatesExercise f("Options A");
    SummaryWindowState s;
    OpenSummary(f.b.account, s);
    // The spread is 200 * 20 = 4000, so 1120, 200 and 40 are withheld. State tax is estimated at
    // 240, city tax at 40, and federal tax at 31 % of the remaining 3720, or 1153.20, which leaves
    // 33.20 to pay. The net is 2500 - 1360 - 73.20 - 17.50 = 1049.30. Unlike the quarter rates,
    // these have no exact float form, so rounding to the expected amounts is tested too.
    ExpectRow(s.SummaryTotals,
              {200, 150, 50, 2500, 1120, 33.2, 200, 40, 40, 0, 0, 0, 1360, 73.2, 17.5, 1049.3});
}

// One exercise of grant 1 at 10.00 on 03/01/1993, under the rates given.
TEST(ComputeSummary, OneExerciseCases) {
    struct Case {
        const char* name;
        std::int32_t exercised, kept;
        double sale, fmv;
        TaxRates rates;
        Expected e;
    };
    // In the first case the state's additional tax is 12.5 % of 3000, the gap between its two
    // rates, or 375. State and other tax then come to 250 + 375 + 125 = 750, and half of the
    // remaining 2250 less the 500 withheld gives 625. With estimated rates of 0 the additional tax
    // stays at 0 and does not become a refund.
    const Case cases[] = {
        {"fair value above the sale price: estimates on the fair-market spread", 100, 20, 30,
         40, kQuarterRates,
         // s = 2000, f = 3000; estimates on 3000, withholding on 2000
         {100, 80, 20, 1400, 500, 625, 250, 375, 0, 0, 125, 0, 875, 1000, 45, -520}},
        {"no fair value recorded: the market spread is the base", 100, 20, 30, 0, kQuarterRates,
         {100, 80, 20, 1400, 500, 187.5, 250, 250, 0, 0, 125, 0, 875, 437.5, 45, 42.5}},
        {"all estimated rates 0: net is gross less withheld and fees", 100, 20, 30, 30,
         TaxRates{.FedWithheld = 25, .StateWithheld = 12.5f},
         {100, 80, 20, 1400, 500, 0, 250, 0, 0, 0, 0, 0, 750, 0, 45, 605}},
        {"every option kept: gross is minus the cost", 100, 100, 30, 30, kQuarterRates,
         {100, 0, 100, -1000, 500, 187.5, 250, 250, 0, 0, 125, 0, 875, 437.5, 5, -2317.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        const auto g = b.Grant({.GrantDate = Date(1, 15, 1992),
                                .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
        // Dated ahead of the exercise on 03/01/1993, as a record acts only on exercises that
        // follow it.
        b.Tax(Date(1, 1, 1993), c.rates);
        b.Broker(Date(1, 1, 1993), 5, 0.5f);
        b.Exercise(g, Date(3, 1, 1993), c.exercised, c.kept, c.sale, c.fmv);
        SummaryWindowState s;
        OpenSummary(b.account, s);
        ExpectRow(s.SummaryTotals, c.e);
    }
}

TEST(ComputeSummary, ATaxRecordInsideTheYearActsOnlyAfterIt) {
    AccountBuilder b;
    const auto g = b.Grant({.GrantDate = Date(1, 15, 1992),
                            .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
    // Dated before the summary's year on purpose: the rates in force when 1993 begins come from an
    // earlier year, so the walk over the records may not start at 01/01/1993.
    b.Tax(Date(6, 1, 1992), TaxRates{.FedWithheld = 25});
    b.Exercise(g, Date(3, 1, 1993), 100, 0, 20, 20);  // s = 1000 at 25 %
    b.Tax(Date(6, 1, 1993), TaxRates{.FedWithheld = 50});
    b.Exercise(g, Date(9, 1, 1993), 100, 0, 20, 20);  // s = 1000 at 50 %
    SummaryWindowState s;
    s.SummaryMode = kSummaryAllGrants;
    s.SummaryYear = "1993";
    // SummaryLoaded is left unset, and the result is still true: only the clicks depend on the
    // window being loaded, not the computation.
    ASSERT_TRUE(ComputeSummary(b.account, s));
    // 250 from the first exercise and 500 from the second. Taking one rate for the whole year
    // would give 500 or 1000 instead.
    EXPECT_EQ(s.SummaryTotals.SumFedWithheld, Money(750));
    // The state ends with the rates met last, held as a fraction: 50 typed becomes 0.5.
    EXPECT_EQ(s.SummaryRates.FedWithheld, 0.5f);
    EXPECT_EQ(s.PeriodStart, Date(1, 1, 1993));
    EXPECT_EQ(s.PeriodEnd, Date(12, 31, 1993));
}

TEST(ComputeSummary, CountsAreRestatedInTodaysShares) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> splits;  // dated 06/01/1993
        std::int32_t exercised, kept, sold;
    };
    // The split lies between the two exercises, so only the 100 options of March are restated. At
    // 2-for-1 that is 200 + 50 = 250 exercised and 40 + 10 = 50 kept; at 3-for-2 it is 150 + 50 =
    // 200 and 30 + 10 = 40.
    const Case cases[] = {
        {"no split: plain sums", {}, 150, 30, 120},
        {"a 2-for-1 split doubles the earlier exercise only", {{1, 2}}, 250, 50, 200},
        {"a 3-for-2 split", {{2, 3}}, 200, 40, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        const auto g = b.Grant({.GrantDate = Date(1, 15, 1992),
                                .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
        b.Exercise(g, Date(3, 1, 1993), 100, 20, 20, 20);
        // Each pair is shares before and shares after, so {2, 3} turns 2 old shares into 3 new
        // ones.
        for (auto [before, after] : c.splits) b.Split(Date(6, 1, 1993), before, after);
        b.Exercise(g, Date(9, 1, 1993), 50, 10, 20, 20);
        SummaryWindowState s;
        OpenSummary(b.account, s);
        EXPECT_EQ(s.SummaryTotals.SumExercised, c.exercised);
        EXPECT_EQ(s.SummaryTotals.SumKept, c.kept);
        EXPECT_EQ(s.SummaryTotals.SumSold, c.sold);
    }
}

TEST(ComputeSummary, NoTransactionsGivesZeros) {
    // An account without grants or records must not be refused: the figures read "0" and "0.00",
    // not empty texts as in a window that never computed.
    Account empty;
    SummaryWindowState s;
    OpenSummary(empty, s);
    EXPECT_EQ(s.SummaryTotals, SummaryRow());
    EXPECT_EQ(s.Figures.OptExer, "0");
    EXPECT_EQ(s.Figures.NetRet, "0.00");
    EXPECT_TRUE(SummaryYears(empty).empty());
}

TEST(ComputeSummary, OverflowIsACalcErrorAndTheShownFiguresStay) {
    AccountBuilder b;
    const auto g = b.Grant({.GrantDate = Date(1, 15, 1992),
                            .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
    b.Exercise(g, Date(3, 1, 1993), 100, 0, 20, 20);
    // The price alone can be held, but 2000000000 times it is about 1.8e24, beyond what an amount
    // can hold. It is dated 1994 so that the summary of 1993 still works and leaves figures to be
    // kept.
    b.Exercise(g, Date(3, 1, 1994), 2000000000, 0, 900000000000000.0, 0);
    SummaryWindowState s;
    s.SummaryLoaded = true;
    s.SummaryMode = kSummaryAllGrants;
    ASSERT_TRUE(SummaryYearChosen(b.account, s, "1993"));
    const SummaryWindowState shown = s;
    try {
        // The widened period now takes in the exercise of 1994. The call is wrapped in try, not
        // EXPECT_THROW, because the kind of the error is checked as well.
        SummaryAllYearsClicked(b.account, s);
        ADD_FAILURE() << "no CalcError";
    } catch (const CalcError& e) {
        EXPECT_EQ(e.kind(), CalcError::Kind::Overflow);
    }
    // Texts and labels may change only once all sums are done; a half-updated window would show
    // the old figures under the heading "all years".
    EXPECT_EQ(s.Figures, shown.Figures);
    EXPECT_EQ(s.YearLabel, "1993");
}

TEST(SummaryChoices, AWindowThatFailsToComputeStillOpens) {
    AccountBuilder b;
    const auto g = b.Grant({.GrantDate = Date(1, 15, 1992),
                            .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
    b.Exercise(g, Date(3, 1, 1994), 2000000000, 0, 900000000000000.0, 0);
    SummaryWindowState s;
    EXPECT_THROW(OpenSummary(b.account, s), CalcError);
    // The flag has to be set before the sums are tried. If it came after them, the exception would
    // leave the window deaf to every click, and the user could not move to a year that does
    // compute.
    EXPECT_TRUE(s.SummaryLoaded);
    EXPECT_EQ(s.Figures.OptExer, "");
    // False means that nothing was computed, not that the click was ignored: the year list is
    // enabled all the same.
    EXPECT_FALSE(SummarySelectYearClicked(s));
    EXPECT_TRUE(s.YearListEnabled);
}

// A walk through the window's choices: what each step computes and shows.
TEST(SummaryChoices, Sequence) {
    // One state goes through all the steps, so their order matters: each row holds only if the
    // rows before it ran. The lambdas hold a reference to the account, which outlives them.
    TwoGrants f;
    const Account& a = f.b.account;
    SummaryWindowState s;
    OpenSummary(a, s);
    const SummaryFigures allFigures = s.Figures;

    struct Step {
        const char* name;
        std::function<bool(SummaryWindowState&)> act;
        bool computed;
        std::int16_t mode;
        const char* heading;  // GrantLabel ForLabel YearLabel
        const char* exercised;
    };
    // A select button takes its part out of the mode, 3 to 2 for grants and 2 to 0 for years, and
    // waits for a choice from the list. An "all" button puts the part back and computes at once.
    // The year 1995 survives the switch to all grants and to grant 2, which has no exercise then
    // and so shows "0".
    const Step steps[] = {
        {"Select grant: nothing computed, figures stay", SummarySelectGrantClicked, false, 2,
         "All grants for all years", "300"},
        {"All years while no grant is chosen: nothing, no failure",
         [&](SummaryWindowState& st) { return SummaryAllYearsClicked(a, st); }, false, 2,
         "All grants for all years", "300"},
        {"grant 1 double-clicked",
         [&](SummaryWindowState& st) { return SummaryGrantChosen(a, st, 0); }, true, 2,
         "Options A for all years", "200"},
        {"Select year: figures of grant 1 stay", SummarySelectYearClicked, false, 0,
         "Options A for all years", "200"},
        {"1995 double-clicked", [&](SummaryWindowState& st) { return SummaryYearChosen(a, st, "1995"); },
         true, 0, "Options A for 1995", "100"},
        {"All grants: 1995 for every grant",
         [&](SummaryWindowState& st) { return SummaryAllGrantsClicked(a, st); }, true, 1,
         "All grants for 1995", "100"},
        {"Select grant, then grant 2 double-clicked",
         [&](SummaryWindowState& st) {
             // The select click must come first, as it moves the mode from 1 to 0. Its own false
             // result is dropped; the step is judged by the choice that follows. List index 1
             // means grant 2.
             SummarySelectGrantClicked(st);
             return SummaryGrantChosen(a, st, 1);
         },
         true, 0, "R&&D Bonus Optio for 1995", "0"},
        {"All years", [&](SummaryWindowState& st) { return SummaryAllYearsClicked(a, st); }, true, 2,
         "R&&D Bonus Optio for all years", "100"},
        {"All grants again: back to the opening figures",
         [&](SummaryWindowState& st) { return SummaryAllGrantsClicked(a, st); }, true, 3,
         "All grants for all years", "300"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.act(s), step.computed);
        EXPECT_EQ(s.SummaryMode, step.mode);
        EXPECT_EQ(s.GrantLabel + " " + s.ForLabel + " " + s.YearLabel, step.heading);
        EXPECT_EQ(s.Figures.OptExer, step.exercised);
        // Steps that compute nothing clear the totals but leave the shown texts alone, so the
        // window may show "300" while SummaryTotals is zero. Code that needs the figures on view
        // has to read Figures.
        if (!step.computed) {
            EXPECT_EQ(s.SummaryTotals, SummaryRow()) << "cleared";
        }
    }
    EXPECT_EQ(s.Figures, allFigures);
    // Choosing all grants also forgets the grant, which is why a later "All years" cannot fall
    // back on grant 2.
    EXPECT_EQ(s.SummaryGrant, 0);
}

TEST(SummaryChoices, ClicksBeforeTheWindowIsLoadedDoNothing) {
    TwoGrants f;
    SummaryWindowState s;
    // The account has data and the state is new, so the false results can come only from
    // SummaryLoaded not being set. Mode, lists and figures must stay at their defaults.
    EXPECT_FALSE(SummarySelectGrantClicked(s));
    EXPECT_FALSE(SummarySelectYearClicked(s));
    EXPECT_FALSE(SummaryAllGrantsClicked(f.b.account, s));
    EXPECT_FALSE(SummaryAllYearsClicked(f.b.account, s));
    EXPECT_EQ(s.SummaryMode, 3);
    EXPECT_FALSE(s.GrantListEnabled);
    EXPECT_FALSE(s.YearListEnabled);
    EXPECT_EQ(s.Figures, SummaryFigures());
}

TEST(SummaryChoices, AGrantOrYearThatIsNotThereComputesNothing) {
    TwoGrants f;
    struct Case {
        const char* name;
        std::int16_t mode;
        std::int16_t grant;
        const char* year;
    };
    // Each row breaks just the part its mode needs: mode 2 needs a grant, mode 1 a year, mode 0
    // both. Grant numbers run from 1 to 2 here, so 0 and 3 lie just outside.
    const Case cases[] = {
        {"grant 0", 2, 0, ""},     {"grant 3 of 2", 0, 3, "1993"}, {"no year", 1, 0, ""},
        {"a year that is not a number", 1, 0, "19x3"}, {"year 99", 0, 1, "99"},
    };
    for (const Case& c : cases) {
        SummaryWindowState s;
        // Opened first so that there are real figures and labels to lose; on a new state,
        // "unchanged" would compare empty texts with empty texts.
        OpenSummary(f.b.account, s);
        const SummaryWindowState before = s;
        s.SummaryMode = c.mode;
        s.SummaryGrant = c.grant;
        s.SummaryYear = c.year;
        EXPECT_FALSE(ComputeSummary(f.b.account, s)) << c.name;
        EXPECT_EQ(s.Figures, before.Figures) << c.name;
        EXPECT_EQ(s.GrantLabel, before.GrantLabel) << c.name;
    }
}

TEST(SummaryLists, YearsAndGrantNames) {
    TwoGrants f;
    // A year is listed once however many records it has, and 1992 counts although it holds no
    // exercise. Summaries of 1992 are therefore valid and give zeros.
    EXPECT_EQ(SummaryYears(f.b.account),
              (std::vector<std::string>{"1992", "1993", "1994", "1995"}));
    // The list holds full names with a single ampersand; the cut to 15 characters and the doubling
    // belong to the heading's label.
    EXPECT_EQ(SummaryGrantNames(f.b.account),
              (std::vector<std::string>{"Options A", "R&D Bonus Options Plan"}));
}

TEST(LoadSummaryRates, CopiesTheRatesOfTheRecordInTheSlot) {
    AccountBuilder b;
    const auto tax = b.Tax(Date(1, 1, 1993), kQuarterRates);
    const auto broker = b.Broker(Date(1, 1, 1993), 7.5, 0.25f, "Shaw");
    // Given values other than zero on purpose: were either one copied along with the rates, the
    // comparison of whole records below would fail.
    b.account.Transactions[static_cast<std::size_t>(tax)].ReservedRate = 0.5f;
    b.account.Transactions[static_cast<std::size_t>(tax)].ReservedAmount = Money(3);

    RatesRecord expectTax;
    expectTax.FedWithheld = 0.25f;
    expectTax.StateWithheld = 0.125f;
    expectTax.OtherWithheld = 0.0625f;
    // The totals are the sums of the parts: 0.25 + 0.125 + 0.0625 = 0.4375 withheld, and 0.5 +
    // 0.25 + 0.0625 = 0.8125 estimated. All are exact in a float, so plain equality is enough.
    expectTax.TotalWithheld = 0.4375f;
    expectTax.FedEstimated = 0.5f;
    expectTax.StateEstimated = 0.25f;
    expectTax.OtherEstimated = 0.0625f;
    expectTax.TotalEstimated = 0.8125f;
    RatesRecord expectBroker;
    expectBroker.BrokerName = "Shaw";
    expectBroker.BrokerFlat = Money(7.5);
    expectBroker.BrokerPerShare = 0.25f;

    struct Case {
        const char* name;
        int kind;
        int slot;
        RatesRecord expected;
    };
    // The kind asked for and the kind in the slot must agree, and the slot must lie inside the
    // account; 0 means no record. In all other cases the result equals an empty RatesRecord and
    // nothing is thrown.
    const Case cases[] = {
        {"tax record; the reserved fields stay out", TransKind::Tax, tax, expectTax},
        {"broker record", TransKind::Broker, broker, expectBroker},
        {"a slot holding another kind copies zeros", TransKind::Tax, broker, RatesRecord()},
        {"no record", TransKind::Broker, 0, RatesRecord()},
        {"a slot beyond the account", TransKind::Tax, 99, RatesRecord()},
        {"any other kind copies nothing", TransKind::Split, tax, RatesRecord()},
    };
    for (const Case& c : cases) {
        RatesRecord rates;
        LoadSummaryRates(b.account, rates, c.kind, c.slot);
        EXPECT_EQ(rates, c.expected) << c.name;
    }
}

// Twenty lines, the last one ended by CR LF too. Every cell is quoted, numbers included, and the
// second line is empty, without even a pair of quotes.
const char* const kAllGrantsFile =
    "\"All grants for all years\"\r\n"
    "\r\n"
    "\"Options Exercised\",\"Options Kept\",\"Options Sold\"\r\n"
    "\"300\",\"120\",\"180\"\r\n"
    "\"Gross Return\"\r\n"
    "\"2400.00\"\r\n"
    "\"Fed. Tax Withheld\",\"Est. Fed. Tax\"\r\n"
    "\"1500.00\",\"375.00\"\r\n"
    "\"State Tax Withheld\",\"Est. State Tax\"\r\n"
    "\"500.00\",\"500.00\"\r\n"
    "\"City Tax Withheld\",\"Est. City Tax\"\r\n"
    "\"0.00\",\"0.00\"\r\n"
    "\"Other Tax Withheld\",\"Est. Other Tax\"\r\n"
    "\"250.00\",\"0.00\"\r\n"
    "\"Total Tax Withheld\",\"Est. Total Tax\"\r\n"
    "\"2250.00\",\"875.00\"\r\n"
    "\"Broker Fees\"\r\n"
    "\"105.00\"\r\n"
    "\"Net Return\"\r\n"
    "\"-830.00\"\r\n";

TEST(SummaryFileText, AllGrantsAllYears) {
    TwoGrants f;
    SummaryWindowState s;
    OpenSummary(f.b.account, s);
    EXPECT_EQ(SummaryFileText(s), kAllGrantsFile);
}

TEST(SummaryFileText, HeadingHoldsTheNameAsShown) {
    struct Case {
        const char* name;
        const char* description;
        const char* line;
    };
    const Case cases[] = {
        {"an ampersand stays single in the file", "R&D Bonus", "\"R&D Bonus for all years\""},
        {"a double quote is doubled", "The \"Big\" One", "\"The \"\"Big\"\" One for all years\""},
    };
    for (const Case& c : cases) {
        AccountBuilder b;
        // A grant without any exercise is enough here, since only the heading is looked at. Both
        // names are shorter than 15 characters, so the cut does not interfere.
        b.Grant({.Description = c.description, .GrantDate = Date(1, 15, 1992),
                 .FinalExerciseDate = Date(1, 15, 2002)});
        SummaryWindowState s;
        OpenSummary(b.account, s);
        SummarySelectGrantClicked(s);
        ASSERT_TRUE(SummaryGrantChosen(b.account, s, 0));
        const std::vector<std::string> lines = CrLfLines(SummaryFileText(s));
        // CrLfLines gives an extra element when the last line end is missing, so the count of 20
        // checks that end as well.
        ASSERT_EQ(lines.size(), 20u) << c.name;
        EXPECT_EQ(lines[0], c.line) << c.name;
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(WriteSummaryFile, WritesTheTextAndReplacesAnOldFile) {
    TwoGrants f;
    SummaryWindowState s;
    OpenSummary(f.b.account, s);
    TempDir dir;
    const std::string path = dir / "summary.csv";
    // The stream is a temporary, closed at the end of this statement, so the old text is on disk
    // before the report is written.
    std::ofstream(path) << "old";
    ScriptedPrompt prompt;
    Session session(prompt);
    EXPECT_TRUE(WriteSummaryFile(session, session.files(), path, s));
    EXPECT_EQ(ReadFile(path), kAllGrantsFile);
    // The one name left shows that no helper file stays behind. The empty prompt shows that
    // replacing is not asked about at this level; SummaryPrintToFile does that.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"summary.csv"});
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(WriteSummaryFile, AFailedWriteIsShownAndLosesNothing) {
    struct Case {
        const char* name;
        IoOp op;
        int err;
        Answer answer;
        std::string text;
        int style;
        std::string title;
    };
    // The system's text for EMFILE differs between platforms, so it is taken from generic_category
    // and not spelled out.
    const Case cases[] = {
        {"disk full, given up", IoOp::Write, ENOSPC, Answer::Cancel, "Disk is full. Continue?",
         48 + 5, "Disk Errors"},
        {"a failure the disk-error box does not know", IoOp::Open, EMFILE, Answer::Ok,
         "Unknown error. Save your work.\r\n" + std::generic_category().message(EMFILE), 48, "VESTORA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoGrants f;
        SummaryWindowState s;
        OpenSummary(f.b.account, s);
        TempDir dir;
        const std::string path = dir / "summary.csv";
        std::ofstream(path) << "old";
        ScriptedPrompt prompt;
        prompt.Answering(c.answer);
        Session session(prompt);
        // Wraps the session's own file system, so calls other than the one made to fail reach the
        // disk. Declared after session, it is gone before the object it refers to.
        FaultyFileSystem faulty(session.files());
        faulty.FailCall(c.op, 1, c.err);
        EXPECT_FALSE(WriteSummaryFile(session, faulty, path, s));
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, c.text);
        EXPECT_EQ(prompt.shown[0].style, c.style);
        EXPECT_EQ(prompt.shown[0].title, c.title);
        // The old file must survive whether the failure comes at opening or later while writing,
        // so it may not be emptied before the new text is complete.
        EXPECT_EQ(ReadFile(path), "old");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"summary.csv"});
    }
}

// Writes a summary file where the read-back script looks for it, with the
// cells a standard CSV reader must find; the script reads it with Python's
// csv module.
// The heading takes the first 15 characters of the grant's name: stored
// Windows-1252 bytes, one per character, shown in UTF-8.
TEST(SummaryState, TheGrantNameIsCutInCharacters) {
    // The name has 16 characters, so just the "!" is dropped. A hex escape takes in all hex digits
    // after it; here a "t", an "s" or a space ends each one, and a letter from a to f in that
    // place would change the byte.
    const TypedRatesExercise f("\xc9t\xe9 \xe9t\xe9 \x80 caf\xe9s!");  // "Été été € cafés!"
    SummaryWindowState s;
    OpenSummary(f.b.account, s);
    SummarySelectGrantClicked(s);
    ASSERT_TRUE(SummaryGrantChosen(f.b.account, s, 0));
    EXPECT_EQ(s.GrantName, "\u00c9t\u00e9 \u00e9t\u00e9 \u20ac caf\u00e9s");
    // Here 40 counts bytes: the 15 characters take 22 in UTF-8, as each accented letter needs 2
    // and the euro sign 3, then come 14 for " for all years", two quotes and CR LF.
    EXPECT_EQ(SummaryFileText(s).substr(0, 40),
              "\"\u00c9t\u00e9 \u00e9t\u00e9 \u20ac caf\u00e9s for all years\"\r\n");
}

// A grant name a spreadsheet would take as a formula is written as a text;
// the figures, negative ones included, are written as they are shown.
TEST(SummaryFileText, AFormulaNameIsGuardedAndTheFiguresAreNot) {
    const TypedRatesExercise f("-1+2");
    SummaryWindowState s;
    OpenSummary(f.b.account, s);
    SummarySelectGrantClicked(s);
    ASSERT_TRUE(SummaryGrantChosen(f.b.account, s, 0));
    // Set by hand to have a figure that also begins with a minus sign, so the test shows that the
    // apostrophe goes by the kind of cell and not by its first character.
    s.Figures.NetRet = "-73.49";
    const std::vector<std::string> lines = testing::CrLfLines(SummaryFileText(s));
    EXPECT_EQ(lines[0], "\"'-1+2 for all years\"");
    EXPECT_EQ(lines[19], "\"-73.49\"");
}

TEST(CsvReadBack, Summary) {
    // The name holds a quote, a comma and an ampersand, the characters most likely to break a
    // cell, and at 14 characters it escapes the cut.
    const TypedRatesExercise f("R&D \"Core\", 92");
    SummaryWindowState s;
    OpenSummary(f.b.account, s);
    SummarySelectGrantClicked(s);
    ASSERT_TRUE(SummaryGrantChosen(f.b.account, s, 0));

    const std::vector<std::vector<std::string>> cells = {
        {"R&D \"Core\", 92 for all years"},
        {},
        {"Options Exercised", "Options Kept", "Options Sold"},
        {"200", "50", "150"},
        {"Gross Return"},
        {"2500.00"},
        {"Fed. Tax Withheld", "Est. Fed. Tax"},
        {"1120.00", "33.20"},
        {"State Tax Withheld", "Est. State Tax"},
        {"200.00", "40.00"},
        {"City Tax Withheld", "Est. City Tax"},
        {"40.00", "0.00"},
        {"Other Tax Withheld", "Est. Other Tax"},
        {"0.00", "0.00"},
        {"Total Tax Withheld", "Est. Total Tax"},
        {"1360.00", "73.20"},
        {"Broker Fees"},
        {"17.50"},
        {"Net Return"},
        {"1049.30"},
    };
    TempDir dir;
    // The temporary folder is only the fallback; when the environment names a folder, the report
    // goes there and can be read after the test has ended.
    const std::string path = testing::ReadBackDir(dir.path().string()) + "/summary.csv";
    ScriptedPrompt prompt;
    Session session(prompt);
    ASSERT_TRUE(WriteSummaryFile(session, session.files(), path, s));
    // Reading back with ReadCsv checks the quoting apart from the writer's own code. The empty
    // second line must come out as a row without cells, the {} above.
    const testing::CsvRead read = testing::ReadCsv(ReadFile(path));
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.rows, cells);
    // Puts summary.cells.json beside summary.csv, so that the outside reader is held to the same
    // cells as this test.
    testing::WriteExpectedCells(path, cells);
}

}  // namespace
}  // namespace vestora
