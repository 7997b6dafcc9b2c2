/*
 * Works out vested, exercised and exercisable options for a run of grants at one date. The
 * overloads without an index fetch one for the account and pass it on. The vested and exercised
 * counts each make one ShareFactorsTo for the date and scale every amount by the splits from its
 * own date onwards; the exercisable count is their difference. Rounding happens inside the loops,
 * so the order of the steps is part of the result.
 */
#include "calc/vesting.h"

#include "calc/calc_support.h"

#include <algorithm>
#include <cmath>

namespace vestora {

using calc::SlotRecord;

namespace {

// The walk of the date list itself, for a list the index cannot describe.
float ShareSplitFactorWalk(const Account& account, DateSerial fromDate, DateSerial toDate) {
    float factor = 1;
    // Bounds the walk by number of records, so that links forming a circle cannot keep it going.
    int steps = calc::WalkLimit(account);
    for (const Transaction* t = SlotRecord(account, FindTransAtOrAfter(account, fromDate));
         t && steps-- > 0 && t->TransDate <= toDate; t = SlotRecord(account, t->NextByDate)) {
        if (t->Kind == TransKind::Split)
            factor = calc::ScaleSingle(factor, t->SplitAfter, t->SplitBefore);
    }
    return factor;
}

}  // namespace

// Account and index are held by reference and must outlive this object. With an unsound index end_
// is 0 and From does not use it.
ShareFactorsTo::ShareFactorsTo(const Account& account, const calc::DateListIndex& index, DateSerial toDate)
    : account_(account), index_(index), toDate_(toDate), end_(index.Sound() ? index.SplitsUpTo(toDate) : 0) {}

float ShareFactorsTo::From(DateSerial fromDate) const {
    if (!index_.Sound()) return ShareSplitFactorWalk(account_, fromDate, toDate_);
    return index_.ShareFactor(index_.SplitsBefore(fromDate), end_);
}

std::int32_t RoundToLong(double x) {
    if (!std::isfinite(x)) ThrowOverflow();
    const double w = std::floor(x);
    const double r = x - w >= 0.5 ? w + 1 : w;
    if (r < -2147483648.0 || r > 2147483647.0) ThrowOverflow();
    return static_cast<std::int32_t>(r);
}

float ShareSplitFactor(const Account& account, DateSerial fromDate, DateSerial toDate) {
    return ShareSplitFactor(account, calc::IndexFor(account), fromDate, toDate);
}

float ShareSplitFactor(const Account& account, const calc::DateListIndex& index,
                       DateSerial fromDate, DateSerial toDate) {
    return ShareFactorsTo(account, index, toDate).From(fromDate);
}

// A month counts once the grant's day is reached: 31 January to 28 February gives 1 - 1 = 0, to 1
// March 2 - 1 = 1.
int MonthsElapsed(DateSerial grantDate, DateSerial date) {
    const YMD g = YMDFromDateSerial(grantDate);
    const YMD d = YMDFromDateSerial(date);
    int months = (d.year - g.year) * 12 + (d.month - g.month);
    if (d.day < g.day) --months;
    return months;
}

std::int32_t VestedShares(const Account& account, int firstGrant, int lastGrant,
                          DateSerial atDate) {
    return VestedShares(account, calc::IndexForFigures(account), firstGrant, lastGrant, atDate);
}

std::int32_t VestedShares(const Account& account, const calc::DateListIndex& index,
                          int firstGrant, int lastGrant, DateSerial atDate) {
    const ShareFactorsTo factors(account, index, atDate);
    float total = 0;
    for (int g = firstGrant; g <= lastGrant; ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant) continue;
        // Formed before the wait and expiry tests, so an error in the factor also surfaces for a
        // grant those tests leave out.
        const float f = factors.From(grant->GrantDate);
        const int m = MonthsElapsed(grant->GrantDate, atDate);
        if (static_cast<double>(grant->InitialWait) > m) continue;
        if (atDate > grant->FinalExerciseDate) continue;

        const double q = grant->Quantity;
        // Tested only here, so a period of 0 does no harm while the grant is still waiting or once
        // it has expired.
        if (grant->VestingPeriod == 0) ThrowDivisionByZero();
        // Full vesting periods since the wait: 20 months with a wait of 12 and a period of 3 give
        // 8 / 3, so 2. At exactly 12 months p is 0 and only InitialPercent has vested.
        const double p = std::floor(CheckFinite(
            (m - static_cast<double>(grant->InitialWait)) / grant->VestingPeriod));
        // Compared in single precision, so a sum that rounds to 1 takes the whole quantity and not
        // a product slightly off it.
        const float fraction =
            calc::ToSingle(grant->InitialPercent + p * static_cast<double>(grant->VestingRate));
        double v;
        if (fraction == 1.0f)
            v = q;
        else
            v = CheckFinite(q * grant->InitialPercent + q * p * grant->VestingRate);
        // p has no upper limit, so the smaller of the two counts caps the grant: quantity 100,
        // factor 2 and a fraction of 1.5 give 300 vested against 200 granted, and 200 is added.
        const std::int32_t vested = RoundToLong(f * v);
        const std::int32_t granted = RoundToLong(f * q);
        // The float total is the count the figures are built on; a wider sum
        // rounded once to single precision keeps it deterministic.
        total = calc::ToSingle(static_cast<double>(total) + std::min(vested, granted));
    }
    return ToLong(total);
}

std::int32_t ExercisedShares(const Account& account, int firstGrant, int lastGrant,
                             DateSerial atDate) {
    return ExercisedShares(account, calc::IndexForFigures(account), firstGrant, lastGrant,
                           atDate);
}

std::int32_t ExercisedShares(const Account& account, const calc::DateListIndex& index,
                             int firstGrant, int lastGrant, DateSerial atDate) {
    const ShareFactorsTo factors(account, index, atDate);
    std::int32_t total = 0;
    for (int g = firstGrant; g <= lastGrant; ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant || atDate > grant->FinalExerciseDate) continue;
        int steps = calc::WalkLimit(account);
        // The walk ends at the first record after atDate, so it relies on the grant's chain being
        // in date order.
        for (const Transaction* t = grant; t && steps-- > 0 && t->TransDate <= atDate;
             t = SlotRecord(account, t->NextInGrant)) {
            if (t->Kind != TransKind::Exercise) continue;
            const float f = factors.From(t->TransDate);
            // The total becomes a whole number after each exercise, so no fraction is carried to
            // the next one.
            total = ToLong(static_cast<double>(total) +
                           static_cast<double>(f) * t->NumExercised);
        }
    }
    return total;
}

std::int32_t ExercisableShares(const Account& account, int firstGrant, int lastGrant,
                               DateSerial atDate) {
    return ExercisableShares(account, calc::IndexForFigures(account), firstGrant, lastGrant,
                             atDate);
}

std::int32_t ExercisableShares(const Account& account, const calc::DateListIndex& index,
                               int firstGrant, int lastGrant, DateSerial atDate) {
    // Taken as doubles, so the subtraction cannot overflow before ToLong checks it. The result is
    // negative when more was exercised than has vested.
    const double vested = VestedShares(account, index, firstGrant, lastGrant, atDate);
    const double exercised = ExercisedShares(account, index, firstGrant, lastGrant, atDate);
    return ToLong(vested - exercised);
}

}  // namespace vestora
