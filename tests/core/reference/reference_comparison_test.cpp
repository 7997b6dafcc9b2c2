// The core's searches and figures against their plain reference forms, on
// many seeded random accounts and on the medium account: every result the
// same, bit for bit.
// The reference forms take the returns' and growth's arithmetic from calc
// itself, so the seeded comparisons check the searches and index walks only;
// the hand-worked tables of calc/returns_test.cpp and calc/growth_test.cpp are
// the check of the arithmetic.
#include "core/reference/random_account.h"
#include "core/reference/reference_forms.h"

#include "large_account.h"

#include "storage/account_file.h"
#include "reports/export.h"
#include "reports/graph.h"
#include "reports/summary.h"
#include "forms/exercise_plan.h"
#include "calc/growth.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "session.h"
#include "session_files.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace vestora::testing {
namespace {

using reference::RandomAccountBuilder;

// Each RandomAccounts test runs once for each seed and builds its own account in SetUp, so a test
// added to that suite adds a hundred runs.
constexpr std::uint64_t kSeeds = 100;

// Floats are compared by their bit patterns because == is looser: 0.0f == -0.0f holds, yet their
// bits differ. A NaN also matches a NaN of the same bits, which == would refuse.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

std::string Where(DateSerial d) { return "on " + FormatDate(d); }

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
    // Lines are read without their line ends, so two texts that differ only in a final newline
    // also come back as "no difference". The caller therefore tests the whole texts for equality
    // and uses this only for the message.
    std::istringstream x(a), y(b);
    std::string lx, ly;
    for (int line = 1;; ++line) {
        // Both streams are read before either result is tested, which keeps them at the same line
        // number. If one text ends first, its side is shown as "(none)".
        const bool gx = static_cast<bool>(std::getline(x, lx));
        const bool gy = static_cast<bool>(std::getline(y, ly));
        if (!gx && !gy) return "no difference";
        if (!gx || !gy || lx != ly)
            return "line " + std::to_string(line) + ":\n  core:      " + (gx ? lx : "(none)") +
                   "\n  reference: " + (gy ? ly : "(none)");
    }
}

// The slots of the tax and broker records are compared as well as the loaded rates, so picking
// another record that happens to hold equal rates still fails.
void ExpectSameRates(const Account& core, const Account& ref, const std::string& where) {
    EXPECT_EQ(core.CurTaxTrans, ref.CurTaxTrans) << where;
    EXPECT_EQ(core.CurBrokerTrans, ref.CurBrokerTrans) << where;
    EXPECT_TRUE(core.CurrentRates == ref.CurrentRates) << where;
    EXPECT_EQ(core.HasEstimates, ref.HasEstimates) << where;
}

// The sizes are asserted before each loop because both sides are indexed by the core's count. A
// fatal failure leaves only this helper, not the test that called it. Points and splits must also
// come in the same order, not just be the same set.
void ExpectSameGraph(const GraphData& core, const GraphData& ref) {
    ASSERT_EQ(core.points.size(), ref.points.size());
    for (std::size_t i = 0; i < core.points.size(); ++i) {
        const GraphPoint& c = core.points[i];
        const GraphPoint& r = ref.points[i];
        EXPECT_TRUE(c.PointText == r.PointText && c.PointGrant == r.PointGrant &&
                    c.PointFinalDate == r.PointFinalDate && c.PointDate == r.PointDate &&
                    c.PointKind == r.PointKind && c.PointRecord == r.PointRecord &&
                    c.PointPrice == r.PointPrice && c.PointCount == r.PointCount)
            << "point " << i;
    }
    ASSERT_EQ(core.splits.size(), ref.splits.size());
    for (std::size_t i = 0; i < core.splits.size(); ++i) {
        EXPECT_EQ(Bits(core.splits[i].SplitOld), Bits(ref.splits[i].SplitOld));
        EXPECT_EQ(Bits(core.splits[i].SplitNew), Bits(ref.splits[i].SplitNew));
        EXPECT_EQ(core.splits[i].SplitDate, ref.splits[i].SplitDate);
    }
    EXPECT_EQ(core.GraphFirstDate, ref.GraphFirstDate);
    EXPECT_EQ(core.GraphLastDate, ref.GraphLastDate);
    EXPECT_EQ(core.GraphMaxPrice, ref.GraphMaxPrice);
    // In the reference form a span of no days becomes 365, which gives MarginX 0.04 * 365 = 14.6
    // and PlotWidth 365 + 2 * 14.6 = 394.2. An error in Days therefore shows again in the width
    // and the hit tolerance.
    EXPECT_EQ(core.Days, ref.Days);
    EXPECT_EQ(Bits(core.MarginX), Bits(ref.MarginX));
    EXPECT_EQ(Bits(core.MarginY), Bits(ref.MarginY));
    EXPECT_EQ(Bits(core.PlotHeight), Bits(ref.PlotHeight));
    EXPECT_EQ(Bits(core.PlotWidth), Bits(ref.PlotWidth));
    EXPECT_EQ(Bits(core.HitTolerance), Bits(ref.HitTolerance));
}

// The export's figures take each exercise's price factor from
// PriceSplitFactor; it must be the walk's at every exercise of the chain.
void ExpectSameExercisePriceFactors(const Session& session) {
    const Account& a = session.account;
    // Chain() returns its records by value, so the loop owns them after the temporary file object
    // is gone. The exercises come from the disk chain, while both factors are worked out on the
    // account in memory.
    for (const ChainRecord& c : reference::WorkFileOnDisk(session).Chain()) {
        const StoredTransaction& x = c.record;
        if (x.Kind != TransKind::Exercise) continue;
        EXPECT_EQ(Bits(PriceSplitFactor(a, x.TransDate, x.GrantNo)),
                  Bits(reference::PriceSplitFactor(a, x.TransDate, x.GrantNo)))
            << "exercise at record " << c.recNo;
    }
}

// The unrounded totals are compared before the formatted figures and the file text, so a
// difference too small to show in print is still caught.
void ExpectSameSummary(const SummaryState& core, const SummaryState& ref, const std::string& what) {
    EXPECT_TRUE(core.SummaryTotals == ref.SummaryTotals) << what;
    EXPECT_TRUE(core.SummaryRates == ref.SummaryRates) << what;
    EXPECT_EQ(core.PeriodStart, ref.PeriodStart) << what;
    EXPECT_EQ(core.PeriodEnd, ref.PeriodEnd) << what;
    EXPECT_EQ(core.GrantName, ref.GrantName) << what;
    EXPECT_EQ(core.GrantLabel, ref.GrantLabel) << what;
    EXPECT_EQ(core.YearLabel, ref.YearLabel) << what;
    EXPECT_TRUE(core.Figures == ref.Figures) << what;
    EXPECT_EQ(SummaryFileText(core), SummaryFileText(ref)) << what;
}

// The core's summary for a grant (0: all) and a year (0: all), as the window asks for it.
SummaryState CoreSummary(const Account& a, int grantNo, int year) {
    SummaryState st;
    // A zero argument sets its "all" flag: grant 3 with year 0 sets only kSummaryAllYears and
    // leaves the year text empty, while grant 3 with year 1998 sets neither flag.
    st.SummaryMode = static_cast<std::int16_t>((grantNo == 0 ? kSummaryAllGrants : 0) |
                                               (year == 0 ? kSummaryAllYears : 0));
    st.SummaryGrant = static_cast<std::int16_t>(grantNo);
    st.SummaryYear = year == 0 ? std::string() : std::to_string(year);
    // This has to be an EXPECT: an ASSERT returns without a value and will not compile in a
    // function that returns one. The state is handed back even after a failure.
    EXPECT_TRUE(ComputeSummary(a, st));
    return st;
}

// ---- Random accounts --------------------------------------------------------------------

class RandomAccounts : public ::testing::TestWithParam<std::uint64_t> {
protected:
    void SetUp() override {
        session_.work.WorkFileDir = dir_.path().string();
        builder_.emplace(session_, GetParam());
        RandomAccountBuilder& builder = *builder_;
        // A fatal failure in SetUp skips the test body, so no test runs on a half-built account;
        // TearDown still runs.
        ASSERT_TRUE(builder.Build());
        // The dates the figures are asked for: record dates, the days around
        // them, and days before and after every record.
        std::set<DateSerial> dates;
        for (DateSerial d : builder.dates()) {
            // The size is tested before three dates go in, so the set can grow from 44 to 47 here
            // and to 49 with the two fixed dates below. Days shared by neighbouring records count
            // once: records on days 100 and 101 give the four days 99 to 102.
            if (dates.size() >= 45) break;
            dates.insert({d - 1, d, d + 1});
        }
        dates.insert(DateSerialFromYMD(1985, 6, 1));
        dates.insert(DateSerialFromYMD(2010, 6, 1));
        // The set hands its dates over in ascending order. The tests rely on this when they take
        // front() and back() as the earliest and latest dates.
        dates_.assign(dates.begin(), dates.end());
        // For three grants the ranges are 1..3, 1..1, 2..2, 3..3, 2..3 and the reversed 2..1. With
        // a single grant, 1..1 appears twice, which only repeats the check.
        ranges_.push_back({1, account().GrantCount()});
        for (int g = 1; g <= account().GrantCount(); ++g) ranges_.push_back({g, g});
        if (account().GrantCount() >= 3) ranges_.push_back({2, account().GrantCount()});
        ranges_.push_back({2, 1});  // empty
        // This comes last because the constructor reads the whole file at once; records written
        // afterwards would not be in it.
        file_.emplace(session_);
    }
    // TearDown runs before the members are destroyed, so the work file is discarded while its
    // temporary folder and the session still exist.
    void TearDown() override { DiscardWorkFile(session_); }

    Account& account() { return session_.account; }
    Selection& selection() { return session_.selection; }

    // The order of these members matters. The session is constructed from the prompt, and file_
    // keeps a reference to the session's work state, so each must be declared after what it uses
    // and is then destroyed before it.
    ScriptedPrompt prompt_;
    Session session_{prompt_};
    TempDir dir_;
    std::vector<DateSerial> dates_;
    std::vector<std::pair<int, int>> ranges_;
    std::optional<RandomAccountBuilder> builder_;
    // The work file as the disk holds it once the account is built.
    std::optional<reference::WorkFileOnDisk> file_;
};

TEST_P(RandomAccounts, VestedExercisedAndExercisableCountsMatch) {
    const Account& a = account();
    for (DateSerial d : dates_) {
        for (const auto& [first, last] : ranges_) {
            const std::string where = Where(d) + " for grants " + std::to_string(first) + ".." +
                                      std::to_string(last);
            // The three counts are checked separately, so that a wrong exercisable count can be
            // traced to its vested or its exercised part. The reversed range goes through the same
            // checks: both forms must agree on an empty range too.
            EXPECT_EQ(VestedShares(a, first, last, d), reference::VestedShares(a, first, last, d)) << where;
            EXPECT_EQ(ExercisedShares(a, first, last, d), reference::ExercisedShares(a, first, last, d))
                << where;
            EXPECT_EQ(ExercisableShares(a, first, last, d),
                      reference::ExercisableShares(a, first, last, d))
                << where;
        }
    }
}

TEST_P(RandomAccounts, SplitFactorsMatch) {
    const Account& a = account();
    for (DateSerial from : dates_) {
        // The end date is the start itself, 200 days later, or the last date asked for. As dates_
        // is sorted, it is never before the start.
        for (DateSerial to : {from, from + 200, dates_.back()}) {
            EXPECT_EQ(FindTransAtOrAfter(a, from), reference::FindTransAtOrAfter(a, from)) << Where(from);
            EXPECT_EQ(Bits(ShareSplitFactor(a, from, to)), Bits(reference::ShareSplitFactor(a, from, to)))
                << Where(from) << " to " << FormatDate(to);
        }
        for (int g = 1; g <= a.GrantCount(); ++g) {
            EXPECT_EQ(Bits(PriceSplitFactor(a, from, g)), Bits(reference::PriceSplitFactor(a, from, g)))
                << Where(from) << " grant " << g;
            EXPECT_EQ(AdjustedOptionPrice(a, from, g), reference::AdjustedOptionPrice(a, from, g))
                << Where(from) << " grant " << g;
        }
    }
}

TEST_P(RandomAccounts, RecordsInForceMatch) {
    for (DateSerial d : dates_) {
        // Fresh copies for every date keep the rates of one date from carrying over and hiding a
        // record that was not selected for the next.
        Account core = account();
        Account ref = account();
        // The core selects the records and applies them in two calls, searching the account in
        // memory. The reference form does both in one call and finds its records by walking the
        // file read from the disk.
        ApplyRatesInForce(core, SelectRatesAt(core, d));
        reference::SelectRatesAt(*file_, ref, d);
        ExpectSameRates(core, ref, Where(d));
    }
}

TEST_P(RandomAccounts, TheFourReturnsMatch) {
    // Every other date; both prices for all grants, one for the others.
    static constexpr std::int64_t kPrices[] = {287500, 0};
    for (std::size_t k = 0; k < dates_.size(); k += 2) {
        const DateSerial d = dates_[k];
        for (const auto& [first, last] : ranges_) {
            // With a single grant the range 1..1 also counts as all grants and gets both prices.
            // The span below takes the first two prices or just the first, so other ranges skip
            // the zero price.
            const bool all = first == 1 && last == account().GrantCount();
            for (std::int64_t raw : std::span(kPrices, all ? 2 : 1)) {
                const Currency price = Currency::FromRaw(raw);
                // Each side needs its own copy because computing the returns also puts the rates
                // of that date in force in the account. Those rates are compared after the
                // returns.
                Account core = account();
                Account ref = account();
                const Returns c = RefreshReturns(core, first, last, price, d);
                const Returns r = reference::ComputeReturns(*file_, ref, first, last, price, d);
                const std::string where = Where(d) + " grants " + std::to_string(first) + ".." +
                                          std::to_string(last) + " at " + FormatPrice(price);
                EXPECT_TRUE(c == r) << where << ": gross " << FormatAmount(c.GrossReturn) << " vs "
                                    << FormatAmount(r.GrossReturn) << ", net " << FormatAmount(c.NetReturn)
                                    << " vs " << FormatAmount(r.NetReturn);
                ExpectSameRates(core, ref, where);
            }
        }
    }
}

TEST_P(RandomAccounts, ProjectedPriceMatches) {
    for (DateSerial selected : dates_) {
        // The base falls on, before and after the selected date, so growth is projected forwards
        // and backwards as well as over no time at all.
        for (DateSerial base : {selected, dates_.front(), dates_.back(), selection().BasePriceDate}) {
            const Account& a = account();
            Selection core = selection();
            core.Date = selected;
            core.BasePriceDate = base;
            // The copy is taken before ProjectPrice writes the new price into core, so the
            // reference form starts from the same selection.
            const Selection ref = core;
            // The factor is compared before the price, since rounding to a price could hide a
            // small difference in the factor.
            EXPECT_EQ(Bits(PriceFactor(a, selected, base, core.GrowthRate)),
                      Bits(reference::PriceFactor(a, selected, base, ref.GrowthRate)))
                << Where(selected) << " from " << FormatDate(base);
            ProjectPrice(a, core);
            EXPECT_EQ(core.Price, reference::ProjectedPrice(a, ref))
                << Where(selected) << " from " << FormatDate(base);
        }
    }
}

TEST_P(RandomAccounts, PlanFiguresMatch) {
    const Account& a = account();
    struct Entry {
        const char* sale;
        const char* fmv;
        const char* exercise;
        const char* sell;
    };
    // The entries are picked by grant number modulo three, so grant 1 takes the second, grant 2
    // the third and grant 3 the first. They exercise more than they sell (100 and 60), the same
    // (250 and 250) and less (80 and 120), because the reference form branches on that comparison.
    // The first leaves the fair market value empty.
    static constexpr Entry kEntries[] = {
        {"31.25", "", "100", "60"}, {"4.5", "40", "250", "250"}, {"18", "12", "80", "120"}};
    // The exercise whose options are given back while it is adjusted.
    std::int16_t adjusted = 0;
    // The walk follows the date list until link 0 and stops at the first exercise. If there is
    // none, adjusted stays 0 and the adjusting runs below are skipped.
    for (std::int16_t i = a.FirstTrans; i != 0 && adjusted == 0; i = a.Transactions[static_cast<std::size_t>(i)].NextByDate)
        if (a.Transactions[static_cast<std::size_t>(i)].Kind == TransKind::Exercise) adjusted = i;

    for (std::size_t k = 0; k < dates_.size(); k += 5) {
        const DateSerial d = dates_[k];
        Account rated = a;
        // The rates of the plan's date are loaded beforehand because the reference recalculation
        // takes the account as const and uses whatever rates it holds.
        ApplyRatesInForce(rated, SelectRatesAt(rated, d));
        // With the adjusting flag set, the options of this exercise are added back to the
        // exercisable counts. If 500 are vested and 300 exercised, 100 of them by this exercise,
        // the label shows 500 - 300 + 100 = 300.
        rated.CurrentTrans = adjusted;
        for (bool view : {false, true}) {
            for (bool adjusting : {false, true}) {
                // This leaves at most three runs for each date: plain, adjusting and viewed.
                // Adjusting is not combined with view mode.
                if (adjusting && (view || adjusted == 0)) continue;
                ExercisePlanFigures core = NewExercisePlanFigures(rated);
                ExercisePlanFigures ref = NewExercisePlanFigures(rated);
                // Each grant planned in turn, so that the totals gather them all.
                for (int g = 1; g <= rated.GrantCount(); ++g) {
                    const Entry& e = kEntries[static_cast<std::size_t>(g) % std::size(kEntries)];
                    PlanEntries entries;
                    entries.ExerciseDate = d;
                    entries.PlanGrant = static_cast<std::int16_t>(g);
                    entries.SalePrice = e.sale;
                    entries.FMV = e.fmv;
                    entries.NumToExer = e.exercise;
                    entries.NumToSell = e.sell;
                    // AllEntered is required here: outside view mode, the reference form covers
                    // only a window with every entry made.
                    entries.EntryFlags = EntryFlag::AllEntered | (adjusting ? EntryFlag::AdjustingBit : 0);
                    entries.ViewMode = view;
                    // The reference form mirrors Recalculate for the argument 2 only; another
                    // value would have nothing to be compared with.
                    Recalculate(rated, entries, core, 2);
                    reference::RecalculatePlan(rated, entries, ref);
                    const std::string where = Where(d) + " grant " + std::to_string(g) +
                                              (view ? " viewed" : "") + (adjusting ? " adjusting" : "");
                    EXPECT_TRUE(core.ExercisePlans == ref.ExercisePlans) << where;
                    EXPECT_TRUE(core.Labels == ref.Labels)
                        << where << ": " << core.Labels.NumVested << "/" << ref.Labels.NumVested << ", "
                        << core.Labels.NumVestedAll << "/" << ref.Labels.NumVestedAll << ", "
                        << core.Labels.GrantPrice << "/" << ref.Labels.GrantPrice;
                }
            }
        }
    }
}

TEST_P(RandomAccounts, SummaryMatchesForEveryChoice) {
    const Account& a = account();
    ExpectSameSummary(CoreSummary(a, 0, 0), reference::ComputeSummary(a, 0, 0), "all grants, all years");
    for (int g = 1; g <= a.GrantCount(); ++g)
        ExpectSameSummary(CoreSummary(a, g, 0), reference::ComputeSummary(a, g, 0),
                          "grant " + std::to_string(g) + ", all years");
    for (const std::string& listed : SummaryYears(a)) {
        const int year = std::stoi(listed);
        ExpectSameSummary(CoreSummary(a, 0, year), reference::ComputeSummary(a, 0, year),
                          "all grants, " + listed);
        // One grant is tried for each year, changing with the year so that the choices vary. With
        // three grants, 1996 gives 1 + 1996 % 3 = 2, 1997 gives 3 and 1998 gives 1. The account
        // must hold at least one grant.
        const int g = 1 + year % a.GrantCount();
        ExpectSameSummary(CoreSummary(a, g, year), reference::ComputeSummary(a, g, year),
                          "grant " + std::to_string(g) + ", " + listed);
    }
}

TEST_P(RandomAccounts, ExportMatches) {
    // An export goes through the tax and broker records and changes rates as it meets them. This
    // copy lets the test check that the account's own current rates are the same afterwards.
    const Account before = account();
    const std::optional<std::string> core = ExportText(session_);
    ASSERT_TRUE(core.has_value());
    const std::string ref = reference::ExportText(session_);
    EXPECT_TRUE(*core == ref) << FirstDifference(*core, ref);
    EXPECT_TRUE(account().CurrentRates == before.CurrentRates);
    ExpectSameExercisePriceFactors(session_);
}

TEST_P(RandomAccounts, GraphDataMatches) {
    const std::optional<GraphData> core = BuildGraphData(session_, 480.0);
    ASSERT_TRUE(core.has_value());
    ExpectSameGraph(*core, reference::BuildGraphData(session_, 480.0));
}

// The figures asked for again after each change, on the same account, so
// that whatever the core keeps between two calls must follow every change.
TEST_P(RandomAccounts, FiguresFollowEveryChange) {
    Account& a = account();
    const Currency price = Currency::FromRaw(287500);
    // Round 0 checks the account as built; the eight rounds after it each follow one more change,
    // and the changes add up.
    for (int change = 0; change <= 8; ++change) {
        if (change > 0) {
            builder_->ChangeOne();
            // A fatal failure inside ChangeOne returns only from ChangeOne, so the test has to
            // look for it and stop by itself.
            if (HasFatalFailure()) return;
        }
        // The file is read again in every round. The fixture's file_ still holds the bytes from
        // before the changes, while its first record number follows the live session.
        const reference::WorkFileOnDisk file(session_);
        // The starting date moves with the round: change 4 starts at index 1 and takes 1, 10, 19
        // and so on. Three rounds in a row thus cover different dates.
        for (std::size_t k = change % 3; k < dates_.size(); k += 9) {
            const DateSerial d = dates_[k];
            const std::string where = Where(d) + " after change " + std::to_string(change);
            const int n = a.GrantCount();
            EXPECT_EQ(ExercisableShares(a, 1, n, d), reference::ExercisableShares(a, 1, n, d)) << where;
            const float growth = selection().GrowthRate;
            EXPECT_EQ(Bits(PriceFactor(a, d, dates_.back(), growth)),
                      Bits(reference::PriceFactor(a, d, dates_.back(), growth)))
                << where;
            // The copy must be taken before RefreshReturns, which works on the live account and
            // leaves its rates there. The next date then starts from those rates and has to
            // replace them.
            Account ref = a;
            const Returns c = RefreshReturns(a, 1, n, price, d);
            EXPECT_TRUE(c == reference::ComputeReturns(file, ref, 1, n, price, d)) << where;
            ExpectSameRates(a, ref, where);
        }
        ExpectSameSummary(CoreSummary(a, 0, 0), reference::ComputeSummary(a, 0, 0),
                          "after change " + std::to_string(change));
    }
}

// Range leaves out its end value, so the + 1 makes the seeds run from 1 to 100.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomAccounts, ::testing::Range<std::uint64_t>(1, kSeeds + 1));

// ---- The medium account --------------------------------------------------------------------

class MediumAccount : public ::testing::Test {
protected:
    // The account is built once and shared by the tests of this suite. A test that calls anything
    // that changes the account must do so on a copy, or the tests after it would start from other
    // data.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        prompt_ = new ScriptedPrompt;
        session_ = new Session(*prompt_);
        session_->work.WorkFileDir = dir_->path().string();
        const large_account::AccountShape shape = large_account::MediumShape();
        session_->SetToday(large_account::BenchmarkToday(shape));
        ASSERT_TRUE(large_account::BuildThroughCore(*session_, large_account::PlanAccount(shape)));
        // The export takes its starting rates from the selected date, so this must be set before
        // the tests run.
        session_->selection.Date = session_->startup.Today;
        session_->selection.Grant = -1;
    }
    static void TearDownTestSuite() {
        // The order is the reverse of the setup: the work file is discarded while the session
        // exists, the session goes before the prompt it was constructed with, and the folder goes
        // last.
        DiscardWorkFile(*session_);
        delete session_;
        delete prompt_;
        delete dir_;
    }
    static Account& account() { return session_->account; }

    static TempDir* dir_;
    static ScriptedPrompt* prompt_;
    static Session* session_;
};

TempDir* MediumAccount::dir_ = nullptr;
ScriptedPrompt* MediumAccount::prompt_ = nullptr;
Session* MediumAccount::session_ = nullptr;

TEST_F(MediumAccount, RefreshFiguresMatchOnThreeDates) {
    const Account& a = account();
    const DateSerial today = session_->startup.Today;
    // The head of the date list is the earliest record. The account must not be empty, since a
    // link of 0 means that there is no record.
    const DateSerial first = a.Transactions[static_cast<std::size_t>(a.FirstTrans)].TransDate;
    // The midpoint is rounded down to a whole day: with a first date of 30000 and today at 35001,
    // 32500.5 becomes 32500.
    for (DateSerial d : {today, std::floor((first + today) / 2), first + 800}) {
        // All grants are checked, then grant 7 alone, which the medium account must therefore
        // have. The cast gives both pairs the same type, which the braced list needs.
        for (const auto& [lo, hi] : {std::pair{1, static_cast<int>(a.GrantCount())}, std::pair{7, 7}}) {
            EXPECT_EQ(ExercisableShares(a, lo, hi, d), reference::ExercisableShares(a, lo, hi, d)) << Where(d);
            Account core = a;
            Account ref = a;
            const Currency price = Currency::FromWhole(25);
            EXPECT_TRUE(RefreshReturns(core, lo, hi, price, d) ==
                        reference::ComputeReturns(reference::WorkFileOnDisk(*session_), ref, lo, hi, price, d))
                << Where(d);
            ExpectSameRates(core, ref, Where(d));
        }
    }
}

TEST_F(MediumAccount, SummaryExportAndGraphMatch) {
    const Account& a = account();
    ExpectSameSummary(CoreSummary(a, 0, 0), reference::ComputeSummary(a, 0, 0), "all grants, all years");
    const std::optional<std::string> core = ExportText(*session_);
    ASSERT_TRUE(core.has_value());
    const std::string ref = reference::ExportText(*session_);
    EXPECT_TRUE(*core == ref) << FirstDifference(*core, ref);
    ExpectSameExercisePriceFactors(*session_);
    // The reference form uses the height only as the divisor of the hit tolerance, so both sides
    // must be given the same value.
    const std::optional<GraphData> graph = BuildGraphData(*session_, 700.0);
    ASSERT_TRUE(graph.has_value());
    ExpectSameGraph(*graph, reference::BuildGraphData(*session_, 700.0));
}

}  // namespace
}  // namespace vestora::testing
