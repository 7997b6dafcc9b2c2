/*
 * Builds report lines item by item and copies rates from a transaction record into a rates record.
 */
#include "files/report_support.h"

#include "model/calc_support.h"

namespace vestora {

void CsvLine::Separate() {
    // The comma goes before an item rather than after it, so the line never ends with one.
    if (!first_) line_ += ',';
    first_ = false;
}

CsvLine& CsvLine::Text(std::string_view text) {
    Separate();
    line_ += '"';
    for (char c : text) {
        // The text a"b becomes "a""b" in the line.
        if (c == '"') line_ += '"';
        line_ += c;
    }
    line_ += '"';
    return *this;
}

CsvLine& CsvLine::Empty(int n) {
    // A count of zero or less adds nothing, not even a comma.
    for (int i = 0; i < n; ++i) Text({});
    return *this;
}

// The text goes in without quotes or escaping, so it must not contain a comma.
CsvLine& CsvLine::Number(std::string_view plain) {
    Separate();
    line_ += plain;
    return *this;
}

void CopyTaxRates(RatesRecord& rates, const TransactionFields& tax) {
    using calc::CheckedSingle;
    // Both totals are worked out before the first assignment, because CheckedSingle may throw
    // halfway through.
    const float totalWithheld = CheckedSingle(
        CheckedSingle(CheckedSingle(tax.FedWithheld + tax.StateWithheld) + tax.CityWithheld) +
        tax.OtherWithheld);
    const float totalEstimated = CheckedSingle(
        CheckedSingle(CheckedSingle(tax.FedEstimated + tax.StateEstimated) + tax.CityEstimated) +
        tax.OtherEstimated);
    rates.FedWithheld = tax.FedWithheld;
    rates.StateWithheld = tax.StateWithheld;
    rates.CityWithheld = tax.CityWithheld;
    rates.OtherWithheld = tax.OtherWithheld;
    rates.TotalWithheld = totalWithheld;
    rates.FedEstimated = tax.FedEstimated;
    rates.StateEstimated = tax.StateEstimated;
    rates.CityEstimated = tax.CityEstimated;
    rates.OtherEstimated = tax.OtherEstimated;
    rates.TotalEstimated = totalEstimated;
}

void CopyBrokerRates(RatesRecord& rates, const TransactionFields& broker) {
    rates.BrokerName = broker.BrokerName;
    rates.BrokerFlat = broker.BrokerFlat;
    rates.BrokerPerShare = broker.BrokerPerShare;
}

}  // namespace vestora
