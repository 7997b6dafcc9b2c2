// What the grant window decides: the texts it shows a grant with, what Enter
// does in its boxes, the checks of Add and Accept in their order (with the box
// to select at the first failure), and the fields a grant is stored with.
#pragma once

#include "model/account.h"
#include "model/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestora {

class Session;

// The boxes, in their tab order.
enum class GrantBox {
    Description,
    DateGranted,
    DropDead,
    NumOpt,
    OptPrice,
    InitVestWait,
    InitVestPercent,
    VestSchedPercent,
    VestSchedPeriod,
};

// The texts of the nine boxes, as typed or shown (UTF-8).
struct GrantTexts {
    std::string Description, DateGranted, DropDead, NumOpt, OptPrice, InitVestWait, InitVestPercent,
        VestSchedPercent, VestSchedPeriod;

    const std::string& Of(GrantBox box) const;
    friend bool operator==(const GrantTexts&, const GrantTexts&) = default;
};

// A new grant's boxes: the date of grant proposes today as m/d/yyyy, the rest
// is empty.
GrantTexts NewGrantTexts(DateSerial today);

// A stored grant shown: the description without trailing blanks, the dates as
// mm/dd/yyyy, the count as a whole number, the price as "#0.00#", the two
// percentages times 100 and the two month values in the plain number form.
// Throws CalcError when a percentage overflows once multiplied.
GrantTexts GrantTextsOf(const TransactionFields& grant);

// What Enter in a box does after its check.
enum class GrantEnter {
    MoveOn,          // the focus goes to the next box (the default button after the last)
    SelectText,      // refused: the box's text is selected
    CaretToStart,    // refused: the caret goes to the start of the box
    SelectDatePart,  // refused date: apply the date selection
};

// Enter in a percentage box: above 100 refused with message 1; below 1 asks
// message 5 (Yes moves on, No selects the text).
GrantEnter GrantPercentEnter(Session& session, std::string_view text);
// Enter in the vesting period: empty gives message 2 with "month(s)" and the
// caret at the start; zero gives message 39 with " month(s)" (a period of 0
// would make every figure of the account fail).
GrantEnter GrantPeriodEnter(Session& session, std::string_view text);

// The outcome of the checks of Add and Accept.
struct GrantCheck {
    bool ok = false;
    GrantBox failing = GrantBox::Description;  // the box to select when not ok
    GrantEnter how = GrantEnter::SelectText;
    DateParseResult dateSelection;  // for a refused date
    TransactionFields fields;       // when ok: what the grant stores
};

// Checks the boxes in order and stops at the first failure, whose message has
// been shown: a missing description, the two dates, the final exercise date
// not after the grant date, the count, the price and the wait missing, the two
// percentages (missing, above 100, below 1 unless confirmed), the period
// missing or 0. A count beyond 32 bits or a price beyond the money range gets
// the overflow report. When all pass, fields holds the grant as stored: the
// description in Windows-1252, the count rounded half to even, the price to
// four decimals, the percentages as fractions.
GrantCheck ValidateGrantFields(Session& session, const GrantTexts& texts);

// The boxes one at a time, as ValidateGrantFields runs them and as the task
// window's new-account dialogue asks for them.
inline constexpr GrantBox kGrantBoxes[] = {
    GrantBox::Description,  GrantBox::DateGranted,     GrantBox::DropDead,
    GrantBox::NumOpt,       GrantBox::OptPrice,        GrantBox::InitVestWait,
    GrantBox::InitVestPercent, GrantBox::VestSchedPercent, GrantBox::VestSchedPeriod,
};

// The name a box goes by in this window's messages ("" for the dates, whose
// messages name no box).
const char* GrantBoxName(GrantBox box);

// The checks of one box, in ValidateGrantFields' order, its messages naming
// the box by name (message 2 followed by name, a percentage's messages 1 and
// 5 by CR and name). A date box puts its date into f; the final exercise
// date is compared with f.GrantDate. nullopt when the box passes; else the
// message has been shown. Throws CalcError for a percentage or a period too
// large to read.
std::optional<GrantCheck> CheckGrantBox(Session& session, GrantBox box, std::string_view text,
                                        const std::string& name, TransactionFields& f);

// The value of a checked box as the grant stores it, put into f (the grant
// date also as TransDate). A value that does not fit its field gets the
// overflow report, a description that Windows-1252 cannot hold the unknown
// failure's report, and false.
bool StoreGrantBox(Session& session, GrantBox box, std::string_view text, TransactionFields& f);

// Add: checks, then adds the grant through the account's add operation.
// Returns the new slot; 0 when a check failed (check tells which box) or the
// account or the work file refused (already reported).
std::int16_t GrantAdd(Session& session, const GrantTexts& texts, GrantCheck& check);

// Accept: checks, then stores the fields in the grant at slot (its number is
// kept, its date in the list follows the new grant date).
bool GrantAccept(Session& session, std::int16_t slot, const GrantTexts& texts, GrantCheck& check);

// Delete: a grant that still has transactions is refused with message 13 (a
// warning) and nothing changes; otherwise the grant goes and later grants move
// down one number.
bool GrantDelete(Session& session, std::int16_t slot);

}  // namespace vestora
