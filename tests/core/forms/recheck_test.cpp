/*
 * Checks the walk that follows a change to an account: starting at the current transaction, it
 * stops at later exercises and hands each to a callback with the shares vested by then. While it
 * runs, the session holds the state of the stop, such as the tax record in force, and the tests
 * look at it from inside the callback because it is put back at the end. For a changed split, a
 * copy of the account from before the change is passed along, and Automod's proposal comes from
 * the difference between the two accounts. The last test covers the texts shown at a stop.
 */
#include "forms/recheck.h"
#include "session_files.h"

#include "calc/growth.h"
#include "calc/vesting.h"
#include "forms/exercise_entries.h"
#include "forms/transaction_window.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace vestora {
namespace {

using testing::WorkFileFixture;

// A view that counts the refreshes the walk asks for.
struct CountingView : NoMainView {
    int refreshed = 0;
    // The comparison adds 1 for mode 2 and 0 for other modes, so other status changes do not count
    // as refreshes.
    void ShowStatus(int mode) override { refreshed += mode == 2; }
};

// A grant vesting 25 % after a year, then 25 % a year.
std::int16_t VestingGrant(WorkFileFixture& f, DateSerial date) {
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = date;
    t.FinalExerciseDate = date + 3650;
    t.Quantity = 1000;
    t.Description = "Grant";
    t.InitialWait = 12;
    // Rates are fractions and periods are months: of the 1000 options, 250 are vested after 12
    // months, 500 after 24 and 750 after 36.
    t.InitialPercent = 0.25f;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 12;
    return AddTransaction(f.session, t);
}

// Records each stop together with the session's state at that moment. The two vectors run in
// parallel, so taxInForce[i] belongs to stops[i]. The session pointer must be set before the walk,
// as the call operator reads through it without a test for null.
struct Walk {
    std::vector<RecheckStop> stops;
    std::vector<std::int16_t> taxInForce;
    Session* session = nullptr;
    void operator()(const RecheckStop& stop, int mode) {
        stops.push_back(stop);
        taxInForce.push_back(session->account.CurTaxTrans);
        // The callback is told ModeAdjust even though the walk was started with ModeNew: the mode
        // describes what is to be done with the stop, not the change that caused the walk.
        EXPECT_EQ(mode, ModeAdjust);
        EXPECT_EQ(session->forms.AdjustVested, stop.adjustVested);
    }
};

TEST(RecheckLaterTransactions, StopsAtEachLaterExerciseWithWhatIsVestedThen) {
    WorkFileFixture f;
    CountingView view;
    f.session.SetView(&view);
    const DateSerial grantDate = DateSerialFromYMD(2020, 1, 1);
    VestingGrant(f, grantDate);
    const std::int16_t tax = f.Tax(DateSerialFromYMD(2022, 6, 1));
    const std::int16_t later = f.Exercise(1, DateSerialFromYMD(2023, 1, 1), 900);
    // Added last but dated before both the tax record and the other exercise, so those two come
    // after it in date order. A walk that went by the order of entry would find nothing to stop
    // at.
    const std::int16_t added = f.Exercise(1, DateSerialFromYMD(2021, 6, 1), 100);
    Account& a = f.account();
    // The walk takes its starting point from CurrentTrans, so this has to be set before the call.
    a.CurrentTrans = added;

    Walk walk{{}, {}, &f.session};
    // std::ref passes the recorder itself. A plain argument could be copied, and the stops would
    // then be collected in the copy and not in walk.
    ASSERT_TRUE(RecheckLaterTransactions(f.session, ModeNew, std::ref(walk)));
    ASSERT_EQ(walk.stops.size(), 1u) << "the added exercise itself is not stopped at";
    EXPECT_EQ(walk.stops[0].slot, later);
    EXPECT_EQ(walk.stops[0].adjustVested, VestedShares(a, 1, 1, a.Transactions[later].TransDate));
    EXPECT_EQ(walk.stops[0].numExercised, 900);
    EXPECT_EQ(walk.taxInForce[0], tax) << "a tax record met on the way is in force";

    EXPECT_EQ(a.CurrentTrans, added) << "put back";
    // The tax record was in force only during the walk. Afterwards the session must show neither
    // it nor the vested count of the last stop.
    EXPECT_EQ(a.CurTaxTrans, 0);
    EXPECT_EQ(f.session.forms.AdjustVested, 0);
    EXPECT_EQ(view.refreshed, 1);
}

TEST(RecheckLaterTransactions, NothingFollowsTheLastTransaction) {
    WorkFileFixture f;
    VestingGrant(f, DateSerialFromYMD(2020, 1, 1));
    const std::int16_t last = f.Exercise(1, DateSerialFromYMD(2023, 1, 1), 10);
    f.account().CurrentTrans = last;
    int stops = 0;
    // The result tells whether there was anything to stop at. With ModeNew the current transaction
    // is passed over, and here none follows it.
    EXPECT_FALSE(RecheckLaterTransactions(f.session, ModeNew, [&](const RecheckStop&, int) { ++stops; }));
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(RecheckLaterTransactions(f.session, ModeDelete, [&](const RecheckStop&, int) { ++stops; }))
        << "after a Delete the exercise left last is checked too";
    EXPECT_EQ(stops, 1);
}

// A split added, changed or deleted before an exercise of 3,000 options
// (2,000 sold) at 12.00 on 07/01/2026: the re-check stops at the exercise and
// Automod restates it by the change of the split factors up to its date, as
// the figures' own products give them before and after the change.
struct SplitNumbersRow {
    // The shares held before and after the split: {2, 3} turns every 2 shares into 3, a factor of
    // 1.5 for quantities and 1/1.5 for prices.
    float before, after;
};
// Which optional is empty selects the case: no was adds a split, no now deletes it, and both set
// changes it. At least one must be set, since the test reads now without asking when was is empty.
// The old split stands on 03/01/2026 in each case, and nowDate is not read for a deletion.
struct SplitChangeRow {
    const char* name;
    std::optional<SplitNumbersRow> was;  // the split there before; none: one is added
    std::optional<SplitNumbersRow> now;  // the split after; none: it is deleted
    DateSerial nowDate;                  // where it stands after
    AutomodProposal proposal;
};

// GoogleTest finds this function by the argument's type and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const SplitChangeRow& row, std::ostream* os) { *os << row.name; }

class SplitChangeTest : public ::testing::TestWithParam<SplitChangeRow> {};

TEST_P(SplitChangeTest, AutomodRestatesTheExerciseByTheChangeOfTheSplitProducts) {
    const SplitChangeRow& row = GetParam();
    WorkFileFixture f;
    const DateSerial grantDate = DateSerialFromYMD(2020, 1, 1);
    const DateSerial splitDate = DateSerialFromYMD(2026, 3, 1);
    const DateSerial exerciseDate = DateSerialFromYMD(2026, 7, 1);
    VestingGrant(f, grantDate);
    Transaction x;
    x.Kind = TransKind::Exercise;
    x.GrantNo = 1;
    x.TransDate = exerciseDate;
    x.MarketPrice = x.FairMarketValue = Currency::FromDouble(12);
    x.NumExercised = 3000;
    // The number sold is not stored but follows from the other two: 3000 exercised less 1000 kept
    // gives 2000.
    x.NumKept = 1000;
    const std::int16_t exercise = AddTransaction(f.session, x);
    ASSERT_GT(exercise, 0);
    Transaction split;
    split.Kind = TransKind::Split;
    split.TransDate = splitDate;
    std::int16_t slot = 0;
    if (row.was) {
        split.SplitBefore = row.was->before;
        split.SplitAfter = row.was->after;
        slot = AddTransaction(f.session, split);
        ASSERT_GT(slot, 0);
    }
    // This has to be a copy taken before the split is touched. A reference would follow the
    // change, both accounts would be the same, and no restatement would come out.
    const Account before = f.account();
    int mode = ModeModify;
    if (!row.was) {
        split.TransDate = row.nowDate;
        split.SplitBefore = row.now->before;
        split.SplitAfter = row.now->after;
        slot = AddTransaction(f.session, split);
        ASSERT_GT(slot, 0);
        mode = ModeNew;
    } else if (!row.now) {
        f.account().CurrentTrans = slot;
        ASSERT_TRUE(DeleteTransaction(f.session, slot));
        mode = ModeDelete;
    } else {
        // Starts from the recorded fields, so that those the row does not mention keep their
        // values.
        TransactionFields changed = f.T(slot);
        changed.TransDate = row.nowDate;
        changed.SplitBefore = row.now->before;
        changed.SplitAfter = row.now->after;
        ASSERT_TRUE(ModifyTransaction(f.session, slot, changed));
        f.account().CurrentTrans = slot;
    }
    const Account& after = f.account();

    std::vector<AutomodProposal> proposals;
    ASSERT_TRUE(RecheckLaterTransactions(
        f.session, mode,
        [&](const RecheckStop& stop, int) {
            EXPECT_EQ(stop.slot, exercise);
            // The proposal is made inside the callback, while the exercise is the session's
            // current transaction. Once the walk returns, the earlier one is current again.
            proposals.push_back(ProposeAutomod(f.session, OpenExerciseRecorded(f.session, ModeAdjust)));
        },
        &before));
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], row.proposal);

    // The same from the figures' own split products over the grant's days
    // before the exercise's date.
    const float qty = ShareSplitFactor(after, grantDate, exerciseDate - 1) /
                      ShareSplitFactor(before, grantDate, exerciseDate - 1);
    // Prices move against quantities. For a two-for-one split changed to three-for-two the
    // quantity ratio is 1.5 / 2 = 0.75, so 3000 becomes 2250 and 2000 becomes 1500, while the
    // price goes from 12 to 12 / 0.75 = 16. The two dates are passed in the opposite order to
    // ShareSplitFactor.
    const float price = PriceFactor(after, exerciseDate - 1, grantDate, 0.0f) /
                        PriceFactor(before, exerciseDate - 1, grantDate, 0.0f);
    // Each figure is rounded by itself, shares to whole numbers and prices to four decimals.
    // Seven-for-three turns 2000 sold into 4666.67, so 4667, and 12.00 into 5.142857, so 5.1429.
    EXPECT_EQ(proposals[0], (AutomodProposal{RoundToLong(3000 * static_cast<double>(qty)),
                                             RoundToLong(2000 * static_cast<double>(qty)),
                                             Currency::FromDouble(12 * static_cast<double>(price)),
                                             Currency::FromDouble(12 * static_cast<double>(price))}));
}

const DateSerial kSplitDay = DateSerialFromYMD(2026, 3, 1);
// A split moved to this day no longer reaches the exercise of July 1, so it counts as if it were
// deleted: 3000 becomes 1500 and 12.00 becomes 24.00.
const DateSerial kAfterTheExercise = DateSerialFromYMD(2026, 8, 1);
using P = AutomodProposal;
Currency M(double v) { return Currency::FromDouble(v); }

// The row names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Splits, SplitChangeTest,
    ::testing::Values(
        SplitChangeRow{"TwoForOneAdded", {}, SplitNumbersRow{1, 2}, kSplitDay, P{6000, 4000, M(6), M(6)}},
        SplitChangeRow{"ThreeForTwoAdded", {}, SplitNumbersRow{2, 3}, kSplitDay, P{4500, 3000, M(8), M(8)}},
        SplitChangeRow{"OneForTenAdded", {}, SplitNumbersRow{10, 1}, kSplitDay, P{300, 200, M(120), M(120)}},
        SplitChangeRow{"SevenForThreeAdded", {}, SplitNumbersRow{3, 7}, kSplitDay,
                       P{7000, 4667, M(5.1429), M(5.1429)}},
        SplitChangeRow{"TwoForOneChangedToFourForOne", SplitNumbersRow{1, 2}, SplitNumbersRow{1, 4}, kSplitDay,
                       P{6000, 4000, M(6), M(6)}},
        SplitChangeRow{"TwoForOneChangedToThreeForTwo", SplitNumbersRow{1, 2}, SplitNumbersRow{2, 3}, kSplitDay,
                       P{2250, 1500, M(16), M(16)}},
        SplitChangeRow{"OneForTenChangedToTwoForOne", SplitNumbersRow{10, 1}, SplitNumbersRow{1, 2}, kSplitDay,
                       P{60000, 40000, M(0.6), M(0.6)}},
        SplitChangeRow{"TwoForOneMovedPastTheExercise", SplitNumbersRow{1, 2}, SplitNumbersRow{1, 2},
                       kAfterTheExercise, P{1500, 1000, M(24), M(24)}},
        SplitChangeRow{"FourForOneDeleted", SplitNumbersRow{1, 4}, {}, kSplitDay, P{750, 500, M(48), M(48)}},
        SplitChangeRow{"ThreeForTwoDeleted", SplitNumbersRow{2, 3}, {}, kSplitDay, P{2000, 1333, M(18), M(18)}},
        SplitChangeRow{"OneForTenDeleted", SplitNumbersRow{10, 1}, {}, kSplitDay, P{30000, 20000, M(1.2), M(1.2)}},
        SplitChangeRow{"SevenForThreeDeleted", SplitNumbersRow{3, 7}, {}, kSplitDay, P{1286, 857, M(28), M(28)}}),
    [](const ::testing::TestParamInfo<SplitChangeRow>& info) { return std::string(info.param.name); });

// A split on the exercise's own day is applied to it by the figures already,
// and one before its grant never reached it: neither restates it.
TEST(RestateForSplits, NeitherASplitOfTheExercisesDayNorOneBeforeItsGrant) {
    WorkFileFixture f;
    VestingGrant(f, DateSerialFromYMD(2020, 1, 1));
    const std::int16_t exercise = f.Exercise(1, DateSerialFromYMD(2026, 7, 1), 100);
    const Account before = f.account();
    f.Add(TransKind::Split, DateSerialFromYMD(2026, 7, 1));
    f.Add(TransKind::Split, DateSerialFromYMD(2019, 7, 1));
    EXPECT_EQ(RestateForSplits(before, f.account(), f.T(exercise)), (SplitRestatement{1, 1}));
    // The earliest date on which the splits differ is wanted, not the one added first: the split
    // of 2019 was added second. Two equal accounts give no date at all.
    EXPECT_EQ(FirstSplitChange(before, f.account()), DateSerialFromYMD(2019, 7, 1));
    EXPECT_EQ(FirstSplitChange(before, before), std::nullopt);
}

TEST(CurrentStateFor, AsksOnlyWhenMoreIsVestedThanExercised) {
    const CurrentStateTexts ask = CurrentStateFor({5, 300, 200});
    EXPECT_EQ(ask.title, "Adjust This Transaction?");
    EXPECT_EQ(ask.DiscrepLabel, "Do you need to adjust this transaction?");
    EXPECT_TRUE(ask.SharesVested.empty() && ask.OptExer.empty() && ask.SharesVestedLabel.empty());

    // Equal counts already take the second form: it asks only when vested is strictly greater, as
    // with 300 against 200. Only this form fills in the two numbers.
    const CurrentStateTexts fix = CurrentStateFor({5, 200, 200});
    EXPECT_EQ(fix.title, "Adjust This Transaction");
    EXPECT_EQ(fix.DiscrepLabel, "This transaction now shows a discrepancy which you must fix.");
    EXPECT_EQ(fix.SharesVested, "200");
    EXPECT_EQ(fix.OptExer, "200");
}

}  // namespace
}  // namespace vestora
