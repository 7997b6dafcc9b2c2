/*
 * Tests how an account keeps its records in one slot array, threaded by slot numbers into a date
 * list, a list for each grant and a free list, with 0 ending a list. The helpers build accounts in
 * the order the operations need: take a slot, fill in its fields, find its place, link it. The
 * walks then read the lists back, and ExpectConsistent compares the grant lists with the date
 * list. Further tests cover deletion and slot reuse, limits, damaged links, the rates in force,
 * loading in file order, stored texts, and the cached index that goes stale when the account's
 * revision rises.
 */
#include "model/account.h"

#include "calc/date_list_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <vector>

namespace vestora {
namespace {

constexpr DateSerial kDay = 34000;  // a date in 1993

// ---- Building accounts the way the transaction windows do ---------------------

std::int16_t AddRecord(Account& a, std::int16_t kind, DateSerial date, std::int16_t grantNo = 0) {
    // The slot is taken before the reference to its record, because AllocTrans may grow the array.
    // Kind, date and grant number must be set before InsertTrans, which places the record by them.
    std::int16_t slot = AllocTrans(a);
    Transaction& t = a.Transactions[static_cast<std::size_t>(slot)];
    t.Kind = kind;
    t.TransDate = date;
    t.GrantNo = grantNo;
    t.RecordNo = slot + 1;
    InsertTrans(a, slot, FindTransAtOrAfter(a, date));
    return slot;
}

// Like AddRecord, but the grant also gets a number and a row in GrantIndex. Column 1 holds the
// first slot of the grant's list and column 2 the last, so a new grant has its own slot in both.
std::int16_t AddGrant(Account& a, DateSerial date) {
    std::int16_t slot = AllocTrans(a);
    std::int16_t g = AddGrantNumber(a);
    a.GrantIndex(g, 1) = slot;
    a.GrantIndex(g, 2) = slot;
    Transaction& t = a.Transactions[static_cast<std::size_t>(slot)];
    t.Kind = TransKind::Grant;
    t.GrantNo = g;
    t.GrantDate = date;
    t.TransDate = date;
    InsertTrans(a, slot, FindTransAtOrAfter(a, date));
    return slot;
}

// CurrentTrans is set to the slot first, so that the deletion has to move it on. Unlinking comes
// before releasing, because a released record is blanked and its slot goes to the free list.
void Delete(Account& a, std::int16_t slot) {
    a.CurrentTrans = slot;
    UnlinkTrans(a, slot);
    ReleaseTrans(a, slot);
}

// Taking the account as const means that reading a record here does not count as a write to the
// slot array.
const Transaction& T(const Account& a, std::int16_t slot) {
    return a.Transactions[static_cast<std::size_t>(slot)];
}

// The date list from FirstTrans, checking the back links on the way.
std::vector<std::int16_t> DateWalk(const Account& a) {
    std::vector<std::int16_t> slots;
    std::int16_t prev = 0;
    // A sound list cannot have more entries than the array has slots, so the size test ends the
    // walk if damaged links form a cycle.
    for (std::int16_t s = a.FirstTrans; s != 0 && slots.size() <= a.Transactions.size(); s = T(a, s).NextByDate) {
        EXPECT_EQ(T(a, s).PrevByDate, prev) << "slot " << s;
        slots.push_back(s);
        prev = s;
    }
    // LastTrans must name the slot where the walk ended; for an empty list both are 0.
    EXPECT_EQ(a.LastTrans, prev);
    return slots;
}

// Walks one grant's list from column 1 of its row, checks the back links, and requires column 2 to
// name the last slot reached.
std::vector<std::int16_t> GrantWalk(const Account& a, int g) {
    std::vector<std::int16_t> slots;
    std::int16_t prev = 0;
    for (std::int16_t s = a.GrantIndex(g, 1); s != 0 && slots.size() <= a.Transactions.size();
         s = T(a, s).NextInGrant) {
        EXPECT_EQ(T(a, s).PrevInGrant, prev) << "grant " << g << " slot " << s;
        slots.push_back(s);
        prev = s;
    }
    EXPECT_EQ(a.GrantIndex(g, 2), prev) << "grant " << g;
    return slots;
}

// Every list invariant the calculations rely on.
void ExpectConsistent(const Account& a) {
    std::vector<std::int16_t> byDate = DateWalk(a);
    for (std::size_t i = 1; i < byDate.size(); ++i) {
        const Transaction& p = T(a, byDate[i - 1]);
        const Transaction& n = T(a, byDate[i]);
        // Dates may not fall, and within one date kinds may not fall. Equal kinds on one date
        // pass, since their order depends on entry and not on the records.
        EXPECT_TRUE(p.TransDate < n.TransDate || (p.TransDate == n.TransDate && p.Kind <= n.Kind))
            << "slots " << byDate[i - 1] << " and " << byDate[i] << " out of order";
    }
    for (int g = 1; g <= a.GrantCount(); ++g) {
        std::vector<std::int16_t> list = GrantWalk(a, g);
        // The list is indexed at 0 next, so an empty one has to stop the check here.
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(T(a, list[0]).Kind, TransKind::Grant);
        // The exercises follow the grant record in date-list order.
        std::vector<std::int16_t> expected{list[0]};
        // Rebuilds the grant's list from the date list. The grant record is put in front
        // beforehand, because an exercise on the grant's own date stands before it by date.
        for (std::int16_t s : byDate) {
            if (T(a, s).Kind == TransKind::Exercise && T(a, s).GrantNo == g) expected.push_back(s);
        }
        EXPECT_EQ(list, expected) << "grant " << g;
    }
}

std::vector<std::int16_t> KindsByDate(const Account& a) {
    std::vector<std::int16_t> kinds;
    for (std::int16_t s : DateWalk(a)) kinds.push_back(T(a, s).Kind);
    return kinds;
}

// ---- Date order ----------------------------------------------------------------------

TEST(AccountOrder, SameDateRecordsStandByKindWhateverTheEntryOrder) {
    // The exercise belongs to an earlier grant; the grant record on the day is a second grant.
    std::array<std::int16_t, 5> kinds{1, 2, 3, 5, 6};
    // next_permutation reaches all 120 entry orders only because the array starts in ascending
    // order. Kind 4 is left out: it is a recorded price, which is not kept in this list.
    do {
        Account a;
        // This grant takes number 1, so the exercise added below has a grant to belong to even
        // when it is entered before the second grant.
        AddGrant(a, kDay - 100);
        for (std::int16_t k : kinds) {
            if (k == TransKind::Grant) {
                AddGrant(a, kDay);
            } else {
                AddRecord(a, k, kDay, k == TransKind::Exercise ? 1 : 0);
            }
        }
        // The leading 6 is the earlier grant, 100 days before; the other five are the records of
        // the day, sorted by kind.
        std::vector<std::int16_t> expected{6, 1, 2, 3, 5, 6};
        EXPECT_EQ(KindsByDate(a), expected);
        ExpectConsistent(a);
    } while (std::next_permutation(kinds.begin(), kinds.end()));
}

// FindTransAtOrAfter returns the first record of a date, and a new record of the same kind goes in
// front of it. The records a day before and a day after show that this also holds in the middle of
// the list.
TEST(AccountOrder, LaterEntryOfSameKindAndDateStandsFirst) {
    Account a;
    AddRecord(a, TransKind::Tax, kDay - 1);
    std::int16_t first = AddRecord(a, TransKind::Tax, kDay);
    std::int16_t second = AddRecord(a, TransKind::Tax, kDay);
    AddRecord(a, TransKind::Split, kDay + 1);
    std::vector<std::int16_t> order = DateWalk(a);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[1], second);
    EXPECT_EQ(order[2], first);
}

TEST(AccountOrder, FindTransAtOrAfter) {
    Account a;
    // An empty list gives -1, while a date past the last record gives 0, so callers can tell the
    // two apart.
    EXPECT_EQ(FindTransAtOrAfter(a, kDay), -1);
    std::int16_t early = AddRecord(a, TransKind::Tax, kDay);
    std::int16_t split = AddRecord(a, TransKind::Split, kDay + 10);
    // The tax record is entered after the split but stands before it on the same date, because its
    // kind sorts lower. The search for that date must therefore find the tax record.
    std::int16_t tax = AddRecord(a, TransKind::Tax, kDay + 10);
    EXPECT_EQ(FindTransAtOrAfter(a, kDay - 5), early);
    EXPECT_EQ(FindTransAtOrAfter(a, kDay), early);
    EXPECT_EQ(FindTransAtOrAfter(a, kDay + 1), tax);  // the first of that date
    EXPECT_EQ(FindTransAtOrAfter(a, kDay + 11), 0);
    (void)split;
}

TEST(AccountOrder, MovingATaxRecordPastEveryOtherMakesItLast) {
    Account a;
    AddRecord(a, TransKind::Tax, kDay);
    std::int16_t moved = AddRecord(a, TransKind::Tax, kDay + 5);
    AddRecord(a, TransKind::Broker, kDay + 10);
    std::vector<std::pair<std::int32_t, std::int16_t>> rewrites;
    // MoveTrans reports the record it changed through this callback, as record number and slot,
    // and the callback's result says whether the rewrite succeeded.
    auto rewrite = [&](std::int32_t r, std::int16_t s) { rewrites.push_back({r, s}); return true; };

    EXPECT_TRUE(MoveTrans(a, moved, kDay + 20, rewrite));
    EXPECT_EQ(a.LastTrans, moved);
    EXPECT_EQ(T(a, moved).TransDate, kDay + 20);
    std::vector<std::int16_t> order = DateWalk(a);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), moved);
    // One move means one rewrite, that of the moved record; its neighbours, whose links changed,
    // are not reported.
    ASSERT_EQ(rewrites.size(), 1u);
    EXPECT_EQ(rewrites[0], std::make_pair(T(a, moved).RecordNo, moved));

    // A failed rewrite makes the move return false, and so does slot 0. The closing check requires
    // sound, ordered lists even after the failure.
    EXPECT_FALSE(MoveTrans(a, moved, kDay + 1, [](std::int32_t, std::int16_t) { return false; }));
    EXPECT_FALSE(MoveTrans(a, 0, kDay, nullptr));
    ExpectConsistent(a);
}

// ---- Grant lists ------------------------------------------------------------------------

TEST(AccountGrants, ExercisesJoinTheirGrantListInDateOrder) {
    Account a;
    std::int16_t g1 = AddGrant(a, kDay);
    std::int16_t g2 = AddGrant(a, kDay + 2);
    // The exercises are entered as day 30, 10 and 20, with one of the other grant and a tax record
    // between them by date. Linking must skip these to find the neighbours of the same grant.
    std::int16_t e30 = AddRecord(a, TransKind::Exercise, kDay + 30, 1);
    std::int16_t e10 = AddRecord(a, TransKind::Exercise, kDay + 10, 1);
    std::int16_t f20 = AddRecord(a, TransKind::Exercise, kDay + 20, 2);
    std::int16_t e20 = AddRecord(a, TransKind::Exercise, kDay + 20, 1);
    AddRecord(a, TransKind::Tax, kDay + 15);
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{g1, e10, e20, e30}));
    EXPECT_EQ(GrantWalk(a, 2), (std::vector<std::int16_t>{g2, f20}));
    ExpectConsistent(a);
}

TEST(AccountGrants, ExerciseOnItsGrantsDateStandsBeforeItByDateAndAfterItInTheGrantList) {
    Account a;
    std::int16_t g = AddGrant(a, kDay);
    std::int16_t onDay = AddRecord(a, TransKind::Exercise, kDay, 1);
    // An exercise's kind sorts below a grant's, so on a shared date the exercise comes first by
    // date, although its grant record must still head the grant list.
    EXPECT_EQ(DateWalk(a), (std::vector<std::int16_t>{onDay, g}));
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{g, onDay}));

    std::int16_t later = AddRecord(a, TransKind::Exercise, kDay + 10, 1);
    // The later entry of the same kind and date goes in front of the earlier one, but not in front
    // of the grant record.
    std::int16_t onDayAgain = AddRecord(a, TransKind::Exercise, kDay, 1);
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{g, onDayAgain, onDay, later}));
    ExpectConsistent(a);
}

TEST(AccountGrants, DeletingAndReaddingTheLastExerciseKeepsTheListReachingIt) {
    Account a;
    std::int16_t g = AddGrant(a, kDay);
    std::int16_t e1 = AddRecord(a, TransKind::Exercise, kDay + 10, 1);
    std::int16_t e2 = AddRecord(a, TransKind::Exercise, kDay + 20, 1);
    Delete(a, e2);
    // The row's last slot has to fall back to e1. If it still named the deleted slot, the next
    // exercise would be linked behind a record that is no longer in the list.
    EXPECT_EQ(a.GrantIndex(1, 2), e1);
    std::int16_t again = AddRecord(a, TransKind::Exercise, kDay + 20, 1);
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{g, e1, again}));
    ExpectConsistent(a);
}

// Moving a record takes it out of the date list and puts it back by its new date. For a grant, the
// row and the exercises behind it must survive that.
TEST(AccountGrants, MovingAGrantKeepsItsListAndRow) {
    Account a;
    std::int16_t g = AddGrant(a, kDay);
    std::int16_t e1 = AddRecord(a, TransKind::Exercise, kDay + 10, 1);
    std::int16_t e2 = AddRecord(a, TransKind::Exercise, kDay + 20, 1);
    AddRecord(a, TransKind::Tax, kDay - 5);

    // Ten days back puts the grant before the tax record at kDay - 5, so it becomes the first
    // record. Without a rewrite callback the move still succeeds.
    ASSERT_TRUE(MoveTrans(a, g, kDay - 10, nullptr));
    EXPECT_EQ(a.FirstTrans, g);
    EXPECT_EQ(a.GrantIndex(1, 1), g);
    EXPECT_EQ(a.GrantIndex(1, 2), e2);
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{g, e1, e2}));

    // Moving e1 from day 10 to day 30 takes it past e2 at day 20, so the two change places in the
    // grant list as well.
    ASSERT_TRUE(MoveTrans(a, e1, kDay + 30, nullptr));  // an exercise moves in its grant list too
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{g, e2, e1}));
    ExpectConsistent(a);
}

// Once number 1 is given up, row 1 belongs to g2. Unlinking g1, which was entered as grant 1, must
// not clear or redirect that row.
TEST(AccountGrants, DeletingAGrantAfterGivingUpItsNumberLeavesTheNextGrantsRowAlone) {
    Account a;
    std::int16_t g1 = AddGrant(a, kDay);
    std::int16_t g2 = AddGrant(a, kDay + 5);
    RemoveGrantNumber(a, 1);  // the window gives the number up first
    Delete(a, g1);
    EXPECT_EQ(a.GrantIndex(1, 1), g2);
    EXPECT_EQ(a.GrantIndex(1, 2), g2);
    EXPECT_EQ(DateWalk(a), (std::vector<std::int16_t>{g2}));
}

struct GrantRowCase {
    const char* name;
    int grants;
    int removed;
    int addedAfter;
    // Counts the spare rows too: after removing one of five grants the table still has 5 rows, 4
    // in use and 1 spare.
    int expectRows;
    int expectSpare;
    std::vector<std::int16_t> expectFirstColumn;  // rows of the remaining grants
};

// Removing grant 3 of 5 moves rows 40 and 50 down to places 3 and 4 and leaves row 5 spare. The
// next grant takes that row, and only the one after it grows the table to 6. Removing the sole
// grant leaves no rows at all, and a number outside 1 to the count changes nothing.
TEST(AccountGrants, GrantRowsMoveDownAndSpareRowsServeTheNextGrant) {
    const GrantRowCase cases[] = {
        {"delete 3 of 5", 5, 3, 0, 5, 1, {10, 20, 40, 50}},
        {"delete 3 of 5, add 1", 5, 3, 1, 5, 0, {10, 20, 40, 50}},
        {"delete 3 of 5, add 2", 5, 3, 2, 6, 0, {10, 20, 40, 50}},
        {"delete 4 of 5", 5, 4, 0, 5, 1, {10, 20, 30, 50}},
        {"delete 5 of 5", 5, 5, 0, 5, 1, {10, 20, 30, 40}},
        {"delete the only grant", 1, 1, 0, 0, 0, {}},
        {"delete the only grant, add 2", 1, 1, 2, 2, 0, {}},
        {"grant 0 is ignored", 2, 0, 0, 2, 0, {10, 20}},
        {"a grant past the count is ignored", 2, 3, 0, 2, 0, {10, 20}},
    };
    for (const GrantRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Account a;
        for (int g = 1; g <= c.grants; ++g) {
            ASSERT_EQ(AddGrantNumber(a), g);
            // The two columns get different values, 10 and 11 for grant 1, so that a row moved
            // only in part would show.
            a.GrantIndex(g, 1) = static_cast<std::int16_t>(10 * g);
            a.GrantIndex(g, 2) = static_cast<std::int16_t>(10 * g + 1);
        }
        RemoveGrantNumber(a, static_cast<std::int16_t>(c.removed));
        for (std::size_t i = 0; i < c.expectFirstColumn.size(); ++i) {
            EXPECT_EQ(a.GrantIndex(static_cast<int>(i) + 1, 1), c.expectFirstColumn[i]);
            EXPECT_EQ(a.GrantIndex(static_cast<int>(i) + 1, 2), c.expectFirstColumn[i] + 1);
        }
        // Taken after the removal, so new numbers are expected to continue from the reduced count.
        int before = a.GrantCount();
        for (int i = 0; i < c.addedAfter; ++i) {
            std::int16_t g = AddGrantNumber(a);
            EXPECT_EQ(g, before + i + 1);
            EXPECT_EQ(a.GrantIndex(g, 1), 0);  // a reused spare row starts empty
        }
        EXPECT_EQ(a.GrantIndex.Rows(), c.expectRows);
        EXPECT_EQ(a.SpareGrantRows(), c.expectSpare);
    }
}

struct CurrentGrantCase {
    int grants;
    int removed;
    std::int16_t before;
    std::int16_t after;
};

// A current grant at or above the removed number goes down by one, and a lower one stays: removing
// 3 turns 5 into 4 and 3 into 2, and leaves 2 alone. It does not fall below 1 while grants remain,
// and becomes 0 with the last grant. A value of 0, no current grant, stays 0.
TEST(AccountGrants, RemovingAGrantNumberAdjustsCurrentGrant) {
    const CurrentGrantCase cases[] = {
        {5, 3, 5, 4}, {5, 3, 4, 3}, {5, 3, 3, 2}, {5, 3, 2, 2},
        {5, 1, 1, 1}, {5, 1, 2, 1}, {1, 1, 1, 0}, {5, 3, 0, 0},
    };
    for (const CurrentGrantCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grants << " grants, remove " << c.removed
                                        << ", current " << c.before);
        Account a;
        for (int g = 0; g < c.grants; ++g) AddGrantNumber(a);
        a.CurrentGrant = c.before;
        RemoveGrantNumber(a, static_cast<std::int16_t>(c.removed));
        EXPECT_EQ(a.CurrentGrant, c.after);
        // The selected grant and the has-grants flag that go with the last
        // one are storage's DeleteGrant's (record_edits_test).
        bool none = c.grants == 1;
        EXPECT_EQ(a.GrantCount() > 0, !none);
    }
}

// ---- Slots and the free list ---------------------------------------------------------------

struct ReleaseCase {
    const char* name;
    int records;
    int deleted;   // index in date order
    int expected;  // index in date order of the new CurrentTrans, -1 for 0
};

// The current transaction passes to the next record by date, or to the previous one if the last
// was deleted, or to 0 if none is left. With three records, deleting index 1 selects index 2, and
// deleting index 2 selects index 1.
TEST(AccountSlots, ReleasingTheCurrentTransactionMovesCurrentTrans) {
    const ReleaseCase cases[] = {
        {"middle moves to the next", 3, 1, 2},
        {"first moves to the next", 3, 0, 1},
        {"last moves to the previous", 3, 2, 1},
        {"the only one leaves none", 1, 0, -1},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Account a;
        std::vector<std::int16_t> slots;
        for (int i = 0; i < c.records; ++i) slots.push_back(AddRecord(a, TransKind::Tax, kDay + i));
        Delete(a, slots[static_cast<std::size_t>(c.deleted)]);
        EXPECT_EQ(a.CurrentTrans, c.expected < 0 ? 0 : slots[static_cast<std::size_t>(c.expected)]);
        // Dropping the deleted entry leaves the expected date list, so the same walk also shows
        // that the neighbours were joined.
        slots.erase(slots.begin() + c.deleted);
        EXPECT_EQ(DateWalk(a), slots);
    }
}

// The free list works as a stack: e is released first and tax second, so tax is its head and is
// handed out first.
TEST(AccountSlots, FreedSlotsAreReusedLatestFirstWithoutGrowing) {
    Account a;
    std::int16_t g = AddGrant(a, kDay);
    std::int16_t e = AddRecord(a, TransKind::Exercise, kDay + 1, 1);
    std::int16_t tax = AddRecord(a, TransKind::Tax, kDay + 2);
    a.Transactions[static_cast<std::size_t>(e)].Description = "gone";

    Delete(a, e);
    Delete(a, tax);
    EXPECT_EQ(a.FreeTrans, tax);
    // A freed record is blank except for its own slot number, so no text or date of the deleted
    // transaction reaches the next user of the slot.
    const Transaction& freed = T(a, e);
    EXPECT_EQ(freed.Kind, 0);
    EXPECT_EQ(freed.Slot, e);
    EXPECT_EQ(freed.Description, FixedText());
    EXPECT_EQ(freed.TransDate, 0);
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{g}));

    // The size is taken before the two allocations to show that both are served from the free
    // list.
    const std::size_t size = a.Transactions.size();
    EXPECT_EQ(AllocTrans(a), tax);
    EXPECT_EQ(AllocTrans(a), e);
    EXPECT_EQ(T(a, e).Slot, e);
    EXPECT_EQ(T(a, e).NextByDate, 0);
    EXPECT_EQ(a.FreeTrans, 0);
    EXPECT_EQ(a.Transactions.size(), size);
    // SlotsAllocated counts the slots ever taken from the array, not the records in use: it stays
    // 3 through two deletions and two reuses.
    EXPECT_EQ(a.SlotsAllocated, 3);
    EXPECT_EQ(AllocTrans(a), 4);  // only now does the array grow
}

// Release leaves NextInGrant readable, so a caller deleting records along a grant list can still
// step on afterwards. The link holds only until AllocTrans hands out the slot and clears it.
TEST(AccountSlots, ReleaseKeepsNextInGrantUntilTheSlotIsHandedOutAgain) {
    Account a;
    std::int16_t slot = AllocTrans(a);
    a.Transactions[static_cast<std::size_t>(slot)].NextInGrant = 7;
    ReleaseTrans(a, slot);
    EXPECT_EQ(T(a, slot).NextInGrant, 7);
    ASSERT_EQ(AllocTrans(a), slot);
    EXPECT_EQ(T(a, slot).NextInGrant, 0);
    // Slot 0 is the header record and 99 lies outside the array. Neither may enter the free list,
    // or a later AllocTrans would hand it out.
    ReleaseTrans(a, 0);  // ignored
    ReleaseTrans(a, 99);
    EXPECT_EQ(a.FreeTrans, 0);
}

// AllocTrans returns 0 when no slot is left, so its callers must test the result before using it
// as an index. A refusal changes neither the count nor the array.
TEST(AccountSlots, AFullAccountRefusesAnotherRecordAndChangesNothing) {
    Account a;
    for (int i = 1; i <= kMaxSlots; ++i) ASSERT_EQ(AllocTrans(a), i);
    const std::size_t size = a.Transactions.size();

    EXPECT_EQ(AllocTrans(a), 0);
    EXPECT_EQ(a.SlotsAllocated, kMaxSlots);
    EXPECT_EQ(a.Transactions.size(), size);
    EXPECT_EQ(a.FreeTrans, 0);

    // Being full is not final: one release makes room for exactly one more record.
    ReleaseTrans(a, 100);  // a freed slot is still handed out
    EXPECT_EQ(AllocTrans(a), 100);
    EXPECT_EQ(AllocTrans(a), 0);
}

TEST(AccountSlots, TheGrantCountStopsAtItsLimit) {
    Account a;
    // The number of grants is kept in the header record's GrantNo, so the limit can be set up
    // without adding any rows. The table staying at 0 rows shows that the refusal comes before any
    // growth.
    a.Header().GrantNo = kMaxGrants;
    EXPECT_EQ(AddGrantNumber(a), 0);
    EXPECT_EQ(a.GrantCount(), kMaxGrants);
    EXPECT_EQ(a.GrantIndex.Rows(), 0);
}

TEST(AccountSlots, ResetEmptiesTheAccount) {
    Account a;
    AddGrant(a, kDay);
    std::int16_t tax = AddRecord(a, TransKind::Tax, kDay);
    // The deleted record gives the free list a head, and the lines below set the remaining
    // positions, so the zeros expected after the reset are not just starting values.
    Delete(a, AddRecord(a, TransKind::Split, kDay));
    a.CurTaxTrans = tax;
    a.CurBrokerTrans = tax;
    a.CurrentGrant = 1;
    a.Header().Description = "header";

    ResetTransactions(a);
    ResetGrants(a);
    // Slot 0 remains after a reset, because the header lives there, but its contents are blank.
    // The first slot handed out is therefore 1 again.
    ASSERT_EQ(a.Transactions.size(), 1u);
    EXPECT_EQ(a.Header(), Transaction());
    EXPECT_EQ(a.GrantCount(), 0);
    for (std::int16_t v : {a.SlotsAllocated, a.FreeTrans, a.FirstTrans, a.LastTrans, a.CurrentTrans,
                           a.CurTaxTrans, a.CurBrokerTrans, a.CurrentGrant}) {
        EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(a.GrantIndex.Rows(), 0);
    EXPECT_EQ(FindTransAtOrAfter(a, kDay), -1);
    EXPECT_EQ(AllocTrans(a), 1);
}

// ---- Damaged links --------------------------------------------------------------------------

TEST(AccountSlots, WalksEndOnCyclesAndLinksOutOfRange) {
    Account a;
    std::int16_t first = AddRecord(a, TransKind::Tax, kDay);
    AddRecord(a, TransKind::Tax, kDay + 1);
    std::int16_t last = AddRecord(a, TransKind::Tax, kDay + 2);

    // Following this link from the last record leads back to the first, and no record is dated
    // kDay + 10 or later, so only a limit on the steps can end the search. It then reports 0, as
    // for a date past the end.
    a.Transactions[static_cast<std::size_t>(last)].NextByDate = first;  // a cycle
    EXPECT_EQ(FindTransAtOrAfter(a, kDay + 10), 0);
    std::int16_t slot = AddRecord(a, TransKind::Broker, kDay + 10);  // returns at all
    EXPECT_NE(slot, 0);

    Account b;
    std::int16_t only = AddRecord(b, TransKind::Tax, kDay);
    // A link to a slot outside the array counts as the end of the list, so the new record is
    // appended and becomes the last.
    b.Transactions[static_cast<std::size_t>(only)].NextByDate = 999;
    EXPECT_EQ(FindTransAtOrAfter(b, kDay + 1), 0);
    std::int16_t appended = AddRecord(b, TransKind::Tax, kDay + 1);
    EXPECT_EQ(b.LastTrans, appended);

    Account c;
    // A head outside the array is not followed; the slot comes from the end of the array, as if
    // the free list were empty.
    c.FreeTrans = 500;  // a free-list head that is no slot
    EXPECT_EQ(AllocTrans(c), 1);
}

// ---- Rates in force ---------------------------------------------------------------------------

TEST(AccountRates, LoadCurrentRatesCopiesTheRecordsInForce) {
    Account a;
    std::int16_t tax = AddRecord(a, TransKind::Tax, kDay);
    {
        Transaction& t = a.Transactions[static_cast<std::size_t>(tax)];
        t.FedWithheld = 0.25f;
        t.StateWithheld = 0.125f;
        t.ReservedRate = 0.5f;
        t.CityWithheld = 0.0625f;
        t.OtherWithheld = 0.03125f;
        t.FedEstimated = 0.375f;
        t.StateEstimated = 0.25f;
        t.ReservedAmount = Currency::FromRaw(12);
        t.CityEstimated = 0.125f;
        t.OtherEstimated = 0.0625f;
    }
    std::int16_t broker = AddRecord(a, TransKind::Broker, kDay);
    {
        Transaction& t = a.Transactions[static_cast<std::size_t>(broker)];
        t.BrokerName = "Discount Brokers";
        t.BrokerFlat = Currency::FromWhole(25);
        t.BrokerPerShare = 0.05f;
    }
    // LoadCurrentRates does not search by date: it reads the records these two fields name, so
    // they must be set before the call.
    a.CurTaxTrans = tax;
    a.CurBrokerTrans = broker;
    LoadCurrentRates(a, TransKind::Tax, kDay + 3);
    LoadCurrentRates(a, TransKind::Broker, kDay + 3);

    const RatesRecord& r = a.CurrentRates;
    EXPECT_EQ(r.FedWithheld, 0.25f);
    EXPECT_EQ(r.ReservedRate, 0.5f);
    // The total is 0.25 + 0.125 + 0.0625 + 0.03125 = 0.46875. These are powers of two, so the
    // float sum is exact and can be compared with EXPECT_EQ.
    EXPECT_EQ(r.TotalWithheld, 0.46875f);  // without ReservedRate
    // Likewise 0.375 + 0.25 + 0.125 + 0.0625 = 0.8125.
    EXPECT_EQ(r.TotalEstimated, 0.8125f);
    EXPECT_EQ(r.ReservedAmount, Currency::FromRaw(12));
    EXPECT_EQ(r.BrokerName.Shown(), "Discount Brokers");
    EXPECT_EQ(r.BrokerFlat, Currency::FromWhole(25));
    EXPECT_EQ(r.BrokerPerShare, 0.05f);
    // RatesDate is the date asked for, not the date of the record the rates come from.
    EXPECT_EQ(r.RatesDate, kDay + 3);

    RatesRecord loaded = a.CurrentRates;
    // A kind that is neither tax nor broker leaves the loaded rates as they are.
    LoadCurrentRates(a, 0, kDay + 3);
    EXPECT_EQ(a.CurrentRates, loaded);

    // No record in force, or a slot that holds another kind: zeros and a blank name.
    a.CurTaxTrans = 0;
    // A tax record in the broker position must not be read as a broker; the broker fields are
    // blanked instead.
    a.CurBrokerTrans = tax;
    LoadCurrentRates(a, TransKind::Tax, kDay + 4);
    LoadCurrentRates(a, TransKind::Broker, kDay + 4);
    // A default record with only the date set is the expected result, so old values left in any
    // field would fail the comparison.
    RatesRecord none;
    none.RatesDate = kDay + 4;
    EXPECT_EQ(a.CurrentRates, none);
}

// Two floats of the largest value have no finite float sum, so the total raises CalcError. The
// rates still equal a default record afterwards, so nothing may be stored before the totals are
// known to fit.
TEST(AccountRates, ATotalTooLargeThrowsAndKeepsTheLoadedRates) {
    Account a;
    std::int16_t tax = AddRecord(a, TransKind::Tax, kDay);
    a.Transactions[static_cast<std::size_t>(tax)].FedWithheld = std::numeric_limits<float>::max();
    a.Transactions[static_cast<std::size_t>(tax)].StateWithheld = std::numeric_limits<float>::max();
    a.CurTaxTrans = tax;
    EXPECT_THROW(LoadCurrentRates(a, TransKind::Tax, kDay), CalcError);
    EXPECT_EQ(a.CurrentRates, RatesRecord());
}

// ---- Loading ----------------------------------------------------------------------------------------

TEST(AccountLoading, RecordsReadInFileOrderBuildTheLists) {
    Account a;
    // The grant count and the table rows have to stand before the first record is appended,
    // because records are checked against them and linked through them.
    a.Header().GrantNo = 2;
    a.GrantIndex.Reset(2);
    struct Row { std::int16_t kind; DateSerial date; std::int16_t grant; };
    // An exercise on its grant's date comes before the grant record in the file.
    const Row file[] = {
        {TransKind::Tax, kDay - 1, 0}, {TransKind::Exercise, kDay, 1}, {TransKind::Grant, kDay, 1},
        {TransKind::Grant, kDay + 1, 2}, {TransKind::Exercise, kDay + 5, 1}, {TransKind::Exercise, kDay + 6, 2},
    };
    std::vector<std::int16_t> slots;
    for (const Row& row : file) {
        std::int16_t s = AllocTrans(a);
        Transaction& t = a.Transactions[static_cast<std::size_t>(s)];
        t.Kind = row.kind;
        t.TransDate = row.date;
        t.GrantNo = row.grant;
        // Loading appends at the end of the date list without looking for a place, so the date
        // list is right only if the file is in date order.
        ASSERT_TRUE(AppendLoadedTrans(a, s));
        slots.push_back(s);
    }
    EXPECT_EQ(DateWalk(a), slots);
    // The exercise in slots[1] was read before its grant in slots[2], yet the grant heads the
    // list. Appending a grant record must put it in front of exercises already there.
    EXPECT_EQ(GrantWalk(a, 1), (std::vector<std::int16_t>{slots[2], slots[1], slots[4]}));
    EXPECT_EQ(GrantWalk(a, 2), (std::vector<std::int16_t>{slots[3], slots[5]}));
    EXPECT_TRUE(GrantListsComplete(a));
    ExpectConsistent(a);
}

// A refused record must leave the account as it was. The table has two rows and grant 1 is already
// loaded, so grant 3 lies beyond the table and another record for grant 1 is a duplicate.
TEST(AccountLoading, RecordsTheAccountCannotHoldAreRefused) {
    struct Case { const char* name; std::int16_t kind; std::int16_t grant; };
    const Case cases[] = {
        {"kind 0", 0, 0},           {"kind 7", 7, 0},
        {"a recorded price", 4, 0}, {"a tax record with a grant", TransKind::Tax, 1},
        {"grant 0", TransKind::Grant, 0}, {"a grant beyond the table", TransKind::Grant, 3},
        {"an exercise beyond the table", TransKind::Exercise, 3},
        {"a second grant record", TransKind::Grant, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account a;
        a.Header().GrantNo = 2;
        a.GrantIndex.Reset(2);
        std::int16_t g = AllocTrans(a);
        a.Transactions[static_cast<std::size_t>(g)].Kind = TransKind::Grant;
        a.Transactions[static_cast<std::size_t>(g)].GrantNo = 1;
        ASSERT_TRUE(AppendLoadedTrans(a, g));
        std::int16_t s = AllocTrans(a);
        a.Transactions[static_cast<std::size_t>(s)].Kind = c.kind;
        a.Transactions[static_cast<std::size_t>(s)].GrantNo = c.grant;
        // Copied after the bad fields are written, so the comparison shows only what
        // AppendLoadedTrans itself changes.
        Account before = a;
        EXPECT_FALSE(AppendLoadedTrans(a, s));
        EXPECT_EQ(a.Transactions, before.Transactions);
        EXPECT_EQ(a.LastTrans, g);
    }
}

// AppendLoadedTrans accepts an exercise whose grant record has not come yet, since the file may
// hold them in that order. A grant record that never comes is found only by GrantListsComplete,
// which therefore belongs after the last record.
TEST(AccountLoading, AGrantWithoutItsGrantRecordIsIncomplete) {
    Account a;
    a.Header().GrantNo = 1;
    a.GrantIndex.Reset(1);
    EXPECT_FALSE(GrantListsComplete(a));
    std::int16_t e = AllocTrans(a);
    a.Transactions[static_cast<std::size_t>(e)].Kind = TransKind::Exercise;
    a.Transactions[static_cast<std::size_t>(e)].GrantNo = 1;
    ASSERT_TRUE(AppendLoadedTrans(a, e));
    EXPECT_FALSE(GrantListsComplete(a));
    // With a count of 2 and one row, grant 2 has no row to check, so the result is incomplete as
    // well.
    a.Header().GrantNo = 2;  // more grants than rows
    EXPECT_FALSE(GrantListsComplete(a));
}

// ---- Texts --------------------------------------------------------------------------------------------

TEST(AccountTexts, FixedTextsArePaddedCutAndShownWithoutTrailingBlanks) {
    FixedText t = "ACME  options";
    EXPECT_EQ(t.Raw().size(), 30u);
    // The text has 13 characters, so 17 blanks fill it up to 30. The two blanks inside it are kept
    // when shown; only trailing ones go.
    EXPECT_EQ(t.Raw().substr(13), std::string(17, ' '));
    EXPECT_EQ(t.Shown(), "ACME  options");
    EXPECT_EQ(FixedText(std::string(40, 'x')).Raw(), std::string(30, 'x'));
    EXPECT_EQ(FixedText().Shown(), "");
    // A field of zero bytes is shown as empty text just like one of blanks, although their raw
    // bytes differ.
    EXPECT_EQ(FixedText::Zeros().Shown(), "");
    EXPECT_EQ(FixedText::Zeros().Raw(), std::string(30, '\0'));
}

// Stored text is Windows-1252, shown and typed as UTF-8; a field holds 30
// characters, whatever their UTF-8 length.
TEST(AccountTexts, StoredTextsAreWindows1252AndShownInUtf8) {
    // In Windows-1252 the byte 0x80 is the euro sign, and 0x93 and 0x94 are the curly quotes.
    // Reading the bytes as Latin-1 would turn them into control characters.
    EXPECT_EQ(FixedText("Caf\xe9 \x80 \x93Q\x94").Shown(), "Caf\u00e9 \u20ac \u201cQ\u201d");
    // The prefix length counts stored characters, not UTF-8 bytes: 2 gives two accented letters,
    // which take four bytes.
    EXPECT_EQ(FixedText("\xe9\xe9\xe9  ").ShownPrefix(2), "\u00e9\u00e9");
    // The first four characters are "ab" and two blanks, and the blanks are trimmed after the cut.
    EXPECT_EQ(FixedText("ab   cd").ShownPrefix(4), "ab");

    const std::optional<FixedText> typed = FixedText::FromShown("Caf\u00e9 \u20ac");
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->Raw().substr(0, 7), "Caf\xe9 \x80 ");
    EXPECT_EQ(typed->Shown(), "Caf\u00e9 \u20ac");

    // 31 characters of two UTF-8 bytes each: cut at 30 characters, not at 30
    // bytes (15 characters).
    std::string long_;
    for (int i = 0; i < 31; ++i) long_ += "\u00e9";
    const std::optional<FixedText> cut = FixedText::FromShown(long_);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->Raw(), std::string(30, '\xe9'));
    // The 30 characters kept take 60 of the 62 bytes typed.
    EXPECT_EQ(cut->Shown(), long_.substr(0, 60));

    // Text that cannot be stored gives no value at all, rather than a field with characters
    // replaced or dropped.
    EXPECT_FALSE(FixedText::FromShown("\u6f22").has_value());   // no Windows-1252 byte for it
    EXPECT_FALSE(FixedText::FromShown("Caf\xe9").has_value());  // not UTF-8
}

// ---- The slot array and the figures' index --------------------------------------------

TEST(TransactionSlots, CountsWritesButNotReads) {
    Account a;
    const std::int16_t s = AddRecord(a, TransKind::Split, kDay);
    const std::uint64_t before = a.Transactions.Writes();
    // Reads go through a const account, because subscripting a non-const one returns a reference
    // that could be written through.
    const Account& view = a;
    EXPECT_EQ(view.Transactions[static_cast<std::size_t>(s)].Kind, TransKind::Split);
    EXPECT_EQ(view.Transactions.at(static_cast<std::size_t>(s)).TransDate, kDay);
    for (const Transaction& t : view.Transactions) EXPECT_GE(t.Slot, 0);
    // The size is 2 for one record, since the header takes slot 0; the loop above visits the
    // header too.
    EXPECT_EQ(view.Transactions.size(), 2u);
    EXPECT_EQ(a.Transactions.Writes(), before);

    a.Transactions[static_cast<std::size_t>(s)].SplitAfter = 2;
    EXPECT_GT(a.Transactions.Writes(), before);
}

TEST(SetTransFields, LoadsTheFieldsKeepsTheLinksAndRaisesTheRevision) {
    Account a;
    AddRecord(a, TransKind::Tax, kDay);
    const std::int16_t s = AddRecord(a, TransKind::Split, kDay + 1);
    AddRecord(a, TransKind::Tax, kDay + 2);
    const Transaction before = a.Transactions[static_cast<std::size_t>(s)];
    // Copies only the field part of the record, without its list links. This is why loading the
    // fields back cannot disturb the record's place.
    TransactionFields fields = before;
    fields.SplitBefore = 1;
    fields.SplitAfter = 3;
    fields.Description = "three for one";
    const std::uint64_t revision = a.Revision;
    SetTransFields(a, s, fields);
    const Transaction& after = a.Transactions[static_cast<std::size_t>(s)];
    EXPECT_EQ(static_cast<const TransactionFields&>(after), fields);
    EXPECT_EQ(after.NextByDate, before.NextByDate);
    EXPECT_EQ(after.PrevByDate, before.PrevByDate);
    // The revision has to rise even though no link moved, because the figures' index depends on
    // field values such as the split ratio.
    EXPECT_GT(a.Revision, revision);

    // Slot 0 and numbers that are not slots change nothing.
    const Account kept = a;
    // Slot 0 is the header and 99 is outside the array; both calls must leave the revision alone
    // too, or an index would be rebuilt for nothing.
    SetTransFields(a, 0, fields);
    SetTransFields(a, 99, fields);
    EXPECT_EQ(a.Transactions, kept.Transactions);
    EXPECT_EQ(a.Revision, kept.Revision);
}

// One operation to be tested on an account with a grant, a split and a tax record. The function
// gets the split's slot and the grant's number, and uses what it needs.
struct IndexChange {
    const char* name;
    std::function<void(Account&, std::int16_t split, std::int16_t grant)> apply;
};

// Every operation that changes a list, the slot array or the grant table.
const IndexChange kIndexChanges[] = {
    {"AllocTrans", [](Account& a, std::int16_t, std::int16_t) { AllocTrans(a); }},
    {"UnlinkTrans", [](Account& a, std::int16_t s, std::int16_t) { UnlinkTrans(a, s); }},
    {"UnlinkTrans, InsertTrans",
     [](Account& a, std::int16_t s, std::int16_t) {
         UnlinkTrans(a, s);
         // Building the index between the two calls brings it up to date without the split.
         // InsertTrans alone must then make it stale again, or the stamp check in the test fails.
         EXPECT_EQ(calc::IndexFor(a).SplitCount(), 0);
         InsertTrans(a, s, 0);
     }},
    {"UnlinkTrans, ReleaseTrans",
     [](Account& a, std::int16_t s, std::int16_t) {
         UnlinkTrans(a, s);
         static_cast<void>(calc::IndexFor(a));
         ReleaseTrans(a, s);
     }},
    {"MoveTrans", [](Account& a, std::int16_t s, std::int16_t) { MoveTrans(a, s, kDay + 9, {}); }},
    {"AddGrantNumber", [](Account& a, std::int16_t, std::int16_t) { AddGrantNumber(a); }},
    {"RemoveGrantNumber", [](Account& a, std::int16_t, std::int16_t g) { RemoveGrantNumber(a, g); }},
    {"ResetGrants", [](Account& a, std::int16_t, std::int16_t) { ResetGrants(a); }},
    {"ResetTransactions", [](Account& a, std::int16_t, std::int16_t) { ResetTransactions(a); }},
    {"SetTransFields",
     [](Account& a, std::int16_t s, std::int16_t) {
         TransactionFields split = a.Transactions[static_cast<std::size_t>(s)];
         split.SplitAfter = 5;
         SetTransFields(a, s, split);
     }},
    {"AppendLoadedTrans",
     [](Account& a, std::int16_t, std::int16_t) {
         const std::int16_t slot = AllocTrans(a);
         a.Transactions[static_cast<std::size_t>(slot)].Kind = TransKind::Tax;
         a.Transactions[static_cast<std::size_t>(slot)].TransDate = kDay + 20;
         // AllocTrans and the field writes have already made the index stale, so it is rebuilt
         // here to leave that work to AppendLoadedTrans.
         static_cast<void>(calc::IndexFor(a));
         ASSERT_TRUE(AppendLoadedTrans(a, slot));
     }},
};

TEST(FiguresIndexCache, EveryListOperationRaisesTheRevision) {
    for (const IndexChange& change : kIndexChanges) {
        SCOPED_TRACE(change.name);
        Account a;
        const std::int16_t grantSlot = AddGrant(a, kDay);
        const std::int16_t split = AddRecord(a, TransKind::Split, kDay + 5);
        AddRecord(a, TransKind::Tax, kDay + 6);
        // The address is kept to show that a later IndexFor rebuilds the same object. The pointer
        // stays usable meanwhile, but what it points to is out of date until that call.
        const calc::DateListIndex* index = &calc::IndexFor(a);
        EXPECT_EQ(a.FiguresIndex.Current(), index);
        const std::uint64_t revision = a.Revision;
        change.apply(a, split, a.Transactions[static_cast<std::size_t>(grantSlot)].GrantNo);
        EXPECT_GT(a.Revision, revision);
        // Staleness is found by comparing stamps: the index holds the stamp of the state it was
        // built from, and StampOf gives that of the account now.
        EXPECT_NE(index->stamp(), calc::DateListIndex::StampOf(a));
        EXPECT_EQ(&calc::IndexFor(a), index);  // rebuilt where it stood
        EXPECT_EQ(index->stamp(), calc::DateListIndex::StampOf(a));
    }
}

// An index describes one account object, so neither copying nor moving carries it along; the new
// account builds its own at the first IndexFor.
TEST(FiguresIndexCache, ACopiedOrMovedAccountStartsWithoutOne) {
    Account a;
    AddRecord(a, TransKind::Split, kDay);
    static_cast<void>(calc::IndexFor(a));
    ASSERT_NE(a.FiguresIndex.Current(), nullptr);

    Account copy = a;
    EXPECT_EQ(copy.FiguresIndex.Current(), nullptr);
    static_cast<void>(calc::IndexFor(copy));
    EXPECT_NE(copy.FiguresIndex.Current(), a.FiguresIndex.Current());

    // Here the target already has an index of its own, and assignment must drop it even though the
    // records assigned are the same.
    copy = a;
    EXPECT_EQ(copy.FiguresIndex.Current(), nullptr);
    Account moved = std::move(a);
    EXPECT_EQ(moved.FiguresIndex.Current(), nullptr);
    // The moved account lost the index but not the records: the rebuilt one finds the single
    // split.
    EXPECT_EQ(calc::IndexFor(moved).SplitCount(), 1);

    // The account read from a file is assigned whole: what it held goes stale.
    static_cast<void>(calc::IndexFor(copy));
    copy = Account{};
    EXPECT_EQ(copy.FiguresIndex.Current(), nullptr);
    // The count of 0 shows that the index was built from the new empty account and not kept from
    // the one with a split.
    EXPECT_EQ(calc::IndexFor(copy).SplitCount(), 0);
}

}  // namespace
}  // namespace vestora
