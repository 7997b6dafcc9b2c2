/*
 * Checks how grants, splits and exercises turn into vested, exercised and exercisable counts at a
 * given date, with attention to rounding, date boundaries and failures. An AccountBuilder records
 * the transactions, and the calculation functions then read its account for a range of grant
 * numbers, both ends included. Dates decide the result: a split multiplies what was granted or
 * exercised on or before its day, and a grant past its final exercise date adds nothing. Tables
 * that vary the account build a new one for each case, so that no case sees another's records.
 * Failures are compared by their CalcError kind.
 */
#include "calc/vesting.h"

#include "support/account_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::FailureOf;
using testing::GrantTerms;

// The expected values are those of floor(x + 0.5): 2.5 gives floor(3.0) = 3, -1.5 gives
// floor(-1.0) = -1 and -1.6 gives floor(-1.1) = -2. Rounding away from zero would turn -1.5 into
// -2, and rounding to even would turn 2.5 into 2.
TEST(RoundToLong, HalvesGoUp) {
    struct Case { double x; std::int32_t expected; };
    const Case cases[] = {
        {0, 0}, {0.4999999, 0}, {0.5, 1}, {1.5, 2}, {2.5, 3}, {151.5, 152},
        {-0.5, 0}, {-1.5, -1}, {-1.6, -2}, {2147483647.4, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundToLong(c.x), c.expected) << c.x;
}

// The range applies to the rounded value: 2147483647.4 still fits in the test above, while
// 2147483647.5 goes up to one more than 32 bits hold. NaN makes every ordered comparison false, so
// a check for "too small or too large" alone would let it through.
TEST(RoundToLong, OutOfRangeIsOverflow) {
    for (double x : {2147483647.5, -2147483649.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(FailureOf([&] { RoundToLong(x); }), CalcError::Kind::Overflow) << x;
}

// A month counts only once its day of the month is reached. From 01/31 to 03/30 the months differ
// by 2, but 30 is below 31, so the result is 1. The same rule gives 0 - 1 = -1 for 01/30/1993, one
// day before the start.
TEST(MonthsElapsed, CountsWholeMonthsByDayOfMonth) {
    struct Case { DateSerial from, to; int expected; };
    const Case cases[] = {
        {Date(1, 31, 1993), Date(2, 28, 1993), 0},
        {Date(1, 31, 1993), Date(3, 31, 1993), 2},
        {Date(1, 31, 1993), Date(3, 30, 1993), 1},
        {Date(1, 31, 1993), Date(1, 30, 1994), 11},
        {Date(1, 31, 1993), Date(1, 31, 1994), 12},
        {Date(2, 28, 1993), Date(2, 28, 1994), 12},
        {Date(1, 31, 1993), Date(1, 31, 1993), 0},
        {Date(1, 31, 1993), Date(12, 31, 1992), -1},
        {Date(1, 31, 1993), Date(1, 30, 1993), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthsElapsed(c.from, c.to), c.expected) << FormatDate(c.to);
}

// The 1,000-option grant of 01/15/1992 with a 2-for-1 split on 06/01/1993 and
// 200 options exercised on 03/01/1993.
class WorkedExample : public ::testing::Test {
protected:
    void SetUp() override {
        b.Grant({.GrantDate = Date(1, 15, 1992), .FinalExerciseDate = Date(1, 15, 2002)});
        // The split is entered ahead of the exercise although it is dated three months after it.
        // The 200 exercised must still double, because the dates count and not the order of entry.
        b.Split(Date(6, 1, 1993), 1, 2);
        b.Exercise(1, Date(3, 1, 1993), 200);
    }
    AccountBuilder b;
};

TEST_F(WorkedExample, CountsAtEachDate) {
    // On 02/01/1994, 24 whole months have passed: 25 % after the wait and 25 % for one more period
    // make 500, doubled by the split to 1,000. The 200 exercised double to 400, which leaves 600.
    // After the final exercise date both counts fall to 0, so their difference does not turn
    // negative.
    struct Case { const char* name; DateSerial at; std::int32_t vested, exercised; };
    const Case cases[] = {
        {"worked example", Date(2, 1, 1994), 1000, 400},
        {"before the grant", Date(1, 14, 1992), 0, 0},
        {"day before the wait ends", Date(1, 14, 1993), 0, 0},
        {"wait ends", Date(1, 15, 1993), 250, 0},
        {"day before the exercise", Date(2, 28, 1993), 250, 0},
        {"on the exercise date", Date(3, 1, 1993), 250, 200},
        {"on the split date", Date(6, 1, 1993), 500, 400},
        {"final exercise date, capped at the whole grant", Date(1, 15, 2002), 2000, 400},
        {"day after the final exercise date", Date(1, 16, 2002), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VestedShares(b.account, 1, 1, c.at), c.vested);
        EXPECT_EQ(ExercisedShares(b.account, 1, 1, c.at), c.exercised);
        EXPECT_EQ(ExercisableShares(b.account, 1, 1, c.at), c.vested - c.exercised);
    }
}

TEST(VestedShares, VestingSchedules) {
    struct Case {
        const char* name;
        GrantTerms terms;
        DateSerial at;
        std::int32_t expected;
    };
    // Terms a case leaves out keep their defaults, which the first cases show as 25 % of 1,000
    // after 12 months. With 0.4f at the start, three more periods by 01/31/1997 make 1.15, which
    // is cut to 1. A wait of 11.5 is met by 12 whole months.
    const DateSerial d93 = Date(1, 31, 1993);
    const Case cases[] = {
        {"wait by day of month, not yet", {.GrantDate = d93, .FinalExerciseDate = Date(1, 1, 2010)},
         Date(1, 30, 1994), 0},
        {"wait by day of month, reached", {.GrantDate = d93, .FinalExerciseDate = Date(1, 1, 2010)},
         Date(1, 31, 1994), 250},
        {"wait from the end of February",
         {.GrantDate = Date(2, 28, 1993), .FinalExerciseDate = Date(1, 1, 2010)},
         Date(2, 28, 1994), 250},
        {"one later period", {.GrantDate = d93, .FinalExerciseDate = Date(1, 1, 2010)},
         Date(1, 31, 1995), 500},
        {"overshoot capped at 100 %",
         {.GrantDate = d93, .FinalExerciseDate = Date(1, 1, 2010), .InitialPercent = 0.4f},
         Date(1, 31, 1997), 1000},
        {"fractional wait",
         {.GrantDate = d93, .FinalExerciseDate = Date(1, 1, 2010), .InitialWait = 11.5f},
         Date(1, 31, 1994), 250},
        // 0.9f + 0.1f is just below 1 in double precision but exactly 1 as a
        // float, so the whole quantity vests rather than 99,999,998.
        {"fraction that rounds to exactly 1",
         {.GrantDate = d93, .FinalExerciseDate = Date(1, 1, 2010), .Quantity = 100000000,
          .InitialPercent = 0.9f, .VestingRate = 0.1f},
         Date(1, 31, 1995), 100000000},
        {"vest at once, no wait",
         {.GrantDate = d93, .FinalExerciseDate = Date(1, 1, 2010), .Quantity = 101,
          .InitialPercent = 1, .InitialWait = 0},
         d93, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        b.Grant(c.terms);
        EXPECT_EQ(VestedShares(b.account, 1, 1, c.at), c.expected);
    }
}

TEST(VestedShares, SplitsMoveTheCounts) {
    const DateSerial grant = Date(3, 1, 1995);
    // Everything vests on the grant date, so only the split can change the count. The odd quantity
    // makes the 3-for-2 split land on a half, 101 x 1.5 = 151.5.
    const GrantTerms allAtOnce{.GrantDate = grant, .FinalExerciseDate = Date(3, 1, 2005),
                               .Quantity = 101, .InitialPercent = 1, .InitialWait = 0};
    struct Case { const char* name; DateSerial split; float before, after; DateSerial at; std::int32_t expected; };
    // A split counts from the grant date to the date asked for, both included. The two cases that
    // stay at 101 lie one day outside, on 02/28/1995 and on 06/02/1995.
    const Case cases[] = {
        {"3-for-2 of 101 rounds 151.5 up", Date(6, 1, 1995), 2, 3, Date(7, 1, 1995), 152},
        {"split on the grant date counts", grant, 1, 2, grant, 202},
        {"split on the date asked for counts", Date(6, 1, 1995), 1, 2, Date(6, 1, 1995), 202},
        {"split after the date asked for does not", Date(6, 2, 1995), 1, 2, Date(6, 1, 1995), 101},
        {"split before the grant does not", Date(2, 28, 1995), 1, 2, Date(6, 1, 1995), 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        b.Grant(allAtOnce);
        b.Split(c.split, c.before, c.after);
        EXPECT_EQ(VestedShares(b.account, 1, 1, c.at), c.expected);
    }
}

TEST(VestedShares, RangeOfGrants) {
    AccountBuilder b;
    const GrantTerms live{.GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000),
                          .Quantity = 100, .InitialPercent = 1, .InitialWait = 0};
    GrantTerms expired = live;
    // This grant ends a year before the date asked for, so its 1,000 options and its 50 exercised
    // must both drop out. Dropping only the vested side would leave 110 - 56 = 54 exercisable
    // instead of 104.
    expired.FinalExerciseDate = Date(1, 1, 1994);
    expired.Quantity = 1000;
    b.Grant(live);
    b.Grant(expired);
    GrantTerms third = live;
    third.Quantity = 10;
    b.Grant(third);
    b.Exercise(1, Date(1, 1, 1991), 5);
    b.Exercise(2, Date(1, 1, 1991), 50);
    b.Exercise(3, Date(1, 1, 1991), 1);
    const DateSerial at = Date(1, 1, 1995);

    EXPECT_EQ(VestedShares(b.account, 1, 3, at), 110);
    EXPECT_EQ(ExercisedShares(b.account, 1, 3, at), 6);
    EXPECT_EQ(ExercisableShares(b.account, 1, 3, at), 104);
    EXPECT_EQ(ExercisableShares(b.account, 2, 2, at), 0);
    EXPECT_EQ(ExercisableShares(b.account, 1, 3, Date(1, 1, 1993)), 1110 - 56);
    // A range whose first grant number is above its last is empty and gives 0, not a failure.
    EXPECT_EQ(VestedShares(b.account, 3, 1, at), 0);
    EXPECT_EQ(ExercisedShares(b.account, 3, 1, at), 0);
}

TEST(VestedShares, ExpiredGrantAnywhereInTheRange) {
    // Grants of 100 and 10 options (5 and 1 exercised) stay live; a grant of
    // 1,000 (50 exercised) has expired, wherever it stands in the range.
    struct Case { const char* name; int expiredAt; };
    const Case cases[] = {{"first", 1}, {"middle", 2}, {"last", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        const std::int32_t liveQuantity[] = {100, 10};
        const std::int32_t liveExercised[] = {5, 1};
        int live = 0;
        for (int g = 1; g <= 3; ++g) {
            GrantTerms t{.GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000),
                         .InitialPercent = 1, .InitialWait = 0};
            std::int32_t exercised = 50;
            if (g == c.expiredAt) {
                t.Quantity = 1000;
                t.FinalExerciseDate = Date(1, 1, 1994);
            } else {
                // The index moves on only for live grants, so with the expired one in the middle,
                // grants 1 and 3 get 100 and 10. The quantity must be read before the increment on
                // the next line, or the two arrays fall out of step.
                t.Quantity = liveQuantity[live];
                exercised = liveExercised[live++];
            }
            b.Grant(t);
            b.Exercise(static_cast<std::int16_t>(g), Date(1, 1, 1991), exercised);
        }
        const DateSerial at = Date(1, 1, 1995);
        EXPECT_EQ(VestedShares(b.account, 1, 3, at), 110);
        EXPECT_EQ(ExercisedShares(b.account, 1, 3, at), 6);
        EXPECT_EQ(ExercisableShares(b.account, 1, 3, at), 104);
        EXPECT_EQ(ExercisableShares(b.account, c.expiredAt, c.expiredAt, at), 0);
    }
}

TEST(VestedShares, TotalIsASingleFloat) {
    // Beyond 16,777,216 a single-precision total loses units.
    AccountBuilder b;
    // 16,777,216 is 2 to the power 24, and a float has 24 significant bits. The sum 16,777,217
    // lies halfway between two floats and rounds back to the even one, so the second grant
    // disappears from the total although it gives 1 when asked for alone.
    const GrantTerms big{.GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000),
                         .Quantity = 16777216, .InitialPercent = 1, .InitialWait = 0};
    GrantTerms one = big;
    one.Quantity = 1;
    b.Grant(big);
    b.Grant(one);
    EXPECT_EQ(VestedShares(b.account, 1, 2, Date(1, 1, 1995)), 16777216);
    EXPECT_EQ(VestedShares(b.account, 2, 2, Date(1, 1, 1995)), 1);
}

TEST(VestedShares, Failures) {
    struct Case { const char* name; GrantTerms terms; int grants; float splitAfter; CalcError::Kind kind; };
    const GrantTerms noPeriod{.GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000),
                              .VestingPeriod = 0};
    GrantTerms huge{.GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000),
                    .Quantity = 2000000000, .InitialPercent = 1, .InitialWait = 0};
    // By 1995 the wait is over, so the period of 0 is divided by. In the other two cases
    // 2,000,000,000 fits by itself, but doubled by a split or added to a second grant it is
    // 4,000,000,000, above the limit of 2,147,483,647.
    const Case cases[] = {
        {"vesting period 0 once the wait has passed", noPeriod, 1, 0,
         CalcError::Kind::DivisionByZero},
        {"a split count beyond 32 bits", huge, 1, 2, CalcError::Kind::Overflow},
        {"a total beyond 32 bits", huge, 2, 0, CalcError::Kind::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        for (int i = 0; i < c.grants; ++i) b.Grant(c.terms);
        // A splitAfter of 0 in the table means that the case has no split.
        if (c.splitAfter != 0) b.Split(Date(1, 1, 1991), 1, c.splitAfter);
        EXPECT_EQ(FailureOf([&] { VestedShares(b.account, 1, c.grants, Date(1, 1, 1995)); }),
                  c.kind);
    }
}

TEST(VestedShares, ZeroPeriodFailsOnlyOnceTheWaitHasPassed) {
    AccountBuilder b;
    b.Grant({.GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000),
             .VestingPeriod = 0});
    // Expiry and the wait are settled before the period is divided by, so both of these dates give
    // 0. On 01/01/1991 the 12 months are just complete, and the division fails even though no time
    // beyond the wait has passed.
    EXPECT_EQ(VestedShares(b.account, 1, 1, Date(12, 31, 1990)), 0);
    EXPECT_EQ(VestedShares(b.account, 1, 1, Date(1, 2, 2000)), 0);  // expired
    EXPECT_EQ(FailureOf([&] { ExercisableShares(b.account, 1, 1, Date(1, 1, 1991)); }),
              CalcError::Kind::DivisionByZero);
}

TEST(ExercisedShares, ExercisesAndSplits) {
    struct Case { const char* name; DateSerial exercise, split, at; std::int32_t expected; };
    const DateSerial d = Date(5, 10, 1996);
    const Case cases[] = {
        {"exercise on the date asked for counts", d, 0, d, 30},
        {"exercise after the date asked for does not", d + 1, 0, d, 0},
        {"split on the exercise date multiplies it", d, d, d + 10, 60},
        {"split between exercise and date asked for", d, d + 5, d + 10, 60},
        {"split after the date asked for does not", d, d + 11, d + 10, 30},
        {"split before the exercise does not", d, d - 1, d + 10, 30},
        {"exercise on the grant date counts", Date(1, 1, 1995), 0, d, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005)});
        // Serial 0 in the split column means no split. Otherwise the 30 double to 60 only when the
        // split lies between the exercise and the date asked for, both days included.
        if (c.split != 0) b.Split(c.split, 1, 2);
        b.Exercise(1, c.exercise, 30);
        EXPECT_EQ(ExercisedShares(b.account, 1, 1, c.at), c.expected);
    }
}

TEST(ExercisedShares, EachExerciseRoundsHalvesToEven) {
    // A 1-for-2 reverse split halves every exercise: 0 + 0.5 -> 0, 0 + 0.5 -> 0,
    // 0 + 2.5 -> 2. Halves up would give 5; one rounding of the sum, 4.
    AccountBuilder b;
    b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005)});
    b.Exercise(1, Date(2, 1, 1996), 1);
    b.Exercise(1, Date(3, 1, 1996), 1);
    b.Exercise(1, Date(4, 1, 1996), 5);
    // The factor is 1 / 2 = 0.5 and reaches all three exercises, which are dated earlier. Rounding
    // as RoundToLong does would run 0.5 to 1, 1.5 to 2 and 4.5 to 5, so the two kinds of rounding
    // must not be exchanged.
    b.Split(Date(5, 1, 1996), 2, 1);
    EXPECT_EQ(ExercisedShares(b.account, 1, 1, Date(6, 1, 1996)), 2);
}

TEST(ShareSplitFactor, ProductOfSplitsBothEndsIncluded) {
    AccountBuilder empty;
    EXPECT_EQ(ShareSplitFactor(empty.account, 0, 100000), 1.0f);

    AccountBuilder b;
    b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005)});
    b.Split(Date(2, 1, 1996), 2, 3);
    b.Split(Date(3, 1, 1996), 2, 3);
    b.Split(Date(3, 1, 1996), 1, 2);
    struct Case { DateSerial from, to; float expected; };
    // Both splits of 03/01/1996 count, so the third factor is 1.5 x 2 = 3 and the whole span, from
    // the second case on, reaches 1.5 x 1.5 x 2 = 4.5. These values are exact in binary, which
    // allows a plain comparison.
    const Case cases[] = {
        {Date(1, 1, 1995), Date(1, 31, 1996), 1},
        {Date(2, 1, 1996), Date(2, 1, 1996), 1.5f},
        {Date(2, 2, 1996), Date(3, 1, 1996), 3},
        {Date(1, 1, 1995), Date(1, 1, 2000), 4.5f},
        {Date(3, 2, 1996), Date(1, 1, 2000), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareSplitFactor(b.account, c.from, c.to), c.expected)
            << FormatDate(c.from) << " to " << FormatDate(c.to);
}

// Each 3e38 fits in a float, whose largest value is about 3.4e38, but the product of 9e76 does
// not. Plain float arithmetic would carry on with infinity.
TEST(ShareSplitFactor, RunawayFactorIsOverflowNotInfinity) {
    AccountBuilder b;
    b.Split(Date(1, 1, 1996), 1, 3e38f);
    b.Split(Date(1, 2, 1996), 1, 3e38f);
    EXPECT_EQ(FailureOf([&] { ShareSplitFactor(b.account, 0, Date(1, 1, 2000)); }),
              CalcError::Kind::Overflow);
}

}  // namespace
}  // namespace vestora
