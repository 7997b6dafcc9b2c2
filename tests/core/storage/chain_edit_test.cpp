// The chain edits: the order of the date chain, the free list, and the
// commit and undo of each change at every failing step.
#include "storage/chain_edit.h"
#include "storage/record_edits.h"
#include "storage/account_io.h"

#include "storage/disk_errors.h"
#include "storage/record_codec.h"
#include "session.h"
#include "session_files.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"
#include "work_file_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace vestora {
namespace {

using namespace work_file_tests;

// ---- The chain's order ---------------------------------------------------------------

TEST(WorkFileChainTest, SameDateRecordsFollowTheirKinds) {
    // Kinds are numbers, and within one date the chain runs by ascending number, so the order of
    // entry must not show in the result.
    struct Row {
        const char* name;
        std::vector<std::int16_t> entered;  // kinds added on one date, in this order
    };
    const Row rows[] = {
        {"ascending", {1, 2, 3, 4, 5, 6}},
        {"descending", {6, 5, 4, 3, 2, 1}},
        {"grant, exercise, split, tax", {6, 5, 3, 1}},
        {"exercise, tax, grant, split", {5, 1, 6, 3}},
        {"price, grant, broker, exercise, tax", {4, 6, 2, 5, 1}},
        {"split, price, exercise", {3, 4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        // Record and slot numbers start above 0, so a result of 0 from these helpers means the add
        // failed.
        ASSERT_NE(f.Grant(Day(0)), 0);  // the exercises' grant, on an earlier date
        for (std::int16_t kind : row.entered) {
            // A price has its own helper, which returns a record number, where Add returns a slot.
            // An exercise has to name the grant it belongs to, here number 1.
            if (kind == TransKind::Price) {
                ASSERT_NE(f.Price(Day(5)), 0);
            } else {
                ASSERT_NE(f.Add(kind, Day(5), kind == TransKind::Exercise ? 1 : 0), 0);
            }
        }
        // The expected chain is the entered kinds sorted, with the earlier grant put in front. For
        // 5, 1, 6, 3 that gives 6, 1, 3, 5, 6: the leading 6 is the grant of Day(0), the final one
        // the grant entered on Day(5).
        std::vector<std::int16_t> expected = row.entered;
        std::sort(expected.begin(), expected.end());
        expected.insert(expected.begin(), TransKind::Grant);
        EXPECT_EQ(f.ChainKinds(), expected);
        EXPECT_TRUE(f.Consistent());
    }
}

// Between records equal in both date and kind the newest comes first, so an insert stops ahead of
// its equals instead of walking past them.
TEST(WorkFileChainTest, LaterRecordOfTheSameKindAndDateStandsInFront) {
    struct Row {
        const char* name;
        std::int16_t kind;
    };
    const Row rows[] = {{"exercises", TransKind::Exercise}, {"taxes", TransKind::Tax}, {"prices", TransKind::Price}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        ASSERT_NE(f.Grant(Day(0)), 0);
        std::vector<std::int32_t> added;
        // Record numbers are collected in order of entry. Prices return theirs directly, while for
        // the other kinds it has to be read from the slot.
        for (int i = 0; i < 3; ++i) {
            if (row.kind == TransKind::Price) {
                added.push_back(f.Price(Day(5), 10 + i));
            } else {
                const std::int16_t slot = f.Add(row.kind, Day(5), row.kind == TransKind::Exercise ? 1 : 0);
                added.push_back(f.T(slot).RecordNo);
            }
        }
        const std::vector<std::int32_t> chain = f.ChainRecords();
        // The first element is the grant on the earlier date and is skipped. What remains must be
        // the three additions in reverse order of entry.
        EXPECT_EQ(std::vector<std::int32_t>(chain.begin() + 1, chain.end()),
                  (std::vector<std::int32_t>{added[2], added[1], added[0]}));
        EXPECT_TRUE(f.Consistent());
    }
}

// A change may leave the record where it was or relink it, and either way the next append must
// find the true end of the chain. Each row changes a record and then adds one dated after all the
// others.
TEST(WorkFileChainTest, AddingAfterEveryOtherRightAfterAChangeEndsTheChain) {
    struct Row {
        const char* name;
        DateSerial changedTo;  // the first tax record's new date
    };
    const Row rows[] = {{"changed in place", Day(10)}, {"moved to the end", Day(25)}, {"moved to the front", Day(1)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        const std::int16_t first = f.Tax(Day(10));
        ASSERT_NE(f.Tax(Day(20)), 0);
        ASSERT_NE(f.Price(Day(15)), 0);
        // The edit starts from a copy of the stored fields, so only the date and the withholding
        // differ. The new withholding makes the row that keeps Day(10) a real change too.
        TransactionFields changed = f.T(first);
        changed.TransDate = row.changedTo;
        changed.FedWithheld = 0.3f;
        ASSERT_TRUE(ModifyTransaction(f.session, first, changed));
        const std::int16_t last = f.Tax(Day(30));
        ASSERT_NE(last, 0);
        const std::int32_t r = f.T(last).RecordNo;
        // The new record must be the end from both sides: the work state names it as last, it has
        // no successor, and its back link names the record that stands before it in the chain.
        EXPECT_EQ(f.work().LastRecord, r);
        EXPECT_EQ(RecordAt(f.session, r).NextRecord, 0);
        EXPECT_EQ(RecordAt(f.session, r).PrevRecord, f.ChainRecords().end()[-2]);
        EXPECT_EQ(f.work().CurRecordNo, r);
        EXPECT_TRUE(f.Consistent());
    }
}

// Freed numbers come back last in, first out, and the file grows only once none are left. Deleting
// taxes 0, 4 and 2 frees records 2, 6 and 4, so the next adds get 4, 6, 2 and then the new number
// 7.
TEST(WorkFileChainTest, DeletedRecordNumbersAreReusedLaterFreedFirst) {
    struct Row {
        const char* name;
        std::vector<int> deleted;                // which of the five taxes, 0-based, in order
        std::vector<std::int32_t> reused;        // record numbers the next adds get
    };
    // The five taxes are records 2 to 6.
    const Row rows[] = {
        {"one deletion", {2}, {4, 7}},
        {"two deletions", {1, 3}, {5, 3, 7}},
        {"three deletions", {0, 4, 2}, {4, 6, 2, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        std::vector<std::int16_t> slots;
        for (int i = 0; i < 5; ++i) slots.push_back(f.Tax(Day(10 * (i + 1))));
        // Slots noted before the first deletion are still used for the later ones, so this relies
        // on a deletion leaving the other slots' numbers unchanged.
        for (int i : row.deleted) ASSERT_TRUE(DeleteTransaction(f.session, slots[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(f.Consistent());
        for (std::int32_t expected : row.reused) {
            // The repeated date is harmless, since the place in the date chain has no bearing on
            // which record number is handed out.
            const std::int16_t slot = f.Tax(Day(25));
            ASSERT_NE(slot, 0);
            EXPECT_EQ(f.T(slot).RecordNo, expected);
        }
        EXPECT_TRUE(f.Consistent());
    }
}

// After freeing, CurRecordNo names the freed record's successor, whichever record was current
// before. The last record has no successor: then the result is its predecessor if it was current
// itself, otherwise 0. So freeing 4 gives 3 when 4 was current, but 0 when 2 was.
TEST(WorkFileChainTest, FreedRecordIsBlankAndMovesCurRecordNo) {
    struct Row {
        const char* name;
        std::int32_t freed;  // of the chain 2, 3, 4; 1 is the header
        std::int32_t cur;    // CurRecordNo before
        std::int32_t curAfter;
    };
    const Row rows[] = {
        {"middle record that is current", 3, 3, 4},
        {"last record that is current", 4, 4, 3},
        {"last record, another current", 4, 2, 0},
        {"first record, another current", 2, 4, 3},
        {"middle record, another current", 3, 2, 4},
        {"the header is never freed", 1, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        // Record 1 is the header, so the first price lands in record 2 and the three form the
        // chain 2, 3, 4 that the table refers to.
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(f.Price(Day(i)), i + 1);
        const StoredTransaction header = RecordAt(f.session, 1);
        // A record has to leave the date chain before it is freed, or its neighbours would still
        // point at a blank record. The header is not in the chain, so there is nothing to unlink.
        if (row.freed >= 2) {
            ASSERT_TRUE(UnlinkRecord(f.session, row.freed));
        }
        // Set after the unlink, so that the value under test is the one FreeStoredRecord starts
        // from.
        f.work().CurRecordNo = row.cur;
        ASSERT_TRUE(FreeStoredRecord(f.session, row.freed));
        EXPECT_EQ(f.work().CurRecordNo, row.curAfter);
        // Asking to free the header succeeds but does nothing: its content stays and the free list
        // remains empty.
        if (row.freed < 2) {
            EXPECT_EQ(RecordAt(f.session, 1), header);
            EXPECT_EQ(f.work().FreeRecordHead, 0);
            continue;
        }
        // A freed record equals a default one except for Slot, which is -1 to mark that no slot
        // owns it. Its NextRecord is 0 here because the free list was empty before.
        StoredTransaction blank;
        blank.Slot = -1;
        EXPECT_EQ(RecordAt(f.session, row.freed), blank);
        EXPECT_EQ(f.work().FreeRecordHead, row.freed);
        EXPECT_TRUE(WorkFileMatchesIndex(f.session));
        EXPECT_EQ(AllocRecord(f.session.work), row.freed);
    }
}

TEST(WorkFileChainTest, TheFreeListChainsThroughNextRecord) {
    WorkFileFixture f;
    for (int i = 1; i <= 4; ++i) ASSERT_NE(f.Price(Day(i)), 0);
    // Each freed record is pushed on the front and points at the former head. Freeing 3, 5, 2
    // therefore leaves the list 2, 5, 3, ended by 0, and record 4 alone in the date chain.
    for (std::int32_t r : {3, 5, 2}) ASSERT_TRUE(DeleteRecordedPrice(f.session, r));
    EXPECT_EQ(f.work().FreeRecordHead, 2);
    EXPECT_EQ(RecordAt(f.session, 2).NextRecord, 5);
    EXPECT_EQ(RecordAt(f.session, 5).NextRecord, 3);
    EXPECT_EQ(RecordAt(f.session, 3).NextRecord, 0);
    EXPECT_EQ(f.ChainRecords(), std::vector<std::int32_t>{4});
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
}

// ---- Disk failures in the whole operations --------------------------------------------------------

// A small account: grant 1 on day 10 with an exercise on day 20, taxes on days
// 5 and 40, a split on day 30, a price on day 25, and one freed record.
struct Built {
    // Transactions are kept by slot and the price by record number, because the edit functions
    // address them that way.
    std::int16_t grant = 0, tax1 = 0, exercise = 0, split = 0, tax2 = 0;
    std::int32_t price = 0;
};

// The steps must stay the same from call to call, since the failure tests build many fixtures this
// way and compare their accounts and file bytes. In date order the chain is tax, grant, exercise,
// price, split, tax on days 5, 10, 20, 25, 30 and 40.
Built Build(WorkFileFixture& f) {
    Built b;
    b.grant = f.Grant(Day(10));
    b.tax1 = f.Tax(Day(5));
    b.exercise = f.Exercise(1, Day(20));
    b.split = f.Add(TransKind::Split, Day(30));
    b.price = f.Price(Day(25));
    b.tax2 = f.Tax(Day(40));
    // Adding and deleting this tax leaves one entry in the free list, so the next add takes the
    // reuse path instead of extending the file.
    const std::int16_t gone = f.Tax(Day(35));
    EXPECT_TRUE(DeleteTransaction(f.session, gone));
    // The failure tests count the boxes shown, so the list has to start empty.
    f.prompt.shown.clear();
    return b;
}

// Makes an edit that differs from the stored record even when the date is unchanged, so a
// modification in place still has something to write.
TransactionFields Changed(const Transaction& t, DateSerial date) {
    TransactionFields c = t;
    c.TransDate = date;
    // A grant carries its date in two fields, and both have to move together.
    if (t.Kind == TransKind::Grant) c.GrantDate = date;
    c.FedWithheld += 0.01f;
    c.NumExercised += 1;
    return c;
}

struct OperationRow {
    const char* name;
    // Returns whether the operation succeeded. It gets the fixture and slots as arguments and
    // keeps no state, so one row can run again on a fresh account for each failing step.
    std::function<bool(WorkFileFixture&, const Built&)> op;
    // Run before the operation, unfailed.
    std::function<void(WorkFileFixture&)> prepare = [](WorkFileFixture&) {};
};

// One table serves both the cancel and the retry test, so an operation added here is covered by
// both.
const std::vector<OperationRow>& Operations() {
    static const std::vector<OperationRow> rows = {
        {"add a tax in the middle, into the freed record",
         [](WorkFileFixture& f, const Built&) { return f.Tax(Day(15)) != 0; }},
        {"add a tax past the highest record",
         [](WorkFileFixture& f, const Built&) { return f.Tax(Day(50)) != 0; },
         [](WorkFileFixture& f) { EXPECT_NE(f.Tax(Day(15)), 0); }},
        {"add a tax at the front", [](WorkFileFixture& f, const Built&) { return f.Tax(Day(1)) != 0; }},
        {"add a grant", [](WorkFileFixture& f, const Built&) { return f.Grant(Day(12)) != 0; }},
        {"add an exercise", [](WorkFileFixture& f, const Built&) { return f.Exercise(1, Day(22)) != 0; }},
        {"modify in place",
         [](WorkFileFixture& f, const Built& b) {
             // The tax is already on day 5, so the record keeps its place in the chain and only
             // its content changes.
             return ModifyTransaction(f.session, b.tax1, Changed(f.T(b.tax1), Day(5)));
         }},
        {"modify, moving to the end",
         [](WorkFileFixture& f, const Built& b) {
             // Day 60 lies beyond the last tax on day 40, so the first record of the chain becomes
             // the last.
             return ModifyTransaction(f.session, b.tax1, Changed(f.T(b.tax1), Day(60)));
         }},
        {"modify an exercise, moving it",
         [](WorkFileFixture& f, const Built& b) {
             // From day 20 to day 32 the exercise passes the price on day 25 and the split on day
             // 30.
             return ModifyTransaction(f.session, b.exercise, Changed(f.T(b.exercise), Day(32)));
         }},
        {"modify a grant's date",
         [](WorkFileFixture& f, const Built& b) {
             // Day 3 puts the grant ahead of the tax on day 5, and it still precedes its exercise.
             return ModifyTransaction(f.session, b.grant, Changed(f.T(b.grant), Day(3)));
         }},
        {"delete the first", [](WorkFileFixture& f, const Built& b) { return DeleteTransaction(f.session, b.tax1); }},
        {"delete in the middle",
         [](WorkFileFixture& f, const Built& b) { return DeleteTransaction(f.session, b.split); }},
        {"delete the last", [](WorkFileFixture& f, const Built& b) { return DeleteTransaction(f.session, b.tax2); }},
        {"delete a grant, renumbering a later one and its exercise",
         [](WorkFileFixture& f, const Built&) { return DeleteGrant(f.session, f.account().GrantIndex(2, 1)); },
         [](WorkFileFixture& f) {
             // With three grants present and an exercise on the third, deleting the second leaves
             // a later grant and a dependent exercise to renumber.
             EXPECT_NE(f.Grant(Day(8)), 0);
             EXPECT_NE(f.Grant(Day(12)), 0);
             EXPECT_NE(f.Exercise(3, Day(24)), 0);
         }},
        {"add a price",
         [](WorkFileFixture& f, const Built&) { return f.Price(Day(26)) != 0; }},
        {"modify a price, moving it",
         [](WorkFileFixture& f, const Built& b) {
             // The price goes from day 25 to day 2, which makes it the first record of the chain.
             return ModifyRecordedPrice(f.session, b.price, Day(2), Currency::FromDouble(12.5));
         }},
        {"delete a price",
         [](WorkFileFixture& f, const Built& b) { return DeleteRecordedPrice(f.session, b.price); }},
    };
    return rows;
}

// Fails step 1, then step 2 and so on, each time on a new account, until a run finishes without
// meeting the fault. That run shows the steps are exhausted, so no count has to be kept here when
// an operation gains or loses file accesses.
TEST(WorkFileFailureTest, AFailureAtEveryStepChangesNothing) {
    struct ErrorRow {
        const char* name;
        int err;
        std::optional<Answer> answer;  // none: the box does not know the error
        std::string text;
        const char* title;
    };
    const ErrorRow errors[] = {
        {"i/o error, cancelled", EIO, Answer::Cancel, kIoErrorText, "Disk Errors"},
        {"disk full, cancelled", ENOSPC, Answer::Cancel, "Disk is full. Continue?", "Disk Errors"},
        {"unknown error", EXDEV, std::nullopt, Unknown(EXDEV), "VESTORA"},
    };
    for (const OperationRow& row : Operations()) {
        for (const ErrorRow& error : errors) {
            SCOPED_TRACE(std::string(row.name) + ", " + error.name);
            int step = 1;
            for (;; ++step) {
                SCOPED_TRACE("failing step " + std::to_string(step));
                WorkFileFixture f;
                const Built b = Build(f);
                row.prepare(f);
                // The snapshots are taken after the preparation and cover both sides, memory and
                // file bytes, so a rollback that restores only one of them is caught.
                const Account before = f.account();
                const Selection selectedBefore = f.selection();
                const WorkFileState work = f.work();
                const Bytes bytes = f.RecordBytes();
                // Restarts the step count, so that step 1 is the operation's first file access and
                // not one made while building the account.
                f.faulty.Reset();
                f.faulty.FailStep(step, error.err);
                // The row without an answer gets OK, the reply for a box that offers no choice.
                f.prompt.Answering(error.answer.value_or(Answer::Ok));
                const bool done = row.op(f, b);
                // The fault never fired, so the step number lies past the operation's end. The
                // operation must then have succeeded, and the loop is done.
                if (f.faulty.Failures() == 0) {
                    EXPECT_TRUE(done);
                    break;
                }
                EXPECT_FALSE(done);
                // Stops the test on a mismatch because the next lines read element 0.
                ASSERT_EQ(f.prompt.shown.size(), 1u);
                EXPECT_EQ(f.prompt.shown[0].text, error.text);
                EXPECT_EQ(f.prompt.shown[0].title, error.title);
                EXPECT_TRUE(SameAccount(f.account(), before));
                EXPECT_TRUE(SameSelection(f.selection(), selectedBefore));
                EXPECT_TRUE(SameWorkState(f.work(), work));
                EXPECT_EQ(f.RecordBytes(), bytes);
                EXPECT_TRUE(f.Consistent());
                // The account goes on working after the failure.
                EXPECT_NE(f.Tax(Day(45)), 0);
                EXPECT_TRUE(f.Consistent());
                // Keeps the loop finite should the fault go on firing however high the step number
                // gets.
                if (step > 40) {
                    ADD_FAILURE() << "no end of steps";
                    break;
                }
            }
            // Leaving the loop at step 1 would mean that no failure was ever injected, and the
            // checks above would have passed without running.
            EXPECT_GT(step, 1) << "the operation touched no file";
        }
    }
}

TEST(WorkFileFailureTest, RetryRepeatsTheFailedStep) {
    for (const OperationRow& row : Operations()) {
        SCOPED_TRACE(row.name);
        // An undisturbed run supplies both the number of steps to fail in turn and the final state
        // that each retried run has to reach.
        WorkFileFixture reference;
        const Built rb = Build(reference);
        row.prepare(reference);
        reference.faulty.Reset();
        ASSERT_TRUE(row.op(reference, rb));
        const int steps = reference.faulty.Steps();
        ASSERT_GT(steps, 0);
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE("failing step " + std::to_string(step));
            WorkFileFixture f;
            const Built b = Build(f);
            row.prepare(f);
            f.faulty.Reset();
            f.faulty.FailStep(step, EIO);
            f.prompt.Answering(Answer::Retry);
            EXPECT_TRUE(row.op(f, b));
            ASSERT_EQ(f.prompt.shown.size(), 1u);
            EXPECT_EQ(f.prompt.shown[0].text, kIoErrorText);
            // The failed attempt counts as a step and its repetition as another, so an operation
            // of 6 steps takes 7. A larger total would mean that earlier steps were repeated as
            // well.
            EXPECT_EQ(f.faulty.Steps(), steps + 1);
            EXPECT_TRUE(SameAccount(f.account(), reference.account()));
            EXPECT_TRUE(SameSelection(f.selection(), reference.selection()));
            EXPECT_TRUE(SameWorkState(f.work(), reference.work()));
            EXPECT_EQ(f.RecordBytes(), reference.RecordBytes());
            EXPECT_TRUE(f.Consistent());
        }
    }
}

TEST(WorkFileFailureTest, AnAcknowledgedErrorIsNotRetried) {
    // A box with only OK cannot be answered with Retry: the add ends.
    WorkFileFixture f;
    const Account before = f.account();
    const Selection selectedBefore = f.selection();
    // The fault is tied to writes rather than to a step number, so reads made earlier in the add
    // do not matter.
    f.faulty.FailCall(IoOp::Write, 1, EACCES, 100);
    f.prompt.Answering(Answer::Ok);
    EXPECT_EQ(f.Tax(Day(1)), 0);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "Can't open your file for that type of access.");
    EXPECT_TRUE(SameAccount(f.account(), before));
    EXPECT_TRUE(SameSelection(f.selection(), selectedBefore));
}

// ---- Many operations ---------------------------------------------------------------------------

TEST(WorkFileChainTest, ManyRandomOperationsKeepFileIndexAndMemoryTogether) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WorkFileFixture f;
        std::mt19937 random(seed);
        // The remainder is taken directly because mt19937 yields the same numbers everywhere,
        // while the standard distributions may differ between libraries. A seed thus replays the
        // same run. n must be above 0.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<std::int32_t> prices;
        // This grant is never deleted below, so there is always a live slot to pick and a grant to
        // exercise.
        ASSERT_NE(f.Grant(Day(pick(20))), 0);
        for (int i = 0; i < 400; ++i) {
            const DateSerial date = Day(pick(30));  // few dates, so many records share one
            const std::vector<std::int16_t> live = f.DateList();
            std::int16_t some = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
            switch (pick(9)) {
                case 0: ASSERT_NE(f.Tax(date), 0); break;
                case 1: ASSERT_NE(f.Add(TransKind::Broker, date), 0); break;
                case 2: ASSERT_NE(f.Add(TransKind::Split, date), 0); break;
                case 3: ASSERT_NE(f.Grant(date), 0); break;
                case 4: ASSERT_NE(f.Exercise(static_cast<std::int16_t>(1 + pick(f.account().GrantCount())), date), 0); break;
                case 5: prices.push_back(f.Price(date, pick(100))); ASSERT_NE(prices.back(), 0); break;
                case 6:
                    // About half of the edits take the new date and the rest keep their own, which
                    // mixes moves with changes in place.
                    ASSERT_TRUE(ModifyTransaction(f.session, some,
                                                  Changed(f.T(some), pick(2) ? date : f.T(some).TransDate)));
                    break;
                case 7:
                    if (f.T(some).Kind == TransKind::Grant) break;  // grants go with their renumbering
                    ASSERT_TRUE(DeleteTransaction(f.session, some));
                    break;
                case 8:
                    if (prices.empty()) break;
                    // This declaration needs no braces only because its case is the last; a label
                    // added after it would jump over the initialisation and not compile.
                    const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(prices.size())));
                    if (pick(2)) {
                        // The entry stays in the list, since a modified price keeps its record
                        // number even when it moves in the chain.
                        ASSERT_TRUE(ModifyRecordedPrice(f.session, prices[at], date, Currency::FromDouble(1)));
                    } else {
                        ASSERT_TRUE(DeleteRecordedPrice(f.session, prices[at]));
                        // The number has to be dropped at once: it is now free, and a later add
                        // may give it to a different record.
                        prices.erase(prices.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                    break;
            }
            // Checked after each operation, not once at the end, so a failure names the operation
            // that caused it.
            ASSERT_TRUE(f.Consistent()) << "after operation " << i;
        }
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

}  // namespace
}  // namespace vestora
