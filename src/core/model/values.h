// Value types shared by every part of the core: date serials, Currency,
// the display formats, the leading-number rule and the calculation errors.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vestora {

// ---- Calculation failures -------------------------------------------------

// A run-time failure of a calculation. Windows catch it and report it with
// FormErrorMessage; it never turns into an infinity, a NaN or a wrapped value.
class CalcError : public std::runtime_error {
public:
    enum class Kind { Overflow, DivisionByZero, OutOfMemory, PrintingFailed, Other };
    explicit CalcError(Kind kind, std::string detail = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

[[noreturn]] [[gnu::cold]] void ThrowOverflow();
[[noreturn]] [[gnu::cold]] void ThrowDivisionByZero();

// Returns x when it is finite, otherwise throws an overflow error.
double CheckFinite(double x);

// ---- Dates ------------------------------------------------------------------

// Whole days counted from 30 December 1899 (day 0).
using DateSerial = double;

struct YMD {
    int year = 0;
    int month = 0;
    int day = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Gregorian date to serial; the month may lie outside 1..12 and the day
// outside the month, they roll over as a calendar would.
DateSerial DateSerialFromYMD(int year, int month, int day);
// Serial to Gregorian date; the serial is truncated towards minus infinity.
YMD YMDFromDateSerial(DateSerial serial);
// 1 = Sunday ... 7 = Saturday.
int Weekday(DateSerial serial);
// True for a finite whole-day serial in the years 100 to 9999.
bool IsValidDateSerial(DateSerial serial);

// ---- Currency ---------------------------------------------------------------

namespace detail {

// The nearest whole number, halves to the even neighbour: std::nearbyint in
// the round-to-nearest mode the program always runs in, without its library
// call. From 2^52 on every double is whole; below it, adding 2^52 leaves no
// fraction bits, so the sum is rounded once, to even, and the subtraction is
// exact. The sign is put back so that -0.4 gives -0, as nearbyint does.
inline double NearestEven(double x) {
    constexpr double kTwo52 = 4503599627370496.0;
    const double a = std::fabs(x);
    if (!(a < kTwo52)) return x;
    return std::copysign((a + kTwo52) - kTwo52, x);
}

}  // namespace detail

// A 64-bit integer scaled by 10,000. Every operation that would leave the
// range throws an overflow error.
class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    // Rounds to four decimals, halves to the even neighbour; NaN, infinity or
    // out of range throws an overflow error.
    static Currency FromDouble(double value) {
        const double scaled = value * static_cast<double>(kScale);
        // 2^63 is exact in a double; the range is [-2^63, 2^63). The one test
        // also refuses NaN and infinity, for which both comparisons are false.
        // Rounding cannot leave the range: from 2^52 on every double is
        // already whole, and below it the result stays below 2^52 + 1.
        constexpr double kLimit = 9223372036854775808.0;
        if (!(scaled < kLimit && scaled >= -kLimit)) [[unlikely]]
            ThrowOverflow();
        return FromRaw(static_cast<std::int64_t>(detail::NearestEven(scaled)));
    }
    static Currency FromWhole(std::int64_t units) {
        std::int64_t raw;
        if (__builtin_mul_overflow(units, kScale, &raw)) ThrowOverflow();
        return FromRaw(raw);
    }

    constexpr std::int64_t raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / kScale; }

    // Inline, as they run in every walk of the figures; an overflow throws.
    Currency operator+(Currency other) const {
        std::int64_t raw;
        if (__builtin_add_overflow(raw_, other.raw_, &raw)) ThrowOverflow();
        return FromRaw(raw);
    }
    Currency operator-(Currency other) const {
        std::int64_t raw;
        if (__builtin_sub_overflow(raw_, other.raw_, &raw)) ThrowOverflow();
        return FromRaw(raw);
    }
    Currency operator-() const { return Currency() - *this; }
    Currency operator*(std::int64_t count) const {
        std::int64_t raw;
        if (__builtin_mul_overflow(raw_, count, &raw)) ThrowOverflow();
        return FromRaw(raw);
    }
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }

    friend constexpr bool operator==(Currency a, Currency b) { return a.raw_ == b.raw_; }
    friend constexpr auto operator<=>(Currency a, Currency b) { return a.raw_ <=> b.raw_; }

    static constexpr Currency Max() { return FromRaw(INT64_MAX); }
    static constexpr Currency Min() { return FromRaw(INT64_MIN); }

private:
    std::int64_t raw_ = 0;
};

// ---- Whole numbers ------------------------------------------------------------

// To a 32-bit integer, halves to the even neighbour; out of range or not finite
// throws an overflow error.
std::int32_t ToLong(double x);
// To a 16-bit integer, halves to the even neighbour; out of range throws.
std::int16_t ToInteger(double x);
// Halves to the even neighbour, kept as a double (no range check).
double RoundHalfEven(double x);

// ---- The leading-number rule ---------------------------------------------

// Reads the leading number of a typed text: blanks, tabs and line feeds are
// ignored wherever they stand; an optional sign, digits with one decimal point
// and an exponent with "E" or "D"; "&H" and "&O" whole numbers. A text with no
// leading number reads 0. A number too large for a double throws overflow.
double LeadingNumber(std::string_view text);

// ---- Display formats --------------------------------------------------------

// "#0.00": at least one integer digit and exactly two decimals, halves away
// from zero; no minus sign on a value that rounds to zero.
std::string FormatAmount(Currency value);
std::string FormatAmount(double value);
// "#0.00#": two or three decimals, the third shown when it is not 0.
std::string FormatPrice(Currency value);
std::string FormatPrice(double value);
// "#0.00##": a stored amount shown back as stored, with as many decimals as
// it has (two to four), so that reading the text gives the same amount.
std::string FormatStoredAmount(Currency value);
// "mm/dd/yyyy"
std::string FormatDate(DateSerial serial);
// "m/dd/yyyy"
std::string FormatDateShortMonth(DateSerial serial);
// month/day/year without leading zeros ("1/5/1993"), as the grant window shows.
std::string FormatDateNoZeros(DateSerial serial);
// "dddd, dd mmmm yyyy" with English day and month names.
std::string FormatLongDate(DateSerial serial);
// The plain number form: the shortest decimal, no exponent, no trailing zeros,
// a minus sign when negative. Single precision is first rounded to 7
// significant digits, double precision to 15.
std::string PlainNumber(double value);
std::string PlainNumber(float value);
std::string PlainNumber(Currency value);
// The same texts appended to out, without a string of their own, for the
// reports that write many thousands of them.
void AppendPlainNumber(std::string& out, double value);
void AppendPlainNumber(std::string& out, float value);
void AppendPlainNumber(std::string& out, Currency value);
void AppendDate(std::string& out, DateSerial serial);  // FormatDate's text

// Text helpers used across the core.
std::string TrimRight(std::string_view text);
std::string TrimLeft(std::string_view text);

}  // namespace vestora
