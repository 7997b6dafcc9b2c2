// What the rates in force at a date are: the tax and broker records that
// SelectRatesAt (calc/returns.h) finds and the rates loaded from them. Apart
// from the calculations' index, so that the windows' headers can hold one.
#pragma once

#include "model/account.h"

#include <cstdint>

namespace vestora {

// The tax and broker records in force at a date and the rates loaded from
// them: what SelectRatesAt finds. The account's own rates in force
// (CurTaxTrans, CurBrokerTrans, CurrentRates, HasEstimates) take these values
// only through ApplyRatesInForce.
struct [[nodiscard]] RatesInForce {
    std::int16_t TaxTrans = 0;     // the tax record's slot, 0 = none
    std::int16_t BrokerTrans = 0;  // the broker record's slot, 0 = none
    RatesRecord Rates;             // RatesDate: the date they are in force at
    bool HasEstimates = false;     // the tax record has estimated rates

    friend bool operator==(const RatesInForce&, const RatesInForce&) = default;
};

}  // namespace vestora
