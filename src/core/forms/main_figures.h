// What the menu-and-button window shows: the grant line, the price box, the
// four return figures with the additional-tax row, and the date-dependent
// captions; and what Enter in the price box does. The window puts the texts
// into its labels as they come back and computes nothing itself.
#pragma once

#include "model/account.h"
#include "model/values.h"

#include <string>
#include <string_view>

namespace vestora {

class Session;

inline constexpr const char* kAllGrantsText = "All grants";
inline constexpr const char* kNoGrantsText = "No grants to display";

// The texts of the window's figure labels; an empty text is an empty label.
struct MainFigures {
    std::string CurrentGrantName;  // a label caption: an "&" of a description is doubled
    std::string NumExercisable;
    std::string CurrPrice;  // the price box
    std::string GrossReturn;
    std::string TotalWith;
    std::string AddTax;
    std::string NetReturn;
    // The additional-tax row is shown exactly while the tax record in force
    // has estimated rates.
    bool AddTaxRowVisible = false;

    friend bool operator==(const MainFigures&, const MainFigures&) = default;
};

// Mode 1 blanks the grant line; mode 2 fills it for SelectedGrant at
// SelectedDate. Throws CalcError (a vesting period of 0, a count beyond 32
// bits); figures is then unchanged.
void ShowGrantLine(const Account& account, int mode, MainFigures& figures);

// The four return figures of selling every exercisable option of the
// selected grant or of all grants at CurPrice on SelectedDate; nothing but
// empty figures when SelectedGrant is 0. Selects the rates in force at
// SelectedDate. Throws CalcError; figures is then unchanged.
void ShowReturns(Account& account, MainFigures& figures);

// The same four figures for grants first to last, whatever SelectedGrant
// says (the task window's current return names its grants itself).
void ShowReturnsOf(Account& account, int first, int last, MainFigures& figures);

// Mode 1 blanks the display; mode 2 recomputes and shows everything. In
// both the additional-tax row is visible exactly while HasEstimates is set.
// All or nothing: on a CalcError figures is unchanged and the error is rethrown.
void ShowStatus(Account& account, int mode, MainFigures& figures);

// ---- The price box --------------------------------------------------------------

// What the price box does with a typed character.
enum class PriceKeyAction {
    Take,     // digits, the colon, the full stop and Backspace: the box takes it
    Apply,    // Enter: apply the price (PriceBoxEnter); the key itself is dropped
    Discard,  // anything else
};
PriceKeyAction PriceBoxKey(int key);

// A pasted or dropped text as typing it would leave it: the characters the
// box takes (digits, the colon, the full stop), in order; everything else,
// control characters included, is dropped.
std::string PriceBoxTaken(std::string_view text);

// Whether Enter or leaving the box with this text recomputes the display:
// only a box that is not empty does, so an empty box stays empty.
bool PriceBoxRecomputes(std::string_view text);

struct PriceBoxState {
    bool PriceTyped = false;  // a character was typed since the price was last taken
};

// Enter in the price box holding text: a typed price becomes the base of the
// growth projection at SelectedDate, and a box that is not empty becomes
// CurPrice, after which the display is recomputed. A failure (a value too
// large for Currency, a calculation failing) is reported with
// FormErrorMessage and false is returned; the account, the state and the
// figures are then as they were, and the window selects the box.
bool PriceBoxEnter(Session& session, PriceBoxState& state, std::string_view text,
                   MainFigures& figures);

// The box losing the focus: nothing for an empty box; otherwise CurPrice is
// taken and the display recomputed, then a typed price becomes the base as
// with Enter. Failures as for PriceBoxEnter.
bool PriceBoxLeave(Session& session, PriceBoxState& state, std::string_view text,
                   MainFigures& figures);

// ---- Date-dependent captions ------------------------------------------------------

struct MainDateCaptions {
    std::string DateFrame;       // "TODAY'S DATE" or "SELECTED DATE"
    std::string DateDisplayed;   // the date as "dddd, dd mmmm yyyy"
    std::string CurrPriceFrame;  // "CURRENT PRICE" or "PRICE AT SELECTED DATE"
    std::string CurrPriceLabel;  // with its access key

    friend bool operator==(const MainDateCaptions&, const MainDateCaptions&) = default;
};

// The captions for SelectedDate: today's or another date's.
MainDateCaptions DateCaptionsFor(DateSerial selectedDate, DateSerial today);

}  // namespace vestora
