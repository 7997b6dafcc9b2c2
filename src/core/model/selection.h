// What the main window's figures are asked for besides the records: the
// selected date, the price at that date with the base it is projected from,
// the growth rate and the selected grant. Plain data: a caller changes a copy
// and asks the figures of it before anything of the account changes.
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

    friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace vestora
