// The re-check of later exercises after a grant, an exercise or a split was
// added, changed or deleted: the walk in date order, the split factors it
// gathers for Automod, and what the small CurrentState window says beside each
// exercise it stops at. The program shows the windows; the walk is here.
#pragma once

#include "model/values.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vestora {

class Session;
struct Account;
struct Transaction;

// One exercise the walk stops at.
struct RecheckStop {
    std::int16_t slot = 0;
    std::int32_t adjustVested = 0;  // options vested in its grant at its date
    std::int32_t numExercised = 0;
};

// What CurrentState shows for a stop: with more options vested than the
// exercise took, only the question "Do you need to adjust this transaction?"
// under the title "Adjust This Transaction?" (the other labels blank);
// otherwise the discrepancy, both numbers and the title "Adjust This
// Transaction".
struct CurrentStateTexts {
    std::string title;
    std::string DiscrepLabel, SharesVestedLabel, SharesVested, OptExerLabel, OptExer;
    friend bool operator==(const CurrentStateTexts&, const CurrentStateTexts&) = default;
};
CurrentStateTexts CurrentStateFor(const RecheckStop& stop);

// How a change of the splits restates an exercise recorded under the splits
// as they were: its numbers are shares as they stood on its date before any
// split of that day (the figures apply a split of its own day to it
// already), its prices are per such share. qty is the change of the share
// split factor from its grant's date to the day before its date, price the
// change of the price split factor over the same days, each the figures' own
// product in after divided by the same in before; both 1 for an exercise
// whose grant is not in after.
struct SplitRestatement {
    float qty = 1;
    float price = 1;
    friend bool operator==(const SplitRestatement&, const SplitRestatement&) = default;
};
SplitRestatement RestateForSplits(const Account& before, const Account& after, const Transaction& exercise);

// The earliest date at which the splits on the date lists of two states of an
// account differ (a split added, removed, moved or given other numbers); none
// when they are the same.
std::optional<DateSerial> FirstSplitChange(const Account& before, const Account& after);

// Walks the transactions in date order from CurrentTrans (the one just stored,
// or after a Delete the one that followed the deleted transaction; mode is the
// window's mode the change was made in). Runs when that transaction has a
// successor, and after a Delete also when it is the last one (so that an
// exercise left last is checked too). After a split was added, changed or
// deleted, splitsBefore is the account as it stood before: the walk then
// starts at the first transaction dated on or after the earliest split
// changed (FirstSplitChange), so that every exercise the change reaches is
// checked, that first one too. Tax and broker records met become the ones in
// force. At each exercise after the start (the start too after a Delete or a
// split change) QtyAdjust and PriceAdjust of its grant become its
// RestateForSplits (1 without splitsBefore: nothing else changes a split
// factor), then adjust(stop, mode) shows the exercise window in mode
// (ModeAdjust) with CurrentState and returns once the person has closed them.
// Afterwards CurrentTrans, CurTaxTrans and CurBrokerTrans are put back, the rates reloaded, AdjustVested 0 and the
// main window refreshed. A calculation failure is reported, ends the walk and
// puts everything back the same way. False when the walk did not run.
bool RecheckLaterTransactions(Session& session, int mode,
                              const std::function<void(const RecheckStop&, int mode)>& adjust,
                              const Account* splitsBefore = nullptr);

}  // namespace vestora
