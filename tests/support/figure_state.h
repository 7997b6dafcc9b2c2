// What the main window's figures rest on: the selection (the date, the price
// and its projection base, the growth rate, the grant) and the account's
// rates in force.
// Tests hold one before an operation that must leave all of it as it was.
#pragma once

#include "model/account.h"
#include "model/selection.h"
#include "model/values.h"

#include <cstdint>

namespace vestora::testing {

struct FigureState {
    Selection Selected;
    std::int16_t CurTaxTrans, CurBrokerTrans;
    RatesRecord CurrentRates;
    bool HasEstimates;

    FigureState(const Account& a, const Selection& selected)
        : Selected(selected), CurTaxTrans(a.CurTaxTrans), CurBrokerTrans(a.CurBrokerTrans),
          CurrentRates(a.CurrentRates), HasEstimates(a.HasEstimates) {}
    friend bool operator==(const FigureState&, const FigureState&) = default;
};

}  // namespace vestora::testing
