#include "forms/small_dialogs.h"

#include "forms/record_texts.h"
#include "calc/calc_support.h"
#include "calc/growth.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "session.h"

#include <string>

namespace vestora {

namespace {

// What the date and growth dialogs may change, so that a failure puts it back.
struct DialogSnapshot {
    DateSerial SelectedDate;
    std::string SelectedDateText;
    Currency CurPrice;
    float GrowthRate;
    std::int16_t CurTaxTrans;
    std::int16_t CurBrokerTrans;
    RatesRecord CurrentRates;
    bool HasEstimates;

    explicit DialogSnapshot(const Account& a)
        : SelectedDate(a.SelectedDate), SelectedDateText(a.SelectedDateText),
          CurPrice(a.CurPrice), GrowthRate(a.GrowthRate), CurTaxTrans(a.CurTaxTrans),
          CurBrokerTrans(a.CurBrokerTrans), CurrentRates(a.CurrentRates),
          HasEstimates(a.HasEstimates) {}

    void Restore(Account& a) const {
        a.SelectedDate = SelectedDate;
        a.SelectedDateText = SelectedDateText;
        a.CurPrice = CurPrice;
        a.GrowthRate = GrowthRate;
        a.CurTaxTrans = CurTaxTrans;
        a.CurBrokerTrans = CurBrokerTrans;
        a.CurrentRates = CurrentRates;
        a.HasEstimates = HasEstimates;
    }
};

// Runs change on the account; on a calculation failure reports it, puts the
// account back and returns false. figures changes only on success.
template <typename Change>
bool AllOrNothing(Session& session, MainFigures& figures, Change change) {
    Account& account = session.account;
    const DialogSnapshot before(account);
    MainFigures shown = figures;
    try {
        change(account, shown);
    } catch (const CalcError& error) {
        before.Restore(account);
        FormErrorMessage(session, error);
        return false;
    }
    figures = std::move(shown);
    return true;
}

// The text that follows the growth messages: a carriage return, the box's
// text and "%".
std::string GrowthSuffix(std::string_view text) {
    std::string s = "\r";
    s += text;
    s += '%';
    return s;
}

constexpr int kQuestion = Style::Question + Style::YesNo;

bool RateRefused(double v) { return v <= -100; }

}  // namespace

// ---- SelectDate ---------------------------------------------------------------------

SelectDateState OpenSelectDate(const Account& account, DateSerial today) {
    SelectDateState state;
    state.OpeningDate = account.SelectedDate;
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
    SetSelectedDate(session.account, *d);
    state.ShownDate = *d;
    return true;
}

bool SelectDateOk(Session& session, SelectDateState& state, std::string_view text,
                  bool priceBoxFilled, MainFigures& figures, DateParseResult* selection) {
    const std::optional<DateSerial> parsed = ParseDate(session, text, selection);
    if (!parsed) return false;
    const DateSerial d = *parsed;
    const bool done = AllOrNothing(session, figures, [&](Account& account, MainFigures& shown) {
        SetSelectedDate(account, d);
        SelectRatesAt(account, d);
        if (priceBoxFilled) ProjectPrice(account);
        ShowStatus(account, 2, shown);
    });
    if (done) state.ShownDate = d;
    return done;
}

void SelectDateCancel(Account& account, const SelectDateState& state) {
    SetSelectedDate(account, state.OpeningDate);
}

// ---- SetGrowth --------------------------------------------------------------------------

std::string GrowthBoxText(const Account& account) {
    if (account.GrowthRate == 0) return {};
    return RateText(account.GrowthRate);
}

bool GrowthKeyAccepted(int key) {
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
    if (v > 100 && ShowMessage(session, 8, kQuestion, GrowthSuffix(text)) != Answer::Yes)
        return false;
    if (v >= 0 && v < 1 && ShowMessage(session, 9, kQuestion, GrowthSuffix(text)) != Answer::Yes)
        return false;
    if (RateRefused(v)) {
        ShowMessage(session, 10, Style::Exclamation, GrowthSuffix(text));
        return false;
    }
    return true;
}

bool SetGrowthOk(Session& session, std::string_view text, bool menusActive,
                 MainFigures& figures) {
    double v = 0;
    float rate = 0;
    try {
        v = LeadingNumber(text);
        rate = calc::ToSingle(v / 100);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return false;
    }
    // A rate just above -100 % can round to -1 in single precision, where the
    // backward projection would divide by zero: it is refused the same way.
    if (RateRefused(v) || rate <= -1.0f) {
        ShowMessage(session, 10, Style::Exclamation, GrowthSuffix(text));
        return false;
    }
    return AllOrNothing(session, figures, [&](Account& account, MainFigures& shown) {
        account.GrowthRate = rate;
        ProjectPrice(account);
        if (menusActive) {
            ShowStatus(account, 2, shown);
            account.SelectedDateText = FormatDate(account.SelectedDate);
        }
    });
}

// ---- GrantsIncluded -------------------------------------------------------------------------

GrantsIncludedState OpenGrantsIncluded(const Account& account) {
    GrantsIncludedState state;
    state.OpeningSelectedGrant = account.SelectedGrant;
    state.OpeningCurrentGrant = account.CurrentGrant;
    state.OpeningCurrentTrans = account.CurrentTrans;
    return state;
}

std::vector<std::string> GrantsListItems(const Account& account) {
    std::vector<std::string> items;
    for (int g = 1; g <= account.GrantCount(); ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        items.push_back(grant ? grant->Description.Shown() : std::string());
    }
    return items;
}

void GrantsAllChosen(Account& account, GrantsIncludedState& state) {
    account.SelectedGrant = -1;
    state.SingleChosen = false;
}

void GrantsSingleChosen(GrantsIncludedState& state) {
    state.SingleChosen = true;
    state.EntryChosen = false;
}

bool GrantsListClicked(Account& account, GrantsIncludedState& state, int index) {
    const int g = index + 1;
    if (index < 0 || g > account.GrantCount() || !account.GrantIndex.HasRow(g)) return false;
    account.SelectedGrant = static_cast<std::int16_t>(g);
    account.CurrentGrant = static_cast<std::int16_t>(g);
    account.CurrentTrans = account.GrantIndex(g, 2);
    state.EntryChosen = true;
    return true;
}

bool GrantsIncludedOk(Account& account, const GrantsIncludedState& state,
                      MainFigures& figures) {
    if (state.SingleChosen && !state.EntryChosen) return false;
    ShowStatus(account, 2, figures);
    return true;
}

void GrantsIncludedCancel(Account& account, const GrantsIncludedState& state,
                          MainFigures& figures) {
    account.SelectedGrant = state.OpeningSelectedGrant;
    account.CurrentGrant = state.OpeningCurrentGrant;
    account.CurrentTrans = state.OpeningCurrentTrans;
    ShowStatus(account, 2, figures);
}

// ---- DateFind ---------------------------------------------------------------------------------

std::string DateFindBoxText(const Account& account) { return FormatDate(account.SelectedDate); }

bool DateFindOk(Session& session, std::string_view text, DateParseResult* selection) {
    const std::optional<DateSerial> d = ParseDate(session, text, selection);
    if (!d) return false;
    SetSelectedDate(session.account, *d);
    return true;
}

}  // namespace vestora
