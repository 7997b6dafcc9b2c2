/*
 * Follows the date chain from the current transaction and stops at later exercises, so that each
 * can be compared with what was vested at its date. On the way it moves the account's current
 * transaction and its tax and broker records along, so the adjust callback sees the state that
 * held at that point. Splits fill the factor arrays in the form state before the exercises that
 * come after them are reached. When the walk ends, the borrowed state is put back and the main
 * window is refreshed.
 */
#include "forms/recheck.h"

#include "calc/calc_support.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "forms/transaction_window.h"
#include "model/account.h"
#include "model/captions.h"
#include "model/messages.h"
#include "session.h"

namespace vestora {

namespace {

bool InUse(const Account& a, std::int16_t slot) {
    const Transaction* t = calc::SlotRecord(a, slot);
    return t && t->Kind != TransKind::Free;
}

// The factors a split met by the walk gives; the start's factors depend on
// what was changed.
void GatherSplit(Session& session, std::int16_t start, std::int16_t i) {
    Account& a = session.account;
    TransactionFormState& forms = session.forms;
    const Transaction& split = a.Transactions[i];
    const DateSerial startDate = a.Transactions[start].TransDate;
    for (int g = 1; g <= a.GrantCount(); ++g) {
        const std::int16_t grantSlot = a.GrantIndex(g, 1);
        // The comparison is strict: a grant made on the changed split's own date keeps its factors
        // of 1.
        if (!InUse(a, grantSlot) || !(a.Transactions[grantSlot].GrantDate < forms.ChangedSplitDate)) continue;
        const float here = PriceSplitFactor(a, split.TransDate, g);
        // For a later split the start's factor is divided out, leaving what has been added since:
        // 4 here and 2 at the start give 2.
        forms.PriceAdjust[g] = i == start ? here : here / PriceSplitFactor(a, startDate, g);
        // Later splits update PriceAdjust alone; QtyAdjust is settled at the start record.
        if (i != start) continue;
        switch (forms.ChangeKind) {
            // Kind 2 uses the stored split, so 1 before and 2 after give 2. Kind 0 uses the saved
            // numbers the other way up, so the same split gives 0.5. Kind 1 needs both the stored
            // dates and the saved numbers.
            case 2: forms.QtyAdjust[g] = split.SplitAfter / split.SplitBefore; break;
            case 1:
                forms.QtyAdjust[g] = ShareSplitFactor(a, forms.ChangedSplitDate, split.TransDate) /
                                     (forms.SavedSplitBefore / forms.SavedSplitAfter);
                break;
            case 0: forms.QtyAdjust[g] = forms.SavedSplitBefore / forms.SavedSplitAfter; break;
            default: break;
        }
    }
}

}  // namespace

CurrentStateTexts CurrentStateFor(const RecheckStop& stop) {
    CurrentStateTexts t;
    // 501 vested against 500 exercised takes this branch; 500 against 500 goes on to the texts
    // below.
    if (stop.adjustVested > stop.numExercised) {
        t.title = CaptionText(2);
        t.DiscrepLabel = CaptionText(1);
        return t;
    }
    t.title = "Adjust This Transaction";
    t.DiscrepLabel = "This transaction now shows a discrepancy which you must fix.";
    t.SharesVestedLabel = "Options currently vested:";
    t.SharesVested = std::to_string(stop.adjustVested);
    t.OptExerLabel = "&Options exercised in this transaction:";
    t.OptExer = std::to_string(stop.numExercised);
    return t;
}

bool RecheckLaterTransactions(Session& session, int mode, const std::function<void(const RecheckStop&)>& adjust) {
    Account& a = session.account;
    TransactionFormState& forms = session.forms;
    const std::int16_t start = a.CurrentTrans;
    if (!InUse(a, start)) return false;
    if (a.Transactions[start].NextByDate == 0 && mode != ModeDelete) return false;

    // Grants are numbered from 1, hence the extra element. A factor of 1 leaves a grant unchanged
    // when no split touches it.
    forms.QtyAdjust.assign(static_cast<std::size_t>(a.GrantCount()) + 1, 1.0f);
    forms.PriceAdjust.assign(static_cast<std::size_t>(a.GrantCount()) + 1, 1.0f);
    const int savedMode = forms.FormMode;
    const std::int16_t savedTax = a.CurTaxTrans;
    const std::int16_t savedBroker = a.CurBrokerTrans;
    forms.FormMode = ModeAdjust;
    try {
        // Limits the walk to as many steps as there are slots, so a chain that led back to itself
        // would still end.
        std::size_t steps = a.Transactions.size();
        for (std::int16_t i = start; i != 0 && steps-- > 0; i = a.Transactions[i].NextByDate) {
            if (!InUse(a, i)) break;
            a.CurrentTrans = i;
            const Transaction& t = a.Transactions[i];
            switch (t.Kind) {
                case TransKind::Tax:
                    a.CurTaxTrans = i;
                    LoadCurrentRates(a, 1);
                    break;
                case TransKind::Broker:
                    a.CurBrokerTrans = i;
                    LoadCurrentRates(a, 2);
                    break;
                case TransKind::Split: GatherSplit(session, start, i); break;
                case TransKind::Exercise:
                    // The start was just entered by the person and is skipped; after a Delete it
                    // is the follower of the deleted record and has not been looked at yet.
                    if (i != start || mode == ModeDelete) {
                        RecheckStop stop{i, VestedShares(a, t.GrantNo, t.GrantNo, t.TransDate), t.NumExercised};
                        forms.AdjustVested = stop.adjustVested;
                        // The callback may change or delete the record, so t is not used after
                        // this call and the slot is looked up again below.
                        adjust(stop);
                    }
                    break;
                default: break;
            }
            if (!InUse(a, i)) break;  // the window deleted it: nothing follows from it
        }
    } catch (const CalcError& error) {
        // The failure is not passed on: control continues with the restoring below, and the
        // function still returns true.
        FormErrorMessage(session, error);
    }
    forms.FormMode = savedMode;
    // The start itself may have been deleted during the walk, in which case no transaction is
    // current.
    a.CurrentTrans = InUse(a, start) ? start : 0;
    a.CurTaxTrans = savedTax;
    a.CurBrokerTrans = savedBroker;
    forms.AdjustVested = 0;
    try {
        // Must follow the restoring of CurTaxTrans and CurBrokerTrans, as the walk loaded the
        // rates of the records it met.
        LoadCurrentRates(a, 1);
        LoadCurrentRates(a, 2);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    session.view().ShowStatus(2);
    return true;
}

}  // namespace vestora
