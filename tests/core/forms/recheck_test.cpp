/*
 * Checks the walk that revisits later exercises after a transaction was added or deleted, and the
 * texts shown at a stop. A test builds a dated history, sets CurrentTrans to the changed
 * transaction and passes a callback. The walk lends the session's form mode, vested count and tax
 * record to the callback at each stop and puts them back at the end, so what holds during a stop
 * can only be observed from inside the callback.
 */
#include "forms/recheck.h"

#include "calc/vesting.h"
#include "forms/transaction_window.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::WorkFileFixture;

// A view that counts the refreshes the walk asks for.
struct CountingView : NoMainView {
    int refreshed = 0;
    // Only calls with mode 2 count, each adding one; other status calls leave the counter alone.
    void ShowStatus(int mode) override { refreshed += mode == 2; }
};

// A grant vesting 25 % after a year, then 25 % a year.
std::int16_t VestingGrant(WorkFileFixture& f, DateSerial date) {
    // Of the 1000 options, 250 vest after 12 months, 500 after 24, 750 after 36 and the whole
    // after 48.
    Transaction t;
    t.Kind = TransKind::Grant;
    t.TransDate = t.GrantDate = date;
    t.FinalExerciseDate = date + 3650;
    t.Quantity = 1000;
    t.Description = "Grant";
    t.InitialWait = 12;
    t.InitialPercent = 0.25f;
    t.VestingRate = 0.25f;
    t.VestingPeriod = 12;
    return AddTransaction(f.session, t);
}

struct Walk {
    std::vector<RecheckStop> stops;
    std::vector<std::int16_t> taxInForce;
    // Must be set before the walk starts, because the call operator reads through it without a
    // test.
    Session* session = nullptr;
    void operator()(const RecheckStop& stop) {
        stops.push_back(stop);
        // Noted at the stop itself, as CurTaxTrans is back to 0 once the walk has ended.
        taxInForce.push_back(session->account.CurTaxTrans);
        EXPECT_EQ(session->forms.FormMode, ModeAdjust);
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
    // Added last but dated before the tax record and the 2023 exercise, so both of them follow it
    // by date. The slot in later stays good after this, as the lookup below relies on.
    const std::int16_t added = f.Exercise(1, DateSerialFromYMD(2021, 6, 1), 100);
    Account& a = f.account();
    a.CurrentTrans = added;
    f.session.forms.FormMode = ModeNew;

    Walk walk{{}, {}, &f.session};
    // std::ref makes the walk call this very object; a copy would collect the stops and leave this
    // one empty.
    ASSERT_TRUE(RecheckLaterTransactions(f.session, ModeNew, std::ref(walk)));
    ASSERT_EQ(walk.stops.size(), 1u) << "the added exercise itself is not stopped at";
    EXPECT_EQ(walk.stops[0].slot, later);
    // The expected number comes from VestedShares for the date of the later exercise, so this pins
    // which date the walk uses and not the vesting sum itself.
    EXPECT_EQ(walk.stops[0].adjustVested, VestedShares(a, 1, 1, a.Transactions[later].TransDate));
    EXPECT_EQ(walk.stops[0].numExercised, 900);
    EXPECT_EQ(walk.taxInForce[0], tax) << "a tax record met on the way is in force";

    EXPECT_EQ(a.CurrentTrans, added) << "put back";
    EXPECT_EQ(a.CurTaxTrans, 0);
    EXPECT_EQ(f.session.forms.FormMode, ModeNew);
    EXPECT_EQ(f.session.forms.AdjustVested, 0);
    EXPECT_EQ(view.refreshed, 1);
}

TEST(RecheckLaterTransactions, NothingFollowsTheLastTransaction) {
    WorkFileFixture f;
    VestingGrant(f, DateSerialFromYMD(2020, 1, 1));
    const std::int16_t last = f.Exercise(1, DateSerialFromYMD(2023, 1, 1), 10);
    f.account().CurrentTrans = last;
    int stops = 0;
    // False tells the caller that there was nothing to check, and the callback must not have run.
    EXPECT_FALSE(RecheckLaterTransactions(f.session, ModeNew, [&](const RecheckStop&) { ++stops; }));
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(RecheckLaterTransactions(f.session, ModeDelete, [&](const RecheckStop&) { ++stops; }))
        << "after a Delete the exercise left last is checked too";
    EXPECT_EQ(stops, 1);
}

TEST(RecheckLaterTransactions, AnAddedSplitGivesItsFactorsToTheEarlierGrants) {
    WorkFileFixture f;
    VestingGrant(f, DateSerialFromYMD(2020, 1, 1));
    // Dated after the split, so that the walk has a later exercise to reach.
    f.Exercise(1, DateSerialFromYMD(2024, 1, 1), 10);
    const std::int16_t split = f.Add(TransKind::Split, DateSerialFromYMD(2023, 1, 1));  // 1 for 2
    VestingGrant(f, DateSerialFromYMD(2023, 6, 1));  // after the split: no factor
    f.account().CurrentTrans = split;
    // The kind of change and the split's date are handed over in the session's forms, not as
    // arguments, and are set before the call.
    f.session.forms.ChangeKind = 2;
    f.session.forms.ChangedSplitDate = DateSerialFromYMD(2023, 1, 1);
    ASSERT_TRUE(RecheckLaterTransactions(f.session, ModeNew, [](const RecheckStop&) {}));
    // Grants are numbered from 1, so two grants need three entries. The grant from 2020 precedes
    // the 1 for 2 split and gets 2 / 1 = 2, and the later one keeps 1.
    ASSERT_EQ(f.session.forms.QtyAdjust.size(), 3u);
    EXPECT_FLOAT_EQ(f.session.forms.QtyAdjust[1], 2.0f);
    EXPECT_FLOAT_EQ(f.session.forms.QtyAdjust[2], 1.0f);
}

TEST(CurrentStateFor, AsksOnlyWhenMoreIsVestedThanExercised) {
    // With 300 vested and 200 exercised the change is optional, so the window asks and leaves the
    // number fields empty.
    const CurrentStateTexts ask = CurrentStateFor({5, 300, 200});
    EXPECT_EQ(ask.title, "Adjust This Transaction?");
    EXPECT_EQ(ask.DiscrepLabel, "Do you need to adjust this transaction?");
    EXPECT_TRUE(ask.SharesVested.empty() && ask.OptExer.empty() && ask.SharesVestedLabel.empty());

    // Equal numbers already count as a discrepancy: only a vested count above the exercised one
    // leads to the question.
    const CurrentStateTexts fix = CurrentStateFor({5, 200, 200});
    EXPECT_EQ(fix.title, "Adjust This Transaction");
    EXPECT_EQ(fix.DiscrepLabel, "This transaction now shows a discrepancy which you must fix.");
    EXPECT_EQ(fix.SharesVested, "200");
    EXPECT_EQ(fix.OptExer, "200");
}

}  // namespace
}  // namespace vestora
