// Options vested, exercised and exercisable for a range of grants at a date,
// in shares as they stand after every split up to that date.
#pragma once

#include "model/account.h"
#include "calc/date_list_index.h"
#include "model/values.h"

#include <cstdint>

namespace vestora {

// Options of grants first..last vested on atDate whose final exercise date has
// not passed, adjusted for splits. An empty range (first > last) gives 0.
// Throws CalcError: division by zero for a vesting period of 0 once the
// initial wait has passed, overflow for a count beyond 32 bits.
std::int32_t VestedShares(const Account& account, int firstGrant, int lastGrant,
                          DateSerial atDate);

// Options of grants first..last exercised on or before atDate, adjusted for
// splits; grants whose final exercise date has passed count nothing.
std::int32_t ExercisedShares(const Account& account, int firstGrant, int lastGrant,
                             DateSerial atDate);

// VestedShares - ExercisedShares for the same arguments.
std::int32_t ExercisableShares(const Account& account, int firstGrant, int lastGrant,
                               DateSerial atDate);

// The product of SplitAfter / SplitBefore over the splits dated fromDate to
// toDate, both included; 1 when there are none.
float ShareSplitFactor(const Account& account, DateSerial fromDate, DateSerial toDate);

// x rounded to a whole number, halves up (towards plus infinity).
std::int32_t RoundToLong(double x);

// Whole months completed from grantDate to date; negative before grantDate.
int MonthsElapsed(DateSerial grantDate, DateSerial date);

// The same figures with the account's date-list index already in hand
// (calc::IndexFor), for a caller asking many of them of one account state.
std::int32_t VestedShares(const Account& account, const calc::DateListIndex& index,
                          int firstGrant, int lastGrant, DateSerial atDate);
std::int32_t ExercisedShares(const Account& account, const calc::DateListIndex& index,
                             int firstGrant, int lastGrant, DateSerial atDate);
std::int32_t ExercisableShares(const Account& account, const calc::DateListIndex& index,
                               int firstGrant, int lastGrant, DateSerial atDate);
float ShareSplitFactor(const Account& account, const calc::DateListIndex& index,
                       DateSerial fromDate, DateSerial toDate);

// ShareSplitFactor from any date to one fixed date, for a walk that asks it
// of many dates: the end of the run of splits is found once.
class ShareFactorsTo {
public:
    ShareFactorsTo(const Account& account, const calc::DateListIndex& index, DateSerial toDate);
    float From(DateSerial fromDate) const;

private:
    const Account& account_;
    const calc::DateListIndex& index_;
    DateSerial toDate_;
    int end_;
};

}  // namespace vestora
