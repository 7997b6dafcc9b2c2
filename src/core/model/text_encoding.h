// Stored text (descriptions, broker names) is 8-bit Windows-1252; everything
// shown, printed or typed is UTF-8. This is the one conversion between them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestora {

// Every stored byte has a character: the five bytes Windows-1252 leaves
// undefined become the control characters of the same value, so that a
// stored text read and written again keeps its bytes.
std::string Cp1252ToUtf8(std::string_view stored);

// The stored form of a UTF-8 text; nullopt when the text is not valid UTF-8
// or holds a character that Windows-1252 cannot hold.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

// The character a stored byte stands for.
char32_t Cp1252CodePoint(unsigned char byte);

// Whether one character (a Unicode code point) can be stored.
bool Cp1252CanHold(char32_t c);

// The first n stored characters of a text, as a UTF-8 text.
std::string Cp1252PrefixToUtf8(std::string_view stored, std::size_t n);

}  // namespace vestora
