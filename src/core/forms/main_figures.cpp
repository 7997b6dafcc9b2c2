#include "forms/main_figures.h"

#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "forms/box_rules.h"
#include "forms/opt_main.h"
#include "model/captions.h"
#include "calc/growth.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "session.h"

#include <string>

namespace vestora {

namespace {

bool BoxEmpty(std::string_view text) { return !PriceBoxRecomputes(text); }

bool Untouched(const PriceBoxState& state, std::string_view text, const MainFigures& figures) {
    return !state.PriceTyped && text == figures.CurrPrice;
}

// A typed price is the new base of the projection; a box that is not empty
// gives the current price.
void TakePrice(Selection& selection, PriceBoxState& state, Currency value, bool current) {
    if (state.PriceTyped && current) {
        SetTypedPrice(selection, value);
    } else if (state.PriceTyped) {
        selection.BasePrice = value;
        selection.BasePriceDate = selection.Date;
    } else if (current) {
        selection.Price = value;
    }
    state.PriceTyped = false;
}

// Applies the price of the box: the display for it is computed first, and
// only when that succeeded do the price, the state and the figures change.
// A failure is reported; nothing has changed then.
bool ApplyPrice(Session& session, PriceBoxState& state, std::string_view text, bool current,
                MainFigures& figures) {
    Account& account = session.account;
    Selection& selection = session.selection;
    try {
        // The box still shows the price held and nothing was typed: its text
        // may be rounded, so the price held is the one meant.
        const Currency value = Untouched(state, text, figures) ? selection.Price
                                                               : Currency::FromDouble(LeadingNumber(text));
        std::optional<MainStatus> status;
        if (current) {
            Selection next = selection;
            if (state.PriceTyped) {
                SelectTypedPrice(next, value, true);
            } else {
                next.Price = value;
            }
            status = StatusAt(account, next);
        }
        TakePrice(selection, state, value, current);
        if (status) ApplyStatus(account, *status, figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return false;
    }
    return true;
}

// Whether the selection has returns to show: a grant that exists, or all.
bool ShowsReturns(const Account& account, int g) {
    return g == -1 || (g > 0 && calc::GrantRecord(account, g));
}

void BlankReturns(MainFigures& figures) {
    figures.GrossReturn.clear();
    figures.TotalWith.clear();
    figures.AddTax.clear();
    figures.NetReturn.clear();
}

void GrantLineAt(const Account& account, int mode, int g, DateSerial date, MainFigures& figures) {
    if (mode == 1) {
        figures.CurrentGrantName.clear();
        figures.NumExercisable.clear();
        return;
    }
    const int n = account.GrantCount();
    if (g == -1) {
        const std::int32_t count = ExercisableShares(account, 1, n, date);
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
    const std::int32_t count = ExercisableShares(account, g, g, date);
    figures.CurrentGrantName = LabelText(grant->Description.Shown());
    figures.NumExercisable = std::to_string(count);
}

// The four figures of returns r; the additional tax only with estimated rates.
void ShowFiguresOf(const Returns& r, bool hasEstimates, MainFigures& figures) {
    figures.GrossReturn = FormatAmount(r.GrossReturn);
    figures.TotalWith = FormatAmount(r.TotalWithholding);
    figures.AddTaxRowVisible = hasEstimates;
    figures.AddTax = hasEstimates ? FormatAmount(r.AdditionalTax) : std::string();
    figures.NetReturn = FormatAmount(r.NetReturn);
}

// The display for inputs into shown. found(rates) is told the rates in force
// as soon as they are known, before the returns are computed under them.
template <typename Found>
void Display(const Account& account, const FigureInputs& inputs, MainFigures& shown,
             Found found) {
    GrantLineAt(account, inputs.Mode, inputs.Grant, inputs.SelectedDate, shown);
    shown.CurrPrice = inputs.NoPrice ? std::string() : FormatPrice(inputs.CurPrice);
    // The row follows HasEstimates in both modes, so that a blanked display
    // never keeps a row the rates in force no longer have.
    shown.AddTaxRowVisible = inputs.HasEstimates;
    if (inputs.Mode == 1) {
        shown.CurrPrice.clear();
        BlankReturns(shown);
        return;
    }
    if (!ShowsReturns(account, inputs.Grant)) {
        BlankReturns(shown);
        return;
    }
    const calc::DateListIndex& index = calc::IndexForFigures(account);
    const RatesInForce inForce =
        inputs.InForce ? *inputs.InForce : SelectRatesAt(account, index, inputs.SelectedDate);
    found(inForce);
    const int g = inputs.Grant;
    ShowFiguresOf(ComputeReturns(account, index, inForce, g == -1 ? 1 : g, g == -1 ? account.GrantCount() : g,
                                 inputs.CurPrice, inputs.SelectedDate),
                  inForce.HasEstimates, shown);
}

// The display for selection; found(rates) as for Display.
// The display's inputs for selection; the additional-tax row follows the
// account's HasEstimates where no returns are shown.
FigureInputs InputsAt(const Account& account, const Selection& selection, int mode) {
    FigureInputs inputs;
    inputs.Mode = mode;
    inputs.SelectedDate = selection.Date;
    inputs.CurPrice = selection.Price;
    inputs.NoPrice = selection.NoPrice;
    inputs.HasEstimates = account.HasEstimates;
    inputs.Grant = selection.Grant;
    return inputs;
}

template <typename Found>
MainStatus StatusOf(const Account& account, const Selection& selection, Found found) {
    // Mode 2 sets every text of the display, so it starts from none.
    MainStatus status;
    Display(account, InputsAt(account, selection, 2), status.Figures, [&](const RatesInForce& inForce) {
        status.InForce = inForce;
        found(inForce);
    });
    return status;
}

}  // namespace

void ShowGrantLine(const Account& account, const Selection& selection, int mode, MainFigures& figures) {
    GrantLineAt(account, mode, selection.Grant, selection.Date, figures);
}

void ShowReturns(Account& account, const Selection& selection, MainFigures& figures) {
    if (!ShowsReturns(account, selection.Grant)) {
        BlankReturns(figures);
        return;
    }
    const int g = selection.Grant;
    ShowReturnsOf(account, selection, g == -1 ? 1 : g, g == -1 ? account.GrantCount() : g, figures);
}

void ShowReturnsOf(Account& account, const Selection& selection, int first, int last,
                   MainFigures& figures) {
    const Returns r = RefreshReturns(account, first, last, selection.Price, selection.Date);
    ShowFiguresOf(r, account.HasEstimates, figures);
}

void ShowStatus(Account& account, const Selection& selection, int mode, MainFigures& figures) {
    if (mode == 1) {
        Display(account, FigureInputsOf(account, selection, mode), figures, [](const RatesInForce&) {});
        return;
    }
    // The refresh itself: the rates in force become the account's once found,
    // so that a failure of the returns leaves those of the selected date.
    const MainStatus status = StatusOf(account, selection, [&](const RatesInForce& inForce) {
        ApplyRatesInForce(account, inForce);
    });
    ApplyStatus(account, status, figures);
}

FigureInputs FigureInputsOf(const Account& account, const Selection& selection, int mode) {
    return InputsAt(account, selection, mode);
}

MainStatus StatusAt(const Account& account, const Selection& selection) {
    return StatusOf(account, selection, [](const RatesInForce&) {});
}

void SelectGrowth(const Account& account, Selection& selection, float rate) {
    selection.Price = ProjectedPrice(account, selection.BasePrice, selection.BasePriceDate, selection.Date, rate);
    selection.GrowthRate = rate;
}

void SelectDate(const Account& account, Selection& selection, DateSerial date) {
    selection.Price =
        ProjectedPrice(account, selection.BasePrice, selection.BasePriceDate, date, selection.GrowthRate);
    selection.Date = date;
}

void SelectTypedPrice(Selection& selection, Currency price, bool boxFilled) {
    selection.BasePrice = price;
    selection.BasePriceDate = selection.Date;
    if (!boxFilled) return;
    selection.Price = price;
    selection.NoPrice = false;
}

void SelectGrant(Selection& selection, std::int16_t grant) { selection.Grant = grant; }

MainStatus StatusFor(const Account& account, const FigureInputs& inputs, const MainFigures& shown) {
    MainStatus status{shown, std::nullopt};
    Display(account, inputs, status.Figures,
            [&](const RatesInForce& inForce) { status.InForce = inForce; });
    return status;
}

void ApplyStatus(Account& account, const MainStatus& status, MainFigures& figures) {
    if (status.InForce) ApplyRatesInForce(account, *status.InForce);
    figures = status.Figures;
}

PriceKeyAction PriceBoxKey(int key) {
    if (key < 0) return PriceKeyAction::Discard;
    if (NumberBoxKey(static_cast<char32_t>(key))) return PriceKeyAction::Take;
    if (key == kEnter) return PriceKeyAction::Apply;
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
    return ApplyPrice(session, state, text, !BoxEmpty(text), figures);
}

bool PriceBoxLeave(Session& session, PriceBoxState& state, std::string_view text,
                   MainFigures& figures) {
    if (BoxEmpty(text) || Untouched(state, text, figures)) return true;
    return ApplyPrice(session, state, text, true, figures);
}

MainDateCaptions DateCaptionsFor(DateSerial selectedDate, DateSerial today) {
    const bool isToday = selectedDate == today;
    MainDateCaptions c;
    c.DateFrame = isToday ? "TODAY'S DATE" : "SELECTED DATE";
    c.DateDisplayed = FormatLongDate(isToday ? today : selectedDate);
    c.CurrPriceFrame = CaptionText(isToday ? 44 : 45);
    c.CurrPriceLabel = PlainCaption(CaptionText(isToday ? 47 : 46));
    return c;
}

}  // namespace vestora
