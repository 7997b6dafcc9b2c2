/*
 * Turns a stored record into named texts, with the record's kind choosing which fields are listed.
 * Each field passes through the formatter for its sort of value: fractions through RateText, money
 * through FormatStoredAmount, dates through FormatDate and other numbers through PlainNumber or
 * std::to_string. Nothing is written back to the record.
 */
#include "forms/record_texts.h"

#include "calc/calc_support.h"
#include "model/values.h"

#include <cstdint>

namespace vestora {

std::string RateText(float fraction) {
    // The product can leave the float range although the fraction is within it: 1e37 times 100 is
    // 1e39, above the limit of about 3.4e38, and CheckedSingle then throws.
    return PlainNumber(calc::CheckedSingle(fraction * 100.0f));
}

std::string KindName(int kind) {
    switch (kind) {
        case TransKind::Tax: return "tax";
        case TransKind::Broker: return "broker";
        case TransKind::Split: return "split";
        case TransKind::Price: return "price";
        case TransKind::Exercise: return "exercise";
        case TransKind::Grant: return "grant";
        // Keeps the number in the text, so records of different unnamed kinds can still be told
        // apart.
        default: return "kind " + std::to_string(kind);
    }
}

std::vector<FieldText> RecordFieldTexts(const TransactionFields& r) {
    switch (r.Kind) {
        case TransKind::Tax:
            return {{"fed_withheld", RateText(r.FedWithheld)},
                    {"state_withheld", RateText(r.StateWithheld)},
                    {"city_withheld", RateText(r.CityWithheld)},
                    {"other_withheld", RateText(r.OtherWithheld)},
                    {"fed_estimated", RateText(r.FedEstimated)},
                    {"state_estimated", RateText(r.StateEstimated)},
                    {"city_estimated", RateText(r.CityEstimated)},
                    {"other_estimated", RateText(r.OtherEstimated)}};
        case TransKind::Broker:
            // Only the flat commission is formatted as an amount; the commission per share is
            // written as a plain number.
            return {{"broker", r.BrokerName.Shown()},
                    {"flat", FormatStoredAmount(r.BrokerFlat)},
                    {"per_share", PlainNumber(r.BrokerPerShare)}};
        case TransKind::Split:
            return {{"before", PlainNumber(r.SplitBefore)}, {"after", PlainNumber(r.SplitAfter)}};
        case TransKind::Price: return {{"price", FormatStoredAmount(r.MarketPrice)}};
        // The number sold is not stored but derived: 500 exercised with 200 kept gives 300 sold.
        // If more were kept than exercised, the negative result is shown as it is.
        case TransKind::Exercise: {
            // Wide enough for any two stored counts.
            const std::int64_t sold =
                static_cast<std::int64_t>(r.NumExercised) - static_cast<std::int64_t>(r.NumKept);
            // The sale price comes from MarketPrice, the same field that holds the price of a
            // recorded price.
            return {{"grant", std::to_string(r.GrantNo)},
                    {"exercised", std::to_string(r.NumExercised)},
                    {"kept", std::to_string(r.NumKept)},
                    {"sold", std::to_string(sold)},
                    {"sale_price", FormatStoredAmount(r.MarketPrice)},
                    {"fmv", FormatStoredAmount(r.FairMarketValue)}};
        }
        case TransKind::Grant:
            // The initial percentage and the vesting rate are stored as fractions, so 0.25 shows
            // as 25, while the wait and the period are shown unscaled.
            return {{"grant", std::to_string(r.GrantNo)},
                    {"description", r.Description.Shown()},
                    {"quantity", std::to_string(r.Quantity)},
                    {"option_price", FormatStoredAmount(r.OptionPrice)},
                    {"final_exercise_date", FormatDate(r.FinalExerciseDate)},
                    {"initial_wait", PlainNumber(r.InitialWait)},
                    {"initial_percent", RateText(r.InitialPercent)},
                    {"vesting_rate", RateText(r.VestingRate)},
                    {"vesting_period", PlainNumber(r.VestingPeriod)}};
        // An empty list rather than an error, so a caller can go through records of any kind.
        default: return {};
    }
}

}  // namespace vestora
