/*
 * Runs the exercise window: each Accept function takes one box's text, keeps it in the plan
 * entries, sets or clears that box's flag, has the figures recalculated and answers with an
 * EntryOutcome saying whether the entry stands and where the focus goes. All of it shares one
 * ExerciseWindowState, whose ExercisePlans are indexed by grant number. A grant must be chosen
 * before the value boxes take keys or a date can be accepted. ExerciseAddAll then records the
 * planned grants as new transactions, while ExerciseAccept and ExerciseAutomod rewrite the
 * recorded exercise at account.CurrentTrans.
 */
#include "forms/exercise_entries.h"

#include "storage/account_file.h"
#include "forms/small_dialogs.h"
#include "calc/calc_support.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "session.h"
#include "session_files.h"
#include "calc/vesting.h"
#include "forms/transaction_window.h"

#include <algorithm>

namespace vestora {

namespace {

constexpr int kMustSelectGrant = 17;
constexpr int kBeforeGrantDate = 16;
constexpr int kMoreThanPossible = 15;
constexpr int kSellMoreThanExercise = 23;
constexpr int kAppropriateEntries = 14;
constexpr int kVerifyValues = 18;
constexpr int kAutomod = 31;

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
    // Reads the count back from the label's text, so the limit applied to an entry is the number
    // on the screen. The figures must therefore be up to date before this is called.
    return CountFromText(state.Figures.Labels.NumVested);
}

// Recomputes the figures; a failure is reported, the figures shown stay and
// the sale price takes the focus.
bool Recompute(Session& session, ExerciseWindowState& state, EntryOutcome& outcome) {
    // Only the focus fields of outcome are changed on failure; Accepted stays as the caller set
    // it, because the entry itself was taken and only the calculation failed.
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
    const Selection& selected = session.selection;
    state.Entries.ExerciseDate = selected.Date;
    state.ExerDateText = FormatDate(selected.Date);
    // Assigned, not added: a new window starts with the date as its only entered value, and a
    // price joins it below only when one is selected.
    state.Entries.EntryFlags = EntryFlag::EnteredDate;
    state.Figures = NewExercisePlanFigures(account);
    // Without a price above zero both price boxes stay empty and unflagged, so the person has to
    // fill them in. FmvChanged is not set here, so the fair market value still follows the sale
    // price.
    if (selected.Price > Currency()) {
        state.Entries.SalePrice = FormatPrice(selected.Price);
        state.Entries.FMV = state.Entries.SalePrice;
        Set(state, EntryFlag::EnteredSalePrice | EntryFlag::EnteredFMV);
    }
    // A failed calculation is reported, but the window still opens with the entries made so far.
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

// Key 8 is Backspace. The colon belongs to the two price boxes only, so ":" is taken in SalePrice
// and discarded in NumToSell. The date and grant boxes fall to the default and take nothing by
// this rule.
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
    // This test comes before the one for Enter, so even Enter brings up the message while no grant
    // is chosen.
    if (state.Entries.PlanGrant == 0) {
        ShowMessage(session.prompt(), kMustSelectGrant,
                    box == ExerciseBox::NumToExer ? Style::Information : Style::Exclamation);
        return false;
    }
    // Enter (13) has to pass here, since ExerciseBoxTakesKey would discard it and the entry could
    // not be confirmed by key.
    if (key == 13) return true;
    if (!ExerciseBoxTakesKey(box, key)) return false;
    // These two refusals are silent: nothing can be typed to exercise when nothing is exercisable,
    // nor to sell before a number to exercise has been accepted.
    if (box == ExerciseBox::NumToExer && ShownExercisable(state) == 0) return false;
    if (box == ExerciseBox::NumToSell && !Has(state, EntryFlag::EnteredNumExercise)) return false;
    return true;
}

EntryOutcome ExerciseGrantChosen(Session& session, ExerciseWindowState& state, int index) {
    const Account& account = session.account;
    // List positions count from 0 and grants from 1, so the first item, index 0, is grant 1. An
    // index with no grant record behind it leaves the state untouched.
    const int g = index + 1;
    if (index < 0 || g > account.GrantCount() || !calc::GrantRecord(account, g)) return {};
    EntryOutcome outcome{true, ExerciseBox::None, false};
    try {
        // Runs before PlanGrant and the counts change, so the entries still describe the grant
        // being left. Moving it below those assignments would sum with the new grant and empty
        // counts.
        SumExercise(account, state.Entries, state.Figures);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    Set(state, EntryFlag::EnteredGrant);
    state.Entries.PlanGrant = static_cast<std::int16_t>(g);
    // The counts belong to the previous grant and are dropped together with their flags; the date
    // and both prices are kept for the new grant.
    state.Entries.NumToExer.clear();
    state.Entries.NumToSell.clear();
    Clear(state, EntryFlag::EnteredNumExercise | EntryFlag::EnteredNumSell);
    if (!Recompute(session, state, outcome)) return outcome;
    // A date given before any grant was chosen could not be checked then; it is put through the
    // full check now. If the recalculation above failed, the date goes on waiting.
    if (state.DateWaitsForGrant) {
        const EntryOutcome date = AcceptExerDate(session, state, state.ExerDateText, false);
        // The grant choice stands even when the waiting date is refused, so Accepted is true while
        // the focus goes where the date check sent it.
        if (!date.Accepted) return {true, date.Focus, date.SelectText};
        if (date.Focus != ExerciseBox::None) return date;
    }
    return outcome;
}

EntryOutcome AcceptExerDate(Session& session, ExerciseWindowState& state, std::string_view text,
                            bool byEnter) {
    Account& account = session.account;
    state.ExerDateText = std::string(text);
    // The text may have been a view of the kept text, which the line above
    // replaced: read the copy.
    text = state.ExerDateText;
    // Cleared before parsing, so that an unreadable date is not left waiting; it is set again
    // below only for a valid date that lacks a grant.
    state.DateWaitsForGrant = false;
    const std::optional<DateSerial> parsed = ParseDate(session, text);
    if (!parsed) {
        Clear(state, EntryFlag::EnteredDate);
        return {false, ExerciseBox::ExerDate, false};
    }
    const DateSerial d = *parsed;
    // A valid date cannot be compared with a grant date yet. Its text stays in ExerDateText for
    // ExerciseGrantChosen, Entries.ExerciseDate is not changed, and the message is left out when
    // the person pressed Enter.
    if (state.Entries.PlanGrant == 0) {
        state.DateWaitsForGrant = true;
        if (!byEnter) ShowMessage(session.prompt(), kMustSelectGrant, Style::Exclamation);
        return {false, ExerciseBox::GrantSelect, false};
    }
    const Transaction* grant = calc::GrantRecord(account, state.Entries.PlanGrant);
    // Only an earlier date is refused; exercising on the grant date itself is allowed.
    if (grant && d < grant->GrantDate) {
        ShowMessage(session.prompt(), kBeforeGrantDate, Style::Information);
        Clear(state, EntryFlag::EnteredDate);
        return Refused(ExerciseBox::ExerDate);
    }
    state.Entries.ExerciseDate = d;
    Set(state, EntryFlag::EnteredDate);
    EntryOutcome outcome{true, byEnter ? ExerciseBox::SalePrice : ExerciseBox::None, false};
    try {
        // The rates for the new date are put in force before the figures are worked out, or these
        // would be shown at the rates of the old date. A failure leaves the date accepted and
        // moves the focus to the sale price.
        ApplyRatesInForce(account, SelectRatesAt(account, d));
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
    // An emptied box counts as not entered: the flag goes, the figures are refreshed, and the
    // outcome asks for no change of focus.
    if (text.empty()) {
        Clear(state, EntryFlag::EnteredSalePrice);
        Recalculate(session.account, state.Entries, state.Figures, 1);
        return {false, ExerciseBox::None, false};
    }
    Set(state, EntryFlag::EnteredSalePrice);
    // Until the person gives a different fair market value, it copies the sale price. Sale price
    // 20 then 25 makes it 25 as well; once 18 has been entered for it, a sale price of 30 leaves
    // it at 18.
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
    // The texts are compared, not the amounts, so "20" against "20.00" counts as a change.
    // Entering an equal text later does not set the flag back, and the value no longer follows the
    // sale price.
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
    // The whole exercisable count may be taken: with 500 shown, 500 is accepted and 501 refused.
    if (!text.empty() && value > ShownExercisable(state)) {
        ShowMessage(session.prompt(), kMoreThanPossible, Style::Exclamation);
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
    // A number to sell accepted before cannot stand above the new number to
    // exercise: it is asked for again, so that no plan sells more than it takes.
    if (Has(state, EntryFlag::EnteredNumSell) && value < CountFromText(state.Entries.NumToSell)) {
        state.Entries.NumToSell.clear();
        Clear(state, EntryFlag::EnteredNumSell);
        // The plan holds its own sold and kept counts, which clearing the box's text does not
        // reset. With 300 accepted to sell and the number to exercise lowered to 200, the plan now
        // sells 0 and keeps 200. The range test covers a grant with no plan entry.
        if (const int g = state.Entries.PlanGrant; g > 0 && g < static_cast<int>(state.Figures.ExercisePlans.size())) {
            ExercisePlan& plan = state.Figures.ExercisePlans[static_cast<std::size_t>(g)];
            plan.PlanSell = 0;
            plan.PlanKeep = value;
        }
    }
    if (byEnter) outcome.Focus = ExerciseBox::NumToSell;
    // If the sums fail, the number stays accepted with its flag set, and the focus goes to the
    // sale price.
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
    // Both counts are read afresh from their texts, and a failure in either one is reported at the
    // number to sell.
    try {
        sell = CountFromText(text);
        exercise = CountFromText(state.Entries.NumToExer);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        Clear(state, EntryFlag::EnteredNumSell);
        return Refused(ExerciseBox::NumToSell);
    }
    // Selling everything exercised is allowed: 100 of 100 passes, 101 is refused.
    if (sell > exercise) {
        Clear(state, EntryFlag::EnteredNumSell);
        ShowMessage(session.prompt(), kSellMoreThanExercise, Style::Information);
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

namespace {

// A planned grant that sells more than it exercises, or 0.
int OversoldGrant(const Session& session, const ExerciseWindowState& state) {
    // Looks at all planned grants, whereas the check in AcceptNumToSell sees only the grant in the
    // boxes at that moment. Grants without a plan date are not planned and are passed over. The
    // first offender's number is returned.
    const auto& plans = state.Figures.ExercisePlans;
    for (int g = 1; g <= session.account.GrantCount() && g < static_cast<int>(plans.size()); ++g) {
        const ExercisePlan& plan = plans[static_cast<std::size_t>(g)];
        if (plan.PlanDate && plan.PlanSell > plan.PlanExercise) return g;
    }
    return 0;
}

}  // namespace

std::string AddAllFailedText(const std::string& grantDescription) {
    return "The exercise of the grant \"" + grantDescription +
           "\" could not be recorded, so none of the planned exercises was recorded.";
}

bool ExerciseAddAll(Session& session, ExerciseWindowState& state) {
    if (state.WhatIf) return false;
    // The flags must equal AllEntered exactly; a missing entry or an extra bit such as
    // AdjustingBit both lead to the message.
    if (state.Entries.EntryFlags != EntryFlag::AllEntered) {
        ShowMessage(session.prompt(), kAppropriateEntries, Style::Information);
        return false;
    }
    // Checked for all grants before the first one is recorded, so this refusal needs nothing
    // undone.
    if (OversoldGrant(session, state) != 0) {
        ShowMessage(session.prompt(), kSellMoreThanExercise, Style::Information);
        return false;
    }
    const int n = session.account.GrantCount();
    std::vector<std::int16_t> added;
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
        const std::int16_t slot = AddTransaction(session, t);
        // Slot 0 means the transaction was not added. The other slots are remembered, since they
        // are what has to be deleted if a later grant fails.
        if (slot != 0) {
            added.push_back(slot);
            continue;
        }
        // The exercises already added are deleted newest first, and the message names the grant
        // that failed, by its number if its record cannot be found.
        for (auto it = added.rbegin(); it != added.rend(); ++it) DeleteTransaction(session, *it);
        const Transaction* grant = calc::GrantRecord(session.account, g);
        session.prompt().Show(AddAllFailedText(grant ? grant->Description.Shown() : std::to_string(g)),
                              Style::Information, kProgramTitle);
        return false;
    }
    return true;
}

ExerciseWindowState OpenExerciseRecorded(Session& session, int mode) {
    Account& account = session.account;
    ExerciseWindowState state;
    state.Figures = NewExercisePlanFigures(account);
    const Transaction* t = calc::SlotRecord(account, account.CurrentTrans);
    // With no exercise at CurrentTrans the state comes back with empty entries and freshly made
    // figures.
    if (!t || t->Kind != TransKind::Exercise) return state;
    PlanEntries& e = state.Entries;
    e.ExerciseDate = t->TransDate;
    e.PlanGrant = t->GrantNo;
    e.SalePrice = FormatStoredAmount(t->MarketPrice);
    e.FMV = FormatStoredAmount(t->FairMarketValue);
    e.NumToExer = std::to_string(t->NumExercised);
    // The number sold is not stored but derived: 500 exercised with 200 kept shows 300 to sell.
    // The subtraction is done in 64 bits so that extreme stored counts cannot overflow.
    e.NumToSell = std::to_string(static_cast<std::int64_t>(t->NumExercised) - t->NumKept);
    e.ViewMode = mode == ModeView;
    e.Modifying = mode == ModeModify || mode == ModeDelete;
    // Adjusting starts with only the grant confirmed, so each box has to be accepted again; the
    // other modes start complete and can be accepted at once.
    e.EntryFlags = mode == ModeAdjust ? EntryFlag::EnteredGrant | EntryFlag::AdjustingBit : EntryFlag::AllEntered;
    state.ExerDateText = FormatDate(t->TransDate);
    // A fair market value shown apart from the sale price is one the person gave.
    state.FmvChanged = t->FairMarketValue != t->MarketPrice;
    try {
        ApplyRatesInForce(account, SelectRatesAt(account, t->TransDate));
        // While adjusting, the figures of the recorded exercise are shown in
        // full, though each box must still be confirmed before Accept.
        PlanEntries shown = e;
        shown.EntryFlags |= EntryFlag::AllEntered;
        Recalculate(account, shown, state.Figures, 2);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    return state;
}

std::string ExerciseInfoText(int mode) { return mode == ModeAdjust ? "You must verify these entries." : ""; }

std::string WhatIfCaption(bool checked) {
    return checked ? "What-If Analysis (F10 to calculate)" : "What-If Analysis";
}

EntryOutcome ExerciseAccept(Session& session, ExerciseWindowState& state) {
    using namespace EntryFlag;
    // Three states are complete: everything entered, the same while adjusting, and adjusting with
    // only the fair market value unconfirmed.
    const int flags = state.Entries.EntryFlags;
    const bool complete = flags == AllEntered || flags == (AllEntered | AdjustingBit) ||
                          flags == ((AllEntered & ~EnteredFMV) | AdjustingBit);
    if (!complete) {
        ShowMessage(session.prompt(), kVerifyValues, Style::Information);
        // The focus goes to the first unconfirmed box in window order. While adjusting, an
        // unconfirmed fair market value is passed over because it does not block acceptance. When
        // none of the four is missing, the date box is chosen.
        const std::pair<int, ExerciseBox> order[] = {{EnteredSalePrice, ExerciseBox::SalePrice},
                                                     {EnteredFMV, ExerciseBox::FMV},
                                                     {EnteredNumExercise, ExerciseBox::NumToExer},
                                                     {EnteredNumSell, ExerciseBox::NumToSell}};
        for (const auto& [flag, box] : order)
            if (!(flags & flag) && !(box == ExerciseBox::FMV && (flags & AdjustingBit))) return Refused(box);
        return Refused(ExerciseBox::ExerDate);
    }
    const int g = state.Entries.PlanGrant;
    if (g < 1 || g >= static_cast<int>(state.Figures.ExercisePlans.size())) return {};
    const ExercisePlan& plan = state.Figures.ExercisePlans[static_cast<std::size_t>(g)];
    if (plan.PlanSell > plan.PlanExercise) {
        ShowMessage(session.prompt(), kSellMoreThanExercise, Style::Information);
        return Refused(ExerciseBox::NumToSell);
    }
    const Transaction* t = calc::SlotRecord(session.account, session.account.CurrentTrans);
    if (!t || t->Kind != TransKind::Exercise) return {};
    // Starting from the stored record carries over every field this window does not edit.
    TransactionFields fields = *t;
    // The plan's date is used when it has one, otherwise the date in the entries.
    fields.TransDate = plan.PlanDate.value_or(state.Entries.ExerciseDate);
    fields.MarketPrice = plan.PlanSalePrice;
    // A fair market value of zero is stored as the sale price: a sale price of 20 with no fair
    // market value stores 20 in both fields.
    fields.FairMarketValue = plan.PlanFMV > Currency() ? plan.PlanFMV : plan.PlanSalePrice;
    fields.NumExercised = plan.PlanExercise;
    fields.NumKept = plan.PlanKeep;
    if (!ModifyTransaction(session, session.account.CurrentTrans, fields)) return {};
    return {true, ExerciseBox::None, false};
}

bool ExerciseDelete(Session& session) { return DeleteTransaction(session, session.account.CurrentTrans); }

AutomodProposal ProposeAutomod(const Session& session, const ExerciseWindowState& state) {
    const TransactionFormState& forms = session.forms;
    // A negative grant number is raised to 0 before the conversion, which would otherwise turn it
    // into a huge index. A grant with no entry in a table gets the factor 1, which changes
    // nothing.
    const auto g = static_cast<std::size_t>(std::max<int>(0, state.Entries.PlanGrant));
    const float qty = g < forms.QtyAdjust.size() ? forms.QtyAdjust[g] : 1.0f;
    const float price = g < forms.PriceAdjust.size() ? forms.PriceAdjust[g] : 1.0f;
    AutomodProposal p;
    // Counts are multiplied by the quantity factor and prices by the price factor. With factors 2
    // and 0.5, 100 to exercise, 40 to sell and a price of 30 become 200, 80 and 15. Nothing is
    // stored here; the result is only a proposal.
    p.exercise = RoundToLong(LeadingNumber(state.Entries.NumToExer) * qty);
    p.sell = RoundToLong(LeadingNumber(state.Entries.NumToSell) * qty);
    p.salePrice = Currency::FromDouble(LeadingNumber(state.Entries.SalePrice) * price);
    p.fairMarketValue = Currency::FromDouble(LeadingNumber(state.Entries.FMV) * price);
    return p;
}

std::string AutomodSuffix(const AutomodProposal& p) {
    return "\r\nNumber to exercise:\t" + std::to_string(p.exercise) + "\r\nNumber to sell:\t" +
           std::to_string(p.sell) + "\r\nSale price:\t" + FormatStoredAmount(p.salePrice) +
           "\r\nFair market value:\t" + FormatStoredAmount(p.fairMarketValue);
}

bool ExerciseAutomod(Session& session, const ExerciseWindowState& state) {
    AutomodProposal p;
    // The proposal is worked out before the question is asked, so a value that cannot be
    // calculated is reported and no question appears.
    try {
        p = ProposeAutomod(session, state);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return false;
    }
    // Any answer but Yes leaves the record as it is.
    if (ShowMessage(session.prompt(), kAutomod, Style::Question | Style::YesNo, AutomodSuffix(p)) != Answer::Yes)
        return false;
    const Transaction* t = calc::SlotRecord(session.account, session.account.CurrentTrans);
    if (!t || t->Kind != TransKind::Exercise) return false;
    TransactionFields fields = *t;
    fields.MarketPrice = p.salePrice;
    // The test is on the box, not the proposal: an empty or zero fair market value takes the
    // adjusted sale price instead.
    fields.FairMarketValue = LeadingNumber(state.Entries.FMV) != 0 ? p.fairMarketValue : p.salePrice;
    fields.NumExercised = p.exercise;
    // Kept is derived from the two rounded counts, so sold and kept add up to the number
    // exercised: 200 less 80 keeps 120. The date remains that of the stored record.
    fields.NumKept = static_cast<std::int32_t>(static_cast<std::int64_t>(p.exercise) - p.sell);
    return ModifyTransaction(session, session.account.CurrentTrans, fields);
}

}  // namespace vestora
