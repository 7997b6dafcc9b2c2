// The numbered window texts that are not designed into a window.
#pragma once

#include <string>

namespace vestora {

// Captions 0 to 63; numbers 19, 20, 21, 23, 24 and 25 are empty.
inline constexpr int kCaptionCount = 64;

// The text of a caption; an empty text for a number outside the table.
const std::string& CaptionText(int number);

}  // namespace vestora
