// The numbered message table, the date-entry rules shared by every date box,
// and the reports of run-time failures. Nothing here knows a widget: a window
// passes in the text of its box and applies the selection that comes back.
#pragma once

#include "model/values.h"
#include "prompt.h"

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vestora {

class Session;

// ---- Messages ---------------------------------------------------------------

// Messages 0 to 48; number 34 is empty. Texts ending in ": " expect a suffix;
// "%1", "%2" stand for the texts MessageWith puts in.
inline constexpr int kMessageCount = 49;

// The text of a message; an empty text for a number outside the table.
const std::string& MessageText(int number);
// The text with "%1", "%2", ... replaced by args in turn.
std::string MessageWith(int number, std::initializer_list<std::string_view> args);

// The numbers of the messages about the account file on disk.
inline constexpr int kMsgOpenElsewhere = 43;     // NAME, TIME
inline constexpr int kMsgChangedOnDisk = 44;     // NAME
inline constexpr int kMsgOfferSaveAs = 45;
inline constexpr int kMsgTempFolderFull = 46;    // the folder
inline constexpr int kMsgNotOpened = 47;         // NAME
inline constexpr int kMsgDamagedKeptBackup = 48; // NAME, the backup's name

// Shows MessageText(number) followed by suffix with the given style and the
// program's title, and returns the answer.
Answer ShowMessage(Prompt& prompt, int number, int style, std::string_view suffix = {});

// Message 41 followed by CR LF and description: a failure nobody planned for.
Answer ReportUnknown(Prompt& prompt, std::string_view description);
Answer ReportUnknown(Session& session, std::string_view description);

// ---- Date entry ---------------------------------------------------------------

// What validating a typed date gives: the serial, or the message to show and
// the part of the box to select. Positions count characters (code points),
// not bytes, so that a line edit can apply them directly.
struct DateParseResult {
    enum class Caret {
        None,        // the date is valid; the box is left alone
        SelectPart,  // select [selStart, selStart + selLength): the offending part
        SelectAll,   // the whole text is selected (selStart 0, selLength its length)
        End,         // the caret goes after the last character (selLength 0)
    };

    DateSerial date = 0;  // the date when ok(); not to be read otherwise
    int message = -1;     // the message number to show; -1 when valid
    std::string suffix;   // appended to the message
    int selStart = 0;
    int selLength = 0;
    Caret caret = Caret::None;

    bool ok() const { return message < 0; }
};

// Checks a date typed as [m]m/[d]d/yyyy (years 100 to 9999) and shows nothing.
DateParseResult ParseDateText(std::string_view text);

// Checks a typed date; on a fault shows its message (style 48) and returns
// nullopt. Every day of the years 100 to 9999 is a date, 12/30/1899 (serial
// 0) among them. outSelection, when given, receives the full result so that
// the window can give its box the focus and select the offending part.
std::optional<DateSerial> ParseDate(Prompt& prompt, std::string_view text,
                                    DateParseResult* outSelection = nullptr);
std::optional<DateSerial> ParseDate(Session& session, std::string_view text,
                                    DateParseResult* outSelection = nullptr);

// What a date box does with a typed character.
enum class DateKeyAction {
    Pass,      // let the box take the key
    Swallow,   // drop the key
    Validate,  // Enter: drop the key, run ParseDate and move on when valid
};

// key is the character code typed; caretAtStart is true when nothing stands
// before the caret (a date never starts with 0).
DateKeyAction DateKeyFilter(int key, bool caretAtStart);

// ---- Run-time failure reports -----------------------------------------------------

// Shows the fixed report for a calculation failure and returns the button
// pressed. A failure of no known kind is reported as message 41 followed by
// CR LF and its description, and the result is Answer::None.
Answer FormErrorMessage(Prompt& prompt, const CalcError& error);
// Any other exception: std::bad_alloc is reported as out of memory, everything
// else as an unknown failure with what() as its description.
Answer FormErrorMessage(Prompt& prompt, const std::exception& error);
// The same through the session's prompt (session.cpp).
Answer FormErrorMessage(Session& session, const CalcError& error);
Answer FormErrorMessage(Session& session, const std::exception& error);

// ---- Labels -------------------------------------------------------------------------

// The text with every "&" doubled, so that a label shows user text literally
// instead of taking the next letter as its access key.
std::string LabelText(std::string_view text);

}  // namespace vestora
