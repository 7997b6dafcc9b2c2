// The large-account generator: the shapes at the limits of the format, the
// same plan from the same seed, the same file through the core's operations
// as encoded directly, a file the reader takes, and exercises that never
// take more than is exercisable.
#include "large_account.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "calc/vesting.h"
#include "session.h"
#include "session_files.h"
#include "support/scripted_prompt.h"
#include "support/work_file_check.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vestora::testing {
namespace {

namespace la = vestora::large_account;

// A file that can't be opened reads as no bytes, so callers check that it was written, or compare
// sizes, before they trust a match.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small account with the large one's mix, for checks that walk every exercise.
la::AccountShape SmallShape(std::uint64_t seed, int splits) {
    // Only the seed and the number of splits vary; the span in years is left at the shape's
    // default. At 600 exercises, a test can afford to check every one.
    la::AccountShape s;
    s.name = "small";
    s.grants = 6;
    s.exercises = 600;
    s.taxRecords = 20;
    s.brokerRecords = 5;
    s.splits = splits;
    s.recordedPrices = 50;
    s.seed = seed;
    return s;
}

// The expected counts are written out as numbers, not worked out from the shape, so a change to
// the generator's sizes shows up here.
struct ShapeRow {
    const char* name;
    la::AccountShape shape;
    int inMemory;
    int prices;
};

TEST(LargeAccountShapes, AreAtTheLimitsOfTheFormatAndATenthOfThem) {
    const ShapeRow rows[] = {
        {"large", la::LargeShape(), kMaxSlots, 30000},
        {"medium", la::MediumShape(), 3277, 3000},
    };
    for (const ShapeRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.shape.InMemoryRecords(), row.inMemory);
        EXPECT_EQ(row.shape.recordedPrices, row.prices);
        EXPECT_EQ(row.shape.years, 40);
        // The counts above describe only the shape; from here on the plan itself is counted, kind
        // by kind, so a generator that drops or adds records is caught too.
        const la::AccountPlan plan = la::PlanAccount(row.shape);
        EXPECT_EQ(plan.CountOf(TransKind::Grant), row.shape.grants);
        EXPECT_EQ(plan.CountOf(TransKind::Exercise), row.shape.exercises);
        EXPECT_EQ(plan.CountOf(TransKind::Tax), row.shape.taxRecords);
        EXPECT_EQ(plan.CountOf(TransKind::Broker), row.shape.brokerRecords);
        EXPECT_EQ(plan.CountOf(TransKind::Split), row.shape.splits);
        EXPECT_EQ(plan.CountOf(TransKind::Price), row.prices);
        // Every tax record has estimated rates.
        EXPECT_EQ(std::count_if(plan.records.begin(), plan.records.end(),
                                [](const TransactionFields& t) {
                                    // FedEstimated stands for all the estimated rates: a tax
                                    // record where it is zero is counted, and the count must be 0.
                                    return t.Kind == TransKind::Tax && t.FedEstimated == 0;
                                }),
                  0);
        // The records span the 40 years.
        DateSerial first = 1e9, last = -1e9;
        for (const TransactionFields& t : plan.records) {
            first = std::min(first, t.TransDate);
            last = std::max(last, t.TransDate);
        }
        // Forty calendar years differ by 39 from first to last: records from 1980 to 2019 give
        // 2019 - 1980 = 39.
        EXPECT_GE(YMDFromDateSerial(last).year - YMDFromDateSerial(first).year, 39);
    }
}

// The records are compared in order and field by field. The second half changes nothing but the
// seed, so a difference can only come from there.
TEST(LargeAccountPlan, IsTheSameFromTheSameSeedAndAnotherFromAnother) {
    const la::AccountPlan a = la::PlanAccount(la::MediumShape());
    const la::AccountPlan b = la::PlanAccount(la::MediumShape());
    EXPECT_TRUE(a.records == b.records);
    la::AccountShape other = la::MediumShape();
    other.seed += 1;
    EXPECT_FALSE(a.records == la::PlanAccount(other).records);
}

// session_ is built with prompt_, so prompt_ has to be declared first. The work file lies in dir_,
// which outlasts TearDown because members are destroyed after it.
class LargeAccountFiles : public ::testing::Test {
protected:
    void SetUp() override { session_.work.WorkFileDir = dir_.path().string(); }
    // Runs even when an ASSERT leaves the test early, so the work file is given up while its
    // folder still exists.
    void TearDown() override { DiscardWorkFile(session_); }

    ScriptedPrompt prompt_;
    Session session_{prompt_};
    TempDir dir_;
};

// Two independent routes to one file: the plan entered record by record and saved, and the plan
// encoded straight to bytes. Any difference in record order, links or padding fails the
// comparison.
TEST_F(LargeAccountFiles, TheCoreSavesExactlyTheEncodedImage) {
    const la::AccountPlan plan = la::PlanAccount(la::MediumShape());
    ASSERT_TRUE(la::BuildThroughCore(session_, plan));
    EXPECT_TRUE(WorkFileMatchesIndex(session_));
    const std::string path = dir_ / "medium.kvt";
    ASSERT_TRUE(WriteAccount(session_, path));
    const std::vector<unsigned char> saved = FileBytes(path);
    const std::vector<unsigned char> image = la::AccountImage(plan);
    // The sizes come first, since a length mismatch prints both numbers while the byte comparison
    // below says only true or false.
    ASSERT_EQ(saved.size(), image.size());
    EXPECT_TRUE(saved == image);
}

TEST_F(LargeAccountFiles, TheImageOpensAsTheWholeAccount) {
    const la::AccountPlan plan = la::PlanAccount(la::MediumShape());
    const std::string path = dir_ / "medium.kvt";
    ASSERT_TRUE(la::WriteBytes(path, la::AccountImage(plan)));
    session_.SetToday(la::BenchmarkToday(plan.shape));
    ASSERT_TRUE(ReadAccount(session_, path));
    const Account& a = session_.account;
    EXPECT_EQ(a.GrantCount(), plan.shape.grants);
    EXPECT_EQ(a.SlotsAllocated, plan.shape.InMemoryRecords());
    // The two totals overlap without being equal: TransCount takes in recorded prices but not tax,
    // broker or split records, while SlotsAllocated follows the in-memory records.
    EXPECT_EQ(a.TransCount, plan.shape.grants + plan.shape.exercises + plan.shape.recordedPrices);
    EXPECT_EQ(session_.selection.GrowthRate, plan.GrowthRate);
    EXPECT_TRUE(GrantListsComplete(a));
    EXPECT_TRUE(WorkFileMatchesIndex(session_));
    // A file read without complaint shows the user nothing.
    EXPECT_TRUE(prompt_.shown.empty());
}

TEST(LargeAccountWriteBytes, ReportsAFolderThatDoesNotExist) {
    TempDir dir;
    EXPECT_FALSE(la::WriteBytes(dir / "missing/medium.kvt", {1, 2, 3}));
}

struct ValidityRow {
    const char* name;
    la::AccountShape shape;
    int every;  // every how many exercises are checked
};

// Once every record is in, each exercise's grant still has at least nothing
// left at the exercise's date: no exercise took more than was exercisable.
TEST(LargeAccountExercises, NeverTakeMoreThanIsExercisable) {
    // With every at 1 all 600 exercises are checked; with 37 the medium account has its 1st, 38th,
    // 75th and so on checked. The row without splits tells a vesting error from a split error.
    const ValidityRow rows[] = {
        {"small without splits", SmallShape(11, 0), 1},
        {"small with many splits", SmallShape(12, 25), 1},
        {"small, another seed", SmallShape(13, 8), 1},
        {"medium", la::MediumShape(), 37},
    };
    for (const ValidityRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPrompt prompt;
        Session session(prompt);
        TempDir dir;
        session.work.WorkFileDir = dir.path().string();
        const la::AccountPlan plan = la::PlanAccount(row.shape);
        ASSERT_TRUE(la::BuildThroughCore(session, plan));
        ASSERT_EQ(plan.CountOf(TransKind::Exercise), row.shape.exercises);
        const Account& a = session.account;
        int seen = 0;
        for (const TransactionFields& x : plan.records) {
            // The kind is tested first, so seen counts exercises only and the step isn't thrown
            // off by other records in between.
            if (x.Kind != TransKind::Exercise || seen++ % row.every != 0) continue;
            // The date asked for includes the day itself, so several exercises of one grant on one
            // day are judged together, whatever their order.
            ASSERT_GE(ExercisableShares(a, x.GrantNo, x.GrantNo, x.TransDate), 0)
                << "grant " << x.GrantNo << " on " << FormatDate(x.TransDate);
            ASSERT_GE(x.NumExercised, 1);
            ASSERT_LE(x.NumKept, x.NumExercised);
        }
        // Has to come before the end of the loop body, where dir is destroyed ahead of session.
        DiscardWorkFile(session);
    }
}

}  // namespace
}  // namespace vestora::testing
