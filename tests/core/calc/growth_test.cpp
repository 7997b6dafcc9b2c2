/*
 * Checks how a price typed on one date is carried to another date by yearly growth and by splits.
 * SetTypedPrice stores the price together with the selection's date as the base, and ProjectPrice
 * then works out Price for whatever date the selection has moved to. PriceFactor is also called
 * directly, to check the multiplier before it is rounded into a Currency. The tests build a fresh
 * account and selection with AccountBuilder, so no base price or split leaks from one table row
 * into the next.
 */
#include "calc/growth.h"

#include "support/account_builder.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::FailureOf;
using testing::Money;

// Base price 100.00 typed on base; then the date moves to selected.
Currency Projected(AccountBuilder& b, DateSerial base, DateSerial selected, float rate,
                   double basePrice = 100) {
    Selection& s = b.selection;
    s.Date = base;
    // Must run while Date is still the base date, because the typed price takes its base date from
    // the selection. Moving Date first would leave nothing to project across.
    SetTypedPrice(s, Money(basePrice));
    s.GrowthRate = rate;
    s.Date = selected;
    ProjectPrice(b.account, s);
    return s.Price;
}

TEST(ProjectPrice, WholeYearsCompoundTheRestGrowsLinearly) {
    struct Case { const char* name; float rate; int days; double expected; };
    const Case cases[] = {
        {"547 days forward at 10 %", 0.1f, 547, 115.4849},
        {"365 days backward at 10 %", 0.1f, -365, 90.9091},
        {"1,461 days forward: four years and one day", 0.1f, 1461, 146.4501},
        {"364 days forward: no whole year", 0.1f, 364, 109.9726},
        {"two years forward", 0.1f, 730, 121},
        {"547 days backward", 0.1f, -547, 86.5914},
        {"same date", 0.1f, 0, 100},
        {"negative rate forward", -0.2f, 365, 80},
        {"negative rate backward", -0.2f, -365, 125},
        {"no growth", 0, 1000, 100},
        {"no growth backward", 0, -1000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        // A year is a fixed 365 days, not a calendar year: from this date 1,461 days reach
        // 03/15/2000, exactly four calendar years, yet they count as four years and one day.
        const DateSerial base = Date(3, 15, 1996);
        EXPECT_EQ(Projected(b, base, base + c.days, c.rate), Money(c.expected));
    }
}

TEST(PriceFactor, IsASingleFloat) {
    AccountBuilder b;
    const float rate = 0.1f;
    const DateSerial d = Date(1, 1, 1996);
    // The later date comes first in the argument list, then the date the price is known at. This
    // comparison allows a few units in the last place, since the order of the float operations may
    // differ; the two below must match exactly.
    EXPECT_FLOAT_EQ(PriceFactor(b.account, d + 547, d, rate), 1.1f * (1 + 0.1f * 182 / 365));
    EXPECT_EQ(PriceFactor(b.account, d - 365, d, rate), 1 / 1.1f);
    EXPECT_EQ(PriceFactor(b.account, d, d, rate), 1.0f);
}

TEST(PriceFactor, WorkedFormulas) {
    // Whole 365-day years compound, the rest of the days grows linearly.
    struct Case { const char* name; float rate; int days; double factor; };
    const Case cases[] = {
        {"547 days: one year and 182 days", 0.1f, 547, 1.1 * (1 + 0.1 * 182 / 365)},
        {"365 days backward", 0.1f, -365, 1 / 1.1},
        {"1,461 days: four years and one day", 0.1f, 1461,
         1.1 * 1.1 * 1.1 * 1.1 * (1 + 0.1 / 365)},
        {"364 days: no whole year", 0.1f, 364, 1 + 0.1 * 364 / 365},
        {"-20 % forward", -0.2f, 365, 0.8},
        {"-20 % backward", -0.2f, -365, 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        const DateSerial from = Date(1, 1, 1996);
        // The expected factors are worked out in double, so the tolerance covers the rounding of a
        // float rate such as 0.1f.
        EXPECT_NEAR(PriceFactor(b.account, from + c.days, from, c.rate), c.factor, 1e-6);
    }
}

// The rate is zero, so splits alone move the price. Both ends of the span count: a split on the
// base date or on the selected date applies, whichever way the projection runs. Forward multiplies
// by before / after, so a 3-for-2 gives 100 * 2 / 3 = 66.6667; backward uses the inverse, so a
// 2-for-1 gives 200.
TEST(ProjectPrice, SplitsBetweenTheDates) {
    struct Case {
        const char* name;
        int split;  // days from the base date
        float before, after;
        int selected;
        double expected;
    };
    const Case cases[] = {
        {"forward across a 2-for-1", 10, 1, 2, 20, 50},
        {"forward, not yet at the split", 10, 1, 2, 5, 100},
        {"forward onto the split date", 10, 1, 2, 10, 50},
        {"split on the base date, forward", 0, 1, 2, 20, 50},
        {"split on the base and selected date counts once", 0, 1, 2, 0, 50},
        {"forward across a 3-for-2", 10, 2, 3, 20, 66.6667},
        {"backward across a 2-for-1", -10, 1, 2, -20, 200},
        {"backward onto the split date", -20, 1, 2, -20, 200},
        {"backward, split before the selected date", -30, 1, 2, -20, 100},
        {"backward, split on the base date", 0, 1, 2, -5, 200},
        {"backward, split after the base date", 1, 1, 2, -5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        const DateSerial base = Date(3, 15, 1996);
        // Every record lies before the base date in the backward cases.
        b.Grant({.GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000)});
        b.Split(base + c.split, c.before, c.after);
        EXPECT_EQ(Projected(b, base, base + c.selected, 0), Money(c.expected));
    }
}

TEST(ProjectPrice, GrowthAndSplitTogether) {
    AccountBuilder b;
    const DateSerial base = Date(3, 15, 1996);
    // Forward, 115.4849 is halved to 57.7425; backward, 86.5914 is doubled to 173.1828. The second
    // call types 100 anew on the later date, so it does not start from the first result.
    b.Split(base + 100, 1, 2);
    EXPECT_EQ(Projected(b, base, base + 547, 0.1f), Money(57.7425));
    EXPECT_EQ(Projected(b, base + 547, base, 0.1f), Money(173.1828));
}

TEST(SetTypedPrice, BecomesTheBaseOfTheProjection) {
    AccountBuilder b;
    const Account& a = b.account;
    Selection& s = b.selection;
    const DateSerial d = Date(7, 4, 1997);
    s.Date = d;
    s.GrowthRate = 0.1f;
    SetTypedPrice(s, Money(25));
    EXPECT_EQ(s.Price, Money(25));
    EXPECT_EQ(s.BasePrice, Money(25));
    EXPECT_EQ(s.BasePriceDate, d);

    // Each projection starts from BasePrice, not from the last Price: 25 * 1.1 = 27.5, then 25 *
    // 1.2 = 30. Compounding on the shown price would give 33 instead, and going back to the base
    // date would not return 25.
    s.Date = d + 365;
    ProjectPrice(a, s);
    EXPECT_EQ(s.Price, Money(27.5));
    s.GrowthRate = 0.2f;  // a new rate projects from the same base
    ProjectPrice(a, s);
    EXPECT_EQ(s.Price, Money(30));
    EXPECT_EQ(s.BasePrice, Money(25));
    s.Date = d;
    ProjectPrice(a, s);
    EXPECT_EQ(s.Price, Money(25));
}

TEST(ProjectPrice, FailuresKeepTheCurrentPrice) {
    struct Case { const char* name; float rate; int days; double base; CalcError::Kind kind; };
    // 1.1 to the power 1000 is about 2.5e41, past the float limit of about 3.4e38. 9e14 * 1.1 =
    // 9.9e14 passes the Currency limit of about 9.22e14. At -100 % a year back divides by 1 - 1 =
    // 0.
    const Case cases[] = {
        {"a factor beyond the float range", 0.1f, 1000 * 365, 100, CalcError::Kind::Overflow},
        {"a price beyond the Currency range", 0.1f, 365, 9e14, CalcError::Kind::Overflow},
        {"backward at -100 %", -1, -400, 100, CalcError::Kind::DivisionByZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        const Account& a = b.account;
        Selection& s = b.selection;
        const DateSerial base = Date(1, 1, 1900);
        s.Date = base;
        SetTypedPrice(s, Money(c.base));
        s.GrowthRate = c.rate;
        s.Date = base + c.days;
        EXPECT_EQ(FailureOf([&] { ProjectPrice(a, s); }), c.kind);
        // The price must be written only after the whole calculation has succeeded, so a failed
        // projection leaves the typed price showing.
        EXPECT_EQ(s.Price, Money(c.base));
    }
}

}  // namespace
}  // namespace vestora
