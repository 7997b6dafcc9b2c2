// What the main window's figures rest on in an account: the selected date,
// the price and its projection base, the growth rate and the rates in force.
// Tests hold one before an operation that must leave all of it as it was.
#pragma once

#include "model/account.h"
#include "model/values.h"

#include <cstdint>
#include <string>

namespace vestora::testing {

struct FigureState {
    DateSerial SelectedDate;
    std::string SelectedDateText;
    Currency CurPrice, BasePrice;
    DateSerial BasePriceDate;
    float GrowthRate;
    std::int16_t CurTaxTrans, CurBrokerTrans;
    RatesRecord CurrentRates;
    bool HasEstimates;

    explicit FigureState(const Account& a)
        : SelectedDate(a.SelectedDate), SelectedDateText(a.SelectedDateText), CurPrice(a.CurPrice),
          BasePrice(a.BasePrice), BasePriceDate(a.BasePriceDate), GrowthRate(a.GrowthRate),
          CurTaxTrans(a.CurTaxTrans), CurBrokerTrans(a.CurBrokerTrans), CurrentRates(a.CurrentRates),
          HasEstimates(a.HasEstimates) {}
    friend bool operator==(const FigureState&, const FigureState&) = default;
};

}  // namespace vestora::testing
