/*
 * Turns the box texts and clicks of four small dialogs into changes of the session's selection,
 * the account's current grant and the main window's figures. Where a dialog has a state struct,
 * its Open function must run first, because Cancel restores from the values stored there. The two
 * OK handlers that project a price compute with local copies and assign to the session afterwards.
 * A false return tells the caller that the input was refused or a calculation failed, after a
 * message where one is due.
 */
#include "forms/small_dialogs.h"

#include "forms/record_texts.h"
#include "calc/calc_support.h"
#include "calc/growth.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "session.h"

#include <optional>
#include <string>

namespace vestora {

namespace {

// The text that follows the growth messages: a carriage return, the box's
// text and "%".
std::string GrowthSuffix(std::string_view text) {
    // The text goes in as typed, not as parsed: "150" gives a carriage return and "150%".
    std::string s = "\r";
    s += text;
    s += '%';
    return s;
}

constexpr int kQuestion = Style::Question + Style::YesNo;

// v is in percent: -100 is refused, -99.9 passes. Leaving the box and OK both use this test, so
// they refuse alike.
bool RateRefused(double v) { return v <= -100; }

}  // namespace

// ---- SelectDate ---------------------------------------------------------------------

SelectDateState OpenSelectDate(const Selection& selection, DateSerial today) {
    SelectDateState state;
    state.OpeningDate = selection.Date;
    state.ShownDate = today;
    return state;
}

std::string SelectDateBoxText(const SelectDateState& state) {
    return FormatDateShortMonth(state.ShownDate);
}

std::string SelectDateToday(SelectDateState& state, DateSerial today) {
    state.ShownDate = today;
    return FormatDate(today);
}

int SelectDateStepDays(SelectDateKey key, bool ctrl) {
    switch (key) {
        case SelectDateKey::KeypadPlus: return 1;
        case SelectDateKey::KeypadMinus: return -1;
        case SelectDateKey::PageDown: return ctrl ? 365 : 28;
        case SelectDateKey::PageUp: return ctrl ? -365 : -28;
    }
    // Reached only by a value outside the four enumerators; a step of 0 then leaves the date where
    // it is.
    return 0;
}

std::string SelectDateStep(SelectDateState& state, int days) {
    const DateSerial moved = state.ShownDate + days;
    if (IsValidDateSerial(moved)) state.ShownDate = moved;
    return SelectDateBoxText(state);
}

bool SelectDateAccept(Session& session, SelectDateState& state, std::string_view text,
                      DateParseResult* selection) {
    const std::optional<DateSerial> d = ParseDate(session, text, selection);
    if (!d) return false;
    // Only the date is set here; price, rates and figures stay as they were until SelectDateOk.
    session.selection.Date = *d;
    state.ShownDate = *d;
    return true;
}

bool SelectDateOk(Session& session, SelectDateState& state, std::string_view text,
                  bool priceBoxFilled, MainFigures& figures, DateParseResult* selection) {
    const std::optional<DateSerial> parsed = ParseDate(session, text, selection);
    if (!parsed) return false;
    const DateSerial d = *parsed;
    Account& account = session.account;
    Selection& selected = session.selection;
    // Everything the date brings is found first; only then does it change.
    try {
        const RatesInForce inForce = SelectRatesAt(account, d);
        // The inputs start from what the account and the selection hold now, so the new date,
        // price and rates must be put over them before StatusFor, or the figures would be those of
        // the old date.
        FigureInputs inputs = FigureInputsOf(account, selected, 2);
        inputs.SelectedDate = d;
        // With an empty price box CurPrice stays as FigureInputsOf gave it, and that value is
        // stored as the selected price below.
        if (priceBoxFilled) inputs.CurPrice = ProjectedPrice(account, selected, d);
        inputs.HasEstimates = inForce.HasEstimates;
        inputs.InForce = inForce;
        const MainStatus status = StatusFor(account, inputs, figures);
        selected.Date = d;
        ApplyRatesInForce(account, inForce);
        selected.Price = inputs.CurPrice;
        ApplyStatus(account, status, figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return false;
    }
    // Set only after the calculation succeeded, so after a failure the step keys go on from the
    // former date.
    state.ShownDate = d;
    return true;
}

void SelectDateCancel(Selection& selection, const SelectDateState& state) {
    // SelectDateAccept may already have changed the date when the box lost the focus, so it has to
    // be put back. Accept sets no price or rates, so none are restored.
    selection.Date = state.OpeningDate;
}

// ---- SetGrowth --------------------------------------------------------------------------

std::string GrowthBoxText(const Selection& selection) {
    if (selection.GrowthRate == 0) return {};
    return RateText(selection.GrowthRate);
}

bool GrowthKeyAccepted(int key) {
    // Keys are judged one at a time, whatever their position: "1-2" can be typed and is left to
    // LeadingNumber.
    return key == 8 || key == '.' || key == ':' || key == '-' || (key >= '0' && key <= '9');
}

bool SetGrowthChecks(Session& session, std::string_view text) {
    double v = 0;
    try {
        v = LeadingNumber(text);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return false;
    }
    // The three ranges do not overlap, so one text brings up at most one message: 150 and 0.5 ask,
    // 5 and -5 pass silently, -100 is refused. 0 asks too.
    if (v > 100 && ShowMessage(session.prompt(), 8, kQuestion, GrowthSuffix(text)) != Answer::Yes)
        return false;
    if (v >= 0 && v < 1 && ShowMessage(session.prompt(), 9, kQuestion, GrowthSuffix(text)) != Answer::Yes)
        return false;
    if (RateRefused(v)) {
        ShowMessage(session.prompt(), 10, Style::Exclamation, GrowthSuffix(text));
        return false;
    }
    return true;
}

std::optional<float> GrowthRateOf(Session& session, std::string_view text) {
    double v = 0;
    float rate = 0;
    try {
        v = LeadingNumber(text);
        // "5" gives v = 5 and a rate of 0.05. The conversion stays inside the try so that a
        // CalcError from it is reported like one from the reading.
        rate = calc::ToSingle(v / 100);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return std::nullopt;
    }
    // A rate just above -100 % can round to -1 in single precision, where the
    // backward projection would divide by zero: it is refused the same way.
    if (RateRefused(v) || rate <= -1.0f) {
        ShowMessage(session.prompt(), 10, Style::Exclamation, GrowthSuffix(text));
        return std::nullopt;
    }
    return rate;
}

bool SetGrowthOk(Session& session, std::string_view text, bool menusActive,
                 MainFigures& figures) {
    // This repeats the refusal but not the questions of SetGrowthChecks: 150 goes through here
    // without asking.
    const std::optional<float> rate = GrowthRateOf(session, text);
    if (!rate) return false;
    Account& account = session.account;
    try {
        // SelectGrowth and StatusAt work on this copy, so if either throws, the session still
        // holds the old rate and price.
        Selection next = session.selection;
        SelectGrowth(account, next, *rate);
        std::optional<MainStatus> status;
        if (menusActive) status = StatusAt(account, next);
        session.selection.GrowthRate = *rate;
        session.selection.Price = next.Price;
        // Without the menu window status stays empty, and figures is left untouched.
        if (status) ApplyStatus(account, *status, figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return false;
    }
    return true;
}

// ---- GrantsIncluded -------------------------------------------------------------------------

GrantsIncludedState OpenGrantsIncluded(const Account& account, const Selection& selection) {
    GrantsIncludedState state;
    // A click in the list changes all three of these at once, in the selection and in the account,
    // so Cancel needs all three.
    state.OpeningSelectedGrant = selection.Grant;
    state.OpeningCurrentGrant = account.CurrentGrant;
    state.OpeningCurrentTrans = account.CurrentTrans;
    return state;
}

std::vector<std::string> GrantsListItems(const Account& account) {
    std::vector<std::string> items;
    for (int g = 1; g <= account.GrantCount(); ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        // A grant without a record still gets an entry, an empty one, because GrantsListClicked
        // takes entry i for grant i + 1; leaving it out would shift the later grants.
        items.push_back(grant ? grant->Description.Shown() : std::string());
    }
    return items;
}

void GrantsAllChosen(Selection& selection, GrantsIncludedState& state) {
    selection.Grant = -1;
    // This alone lets OK through again, whatever EntryChosen holds from an earlier click.
    state.SingleChosen = false;
}

void GrantsSingleChosen(GrantsIncludedState& state) {
    state.SingleChosen = true;
    // selection.Grant keeps its earlier value, which is -1 after "All grants". Clearing the flag
    // makes OK refuse until a click has set a grant.
    state.EntryChosen = false;
}

bool GrantsListClicked(Account& account, Selection& selection, GrantsIncludedState& state, int index) {
    const int g = index + 1;
    // Grants count from 1: with 3 grants, index 2 is grant 3 and index 3 is refused. HasRow guards
    // the read of GrantIndex below.
    if (index < 0 || g > account.GrantCount() || !account.GrantIndex.HasRow(g)) return false;
    selection.Grant = static_cast<std::int16_t>(g);
    account.CurrentGrant = static_cast<std::int16_t>(g);
    account.CurrentTrans = account.GrantIndex(g, 2);
    state.EntryChosen = true;
    return true;
}

bool GrantsIncludedOk(Account& account, const Selection& selection, const GrantsIncludedState& state,
                      MainFigures& figures) {
    // With no option chosen both flags are false, so OK goes through and recomputes for the
    // selection of the opening.
    if (state.SingleChosen && !state.EntryChosen) return false;
    ShowStatus(account, selection, 2, figures);
    return true;
}

void GrantsIncludedCancel(Account& account, Selection& selection, const GrantsIncludedState& state,
                          MainFigures& figures) {
    // The values go back before ShowStatus, which computes from them; if it throws, the selection
    // is already restored.
    selection.Grant = state.OpeningSelectedGrant;
    account.CurrentGrant = state.OpeningCurrentGrant;
    account.CurrentTrans = state.OpeningCurrentTrans;
    ShowStatus(account, selection, 2, figures);
}

// ---- DateFind ---------------------------------------------------------------------------------

std::string DateFindBoxText(const Selection& selection) { return FormatDate(selection.Date); }

bool DateFindOk(Session& session, std::string_view text, DateParseResult* selection) {
    const std::optional<DateSerial> d = ParseDate(session, text, selection);
    if (!d) return false;
    session.selection.Date = *d;
    return true;
}

}  // namespace vestora
