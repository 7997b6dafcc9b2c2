/*
 * Breaks text into lines that fit a width and records them in a box with their positions. Wrapping
 * works on words that keep their trailing blank, so joining them restores the original spacing.
 * Line breaks inside the text survive wrapping and are split only when a line is measured or
 * printed.
 */
#include "forms/print_wrapped.h"

#include <algorithm>

namespace vestora {

namespace {

// The text split where a line break stands: CR LF, or LF alone.
std::vector<std::string_view> SplitAtBreaks(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        std::size_t end = i;
        if (end > start && text[end - 1] == '\r') --end;
        parts.push_back(text.substr(start, end - start));
        start = i + 1;
    }
    // The rest is added even when empty, so there is at least one part: "a\n" gives "a" and an
    // empty line, and empty text still takes up one line.
    parts.push_back(text.substr(start));
    return parts;
}

// A text holding line breaks is as wide as its widest line.
double Width(std::string_view text, const FontMetrics& metrics, const TextStyle& style) {
    double widest = 0;
    for (std::string_view part : SplitAtBreaks(text)) widest = std::max(widest, metrics.TextWidth(part, style));
    return widest;
}

// Everything up to and including the first blank; the whole rest when no blank is left.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        // Each further blank in a run becomes a word of its own: "a  b" gives "a ", " " and "b".
        const std::size_t length = blank == std::string_view::npos ? text.size() : blank + 1;
        words.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return words;
}

}  // namespace

void PrintBox::PrintLine(std::string_view text, const FontMetrics& metrics) {
    for (std::string_view part : SplitAtBreaks(text)) {
        Lines.push_back({CurrentY, std::string(part), Style});
        CurrentY += metrics.LineHeight(Style);
    }
}

std::vector<std::string> WrapText(std::string_view text, double innerWidth, const FontMetrics& metrics,
                                  const TextStyle& style) {
    std::vector<std::string> words = Words(text);
    std::vector<std::string> lines;
    // Empty text gives one empty line without indent; the code below needs a first word.
    if (words.empty()) return {std::string()};
    std::string continuation;
    if (!words.front().empty() && words.front().front() == '\t') {
        words.front() = "    " + words.front().substr(1);
        continuation = std::string(8, ' ');
    } else {
        words.front() = " " + words.front();
        continuation = std::string(3, ' ');
    }
    std::string line;
    for (const std::string& word : words) {
        // At one unit per character and a width of 10, "aaa bbb ccc" reaches 9 with " aaa bbb ";
        // "ccc" would make 12, so it starts the next line as "   ccc". The trailing blank counts
        // towards the width.
        if (Width(line + word, metrics, style) > innerWidth) {
            lines.push_back(line);
            line = continuation + word;
        } else {
            line += word;
        }
    }
    lines.push_back(line);
    return lines;
}

void PrintWrapped(PrintBox& box, const FontMetrics& metrics, std::string_view text) {
    for (const std::string& line : WrapText(text, box.InnerWidth, metrics, box.Style)) box.PrintLine(line, metrics);
}

}  // namespace vestora
