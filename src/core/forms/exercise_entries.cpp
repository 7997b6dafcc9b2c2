#include "forms/exercise_entries.h"

#include "storage/account_file.h"
#include "forms/small_dialogs.h"
#include "calc/calc_support.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "session.h"

namespace vestora {

namespace {

constexpr int kMustSelectGrant = 17;
constexpr int kBeforeGrantDate = 16;
constexpr int kMoreThanPossible = 15;
constexpr int kSellMoreThanExercise = 23;
constexpr int kAppropriateEntries = 14;

bool Has(const ExerciseWindowState& state, int flag) {
    return (state.Entries.EntryFlags & flag) != 0;
}
void Set(ExerciseWindowState& state, int flag) { state.Entries.EntryFlags |= flag; }
void Clear(ExerciseWindowState& state, int flag) { state.Entries.EntryFlags &= ~flag; }

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

bool IsValueBox(ExerciseBox box) {
    return box == ExerciseBox::SalePrice || box == ExerciseBox::FMV ||
           box == ExerciseBox::NumToExer || box == ExerciseBox::NumToSell;
}

// The exercisable count the window shows for the chosen grant.
std::int32_t ShownExercisable(const ExerciseWindowState& state) {
    return CountFromText(state.Figures.Labels.NumVested);
}

// Recomputes the figures; a failure is reported, the figures shown stay and
// the sale price takes the focus.
bool Recompute(Session& session, ExerciseWindowState& state, EntryOutcome& outcome) {
    try {
        Recalculate(session.account, state.Entries, state.Figures, 2);
        return true;
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        outcome.Focus = ExerciseBox::SalePrice;
        outcome.SelectText = true;
        return false;
    }
}

EntryOutcome Refused(ExerciseBox box) { return {false, box, true}; }

}  // namespace

ExerciseWindowState OpenExerciseNew(Session& session, bool whatIf) {
    const Account& account = session.account;
    ExerciseWindowState state;
    state.WhatIf = whatIf;
    state.Entries.ExerciseDate = account.SelectedDate;
    state.ExerDateText = FormatDate(account.SelectedDate);
    state.Entries.EntryFlags = EntryFlag::EnteredDate;
    state.Figures = NewExercisePlanFigures(account);
    if (account.CurPrice > Currency()) {
        state.Entries.SalePrice = FormatPrice(account.CurPrice);
        state.Entries.FMV = state.Entries.SalePrice;
        Set(state, EntryFlag::EnteredSalePrice | EntryFlag::EnteredFMV);
    }
    try {
        ShowAllExercisable(account, state.Entries, state.Figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    return state;
}

std::vector<std::string> ExerciseGrantItems(const Account& account) {
    return GrantsListItems(account);
}

bool ExerciseBoxTakesKey(ExerciseBox box, int key) {
    switch (box) {
        case ExerciseBox::SalePrice:
        case ExerciseBox::FMV: return IsDigit(key) || key == ':' || key == '.' || key == 8;
        case ExerciseBox::NumToExer:
        case ExerciseBox::NumToSell: return IsDigit(key) || key == '.' || key == 8;
        default: return false;
    }
}

bool ExerciseBoxKey(Session& session, const ExerciseWindowState& state, ExerciseBox box,
                    int key) {
    if (!IsValueBox(box)) return false;
    if (state.Entries.PlanGrant == 0) {
        ShowMessage(session, kMustSelectGrant,
                    box == ExerciseBox::NumToExer ? Style::Information : Style::Exclamation);
        return false;
    }
    if (key == 13) return true;
    if (!ExerciseBoxTakesKey(box, key)) return false;
    if (box == ExerciseBox::NumToExer && ShownExercisable(state) == 0) return false;
    if (box == ExerciseBox::NumToSell && !Has(state, EntryFlag::EnteredNumExercise)) return false;
    return true;
}

EntryOutcome ExerciseGrantChosen(Session& session, ExerciseWindowState& state, int index) {
    const Account& account = session.account;
    const int g = index + 1;
    if (index < 0 || g > account.GrantCount() || !calc::GrantRecord(account, g)) return {};
    EntryOutcome outcome{true, ExerciseBox::None, false};
    try {
        SumExercise(account, state.Entries, state.Figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    Set(state, EntryFlag::EnteredGrant);
    state.Entries.PlanGrant = static_cast<std::int16_t>(g);
    state.Entries.NumToExer.clear();
    state.Entries.NumToSell.clear();
    Clear(state, EntryFlag::EnteredNumExercise | EntryFlag::EnteredNumSell);
    Recompute(session, state, outcome);
    return outcome;
}

EntryOutcome AcceptExerDate(Session& session, ExerciseWindowState& state, std::string_view text,
                            bool byEnter) {
    Account& account = session.account;
    state.ExerDateText = std::string(text);
    const std::optional<DateSerial> parsed = ParseDate(session, text);
    if (!parsed) {
        Clear(state, EntryFlag::EnteredDate);
        return {false, ExerciseBox::ExerDate, false};
    }
    const DateSerial d = *parsed;
    if (state.Entries.PlanGrant == 0) {
        if (!byEnter) ShowMessage(session, kMustSelectGrant, Style::Exclamation);
        return {false, ExerciseBox::GrantSelect, false};
    }
    const Transaction* grant = calc::GrantRecord(account, state.Entries.PlanGrant);
    if (grant && d < grant->GrantDate) {
        ShowMessage(session, kBeforeGrantDate, Style::Information);
        Clear(state, EntryFlag::EnteredDate);
        return Refused(ExerciseBox::ExerDate);
    }
    state.Entries.ExerciseDate = d;
    Set(state, EntryFlag::EnteredDate);
    EntryOutcome outcome{true, byEnter ? ExerciseBox::SalePrice : ExerciseBox::None, false};
    try {
        SelectRatesAt(account, d);
        ShowGrantFigures(account, state.Entries, state.Figures);
        ShowAllExercisable(account, state.Entries, state.Figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return {true, ExerciseBox::SalePrice, true};
    }
    Recompute(session, state, outcome);
    return outcome;
}

EntryOutcome AcceptSalePrice(Session& session, ExerciseWindowState& state, std::string_view text,
                             bool byEnter) {
    state.Entries.SalePrice = std::string(text);
    if (text.empty()) {
        Clear(state, EntryFlag::EnteredSalePrice);
        Recalculate(session.account, state.Entries, state.Figures, 1);
        return {false, ExerciseBox::None, false};
    }
    Set(state, EntryFlag::EnteredSalePrice);
    if (!state.FmvChanged) {
        state.Entries.FMV = state.Entries.SalePrice;
        Set(state, EntryFlag::EnteredFMV);
    }
    EntryOutcome outcome{true, byEnter ? ExerciseBox::FMV : ExerciseBox::None, byEnter};
    Recompute(session, state, outcome);
    return outcome;
}

EntryOutcome AcceptFMV(Session& session, ExerciseWindowState& state, std::string_view text,
                       bool byEnter) {
    state.Entries.FMV = std::string(text);
    if (text.empty()) {
        Clear(state, EntryFlag::EnteredFMV);
        Recalculate(session.account, state.Entries, state.Figures, 1);
        return {false, ExerciseBox::None, false};
    }
    Set(state, EntryFlag::EnteredFMV);
    if (state.Entries.FMV != state.Entries.SalePrice) state.FmvChanged = true;
    EntryOutcome outcome{true, byEnter ? ExerciseBox::NumToExer : ExerciseBox::None, false};
    Recompute(session, state, outcome);
    return outcome;
}

EntryOutcome AcceptNumToExer(Session& session, ExerciseWindowState& state, std::string_view text,
                             bool byEnter) {
    state.Entries.NumToExer = std::string(text);
    std::int32_t value = 0;
    try {
        value = CountFromText(text);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        Clear(state, EntryFlag::EnteredNumExercise);
        return Refused(ExerciseBox::NumToExer);
    }
    if (!text.empty() && value > ShownExercisable(state)) {
        ShowMessage(session, kMoreThanPossible, Style::Exclamation);
        Clear(state, EntryFlag::EnteredNumExercise);
        return Refused(ExerciseBox::NumToExer);
    }
    EntryOutcome outcome{!text.empty(), ExerciseBox::None, false};
    if (text.empty()) {
        Clear(state, EntryFlag::EnteredNumExercise);
        Recalculate(session.account, state.Entries, state.Figures, 1);
        Recompute(session, state, outcome);
        return outcome;
    }
    Set(state, EntryFlag::EnteredNumExercise);
    if (byEnter) outcome.Focus = ExerciseBox::NumToSell;
    try {
        SumExercise(session.account, state.Entries, state.Figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return {true, ExerciseBox::SalePrice, true};
    }
    Recompute(session, state, outcome);
    return outcome;
}

EntryOutcome AcceptNumToSell(Session& session, ExerciseWindowState& state, std::string_view text,
                             bool byEnter) {
    state.Entries.NumToSell = std::string(text);
    if (text.empty()) {
        Clear(state, EntryFlag::EnteredNumSell);
        Recalculate(session.account, state.Entries, state.Figures, 1);
        return {false, ExerciseBox::None, false};
    }
    std::int32_t sell = 0;
    std::int32_t exercise = 0;
    try {
        sell = CountFromText(text);
        exercise = CountFromText(state.Entries.NumToExer);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        Clear(state, EntryFlag::EnteredNumSell);
        return Refused(ExerciseBox::NumToSell);
    }
    if (sell > exercise) {
        Clear(state, EntryFlag::EnteredNumSell);
        ShowMessage(session, kSellMoreThanExercise, Style::Information);
        return Refused(ExerciseBox::NumToSell);
    }
    Set(state, EntryFlag::EnteredNumSell);
    // In a new exercise the grant list is shown, so Enter goes back to it.
    EntryOutcome outcome{true, byEnter ? ExerciseBox::GrantSelect : ExerciseBox::None, false};
    try {
        SumSellKeep(session.account, state.Entries, state.Figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return {true, ExerciseBox::SalePrice, true};
    }
    Recompute(session, state, outcome);
    return outcome;
}

bool ExerciseAddAll(Session& session, ExerciseWindowState& state) {
    if (state.WhatIf) return false;
    if (state.Entries.EntryFlags != EntryFlag::AllEntered) {
        ShowMessage(session, kAppropriateEntries, Style::Information);
        return false;
    }
    const int n = session.account.GrantCount();
    for (int g = 1; g <= n && g < static_cast<int>(state.Figures.ExercisePlans.size()); ++g) {
        const ExercisePlan plan = state.Figures.ExercisePlans[static_cast<std::size_t>(g)];
        if (!plan.PlanDate) continue;
        Transaction t;
        t.Kind = TransKind::Exercise;
        t.GrantNo = static_cast<std::int16_t>(g);
        t.TransDate = *plan.PlanDate;
        t.MarketPrice = plan.PlanSalePrice;
        t.FairMarketValue = plan.PlanFMV;
        t.NumExercised = plan.PlanExercise;
        t.NumKept = plan.PlanKeep;
        if (AddTransaction(session, t) == 0) return false;
    }
    return true;
}

}  // namespace vestora
