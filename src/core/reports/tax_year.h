// The tax-year report: every exercise of one calendar year with the figures a
// person checks a tax return against, and the year's totals. These are
// figures for checking a return, not tax advice.
//
// The sale of shares on the exercise date is where a broker's statement
// commonly misleads: it reports as the shares' cost the option price paid for
// them, while the spread was already taxed as income at exercise, so the cost
// that counts is the fair market value. The report shows both and their
// difference, the adjustment.
#pragma once

#include "model/account.h"
#include "model/values.h"
#include "storage/file_layer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vestora {

class Session;

// The notes the report is shown with, in the window, the tool and the file.
inline constexpr const char* kTaxYearNotice =
    "These figures are for checking a tax return, not tax advice.";
inline constexpr const char* kTaxYearAdjustmentNote =
    "The adjustment is what people commonly miss on their broker's statement: the broker reports "
    "the option price as the shares' cost, but the spread was already income at exercise, so the "
    "cost that counts is the fair market value.";

struct TaxYearExercise {
    std::int16_t Grant = 0;
    std::string GrantName;  // as shown, trailing blanks removed
    DateSerial ExerciseDate = 0;
    // As recorded, in shares of the exercise date.
    std::int32_t Exercised = 0;
    std::int32_t Sold = 0;
    std::int32_t Kept = 0;
    Currency OptionPrice;      // after the splits up to the exercise, as the export shows it
    Currency FairMarketValue;  // 0: none recorded
    Currency SalePrice;
    // The spread on all options exercised: the export's fair-market return.
    Currency Income;
    // At the rates in force for the exercise, as the summary withholds.
    Currency FedWithheld, StateWithheld, CityWithheld, OtherWithheld, TotalWithheld;
    // The shares sold.
    Currency Proceeds;
    Currency ReportedCost;  // the option price paid, as a broker commonly reports it
    Currency AdjustedCost;  // the fair market value at exercise (the sale price when none)
    Currency Adjustment;    // AdjustedCost - ReportedCost
    Currency BrokerFees;    // in force, as the summary and the export charge them
    // Proceeds less the adjusted cost and the fees; 0 when nothing was sold.
    Currency GainAfter;

    friend bool operator==(const TaxYearExercise&, const TaxYearExercise&) = default;
};

struct TaxYearTotals {
    // In shares as they stand after every split in the account, as the
    // summary totals them, so that exercises on both sides of a split add up.
    std::int32_t Exercised = 0;
    std::int32_t Sold = 0;
    std::int32_t Kept = 0;
    Currency Income;
    Currency FedWithheld, StateWithheld, CityWithheld, OtherWithheld, TotalWithheld;
    Currency Proceeds, ReportedCost, AdjustedCost, Adjustment, BrokerFees, GainAfter;

    friend bool operator==(const TaxYearTotals&, const TaxYearTotals&) = default;
};

struct TaxYearReport {
    int Year = 0;
    std::vector<TaxYearExercise> Exercises;  // in date order
    TaxYearTotals Totals;
};

// The years the report can be asked for: those of the summary's year list.
std::vector<int> TaxYears(const Account& account);
// The year with the most exercises (the earliest of equals); 0 without any.
int BusiestTaxYear(const Account& account);

// The exercises dated in year (1 January to 31 December), every grant. The
// rates and broker fees in force for an exercise are the latest of each kind
// on or before it, as the summary takes them. Only reads the account.
// Throws CalcError on overflow.
TaxYearReport ComputeTaxYear(const Account& account, int year);

// The column titles of the report's rows, in order.
const std::vector<std::string>& TaxYearTitles();
// The cells of one row as shown: dates "mm/dd/yyyy", amounts "#0.00",
// prices "#0.00#", counts whole; the fair market value is empty when none was
// recorded.
std::vector<std::string> TaxYearCells(const TaxYearExercise& row);
// The totals row's cells under the same titles (the grant "Total").
std::vector<std::string> TaxYearTotalCells(const TaxYearTotals& totals);

// The comma-separated file: a heading with the year, the two notes, an empty
// line, the titles, one line per exercise and the totals line, CR LF ends.
std::string TaxYearCsv(const TaxYearReport& report);

// Writes TaxYearCsv to path (WriteReportFile): the old file or the whole new one.
bool WriteTaxYearFile(Session& session, FileSystem& fs, const std::string& path, const TaxYearReport& report);

}  // namespace vestora
