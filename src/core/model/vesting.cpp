/*
 * Works out how many options of a range of grants can be exercised on a date, as those vested less
 * those already exercised. Both counts are expressed in shares of that date, so each is scaled by
 * the splits since the grant or the exercise. Both leave out missing grants and grants past their
 * final exercise date; the subtraction relies on the two skipping the same ones.
 */
#include "model/vesting.h"

#include "model/calc_support.h"

#include <algorithm>
#include <cmath>

namespace vestora {

using calc::SlotRecord;

std::int32_t RoundToLong(double x) {
    if (!std::isfinite(x)) ThrowOverflow();
    // Halves go up, so 2.5 gives 3 and -2.5 gives -2. Comparing the remainder avoids adding 0.5 to
    // x, which can itself round up to the next whole number.
    const double w = std::floor(x);
    const double r = x - w >= 0.5 ? w + 1 : w;
    if (r < -2147483648.0 || r > 2147483647.0) ThrowOverflow();
    return static_cast<std::int32_t>(r);
}

float ShareSplitFactor(const Account& account, DateSerial fromDate, DateSerial toDate) {
    float factor = 1;
    // The step limit ends the walk even if the date links form a loop.
    int steps = calc::WalkLimit(account);
    for (const Transaction* t = SlotRecord(account, FindTransAtOrAfter(account, fromDate));
         t && steps-- > 0 && t->TransDate <= toDate; t = SlotRecord(account, t->NextByDate)) {
        if (t->Kind == TransKind::Split)
            factor = calc::ScaleSingle(factor, t->SplitAfter, t->SplitBefore);
    }
    return factor;
}

int MonthsElapsed(DateSerial grantDate, DateSerial date) {
    const YMD g = YMDFromDateSerial(grantDate);
    const YMD d = YMDFromDateSerial(date);
    int months = (d.year - g.year) * 12 + (d.month - g.month);
    // A month counts once its day is reached: 31 January to 28 February is 0 months, to 1 March it
    // is 1.
    if (d.day < g.day) --months;
    return months;
}

std::int32_t VestedShares(const Account& account, int firstGrant, int lastGrant,
                          DateSerial atDate) {
    float total = 0;
    for (int g = firstGrant; g <= lastGrant; ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant) continue;
        const float f = ShareSplitFactor(account, grant->GrantDate, atDate);
        const int m = MonthsElapsed(grant->GrantDate, atDate);
        if (static_cast<double>(grant->InitialWait) > m) continue;
        if (atDate > grant->FinalExerciseDate) continue;

        const double q = grant->Quantity;
        if (grant->VestingPeriod == 0) ThrowDivisionByZero();
        // Only completed periods count: a wait of 12 and a period of 3 give 2 periods at month 18.
        // With 0.25 at first and 0.0625 a period, 375 of 1000 have vested.
        const double p = std::floor(CheckFinite(
            (m - static_cast<double>(grant->InitialWait)) / grant->VestingPeriod));
        const float fraction =
            calc::ToSingle(grant->InitialPercent + p * static_cast<double>(grant->VestingRate));
        double v;
        if (fraction == 1.0f)
            v = q;
        else
            v = CheckFinite(q * grant->InitialPercent + q * p * grant->VestingRate);
        const std::int32_t vested = RoundToLong(f * v);
        // Terms that run past the whole grant are capped here, after both counts are scaled and
        // rounded alike.
        const std::int32_t granted = RoundToLong(f * q);
        // The float total is the count the figures are built on; a wider sum
        // rounded once to single precision keeps it deterministic.
        total = calc::ToSingle(static_cast<double>(total) + std::min(vested, granted));
    }
    return ToLong(total);
}

std::int32_t ExercisedShares(const Account& account, int firstGrant, int lastGrant,
                             DateSerial atDate) {
    std::int32_t total = 0;
    for (int g = firstGrant; g <= lastGrant; ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant || atDate > grant->FinalExerciseDate) continue;
        int steps = calc::WalkLimit(account);
        // Stopping at the first later record relies on the grant's chain being in date order.
        for (const Transaction* t = grant; t && steps-- > 0 && t->TransDate <= atDate;
             t = SlotRecord(account, t->NextInGrant)) {
            if (t->Kind != TransKind::Exercise) continue;
            const float f = ShareSplitFactor(account, t->TransDate, atDate);
            total = ToLong(static_cast<double>(total) +
                           static_cast<double>(f) * t->NumExercised);
        }
    }
    return total;
}

std::int32_t ExercisableShares(const Account& account, int firstGrant, int lastGrant,
                               DateSerial atDate) {
    const double vested = VestedShares(account, firstGrant, lastGrant, atDate);
    const double exercised = ExercisedShares(account, firstGrant, lastGrant, atDate);
    return ToLong(vested - exercised);
}

}  // namespace vestora
