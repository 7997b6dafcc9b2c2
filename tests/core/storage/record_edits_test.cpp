// The record edits: adding, changing and deleting transactions, grants and
// recorded prices.
#include "storage/record_edits.h"
#include "storage/work_file.h"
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

// ---- Whole operations ---------------------------------------------------------------------

TEST(WholeOperationTest, ModifyKeepsKindSlotRecordAndGrant) {
    // The slot, not the date or the record, is what names a transaction to ModifyTransaction, so
    // the same number finds it before and after the change.
    WorkFileFixture f;
    ASSERT_NE(f.Grant(Day(0)), 0);
    const std::int16_t ex = f.Exercise(1, Day(10), 50);
    TransactionFields changed = f.T(ex);
    // The first four fields are ones an edit must not alter, and each gets a wrong value here. The
    // number exercised and the date after them are real changes and have to come through.
    changed.Kind = TransKind::Tax;
    changed.Slot = 99;
    changed.RecordNo = 99;
    changed.GrantNo = 7;
    changed.NumExercised = 70;
    changed.TransDate = Day(20);
    ASSERT_TRUE(ModifyTransaction(f.session, ex, changed));
    EXPECT_EQ(f.T(ex).Kind, TransKind::Exercise);
    EXPECT_EQ(f.T(ex).Slot, ex);
    // The header is record 1 and the grant took record 2, so the exercise was written to record 3
    // and stays there although its date moved.
    EXPECT_EQ(f.T(ex).RecordNo, 3);
    EXPECT_EQ(f.T(ex).GrantNo, 1);
    EXPECT_EQ(f.T(ex).NumExercised, 70);
    EXPECT_EQ(f.T(ex).TransDate, Day(20));
    // Position 1 in a grant's list is the grant itself, so its first exercise stands at position
    // 2.
    EXPECT_EQ(f.account().GrantIndex(1, 2), ex);
    EXPECT_TRUE(f.account().AccountChanged);
    EXPECT_TRUE(f.Consistent());
}

TEST(WholeOperationTest, CountsAndCurrentRecords) {
    WorkFileFixture f;
    EXPECT_FALSE(f.account().AccountChanged);
    const std::int16_t g = f.Grant(Day(0));
    const std::int16_t tax = f.Tax(Day(5));
    const std::int32_t price = f.Price(Day(6));
    const std::int16_t ex = f.Exercise(1, Day(7));
    EXPECT_EQ(f.account().TransCount, 3);  // the grant, the price and the exercise
    // Adding makes the new transaction the current one, and the current record moves along with
    // it.
    EXPECT_EQ(f.account().CurrentTrans, ex);
    EXPECT_EQ(f.work().CurRecordNo, f.T(ex).RecordNo);
    // Selects the tax record, so that deleting it shows the selection being cleared and not left
    // on a freed slot. The transaction count stays at 3 because tax records are not part of it.
    f.account().CurTaxTrans = tax;
    ASSERT_TRUE(DeleteTransaction(f.session, tax));
    EXPECT_EQ(f.account().CurTaxTrans, 0);
    EXPECT_EQ(f.account().TransCount, 3);
    ASSERT_TRUE(DeleteRecordedPrice(f.session, price));
    ASSERT_TRUE(DeleteTransaction(f.session, ex));
    // The price and the exercise were both counted, so 3 less 2 leaves the grant alone.
    EXPECT_EQ(f.account().TransCount, 1);
    EXPECT_EQ(f.DateList(), std::vector<std::int16_t>{g});
    EXPECT_TRUE(f.Consistent());
}

TEST(WholeOperationTest, CallerFaultsAreRefusedWithAReason) {
    // A row is one call that must be refused, with the reason shown for it. The table covers
    // adding, changing and deleting.
    struct Row {
        const char* name;
        std::function<bool(WorkFileFixture&)> op;  // true when the call refused
        const char* reason;
    };
    const Row rows[] = {
        {"adding a price through AddTransaction",
         [](WorkFileFixture& f) { return f.Add(TransKind::Price, Day(1)) == 0; },
         "This kind of transaction cannot be added here."},
        {"an exercise of no grant", [](WorkFileFixture& f) { return f.Exercise(2, Day(1)) == 0; },
         "The exercise names no grant of this account."},
        {"a date that is not a number",
         [](WorkFileFixture& f) { return f.Tax(std::numeric_limits<double>::quiet_NaN()) == 0; },
         "A value of this transaction is not a finite number."},
        // What the reader refuses is never stored, so that every account
        // that takes its adds and changes can be saved and read again.
        {"a price dated part of a day",
         [](WorkFileFixture& f) { return f.Price(45000.5) == 0; },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"a tax record in the year 10000",
         [](WorkFileFixture& f) { return f.Tax(DateSerialFromYMD(10000, 1, 1)) == 0; },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"a split before the year 100",
         [](WorkFileFixture& f) { return f.Add(TransKind::Split, DateSerialFromYMD(99, 12, 31)) == 0; },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"a grant whose final exercise date is past 9999",
         [](WorkFileFixture& f) {
             // Copies the valid grant in slot 1, so that the final exercise date is the only
             // fault. Serial 3000000 is too late: the last day of the year 9999 is 2958465.
             Transaction t = f.account().Transactions[1];
             t.FinalExerciseDate = 3e6;
             return AddTransaction(f.session, t) == 0;
         },
         "The grant date or the final exercise date is not a whole day of the years 100 to 9999."},
        {"changing a grant's date to part of a day",
         [](WorkFileFixture& f) {
             // Starts from the stored fields and spoils only the date, so no other check can be
             // the one that refuses.
             TransactionFields t = f.account().Transactions[1];
             t.TransDate = Day(0) + 0.5;
             return !ModifyTransaction(f.session, 1, t);
         },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"changing a grant's rate to infinity",
         [](WorkFileFixture& f) {
             TransactionFields t = f.account().Transactions[1];
             t.VestingRate = std::numeric_limits<float>::infinity();
             return !ModifyTransaction(f.session, 1, t);
         },
         "A value of this transaction is not a finite number."},
        {"changing a free slot",
         [](WorkFileFixture& f) { return !ModifyTransaction(f.session, 40, TransactionFields{}); },
         "There is no transaction to change."},
        {"deleting a free slot", [](WorkFileFixture& f) { return !DeleteTransaction(f.session, 0); },
         "There is no transaction to delete."},
        {"deleting a price that is not one",
         [](WorkFileFixture& f) { return !DeleteRecordedPrice(f.session, 2); },
         "The work file does not hold this transaction."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        ASSERT_NE(f.Grant(Day(0)), 0);
        // Everything an edit can touch is copied before the call: the account, the selection, the
        // work file's state and the bytes of its records. The fixture is new for each row, with
        // one grant in slot 1.
        const Account before = f.account();
        const Selection selectedBefore = f.selection();
        const WorkFileState work = f.work();
        const Bytes bytes = f.RecordBytes();
        f.prompt.Answering(Answer::Ok);
        EXPECT_TRUE(row.op(f));
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        // Each reason follows the same leading text, and exactly one box is shown.
        EXPECT_EQ(f.prompt.shown[0].text, kUnknownText + row.reason);
        // A refused call must leave no trace in memory or in the file, so the checks have to come
        // before the first write.
        EXPECT_TRUE(SameAccount(f.account(), before));
        EXPECT_TRUE(SameSelection(f.selection(), selectedBefore));
        EXPECT_TRUE(SameWorkState(f.work(), work));
        EXPECT_EQ(f.RecordBytes(), bytes);
    }
}

// 12/30/1899 is serial 0 and a day like any other: it is added, saved and
// read back; and after a refused add the account still saves.
TEST(WholeOperationTest, TheDayOfSerialZeroIsADate) {
    WorkFileFixture f;
    // This grant is dated 363 days before serial 0, so a negative serial is accepted as well.
    ASSERT_NE(f.Grant(DateSerialFromYMD(1899, 1, 1)), 0);
    ASSERT_NE(f.Price(0.0), 0);
    ASSERT_NE(f.Tax(0.0), 0);
    f.prompt.Answering(Answer::Ok);
    // The result 0 means refused, while the date 0.0 just above is valid. The two zeros must not
    // be confused: the date is judged by being a whole day within range, not by being non-zero.
    EXPECT_EQ(f.Price(0.5), 0);
    EXPECT_EQ(f.prompt.shown.size(), 1u);
    std::vector<unsigned char> image;
    // Builds the image that a save would store and runs the reader's checks on it. The refused
    // price must not show up there, so one price is counted.
    ASSERT_TRUE(CompactRecords(f.session, image));
    const AccountImageCheck check = ValidateAccountImage(image);
    EXPECT_TRUE(check.Ok()) << check.Reason;
    EXPECT_EQ(check.PriceCount, 1);
    EXPECT_EQ(check.TransCount, 2);
}

TEST(WholeOperationTest, AFullAccountRefusesCleanly) {
    WorkFileFixture f;
    ASSERT_NE(f.Grant(Day(0)), 0);
    // One date for all, so that each add links at the front of its kind.
    for (int i = 1; i < kMaxSlots; ++i) ASSERT_NE(f.Tax(Day(1)), 0) << i;
    // The grant holds one slot and the loop, which starts at 1, fills the rest, so the next add
    // that needs a slot has none.
    ASSERT_EQ(f.account().SlotsAllocated, kMaxSlots);

    struct Row {
        const char* name;
        std::function<bool(WorkFileFixture&)> add;  // true when it added
    };
    const Row rows[] = {
        {"tax", [](WorkFileFixture& f) { return f.Tax(Day(2)) != 0; }},
        {"grant", [](WorkFileFixture& f) { return f.Grant(Day(2)) != 0; }},
        {"exercise", [](WorkFileFixture& f) { return f.Exercise(1, Day(2)) != 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Account before = f.account();
        const Selection selectedBefore = f.selection();
        const WorkFileState work = f.work();
        // The file's size stands in for its contents here: a refused add must not have appended a
        // record.
        const std::uint64_t size = std::filesystem::file_size(f.work().WorkFileName);
        // All rows share one full account, since filling it takes long, so the messages of the row
        // before have to be cleared.
        f.prompt.shown.clear();
        f.prompt.Answering(Answer::Ok);
        EXPECT_FALSE(row.add(f));
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, kAccountFullText);
        EXPECT_EQ(f.prompt.shown[0].style, 48);
        EXPECT_EQ(f.prompt.shown[0].title, "VESTORA");
        EXPECT_TRUE(SameAccount(f.account(), before));
        EXPECT_TRUE(SameSelection(f.selection(), selectedBefore));
        EXPECT_TRUE(SameWorkState(f.work(), work));
        EXPECT_EQ(std::filesystem::file_size(f.work().WorkFileName), size);
    }
    // Prices need no slot; a deleted transaction's slot serves the next add.
    EXPECT_NE(f.Price(Day(3)), 0);
    // The deleted slot is the only free one, so the next add has to return exactly this number.
    // The price added just before took no slot.
    const std::int16_t freed = f.DateList()[5];
    ASSERT_TRUE(DeleteTransaction(f.session, freed));
    EXPECT_EQ(f.Tax(Day(4)), freed);
    EXPECT_TRUE(f.Consistent());
}

TEST(WholeOperationTest, TooManyPricesAreRefusedCleanly) {
    WorkFileFixture f;
    // Prices have a limit of their own, 32767, apart from the slots. All of these are accepted,
    // and the next one is refused with the same text as a full account.
    for (int i = 0; i < 32767; ++i) ASSERT_NE(f.Price(Day(1)), 0) << i;
    const Account before = f.account();
    const Selection selectedBefore = f.selection();
    const WorkFileState work = f.work();
    f.prompt.Answering(Answer::Ok);
    EXPECT_EQ(f.Price(Day(2)), 0);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, kAccountFullText);
    EXPECT_TRUE(SameAccount(f.account(), before));
    EXPECT_TRUE(SameSelection(f.selection(), selectedBefore));
    EXPECT_TRUE(SameWorkState(f.work(), work));
    // The refusal is of prices only.
    EXPECT_NE(f.Tax(Day(2)), 0);
    // Deleting one price brings the count down to 32766, so there is room for one more.
    ASSERT_TRUE(DeleteRecordedPrice(f.session, f.work().FirstRecord));
    EXPECT_NE(f.Price(Day(2)), 0);
}

TEST(DeleteGrant, LaterGrantsAndTheirExercisesTakeTheNumberOneLower) {
    WorkFileFixture f;
    const std::int16_t g1 = f.Grant(Day(10));
    const std::int16_t g2 = f.Grant(Day(11));
    const std::int16_t g3 = f.Grant(Day(12));
    // An exercise names its grant by number, 3 here, and not by slot, which is why deleting an
    // earlier grant has to renumber exercises as well.
    const std::int16_t e3 = f.Exercise(3, Day(30), 40);
    const std::int16_t e1 = f.Exercise(1, Day(31), 10);
    Account& a = f.account();

    EXPECT_FALSE(DeleteGrant(f.session, g1)) << "a grant with an exercise stays";
    EXPECT_EQ(a.GrantCount(), 3);

    // With grant 2 gone, the third grant becomes number 2 and its exercise changes from 3 to 2,
    // while grant 1 and its exercise keep their number. Slots do not move, so g3 and e3 still find
    // their records.
    ASSERT_TRUE(DeleteGrant(f.session, g2));
    EXPECT_EQ(a.GrantCount(), 2);
    EXPECT_EQ(f.T(g1).GrantNo, 1);
    EXPECT_EQ(f.T(g3).GrantNo, 2);
    EXPECT_EQ(f.T(e3).GrantNo, 2) << "the exercise follows its grant";
    EXPECT_EQ(f.T(e1).GrantNo, 1);
    EXPECT_EQ(a.GrantIndex(2, 1), g3);
    // Five were added, three grants and two exercises, and one grant is gone.
    EXPECT_EQ(a.TransCount, 4);
    EXPECT_TRUE(f.Consistent()) << "the work file says the same";
    StoredTransaction header;
    // Read from the work file and not from memory, to show that the count was written there too.
    ASSERT_TRUE(ReadRecord(f.session, 1, header));
    EXPECT_EQ(header.GrantNo, 2) << "the header holds the new grant count";

    f.selection().Grant = -1;  // all grants shown
    // The exercise has to go first, as a grant that still has one is refused.
    ASSERT_TRUE(DeleteTransaction(f.session, e1));
    // This deletes grant 1, so the remaining grant moves down from 2 to 1 and the choice of all
    // grants stays valid.
    ASSERT_TRUE(DeleteGrant(f.session, g1));
    EXPECT_EQ(f.selection().Grant, -1) << "a grant is left to show";
    ASSERT_TRUE(DeleteTransaction(f.session, e3));
    ASSERT_TRUE(DeleteGrant(f.session, g3));
    // With no grant left, the choice of all grants would point at nothing, so it falls back from
    // -1 to 0.
    EXPECT_FALSE(f.selection().HasGrants) << "the last grant gone";
    EXPECT_EQ(f.selection().Grant, 0) << "no grant to select";
    EXPECT_EQ(a.GrantCount(), 0);
    EXPECT_TRUE(f.Consistent());
}

}  // namespace
}  // namespace vestora
