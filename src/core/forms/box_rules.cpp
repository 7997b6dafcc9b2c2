/*
 * Decides which characters text and number boxes take, using the same tests for single keys and
 * whole texts.
 */
#include "forms/box_rules.h"

#include "model/text_encoding.h"

namespace vestora {

namespace {
bool Storable(char32_t key) {
    return key >= 0x20 && key != 0x7F && !(key >= 0x80 && key <= 0x9F) && Cp1252CanHold(key);
}
}  // namespace

TextKeyAction TextBoxKey(char32_t key, int length, bool caretAtEnd) {
    // Backspace lies below 0x20, so Storable would discard it.
    if (key == kBackspace) return TextKeyAction::Take;
    if (!Storable(key)) return TextKeyAction::Discard;
    if (length < kTextBoxLength) return TextKeyAction::Take;
    return caretAtEnd ? TextKeyAction::Discard : TextKeyAction::TakeDroppingLast;
}

bool NumberBoxKey(char32_t key) {
    return (key >= '0' && key <= '9') || key == ':' || key == '.' || key == kBackspace;
}

bool TextBoxAccepts(std::string_view utf8) {
    const auto stored = Utf8ToCp1252(utf8);
    // Length is counted in stored bytes: thirty accented letters fit, though they take sixty bytes
    // in UTF-8.
    if (!stored || stored->size() > static_cast<std::size_t>(kTextBoxLength)) return false;
    for (unsigned char c : *stored)
        if (!Storable(Cp1252CodePoint(c))) return false;
    return true;
}

bool NumberBoxAccepts(std::string_view utf8) {
    // Backspace is an editing key, so inside a text it is refused.
    for (char c : utf8)
        if (c == kBackspace || !NumberBoxKey(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace vestora
