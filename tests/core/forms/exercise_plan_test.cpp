/*
 * Checks the exercise planner from typed text to displayed labels, on an account built in memory.
 * A test packs field text and entry flags into PlanEntries, passes them to Recalculate with the
 * account and a figures object, and then reads the numeric plans and formatted labels. The figures
 * object carries state between calls: a grant's last plan stays in it and feeds the all-grants
 * column, so the order of calls within a test matters. Tax rates must be loaded into the account
 * before a recalculation that expects tax.
 */
#include "forms/exercise_plan.h"

#include "calc/returns.h"
#include "support/account_builder.h"

#include <gtest/gtest.h>

#include <optional>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::FailureOf;
using testing::GrantTerms;
using testing::Money;
using testing::TaxRates;

TEST(PlanEntryValues, MoneyAndCounts) {
    struct Case { const char* text; double money; std::int32_t count; };
    // Both parsers read the same text. Counts round a half to the even neighbour, so 2.5 gives 2
    // but 3.5 gives 4. Text that is empty or not numeric gives zero rather than an error, and
    // blanks between digits are skipped.
    const Case cases[] = {
        {"12.345", 12.345, 12}, {"", 0, 0}, {"abc", 0, 0}, {"2.5", 2.5, 2}, {"3.5", 3.5, 4},
        {"1e3", 1000, 1000}, {" 1 000", 1000, 1000}, {"15.00005", 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MoneyFromText(c.text), Money(c.money));
        EXPECT_EQ(CountFromText(c.text), c.count);
    }
    // 3e9 is above the 32-bit signed maximum of 2147483647, so it must raise an error instead of
    // wrapping.
    EXPECT_EQ(FailureOf([] { CountFromText("3e9"); }), CalcError::Kind::Overflow);
    EXPECT_EQ(FailureOf([] { MoneyFromText("1e15"); }), CalcError::Kind::Overflow);
}

constexpr int kAll = EntryFlag::AllEntered;

// Grant 1: 100 options at 5.00; grant 2: 200 at 8.00; both fully vested from
// 01/01/1995. Withheld 28/5/1 %, estimated 31/6/1 %.
class ExercisePlanTest : public ::testing::Test {
protected:
    // The order matters: the exercise needs grant 2 to exist, LoadRates needs the tax record, and
    // the figures are sized from the grants already in the account.
    void SetUp() override {
        // InitialPercent is a fraction, so 1 means the whole grant, while the tax rates below are
        // whole percentages such as 28.
        b.Grant({.Description = "R&D grant", .GrantDate = Date(1, 1, 1995),
                 .FinalExerciseDate = Date(1, 1, 2005), .Quantity = 100, .OptionPrice = 5,
                 .InitialPercent = 1, .InitialWait = 0});
        b.Grant({.Description = "Second", .GrantDate = Date(1, 1, 1995),
                 .FinalExerciseDate = Date(1, 1, 2005), .Quantity = 200, .OptionPrice = 8,
                 .InitialPercent = 1, .InitialWait = 0});
        // Leaves 180 of grant 2's 200 options available, which is where the later totals of 280
        // come from.
        b.Exercise(2, Date(2, 1, 1995), 20);
        taxSlot = b.Tax(Date(1, 1, 1995), {.FedWithheld = 28, .StateWithheld = 5,
                                           .CityWithheld = 1, .FedEstimated = 31,
                                           .StateEstimated = 6, .CityEstimated = 1});
        LoadRates();
        figures = NewExercisePlanFigures(b.account);
    }

    // Selects the tax record in force at the planning date and puts its rates into the account.
    // Call it again after adding a tax record, or the earlier rates stay in use.
    void LoadRates() { ApplyRatesInForce(b.account, SelectRatesAt(b.account, at)); }

    // Builds the input as text, the way a user would type it. The flags say which fields count as
    // entered and are independent of the text, so a test can supply a price yet leave its flag
    // off.
    PlanEntries Entries(int grant, const char* sale, const char* fmv, const char* exercise,
                        const char* sell, int flags = kAll) const {
        PlanEntries e;
        e.ExerciseDate = at;
        e.PlanGrant = static_cast<std::int16_t>(grant);
        e.SalePrice = sale;
        e.FMV = fmv;
        e.NumToExer = exercise;
        e.NumToSell = sell;
        e.EntryFlags = flags;
        return e;
    }

    // Index 0 is the all-grants total and grant n is at index n; at() throws if the index is out
    // of range.
    const ExercisePlan& Plan(int g) const { return figures.ExercisePlans.at(static_cast<std::size_t>(g)); }

    AccountBuilder b;
    DateSerial at = Date(6, 1, 1995);
    std::int16_t taxSlot = 0;
    ExercisePlanFigures figures;
};

TEST_F(ExercisePlanTest, FreshFiguresHaveOnePlanPerGrantAndTheTotals) {
    // Two grants plus the total in slot 0.
    ASSERT_EQ(figures.ExercisePlans.size(), 3u);
    for (const ExercisePlan& p : figures.ExercisePlans) EXPECT_EQ(p, ExercisePlan{});
    EXPECT_EQ(figures.Labels, PlanLabels{});
    EXPECT_EQ(figures.Labels.ThisGrantLabel, "This Grant");
}

TEST_F(ExercisePlanTest, ReturnsOfOneGrant) {
    struct Case {
        const char* name;
        const char* sale; const char* fmv; const char* exercise; const char* sell;
        bool noTax;
        double gross, withheld, addTax, net;
        std::int32_t keep;
        bool withheldOnly = false;  // a later tax record with no estimated rates
    };
    // Selling 100 at 15 against a price of 5 grosses 1000, and 28+5+1 % withholds 340. The
    // expected extra tax fits state tax on a positive gross, federal and city tax on the gain at
    // fair market value, and state and city tax deducted before the federal rate: 60 + 10 + 0.31 *
    // (1000 - 70) = 358.30, less 340 gives 18.30. With nothing sold the gross is -500, so only 10
    // + 0.31 * 990 = 316.90 remains.
    const Case cases[] = {
        {"sell all", "15", "15", "100", "100", false, 1000, 340, 18.30, 641.70, 0},
        {"no tax record in force", "15", "15", "100", "100", true, 1000, 0, 0, 1000, 0},
        {"sell nothing: tax on the gain at exercise", "15", "15", "100", "0", false, -500, 0,
         316.90, -816.90, 100},
        {"fair market value above the sale price", "15", "20", "100", "100", false, 1000, 340,
         176.75, 483.25, 0},
        {"empty fair market value", "15", "", "100", "100", false, 1000, 340, 18.30, 641.70, 0},
        {"sale below the grant price", "4", "4", "100", "100", false, -100, 0, -31.69, -68.31, 0},
        {"keep some", "15", "15", "100", "40", false, 100, 34, 287.04, -221.04, 60},
        {"rates without estimates estimate nothing", "15", "15", "100", "100", false, 1000, 340,
         0, 660, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once. Running it again adds to the same builder and
        // does not empty it, but it does reload the rates and create new figures, so no plan
        // carries over from the previous case.
        SetUp();
        if (c.noTax) {
            // The day before the first tax record, so no rates apply.
            ApplyRatesInForce(b.account, SelectRatesAt(b.account, Date(12, 31, 1994)));
        }
        if (c.withheldOnly) {
            // This record stays in the builder for any later case and is newer than the one SetUp
            // adds, so a case that uses it belongs at the end of the table.
            b.Tax(Date(3, 1, 1995), {.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1});
            LoadRates();
        }
        Recalculate(b.account, Entries(1, c.sale, c.fmv, c.exercise, c.sell), figures, 2);
        const ExercisePlan& p = Plan(1);
        EXPECT_EQ(p.PlanGross, Money(c.gross));
        EXPECT_EQ(p.PlanWithheld, Money(c.withheld));
        EXPECT_EQ(p.PlanAddTax, Money(c.addTax));
        EXPECT_EQ(p.PlanNet, Money(c.net));
        EXPECT_EQ(p.PlanKeep, c.keep);
        EXPECT_EQ(p.PlanSalePrice, MoneyFromText(c.sale));
        // The plan stores the fair market value as typed: empty text is kept as zero, even though
        // the tax expected for that case equals the one for a value of 15.
        EXPECT_EQ(p.PlanFMV, MoneyFromText(c.fmv));
        EXPECT_EQ(figures.Labels.GrossRet, FormatAmount(Money(c.gross)));
        EXPECT_EQ(figures.Labels.AmtWith, FormatAmount(Money(c.withheld)));
        EXPECT_EQ(figures.Labels.EstTax, FormatAmount(Money(c.addTax)));
        EXPECT_EQ(figures.Labels.NetRet, FormatAmount(Money(c.net)));
        EXPECT_EQ(figures.Labels.NumToKeep, std::to_string(c.keep));
    }
}

TEST_F(ExercisePlanTest, GrantFigures) {
    Recalculate(b.account, Entries(2, "15", "15", "", "", EntryFlag::EnteredDate | EntryFlag::EnteredGrant),
                figures, 2);
    // 200 granted less 20 exercised; the line below adds the 100 of grant 1.
    EXPECT_EQ(figures.Labels.NumVested, "180");
    EXPECT_EQ(figures.Labels.NumVestedAll, "280");
    EXPECT_EQ(figures.Labels.GrantPrice, "8.00");
    EXPECT_EQ(figures.Labels.ThisGrantLabel, "Second");
    EXPECT_EQ(Plan(2).PlanDate, at);
    EXPECT_EQ(Plan(2).PlanGrantPrice, Money(8));
    EXPECT_EQ(Plan(0).PlanDate, at);
    // Only the chosen grant and the total in slot 0 are updated; other grants keep their plan.
    EXPECT_EQ(Plan(1).PlanDate, std::nullopt);

    Recalculate(b.account, Entries(1, "15", "15", "", "", EntryFlag::EnteredDate | EntryFlag::EnteredGrant),
                figures, 2);
    // The ampersand is doubled because a single one in a label caption marks a shortcut key.
    EXPECT_EQ(figures.Labels.ThisGrantLabel, "R&&D grant");
}

TEST_F(ExercisePlanTest, GrantPriceAfterASplit) {
    AccountBuilder split;
    split.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005),
                 .Quantity = 101, .OptionPrice = 10.125, .InitialPercent = 1, .InitialWait = 0});
    // The arguments are old shares, then new shares. A split dated on the exercise day already
    // counts: 101 * 3 / 2 = 151.5 rounds to 152, and 10.125 * 2 / 3 = 6.75.
    split.Split(Date(3, 1, 1995), 2, 3);
    split.Split(Date(4, 1, 1995), 2, 3);
    split.Split(Date(5, 1, 1995), 1, 2);
    ExercisePlanFigures f = NewExercisePlanFigures(split.account);
    PlanEntries e = Entries(1, "", "", "", "", EntryFlag::EnteredDate | EntryFlag::EnteredGrant);
    e.ExerciseDate = Date(3, 1, 1995);
    Recalculate(split.account, e, f, 2);
    EXPECT_EQ(f.Labels.NumVested, "152");  // 101 through a 3-for-2
    EXPECT_EQ(f.Labels.GrantPrice, "6.75");
    e.ExerciseDate = Date(5, 1, 1995);
    Recalculate(split.account, e, f, 2);
    // All three splits apply in turn: 6.75 * 2 / 3 = 4.50, then halved to 2.25.
    EXPECT_EQ(f.Labels.GrantPrice, "2.25");
    AccountBuilder twoForOne;
    twoForOne.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005),
                     .OptionPrice = 10.125});
    twoForOne.Split(Date(3, 1, 1995), 1, 2);
    f = NewExercisePlanFigures(twoForOne.account);
    Recalculate(twoForOne.account, e, f, 2);
    // 10.125 / 2 = 5.0625 is rounded up at the third decimal, and the plan stores that rounded
    // price, not just the label.
    EXPECT_EQ(f.Labels.GrantPrice, "5.063");
    EXPECT_EQ(f.ExercisePlans[1].PlanGrantPrice, Money(5.063));
}

TEST_F(ExercisePlanTest, SeveralGrantsAddUpInTheAllGrantsColumn) {
    Recalculate(b.account, Entries(1, "15", "15", "100", "100"), figures, 2);
    EXPECT_EQ(figures.Labels.GrossRetAll, "1000.00");
    Recalculate(b.account, Entries(2, "15", "15", "50", "50"), figures, 2);
    EXPECT_EQ(figures.Labels.GrossRet, "350.00");
    // 18.30 per 1000 of gross gives 6.405 on 350, so the displayed half cent rounds up.
    EXPECT_EQ(figures.Labels.EstTax, "6.41");
    // Planning grant 1 again replaces its earlier plan, so the totals below count it once, next to
    // grant 2's stored plan.
    Recalculate(b.account, Entries(1, "15", "15", "100", "100"), figures, 2);

    const PlanLabels& l = figures.Labels;
    EXPECT_EQ(l.GrossRet, "1000.00");
    EXPECT_EQ(l.NetRet, "641.70");
    EXPECT_EQ(l.NumToExerAll, "150");
    EXPECT_EQ(l.NumToSellAll, "150");
    EXPECT_EQ(l.NumToKeepAll, "0");
    EXPECT_EQ(l.GrossRetAll, "1350.00");
    EXPECT_EQ(l.AmtWithAll, "459.00");
    EXPECT_EQ(l.EstTaxAll, "24.71");
    EXPECT_EQ(l.NetRetAll, "866.30");
    // The total keeps the fraction of a cent, 641.70 + 224.595; only the label rounds it to
    // 866.30.
    EXPECT_EQ(Plan(0).PlanNet, Money(866.295));
    EXPECT_EQ(Plan(2).PlanExercise, 50);
}

TEST_F(ExercisePlanTest, AllGrantsColumnWaitsForASalePrice) {
    const int noSalePrice = kAll & ~EntryFlag::EnteredSalePrice;
    Recalculate(b.account, Entries(1, "15", "15", "100", "100", noSalePrice), figures, 2);
    EXPECT_EQ(figures.Labels.GrossRet, "1000.00");  // the grant was entered
    EXPECT_EQ(figures.Labels.GrossRetAll, "");
    EXPECT_EQ(Plan(0).PlanGross, Currency());
}

TEST_F(ExercisePlanTest, GrossTurningNegativeShowsNoWithholding) {
    Recalculate(b.account, Entries(1, "15", "15", "100", "100"), figures, 2);
    EXPECT_EQ(figures.Labels.AmtWith, "340.00");
    Recalculate(b.account, Entries(1, "15", "15", "100", "10"), figures, 2);
    // 10 sold at 15 bring 150 against an exercise cost of 500. Withholding stops at zero instead
    // of becoming 34 % of a negative amount.
    EXPECT_EQ(figures.Labels.GrossRet, "-350.00");
    EXPECT_EQ(figures.Labels.AmtWith, "0.00");
    EXPECT_EQ(figures.Labels.AmtWithAll, "0.00");
}

TEST_F(ExercisePlanTest, SellingMoreThanExercisedBlanksTheReturns) {
    Recalculate(b.account, Entries(1, "15", "15", "100", "100"), figures, 2);
    Recalculate(b.account, Entries(1, "15", "15", "50", "100"), figures, 2);
    const PlanLabels& l = figures.Labels;
    // Keeping 50 - 100 options is impossible, so every result that depends on it goes blank in
    // both columns, replacing the values from the first call. The entered counts and the vested
    // count still show.
    for (const std::string* label : {&l.NumToKeep, &l.GrossRet, &l.AmtWith, &l.EstTax, &l.NetRet,
                                     &l.NumToKeepAll, &l.GrossRetAll, &l.AmtWithAll, &l.EstTaxAll,
                                     &l.NetRetAll})
        EXPECT_EQ(*label, "");
    EXPECT_EQ(l.NumToExerAll, "50");
    EXPECT_EQ(l.NumToSellAll, "100");
    EXPECT_EQ(l.NumVested, "100");
}

TEST_F(ExercisePlanTest, RecalculateOneBlanksTheResults) {
    Recalculate(b.account, Entries(1, "15", "15", "100", "40"), figures, 2);
    const std::vector<ExercisePlan> plans = figures.ExercisePlans;
    // With 1 as the last argument the labels are cleared except for the grant name and the total
    // to sell, while the stored plans stay exactly as the previous call left them.
    Recalculate(b.account, Entries(1, "15", "15", "100", "40"), figures, 1);
    PlanLabels expected;
    expected.ThisGrantLabel = "R&&D grant";
    expected.NumToSellAll = "40";
    EXPECT_EQ(figures.Labels, expected);
    EXPECT_EQ(figures.ExercisePlans, plans);
}

TEST_F(ExercisePlanTest, NothingWithoutAnAcceptedDate) {
    Recalculate(b.account, Entries(1, "15", "15", "100", "100", kAll & ~EntryFlag::EnteredDate),
                figures, 2);
    EXPECT_EQ(figures.Labels, PlanLabels{});
    EXPECT_EQ(Plan(0), ExercisePlan{});
}

TEST_F(ExercisePlanTest, NoGrantChosenShowsOnlyTheAllGrantsCount) {
    Recalculate(b.account, Entries(0, "15", "15", "", "",
                                   EntryFlag::EnteredDate | EntryFlag::EnteredSalePrice |
                                       EntryFlag::EnteredFMV),
                figures, 2);
    PlanLabels expected;
    // Grant 0 means none is chosen, so the vested count of the whole account is the one label that
    // changes from its default.
    expected.NumVestedAll = "280";
    EXPECT_EQ(figures.Labels, expected);
    EXPECT_EQ(Plan(1), ExercisePlan{});
}

TEST_F(ExercisePlanTest, AdjustingGivesBackTheAdjustedExercise) {
    // CurrentTrans identifies the exercise being adjusted. Its 30 options are added back, 200 - 20
    // - 30 + 30 = 180, so they can be planned again.
    b.account.CurrentTrans = b.Exercise(2, Date(3, 1, 1995), 30);
    Recalculate(b.account,
                Entries(2, "15", "15", "30", "30", EntryFlag::EnteredGrant | EntryFlag::AdjustingBit |
                                                       EntryFlag::EnteredDate),
                figures, 2);
    EXPECT_EQ(figures.Labels.NumVested, "180");
    EXPECT_EQ(figures.Labels.NumVestedAll, "280");
    EXPECT_EQ(Plan(2).PlanExercise, 30);
    EXPECT_EQ(figures.Labels.GrossRet, "210.00");
}

TEST_F(ExercisePlanTest, ViewModeComputesEveryFigure) {
    // No entry flag is set; ViewMode alone makes the results appear, with the same net as the
    // "keep some" case.
    PlanEntries e = Entries(1, "15", "15", "100", "40", 0);
    e.ViewMode = true;
    Recalculate(b.account, e, figures, 2);
    EXPECT_EQ(figures.Labels.NumVested, "100");
    EXPECT_EQ(figures.Labels.GrantPrice, "5.00");
    EXPECT_EQ(figures.Labels.NumToKeep, "60");
    EXPECT_EQ(Plan(1).PlanNet, Money(-221.04));
    EXPECT_EQ(Plan(0).PlanDate, at);
}

TEST_F(ExercisePlanTest, FailureLeavesTheFiguresShown) {
    Recalculate(b.account, Entries(1, "15", "15", "100", "100"), figures, 2);
    // A full copy, because a failed call must leave both labels and plans untouched, including
    // anything computed before the error.
    const ExercisePlanFigures before = figures;
    struct Case { const char* name; PlanEntries entries; CalcError::Kind kind; };
    // 1e12 does not fit a 32-bit count. In the second case the price is multiplied by 100 options,
    // and 1e16 is too large for Currency.
    const Case cases[] = {
        {"count beyond 32 bits", Entries(1, "15", "15", "1e12", "100"), CalcError::Kind::Overflow},
        {"proceeds beyond the Currency range", Entries(1, "1e14", "15", "100", "100"),
         CalcError::Kind::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf([&] { Recalculate(b.account, c.entries, figures, 2); }), c.kind);
        EXPECT_EQ(figures.Labels, before.Labels);
        EXPECT_EQ(figures.ExercisePlans, before.ExercisePlans);
    }

    // Half of this grant is left to vest over a period of zero, which leads to the division by
    // zero.
    b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005),
             .InitialPercent = 0.5f, .InitialWait = 0, .VestingPeriod = 0});
    // Makes room for grant 3 next to the total and the first two grants; the snapshot has to come
    // after this, or the sizes would differ.
    figures.ExercisePlans.resize(4);
    const ExercisePlanFigures withThird = figures;
    EXPECT_EQ(FailureOf([&] { Recalculate(b.account, Entries(3, "15", "15", "", ""), figures, 2); }),
              CalcError::Kind::DivisionByZero);
    EXPECT_EQ(figures.Labels, withThird.Labels);
    EXPECT_EQ(figures.ExercisePlans, withThird.ExercisePlans);
}

}  // namespace
}  // namespace vestora
