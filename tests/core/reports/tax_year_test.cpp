#include "reports/tax_year.h"

#include "reports/export.h"
#include "reports/summary.h"
#include "forms/summary.h"
#include "report_test_support.h"
#include "session.h"
#include "support/scripted_prompt.h"
#include "support/work_file_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::Money;
using testing::TaxRates;

// Rates that floats hold exactly.
const TaxRates kRates{.FedWithheld = 25, .StateWithheld = 12.5f, .FedEstimated = 50, .StateEstimated = 25};

// One grant at 10.00, a tax record of 25 % and 12.5 % withheld and a broker
// charging 5.00 and 0.50 a share sold, all from 2019.
struct OneGrant {
    AccountBuilder b;
    std::int16_t g = 0;
    OneGrant() {
        g = b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 2019),
                     .FinalExerciseDate = Date(1, 15, 2029), .OptionPrice = 10});
        b.Tax(Date(1, 1, 2019), kRates);
        b.Broker(Date(1, 1, 2019), 5, 0.5f);
    }
};

// The figures worked by hand, in the order of the report's columns.
struct Expected {
    std::int32_t exercised, sold, kept;
    double optionPrice, fmv, salePrice, income, fedWithheld, stateWithheld, proceeds, reportedCost,
        adjustedCost, adjustment, fees, gain;
};

void ExpectRow(const TaxYearExercise& r, const Expected& e) {
    EXPECT_EQ(r.Exercised, e.exercised);
    EXPECT_EQ(r.Sold, e.sold);
    EXPECT_EQ(r.Kept, e.kept);
    EXPECT_EQ(r.OptionPrice, Money(e.optionPrice));
    EXPECT_EQ(r.FairMarketValue, Money(e.fmv));
    EXPECT_EQ(r.SalePrice, Money(e.salePrice));
    EXPECT_EQ(r.Income, Money(e.income));
    EXPECT_EQ(r.FedWithheld, Money(e.fedWithheld));
    EXPECT_EQ(r.StateWithheld, Money(e.stateWithheld));
    EXPECT_EQ(r.TotalWithheld, Money(e.fedWithheld + e.stateWithheld));
    EXPECT_EQ(r.Proceeds, Money(e.proceeds));
    EXPECT_EQ(r.ReportedCost, Money(e.reportedCost));
    EXPECT_EQ(r.AdjustedCost, Money(e.adjustedCost));
    EXPECT_EQ(r.Adjustment, Money(e.adjustment));
    EXPECT_EQ(r.BrokerFees, Money(e.fees));
    EXPECT_EQ(r.GainAfter, Money(e.gain));
}

// Same-day sales of 100 options at 30.00: a fair market value of 32.00 (the
// income is more than the sale brought, the sale a loss after the
// adjustment) and of 28.00 (a gain beyond it).
TEST(TaxYear, SameDaySalesWithTheFairMarketValueAboveAndBelowTheSalePrice) {
    OneGrant f;
    f.b.Exercise(f.g, Date(3, 1, 2020), 100, 0, 30, 32);
    f.b.Exercise(f.g, Date(6, 1, 2020), 100, 0, 30, 28);
    const TaxYearReport r = ComputeTaxYear(f.b.account, 2020);
    ASSERT_EQ(r.Exercises.size(), 2u);
    // Withheld on the spread at the sale price, 2000.00, as the summary has it.
    ExpectRow(r.Exercises[0], {100, 100, 0, 10, 32, 30, 2200, 500, 250, 3000, 1000, 3200, 2200, 55, -255});
    ExpectRow(r.Exercises[1], {100, 100, 0, 10, 28, 30, 1800, 500, 250, 3000, 1000, 2800, 1800, 55, 145});
    EXPECT_EQ(r.Exercises[0].GrantName, "Options A");
    EXPECT_EQ(r.Exercises[0].ExerciseDate, Date(3, 1, 2020));

    const TaxYearTotals& t = r.Totals;
    EXPECT_EQ(t.Exercised, 200);
    EXPECT_EQ(t.Sold, 200);
    EXPECT_EQ(t.Kept, 0);
    EXPECT_EQ(t.Income, Money(4000));
    EXPECT_EQ(t.TotalWithheld, Money(1500));
    EXPECT_EQ(t.Adjustment, Money(4000));
    EXPECT_EQ(t.BrokerFees, Money(110));
    EXPECT_EQ(t.GainAfter, Money(-110));
}

// 200 options exercised, 80 kept, before a 2-for-1 split; 100 more after it at
// the halved option price. Each row stands in shares of its own date; the
// totals in today's shares, as the summary counts them.
TEST(TaxYear, SellAndKeepAcrossALaterTwoForOneSplit) {
    OneGrant f;
    f.b.Exercise(f.g, Date(3, 1, 2020), 200, 80, 30, 30);
    f.b.Split(Date(7, 1, 2020), 1, 2);
    f.b.Exercise(f.g, Date(9, 1, 2020), 100, 0, 16, 16);
    const TaxYearReport r = ComputeTaxYear(f.b.account, 2020);
    ASSERT_EQ(r.Exercises.size(), 2u);
    ExpectRow(r.Exercises[0], {200, 120, 80, 10, 30, 30, 4000, 1000, 500, 3600, 1200, 3600, 2400, 65, -65});
    ExpectRow(r.Exercises[1], {100, 100, 0, 5, 16, 16, 1100, 275, 137.5, 1600, 500, 1600, 1100, 55, -55});
    EXPECT_EQ(r.Totals.Exercised, 500);
    EXPECT_EQ(r.Totals.Kept, 160);
    EXPECT_EQ(r.Totals.Sold, 340);
}

// No fair market value: the sale price is the cost that counts, so all of the
// spread is the adjustment and the sale loses only its fees; the cell is empty.
TEST(TaxYear, AnExerciseWithoutAFairMarketValue) {
    OneGrant f;
    f.b.Exercise(f.g, Date(9, 1, 2021), 50, 0, 30, 0);
    const TaxYearReport r = ComputeTaxYear(f.b.account, 2021);
    ASSERT_EQ(r.Exercises.size(), 1u);
    ExpectRow(r.Exercises[0], {50, 50, 0, 10, 0, 30, 1000, 250, 125, 1500, 500, 1500, 1000, 30, -30});
    EXPECT_EQ(TaxYearCells(r.Exercises[0])[6], "");
    EXPECT_EQ(TaxYearCells(r.Exercises[0])[7], "30.00");
}

TEST(TaxYear, AYearWithNoExercisesIsEmptyWithZeroTotals) {
    OneGrant f;
    f.b.Exercise(f.g, Date(3, 1, 2020), 100, 0, 30, 32);
    f.b.Exercise(f.g, Date(3, 1, 2022), 100, 0, 30, 32);
    for (int year : {2019, 2021, 2023}) {
        const TaxYearReport r = ComputeTaxYear(f.b.account, year);
        EXPECT_TRUE(r.Exercises.empty()) << year;
        EXPECT_EQ(r.Totals, TaxYearTotals()) << year;
    }
    EXPECT_TRUE(ComputeTaxYear(AccountBuilder().account, 2020).Exercises.empty());
}

TEST(TaxYear, BusiestYearHasTheMostExercises) {
    OneGrant f;
    EXPECT_EQ(BusiestTaxYear(f.b.account), 0);
    f.b.Exercise(f.g, Date(3, 1, 2020), 10, 0, 30, 32);
    f.b.Exercise(f.g, Date(3, 1, 2021), 10, 0, 30, 32);
    f.b.Exercise(f.g, Date(4, 1, 2021), 10, 0, 30, 32);
    EXPECT_EQ(BusiestTaxYear(f.b.account), 2021);
}

// Several grants, rate changes, a split and a kept exercise over four years:
// where the report and the summary or the export give the same figure for
// the same exercises, it is equal.
struct MixedYears {
    AccountBuilder b;
    MixedYears() {
        const auto g1 = b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 2018),
                                 .FinalExerciseDate = Date(1, 15, 2028), .OptionPrice = 10});
        const auto g2 = b.Grant({.Description = "Options B", .GrantDate = Date(1, 15, 2019),
                                 .FinalExerciseDate = Date(1, 15, 2029), .OptionPrice = 17.5});
        b.Tax(Date(1, 1, 2018), kRates);
        b.Broker(Date(1, 1, 2018), 7.5, 0.03f);
        b.Exercise(g1, Date(3, 1, 2019), 300, 100, 31.25, 33);
        b.Exercise(g2, Date(5, 1, 2019), 120, 0, 24, 0);
        b.Tax(Date(1, 1, 2020), TaxRates{.FedWithheld = 22, .StateWithheld = 5, .CityWithheld = 1,
                                         .OtherWithheld = 1.45f});
        b.Split(Date(2, 1, 2020), 2, 3);
        b.Exercise(g1, Date(3, 1, 2020), 150, 150, 20.125, 21);
        b.Exercise(g2, Date(8, 1, 2020), 99, 33, 19, 18.5);
        b.Broker(Date(1, 1, 2021), 0, 0.01f);
        b.Exercise(g2, Date(2, 1, 2021), 7, 1, 40, 41);
        b.selection.Date = Date(1, 1, 2022);
    }
};

TEST(TaxYear, TotalsEqualTheSummaryOfTheYear) {
    MixedYears f;
    for (int year : TaxYears(f.b.account)) {
        SummaryWindowState s;
        OpenSummary(f.b.account, s);
        SummarySelectYearClicked(s);
        ASSERT_TRUE(SummaryYearChosen(f.b.account, s, std::to_string(year)));
        const SummaryRow& sum = s.SummaryTotals;
        const TaxYearTotals t = ComputeTaxYear(f.b.account, year).Totals;
        SCOPED_TRACE(year);
        EXPECT_EQ(t.Exercised, sum.SumExercised);
        EXPECT_EQ(t.Sold, sum.SumSold);
        EXPECT_EQ(t.Kept, sum.SumKept);
        EXPECT_EQ(t.FedWithheld, sum.SumFedWithheld);
        EXPECT_EQ(t.StateWithheld, sum.SumStateWithheld);
        EXPECT_EQ(t.CityWithheld, sum.SumCityWithheld);
        EXPECT_EQ(t.OtherWithheld, sum.SumOtherWithheld);
        EXPECT_EQ(t.TotalWithheld, sum.SumTotalWithheld);
        EXPECT_EQ(t.BrokerFees, sum.SumBrokerFees);
    }
}

// Each exercise line of the export, with its fair-market return and broker
// fees from the block that follows it.
struct ExportedExercise {
    std::string date, optionPrice, salePrice, fmv, exercised, kept, income, fees;
};

std::vector<ExportedExercise> ExportedExercises(const Account& account, DateSerial selected) {
    const testing::CsvRead read =
        testing::ReadCsv(ExportText(account, selected, testing::ChainOf(account)));
    std::vector<ExportedExercise> out;
    for (std::size_t i = 0; i + 9 < read.rows.size(); ++i) {
        const auto& row = read.rows[i];
        if (row.empty() || row[0] != "Exercise Options") continue;
        out.push_back({row[1], row[4], row[5], row[11], row[12], row[13], read.rows[i + 3][2],
                       read.rows[i + 7][3]});
    }
    return out;
}

std::string Plain(Currency c) { return PlainNumber(c); }

TEST(TaxYear, ExerciseFiguresEqualTheExports) {
    MixedYears f;
    const std::vector<ExportedExercise> exported = ExportedExercises(f.b.account, f.b.selection.Date);
    std::size_t k = 0;
    for (int year : TaxYears(f.b.account))
        for (const TaxYearExercise& r : ComputeTaxYear(f.b.account, year).Exercises) {
            ASSERT_LT(k, exported.size());
            const ExportedExercise& e = exported[k++];
            SCOPED_TRACE(e.date);
            EXPECT_EQ(FormatDate(r.ExerciseDate), e.date);
            EXPECT_EQ(Plain(r.OptionPrice), e.optionPrice);
            EXPECT_EQ(Plain(r.SalePrice), e.salePrice);
            EXPECT_EQ(Plain(r.FairMarketValue), e.fmv);
            EXPECT_EQ(std::to_string(r.Exercised), e.exercised);
            EXPECT_EQ(std::to_string(r.Kept), e.kept);
            EXPECT_EQ(Plain(r.Income), e.income);
            EXPECT_EQ(Plain(r.BrokerFees), e.fees);
        }
    EXPECT_EQ(k, exported.size());
}

TEST(CsvReadBack, TaxYear) {
    OneGrant f;
    f.b.Exercise(f.g, Date(3, 1, 2020), 100, 0, 30, 32);
    f.b.account.Transactions[1].Description = "=Plan \"A\", 2020";
    testing::TempDir dir;
    testing::ScriptedPrompt prompt;
    Session session(prompt);
    const std::string path = testing::ReadBackDir(dir.path().string()) + "/taxyear.csv";
    ASSERT_TRUE(WriteTaxYearFile(session, session.files(), path, ComputeTaxYear(f.b.account, 2020)));

    std::vector<std::vector<std::string>> cells = {{"Tax year 2020"}, {kTaxYearNotice}, {kTaxYearAdjustmentNote}, {},
                                                   TaxYearTitles()};
    cells.push_back({"'=Plan \"A\", 2020", "03/01/2020", "100", "100", "0", "10.00", "32.00", "30.00", "2200.00",
                     "500.00", "250.00", "0.00", "0.00", "750.00", "3000.00", "1000.00", "3200.00", "2200.00",
                     "55.00", "-255.00"});
    cells.push_back({"Total", "", "100", "100", "0", "", "", "", "2200.00", "500.00", "250.00", "0.00", "0.00",
                     "750.00", "3000.00", "1000.00", "3200.00", "2200.00", "55.00", "-255.00"});
    testing::ExpectReadBack(path, cells);
    EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace vestora
