/*
 * Converts text between single bytes and UTF-8 by way of code points. Going out, each byte is
 * looked up and appended as one to three UTF-8 bytes; coming in, each sequence is decoded, checked
 * and matched to a byte, and the first failure gives up the whole text. Both directions share the
 * kHigh table, so a byte converted out and back is the same byte.
 */
#include "model/text_encoding.h"

#include <array>

namespace vestora {

namespace {

// Code points of the bytes 0x80 to 0x9F; the undefined ones map to themselves.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// Code points 0x80 to 0x9F must go through the table: U+0081 is in it and gives 0x81, but U+0080
// is not and is refused, since byte 0x80 belongs to U+20AC.
std::optional<unsigned char> ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Three bytes are enough because no code point from CodePointOf exceeds 0xFFFF; U+20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads one code point at pos; nullopt on a malformed or overlong sequence.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& pos) {
    // The caller must keep pos inside the text. On failure pos stays where it was.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    int extra = 0;
    char32_t c = 0;
    if (b0 < 0x80) { ++pos; return b0; }
    if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07; }
    else return std::nullopt;
    // The last continuation byte would stand at pos + extra, so a sequence cut off by the end of
    // the text is refused before it is read.
    if (pos + extra >= text.size()) return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // The minimum for each length catches overlong forms: C1 81 decodes to 0x41, below 0x80.
    // Surrogates are not characters and are refused too.
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    pos += extra + 1;
    return c;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view stored) {
    return Cp1252PrefixToUtf8(stored, stored.size());
}

std::string Cp1252PrefixToUtf8(std::string_view stored, std::size_t n) {
    std::string out;
    out.reserve(stored.size());
    // One byte is one character here, so n can cut nowhere inside a character; an n past the end
    // takes the whole text.
    for (std::size_t i = 0; i < stored.size() && i < n; ++i)
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(stored[i])));
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
    std::string out;
    // Enough for the whole result, as each character takes at least one byte in UTF-8 and exactly
    // one in the output.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = NextUtf8(text, pos);
        if (!c) return std::nullopt;
        const auto byte = ByteOf(*c);
        if (!byte) return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

char32_t Cp1252CodePoint(unsigned char byte) { return CodePointOf(byte); }

bool Cp1252CanHold(char32_t c) { return ByteOf(c).has_value(); }

}  // namespace vestora
