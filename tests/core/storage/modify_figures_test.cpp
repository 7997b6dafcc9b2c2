// A record changed in place (same date) must change the figures at once: the
// figures keep an index of splits and rates that a change has to refresh.
#include "storage/account_file.h"
#include "session_files.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::WorkFileFixture;

TEST(ModifyInPlace, SplitRatioAndTaxRatesTakeEffectAtOnce) {
    WorkFileFixture f;
    const DateSerial grantDay = 40000;
    const std::int16_t g = 1;
    ASSERT_NE(f.Grant(grantDay), 0);
    const std::int16_t split = f.Add(TransKind::Split, grantDay + 100);  // 2 for 1
    const std::int16_t tax = f.Tax(grantDay + 50);
    ASSERT_NE(split, 0);
    ASSERT_NE(tax, 0);
    const DateSerial day = grantDay + 400;

    // Asked once, so that whatever the figures keep is built.
    EXPECT_EQ(ShareSplitFactor(f.account(), grantDay, day), 2.0f);
    EXPECT_EQ(PriceSplitFactor(f.account(), day, g), 0.5f);
    ApplyRatesInForce(f.account(), SelectRatesAt(f.account(), day));
    EXPECT_EQ(f.account().CurrentRates.FedWithheld, 0.25f);

    TransactionFields s = f.T(split);
    s.SplitBefore = 2;
    s.SplitAfter = 3;
    ASSERT_TRUE(ModifyTransaction(f.session, split, s));
    TransactionFields t = f.T(tax);
    t.FedWithheld = 0.28f;
    ASSERT_TRUE(ModifyTransaction(f.session, tax, t));

    EXPECT_EQ(ShareSplitFactor(f.account(), grantDay, day), 1.5f);
    EXPECT_EQ(PriceSplitFactor(f.account(), day, g), 2.0f / 3.0f);
    ApplyRatesInForce(f.account(), SelectRatesAt(f.account(), day));
    EXPECT_EQ(f.account().CurrentRates.FedWithheld, 0.28f);
    EXPECT_TRUE(f.Consistent());
}

}  // namespace
}  // namespace vestora
