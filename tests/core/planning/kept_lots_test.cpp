/*
 * Checks the shares kept from past exercises: which lots are held at a date, what they cost and
 * gain, and when they turn long term. The tests record exercises on a OneGrant account and then
 * ask ComputeKeptLots for a date and a price, so one account can be asked at several dates. The
 * last test writes such a result to a CSV file through a session and reads it back.
 */
#include "planning/kept_lots.h"

#include "reports/report_support.h"
#include "../reports/report_test_support.h"
#include "session.h"
#include "support/account_builder.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::Money;

struct OneGrant {
    AccountBuilder b;
    std::int16_t g = 0;
    // g keeps the number the builder gives the grant, for the exercises to refer to. Quantity and
    // vesting stay at the builder's defaults.
    OneGrant() {
        g = b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 2019),
                     .FinalExerciseDate = Date(1, 15, 2029), .OptionPrice = 10});
    }
};

// 200 exercised and 80 kept at a fair market value of 30.00, then a 2-for-1
// split: before it the lot is 80 shares at 30.00, after it 160 at 15.00, the
// cost in all 2400.00 either way. A later exercise that kept nothing is no lot.
TEST(KeptLots, AKeptLotAcrossALaterTwoForOneSplit) {
    OneGrant f;
    // The sale price of 31.00 differs from the fair market value of 30.00, so a lot costed at the
    // sale price would fail.
    f.b.Exercise(f.g, Date(3, 1, 2020), 200, 80, 31, 30);
    f.b.Split(Date(7, 1, 2020), 1, 2);
    f.b.Exercise(f.g, Date(9, 1, 2020), 100, 0, 16, 16);

    // 80 x 35.00 is 2800.00, which is 400.00 above the cost.
    const KeptLots before = ComputeKeptLots(f.b.account, Date(6, 1, 2020), Money(35));
    ASSERT_EQ(before.Lots.size(), 1u);
    EXPECT_EQ(before.Lots[0].Shares, 80);
    EXPECT_EQ(before.Lots[0].CostPerShare, Money(30));
    EXPECT_EQ(before.Lots[0].Cost, Money(2400));
    EXPECT_EQ(before.Lots[0].Value, Money(2800));
    EXPECT_EQ(before.Lots[0].Gain, Money(400));

    // 160 x 20.00 is 3200.00, a gain of 800.00 over the unchanged cost. From 03/01 to 12/31 is
    // less than a year, so the lot is still short.
    const KeptLots after = ComputeKeptLots(f.b.account, Date(12, 31, 2020), Money(20));
    ASSERT_EQ(after.Lots.size(), 1u);
    const KeptLot& lot = after.Lots[0];
    EXPECT_EQ(lot.GrantName, "Options A");
    EXPECT_EQ(lot.Acquired, Date(3, 1, 2020));
    EXPECT_EQ(lot.Shares, 160);
    EXPECT_EQ(lot.CostPerShare, Money(15));
    EXPECT_EQ(lot.Cost, Money(2400));
    EXPECT_EQ(lot.Value, Money(3200));
    EXPECT_EQ(lot.Gain, Money(800));
    EXPECT_FALSE(lot.LongTerm);
    EXPECT_EQ(after.Shares, 160);
    EXPECT_EQ(after.Gain, Money(800));

    // A lot dated after the date asked for is not held yet.
    EXPECT_TRUE(ComputeKeptLots(f.b.account, Date(2, 28, 2020), Money(20)).Lots.empty());
}

struct HoldingRow {
    const char* name;
    DateSerial acquired, asked, longFrom;
    bool longTerm;
};

// The leading :: reaches GoogleTest, since plain testing means the project's own helpers inside
// vestora.
class KeptLotHolding : public ::testing::TestWithParam<HoldingRow> {};

// Long once held more than one year: short on the anniversary, long the day after.
TEST_P(KeptLotHolding, TurnsLongTheDayAfterItsAnniversary) {
    const HoldingRow& row = GetParam();
    OneGrant f;
    f.b.Exercise(f.g, row.acquired, 100, 100, 25, 25);
    const KeptLots lots = ComputeKeptLots(f.b.account, row.asked, Money(30));
    ASSERT_EQ(lots.Lots.size(), 1u);
    EXPECT_EQ(lots.Lots[0].LongFrom, row.longFrom);
    EXPECT_EQ(lots.Lots[0].LongTerm, row.longTerm);
    EXPECT_EQ(KeptLotCells(lots.Lots[0])[7], row.longTerm ? "Long" : "Short");
}

// A lot of 02/29/2020 has no such day in 2021: it is short on 02/28 and long from 03/01. The names
// end up in the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Dates, KeptLotHolding,
    ::testing::Values(HoldingRow{"OnItsAnniversary", Date(3, 1, 2020), Date(3, 1, 2021), Date(3, 2, 2021), false},
                      HoldingRow{"TheDayAfter", Date(3, 1, 2020), Date(3, 2, 2021), Date(3, 2, 2021), true},
                      HoldingRow{"OnTheDayOfExercise", Date(3, 1, 2020), Date(3, 1, 2020), Date(3, 2, 2021), false},
                      HoldingRow{"LeapDayOnTheTwentyEighth", Date(2, 29, 2020), Date(2, 28, 2021), Date(3, 1, 2021),
                                 false},
                      HoldingRow{"LeapDayOnTheFirstOfMarch", Date(2, 29, 2020), Date(3, 1, 2021), Date(3, 1, 2021),
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a fair market value the lot costs the sale price, as the export's
// spread takes it.
TEST(KeptLots, AnExerciseWithoutAFairMarketValueCostsItsSalePrice) {
    OneGrant f;
    // A fair market value of 0 stands for none. The 40 shares kept cost 1000.00 at 25.00 and are
    // worth 1200.00 at 30.00.
    f.b.Exercise(f.g, Date(3, 1, 2020), 100, 40, 25, 0);
    const KeptLots lots = ComputeKeptLots(f.b.account, Date(1, 1, 2021), Money(30));
    ASSERT_EQ(lots.Lots.size(), 1u);
    EXPECT_EQ(lots.Lots[0].CostPerShare, Money(25));
    EXPECT_EQ(lots.Lots[0].Cost, Money(1000));
    EXPECT_EQ(lots.Lots[0].Gain, Money(200));
}

TEST(CsvReadBack, KeptLots) {
    OneGrant f;
    f.b.Exercise(f.g, Date(3, 1, 2020), 100, 40, 25, 26);
    testing::TempDir dir;
    testing::ScriptedPrompt prompt;
    Session session(prompt);
    const std::string path = testing::ReadBackDir(dir.path().string()) + "/lots.csv";
    ASSERT_TRUE(WriteKeptLotsFile(session, session.files(), path,
                                  ComputeKeptLots(f.b.account, Date(6, 1, 2021), Money(30))));
    // The heading, the note and an empty line come before the column titles, and the empty line
    // must survive the reading back.
    std::vector<std::vector<std::string>> cells = {{"Kept shares at 06/01/2021, price 30.00"}, {kKeptSharesNote}, {},
                                                   KeptLotTitles()};
    cells.push_back({"Options A", "03/01/2020", "40", "26.00", "1040.00", "1200.00", "160.00", "Long", "03/02/2021"});
    // The total leaves the date, cost per share and term blank, as these do not add up over lots.
    cells.push_back({"Total", "", "40", "", "1040.00", "1200.00", "160.00", "", ""});
    testing::ExpectReadBack(path, cells);
    EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace vestora
