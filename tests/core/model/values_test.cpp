/*
 * Checks the value types the calculations rest on: dates as whole day serials, money as a 64-bit
 * count of ten-thousandths, and conversions between numbers and text. Two rounding rules meet
 * here: conversions to Currency and to whole numbers round halves to even, while the amount and
 * price formats round them away from zero. Results that don't fit must throw a CalcError. Text
 * written by FormatStoredAmount has to survive the way back through LeadingNumber and
 * Currency::FromDouble.
 */
#include "model/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vestora {
namespace {

TEST(DateSerial, KnownDates) {
    // Weekdays run from 1 for Sunday to 7 for Saturday. 1900 has no 29 February, so 1 March is 2 +
    // 31 + 28 = 61. Dates before day 0 have negative serials and must convert back as well.
    struct Row { int y, m, d; double serial; int weekday; } rows[] = {
        {1899, 12, 30, 0, 7},      {1899, 12, 31, 1, 1},      {1900, 1, 1, 2, 2},
        {1900, 3, 1, 61, 5},       {1993, 1, 1, 33970, 6},    {2000, 2, 29, 36585, 3},
        {9999, 12, 31, 2958465, 6}, {100, 1, 1, -657434, 6},  {2026, 12, 22, 46378, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.y) + "-" + std::to_string(r.m) + "-" + std::to_string(r.d));
        EXPECT_EQ(DateSerialFromYMD(r.y, r.m, r.d), r.serial);
        const YMD back = YMDFromDateSerial(r.serial);
        EXPECT_EQ(back.year, r.y);
        EXPECT_EQ(back.month, r.m);
        EXPECT_EQ(back.day, r.d);
        EXPECT_EQ(Weekday(r.serial), r.weekday);
    }
}

// Out-of-range months and days carry into the neighbouring period. Month 0 is the December before,
// so month -11 of 1993 is January 1992, and day 0 is the last day of the previous month.
TEST(DateSerial, MonthAndDayRollOver) {
    EXPECT_EQ(DateSerialFromYMD(1993, 13, 1), DateSerialFromYMD(1994, 1, 1));
    EXPECT_EQ(DateSerialFromYMD(1993, 0, 1), DateSerialFromYMD(1992, 12, 1));
    EXPECT_EQ(DateSerialFromYMD(1993, -11, 1), DateSerialFromYMD(1992, 1, 1));
    EXPECT_EQ(DateSerialFromYMD(1993, 1, 32), DateSerialFromYMD(1993, 2, 1));
    EXPECT_EQ(DateSerialFromYMD(1993, 3, 0), DateSerialFromYMD(1993, 2, 28));
}

TEST(DateSerial, Validity) {
    // Both limits are themselves valid: 1 January 100 and 31 December 9999. A fraction of a day is
    // refused, not rounded.
    EXPECT_TRUE(IsValidDateSerial(-657434));
    EXPECT_TRUE(IsValidDateSerial(2958465));
    EXPECT_FALSE(IsValidDateSerial(-657435));
    EXPECT_FALSE(IsValidDateSerial(2958466));
    EXPECT_FALSE(IsValidDateSerial(0.5));
    EXPECT_FALSE(IsValidDateSerial(std::nan("")));
    EXPECT_FALSE(IsValidDateSerial(std::numeric_limits<double>::infinity()));
}

TEST(Currency, FromDoubleRoundsToFourDecimalsHalfEven) {
    // The value is scaled by 10,000 and then rounded: 0.03125 gives 312.5 and goes down to 312,
    // 0.09375 gives 937.5 and goes up to 938. In the last row the product falls between two
    // doubles, which are 1024 apart at that size, so raw ends in 9664 instead of 0000.
    struct Row { double in; std::int64_t raw; } rows[] = {
        {1.23456, 12346}, {-1.23456, -12346}, {0.03125, 312}, {0.09375, 938},
        {2.5, 25000},     {1e-9, 0},          {922337203685477.0, 9223372036854769664},
    };
    for (const Row& r : rows) EXPECT_EQ(Currency::FromDouble(r.in).raw(), r.raw) << r.in;
}

// The inline rounding must be std::nearbyint's, halves and signs included.
TEST(Currency, FromDoubleRoundsAsNearbyint) {
    const double edges[] = {0.0, -0.0, 0.00005, -0.00005, 0.00015, -0.00025, 0.49999999999999994,
                            1.00005, 2.5e-5, 4503599627370495.5 / 10000, 4503599627370497.0 / 10000,
                            9007199254740993.0 / 10000, 922337203685477.5, -922337203685477.5};
    // Scales exactly as the tested code is expected to, so any error in the product is the same on
    // both sides and only the rounding is compared. std::nearbyint follows the current rounding
    // mode, which is half to even by default.
    const auto expected = [](double v) { return static_cast<std::int64_t>(std::nearbyint(v * 10000.0)); };
    for (const double v : edges) EXPECT_EQ(Currency::FromDouble(v).raw(), expected(v)) << v;
    // The fixed seed makes a failing run repeatable.
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> money(-1e6, 1e6);
    std::uniform_int_distribution<std::int64_t> halves(-2000000000, 2000000000);
    for (int i = 0; i < 20000; ++i) {
        const double v = money(random);
        EXPECT_EQ(Currency::FromDouble(v).raw(), expected(v)) << v;
        // Exact halves of the fourth decimal, where rounding to even shows.
        const double h = (static_cast<double>(halves(random)) + 0.5) / 10000;
        EXPECT_EQ(Currency::FromDouble(h).raw(), expected(h)) << h;
    }
    // The result is negative zero, which compares equal to 0.0, so only the sign bit can show that
    // the sign was kept.
    EXPECT_TRUE(std::signbit(detail::NearestEven(-0.4)));
    EXPECT_EQ(detail::NearestEven(-2.5), -2.0);
    EXPECT_EQ(detail::NearestEven(3.5), 4.0);
    // Doubles this large have no fraction and must pass through unchanged, without a detour
    // through an integer type.
    EXPECT_EQ(detail::NearestEven(1e300), 1e300);
}

TEST(Currency, OverflowIsAnErrorNeverAWrap) {
    // True only for a CalcError of kind Overflow; another kind counts as a failure, and an
    // exception of another type escapes and fails the test.
    const auto overflows = [](auto f) {
        try { f(); } catch (const CalcError& e) { return e.kind() == CalcError::Kind::Overflow; }
        return false;
    };
    // The nearest double is 922337203685477.625, whose scaled value rounds to 2^63, one more than
    // the largest raw value.
    EXPECT_TRUE(overflows([] { Currency::FromDouble(922337203685477.5808); }));
    EXPECT_TRUE(overflows([] { Currency::FromDouble(1e300); }));
    EXPECT_TRUE(overflows([] { Currency::FromDouble(std::nan("")); }));
    EXPECT_TRUE(overflows([] { Currency::FromDouble(-std::numeric_limits<double>::infinity()); }));
    EXPECT_TRUE(overflows([] { return Currency::Max() + Currency::FromRaw(1); }));
    EXPECT_TRUE(overflows([] { return Currency::Min() - Currency::FromRaw(1); }));
    // The negative range reaches one ten-thousandth further than the positive one, so the negated
    // minimum has no counterpart.
    EXPECT_TRUE(overflows([] { return -Currency::Min(); }));
    EXPECT_TRUE(overflows([] { return Currency::FromWhole(1000000) * 1000000000; }));
    EXPECT_TRUE(overflows([] { return Currency::FromWhole(922337203685478); }));
    EXPECT_EQ((Currency::Max() - Currency::Max()).raw(), 0);
    EXPECT_EQ((Currency::FromWhole(3) * -4).raw(), -120000);
}

// The range is checked after rounding: 2147483647.4 becomes 2147483647 and fits, while
// 2147483647.5 goes to the even 2147483648 and throws.
TEST(WholeNumbers, HalvesToEvenAndRange) {
    struct Row { double in; std::int32_t out; } rows[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {12.7, 13},
        {2147483647.4, 2147483647}, {-2147483648.5, -2147483648},
    };
    for (const Row& r : rows) EXPECT_EQ(ToLong(r.in), r.out) << r.in;
    EXPECT_THROW(ToLong(2147483647.5), CalcError);
    EXPECT_THROW(ToLong(-2147483648.6), CalcError);
    EXPECT_THROW(ToLong(std::nan("")), CalcError);
    EXPECT_EQ(ToInteger(32767.4), 32767);
    EXPECT_THROW(ToInteger(32767.5), CalcError);
    EXPECT_THROW(ToInteger(-32769), CalcError);
}

// Reads the longest numeric start of the text and ignores the rest, giving 0 if there is none.
// Blanks, tabs and line ends are skipped even between digits, but a comma ends the number, so
// 1,000 reads as 1. An exponent without digits is dropped, and &O19 stops at the 9, which is not
// octal.
TEST(LeadingNumber, Rule) {
    struct Row { const char* text; double value; } rows[] = {
        {"", 0},           {"abc", 0},        {"25", 25},          {"  2 5 ", 25},
        {"\t1\n2", 12},    {"-3.5", -3.5},    {"+4", 4},           {".5", 0.5},
        {"-.5", -0.5},     {"1.2.3", 1.2},    {"12abc", 12},       {"1E3", 1000},
        {"1e-2", 0.01},    {"2D2", 200},      {"1E", 1},           {"1E+", 1},
        {"E5", 0},         {"--5", 0},        {"-", 0},            {".", 0},
        {"&H1F", 31},      {"&hff", 255},     {"&O17", 15},        {"&O19", 1},
        {"&HG", 0},        {"&", 0},          {"& H10", 16},       {"1,000", 1},
        {"3\r4", 3},       {"0.0575", 0.0575},
    };
    for (const Row& r : rows) EXPECT_EQ(LeadingNumber(r.text), r.value) << '"' << r.text << '"';
    // A number too large for a double throws instead of becoming infinity or 0.
    EXPECT_THROW(LeadingNumber("1E400"), CalcError);
    EXPECT_THROW(LeadingNumber("-1D999"), CalcError);
}

TEST(Formats, AmountsAndPrices) {
    // stored: as many decimals as the amount has, two to four, so that the
    // text reads back to the same amount.
    struct Row { std::int64_t raw; const char* amount; const char* price; const char* stored; } rows[] = {
        {0, "0.00", "0.00", "0.00"},
        {250000, "25.00", "25.00", "25.00"},
        {50630, "5.06", "5.063", "5.063"},
        {50625, "5.06", "5.063", "5.0625"},       // halves away from zero
        {50650, "5.07", "5.065", "5.065"},
        {-50650, "-5.07", "-5.065", "-5.065"},
        {-49, "0.00", "-0.005", "-0.0049"},        // no minus sign on a zero
        {-50, "-0.01", "-0.005", "-0.005"},
        {-4, "0.00", "0.00", "-0.0004"},
        {99995, "10.00", "10.00", "9.9995"},
        {118880, "11.89", "11.888", "11.888"},
        {123456, "12.35", "12.346", "12.3456"},
        {3232000, "323.20", "323.20", "323.20"},
        {INT64_MAX, "922337203685477.58", "922337203685477.581", "922337203685477.5807"},
        {INT64_MIN, "-922337203685477.58", "-922337203685477.581", "-922337203685477.5808"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FormatAmount(Currency::FromRaw(r.raw)), r.amount) << r.raw;
        EXPECT_EQ(FormatPrice(Currency::FromRaw(r.raw)), r.price) << r.raw;
        EXPECT_EQ(FormatStoredAmount(Currency::FromRaw(r.raw)), r.stored) << r.raw;
        // Leaves out the two extreme rows: a double can't hold their last digits, and the rounded
        // value would overflow on the way back.
        if (r.raw > INT64_MIN / 2 && r.raw < INT64_MAX / 2) {
            EXPECT_EQ(Currency::FromDouble(LeadingNumber(r.stored)), Currency::FromRaw(r.raw)) << r.raw;
        }
    }
    // Rounded in one step: going through 115.485 first would give 115.49.
    EXPECT_EQ(FormatAmount(115.4849), "115.48");
    EXPECT_EQ(FormatPrice(115.4849), "115.485");
    EXPECT_EQ(FormatAmount(0.125), "0.13");
    EXPECT_EQ(FormatAmount(-1e-20), "0.00");
    // Beyond the range of Currency, so the overload for doubles can't convert to it first.
    EXPECT_EQ(FormatAmount(1e20), "100000000000000000000.00");
}

// The short-month form drops only the month's zero and keeps the day's. Years are padded to four
// digits, so year 100 prints as 0100.
TEST(Formats, Dates) {
    const DateSerial d = DateSerialFromYMD(1993, 1, 5);
    EXPECT_EQ(FormatDate(d), "01/05/1993");
    EXPECT_EQ(FormatDateShortMonth(d), "1/05/1993");
    EXPECT_EQ(FormatDateNoZeros(d), "1/5/1993");
    EXPECT_EQ(FormatLongDate(d), "Tuesday, 05 January 1993");
    EXPECT_EQ(FormatDate(DateSerialFromYMD(100, 1, 1)), "01/01/0100");
    EXPECT_EQ(FormatLongDate(DateSerialFromYMD(2026, 12, 22)), "Tuesday, 22 December 2026");
}

TEST(Formats, PlainNumber) {
    EXPECT_EQ(PlainNumber(0.28f * 100), "28");
    EXPECT_EQ(PlainNumber(static_cast<float>(0.0575f * 100)), "5.75");
    EXPECT_EQ(PlainNumber(0.1f), "0.1");          // 7 significant digits hide the float's tail
    EXPECT_EQ(PlainNumber(0.1 + 0.2), "0.3");     // 15 for a double
    EXPECT_EQ(PlainNumber(-2.5), "-2.5");
    EXPECT_EQ(PlainNumber(0.0), "0");
    EXPECT_EQ(PlainNumber(1e16), "10000000000000000");
    EXPECT_EQ(PlainNumber(1.5e-7), "0.00000015");
    // The float actually holds 123456792; cutting to 7 significant digits and filling up with
    // zeros gives this text. No size switches to an exponent in these cases.
    EXPECT_EQ(PlainNumber(123456789.0f), "123456800");
    EXPECT_EQ(PlainNumber(Currency::FromRaw(12300)), "1.23");
    EXPECT_EQ(PlainNumber(Currency::FromRaw(-5)), "-0.0005");
    EXPECT_EQ(PlainNumber(Currency::FromRaw(0)), "0");
}

}  // namespace
}  // namespace vestora
