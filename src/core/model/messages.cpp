/*
 * Keeps the program's numbered message texts and turns typed dates and caught exceptions into the
 * message a user sees. Date text is split at its slashes, each part is read as a number, and the
 * result carries either a serial or a message number with the characters to select. Only ParseDate
 * then shows that message. Failures are sorted by CalcError kind, with a general report for the
 * rest. Whatever is shown goes through the Prompt passed in, and the one piece of shared state is
 * the message table, which is built once and then only read.
 */
#include "model/messages.h"


#include <array>
#include <new>
#include <optional>

namespace vestora {

namespace {

using MessageTable = std::array<std::string, kMessageCount>;

// A message's number is its position here, and callers use those numbers directly (0, 3, 41 and
// the kMsg constants), so new texts belong at the end, together with a larger kMessageCount. Too
// many entries fail to compile, but too few leave empty texts at the end. A comma lost between two
// entries joins their literals and moves each later message down by one.
const MessageTable& Messages() {
    // Built on first use so that no other static initialiser can see it empty.
    static const MessageTable table = {
        /*  0 */ "Year must be between 100 and 9999.",
        /*  1 */ "Percent must be between 0 and 100.",
        /*  2 */ "This field requires a value: ",
        /*  3 */ "This date is invalid: ",
        /*  4 */ "Do you want to ignore this optional value: ",
        /*  5 */ "Do you want a percentage less than 1?",
        /*  6 */ "Do you want to save the current file?",
        /*  7 */ "Is the estimated rate less than the withholding rate?",
        /*  8 */ "Do you want a growth rate greater than 100%?",
        /*  9 */ "Do you want a growth rate less than 1%?",
        /* 10 */ "Cannot have a negative growth rate greater than or equal to 100%.",
        /* 11 */ "No tax information included.",
        /* 12 */ "No broker information included.",
        /* 13 */ "There are still transactions in this grant.\r"
                 "You must delete them first.",
        /* 14 */ "You must make appropriate entries for the following:\r"
                 "\r"
                 "\t1. Grant\r"
                 "\t2. Date\r"
                 "\t3. Sale price\r"
                 "\t4. Number of shares to exercise\r"
                 "\t5. Number of shares to sell",
        /* 15 */ "You are trying to exercise more shares than is possible.",
        /* 16 */ "You are trying to exercise options before the grant date.",
        /* 17 */ "You must first select a grant.",
        /* 18 */ "Please verify these values.\r"
                 "Either enter new values or move to each field and press Enter.",
        /* 19 */ "This file already exists.  Choose OK to overwrite the file"
                 " or Cancel to keep the existing file: ",
        /* 20 */ "This file doesn't exist. Choose File, then New to create a new file.\r\n\r\n",
        /* 21 */ "No grant information included.",
        /* 22 */ "This is not a valid file.",
        /* 23 */ "You are trying to sell more than you are exercising.",
        /* 24 */ "Minimum number of characters: 8\r"
                 "Maximum number of characters: ",
        /* 25 */ "Passwords don't match.",
        /* 26 */ "Too many unsuccessful tries.",
        /* 27 */ "No price set.",
        /* 28 */ "No options exercised in this file.",
        /* 29 */ "No stock splits in this file.",
        /* 30 */ "No prices recorded.",
        /* 31 */ "Do you want this transaction automatically modified to the following values?",
        /* 32 */ "No next transaction of this type.",
        /* 33 */ "No previous transaction of this type.",
        /* 34 */ "",
        /* 35 */ "Unable to open temporary workfile.",
        /* 36 */ "Use commands on the Transaction menu to enter or modify data.",
        /* 37 */ "The final exercise date must fall after the grant date.",
        /* 38 */ "There is not sufficient memory available to display the graph.\r\n"
                 "Save; then try quitting some other applications to free memory.",
        /* 39 */ "Enter a value other than zero (0).",
        /* 40 */ "You must first select from the list of actions.",
        /* 41 */ "Unknown error. Save your work.",
        /* 42 */ "Too many interface changes without exiting: ",
        // Two programs on one account, and files that are not what they were.
        /* 43 */ "%1 is open in another Vestora since %2.\r\n\r\n"
                 "Open it anyway? Changes saved by one of the two can be replaced by the other's.",
        /* 44 */ "%1 has changed since it was opened or last saved, perhaps by another Vestora.\r\n\r\n"
                 "Save As keeps both; Save Anyway replaces the changed file with this account.",
        /* 45 */ "Do you want to save the account under another name?",
        /* 46 */ "Disk is full: the temporary folder %1 has no room for the work file.",
        /* 47 */ "%1 was not opened.",
        /* 48 */ "%1 looks damaged; its backup %2 was kept.\r\n\r\nDo you want to open the backup instead?",
    };
    return table;
}

// Characters, not bytes: the selection is applied to a line edit.
int CodePoints(std::string_view utf8) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a two-byte letter
    // such as "é" counts as 1.
    int count = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

// A date part as a 16-bit whole number; nullopt when it lies outside the
// 16-bit range, which every caller rejects like any other out-of-range value.
std::optional<int> ReadPart(std::string_view part) {
    double value = 0;
    try {
        value = LeadingNumber(part);
    } catch (const CalcError&) {
        return std::nullopt;  // too large even for a double
    }
    // Written as a negated range so that a NaN, which fails both comparisons, is rejected too. The
    // limits are one wider than 16 bits because rounding comes next; the second test then catches
    // a value such as 32767.6, which passes here but rounds to 32768.
    if (!(value > -32769.0 && value < 32768.0)) return std::nullopt;
    double whole = RoundHalfEven(value);
    if (whole < -32768.0 || whole > 32767.0) return std::nullopt;
    return static_cast<int>(whole);
}

// The common start of the date faults that use message 3; the caret stays None until the caller
// adds a selection.
DateParseResult DateFault(std::string suffix) {
    DateParseResult r;
    r.message = 3;
    r.suffix = std::move(suffix);
    return r;
}

DateParseResult UseSlashes(std::string_view text) {
    DateParseResult r = DateFault(" Use / to separate - [m]m/[d]d/yyyy");
    r.caret = DateParseResult::Caret::SelectAll;
    r.selStart = 0;
    r.selLength = CodePoints(text);
    return r;
}

// Used when the second slash is absent or directly follows the first, as in "5/12" or "5//2020".
// There is no single part to select, so the caret goes to the end of the text.
DateParseResult MissingPortion(std::string_view text) {
    DateParseResult r = DateFault(" Missing portion");
    r.caret = DateParseResult::Caret::End;
    r.selStart = CodePoints(text);
    r.selLength = 0;
    return r;
}

DateParseResult SelectPart(DateParseResult r, int start, int length) {
    r.caret = DateParseResult::Caret::SelectPart;
    r.selStart = start;
    r.selLength = length;
    return r;
}

Answer ShowText(Prompt& prompt, const std::string& text, int style) {
    return prompt.Show(text, style, kProgramTitle);
}

}  // namespace

Answer ReportUnknown(Prompt& prompt, std::string_view description) {
    std::string suffix = "\r\n";
    suffix += description;
    ShowMessage(prompt, 41, Style::Exclamation, suffix);
    return Answer::None;
}

// The empty text is static because the result is a reference, which must outlive the call for a
// bad number as well.
const std::string& MessageText(int number) {
    static const std::string empty;
    if (number < 0 || number >= kMessageCount) return empty;
    return Messages()[static_cast<std::size_t>(number)];
}

std::string MessageWith(int number, std::initializer_list<std::string_view> args) {
    const std::string& text = MessageText(number);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character below '1' gives a negative difference that wraps to a huge size_t, and a '%'
        // at the very end gets args.size(), so both fail the test below and the '%' is copied as
        // it stands. With two args, "%2" gives n = 1, the second one. Inserted texts are not
        // scanned again, so a file name containing "%1" stays intact.
        const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : args.size();
        if (text[i] == '%' && n < args.size()) {
            out += *(args.begin() + n);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

Answer ShowMessage(Prompt& prompt, int number, int style, std::string_view suffix) {
    // A copy, so that appending the suffix leaves the shared table unchanged.
    std::string text = MessageText(number);
    text += suffix;
    return prompt.Show(text, style, kProgramTitle);
}

DateParseResult ParseDateText(std::string_view text) {
    std::size_t slash1 = text.find('/');
    if (slash1 == std::string_view::npos || slash1 == 0) return UseSlashes(text);

    std::string_view monthPart = text.substr(0, slash1);
    std::string_view rest = text.substr(slash1 + 1);
    std::size_t slash2 = rest.find('/');
    if (slash2 == std::string_view::npos || slash2 == 0) return MissingPortion(text);

    std::string_view dayPart = rest.substr(0, slash2);
    std::string_view yearPart = rest.substr(slash2 + 1);
    std::optional<int> m = ReadPart(monthPart);
    std::optional<int> d = ReadPart(dayPart);
    std::optional<int> y = ReadPart(yearPart);

    // A third slash outranks a bad part: "13/1/2020/5" gets the separator message, not the month
    // one.
    if (yearPart.find('/') != std::string_view::npos) return UseSlashes(text);

    const int monthLen = CodePoints(monthPart);
    const int dayLen = CodePoints(dayPart);

    // The year is judged first, then the month, because DaysInMonth needs both in range before the
    // day can be checked. "13/45/50" therefore reports only its year. The 2 added to the start of
    // the selection stands for the two slashes: in "2/30/50" the year begins at 1 + 2 + 2 = 5.
    if (!y || *y < 100 || *y > 9999) {
        DateParseResult r;
        r.message = 0;
        return SelectPart(r, monthLen + dayLen + 2, CodePoints(yearPart));
    }
    if (!m || *m < 1 || *m > 12) return SelectPart(DateFault(" Month"), 0, monthLen);
    if (!d || *d < 1 || *d > DaysInMonth(*y, *m)) {
        // Reached only when the day does not fit its month, so 29 in month 2 means a common year.
        // 2/29/2023 gets the leap year wording, while 2/30/2023 gets the plain " Day".
        const bool leapDay = d && *m == 2 && *d == 29;
        return SelectPart(DateFault(leapDay ? " Day (not leap year)" : " Day"), monthLen + 1, dayLen);
    }

    DateParseResult r;
    r.date = DateSerialFromYMD(*y, *m, *d);
    return r;
}

std::optional<DateSerial> ParseDate(Prompt& prompt, std::string_view text, DateParseResult* outSelection) {
    DateParseResult r = ParseDateText(text);
    if (!r.ok()) ShowMessage(prompt, r.message, Style::Exclamation, r.suffix);
    const std::optional<DateSerial> date = r.ok() ? std::optional<DateSerial>(r.date) : std::nullopt;
    // Filled in on success too, with Caret::None, and only after the prompt has returned.
    if (outSelection) *outSelection = std::move(r);
    return date;
}

DateKeyAction DateKeyFilter(int key, bool caretAtStart) {
    // Must come before the digit test, which would let the 0 through. Elsewhere a 0 passes, so
    // "1/05/2020" can be typed.
    if (caretAtStart && key == '0') return DateKeyAction::Swallow;
    if (key == 8 || key == '/' || (key >= '0' && key <= '9')) return DateKeyAction::Pass;
    if (key == 13) return DateKeyAction::Validate;
    return DateKeyAction::Swallow;
}

Answer FormErrorMessage(Prompt& prompt, const CalcError& error) {
    switch (error.kind()) {
    case CalcError::Kind::Overflow:
        return ShowText(prompt,
                         "A value on this form is too large.\r\n"
                         "You may need tax accountants and lawyers instead of a calculator.",
                         Style::Information);
    case CalcError::Kind::OutOfMemory:
        return ShowText(prompt, "Out of memory.", Style::Exclamation);
    case CalcError::Kind::DivisionByZero:
        return ShowText(prompt, "A value on this form is causing division by zero.",
                         Style::Exclamation);
    case CalcError::Kind::PrintingFailed:
        return ShowText(prompt,
                         "Unable to print. Have you:\r\n"
                         "\tInstalled a Windows printer?\r\n"
                         "\tSpecified a default Windows printer?\r\n"
                         "\tTurned your printer on?",
                         Style::Question);
    case CalcError::Kind::Other:
        // Leaves the switch for the general report below, which returns Answer::None whichever
        // button was pressed.
        break;
    }
    return ReportUnknown(prompt, error.what());
}

Answer FormErrorMessage(Prompt& prompt, const std::exception& error) {
    // Recovers the kind when a CalcError was caught as a plain std::exception. The cast pointer
    // selects the CalcError overload, so this function does not call itself.
    if (auto* calc = dynamic_cast<const CalcError*>(&error)) return FormErrorMessage(prompt, *calc);
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        // Wrapped as a CalcError so that the out of memory wording and style are kept in one
        // place.
        return FormErrorMessage(prompt, CalcError(CalcError::Kind::OutOfMemory));
    }
    return ReportUnknown(prompt, error.what());
}

std::string LabelText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte cannot split a character, since '&' never occurs inside a multi-byte
    // UTF-8 sequence. "A&B" becomes "A&&B".
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

}  // namespace vestora
