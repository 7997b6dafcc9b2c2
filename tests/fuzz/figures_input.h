// The input of the figures' fuzz target, shared by the target, its replay and
// the seed generator: a few settings, then records to add, move, change and
// delete, each field a fixed number of bytes. Any bytes read as an input:
// past the end every field reads 0, and every value is mapped into what the
// windows accept, so that each input is an account a person could have typed.
//
//   settings  today (date), answers (u8: bit 0 answers Yes to questions),
//             the graph window's width and height (u8 each), then eight
//             texts: the selected date, the growth rate, the price box, the
//             plan's sale price, fair market value, number to exercise and
//             to sell, and the date to find
//   text      a length (u8, taken modulo 25), then that many characters;
//             each byte outside kTextAlphabet stands for one inside it
//   ops       up to kMaxOps of: an op byte (modulo kOpCount), its fields
//
//   date      u16: a day from 01/01/1900, or from 0xFFF8 up one of
//             kExtremeDates (the first and last days of the years allowed)
//   money     u32 v, u8 scale: v hundredths (scale 0), v ten-thousandths (1),
//             v times 10,000 whole units (2), or v ten-thousandths below the
//             largest amount (3); never negative, as the price boxes take
//             no minus sign
//   rate      u16: hundredths of a percent, 0 to 100 %
//   count     u32, below 2^31
//   months    u16: sixteenths of a month
//   ratio     u16: a split's number, never 0; from 0x8000 up, 64ths
#pragma once

#include "model/values.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestora::fuzz {

// What the date, price, growth and number boxes take: digits, the full stop,
// the colon, the minus sign, "/" and a blank. Letters never reach a box, so
// a "nan" or "inf" in a text the core shows is always the core's own.
inline constexpr std::string_view kTextAlphabet = "0123456789.:-/ ";
inline constexpr std::size_t kMaxTextLength = 24;
inline constexpr int kMaxOps = 256;

namespace FiguresOp {
inline constexpr int Grant = 0;     // date, final (u16 days after), count, money, rate, months, rate, months, u8 name
inline constexpr int Exercise = 1;  // u8 grant, date, count exercised, count kept, money sale, money fmv
inline constexpr int Split = 2;     // date, ratio before, ratio after
inline constexpr int Tax = 3;       // date, 8 rates (4 withheld, 4 estimated)
inline constexpr int Broker = 4;    // date, money flat, u16 thousandths per share, u8 name
inline constexpr int Price = 5;     // date, money
inline constexpr int Delete = 6;    // u16 pick
inline constexpr int Move = 7;      // u16 pick, date
inline constexpr int Change = 8;    // u16 pick, u32 field (high half) and value
// An exercise recorded through the exercise window, with its checks: u8
// grant, date, count to exercise (taken modulo the exercisable count + 1),
// count to sell (modulo that + 1), money sale, money fmv.
inline constexpr int Window = 9;
inline constexpr int kOpCount = 10;
}  // namespace FiguresOp

inline constexpr std::uint16_t kFirstExtremeDate = 0xFFF8;

inline DateSerial DateOfCode(std::uint16_t v) {
    if (v < kFirstExtremeDate) return DateSerialFromYMD(1900, 1, 1) + v;
    static const DateSerial kExtremeDates[] = {
        DateSerialFromYMD(100, 1, 1),   DateSerialFromYMD(100, 1, 2),    DateSerialFromYMD(9999, 12, 31),
        DateSerialFromYMD(9999, 12, 30), DateSerialFromYMD(1899, 12, 30), DateSerialFromYMD(1899, 12, 31),
        DateSerialFromYMD(1752, 9, 14), DateSerialFromYMD(2100, 2, 28)};
    return kExtremeDates[v - kFirstExtremeDate];
}

// The code of a day from 01/01/1900 on (the seeds' dates).
inline std::uint16_t DateCode(int year, int month, int day) {
    return static_cast<std::uint16_t>(DateSerialFromYMD(year, month, day) - DateSerialFromYMD(1900, 1, 1));
}

inline Currency MoneyOfCode(std::uint32_t v, std::uint8_t scale) {
    switch (scale % 4) {
        case 0: return Currency::FromRaw(static_cast<std::int64_t>(v) * 100);
        case 1: return Currency::FromRaw(v);
        case 2: return Currency::FromRaw(static_cast<std::int64_t>(v) * Currency::kScale * Currency::kScale);
        default: return Currency::FromRaw(Currency::Max().raw() - v);
    }
}

inline float RateOfCode(std::uint16_t v) { return static_cast<float>(v % 10001) / 10000.0f; }
inline std::int32_t CountOfCode(std::uint32_t v) { return static_cast<std::int32_t>(v & 0x7FFFFFFFu); }
inline float MonthsOfCode(std::uint16_t v) { return static_cast<float>(v) / 16.0f; }
inline float RatioOfCode(std::uint16_t v) {
    const float r = v & 0x8000 ? static_cast<float>(v & 0x7FFF) / 64.0f : static_cast<float>(v);
    return r == 0 ? 1.0f : r;
}

// Reads the fields front to back; past the end each reads 0.
class ByteReader {
public:
    explicit ByteReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::uint8_t U8() {
        const std::uint8_t v = at_ < bytes_.size() ? bytes_[at_] : 0;
        ++at_;
        return v;
    }
    // Little-endian; the low byte is read first.
    std::uint16_t U16() {
        const unsigned low = U8();
        return static_cast<std::uint16_t>(low | static_cast<unsigned>(U8()) << 8);
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | static_cast<std::uint32_t>(U16()) << 16;
    }
    std::string Text() {
        const std::size_t n = U8() % (kMaxTextLength + 1);
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(U8());
            text += kTextAlphabet.find(c) != std::string_view::npos
                        ? c
                        : kTextAlphabet[static_cast<unsigned char>(c) % kTextAlphabet.size()];
        }
        return text;
    }

private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

// Writes the fields in the reader's layout (the seed generator).
class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t v) { bytes.push_back(v); return *this; }
    ByteWriter& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    ByteWriter& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    // text holds only characters of kTextAlphabet, at most kMaxTextLength.
    ByteWriter& Text(std::string_view text) {
        U8(static_cast<std::uint8_t>(text.size()));
        for (char c : text) U8(static_cast<std::uint8_t>(c));
        return *this;
    }
    ByteWriter& Money(std::uint32_t v, std::uint8_t scale) { return U32(v).U8(scale); }

    std::vector<unsigned char> bytes;
};

}  // namespace vestora::fuzz
