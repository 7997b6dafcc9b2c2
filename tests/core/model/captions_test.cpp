/*
 * Checks the caption table through CaptionText, which takes a number and returns the text stored
 * for it. The first test pins exact strings, many with leading blanks, tabs, ampersands or line
 * breaks that an edit of the table could easily lose. The second walks every number below
 * kCaptionCount to prove which entries are blank, then steps just outside both ends of the range.
 */
#include "model/captions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vestora {
namespace {

TEST(CaptionTable, TextsWithControlCharactersAndBlanks) {
    EXPECT_EQ(CaptionText(7), "R&ecord");
    EXPECT_EQ(CaptionText(17), " Vestora");
    EXPECT_EQ(CaptionText(18), "                                  Version ");
    // The size repeats the check in countable form: 34 leading blanks, then the 8 characters of
    // "Version " with its trailing blank.
    EXPECT_EQ(CaptionText(18).size(), 34u + 8u);
    EXPECT_EQ(CaptionText(26),
              "The Vestora calculates the value of your stock options, and maintains a record of "
              "your transactions.");
    EXPECT_EQ(CaptionText(28), "\t1. Display the File menu.");
    EXPECT_EQ(CaptionText(38),
              "You can load the sample file, SAMPLDAT.KVT, and browse through it. You can view the "
              "summary information for the file, or view the graph to see the summary information "
              "in graphical form. You can set growth rates, dates and prices to see the results.");
    EXPECT_EQ(CaptionText(43),
              "\t6. If you have completed transactions, or your stock has split, display the "
              "Transactions menu and select the appropriate commands and add data to make your "
              "grant status current.");
    EXPECT_EQ(CaptionText(51), "\t1.  Description of grant");
    EXPECT_EQ(CaptionText(58),
              "\t8.  Percent of additional options which vest in each subsequent vesting period");
    EXPECT_EQ(CaptionText(59), "\t9. Length of each additional vesting period, in months");
    EXPECT_EQ(CaptionText(61), " (F10 to calculate)");
    EXPECT_EQ(CaptionText(62),
              "Do you want to use task statements instead of the standard menu-and-button "
              "interface?\r\n\r\nClick Yes for task statements; click No for menus and buttons.");
    EXPECT_EQ(CaptionText(63), " - (untitled)");
}

TEST(CaptionTable, EmptyEntriesAndOutOfRange) {
    const std::set<int> empty = {19, 20, 21, 23, 24, 25};
    // The comparison works both ways, so a listed number that gains text fails just as an unlisted
    // one that loses it.
    for (int n = 0; n < kCaptionCount; ++n) {
        EXPECT_EQ(CaptionText(n).empty(), empty.count(n) == 1) << "caption " << n;
    }
    // Numbers outside the table give an empty text instead of reading past it.
    EXPECT_EQ(CaptionText(-1), "");
    EXPECT_EQ(CaptionText(kCaptionCount), "");
}

}  // namespace
}  // namespace vestora
