/*
 * Turns dates, amounts and typed numbers into values and text under one set of rounding rules.
 * Dates pass through a pair of day-count conversions, shifted by a fixed epoch. Fixed formats
 * first build a Decimal, which FixedText rounds and lays out; the plain number form skips it and
 * writes its digits through AppendShortest. Numbers that do not fit leave through ThrowOverflow,
 * so callers see a CalcError and not an infinity. The functions keep no state between calls and
 * need no order.
 */
#include "values.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vestora {

// ---- Calculation failures -------------------------------------------------

namespace {
// Other leaves the switch and shares the last return with values outside the enumeration, so the
// result is never null.
const char* KindText(CalcError::Kind kind) {
    switch (kind) {
        case CalcError::Kind::Overflow: return "Overflow";
        case CalcError::Kind::DivisionByZero: return "Division by zero";
        case CalcError::Kind::OutOfMemory: return "Out of memory";
        case CalcError::Kind::PrintingFailed: return "Printing failed";
        case CalcError::Kind::Other: break;
    }
    return "Error";
}
}  // namespace

// An empty detail is replaced by the text of the kind, so what() is never blank.
CalcError::CalcError(Kind kind, std::string detail)
    : std::runtime_error(detail.empty() ? KindText(kind) : detail), kind_(kind) {}

void ThrowOverflow() { throw CalcError(CalcError::Kind::Overflow); }
void ThrowDivisionByZero() { throw CalcError(CalcError::Kind::DivisionByZero); }

double CheckFinite(double x) {
    if (!std::isfinite(x)) ThrowOverflow();
    return x;
}

// ---- Dates ------------------------------------------------------------------

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (month 1..12).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of the counted year.
    y -= m <= 2;
    // Division in C++ truncates towards zero; taking 399 off a negative year makes it round down,
    // so yoe stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. March becomes month 0 and February 11; the -3 is added in unsigned
    // arithmetic, which wraps round to the right small number. For 30 December: (153 * 9 + 2) / 5
    // + 29 = 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days, and 719468 days lie between 1 March of year 0 and 1
    // January 1970.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same years starting in March.
YMD CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365, or the last day of a leap year would fall
    // into the next one. Day 1460, a 29 February, gives (1460 - 1) / 365 = 3, where 1460 / 365
    // would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year they were moved out of.
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Known when the program is compiled: a date made while other files' globals
// are being set up (before this file's) must not see an epoch of 0.
constexpr std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
static_assert(kEpochDays == -25569);
constexpr DateSerial kMinSerial = -657434;   // 1/1/100
constexpr DateSerial kMaxSerial = 2958465;   // 12/31/9999
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must come before the table is read, as month - 1 is the index.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

DateSerial DateSerialFromYMD(int year, int month, int day) {
    std::int64_t y = year;
    std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
    // Whole years in the month offset, rounded down for negative ones too. Month 14 has offset 13:
    // one year on, February. Month 0 has offset -1: one year back, and the next line turns the
    // offset into 11, December.
    y += m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    m0 -= (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12)) * 12;
    const std::int64_t first = DaysFromCivil(y, static_cast<unsigned>(m0 + 1), 1);
    // The day is added as a plain count from the first of the month, so day 0 is the last day of
    // the month before and day 32 of January is 1 February.
    return static_cast<DateSerial>(first - kEpochDays + (static_cast<std::int64_t>(day) - 1));
}

// The floor matters before day 0: -0.5 belongs to day -1, 29 December 1899, where a bare cast
// would give day 0. The serial must be finite for the cast to be defined.
YMD YMDFromDateSerial(DateSerial serial) {
    return CivilFromDays(static_cast<std::int64_t>(std::floor(serial)) + kEpochDays);
}

int Weekday(DateSerial serial) {
    // Day 0 was a Saturday.
    const std::int64_t d = static_cast<std::int64_t>(std::floor(serial));
    // The remainder of a negative number is negative, so 7 is added and the remainder taken again.
    // Day 0 gives 6 + 1 = 7, Saturday; day -8 gives -2, then 5, then 6, Friday.
    return static_cast<int>(((d + 6) % 7 + 7) % 7) + 1;
}

bool IsValidDateSerial(DateSerial serial) {
    return std::isfinite(serial) && serial == std::floor(serial) && serial >= kMinSerial &&
           serial <= kMaxSerial;
}

// ---- Whole numbers ------------------------------------------------------------

double RoundHalfEven(double x) { return detail::NearestEven(x); }

std::int32_t ToLong(double x) {
    // NaN would pass the range test below, since both comparisons are false for it, and reach the
    // cast.
    if (!std::isfinite(x)) ThrowOverflow();
    const double r = detail::NearestEven(x);
    // The range is tested on the rounded value: 2147483647.4 is accepted, while 2147483647.5
    // rounds to the even 2147483648 and throws.
    if (r < -2147483648.0 || r > 2147483647.0) ThrowOverflow();
    return static_cast<std::int32_t>(r);
}

std::int16_t ToInteger(double x) {
    if (!std::isfinite(x)) ThrowOverflow();
    const double r = detail::NearestEven(x);
    // Also after rounding: 32767.5 becomes 32768 and throws, but -32768.5 becomes -32768 and fits.
    if (r < -32768.0 || r > 32767.0) ThrowOverflow();
    return static_cast<std::int16_t>(r);
}

// ---- The leading-number rule ---------------------------------------------

namespace {
// Reads up to the first character that is no digit in the radix; without any digit the result is
// 0. The sum is a double, so a long text grows instead of wrapping round: "FF" gives 15 * 16 + 15
// = 255.
double ReadRadix(std::string_view s, int radix) {
    double value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // Stops at 8 and 9 in an octal number: "18" reads 1.
        if (digit >= radix) break;
        value = value * radix + digit;
    }
    return CheckFinite(value);
}
}  // namespace

double LeadingNumber(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    // Blanks go first, so the code below need not expect them inside a number: "1 234" reads 1234.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);

    // The prefix counts only at the very start; with a sign before it the text has no leading
    // digits and reads 0.
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') return ReadRadix(std::string_view(s).substr(2), 16);
        if (s[1] == 'O' || s[1] == 'o') return ReadRadix(std::string_view(s).substr(2), 8);
        return 0;
    }

    std::string number;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number.push_back(s[i++]);
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') { number.push_back(c); digits = true; }
        else if (c == '.' && !point) { number.push_back(c); point = true; }
        else break;
    }
    // A lone sign or point is no number.
    if (!digits) return 0;
    // The exponent is collected apart and joined only if it has digits, so "5E" reads 5. Its
    // letter is always written as "e", because strtod does not know "D": "1D3" is passed on as
    // "1e3" and gives 1000.
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
        bool expDigits = false;
        for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
            exponent.push_back(s[j]);
            expDigits = true;
        }
        if (expDigits) number += exponent;
    }
    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr);
    // strtod returns an infinity for a number too large, which becomes the overflow error here.
    return CheckFinite(value);
}

// ---- Display formats --------------------------------------------------------

namespace {

// A decimal number as digits and the power of ten of the first digit's place
// plus one: digits "12345" with point 2 is 12.345.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading zeros unless the value is 0
    // Zero or negative for a value below 1: 0.05 is digits "5" with point -1.
    int point = 0;
};

Decimal DecimalOfRaw(std::int64_t raw, int scaleDigits) {
    Decimal d;
    d.negative = raw < 0;
    // Negated in 128 bits, because the lowest 64-bit value has no positive counterpart in 64 bits.
    unsigned __int128 mag = raw < 0 ? static_cast<unsigned __int128>(-(static_cast<__int128>(raw)))
                                    : static_cast<unsigned __int128>(raw);
    std::string rev;
    // Runs at least once, so that 0 gives the digit "0" and not an empty text.
    do {
        rev.push_back(static_cast<char>('0' + static_cast<int>(mag % 10)));
        mag /= 10;
    } while (mag != 0);
    d.digits.assign(rev.rbegin(), rev.rend());
    // Raw 12345 with 4 scale digits has 5 digits, so point is 1: 1.2345.
    d.point = static_cast<int>(d.digits.size()) - scaleDigits;
    return d;
}

// Rounds to the significant digits first, which hides the binary error before FixedText rounds
// again. 1.005 is stored slightly below that value; with 15 digits it is 1.005 once more, and two
// decimals give 1.01.
Decimal DecimalOfDouble(double value, int significant) {
    Decimal d;
    if (!std::isfinite(value)) ThrowOverflow();
    if (value == 0) {
        d.digits = "0";
        d.point = 1;
        return d;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, value);
    const char* p = buf;
    if (*p == '-') { d.negative = true; ++p; }
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    d.point = exponent + 1;
    return d;
}

// Rounds to `decimals` places, halves away from zero, and writes the fixed
// form with between minDecimals and decimals places (trailing zeros beyond
// minDecimals dropped).
std::string FixedText(Decimal d, int decimals, int minDecimals) {
    // Digit at place index k (0 = first digit) has value position point-1-k.
    const int keep = d.point + decimals;  // number of digits kept
    std::string kept;
    bool roundUp = false;
    // The first digit lies beyond the place that decides the rounding, so nothing can round up.
    if (keep < 0) {
        kept = "";
    } else {
        for (int k = 0; k < keep; ++k)
            kept.push_back(k < static_cast<int>(d.digits.size()) ? d.digits[k] : '0');
        if (keep < static_cast<int>(d.digits.size())) roundUp = d.digits[keep] >= '5';
    }
    int point = d.point;
    // Carries through the nines. 9.995 to two decimals keeps "999", which turns into "000"; a 1
    // goes in front and the point moves on, giving 10.00.
    if (roundUp) {
        int k = static_cast<int>(kept.size()) - 1;
        while (k >= 0 && kept[k] == '9') kept[k--] = '0';
        if (k >= 0) ++kept[k];
        else { kept.insert(kept.begin(), '1'); ++point; }
    }
    // Now kept holds the digits down to `decimals` places, first digit at point.
    std::string intPart, fracPart;
    const int total = point + decimals;
    std::string all = kept;
    if (static_cast<int>(all.size()) < total) all.append(total - all.size(), '0');
    if (point > 0) {
        intPart = all.substr(0, point);
        fracPart = all.substr(point);
    } else {
        intPart = "0";
        fracPart = std::string(-point, '0') + all;
        // A value too small to keep a digit has more zeros here than places: 0.0004 with two
        // decimals gives "000", cut to "00".
        fracPart = fracPart.substr(0, decimals);
    }
    if (static_cast<int>(fracPart.size()) < decimals) fracPart.append(decimals - fracPart.size(), '0');
    // Strip leading zeros of the integer part.
    std::size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    while (static_cast<int>(fracPart.size()) > minDecimals && fracPart.back() == '0') fracPart.pop_back();
    // Judged after rounding, so that -0.004 with two decimals shows "0.00" without a sign.
    const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
    std::string out = (d.negative && !zero) ? "-" : "";
    out += intPart;
    if (!fracPart.empty()) out += "." + fracPart;
    return out;
}

// ---- The plain number form, straight into a text --------------------------------

// The shortest fixed form of the decimal digits[0, n) (no leading zeros
// unless it is "0") whose first digit stands at place point: no exponent, no
// trailing zeros, every digit kept.
void AppendShortest(std::string& out, bool negative, const char* digits, int n, int point) {
    while (n > 1 && digits[n - 1] == '0') --n;
    // Returns before the sign is written, so no "-0" appears.
    if (n == 1 && digits[0] == '0') {
        out += '0';
        return;
    }
    if (negative) out += '-';
    // Digits "15" give 1500 with point 4, 1.5 with point 1, 0.15 with point 0 and 0.015 with point
    // -1.
    if (point > 0) {
        const int whole = std::min(n, point);
        out.append(digits, static_cast<std::size_t>(whole));
        if (point > n) out.append(static_cast<std::size_t>(point - n), '0');
        if (n > point) {
            out += '.';
            out.append(digits + point, static_cast<std::size_t>(n - point));
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, static_cast<std::size_t>(n));
    }
}

// significant digits of value, as "%.*e" rounds them.
void AppendShortestOfDouble(std::string& out, double value, int significant) {
    if (!std::isfinite(value)) ThrowOverflow();
    if (value == 0) {
        out += '0';
        return;
    }
    char buf[64];
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    // Room for 32 significant digits; the callers ask for 15 and 7.
    char digits[32];
    int n = 0;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[n++] = *p;
    int exponent = 0;
    if (p < r.ptr && *p == 'e') {
        ++p;
        // from_chars accepts a minus sign but no plus sign, which to_chars writes for exponents
        // from 0 up.
        if (*p == '+') ++p;
        std::from_chars(p, r.ptr, exponent);
    }
    AppendShortest(out, negative, digits, n, exponent + 1);
}

void AppendPadded(std::string& out, int v, int width) {
    // The sign counts towards the width here: -5 at width 4 is "-005".
    if (v < 0) {
        char buf[16];
        out.append(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%0*d", width, v)));
        return;
    }
    char buf[16];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    const int len = static_cast<int>(r.ptr - buf);
    if (len < width) out.append(static_cast<std::size_t>(width - len), '0');
    out.append(buf, static_cast<std::size_t>(len));
}

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string Four(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", v);
    return buf;
}

constexpr std::array<const char*, 7> kDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames{"January", "February", "March",     "April",
                                                  "May",     "June",     "July",      "August",
                                                  "September", "October", "November", "December"};
}  // namespace

std::string FormatAmount(Currency value) { return FixedText(DecimalOfRaw(value.raw(), 4), 2, 2); }
std::string FormatAmount(double value) { return FixedText(DecimalOfDouble(value, 15), 2, 2); }
std::string FormatPrice(Currency value) { return FixedText(DecimalOfRaw(value.raw(), 4), 3, 2); }
std::string FormatPrice(double value) { return FixedText(DecimalOfDouble(value, 15), 3, 2); }
// Four places are all a Currency holds, so nothing is rounded; only zeros after the second decimal
// are dropped.
std::string FormatStoredAmount(Currency value) { return FixedText(DecimalOfRaw(value.raw(), 4), 4, 2); }

std::string FormatDate(DateSerial serial) {
    std::string out;
    AppendDate(out, serial);
    return out;
}

void AppendDate(std::string& out, DateSerial serial) {
    const YMD d = YMDFromDateSerial(serial);
    AppendPadded(out, d.month, 2);
    out += '/';
    AppendPadded(out, d.day, 2);
    out += '/';
    AppendPadded(out, d.year, 4);
}

std::string FormatDateShortMonth(DateSerial serial) {
    const YMD d = YMDFromDateSerial(serial);
    return std::to_string(d.month) + "/" + Two(d.day) + "/" + Four(d.year);
}

std::string FormatDateNoZeros(DateSerial serial) {
    const YMD d = YMDFromDateSerial(serial);
    return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year);
}

std::string FormatLongDate(DateSerial serial) {
    const YMD d = YMDFromDateSerial(serial);
    // Weekday and YMDFromDateSerial both round the serial down, so the day name fits the date even
    // with a fraction: 0.5 is Saturday, 30 December 1899.
    return std::string(kDayNames[Weekday(serial) - 1]) + ", " + Two(d.day) + " " +
           kMonthNames[d.month - 1] + " " + Four(d.year);
}

std::string PlainNumber(double value) {
    std::string out;
    AppendPlainNumber(out, value);
    return out;
}
std::string PlainNumber(float value) {
    std::string out;
    AppendPlainNumber(out, value);
    return out;
}
std::string PlainNumber(Currency value) {
    std::string out;
    AppendPlainNumber(out, value);
    return out;
}

void AppendPlainNumber(std::string& out, double value) { AppendShortestOfDouble(out, value, 15); }
// The float is widened exactly, which brings out its error: 0.1f becomes 0.10000000149. Seven
// digits bring back 0.1.
void AppendPlainNumber(std::string& out, float value) { AppendShortestOfDouble(out, value, 7); }

void AppendPlainNumber(std::string& out, Currency value) {
    const std::int64_t raw = value.raw();
    // Subtracting in unsigned arithmetic gives the right magnitude for Currency::Min() too, where
    // negating the signed value would overflow.
    const std::uint64_t mag = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, mag);
    const int n = static_cast<int>(r.ptr - digits);
    // The last four digits are decimals: raw 25000 has point 1 and gives 2.5, raw 5 has point -3
    // and gives 0.0005.
    AppendShortest(out, raw < 0, digits, n, n - 4);
}

// Removes spaces only, not tabs or line ends; a text of nothing but spaces becomes empty.
std::string TrimRight(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TrimLeft(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

}  // namespace vestora
