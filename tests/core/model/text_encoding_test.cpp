/*
 * Pins the conversion between Windows-1252 bytes and UTF-8, where stored text converts directly
 * but the way back returns an optional, empty for malformed UTF-8 or a character the code page
 * lacks.
 */
#include "model/text_encoding.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

TEST(TextEncoding, EveryStoredByteSurvivesTheRoundTrip) {
    std::string all;
    // Starts at 1, so NUL is left out. Bytes such as 0x81 and 0x9D have no assigned character but
    // must still come back unchanged.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Cp1252ToUtf8(all);
    const auto back = Utf8ToCp1252(utf8);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(TextEncoding, KnownCharacters) {
    struct Row { std::string stored; std::string utf8; } rows[] = {
        {"Acme & Co", "Acme & Co"},
        {"\x80", "\xE2\x82\xAC"},          // euro sign
        {"caf\xE9", "caf\xC3\xA9"},        // e acute
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"\x9F", "\xC5\xB8"},              // Y diaeresis
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Cp1252ToUtf8(r.stored), r.utf8) << r.stored;
        EXPECT_EQ(Utf8ToCp1252(r.utf8), r.stored) << r.utf8;
    }
}

TEST(TextEncoding, RefusesWhatCannotBeStoredOrIsNotUtf8) {
    // The first two are well-formed but outside the code page; the rest are a cut-off sequence, an
    // overlong slash, a surrogate and a stray byte.
    for (const char* text : {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "a\xFF"})
        EXPECT_FALSE(Utf8ToCp1252(text).has_value()) << text;
    EXPECT_TRUE(Cp1252CanHold(U'\u20AC'));
    EXPECT_TRUE(Cp1252CanHold(U'\u00E9'));
    EXPECT_FALSE(Cp1252CanHold(U'\u4E2D'));
}

TEST(TextEncoding, PrefixCountsStoredCharactersNotBytes) {
    EXPECT_EQ(Cp1252PrefixToUtf8("\xE9\xE9\xE9", 2), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(Cp1252PrefixToUtf8("ab", 15), "ab");
}

}  // namespace
}  // namespace vestora
