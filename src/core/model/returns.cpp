/*
 * Works out what exercising a range of grants at a given price brings in on a given date: gross
 * gain, withholding, additional tax and net. ComputeReturns first has SelectRatesAt pick the tax
 * and broker records for that date and load their rates into the account, then adds up, grant by
 * grant, the exercisable shares times the price less the split-adjusted option price. The account
 * keeps that selection after the call.
 */
#include "model/returns.h"

#include "model/calc_support.h"
#include "model/vesting.h"

namespace vestora {

using calc::SlotRecord;

Currency MulRate(Currency amount, double rate) {
    return Currency::FromDouble(amount.ToDouble() * rate);
}

// Halves go towards plus infinity, because the fraction is measured up from the floor: with places
// 3, 1.2345 gives 1.235 but -1.2345 gives -1.234. Places outside 0 to 3 return x unchanged, which
// also keeps the kUnit index in range.
Currency RoundCurrency(Currency x, int places) {
    if (places >= 4 || places < 0) return x;
    static constexpr std::int64_t kUnit[] = {10000, 1000, 100, 10};
    const std::int64_t unit = kUnit[places];  // one step of the last kept decimal
    // 128 bits leave room for a result just past the 64-bit range, which the test before the
    // return then catches.
    const __int128 raw = x.raw();
    // Whole part towards minus infinity, so the fraction is never negative.
    __int128 whole = raw / Currency::kScale;
    if (raw % Currency::kScale < 0) --whole;
    const __int128 fraction = raw - whole * Currency::kScale;
    __int128 steps = fraction / unit;
    if ((fraction % unit) * 2 >= unit) ++steps;
    const __int128 result = whole * Currency::kScale + steps * unit;
    if (result > INT64_MAX || result < INT64_MIN) ThrowOverflow();
    return Currency::FromRaw(static_cast<std::int64_t>(result));
}

void SelectRatesAt(Account& account, DateSerial date) {
    std::int16_t tax = 0;
    std::int16_t broker = 0;
    // The last of a kind met on the way is the latest by date and, on that
    // date, the first entered: later entries stand in front of earlier ones.
    int steps = calc::WalkLimit(account);
    // Stopping at the first later record relies on the chain being in date order; the step limit
    // ends the walk even if the links form a loop.
    for (const Transaction* t = SlotRecord(account, account.FirstTrans);
         t && steps-- > 0 && t->TransDate <= date; t = SlotRecord(account, t->NextByDate)) {
        const auto slot = static_cast<std::int16_t>(t - account.Transactions.data());
        if (t->Kind == TransKind::Tax) tax = slot;
        else if (t->Kind == TransKind::Broker) broker = slot;
    }

    // Kept so that a load that throws does not leave a new selection beside half-loaded rates.
    const std::int16_t oldTax = account.CurTaxTrans;
    const std::int16_t oldBroker = account.CurBrokerTrans;
    const RatesRecord oldRates = account.CurrentRates;
    account.CurTaxTrans = tax;
    account.CurBrokerTrans = broker;
    try {
        LoadCurrentRates(account, TransKind::Tax);
        LoadCurrentRates(account, TransKind::Broker);
    } catch (...) {
        account.CurTaxTrans = oldTax;
        account.CurBrokerTrans = oldBroker;
        account.CurrentRates = oldRates;
        throw;
    }
    account.HasEstimates = account.CurrentRates.TotalEstimated != 0;
}

// The walk starts at the grant, so splits ahead of it in the chain do not count, and it ends at
// atDate or the final exercise date, whichever comes first.
float PriceSplitFactor(const Account& account, DateSerial atDate, int g) {
    const Transaction* grant = calc::GrantRecord(account, g);
    if (!grant) return 1;
    const DateSerial limit = grant->FinalExerciseDate;
    float factor = 1;
    int steps = calc::WalkLimit(account);
    for (const Transaction* t = grant;
         t && steps-- > 0 && t->TransDate <= limit && t->TransDate <= atDate;
         t = SlotRecord(account, t->NextByDate)) {
        if (t->Kind == TransKind::Split)
            factor = calc::ScaleSingle(factor, t->SplitBefore, t->SplitAfter);
    }
    return factor;
}

Currency AdjustedOptionPrice(const Account& account, DateSerial atDate, int g) {
    const Transaction* grant = calc::GrantRecord(account, g);
    if (!grant) return Currency();
    // Rounded to four decimals, then to three: 10.125 with a factor of 0.5 gives 5.0625, then
    // 5.063.
    return RoundCurrency(
        MulRate(grant->OptionPrice, PriceSplitFactor(account, atDate, g)), 3);
}

Returns ComputeReturns(Account& account, int firstGrant, int lastGrant, Currency price,
                       DateSerial atDate) {
    SelectRatesAt(account, atDate);
    const RatesRecord& rates = account.CurrentRates;

    Currency gross;
    std::int32_t shares = 0;
    for (int g = firstGrant; g <= lastGrant; ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant || atDate > grant->FinalExerciseDate) continue;
        // Asked for one grant at a time, since each has its own adjusted price.
        const std::int32_t e = ExercisableShares(account, g, g, atDate);
        const Currency adjusted = AdjustedOptionPrice(account, atDate, g);
        // A price below the adjusted one makes this term negative, so it lowers the gain from the
        // other grants.
        gross += (price - adjusted) * e;
        if (__builtin_add_overflow(shares, e, &shares)) ThrowOverflow();
    }

    const Currency brokerFee =
        Currency::FromDouble(static_cast<double>(shares) * rates.BrokerPerShare) +
        rates.BrokerFlat;

    const Currency zero;
    Currency withholding;
    // With no shares even the flat broker fee is dropped; with shares but no gain the fee alone is
    // withheld, as the rates would turn a negative gross into negative tax.
    if (gross <= zero && shares == 0) {
        withholding = zero;
    } else if (gross <= zero) {
        withholding = brokerFee;
    } else {
        const Currency state = MulRate(gross, rates.StateWithheld);
        const Currency city = MulRate(gross, rates.CityWithheld);
        const Currency other = MulRate(gross, rates.OtherWithheld);
        // Federal tax is taken on what the other three leave: a gross of 1000 less 5% state and 1%
        // city is 940, and 28% of that is 263.20.
        const Currency federal = MulRate(gross - state - city - other, rates.FedWithheld);
        withholding = brokerFee + federal + state + city + other;
    }

    Currency additional;
    if (account.HasEstimates) {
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
