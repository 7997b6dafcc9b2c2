// The plain walks of the figures over the date list and the grant lists:
// every search exactly as the rules give it, record by record from the head
// of a list (or back from its end), with no index, cache or shortcut. The
// core may find its records faster; its results must stay the same as these,
// bit for bit, and a figure that fails must fail with the same kind of
// CalcError.
//
// The arithmetic is the core's (checked single-precision steps, Currency
// conversions, the rounding rules), so that a difference can only come from
// a search that visits other records or visits them in another order. The
// walks stand on damaged lists as the core's do: each visits at most every
// slot once and ends at a link to no slot, and a grant with no record counts
// nothing, so a cycle, a stray link or a date that is no number is walked as
// it stands instead of hanging or reading past the slots.
#pragma once

#include "model/account.h"
#include "model/selection.h"
#include "calc/calc_support.h"
#include "calc/returns.h"
#include "model/values.h"
#include "calc/vesting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vestora::reference {

inline const Transaction& At(const Account& a, int slot) {
    return a.Transactions.at(static_cast<std::size_t>(slot));
}

inline const Transaction& GrantOf(const Account& a, int g) { return At(a, a.GrantIndex(g, 1)); }

// factor * x / y, each step in single precision.
inline float Scale(float factor, float x, float y) {
    if (y == 0) ThrowDivisionByZero();
    const float r = (factor * x) / y;
    if (!std::isfinite(r)) ThrowOverflow();
    return r;
}

// ---- Vesting ----------------------------------------------------------------------------

// The first record of the date list dated on or after date: 0 when there is
// none, -1 when the list is empty. A walk that leaves the slots in use ends.
inline std::int16_t FindTransAtOrAfter(const Account& a, DateSerial date) {
    std::int16_t i = a.IsSlot(a.FirstTrans) ? a.FirstTrans : 0;
    if (i == 0) return -1;
    for (int steps = a.SlotsAllocated; i != 0 && steps-- > 0;) {
        const Transaction& t = At(a, i);
        if (!(t.TransDate < date)) return i;
        i = a.IsSlot(t.NextByDate) ? t.NextByDate : 0;
    }
    return 0;
}

inline float ShareSplitFactor(const Account& a, DateSerial fromDate, DateSerial toDate) {
    float factor = 1;
    int steps = calc::WalkLimit(a);
    for (const Transaction* t = calc::SlotRecord(a, reference::FindTransAtOrAfter(a, fromDate));
         t && steps-- > 0 && t->TransDate <= toDate; t = calc::SlotRecord(a, t->NextByDate)) {
        if (t->Kind == TransKind::Split) factor = calc::ScaleSingle(factor, t->SplitAfter, t->SplitBefore);
    }
    return factor;
}

inline std::int32_t VestedShares(const Account& a, int first, int last, DateSerial atDate) {
    float total = 0;
    for (int g = first; g <= last; ++g) {
        const Transaction* grant = calc::GrantRecord(a, g);
        if (!grant) continue;
        const float f = reference::ShareSplitFactor(a, grant->GrantDate, atDate);
        const int m = MonthsElapsed(grant->GrantDate, atDate);
        if (static_cast<double>(grant->InitialWait) > m) continue;
        if (atDate > grant->FinalExerciseDate) continue;
        const double q = grant->Quantity;
        if (grant->VestingPeriod == 0) ThrowDivisionByZero();
        const double p = std::floor(CheckFinite(
            (m - static_cast<double>(grant->InitialWait)) / grant->VestingPeriod));
        const float fraction =
            calc::ToSingle(grant->InitialPercent + p * static_cast<double>(grant->VestingRate));
        const double v = fraction == 1.0f
                             ? q
                             : CheckFinite(q * grant->InitialPercent + q * p * grant->VestingRate);
        const std::int32_t vested = RoundToLong(f * v);
        const std::int32_t granted = RoundToLong(f * q);
        total = calc::ToSingle(static_cast<double>(total) + std::min(vested, granted));
    }
    return ToLong(total);
}

inline std::int32_t ExercisedShares(const Account& a, int first, int last, DateSerial atDate) {
    std::int32_t total = 0;
    for (int g = first; g <= last; ++g) {
        const Transaction* grant = calc::GrantRecord(a, g);
        if (!grant || atDate > grant->FinalExerciseDate) continue;
        int steps = calc::WalkLimit(a);
        for (const Transaction* t = grant; t && steps-- > 0 && t->TransDate <= atDate;
             t = calc::SlotRecord(a, t->NextInGrant)) {
            if (t->Kind != TransKind::Exercise) continue;
            const float f = reference::ShareSplitFactor(a, t->TransDate, atDate);
            total = ToLong(static_cast<double>(total) + static_cast<double>(f) * t->NumExercised);
        }
    }
    return total;
}

inline std::int32_t ExercisableShares(const Account& a, int first, int last, DateSerial atDate) {
    const double vested = reference::VestedShares(a, first, last, atDate);
    const double exercised = reference::ExercisedShares(a, first, last, atDate);
    return ToLong(vested - exercised);
}

// ---- Returns ----------------------------------------------------------------------------

inline float PriceSplitFactor(const Account& a, DateSerial atDate, int g) {
    const Transaction* grant = calc::GrantRecord(a, g);
    if (!grant) return 1;
    const DateSerial limit = grant->FinalExerciseDate;
    float factor = 1;
    int steps = calc::WalkLimit(a);
    for (const Transaction* t = grant; t && steps-- > 0 && t->TransDate <= limit && t->TransDate <= atDate;
         t = calc::SlotRecord(a, t->NextByDate)) {
        if (t->Kind == TransKind::Split) factor = calc::ScaleSingle(factor, t->SplitBefore, t->SplitAfter);
    }
    return factor;
}

// Whole part, fraction, the fraction scaled and rounded half up, put back;
// a result beyond the Currency range is an overflow.
inline Currency RoundCurrency(Currency x, int places) {
    if (places >= 4 || places < 0) return x;
    std::int64_t scale = 1;
    for (int k = 0; k < places; ++k) scale *= 10;
    const __int128 unit = Currency::kScale;
    __int128 w = x.raw() / unit;
    if (x.raw() % unit < 0) --w;
    const __int128 f = x.raw() - w * unit;
    __int128 t = f * scale;
    const __int128 r = t % unit;
    t -= r;
    if (r >= unit / 2) t += unit;
    const __int128 result = w * unit + t / scale;
    if (result > INT64_MAX || result < INT64_MIN) ThrowOverflow();
    return Currency::FromRaw(static_cast<std::int64_t>(result));
}

inline Currency AdjustedOptionPrice(const Account& a, DateSerial atDate, int g) {
    const Transaction* grant = calc::GrantRecord(a, g);
    if (!grant) return Currency();
    return reference::RoundCurrency(MulRate(grant->OptionPrice, reference::PriceSplitFactor(a, atDate, g)), 3);
}

// The tax and broker records in force at date, the last of each kind met
// walking the date list from its head; on a failure to load their rates the
// account keeps the records and rates it had.
inline void SelectRatesAt(Account& a, DateSerial date) {
    std::int16_t tax = 0;
    std::int16_t broker = 0;
    int steps = calc::WalkLimit(a);
    for (const Transaction* t = calc::SlotRecord(a, a.FirstTrans); t && steps-- > 0 && t->TransDate <= date;
         t = calc::SlotRecord(a, t->NextByDate)) {
        const auto slot = static_cast<std::int16_t>(t - a.Transactions.data());
        if (t->Kind == TransKind::Tax) tax = slot;
        else if (t->Kind == TransKind::Broker) broker = slot;
    }
    const std::int16_t oldTax = a.CurTaxTrans;
    const std::int16_t oldBroker = a.CurBrokerTrans;
    const RatesRecord oldRates = a.CurrentRates;
    a.CurTaxTrans = tax;
    a.CurBrokerTrans = broker;
    try {
        LoadCurrentRates(a, TransKind::Tax, date);
        LoadCurrentRates(a, TransKind::Broker, date);
    } catch (...) {
        a.CurTaxTrans = oldTax;
        a.CurBrokerTrans = oldBroker;
        a.CurrentRates = oldRates;
        throw;
    }
    a.HasEstimates = a.CurrentRates.TotalEstimated != 0;
}

// The returns of grants first..last at atDate under the rates already in
// force in a (CurrentRates, HasEstimates), however they were selected.
inline Returns ReturnsAtCurrentRates(const Account& a, int first, int last, Currency price,
                                     DateSerial atDate) {
    const RatesRecord& rates = a.CurrentRates;
    Currency gross;
    std::int32_t shares = 0;
    for (int g = first; g <= last; ++g) {
        const Transaction* grant = calc::GrantRecord(a, g);
        if (!grant || atDate > grant->FinalExerciseDate) continue;
        const std::int32_t e = reference::ExercisableShares(a, g, g, atDate);
        const Currency adjusted = reference::AdjustedOptionPrice(a, atDate, g);
        gross += MulCount(price - adjusted, e);
        if (__builtin_add_overflow(shares, e, &shares)) ThrowOverflow();
    }
    const Currency brokerFee =
        Currency::FromDouble(static_cast<double>(shares) * rates.BrokerPerShare) + rates.BrokerFlat;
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
    Currency additional;
    if (a.HasEstimates) {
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

inline Returns ComputeReturns(Account& a, int first, int last, Currency price, DateSerial atDate) {
    reference::SelectRatesAt(a, atDate);
    return reference::ReturnsAtCurrentRates(a, first, last, price, atDate);
}

// ---- Growth -------------------------------------------------------------------------------

// Whole years compound, the rest of the days grows linearly; backward, each
// step divides.
inline float GrowthFactor(float rate, DateSerial toDate, DateSerial fromDate) {
    float g = 1;
    if (toDate == fromDate) return g;
    const bool forward = toDate > fromDate;
    const std::int32_t days = ToLong(forward ? toDate - fromDate : fromDate - toDate);
    const std::int32_t years = days / 365;
    const float rest = static_cast<float>(days - years * 365);
    if (forward) {
        for (std::int32_t y = 0; y < years; ++y) g = calc::CheckedSingle(g + g * rate);
        g = calc::CheckedSingle(g + g * rate * rest / 365.0f);
    } else {
        const float yearDivisor = 1.0f + rate;
        const float restDivisor = 1.0f + rate * rest / 365.0f;
        if (yearDivisor == 0 && years > 0) ThrowDivisionByZero();
        if (restDivisor == 0) ThrowDivisionByZero();
        for (std::int32_t y = 0; y < years; ++y) g = calc::CheckedSingle(g * (1.0f / yearDivisor));
        g = calc::CheckedSingle(g * (1.0f / restDivisor));
    }
    return g;
}

// The splits between the two dates: forward from the first record on or
// after fromDate, backward from the last one on or before it.
inline float SplitFactorBetween(const Account& a, DateSerial toDate, DateSerial fromDate) {
    float s = 1;
    int steps = calc::WalkLimit(a);
    if (toDate >= fromDate) {
        for (const Transaction* t = calc::SlotRecord(a, reference::FindTransAtOrAfter(a, fromDate));
             t && steps-- > 0 && t->TransDate <= toDate; t = calc::SlotRecord(a, t->NextByDate)) {
            if (t->Kind == TransKind::Split) s = calc::ScaleSingle(s, t->SplitBefore, t->SplitAfter);
        }
        return s;
    }
    const Transaction* t = calc::SlotRecord(a, a.LastTrans);
    while (t && steps > 0 && t->TransDate > fromDate) {
        --steps;
        t = calc::SlotRecord(a, t->PrevByDate);
    }
    for (; t && steps-- > 0 && t->TransDate >= toDate; t = calc::SlotRecord(a, t->PrevByDate)) {
        if (t->Kind == TransKind::Split) s = calc::ScaleSingle(s, t->SplitAfter, t->SplitBefore);
    }
    return s;
}

inline float PriceFactor(const Account& a, DateSerial toDate, DateSerial fromDate, float growthRate) {
    const float g = reference::GrowthFactor(growthRate, toDate, fromDate);
    const float s = reference::SplitFactorBetween(a, toDate, fromDate);
    return calc::CheckedSingle(s * g);
}

inline Currency ProjectedPrice(const Account& a, const Selection& s) {
    return MulRate(s.BasePrice, reference::PriceFactor(a, s.Date, s.BasePriceDate, s.GrowthRate));
}

}  // namespace vestora::reference
