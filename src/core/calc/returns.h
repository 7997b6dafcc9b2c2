// What selling every exercisable option at a price would return: gross
// return, withholding (taxes withheld plus broker fees), estimated additional
// tax and net return; the tax and broker records in force at a date; and the
// money rounding the other calculations share.
#pragma once

#include "model/account.h"
#include "calc/date_list_index.h"
#include "calc/rates_in_force.h"
#include "model/values.h"

#include <cstdint>

namespace vestora {

// The four figures of ComputeReturns, in the order they are returned.
struct Returns {
    Currency GrossReturn;
    Currency TotalWithholding;
    Currency NetReturn;
    Currency AdditionalTax;

    friend bool operator==(const Returns&, const Returns&) = default;
};

// Finds the tax and the broker record in force at date (the latest of its
// kind dated on or before date; of several on that date, the one entered
// first) and loads their rates as LoadCurrentRates does, dated date; a record in force
// with estimated rates sets HasEstimates. Only reads the account. Throws an
// overflow CalcError when a total of the rates leaves the float range.
RatesInForce SelectRatesAt(const Account& account, DateSerial date);

// Makes found the account's rates in force: CurTaxTrans, CurBrokerTrans,
// CurrentRates (dated as found) and HasEstimates. Cannot fail.
void ApplyRatesInForce(Account& account, const RatesInForce& found);

// The returns of exercising and selling, at price on atDate, every option
// exercisable in grants first..last, under the rates in force at atDate
// (inForce, from SelectRatesAt; its HasEstimates decides the additional tax).
// Only reads the account. Throws CalcError on overflow or division by zero.
Returns ComputeReturns(const Account& account, const RatesInForce& inForce, int firstGrant,
                       int lastGrant, Currency price, DateSerial atDate);

// The same, selecting the rates in force at atDate itself.
Returns ComputeReturns(const Account& account, int firstGrant, int lastGrant, Currency price,
                       DateSerial atDate);

// The windows' refresh of the returns: the rates in force at atDate become
// the account's (ApplyRatesInForce), then the returns are computed under
// them. When the rates cannot be loaded nothing changes; when the returns
// then fail the rates stay selected. Throws CalcError.
Returns RefreshReturns(Account& account, int firstGrant, int lastGrant, Currency price,
                       DateSerial atDate);

// The factor that turns grant g's option price into the price per share after
// the splits that follow the grant record in date order, up to the earlier of
// its final exercise date and atDate. 1 for a grant that does not exist.
float PriceSplitFactor(const Account& account, DateSerial atDate, int g);

// Grant g's option price adjusted for splits up to atDate, to three decimals.
Currency AdjustedOptionPrice(const Account& account, DateSerial atDate, int g);

// x rounded to places decimals (0 to 3), halves up; places of 4 or more, or
// below 0, give x unchanged. Exact in fixed point; a negative x also rounds
// its halves towards plus infinity (-5.0625 gives -5.062). A result beyond
// the Currency range throws an overflow CalcError.
Currency RoundCurrency(Currency x, int places);

// amount * rate computed in floating point and converted back to Currency
// (four decimals, halves to the even neighbour). Beyond the Currency range,
// or for a rate that is not finite, throws an overflow CalcError.
inline Currency MulRate(Currency amount, double rate) {
    return Currency::FromDouble(amount.ToDouble() * rate);
}

// amount * count, a product of money with a share count, computed the same
// way as MulRate: in floating point, then converted back to Currency.
inline Currency MulCount(Currency amount, std::int32_t count) {
    return MulRate(amount, static_cast<double>(count));
}

// The same with the account's date-list index already in hand
// (calc::IndexFor), for a caller asking many figures of one account state.
RatesInForce SelectRatesAt(const Account& account, const calc::DateListIndex& index,
                           DateSerial date);
Returns ComputeReturns(const Account& account, const calc::DateListIndex& index,
                       const RatesInForce& inForce, int firstGrant, int lastGrant, Currency price,
                       DateSerial atDate);
float PriceSplitFactor(const Account& account, const calc::DateListIndex& index,
                       DateSerial atDate, int g);
Currency AdjustedOptionPrice(const Account& account, const calc::DateListIndex& index,
                             DateSerial atDate, int g);

}  // namespace vestora
