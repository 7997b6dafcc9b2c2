// Small pieces shared by the calculations: checked single-precision steps and
// a bounded walk over the slot array.
#pragma once

#include "model/account.h"
#include "model/values.h"

#include <cfloat>
#include <cmath>

namespace vestora::calc {

// A single-precision result; an infinity or NaN means the value left the
// float range, which is an overflow and never a stored figure.
inline float CheckedSingle(float x) {
    if (!std::isfinite(x)) ThrowOverflow();
    return x;
}

// A double narrowed to single precision; out of the float range is overflow.
inline float ToSingle(double x) {
    if (!std::isfinite(x) || std::fabs(x) > FLT_MAX) ThrowOverflow();
    return static_cast<float>(x);
}

// factor * a / b in single precision, each step rounded to a float.
inline float ScaleSingle(float factor, float a, float b) {
    if (b == 0) ThrowDivisionByZero();
    return CheckedSingle(CheckedSingle(factor * a) / b);
}

// The record at a slot, or null for 0, -1 or a number beyond the array.
inline const Transaction* SlotRecord(const Account& account, int slot) {
    return slot > 0 && slot < static_cast<int>(account.Transactions.size())
               ? &account.Transactions[static_cast<std::size_t>(slot)]
               : nullptr;
}

// The account's own walk limit (model/account.h).
using vestora::WalkLimit;

// The grant record of grant g, or null when g has no row or no record.
inline const Transaction* GrantRecord(const Account& account, int g) {
    if (!account.GrantIndex.HasRow(g)) return nullptr;
    const Transaction* t = SlotRecord(account, account.GrantIndex(g, 1));
    return t && t->Kind == TransKind::Grant ? t : nullptr;
}

}  // namespace vestora::calc
