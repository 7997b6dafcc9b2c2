/*
 * Checks how help text is wrapped to the width of a box and printed down it. WrapText breaks the
 * text between words and leaves any CR LF inside its lines; PrintWrapped splits at those breaks,
 * adds each line to the box with its position and style, and moves CurrentY down by the line
 * height. A box therefore keeps its state from one call to the next. CharacterMetrics replaces
 * real font measures, so that each expected break can be counted by hand.
 */
#include "forms/print_wrapped.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestora {
namespace {

// Every character is one unit wide (two in bold), every line ten units high
// (fourteen at 14 points), so that widths are counted in characters.
class CharacterMetrics : public FontMetrics {
public:
    double TextWidth(std::string_view text, const TextStyle& style) const override {
        // The size is in bytes, so one unit per character holds for ASCII text only.
        return static_cast<double>(text.size()) * (style.Bold ? 2 : 1);
    }
    double LineHeight(const TextStyle& style) const override { return style.PointSize >= 14 ? 14 : 10; }
};

struct WrapCase {
    const char* name;
    std::string text;
    // The rows of the table below leave this at 20, so their lines are to be counted against 20
    // units.
    double width = 20;
    std::vector<std::string> lines;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, PrintsTheLines) {
    const WrapCase& c = GetParam();
    CharacterMetrics metrics;
    PrintBox box{.InnerWidth = c.width};
    PrintWrapped(box, metrics, c.text);
    std::vector<std::string> printed;
    for (const PrintedLine& line : box.Lines) printed.push_back(line.Text);
    EXPECT_EQ(printed, c.lines);
}

// The width is counted anew after the CR LF. " Click Yes." is 11 wide and fits; "Click No " is 9,
// and "more" would make it 13, so it moves to a line of its own with three blanks in front.
TEST(WrapText, GivesTheLinesBeforeABreakSplitsThem) {
    CharacterMetrics metrics;
    const std::vector<std::string> expected = {" Click Yes.\r\nClick No ", "   more"};
    EXPECT_EQ(WrapText("Click Yes.\r\nClick No more", 11, metrics, TextStyle{}), expected);
}

// A word is measured together with the blank after it. In the continuation row " After entering "
// is 16 wide and "that " would make it 21, so the word wraps, although without its blank it would
// fit in 20. A last word has no such blank. Wrapped lines are indented by three blanks, or by
// eight after a tab, while a line begun by CR LF gets none. A word wider than the box is never
// cut: it gets a line to itself and runs over the edge.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapTest,
    ::testing::Values(
        WrapCase{.name = "ShortTextOneBlankInFront", .text = "Set the rate.", .lines = {" Set the rate."}},
        WrapCase{.name = "ContinuationLinesThreeBlanks",
                 .text = "After entering that information you can",
                 .lines = {" After entering ", "   that information ", "   you can"}},
        WrapCase{.name = "TabFourBlanksThenEight",
                 .text = "\t1. Display the File menu now.",
                 .lines = {"    1. Display the ", "        File menu ", "        now."}},
        // The line with the word would be 21 wide: one unit too many.
        WrapCase{.name = "ExactlyTheWidthStays", .text = "abcdefghij klmnopqr", .lines = {" abcdefghij klmnopqr"}},
        WrapCase{.name = "OneUnitOverWraps", .text = "abcdefghij klmnopqrs", .lines = {" abcdefghij ", "   klmnopqrs"}},
        WrapCase{.name = "WideWordOnItsOwnLine",
                 .text = "see SAMPLDAT.KVT.AND.ALL.ITS.RECORDS here",
                 .lines = {" see ", "   SAMPLDAT.KVT.AND.ALL.ITS.RECORDS ", "   here"}},
        WrapCase{.name = "WideFirstWordAfterAnEmptyLine",
                 .text = "SAMPLDAT.KVT.AND.ALL.ITS.RECORDS here",
                 .lines = {"", "    SAMPLDAT.KVT.AND.ALL.ITS.RECORDS ", "   here"}},
        WrapCase{.name = "CrLfBeginsANewLine",
                 .text = "Click Yes.\r\n\r\nClick No now",
                 .lines = {" Click Yes.", "", "Click No now"}},
        WrapCase{.name = "CrLfLineIsMeasuredFromTheBreak",
                 .text = "First\r\nabcdefghijklmnopq rst",
                 .lines = {" First", "abcdefghijklmnopq ", "   rst"}},
        WrapCase{.name = "EmptyTextPrintsAnEmptyLine", .text = "", .lines = {""}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// Each line keeps the style that was set when it was printed, so changing box.Style later leaves
// the heading as it was. The positions add up over the calls: two heading lines of 10 end at 20,
// the move of 5 gives 25, and two body lines end at 45.
TEST(PrintWrapped, ConsecutiveCallsGoOnBelowInTheirOwnStyles) {
    CharacterMetrics metrics;
    PrintBox box{.InnerWidth = 40};
    box.Style = {.PointSize = 9.75, .Bold = true, .Colour = 0x00FF0000};
    PrintWrapped(box, metrics, "Entering Initial Data");
    box.MoveDown(5);
    box.Style = {.PointSize = 8.25};
    PrintWrapped(box, metrics, "\t1. Display the File menu.");
    PrintWrapped(box, metrics, "\t2. Choose New.");
    const TextStyle heading{.PointSize = 9.75, .Bold = true, .Colour = 0x00FF0000};
    const TextStyle body{.PointSize = 8.25};
    const std::vector<PrintedLine> expected = {
        // Bold counts two units a character: 44 > 40, so the heading wraps.
        {0, " Entering Initial ", heading},
        {10, "   Data", heading},
        {25, "    1. Display the File menu.", body},
        {35, "    2. Choose New.", body},
    };
    EXPECT_EQ(box.Lines, expected);
    EXPECT_EQ(box.CurrentY, 45);
}

// The text is 26 units wide with its leading blank and fits in 100, so one line of 14 is all that
// CurrentY counts. Clear has to reset the position along with the lines, or the next text would
// begin too low.
TEST(PrintWrapped, LineHeightFollowsTheStyle) {
    CharacterMetrics metrics;
    PrintBox box{.InnerWidth = 100};
    box.Style = {.PointSize = 14, .Bold = false, .Italic = true};
    PrintWrapped(box, metrics, "Press F1 on any text box.");
    EXPECT_EQ(box.CurrentY, 14);
    box.Clear();
    EXPECT_TRUE(box.Lines.empty());
    EXPECT_EQ(box.CurrentY, 0);
}

}  // namespace
}  // namespace vestora
