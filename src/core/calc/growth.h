// Projection of a market price from one date to another through the yearly
// growth rate and the splits in between, and the typed price that the
// projection starts from.
#pragma once

#include "model/account.h"
#include "model/selection.h"
#include "model/values.h"

namespace vestora {

// The factor that turns a market price per share valid on fromDate into the
// price on toDate: whole 365-day years compound at the growth rate, the remaining
// days grow linearly, and each split in between divides (forward) or
// multiplies (backward) the price by its ratio. Forward, the splits dated
// fromDate to toDate count; backward, those dated toDate to fromDate.
// Throws CalcError when the factor leaves the float range or the rate is -1.
float PriceFactor(const Account& account, DateSerial toDate, DateSerial fromDate,
                  float growthRate);

// The selection's BasePrice projected from its BasePriceDate to date at its
// GrowthRate, as ProjectPrice figures it.
Currency ProjectedPrice(const Account& account, const Selection& selection, DateSerial date);
// The same at growthRate, for a rate about to be set.
Currency ProjectedPrice(const Account& account, const Selection& selection, DateSerial date,
                        float growthRate);
// base, valid on baseDate, projected to date at growthRate through the
// account's splits.
Currency ProjectedPrice(const Account& account, Currency base, DateSerial baseDate, DateSerial date,
                        float growthRate);

// The selection's Price = BasePrice projected from BasePriceDate to its Date.
// On a failure Price keeps its value.
void ProjectPrice(const Account& account, Selection& selection);

// A price typed by the user becomes the selection's Price and the new base of
// the projection, dated the selected date.
void SetTypedPrice(Selection& selection, Currency price);

}  // namespace vestora
