// The comma-separated export of every transaction of the open account: one
// line of 27 column titles, an empty line, then the work file's records in
// date order, each kind in its own columns, and after each exercise a block of
// its computed returns and taxes.
//
// The export follows the work file's chain rather than the in-memory list
// because recorded prices live only there; the chain's in-memory copy holds
// them, so the file itself is read only for a record held nowhere else.
#pragma once

#include "storage/file_layer.h"
#include "model/account.h"
#include "model/values.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vestora {

class Session;

// The 27 column titles, in order.
const std::vector<std::string>& ExportTitles();

// The figures of one exercise's returns block. The rates are those in force
// for the exercise in the export's walk.
//
// Withholding is taken on the gross return only when that is above 0: an
// exercise whose shares were all kept has a negative gross return and has
// nothing withheld. The estimates are what is due beyond the withholding;
// under a tax record without estimated rates they are all 0, rather than the
// withholding handed back. They rest on the spread: the
// options exercised times the fair market value (the sale price when no fair
// market value was recorded) less the split-adjusted option price; the
// fair-market return is that spread. Broker fees are the flat fee plus the
// fee per share sold, charged on every exercise as the summary of exercised
// options charges them, and the net return is the gross return less
// withholding, estimated taxes and broker fees. The column over the
// other-tax withholding is titled "Other withhold.", like its neighbours.
struct ExerciseFigures {
    Currency GrossReturn;
    Currency FairMarketReturn;
    Currency FedWithheld;
    Currency FedEstimated;
    Currency StateWithheld;
    Currency StateEstimated;
    Currency CityWithheld;
    Currency CityEstimated;
    Currency OtherWithheld;
    Currency OtherEstimated;
    Currency TotalWithheld;
    Currency TotalEstimated;
    Currency BrokerFees;
    Currency NetReturn;

    friend bool operator==(const ExerciseFigures&, const ExerciseFigures&) = default;
};

// The taxes alone: each rate's withholding on gross when that is above 0, the
// estimates beyond it on gain (none under a tax record without estimated
// rates), and both totals; every other figure is 0. The exercise plan figures
// an exercise's taxes the same way. Throws CalcError on overflow.
ExerciseFigures ExerciseTaxes(Currency gross, Currency gain, const RatesRecord& rates);

// The grant's option price per share after the splits up to the exercise,
// as the "Option Price" cell of the exercise shows it. Throws CalcError on
// overflow.
Currency ExerciseOptionPrice(const Account& account, const TransactionFields& exercise);

// Throws CalcError on overflow.
ExerciseFigures ComputeExerciseFigures(const Account& account, const TransactionFields& exercise,
                                       const RatesRecord& rates);
// The same with the option price (ExerciseOptionPrice) already in hand, as
// the export has it for the exercise's own line.
ExerciseFigures ComputeExerciseFigures(const TransactionFields& exercise, Currency optionPrice,
                                       const RatesRecord& rates);

// The whole file, CR LF line ends, from the stored records in date-chain
// order. The rates start as those in force at ratesAt (the selected date);
// each tax or broker record met on the way replaces its part of them for the
// exercises after it. Only reads the account. Throws CalcError on overflow.
std::string ExportText(const Account& account, DateSerial ratesAt, std::span<const StoredTransaction> chain);

// The same from the open account's work file's chain (ForEachChainRecord),
// from the rates in force at the session's selected date.
// nullopt when no work file is open or reading it failed; the disk error has
// been shown by then.
std::optional<std::string> ExportText(Session& session);

// Writes the export of the open account to path through the file layer: path
// holds either what it held before or the complete export, never a part of
// it. False when the work file could not be read or the file not written (the
// disk error has been shown). Throws CalcError, before anything is written,
// when a figure overflows.
bool WriteExport(Session& session, FileSystem& fs, const std::string& path);

}  // namespace vestora
