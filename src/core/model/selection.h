// What the main window's figures are asked for besides the records: the
// selected date, the price at that date with the base it is projected from,
// the growth rate and the selected grant. The session holds the one in force;
// the account file keeps only the growth rate. Plain data: a dialog changes a
// copy and asks the figures of it before anything changes.
#pragma once

#include "model/values.h"

#include <cstdint>

namespace vestora {

struct Selection {
    DateSerial Date = 0;
    Currency Price;
    // No price is known yet: the price box is empty.
    bool NoPrice = false;
    float GrowthRate = 0;
    Currency BasePrice;  // the base of the growth projection and its date
    DateSerial BasePriceDate = 0;
    std::int16_t Grant = 0;  // 0 none, -1 all grants, else a grant number
    // The main window's has-grants flag: set by a grant read or added,
    // cleared with the last grant and when the account's changes are given up.
    bool HasGrants = false;

    friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace vestora
