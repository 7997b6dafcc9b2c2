// What the menu-and-button window shows: the grant line, the price box, the
// four return figures with the additional-tax row, and the date-dependent
// captions; and what Enter in the price box does. The window puts the texts
// into its labels as they come back and computes nothing itself.
#pragma once

#include "calc/rates_in_force.h"
#include "model/account.h"
#include "model/selection.h"
#include "model/values.h"

#include <optional>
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

// Mode 1 blanks the grant line; mode 2 fills it for the selected grant at
// the selected date. Throws CalcError (a vesting period of 0, a count beyond
// 32 bits); figures is then unchanged.
void ShowGrantLine(const Account& account, const Selection& selection, int mode, MainFigures& figures);

// The four return figures of selling every exercisable option of the
// selected grant or of all grants at the selected price on the selected date;
// nothing but empty figures when no grant is selected. The rates in force at the selected date
// become the account's (ApplyRatesInForce) before the figures are computed.
// Throws CalcError; figures is then unchanged.
void ShowReturns(Account& account, const Selection& selection, MainFigures& figures);

// The same four figures for grants first to last, whatever grant is
// selected (the task window's current return names its grants itself); the
// rates in force become the account's as in ShowReturns.
void ShowReturnsOf(Account& account, const Selection& selection, int first, int last,
                   MainFigures& figures);

// Mode 1 blanks the display; mode 2 recomputes and shows everything, the
// rates in force becoming the account's as ShowReturns makes them. In both
// the additional-tax row is visible exactly while HasEstimates is set. On a
// CalcError figures is unchanged and the error is rethrown.
void ShowStatus(Account& account, const Selection& selection, int mode, MainFigures& figures);

// ---- The display as a function of its inputs ---------------------------------------

// What the display is computed for besides the records: a dialog passes the
// values it is about to set, before it sets any.
struct FigureInputs {
    int Mode = 2;
    DateSerial SelectedDate = 0;
    Currency CurPrice;
    // No price is known yet (Selection::NoPrice): the price box is empty.
    bool NoPrice = false;
    // The flag the additional-tax row follows where no returns are computed.
    bool HasEstimates = false;
    // The rates in force at SelectedDate when already selected; otherwise
    // the display selects them itself when it computes returns.
    std::optional<RatesInForce> InForce;
    std::int16_t Grant = 0;  // as Selection::Grant
};

// The inputs as the selection holds them.
FigureInputs FigureInputsOf(const Account& account, const Selection& selection, int mode);

// What the display came to, and the rates in force its returns rest on (none
// when it computed no returns).
struct MainStatus {
    MainFigures Figures;
    std::optional<RatesInForce> InForce;
};

// The display shown would become for inputs, as ShowStatus computes it; only
// reads the account. Throws CalcError.
MainStatus StatusFor(const Account& account, const FigureInputs& inputs, const MainFigures& shown);

// ---- The figures as a query ---------------------------------------------------------

// What the display shows for selection (mode 2): the grant line, the price
// box and the returns under the rates in force at the selected date; where no
// returns are shown the additional-tax row follows the account's HasEstimates.
// Only reads the account; the main window's refresh, the dialogs and the
// command-line status all ask it. Throws CalcError.
MainStatus StatusAt(const Account& account, const Selection& selection);

// The selection's changes, as the dialogs make them; each changes only
// selection, and throws CalcError (selection unchanged) when the price
// cannot be projected.
// A growth rate: the price is projected to the selected date at it.
void SelectGrowth(const Account& account, Selection& selection, float rate);
// Another date: the price is projected to it.
void SelectDate(const Account& account, Selection& selection, DateSerial date);
// A price typed at the selected date becomes the base of the projection and,
// when the box is not empty, the price.
void SelectTypedPrice(Selection& selection, Currency price, bool boxFilled);
// A grant number, or -1 for all grants.
void SelectGrant(Selection& selection, std::int16_t grant);

// The refresh's assignment of a status: the rates its returns rest on become
// the account's rates in force; figures takes the display. Run after the inputs have been set. Cannot fail.
void ApplyStatus(Account& account, const MainStatus& status, MainFigures& figures);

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
// growth projection at the selected date, and a box that is not empty becomes
// the selected price, after which the display is recomputed. A failure (a value too
// large for Currency, a calculation failing) is reported with
// FormErrorMessage and false is returned; the account, the selection, the
// state and the figures are then as they were, and the window selects the box.
bool PriceBoxEnter(Session& session, PriceBoxState& state, std::string_view text,
                   MainFigures& figures);

// The box losing the focus: nothing for an empty box, nor for a box still
// holding the price as shown with nothing typed (its text may be rounded:
// the price held stays as it is); otherwise the selected price is taken and the
// display recomputed, then a typed price becomes the base as with Enter.
// Enter on such an untouched box recomputes with the price held. Failures as
// for PriceBoxEnter.
bool PriceBoxLeave(Session& session, PriceBoxState& state, std::string_view text,
                   MainFigures& figures);

// ---- Date-dependent captions ------------------------------------------------------

struct MainDateCaptions {
    std::string DateFrame;       // "TODAY'S DATE" or "SELECTED DATE"
    std::string DateDisplayed;   // the date as "dddd, dd mmmm yyyy"
    std::string CurrPriceFrame;  // "CURRENT PRICE" or "PRICE AT SELECTED DATE"
    std::string CurrPriceLabel;  // without its access key: Alt+P opens the Password menu

    friend bool operator==(const MainDateCaptions&, const MainDateCaptions&) = default;
};

// The captions for the selected date: today's or another date's.
MainDateCaptions DateCaptionsFor(DateSerial selectedDate, DateSerial today);

}  // namespace vestora
