/*
 * Carries a price per share from one date to another by multiplying a growth factor and a split
 * factor, both formed in single precision, and applying the product to the base in Currency. All
 * projections end in the overload that takes an explicit base and date. A typed price resets that
 * base, so later projections start from it rather than from the last projected price.
 */
#include "calc/growth.h"

#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "calc/returns.h"

namespace vestora {

using calc::CheckedSingle;
using calc::SlotRecord;

namespace {

// Forward 400 days at rate 0.1 is one year and 35 days: 1.1, then 1.1 + 1.1 * 0.1 * 35 / 365,
// about 1.1105. Backward divides by the same two factors, giving about 0.9005.
float GrowthFactor(float rate, DateSerial toDate, DateSerial fromDate) {
    float g = 1;
    if (toDate == fromDate) return g;
    const bool forward = toDate > fromDate;
    const std::int32_t days = ToLong(forward ? toDate - fromDate : fromDate - toDate);
    const std::int32_t years = days / 365;
    const float rest = static_cast<float>(days - years * 365);
    if (forward) {
        for (std::int32_t y = 0; y < years; ++y) g = CheckedSingle(g + g * rate);
        g = CheckedSingle(g + g * rate * rest / 365.0f);
    } else {
        const float yearDivisor = 1.0f + rate;
        const float restDivisor = 1.0f + rate * rest / 365.0f;
        // A rate of -1 fails here only once a whole year is crossed; with fewer days rest is at
        // most 364, so the other divisor stays above zero.
        if (yearDivisor == 0 && years > 0) ThrowDivisionByZero();
        if (restDivisor == 0) ThrowDivisionByZero();
        for (std::int32_t y = 0; y < years; ++y) g = CheckedSingle(g * (1.0f / yearDivisor));
        g = CheckedSingle(g * (1.0f / restDivisor));
    }
    return g;
}

// The walk of the date list itself, for a list the index cannot describe.
float SplitFactorWalk(const Account& account, DateSerial toDate, DateSerial fromDate) {
    float s = 1;
    int steps = calc::WalkLimit(account);
    if (toDate >= fromDate) {
        for (const Transaction* t = SlotRecord(account, FindTransAtOrAfter(account, fromDate));
             t && steps-- > 0 && t->TransDate <= toDate; t = SlotRecord(account, t->NextByDate)) {
            if (t->Kind == TransKind::Split)
                s = calc::ScaleSingle(s, t->SplitBefore, t->SplitAfter);
        }
        return s;
    }
    // Backward from the last record dated on or before fromDate.
    const Transaction* t = SlotRecord(account, account.LastTrans);
    // Both backward loops draw on one step budget, so a list whose links form a ring still ends.
    while (t && steps > 0 && t->TransDate > fromDate) {
        --steps;
        t = SlotRecord(account, t->PrevByDate);
    }
    for (; t && steps-- > 0 && t->TransDate >= toDate; t = SlotRecord(account, t->PrevByDate)) {
        if (t->Kind == TransKind::Split)
            s = calc::ScaleSingle(s, t->SplitAfter, t->SplitBefore);
    }
    return s;
}

// The index calls give a half-open run of splits. With splits on days 100, 200 and 300, day 200 to
// 300 takes numbers 1 and 2 (lo 1, hi 3); going back takes 2, then 1. Equal dates go forward, so a
// split on that day counts.
float SplitFactorBetween(const Account& account, DateSerial toDate, DateSerial fromDate) {
    const calc::DateListIndex& index = calc::IndexFor(account);
    if (!index.Sound()) return SplitFactorWalk(account, toDate, fromDate);
    if (toDate >= fromDate)
        return index.PriceFactorForward(index.SplitsBefore(fromDate), index.SplitsUpTo(toDate));
    // Backward from the last record not dated after fromDate, while records
    // are dated on or after toDate.
    return index.PriceFactorBackward(index.SplitsFrom(toDate), index.SplitsNotAfter(fromDate));
}

}  // namespace

float PriceFactor(const Account& account, DateSerial toDate, DateSerial fromDate,
                  float growthRate) {
    const float g = GrowthFactor(growthRate, toDate, fromDate);
    const float s = SplitFactorBetween(account, toDate, fromDate);
    // Two finite factors can still overflow when multiplied.
    return CheckedSingle(s * g);
}

Currency ProjectedPrice(const Account& account, const Selection& selection, DateSerial date) {
    return ProjectedPrice(account, selection, date, selection.GrowthRate);
}

Currency ProjectedPrice(const Account& account, const Selection& selection, DateSerial date,
                        float growthRate) {
    return ProjectedPrice(account, selection.BasePrice, selection.BasePriceDate, date, growthRate);
}

Currency ProjectedPrice(const Account& account, Currency base, DateSerial baseDate, DateSerial date,
                        float growthRate) {
    return MulRate(base, PriceFactor(account, date, baseDate, growthRate));
}

void ProjectPrice(const Account& account, Selection& selection) {
    selection.Price = ProjectedPrice(account, selection, selection.Date);
}

// Reads the selection's Date, which must therefore be set before the call.
void SetTypedPrice(Selection& selection, Currency price) {
    selection.Price = price;
    selection.BasePrice = price;
    selection.BasePriceDate = selection.Date;
    selection.NoPrice = false;
}

}  // namespace vestora
