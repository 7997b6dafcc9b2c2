// Key rules every transaction window's boxes share, made once: the
// 30-character text boxes (descriptions, broker names) and the number boxes.
// Typing, pasting and dropping all obey them.
#pragma once

#include <string_view>

namespace vestora {

inline constexpr int kTextBoxLength = 30;
inline constexpr int kBackspace = 8;
inline constexpr int kEnter = 13;

// What a text box does with one typed character.
enum class TextKeyAction {
    Take,              // the box takes it
    TakeDroppingLast,  // the box is full and the caret is not at its end: the
                       // last character goes to make room, the caret stays
    Discard,
};

// length: the characters in the box; caretAtEnd: nothing after the caret.
// Backspace is taken; every character Windows-1252 can store from the space
// on is taken (the full stop always); control characters and the rest are
// discarded.
TextKeyAction TextBoxKey(char32_t key, int length, bool caretAtEnd);

// The number boxes take the digits, the colon, the full stop and Backspace.
bool NumberBoxKey(char32_t key);

// A whole text obeys a box's rule: what a paste or a drop may put in.
bool TextBoxAccepts(std::string_view utf8);
bool NumberBoxAccepts(std::string_view utf8);

}  // namespace vestora
