// The re-check of later exercises after a grant, an exercise or a split was
// added, changed or deleted: the walk in date order, the split factors it
// gathers for Automod, and what the small CurrentState window says beside each
// exercise it stops at. The program shows the windows; the walk is here.
#pragma once

#include "model/values.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vestora {

class Session;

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

// Walks the transactions in date order from CurrentTrans (the one just stored,
// or after a Delete the one that followed the deleted transaction; mode is the
// FormMode the change was made in). Runs when that transaction has a
// successor, and after a Delete also when it is the last one (so that an
// exercise left last is checked too). Tax and broker records met become the
// ones in force; splits set QtyAdjust and PriceAdjust per ChangeKind;
// at each exercise after the start (the start too after a Delete) adjust(stop)
// shows the exercise window in ModeAdjust with CurrentState and returns once
// the person has closed them. Afterwards FormMode, CurrentTrans, CurTaxTrans
// and CurBrokerTrans are put back, the rates reloaded, AdjustVested 0 and the
// main window refreshed. A calculation failure is reported, ends the walk and
// puts everything back the same way. False when the walk did not run.
bool RecheckLaterTransactions(Session& session, int mode, const std::function<void(const RecheckStop&)>& adjust);

}  // namespace vestora
