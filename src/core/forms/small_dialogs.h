// The four small dialogs that set what the main windows compute for: the
// selected date (SelectDate), the growth rate (SetGrowth), the grants shown
// (GrantsIncluded), and the date to find before a Modify or Delete
// (DateFind). The dialogs pass in the texts of their boxes and the choices
// made; messages go through the session's prompt.
#pragma once

#include "forms/main_figures.h"
#include "model/account.h"
#include "model/messages.h"
#include "model/values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

class Session;

// ---- SelectDate ---------------------------------------------------------------------

struct SelectDateState {
    DateSerial OpeningDate = 0;  // SelectedDate when the dialog opened
    DateSerial ShownDate = 0;    // the date the box shows
};

// Opening: the shown date is today; the selected date is remembered for Cancel.
SelectDateState OpenSelectDate(const Selection& selection, DateSerial today);

// The box's text for the shown date ("m/dd/yyyy").
std::string SelectDateBoxText(const SelectDateState& state);

// "Today's Date": the shown date becomes today; the box's text ("mm/dd/yyyy").
std::string SelectDateToday(SelectDateState& state, DateSerial today);

// The keys that step the shown date.
enum class SelectDateKey { KeypadPlus, KeypadMinus, PageDown, PageUp };
// Keypad "+"/"-" 1 day, Page Down/Up 28 days, with Ctrl 365 days; Shift
// changes nothing.
int SelectDateStepDays(SelectDateKey key, bool ctrl);

// Moves the shown date by days and returns the box's new text. A move that
// would leave the years 100 to 9999 leaves the date where it is.
std::string SelectDateStep(SelectDateState& state, int days);

// Enter in the box, or the box losing the focus (not to Cancel): a valid date
// becomes the selected date and the shown date and true is returned; an invalid one
// has been reported by ParseDate, and the selected date and the shown date stay as
// they were (a refused text never leaves the selected date without a date).
// selection, when given, receives ParseDate's result (the part to select).
bool SelectDateAccept(Session& session, SelectDateState& state, std::string_view text,
                      DateParseResult* selection = nullptr);

// OK with the box holding text. An invalid date is reported by ParseDate and
// the dialog stays open (false, nothing changed). Otherwise the selected date takes
// the date, the tax and broker records in force at it are selected, the price
// is projected to it when the price box is not empty, and the main window's
// figures are recomputed into figures. Everything is computed before anything
// is set, so a calculation failure, reported with FormErrorMessage, leaves
// the account and figures as they were (false). selection as for
// SelectDateAccept.
bool SelectDateOk(Session& session, SelectDateState& state, std::string_view text,
                  bool priceBoxFilled, MainFigures& figures,
                  DateParseResult* selection = nullptr);

// Cancel: the selected date gets back its value from the opening.
void SelectDateCancel(Selection& selection, const SelectDateState& state);

// ---- SetGrowth --------------------------------------------------------------------------

// Opening: the rate in percent in the plain number form, or empty for 0.
std::string GrowthBoxText(const Selection& selection);

// Backspace, the full stop, the digits, the colon and "-" are taken.
bool GrowthKeyAccepted(int key);

// The checks run on Enter and when the box loses the focus (not to Cancel):
// a rate above 100 % and one from 0 up to 1 % need a Yes; one at or below
// -100 % is refused with its warning. False when the checks stop (the dialog
// selects the box's text). A failure reading the text is reported with
// FormErrorMessage and gives false.
bool SetGrowthChecks(Session& session, std::string_view text);

// OK: a rate at or below -100 % is refused with the warning of the checks and
// the dialog stays open (false). Otherwise the growth rate takes the rate, the
// price is projected to the selected date and, when the menu-and-button window is
// in use, its figures are recomputed into figures. A calculation failure is
// reported with FormErrorMessage and false is returned; as everything is
// computed before anything is set, nothing has changed then.
bool SetGrowthOk(Session& session, std::string_view text, bool menusActive,
                 MainFigures& figures);

// The rate OK takes from text (a fraction: 5 % is 0.05), or nullopt after
// the refusal or the failure to read it has been reported.
std::optional<float> GrowthRateOf(Session& session, std::string_view text);

// ---- GrantsIncluded -------------------------------------------------------------------------

struct GrantsIncludedState {
    std::int16_t OpeningSelectedGrant = 0;
    std::int16_t OpeningCurrentGrant = 0;
    std::int16_t OpeningCurrentTrans = 0;
    bool SingleChosen = false;  // "Single grant" is the option chosen
    bool EntryChosen = false;   // a list entry was clicked since "Single grant"
};

// Opening: the selection is remembered for Cancel; no option is chosen.
GrantsIncludedState OpenGrantsIncluded(const Account& account, const Selection& selection);

// The list: each grant's description without trailing blanks, in grant order.
std::vector<std::string> GrantsListItems(const Account& account);

// "All grants": the selected grant becomes -1.
void GrantsAllChosen(Selection& selection, GrantsIncludedState& state);
// "Single grant": the list is shown; nothing is selected yet.
void GrantsSingleChosen(GrantsIncludedState& state);
// A click on list entry index (0-based): that grant becomes the selected and
// the current grant, its last record the current transaction. False, with
// nothing changed, for an index outside the list.
bool GrantsListClicked(Account& account, Selection& selection, GrantsIncludedState& state, int index);

// OK: false (nothing happens) while "Single grant" is chosen and no entry is
// selected; otherwise the window's figures are recomputed and the dialog
// closes. Throws CalcError as ShowStatus does.
bool GrantsIncludedOk(Account& account, const Selection& selection, const GrantsIncludedState& state,
                      MainFigures& figures);

// Cancel: the selection of the opening comes back; the figures are
// recomputed. Throws CalcError as ShowStatus does.
void GrantsIncludedCancel(Account& account, Selection& selection, const GrantsIncludedState& state,
                          MainFigures& figures);

// ---- DateFind ---------------------------------------------------------------------------------

// The box at opening: the selected date as "mm/dd/yyyy".
std::string DateFindBoxText(const Selection& selection);

// "Find Date": a valid date becomes the selected date and the dialog closes (true);
// an invalid one has been reported by ParseDate and the dialog stays open.
// selection as for SelectDateAccept.
bool DateFindOk(Session& session, std::string_view text, DateParseResult* selection = nullptr);

}  // namespace vestora
