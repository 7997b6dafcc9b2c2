// PrintWrapped: the word-wrapping printer of the first-use pages and the
// task-statement window. The core decides the lines and where each one goes;
// the window measures text in its font and paints what was printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

// The font a text is printed in. Colours are platform colour values
// (&H00BBGGRR).
struct TextStyle {
    double PointSize = 8.25;
    bool Bold = false;
    bool Italic = false;
    std::uint32_t Colour = 0x00000000;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// How wide a text is and how far one line moves down, in the units of the box
// (pixels in the program, anything in a test).
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual double TextWidth(std::string_view text, const TextStyle& style) const = 0;
    virtual double LineHeight(const TextStyle& style) const = 0;
};

// One line as printed: its top, its text and the style it was printed in.
struct PrintedLine {
    double Top = 0;
    std::string Text;
    TextStyle Style;

    friend bool operator==(const PrintedLine&, const PrintedLine&) = default;
};

// A picture box printed into: its inner width, the current drawing position
// (the top of the next line), the current style and everything printed so far.
struct PrintBox {
    double InnerWidth = 0;
    double CurrentY = 0;
    TextStyle Style = {};
    std::vector<PrintedLine> Lines = {};

    void MoveDown(double distance) { CurrentY += distance; }
    // Prints one line at the drawing position and moves the position below it;
    // a CR LF (or a lone LF) inside the text begins a new line where it stands.
    void PrintLine(std::string_view text, const FontMetrics& metrics);
    void Clear() { CurrentY = 0; Lines.clear(); }
};

// Prints text word-wrapped to the box's inner width. A text that begins with a
// TAB is indented by four blanks and its continuation lines by eight; any other
// text by one and three. A word wider than the box stands on a line of its own,
// reaching past the edge (when it is the first word, an empty line comes first).
void PrintWrapped(PrintBox& box, const FontMetrics& metrics, std::string_view text);

// The lines PrintWrapped would print for the text: the same rule without a box.
std::vector<std::string> WrapText(std::string_view text, double innerWidth, const FontMetrics& metrics,
                                  const TextStyle& style);

}  // namespace vestora
