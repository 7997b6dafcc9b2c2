/*
 * Checks the grid of returns by date and sale price, from its rows, columns and growth scenarios
 * to its CSV text and the entry rules for its lists. Most grid tests build a GridAccount, fill a
 * GridRequest and pass both to ComputeGrid with a date for today; dates or prices left out of the
 * request are filled in by the grid itself. StatusAt gives the main window's figures for the same
 * date and price, as an independent answer to compare with. The later tests need no account: they
 * work on a grid filled by hand or on plain lists of prices, dates and rates.
 */
#include "planning/price_grid.h"

#include "calc/growth.h"
#include "forms/main_figures.h"
#include "core/reports/report_test_support.h"
#include "support/account_builder.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::Money;

// 1000 options at 10.00 from 01/15/2020: a quarter vests on 01/15/2021 and a
// quarter each year after. 20 % federal withholding, a broker at 5.00 flat.
struct GridAccount {
    // Grant 1 takes its vesting from the builder's defaults. Grant 2 vests half on 09/01/2020 and
    // the rest on 03/01/2021, so the two grants have different vesting dates and grant 2 is
    // finished years before grant 1.
    GridAccount() {
        b.Grant({.GrantDate = Date(1, 15, 2020), .FinalExerciseDate = Date(1, 15, 2030),
                 .Quantity = 1000, .OptionPrice = 10});
        b.Grant({.GrantDate = Date(3, 1, 2020), .FinalExerciseDate = Date(3, 1, 2030),
                 .Quantity = 400, .OptionPrice = 12, .InitialPercent = 0.5f, .InitialWait = 6,
                 .VestingRate = 0.5f, .VestingPeriod = 6});
        b.Tax(Date(1, 1, 2020), {.FedWithheld = 20, .FedEstimated = 30});
        b.Broker(Date(1, 1, 2020), 5, 0);
    }
    AccountBuilder b;
};

// What the main window (and vestora-cli status) shows for the grant (or all
// grants, -1) at the date and price.
MainFigures StatusAt(Account& account, Selection& selection, int grant, DateSerial date,
                     Currency price) {
    // The caller's selection is overwritten and not put back, so a grid that depends on it has to
    // be computed before the first call.
    selection.Date = date;
    selection.Price = price;
    selection.Grant = static_cast<std::int16_t>(grant);
    MainFigures figures;
    ShowStatus(account, selection, 2, figures);
    return figures;
}

// By hand, at 20.00 for grant 1: on 01/14/2021 nothing is exercisable (net
// 0.00); on 01/15/2021 250 options give a gross of 2,500.00, withholding of
// 5.00 + 500.00 and an estimate of 750.00 - 505.00: net 1,750.00.
TEST(ComputeGrid, ACellOnAVestingDateAndOnTheDayBefore) {
    GridAccount a;
    GridRequest r;
    r.Grant = 1;
    r.Dates = {Date(1, 14, 2021), Date(1, 15, 2021)};
    r.Prices = {Money(20)};
    const PriceGrid grid = ComputeGrid(a.b.account, a.b.selection, r, Date(1, 1, 2021));
    ASSERT_EQ(grid.Rows.size(), 2u);
    EXPECT_EQ(grid.Rows[0].Exercisable, 0);
    // A row with nothing exercisable still has its cell, at 0.00, and no broker fee is charged to
    // it.
    EXPECT_EQ(grid.Rows[0].Cells.at(0).NetReturn, Money(0));
    EXPECT_EQ(grid.Rows[1].Exercisable, 250);
    EXPECT_EQ(grid.Rows[1].Cells.at(0).GrossReturn, Money(2500));
    EXPECT_EQ(grid.Rows[1].Cells.at(0).TotalWithholding, Money(505));
    // 2,500.00 less 505.00 withheld and the 245.00 still owed on the estimate.
    EXPECT_EQ(grid.Rows[1].Cells.at(0).NetReturn, Money(1750));
    EXPECT_EQ(grid.ColumnTitles, std::vector<std::string>{"20.00"});
}

// Every cell is what status shows at its date and price, for one grant and
// for all grants, on given dates and on today and the coming vesting dates.
TEST(ComputeGrid, EveryCellIsWhatStatusShows) {
    for (int grant : {-1, 1, 2}) {
        SCOPED_TRACE(grant);
        GridAccount a;
        // Half of grant 2, 200 options, has vested by then, so exercising 100 leaves 100. The
        // split in the next step falls among the coming vesting dates, which puts rows on both
        // sides of it.
        a.b.Exercise(2, Date(10, 1, 2020), 100, 0, 15);
        a.b.Split(Date(6, 1, 2021), 1, 2);
        GridRequest r;
        r.Grant = grant;
        // Before the split 9.50 lies below both option prices, 10.00 and 12.00, so cells without a
        // gain are compared too.
        r.Prices = {Money(9.5), Money(14.25), Money(31)};
        const DateSerial today = Date(8, 20, 2020);
        const PriceGrid grid = ComputeGrid(a.b.account, a.b.selection, r, today);
        // Grant 2 alone gives the fewest rows: today and its two vesting dates, 09/01/2020 and
        // 03/01/2021.
        ASSERT_GE(grid.Rows.size(), 3u);
        EXPECT_EQ(grid.Rows[0].Date, today);
        for (const GridRow& row : grid.Rows)
            for (std::size_t k = 0; k < row.Cells.size(); ++k) {
                SCOPED_TRACE(FormatDate(row.Date));
                const MainFigures shown = StatusAt(a.b.account, a.b.selection, grant, row.Date, row.Prices[k]);
                // Status holds its figures as text, so the grid's amounts are formatted the same
                // way before they are compared.
                EXPECT_EQ(FormatAmount(row.Cells[k].NetReturn), shown.NetReturn);
                EXPECT_EQ(FormatAmount(row.Cells[k].GrossReturn), shown.GrossReturn);
                EXPECT_EQ(std::to_string(row.Exercisable), shown.NumExercisable);
            }
    }
}

// Rows: today, then each coming vesting date of the grants chosen, in order.
TEST(ComputeGrid, RowsAreTodayAndTheComingVestingDates) {
    GridAccount a;
    GridRequest r;
    r.Prices = {Money(20)};
    const PriceGrid grid = ComputeGrid(a.b.account, a.b.selection, r, Date(2, 1, 2022));
    std::vector<DateSerial> dates;
    for (const GridRow& row : grid.Rows) dates.push_back(row.Date);
    // Both coming dates belong to grant 1. Its vestings of 2021 and 01/15/2022 are already past,
    // and grant 2 has none left.
    EXPECT_EQ(dates, (std::vector<DateSerial>{Date(2, 1, 2022), Date(1, 15, 2023), Date(1, 15, 2024)}));
    r.Grant = 2;  // fully vested on 03/01/2021
    EXPECT_EQ(ComputeGrid(a.b.account, a.b.selection, r, Date(2, 1, 2022)).Rows.size(), 1u);
}

// With no price given the columns step around the price projected to each
// row's date with the growth rate, as the main window projects it.
TEST(ComputeGrid, StepColumnsFollowTheGrowthProjection) {
    GridAccount a;
    Account& account = a.b.account;
    Selection& selection = a.b.selection;
    selection.BasePrice = Money(20);
    selection.BasePriceDate = Date(1, 1, 2021);
    selection.GrowthRate = 0.1f;
    GridRequest r;
    // The first date is the base price's own date, so no growth applies there and the row stands
    // at 20.00. A year later 10 % growth makes it 22.00.
    r.Dates = {Date(1, 1, 2021), Date(1, 1, 2022)};
    r.StepPercent = 5;
    // One step means one column on either side of the projected price, three in all.
    r.Steps = 1;
    const PriceGrid grid = ComputeGrid(account, selection, r, Date(1, 1, 2021));
    EXPECT_EQ(grid.ColumnTitles, (std::vector<std::string>{"Price -5%", "Price", "Price +5%"}));
    ASSERT_EQ(grid.Rows.size(), 2u);
    EXPECT_EQ(grid.Rows[0].BasePrice, Money(20));
    // The first check ties the row to the main window's projection, the second to a worked number,
    // so an error shared by both sides would still show.
    EXPECT_EQ(grid.Rows[1].BasePrice, ProjectedPrice(account, selection, Date(1, 1, 2022)));
    EXPECT_EQ(grid.Rows[1].BasePrice, Money(22));
    // The steps are taken from the row's own price: 5 % of 22.00 is 1.10, which gives 20.90 and
    // 23.10.
    EXPECT_EQ(grid.Rows[1].Prices, (std::vector<Currency>{Money(20.9), Money(22), Money(23.1)}));
}

TEST(ComputeGrid, LeavesTheAccountsRatesAsTheyWere) {
    GridAccount a;
    // 2019 lies before the tax record of 01/01/2020, so no tax record is in force when the grid
    // starts. The grid's date in 2021 needs that record, and the old state must be back
    // afterwards.
    ApplyRatesInForce(a.b.account, SelectRatesAt(a.b.account, Date(1, 1, 2019)));
    const RatesRecord before = a.b.account.CurrentRates;
    GridRequest r;
    r.Prices = {Money(20)};
    // The result is dropped on purpose, as the test looks at what the call leaves behind in the
    // account.
    ComputeGrid(a.b.account, a.b.selection, r, Date(6, 1, 2021));
    EXPECT_EQ(a.b.account.CurrentRates, before);
    EXPECT_EQ(a.b.account.CurTaxTrans, 0);
}

TEST(GridCsv, OneTitleLineThenTheNetReturnsOfEachRow) {
    GridAccount a;
    GridRequest r;
    r.Grant = 1;
    r.Dates = {Date(1, 14, 2021), Date(1, 15, 2021)};
    r.Prices = {Money(20), Money(25.5)};
    const std::string text = GridCsv(ComputeGrid(a.b.account, a.b.selection, r, Date(1, 1, 2021)));
    const testing::CsvRead read = testing::ReadCsv(text);
    EXPECT_TRUE(read.ok);
    // Amounts are written without thousands separators or trailing zeros, while the price titles
    // keep two decimals. At 25.50 the gross is 250 x 15.50, or 3,875.00, and the estimated tax of
    // 1,162.50 leaves 2,712.50.
    EXPECT_EQ(read.rows, (std::vector<std::vector<std::string>>{
                             {"Date", "Options exercisable", "20.00", "25.50"},
                             {"01/14/2021", "0", "0", "0"},
                             {"01/15/2021", "250", "1750", "2712.5"}}));
}

// A price of 20.00 on 01/15/2021: one year on it stands at 20.00, 22.00 and
// 23.00 at growths of 0, 10 and 15 %, and each scenario's net return is the
// grid's own cell at that price.
TEST(ComputeGrid, GrowthScenariosSideBySide) {
    GridAccount a;
    a.b.selection.BasePrice = Money(20);
    a.b.selection.BasePriceDate = Date(1, 15, 2021);
    GridRequest r;
    r.Grant = 1;
    r.Dates = {Date(1, 15, 2021), Date(1, 15, 2022)};
    // The prices are chosen to equal the three scenarios' prices a year on, so column k and
    // scenario k can be compared directly.
    r.Prices = {Money(20), Money(22), Money(23)};
    r.GrowthPercents = {0, 10, 15};
    const PriceGrid grid = ComputeGrid(a.b.account, a.b.selection, r, Date(1, 1, 2021));
    EXPECT_EQ(grid.ScenarioTitles, (std::vector<std::string>{"Growth 0%", "Growth 10%", "Growth 15%"}));
    ASSERT_EQ(grid.Rows.size(), 2u);
    const GridRow& later = grid.Rows[1];
    ASSERT_EQ(later.Scenarios.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(later.Scenarios[k].Price, r.Prices[k]);
        EXPECT_EQ(later.Scenarios[k].Cell, later.Cells[k]);
        // The first row is on the base price's date, where the growth rate makes no difference
        // yet.
        EXPECT_EQ(grid.Rows[0].Scenarios[k].Price, Money(20));
    }

    const testing::CsvRead read = testing::ReadCsv(GridCsv(grid));
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.rows.size(), 3u);
    // The date, the options exercisable and three price columns take 0 to 4. Each scenario then
    // adds a price and a net return, so the 15 % scenario is in columns 9 and 10, and its net
    // return repeats column 4.
    EXPECT_EQ(read.rows[0][5], "Growth 0% price");
    EXPECT_EQ(read.rows[0][6], "Growth 0% net return");
    EXPECT_EQ(read.rows[2][9], "23");
    EXPECT_EQ(read.rows[2][10], read.rows[2][4]);
}

}  // namespace
}  // namespace vestora

namespace vestora {
namespace {

TEST(NetReturnsOf, TheLowestAndHighestCellAndWhereEachLies) {
    EXPECT_FALSE(NetReturnsOf(PriceGrid{}).has_value()) << "no cells, no range";
    // The cells are filled by hand with just a net return. The lowest is in the first row and the
    // highest in the second, so the range has to span rows.
    PriceGrid grid;
    for (const std::vector<double>& nets : {std::vector<double>{-50, 100}, std::vector<double>{250, 0}}) {
        GridRow row;
        for (double n : nets) {
            Returns cell;
            cell.NetReturn = testing::Money(n);
            row.Cells.push_back(cell);
        }
        grid.Rows.push_back(row);
    }
    const std::optional<NetReturnRange> range = NetReturnsOf(grid);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->Low, testing::Money(-50));
    EXPECT_EQ(range->High, testing::Money(250));
    EXPECT_DOUBLE_EQ(ShareOfRange(*range, testing::Money(-50)), 0.0);
    // The share runs from 0 at Low to 1 at High: 100.00 is 150.00 above the low of a range 300.00
    // wide. A range of no width gives the middle instead of dividing by zero.
    EXPECT_DOUBLE_EQ(ShareOfRange(*range, testing::Money(100)), 0.5);
    EXPECT_DOUBLE_EQ(ShareOfRange(*range, testing::Money(250)), 1.0);
    EXPECT_DOUBLE_EQ(ShareOfRange({testing::Money(7), testing::Money(7)}, testing::Money(7)), 0.5) << "all equal";
}

struct PriceEntryCase {
    const char* name;
    const char* text;
    const char* refusal;  // "" when taken
    // Stays 0 for a refused price, where the test does not look at it.
    std::size_t place = 0;
};

class GridPriceEntryTest : public ::testing::TestWithParam<PriceEntryCase> {};

// Place is the index at which the new price goes into the list to keep it ascending, so a price
// above the last one gives the list's size.
TEST_P(GridPriceEntryTest, KeepsTheListedPricesAscendingAndEachOnce) {
    const std::vector<Currency> listed = {Money(10), Money(25), Money(40.5)};
    const GridPriceEntry entry = GridPriceFromText(listed, GetParam().text);
    EXPECT_EQ(entry.Refusal, GetParam().refusal);
    if (entry.Refusal.empty()) {
        EXPECT_EQ(entry.Place, GetParam().place);
    }
}

// Text after the number is ignored, so "40.5 dollars" meets the listed 40.50, and the message
// shows the price with two decimals. Empty text reads as 0 and gets the same refusal.
INSTANTIATE_TEST_SUITE_P(
    Prices, GridPriceEntryTest,
    ::testing::Values(PriceEntryCase{"First", "5", "", 0}, PriceEntryCase{"Between", "30", "", 2},
                      PriceEntryCase{"Last", "41", "", 3}, PriceEntryCase{"ACentAbove", "25.01", "", 2},
                      PriceEntryCase{"Repeated", "25.00", "25.00 is listed already"},
                      PriceEntryCase{"RepeatedWithText", "40.5 dollars", "40.50 is listed already"},
                      PriceEntryCase{"Negative", "-5", "a price cannot be negative"},
                      PriceEntryCase{"Zero", "0", "the sale price must be above 0"},
                      PriceEntryCase{"Empty", "", "the sale price must be above 0"}),
    [](const ::testing::TestParamInfo<PriceEntryCase>& info) { return std::string(info.param.name); });

// Dates follow the rule for prices, with the place before the first, between the two and after the
// last. An empty list has nothing to repeat, so the date is taken.
TEST(GridDateEntry, KeepsTheListedDatesAscendingAndEachOnce) {
    const std::vector<DateSerial> listed = {Date(1, 15, 2026), Date(7, 1, 2026)};
    EXPECT_EQ(GridDateEntry(listed, Date(1, 1, 2026)).Place, 0u);
    EXPECT_EQ(GridDateEntry(listed, Date(3, 1, 2026)).Place, 1u);
    EXPECT_EQ(GridDateEntry(listed, Date(8, 1, 2026)).Place, 2u);
    EXPECT_EQ(GridDateEntry(listed, Date(7, 1, 2026)).Refusal, "07/01/2026 is listed already");
    EXPECT_TRUE(GridDateEntry({}, Date(7, 1, 2026)).Refusal.empty());
}

// Unlike prices, rates may be negative or 0. Two rates that differ just beyond single precision
// count as one: near 8 that precision steps by about 0.000001, so 8.000000001 is 8.
TEST(GridGrowthEntry, KeepsTheListedRatesAscendingAndEachOnce) {
    const std::vector<double> listed = {-3, 8};
    EXPECT_EQ(GridGrowthEntry(listed, -5).Place, 0u);
    EXPECT_EQ(GridGrowthEntry(listed, 0).Place, 1u);
    EXPECT_EQ(GridGrowthEntry(listed, 15).Place, 2u);
    EXPECT_EQ(GridGrowthEntry(listed, 8).Refusal, "8 % is listed already");
    // The same rate in single precision, as the figures take it.
    EXPECT_EQ(GridGrowthEntry(listed, 8.000000001).Refusal, "8 % is listed already");
    EXPECT_TRUE(GridGrowthEntry({}, 8).Refusal.empty());
}

// The box lets a leading minus through although GridPriceFromText refuses negative prices, so the
// user gets that refusal in words.
TEST(GridPriceBox, TakesAMinusSignOnlyInFront) {
    EXPECT_TRUE(GridPriceBoxAccepts("-5.25"));
    EXPECT_TRUE(GridPriceBoxAccepts("12"));
    EXPECT_FALSE(GridPriceBoxAccepts("5-"));
    EXPECT_FALSE(GridPriceBoxAccepts("--5"));
}

}  // namespace
}  // namespace vestora
