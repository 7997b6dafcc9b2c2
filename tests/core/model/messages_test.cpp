/*
 * Checks the message table, the date entry parser and its key filter, the failure reports and the
 * label escaping. Anything that would ask the user goes through a ScriptedPrompt, which records
 * text, style and title, so a test queues an answer, makes the call and then inspects what was
 * shown. ParseDateText is tested as a function from text to result, while ParseDate is tested for
 * what it adds: the message, the copied selection and an empty optional on failure. Expected texts
 * are compared character by character, including blanks, tabs and line ends.
 */
#include "model/messages.h"

#include "session.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::ScriptedPrompt;
using Caret = DateParseResult::Caret;

// Both suffixes begin with a blank although message 3 already ends with one, so the full text has
// two blanks after the colon. This one is expected when there is no slash, when the month is
// empty, or when a third slash follows the year.
constexpr const char* kUseSlashes = " Use / to separate - [m]m/[d]d/yyyy";
// Expected when the month is present but the second slash is missing or the day is empty, as in
// 1/1993 and 1//1993. An empty year, 1/1/, is instead a year error with message 0.
constexpr const char* kMissing = " Missing portion";

// ---- The message table -------------------------------------------------------

TEST(MessageTable, TextsWithControlCharactersAndBlanks) {
    // Message 3 must keep its trailing blank: ShowMessage puts nothing between a text and its
    // suffix. The same holds for the other texts here that end in a colon and a blank.
    EXPECT_EQ(MessageText(3), "This date is invalid: ");
    EXPECT_EQ(MessageText(13), "There are still transactions in this grant.\rYou must delete them first.");
    EXPECT_EQ(MessageText(14),
              "You must make appropriate entries for the following:\r\r\t1. Grant\r\t2. Date\r"
              "\t3. Sale price\r\t4. Number of shares to exercise\r\t5. Number of shares to sell");
    EXPECT_EQ(MessageText(19),
              "This file already exists.  Choose OK to overwrite the file or Cancel to keep the "
              "existing file: ");
    EXPECT_EQ(MessageText(20),
              "This file doesn't exist. Choose File, then New to create a new file.\r\n\r\n");
    EXPECT_EQ(MessageText(24), "Minimum number of characters: 8\rMaximum number of characters: ");
    // Line ends differ between messages, a lone \r in 13, 14 and 24 but \r\n here and in 20, so
    // they can't be normalised without failing these checks.
    EXPECT_EQ(MessageText(38),
              "There is not sufficient memory available to display the graph.\r\n"
              "Save; then try quitting some other applications to free memory.");
    EXPECT_EQ(MessageText(41), "Unknown error. Save your work.");
    EXPECT_EQ(MessageText(42), "Too many interface changes without exiting: ");
}

TEST(MessageTable, OnlyNumber34IsEmptyAndOutOfRangeIsEmpty) {
    for (int n = 0; n < kMessageCount; ++n) {
        // Compares two booleans, so it fails both when message 34 gains a text and when another
        // number loses its own.
        EXPECT_EQ(MessageText(n).empty(), n == 34) << "message " << n;
    }
    // Both neighbours of the valid range 0 to kMessageCount - 1 must give an empty text instead of
    // reading outside the table.
    EXPECT_EQ(MessageText(-1), "");
    EXPECT_EQ(MessageText(kMessageCount), "");
}

// ---- ShowMessage ----------------------------------------------------------------

class MessagesTest : public ::testing::Test {
protected:
    // Must stay declared before session: members are constructed in declaration order, and session
    // is built from prompt.
    ScriptedPrompt prompt;
    Session session{prompt};
};

TEST_F(MessagesTest, ShowMessageAppendsSuffixAndReturnsTheAnswer) {
    prompt.Answering(Answer::Yes);
    // Styles are combined by addition, and the sum expected below is 36. The scripted Yes has to
    // come back unchanged as the return value.
    EXPECT_EQ(ShowMessage(session.prompt(), 4, Style::Question + Style::YesNo, "Broker name"), Answer::Yes);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Do you want to ignore this optional value: Broker name");
    EXPECT_EQ(prompt.shown[0].style, 36);
    EXPECT_EQ(prompt.shown[0].title, "VESTORA");
}

TEST_F(MessagesTest, ShowMessageWithoutSuffixShowsTheTextAlone) {
    prompt.Answering(Answer::Ok);
    ShowMessage(session.prompt(), 6, 35, "");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Do you want to save the current file?");
    EXPECT_EQ(prompt.shown[0].style, 35);
}

// ---- Date entry ---------------------------------------------------------------

struct DateCase {
    const char* name;
    const char* text;
    // Stays 0 in the failing rows, but 0 is also the serial of 30 December 1899, so success must
    // be read from message or ok(), not from the date.
    DateSerial date = 0;
    // A negative number means the text was accepted; otherwise it is the table number of the
    // message, 0 for a bad year and 3 for the other failures.
    int message = -1;
    const char* suffix = "";
    Caret caret = Caret::None;
    // Zero-based and counted in characters from the start of the whole text. In 2/29/1993 the day
    // starts at 2 with length 2; in 13/1/93 the year starts at 5. For Caret::End it is the text
    // length, and the selection is empty.
    int selStart = 0;
    int selLength = 0;
};

// Serials worked by hand from day 0 = 30 December 1899.
const DateCase kDateCases[] = {
    {"FirstOf1993", "1/1/1993", 33970},
    {"LastRepresentableDay", "12/31/9999", 2958465},
    {"FirstYearAllowed", "1/1/100", -657434},
    {"LeapDay1996", "2/29/1996", 35124},
    {"LeapDay2000DivisibleBy400", "2/29/2000", 36585},
    {"TwoDigitMonthWithZero", "10/5/1993", 34247},
    {"BlanksIgnoredInParts", " 4 / 30 / 1993", 34089},
    {"HexYear", "1/1/&H7CF", 36161},
    {"MonthHalfRoundsToEvenUp", "1.5/1/1993", 34001},
    {"MonthHalfRoundsToEvenDown", "2.5/1/1993", 34001},
    {"DayHalfRoundsUp", "1/1.5/1993", 33971},
    {"YearHalfRoundsIntoRange", "1/1/99.5", -657434},
    {"YearHalfRoundsDownToEven", "1/1/100.5", -657434},

    {"NotLeap1900", "2/29/1900", 0, 3, " Day (not leap year)", Caret::SelectPart, 2, 2},
    {"NotLeap1993", "2/29/1993", 0, 3, " Day (not leap year)", Caret::SelectPart, 2, 2},
    {"February30InLeapYear", "2/30/1996", 0, 3, " Day", Caret::SelectPart, 2, 2},
    {"April31", "4/31/1993", 0, 3, " Day", Caret::SelectPart, 2, 2},
    {"DayZero", "1/0/1993", 0, 3, " Day", Caret::SelectPart, 2, 1},
    {"DayHalfRoundsToZero", "1/0.5/1993", 0, 3, " Day", Caret::SelectPart, 2, 3},
    {"Month13", "13/1/1993", 0, 3, " Month", Caret::SelectPart, 0, 2},
    {"MonthZero", "0/5/1993", 0, 3, " Month", Caret::SelectPart, 0, 1},
    {"MonthUnreadable", "x/5/1993", 0, 3, " Month", Caret::SelectPart, 0, 1},
    {"TwoDigitYear", "1/1/93", 0, 0, "", Caret::SelectPart, 4, 2},
    {"EmptyYear", "1/1/", 0, 0, "", Caret::SelectPart, 4, 0},
    {"FiveDigitYear", "1/1/99999", 0, 0, "", Caret::SelectPart, 4, 5},
    {"YearJustOutside16Bits", "1/1/32768", 0, 0, "", Caret::SelectPart, 4, 5},
    {"YearTooLargeForDouble", "1/1/1E400", 0, 0, "", Caret::SelectPart, 4, 5},
    {"YearCheckedBeforeMonth", "13/1/93", 0, 0, "", Caret::SelectPart, 5, 2},
    {"MonthCheckedBeforeDay", "13/40/1993", 0, 3, " Month", Caret::SelectPart, 0, 2},
    {"MonthOutside16Bits", "99999/1/1993", 0, 3, " Month", Caret::SelectPart, 0, 5},
    {"MonthTooLargeForDouble", "1D999/1/1993", 0, 3, " Month", Caret::SelectPart, 0, 5},
    {"DayOutside16Bits", "1/99999/1993", 0, 3, " Day", Caret::SelectPart, 2, 5},
    {"DayBelow16Bits", "1/-32769/1993", 0, 3, " Day", Caret::SelectPart, 2, 6},

    {"ExtraSlashInYear", "1/1/1993/5", 0, 3, kUseSlashes, Caret::SelectAll, 0, 10},
    {"TrailingSlash", "1/1/1993/", 0, 3, kUseSlashes, Caret::SelectAll, 0, 9},
    {"Hyphens", "1-1-1993", 0, 3, kUseSlashes, Caret::SelectAll, 0, 8},
    {"LeadingSlash", "/1/1993", 0, 3, kUseSlashes, Caret::SelectAll, 0, 7},
    {"Empty", "", 0, 3, kUseSlashes, Caret::SelectAll, 0, 0},
    {"OneSlash", "1/1993", 0, 3, kMissing, Caret::End, 6, 0},
    {"EmptyDay", "1//1993", 0, 3, kMissing, Caret::End, 7, 0},
    {"EndsAtFirstSlash", "12/", 0, 3, kMissing, Caret::End, 3, 0},

    // Positions count characters: "é" is two bytes but one character.
    {"WideCharInMonthShiftsDay", "4\xC3\xA9/31/1993", 0, 3, " Day", Caret::SelectPart, 3, 2},
    {"WideCharInDay", "4/31\xC3\xA9/1993", 0, 3, " Day", Caret::SelectPart, 2, 3},
    {"WideCharInYear", "1/1/93\xC3\xA9", 0, 0, "", Caret::SelectPart, 4, 3},
    {"WideCharWholeText", "1\xC3\xA9" "1993", 0, 3, kUseSlashes, Caret::SelectAll, 0, 6},
    {"WideCharCaretAtEnd", "1\xC3\xA9/1993", 0, 3, kMissing, Caret::End, 7, 0},
};

// Adds nothing to the gtest base; it only fixes the parameter type, so that each DateCase row runs
// as a test of its own.
class ParseDateTextTest : public ::testing::TestWithParam<DateCase> {};

// Every field is compared for accepted and rejected rows alike, so an accepted text must also
// leave no suffix and no selection. Parts are rounded half to even before the range check: month
// 1.5 and month 2.5 both become 2, and year 99.5 becomes 100 and is accepted. The year is judged
// first, then the month, then the day, so 13/1/93 reports the year and 13/40/1993 the month.
TEST_P(ParseDateTextTest, GivesDateOrMessageAndSelection) {
    const DateCase& c = GetParam();
    DateParseResult r = ParseDateText(c.text);
    EXPECT_EQ(r.date, c.date);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.suffix, c.suffix);
    EXPECT_EQ(r.caret, c.caret);
    EXPECT_EQ(r.selStart, c.selStart);
    EXPECT_EQ(r.selLength, c.selLength);
    EXPECT_EQ(r.ok(), c.message < 0);
}

// The row's name becomes part of the test name, so names in the table must be unique and made of
// letters and digits, without blanks.
INSTANTIATE_TEST_SUITE_P(Cases, ParseDateTextTest, ::testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessagesTest, ParseDateShowsMessageWithDoubleBlankAndReturnsNoDate) {
    prompt.Answering(Answer::Ok);
    DateParseResult sel;
    // The optional out parameter receives the selection even though no date is returned, so the
    // caller can mark the wrong part. April has 30 days, hence the day, two characters from
    // position 2, is selected.
    EXPECT_EQ(ParseDate(session, "4/31/1993", &sel), std::nullopt);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "This date is invalid:  Day");
    EXPECT_EQ(prompt.shown[0].style, 48);
    EXPECT_EQ(prompt.shown[0].title, "VESTORA");
    EXPECT_EQ(sel.caret, Caret::SelectPart);
    EXPECT_EQ(sel.selStart, 2);
    EXPECT_EQ(sel.selLength, 2);
}

TEST_F(MessagesTest, ParseDateYearMessageHasNoSuffix) {
    prompt.Answering(Answer::Ok);
    // Called without the selection argument, which may be left out. Message 0 is a complete
    // sentence and gets no suffix.
    EXPECT_EQ(ParseDate(session, "1/1/93"), std::nullopt);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Year must be between 100 and 9999.");
    EXPECT_EQ(prompt.shown[0].style, 48);
}

// A date whose serial is 0 must not be taken for a failure. That is why ParseDate returns an
// optional and callers have to test has_value() instead of comparing with 0.
TEST_F(MessagesTest, TheDayOfSerialZeroIsADate) {
    const std::optional<DateSerial> d = ParseDate(session, "12/30/1899");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(*d, 0.0);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MessagesTest, ParseDateValidShowsNothing) {
    DateParseResult sel;
    sel.message = 3;  // must be overwritten
    // The comparison fails for an empty optional as well as for a wrong serial. No answer is
    // scripted, because a valid date must not open a prompt.
    EXPECT_EQ(ParseDate(session, "12/31/9999", &sel), 2958465);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_TRUE(sel.ok());
    EXPECT_EQ(sel.caret, Caret::None);
}

// ---- The date key filter ---------------------------------------------------------

struct KeyCase {
    int key;
    // Changes the outcome only for the digit 0 among the keys tested at both positions: it is
    // swallowed at the start and passed elsewhere.
    bool caretAtStart;
    DateKeyAction action;
};

// The filter looks at one key and the caret position, not at the text, so it can't guarantee a
// valid date. The parser accepts more than can be typed here: 1.5 as a month is read by
// ParseDateText, yet the '.' key is swallowed.
TEST(DateKeyFilter, DecidesEveryKind) {
    const KeyCase cases[] = {
        {'0', true, DateKeyAction::Swallow},   // no leading zeros
        {'0', false, DateKeyAction::Pass},     // the 0 of 10/5/1993
        {'1', true, DateKeyAction::Pass},
        {'9', false, DateKeyAction::Pass},
        {'/', true, DateKeyAction::Pass},
        {'/', false, DateKeyAction::Pass},
        {8, true, DateKeyAction::Pass},
        {8, false, DateKeyAction::Pass},
        {13, true, DateKeyAction::Validate},
        {13, false, DateKeyAction::Validate},
        {'.', false, DateKeyAction::Swallow},
        {':', false, DateKeyAction::Swallow},
        {'-', false, DateKeyAction::Swallow},
        {' ', false, DateKeyAction::Swallow},
        {'a', false, DateKeyAction::Swallow},
        {27, false, DateKeyAction::Swallow},
        {0x00E9, false, DateKeyAction::Swallow},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(DateKeyFilter(c.key, c.caretAtStart), c.action)
            << "key " << c.key << " caretAtStart " << c.caretAtStart;
    }
}

// ---- Run-time failure reports ------------------------------------------------------

struct ErrorCase {
    const char* name;
    CalcError::Kind kind;
    const char* text;
    // Differs by kind: 64 for overflow, 32 for printing and 48 for the other two, so the style
    // can't be a constant in the report.
    int style;
};

TEST_F(MessagesTest, FormErrorMessageFixedReports) {
    const ErrorCase cases[] = {
        {"overflow", CalcError::Kind::Overflow,
         "A value on this form is too large.\r\n"
         "You may need tax accountants and lawyers instead of a calculator.",
         64},
        {"out of memory", CalcError::Kind::OutOfMemory, "Out of memory.", 48},
        {"division by zero", CalcError::Kind::DivisionByZero,
         "A value on this form is causing division by zero.", 48},
        {"printing", CalcError::Kind::PrintingFailed,
         "Unable to print. Have you:\r\n\tInstalled a Windows printer?\r\n"
         "\tSpecified a default Windows printer?\r\n\tTurned your printer on?",
         32},
    };
    for (const ErrorCase& c : cases) {
        // The fixture lives through the whole loop, so the record is emptied to let each row find
        // exactly one message.
        prompt.shown.clear();
        prompt.Answering(Answer::Ok);
        // The detail passed in must not appear: these four kinds have fixed texts, and the
        // prompt's own answer is returned.
        EXPECT_EQ(FormErrorMessage(session, CalcError(c.kind, "ignored detail")), Answer::Ok) << c.name;
        ASSERT_EQ(prompt.shown.size(), 1u) << c.name;
        EXPECT_EQ(prompt.shown[0].text, c.text) << c.name;
        EXPECT_EQ(prompt.shown[0].style, c.style) << c.name;
        EXPECT_EQ(prompt.shown[0].title, "VESTORA") << c.name;
    }
}

TEST_F(MessagesTest, FormErrorMessageUnknownFailuresShowMessage41AndReturnNone) {
    struct Case {
        const char* name;
        // Holding the errors as exception_ptr lets unrelated exception types share one array
        // without being sliced to std::exception.
        std::exception_ptr error;
        const char* text;
    };
    const Case cases[] = {
        {"other calc error", std::make_exception_ptr(CalcError(CalcError::Kind::Other, "Bad file mode")),
         "Unknown error. Save your work.\r\nBad file mode"},
        {"plain exception", std::make_exception_ptr(std::runtime_error("Disk full")),
         "Unknown error. Save your work.\r\nDisk full"},
    };
    for (const Case& c : cases) {
        prompt.shown.clear();
        prompt.Answering(Answer::Ok);
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            // Returns None although the prompt was scripted with Ok, which lets a caller tell an
            // unknown failure from the fixed reports. The error's own text follows message 41 on a
            // new line.
            EXPECT_EQ(FormErrorMessage(session, e), Answer::None) << c.name;
        }
        ASSERT_EQ(prompt.shown.size(), 1u) << c.name;
        EXPECT_EQ(prompt.shown[0].text, c.text) << c.name;
        EXPECT_EQ(prompt.shown[0].style, 48) << c.name;
        EXPECT_EQ(prompt.shown[0].title, "VESTORA") << c.name;
    }
}

TEST_F(MessagesTest, FormErrorMessageThroughBaseKeepsTheKind) {
    prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    // Binding to a const reference keeps the temporary alive to the end of the test. The static
    // type is now std::exception, so the report must find the kind through the dynamic type.
    const std::exception& overflow = CalcError(CalcError::Kind::Overflow);
    EXPECT_EQ(FormErrorMessage(session, overflow), Answer::Ok);
    // A std::bad_alloc is not a CalcError, yet it must give the same text and style as
    // Kind::OutOfMemory.
    EXPECT_EQ(FormErrorMessage(session, std::bad_alloc()), Answer::Ok);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[0].style, 64);
    EXPECT_EQ(prompt.shown[1].text, "Out of memory.");
    EXPECT_EQ(prompt.shown[1].style, 48);
}

// ---- Labels ---------------------------------------------------------------------

TEST(LabelText, DoublesEveryAmpersand) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Grant 1994", "Grant 1994"},
        {"Smith & Sons", "Smith && Sons"},
        {"&&", "&&&&"},
        {"&A&", "&&A&&"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(LabelText(in), out) << in;
}

}  // namespace
}  // namespace vestora
