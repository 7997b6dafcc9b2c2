// The texts the transaction windows show a stored record's fields with: rates
// in percent, amounts as stored (two to four decimals), dates as mm/dd/yyyy. A
// listing of the records and the browse window show a record the same way.
#pragma once

#include "model/account.h"

#include <string>
#include <vector>

namespace vestora {

// A rate stored as a fraction shown in percent: multiplied by 100, rounded to
// single precision and written in the plain number form (0.0575 shows 5.75).
// A rate beyond the float range once multiplied throws an overflow CalcError.
std::string RateText(float fraction);

// A box that still holds the text shown for a stored value gives back that
// value exactly: a float shown at seven digits need not read back to the same
// bits, and a box the person did not change stores what it held.
template <typename T>
void KeepIfUnchanged(const std::string& text, const std::string& shown, const T& stored, T& field) {
    if (text == shown) field = stored;
}

// A short lower-case name of a kind: "tax", "broker", "split", "price",
// "exercise", "grant"; "kind N" for any other.
std::string KindName(int kind);

struct FieldText {
    std::string Name;
    std::string Text;

    friend bool operator==(const FieldText&, const FieldText&) = default;
};

// The fields of a record's kind, in the order of its window: a grant's
// number, description, quantity, option price, final exercise date, initial
// wait, initial percentage, vesting rate and period; an exercise's grant,
// numbers exercised, kept and sold, sale price and fair market value; a tax
// record's four withheld and four estimated rates; a broker's name, flat
// commission and commission per share; a split's two numbers; a recorded
// price. Nothing for another kind. Throws CalcError as RateText does.
std::vector<FieldText> RecordFieldTexts(const TransactionFields& record);

}  // namespace vestora
