#include "calc/returns.h"

#include "calc/calc_support.h"
#include "calc/vesting.h"

namespace vestora {

using calc::SlotRecord;

Currency RoundCurrency(Currency x, int places) {
    if (places >= 4 || places < 0) return x;
    static constexpr std::int64_t kTenTo[] = {1, 10, 100, 1000};
    const std::int64_t scale = kTenTo[places];
    constexpr std::int64_t one = Currency::kScale;  // 1.0000 in raw units
    // All in raw units of 0.0001, so every step is exact. The whole part is
    // taken towards minus infinity, so the fraction is never negative.
    const __int128 raw = x.raw();
    __int128 w = raw / one;
    if (raw % one < 0) --w;
    const __int128 f = raw - w * one;  // 0 to 0.9999
    __int128 t = f * scale;            // f x 10^places
    const __int128 r = t % one;        // its fraction
    t = t - r;
    if (r * 2 >= one) t = t + one;     // r >= 0.5: halves up
    const __int128 result = w * one + t / scale;
    if (result > INT64_MAX || result < INT64_MIN) ThrowOverflow();
    return Currency::FromRaw(static_cast<std::int64_t>(result));
}

namespace {

// The walks of the date list themselves, for a list the index cannot describe.

void RecordsInForceWalk(const Account& account, DateSerial date, std::int16_t& tax,
                        std::int16_t& broker) {
    tax = 0;
    broker = 0;
    // The last of a kind met on the way is the latest by date and, on that
    // date, the first entered: later entries stand in front of earlier ones.
    int steps = calc::WalkLimit(account);
    for (const Transaction* t = SlotRecord(account, account.FirstTrans);
         t && steps-- > 0 && t->TransDate <= date; t = SlotRecord(account, t->NextByDate)) {
        const auto slot = static_cast<std::int16_t>(t - account.Transactions.data());
        if (t->Kind == TransKind::Tax) tax = slot;
        else if (t->Kind == TransKind::Broker) broker = slot;
    }
}

float PriceSplitFactorWalk(const Account& account, const Transaction& grant, DateSerial atDate) {
    const DateSerial limit = grant.FinalExerciseDate;
    float factor = 1;
    int steps = calc::WalkLimit(account);
    for (const Transaction* t = &grant;
         t && steps-- > 0 && t->TransDate <= limit && t->TransDate <= atDate;
         t = SlotRecord(account, t->NextByDate)) {
        if (t->Kind == TransKind::Split)
            factor = calc::ScaleSingle(factor, t->SplitBefore, t->SplitAfter);
    }
    return factor;
}

}  // namespace

RatesInForce SelectRatesAt(const Account& account, DateSerial date) {
    return SelectRatesAt(account, calc::IndexFor(account), date);
}

RatesInForce SelectRatesAt(const Account& account, const calc::DateListIndex& index,
                           DateSerial date) {
    RatesInForce found;
    if (index.Sound()) {
        found.TaxTrans = index.TaxInForce(date);
        found.BrokerTrans = index.BrokerInForce(date);
    } else {
        RecordsInForceWalk(account, date, found.TaxTrans, found.BrokerTrans);
    }
    LoadRatesFrom(account, TransKind::Tax, found.TaxTrans, found.Rates, date);
    LoadRatesFrom(account, TransKind::Broker, found.BrokerTrans, found.Rates, date);
    // Taken from the record in force each time: a flag kept from an earlier
    // record would show minus the whole withholding as additional tax.
    found.HasEstimates = found.Rates.TotalEstimated != 0;
    return found;
}

void ApplyRatesInForce(Account& account, const RatesInForce& found) {
    account.CurTaxTrans = found.TaxTrans;
    account.CurBrokerTrans = found.BrokerTrans;
    account.CurrentRates = found.Rates;
    account.HasEstimates = found.HasEstimates;
}

float PriceSplitFactor(const Account& account, DateSerial atDate, int g) {
    return PriceSplitFactor(account, calc::IndexFor(account), atDate, g);
}

float PriceSplitFactor(const Account& account, const calc::DateListIndex& index,
                       DateSerial atDate, int g) {
    const Transaction* grant = calc::GrantRecord(account, g);
    if (!grant) return 1;
    const int first =
        index.Sound() ? index.SplitsAfterSlot(static_cast<int>(grant - account.Transactions.data()))
                      : -1;
    if (first < 0) return PriceSplitFactorWalk(account, *grant, atDate);
    // The walk starts at the grant record and stops at the first record dated
    // after the earlier limit, the grant record itself included.
    const DateSerial limit = grant->FinalExerciseDate;
    if (!(grant->TransDate <= limit && grant->TransDate <= atDate)) return 1;
    return index.PriceFactorForward(first, index.SplitsUpTo(limit, atDate));
}

Currency AdjustedOptionPrice(const Account& account, DateSerial atDate, int g) {
    return AdjustedOptionPrice(account, calc::IndexFor(account), atDate, g);
}

Currency AdjustedOptionPrice(const Account& account, const calc::DateListIndex& index,
                             DateSerial atDate, int g) {
    const Transaction* grant = calc::GrantRecord(account, g);
    if (!grant) return Currency();
    return RoundCurrency(
        MulRate(grant->OptionPrice, PriceSplitFactor(account, index, atDate, g)), 3);
}

Returns ComputeReturns(const Account& account, int firstGrant, int lastGrant, Currency price,
                       DateSerial atDate) {
    const calc::DateListIndex& index = calc::IndexForFigures(account);
    return ComputeReturns(account, index, SelectRatesAt(account, index, atDate), firstGrant,
                          lastGrant, price, atDate);
}

Returns RefreshReturns(Account& account, int firstGrant, int lastGrant, Currency price,
                       DateSerial atDate) {
    const calc::DateListIndex& index = calc::IndexForFigures(account);
    const RatesInForce inForce = SelectRatesAt(account, index, atDate);
    ApplyRatesInForce(account, inForce);
    return ComputeReturns(account, index, inForce, firstGrant, lastGrant, price, atDate);
}

Returns ComputeReturns(const Account& account, const RatesInForce& inForce, int firstGrant,
                       int lastGrant, Currency price, DateSerial atDate) {
    return ComputeReturns(account, calc::IndexForFigures(account), inForce, firstGrant, lastGrant,
                          price, atDate);
}

Returns ComputeReturns(const Account& account, const calc::DateListIndex& index,
                       const RatesInForce& inForce, int firstGrant, int lastGrant, Currency price,
                       DateSerial atDate) {
    const RatesRecord& rates = inForce.Rates;

    // Every option still exercisable is sold at price; an expired grant adds
    // neither shares nor gross.
    Currency gross;
    std::int32_t shares = 0;
    for (int g = firstGrant; g <= lastGrant; ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant || atDate > grant->FinalExerciseDate) continue;
        const std::int32_t e = ExercisableShares(account, index, g, g, atDate);
        const Currency adjusted = AdjustedOptionPrice(account, index, atDate, g);
        gross += MulCount(price - adjusted, e);
        if (__builtin_add_overflow(shares, e, &shares)) ThrowOverflow();
    }

    const Currency brokerFee =
        Currency::FromDouble(static_cast<double>(shares) * rates.BrokerPerShare) +
        rates.BrokerFlat;

    // Nothing sold costs nothing; a loss is not taxed but the sale still pays
    // the broker. The federal rate applies to what the other taxes leave.
    const Currency zero;
    Currency withholding;
    if (gross <= zero && shares == 0) {
        withholding = zero;
    } else if (gross <= zero) {
        withholding = brokerFee;
    } else {
        const Currency state = MulRate(gross, rates.StateWithheld);
        const Currency city = MulRate(gross, rates.CityWithheld);
        const Currency other = MulRate(gross, rates.OtherWithheld);
        const Currency federal = MulRate(gross - state - city - other, rates.FedWithheld);
        withholding = brokerFee + federal + state + city + other;
    }

    // What the estimated taxes exceed the whole withholding, broker fees
    // included; the sign of gross is not looked at.
    Currency additional;
    if (inForce.HasEstimates) {
        const Currency state = MulRate(gross, rates.StateEstimated);
        const Currency city = MulRate(gross, rates.CityEstimated);
        const Currency other = MulRate(gross, rates.OtherEstimated);
        const Currency federal = MulRate(gross - state - city - other, rates.FedEstimated);
        additional = (state + city + other + federal) - withholding;
    }

    Returns r;
    r.GrossReturn = gross;
    r.TotalWithholding = withholding;
    r.AdditionalTax = additional;
    r.NetReturn = gross - withholding - additional;
    return r;
}

}  // namespace vestora
