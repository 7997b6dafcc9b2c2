#include "forms/main_figures.h"

#include "calc/calc_support.h"
#include "model/captions.h"
#include "calc/growth.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "session.h"

#include <string>

namespace vestora {

namespace {

// The price, date and selection state that applying a price may change.
struct PriceSnapshot {
    Currency CurPrice;
    Currency BasePrice;
    DateSerial BasePriceDate;
    std::int16_t CurTaxTrans;
    std::int16_t CurBrokerTrans;
    RatesRecord CurrentRates;
    bool HasEstimates;

    explicit PriceSnapshot(const Account& a)
        : CurPrice(a.CurPrice), BasePrice(a.BasePrice), BasePriceDate(a.BasePriceDate),
          CurTaxTrans(a.CurTaxTrans), CurBrokerTrans(a.CurBrokerTrans),
          CurrentRates(a.CurrentRates), HasEstimates(a.HasEstimates) {}

    void Restore(Account& a) const {
        a.CurPrice = CurPrice;
        a.BasePrice = BasePrice;
        a.BasePriceDate = BasePriceDate;
        a.CurTaxTrans = CurTaxTrans;
        a.CurBrokerTrans = CurBrokerTrans;
        a.CurrentRates = CurrentRates;
        a.HasEstimates = HasEstimates;
    }
};

bool BoxEmpty(std::string_view text) { return !PriceBoxRecomputes(text); }

// A typed price is the new base of the projection; a box that is not empty
// gives the current price.
void TakePrice(Account& account, PriceBoxState& state, Currency value, bool current) {
    if (state.PriceTyped && current) {
        SetTypedPrice(account, value);
    } else if (state.PriceTyped) {
        account.BasePrice = value;
        account.BasePriceDate = account.SelectedDate;
    } else if (current) {
        account.CurPrice = value;
    }
    state.PriceTyped = false;
}

// Runs apply; a failure is reported and everything it changed is put back.
template <typename Apply>
bool ApplyPrice(Session& session, PriceBoxState& state, MainFigures& figures, Apply apply) {
    Account& account = session.account;
    const PriceSnapshot before(account);
    const PriceBoxState stateBefore = state;
    MainFigures shown = figures;
    try {
        apply(account, shown);
    } catch (const CalcError& error) {
        before.Restore(account);
        state = stateBefore;
        FormErrorMessage(session, error);
        return false;
    }
    figures = std::move(shown);
    return true;
}

}  // namespace

void ShowGrantLine(const Account& account, int mode, MainFigures& figures) {
    if (mode == 1) {
        figures.CurrentGrantName.clear();
        figures.NumExercisable.clear();
        return;
    }
    const int g = account.SelectedGrant;
    const int n = account.GrantCount();
    if (g == -1) {
        const std::int32_t count = ExercisableShares(account, 1, n, account.SelectedDate);
        figures.CurrentGrantName = kAllGrantsText;
        figures.NumExercisable = std::to_string(count);
        return;
    }
    const Transaction* grant = g > 0 ? calc::GrantRecord(account, g) : nullptr;
    if (!grant) {
        figures.CurrentGrantName = kNoGrantsText;
        figures.NumExercisable = "0";
        return;
    }
    const std::int32_t count = ExercisableShares(account, g, g, account.SelectedDate);
    figures.CurrentGrantName = LabelText(grant->Description.Shown());
    figures.NumExercisable = std::to_string(count);
}

void ShowReturns(Account& account, MainFigures& figures) {
    const int g = account.SelectedGrant;
    if (g == 0 || (g > 0 && !calc::GrantRecord(account, g))) {
        figures.GrossReturn.clear();
        figures.TotalWith.clear();
        figures.AddTax.clear();
        figures.NetReturn.clear();
        return;
    }
    ShowReturnsOf(account, g == -1 ? 1 : g, g == -1 ? account.GrantCount() : g, figures);
}

void ShowReturnsOf(Account& account, int first, int last, MainFigures& figures) {
    const Returns r =
        ComputeReturns(account, first, last, account.CurPrice, account.SelectedDate);
    figures.GrossReturn = FormatAmount(r.GrossReturn);
    figures.TotalWith = FormatAmount(r.TotalWithholding);
    figures.AddTaxRowVisible = account.HasEstimates;
    figures.AddTax = account.HasEstimates ? FormatAmount(r.AdditionalTax) : std::string();
    figures.NetReturn = FormatAmount(r.NetReturn);
    account.SelectedDateText = FormatDate(account.SelectedDate);
}

void ShowStatus(Account& account, int mode, MainFigures& figures) {
    MainFigures shown = figures;
    ShowGrantLine(account, mode, shown);
    shown.CurrPrice = FormatPrice(account.CurPrice);
    if (mode == 1) {
        shown.CurrPrice.clear();
        shown.GrossReturn.clear();
        shown.TotalWith.clear();
        shown.AddTax.clear();
        shown.NetReturn.clear();
        // The row follows HasEstimates in both modes, so that a blanked
        // display never keeps a row the rates in force no longer have.
        shown.AddTaxRowVisible = account.HasEstimates;
    } else {
        ShowReturns(account, shown);
        shown.AddTaxRowVisible = account.HasEstimates;
    }
    figures = std::move(shown);
}

PriceKeyAction PriceBoxKey(int key) {
    if ((key >= '0' && key <= '9') || key == ':' || key == '.' || key == 8)
        return PriceKeyAction::Take;
    if (key == 13) return PriceKeyAction::Apply;
    return PriceKeyAction::Discard;
}

bool PriceBoxRecomputes(std::string_view text) { return !text.empty(); }

std::string PriceBoxTaken(std::string_view text) {
    std::string taken;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= ' ' && PriceBoxKey(code) == PriceKeyAction::Take) taken += c;
    }
    return taken;
}

bool PriceBoxEnter(Session& session, PriceBoxState& state, std::string_view text,
                   MainFigures& figures) {
    return ApplyPrice(session, state, figures, [&](Account& account, MainFigures& shown) {
        const Currency value = Currency::FromDouble(LeadingNumber(text));
        TakePrice(account, state, value, !BoxEmpty(text));
        if (!BoxEmpty(text)) ShowStatus(account, 2, shown);
    });
}

bool PriceBoxLeave(Session& session, PriceBoxState& state, std::string_view text,
                   MainFigures& figures) {
    if (BoxEmpty(text)) return true;
    return ApplyPrice(session, state, figures, [&](Account& account, MainFigures& shown) {
        const Currency value = Currency::FromDouble(LeadingNumber(text));
        TakePrice(account, state, value, true);
        ShowStatus(account, 2, shown);
    });
}

MainDateCaptions DateCaptionsFor(DateSerial selectedDate, DateSerial today) {
    const bool isToday = selectedDate == today;
    MainDateCaptions c;
    c.DateFrame = isToday ? "TODAY'S DATE" : "SELECTED DATE";
    c.DateDisplayed = FormatLongDate(isToday ? today : selectedDate);
    c.CurrPriceFrame = CaptionText(isToday ? 44 : 45);
    c.CurrPriceLabel = CaptionText(isToday ? 47 : 46);
    return c;
}

}  // namespace vestora
