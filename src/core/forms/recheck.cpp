/*
 * Finds which exercises a change may have upset and stops at each one so that the person can
 * adjust it. The splits of the two account states are compared to find where the walk starts, and
 * their factors are compared to restate each exercise. The walk follows the NextByDate links,
 * moving the account's current transaction, tax and broker slots as it goes, because the callback
 * works on that shared state. The slots are put back when it ends, even after a calculation
 * failure.
 */
#include "forms/recheck.h"

#include "calc/calc_support.h"
#include "calc/growth.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "forms/transaction_window.h"
#include "model/account.h"
#include "model/captions.h"
#include "model/messages.h"
#include "session.h"

#include <algorithm>
#include <vector>

namespace vestora {

namespace {

// Asked again after each callback and once more for the starting slot at the end, since a window
// may have freed the slot in the meantime.
bool InUse(const Account& a, std::int16_t slot) {
    const Transaction* t = calc::SlotRecord(a, slot);
    return t && t->Kind != TransKind::Free;
}

struct SplitEntry {
    DateSerial date;
    float before, after;
    friend bool operator==(const SplitEntry&, const SplitEntry&) = default;
};

std::vector<SplitEntry> SplitsOf(const Account& a) {
    std::vector<SplitEntry> splits;
    // At most one step per slot, so a list whose links form a loop still ends.
    std::size_t steps = a.Transactions.size();
    for (const Transaction* t = calc::SlotRecord(a, a.FirstTrans); t && steps-- > 0;
         t = calc::SlotRecord(a, t->NextByDate))
        if (t->Kind == TransKind::Split) splits.push_back({t->TransDate, t->SplitBefore, t->SplitAfter});
    return splits;
}

// The figures' split factors over the days from `from` to the day before
// `date`, both counted; 1 when there are none.
float ShareFactorUntil(const Account& a, DateSerial from, DateSerial date) {
    // With a grant on day 100, an exercise on day 100 gives 99 < 100 and so 1, while one on day
    // 101 takes in day 100 alone.
    return date - 1 < from ? 1.0f : ShareSplitFactor(a, from, date - 1);
}
float PriceFactorUntil(const Account& a, DateSerial from, DateSerial date) {
    // PriceFactor takes the later date first, the reverse of ShareSplitFactor.
    return date - 1 < from ? 1.0f : PriceFactor(a, date - 1, from, 0.0f);
}

}  // namespace

SplitRestatement RestateForSplits(const Account& before, const Account& after, const Transaction& exercise) {
    const Transaction* grant = calc::GrantRecord(after, exercise.GrantNo);
    if (!grant) return {};
    // The grant's date in after is used for both states, so the two factors cover the same days
    // and only the splits can make them differ.
    const DateSerial from = grant->GrantDate;
    const DateSerial date = exercise.TransDate;
    // A share factor of 2 before and 3 after gives a qty of 1.5.
    return {calc::CheckedSingle(ShareFactorUntil(after, from, date) / ShareFactorUntil(before, from, date)),
            calc::CheckedSingle(PriceFactorUntil(after, from, date) / PriceFactorUntil(before, from, date))};
}

std::optional<DateSerial> FirstSplitChange(const Account& before, const Account& after) {
    const std::vector<SplitEntry> was = SplitsOf(before);
    const std::vector<SplitEntry> now = SplitsOf(after);
    for (std::size_t k = 0; k < std::max(was.size(), now.size()); ++k) {
        if (k < was.size() && k < now.size()) {
            if (was[k] == now[k]) continue;
            // The earlier date covers both an added and a removed split. With days 100 and 300
            // before and 100, 200 and 300 now, the second entries differ and 200 is returned;
            // swapping the two states gives 200 as well.
            return std::min(was[k].date, now[k].date);
        }
        // One list has run out and all entries before this one matched, so the first extra split
        // is the change.
        return k < was.size() ? was[k].date : now[k].date;
    }
    return std::nullopt;
}

CurrentStateTexts CurrentStateFor(const RecheckStop& stop) {
    CurrentStateTexts t;
    // Strictly more: 500 vested against 500 exercised takes the second form, with both numbers
    // shown.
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

bool RecheckLaterTransactions(Session& session, int mode,
                              const std::function<void(const RecheckStop&, int mode)>& adjust,
                              const Account* splitsBefore) {
    Account& a = session.account;
    TransactionFormState& forms = session.forms;
    const std::int16_t home = a.CurrentTrans;
    std::int16_t start = home;
    // After a Delete the start is the follower of the deleted transaction, which nobody has looked
    // at yet; otherwise it is the one just stored and needs no second look.
    bool checkStart = mode == ModeDelete;
    if (splitsBefore) {
        if (const std::optional<DateSerial> changed = FirstSplitChange(*splitsBefore, a)) {
            // Nothing dated from there on: the walk is the change's own.
            if (const std::int16_t first = FindTransAtOrAfter(a, *changed); first > 0) {
                start = first;
                checkStart = true;
            }
        }
    }
    if (!InUse(a, start)) return false;
    if (a.Transactions[start].NextByDate == 0 && !checkStart) return false;

    // Indexed directly by grant number, hence one entry more than there are grants. The 1.0 leaves
    // quantities and prices as they are.
    forms.QtyAdjust.assign(static_cast<std::size_t>(a.GrantCount()) + 1, 1.0f);
    forms.PriceAdjust.assign(static_cast<std::size_t>(a.GrantCount()) + 1, 1.0f);
    const std::int16_t savedTax = a.CurTaxTrans;
    const std::int16_t savedBroker = a.CurBrokerTrans;
    try {
        std::size_t steps = a.Transactions.size();
        // The link is read after the loop body, so the walk follows the list as the window left
        // it.
        for (std::int16_t i = start; i != 0 && steps-- > 0; i = a.Transactions[i].NextByDate) {
            if (!InUse(a, i)) break;
            a.CurrentTrans = i;
            const Transaction& t = a.Transactions[i];
            switch (t.Kind) {
                case TransKind::Tax:
                    a.CurTaxTrans = i;
                    // Loaded during the walk so that a later exercise is shown with the rates in
                    // force at its place in the list.
                    LoadCurrentRates(a, 1, session.selection.Date);
                    break;
                case TransKind::Broker:
                    a.CurBrokerTrans = i;
                    LoadCurrentRates(a, 2, session.selection.Date);
                    break;
                case TransKind::Exercise:
                    if (i != start || checkStart) {
                        // The cast turns a negative grant number into a huge one, so this single
                        // test keeps both ends in range. Such an exercise is still stopped at,
                        // only without factors.
                        if (const auto g = static_cast<std::size_t>(t.GrantNo); g < forms.QtyAdjust.size()) {
                            const SplitRestatement r =
                                splitsBefore ? RestateForSplits(*splitsBefore, a, t) : SplitRestatement{};
                            forms.QtyAdjust[g] = r.qty;
                            forms.PriceAdjust[g] = r.price;
                        }
                        // Worked out on arrival, so it takes in what was changed at earlier stops.
                        // The numbers are copied because the callback may change the record behind
                        // t.
                        RecheckStop stop{i, VestedShares(a, t.GrantNo, t.GrantNo, t.TransDate), t.NumExercised};
                        forms.AdjustVested = stop.adjustVested;
                        adjust(stop, ModeAdjust);
                    }
                    break;
                default: break;
            }
            if (!InUse(a, i)) break;  // the window deleted it: nothing follows from it
        }
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    // The starting transaction may itself have been deleted during the walk; 0 then means none is
    // current.
    a.CurrentTrans = InUse(a, home) ? home : 0;
    a.CurTaxTrans = savedTax;
    a.CurBrokerTrans = savedBroker;
    forms.AdjustVested = 0;
    // Reloading can fail too, so it has its own handler and comes after the slots are restored,
    // which the rates depend on.
    try {
        LoadCurrentRates(a, 1, session.selection.Date);
        LoadCurrentRates(a, 2, session.selection.Date);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    }
    session.view().ShowStatus(2);
    return true;
}

}  // namespace vestora
