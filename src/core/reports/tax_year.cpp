/*
 * Lists the exercises of one calendar year with their income, taxes withheld, sale proceeds and
 * costs, totals them, and turns the report into comma-separated text. ComputeTaxYear drives the
 * walk and takes the withheld amounts from the summary's own arithmetic, so that both reports
 * agree. The rows, the totals row and the titles are built separately and meet only in TaxYearCsv,
 * so a change of column has to be made in each of them.
 */
#include "reports/tax_year.h"

#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "calc/stop_point.h"
#include "reports/export.h"
#include "reports/report_support.h"
#include "reports/summary.h"

namespace vestora {

namespace {

using calc::SlotRecord;

std::string Count(std::int32_t n) { return std::to_string(n); }

// The rows of the report and the summary's row for the same exercises, from
// one walk of the date list with the rates in force carried along.
template <class Visit>
void WalkExercisesOfYear(const Account& account, int year, Visit&& visit) {
    const DateSerial start = DateSerialFromYMD(year, 1, 1);
    const DateSerial end = DateSerialFromYMD(year, 12, 31);
    RatesRecord rates;
    int steps = calc::WalkLimit(account);
    // Starts before the year so that rates recorded in earlier years are in force at its first
    // exercise.
    for (const Transaction* t = SlotRecord(account, account.FirstTrans); t && steps-- > 0 && t->TransDate <= end;
         t = SlotRecord(account, t->NextByDate)) {
        StopPoint();
        if (t->Kind == TransKind::Tax || t->Kind == TransKind::Broker) {
            LoadSummaryRates(account, rates, t->Kind, t->Slot);
        } else if (t->Kind == TransKind::Exercise && t->TransDate >= start) {
            // visit sees the rates by reference, and the next tax or broker record overwrites
            // them; a visitor that needs them later has to copy them.
            visit(*t, rates);
        }
    }
}

// Adds amounts only. The share counts are left out because rows hold them in shares of the
// exercise date, while the totals need them restated for splits.
void AddTo(TaxYearTotals& t, const TaxYearExercise& x) {
    t.Income += x.Income;
    t.FedWithheld += x.FedWithheld;
    t.StateWithheld += x.StateWithheld;
    t.CityWithheld += x.CityWithheld;
    t.OtherWithheld += x.OtherWithheld;
    t.TotalWithheld += x.TotalWithheld;
    t.Proceeds += x.Proceeds;
    t.ReportedCost += x.ReportedCost;
    t.AdjustedCost += x.AdjustedCost;
    t.Adjustment += x.Adjustment;
    t.BrokerFees += x.BrokerFees;
    t.GainAfter += x.GainAfter;
}

}  // namespace

std::vector<int> TaxYears(const Account& account) {
    std::vector<int> years;
    // stoi cannot meet a text without digits here, since SummaryYears makes its items from
    // numbers.
    for (const std::string& y : SummaryYears(account)) years.push_back(std::stoi(y));
    return years;
}

// Counts runs of exercises with the same year, which works because the list is in date order and a
// year does not come back. Gives 0 for an account without exercises.
int BusiestTaxYear(const Account& account) {
    int best = 0, bestCount = 0, year = 0, count = 0;
    int steps = calc::WalkLimit(account);
    for (const Transaction* t = SlotRecord(account, account.FirstTrans); t && steps-- > 0;
         t = SlotRecord(account, t->NextByDate)) {
        if (t->Kind != TransKind::Exercise) continue;
        const int y = YMDFromDateSerial(t->TransDate).year;
        if (y != year) year = y, count = 0;
        // Only a higher count replaces the best, so the earlier year wins a tie: two exercises in
        // 2019 and two in 2020 give 2019.
        if (++count > bestCount) best = year, bestCount = count;
    }
    return best;
}

TaxYearReport ComputeTaxYear(const Account& account, int year) {
    TaxYearReport report;
    report.Year = year;
    const Transaction* last = SlotRecord(account, account.LastTrans);
    // An account without transactions gives a report with its year and no rows; the walk below
    // needs last for the restating date.
    if (!last) return report;
    const calc::DateListIndex& index = calc::IndexFor(account);
    SummaryRow yearRow;
    WalkExercisesOfYear(account, year, [&](const Transaction& x, const RatesRecord& rates) {
        // The exercise is added twice: to a fresh row, which yields its own withheld amounts, and
        // to yearRow, which gathers the restated counts of the year.
        SummaryRow own;
        AddSummaryExercise(account, index, x, rates, last->TransDate, own);
        AddSummaryExercise(account, index, x, rates, last->TransDate, yearRow);

        TaxYearExercise r;
        const Transaction* grant = calc::GrantRecord(account, x.GrantNo);
        r.Grant = x.GrantNo;
        r.GrantName = grant ? grant->Description.Shown() : std::string();
        r.ExerciseDate = x.TransDate;
        // Counts stay in shares of the exercise date, so they need not add up to the totals: 100
        // exercised before a later 2-for-1 split stand as 100 here and as 200 in the total.
        r.Exercised = x.NumExercised;
        r.Kept = x.NumKept;
        r.Sold = x.NumExercised - x.NumKept;
        r.OptionPrice = ExerciseOptionPrice(account, x);
        r.FairMarketValue = x.FairMarketValue;
        r.SalePrice = x.MarketPrice;
        const ExerciseFigures f = ComputeExerciseFigures(x, r.OptionPrice, rates);
        r.Income = f.FairMarketReturn;
        r.FedWithheld = own.SumFedWithheld;
        r.StateWithheld = own.SumStateWithheld;
        r.CityWithheld = own.SumCityWithheld;
        r.OtherWithheld = own.SumOtherWithheld;
        r.TotalWithheld = own.SumTotalWithheld;
        // The cost that counts is what was taxed: the value the income rests on.
        const Currency basis = x.FairMarketValue > Currency() ? x.FairMarketValue : x.MarketPrice;
        // Sale figures cover the sold shares only. For 60 sold at 30, with an option price of 10
        // and a fair market value of 28, proceeds are 1800, the reported cost 600, the adjusted
        // cost 1680 and the adjustment 1080. Fees of 20 leave a gain of 100. Without a fair market
        // value the basis is the sale price, and the gain is just minus the fees.
        r.Proceeds = x.MarketPrice * r.Sold;
        r.ReportedCost = r.OptionPrice * r.Sold;
        r.AdjustedCost = basis * r.Sold;
        r.Adjustment = r.AdjustedCost - r.ReportedCost;
        r.BrokerFees = f.BrokerFees;
        // With nothing sold there is no gain or loss to show, so the field keeps its default and
        // the fees are not counted as a loss.
        if (r.Sold > 0) r.GainAfter = r.Proceeds - r.AdjustedCost - r.BrokerFees;
        AddTo(report.Totals, r);
        report.Exercises.push_back(std::move(r));
    });
    // Taken from yearRow and not from the rows, so that exercises before and after a split add up
    // in the same shares.
    report.Totals.Exercised = yearRow.SumExercised;
    report.Totals.Sold = yearRow.SumSold;
    report.Totals.Kept = yearRow.SumKept;
    return report;
}

const std::vector<std::string>& TaxYearTitles() {
    // Twenty titles in the order of the cells: eight from TaxYearCells itself, then the twelve of
    // AddAmounts.
    static const std::vector<std::string> titles = {
        "Grant",          "Exercise date",   "Exercised",       "Sold",
        "Kept",           "Option price",    "Fair mkt. value", "Sale price",
        "Income",         "Fed. withheld",   "State withheld",  "City withheld",
        "Other withheld", "Total withheld",  "Proceeds",        "Broker's cost",
        "Adjusted cost",  "Adjustment",      "Broker fees",     "Gain after fees",
    };
    return titles;
}

namespace {

// A template because it reads fields of the same names from both an exercise and the totals;
// sharing it keeps the amount columns of both in one order.
template <class Row>
void AddAmounts(std::vector<std::string>& cells, const Row& r) {
    for (Currency c : {r.Income, r.FedWithheld, r.StateWithheld, r.CityWithheld, r.OtherWithheld, r.TotalWithheld,
                       r.Proceeds, r.ReportedCost, r.AdjustedCost, r.Adjustment, r.BrokerFees, r.GainAfter})
        cells.push_back(FormatAmount(c));
}

}  // namespace

std::vector<std::string> TaxYearCells(const TaxYearExercise& r) {
    // A fair market value of 0 leaves its cell empty instead of showing a price of zero, matching
    // the test by which ComputeTaxYear falls back to the sale price.
    std::vector<std::string> cells = {r.GrantName,
                                      FormatDate(r.ExerciseDate),
                                      Count(r.Exercised),
                                      Count(r.Sold),
                                      Count(r.Kept),
                                      FormatPrice(r.OptionPrice),
                                      r.FairMarketValue > Currency() ? FormatPrice(r.FairMarketValue) : std::string(),
                                      FormatPrice(r.SalePrice)};
    AddAmounts(cells, r);
    return cells;
}

std::vector<std::string> TaxYearTotalCells(const TaxYearTotals& t) {
    // The empty cells stand under the date and the three prices, which have no total, and keep the
    // amounts under their titles.
    std::vector<std::string> cells = {"Total", "", Count(t.Exercised), Count(t.Sold), Count(t.Kept), "", "", ""};
    AddAmounts(cells, t);
    return cells;
}

std::string TaxYearCsv(const TaxYearReport& report) {
    std::string out = CsvLine().Text("Tax year " + std::to_string(report.Year)).str();
    out += CsvLine().Text(kTaxYearNotice).str();
    out += CsvLine().Text(kTaxYearAdjustmentNote).str();
    out += CsvLine().str();
    // One line object collects the titles, since the commas depend on its memory of the first
    // cell.
    CsvLine titles;
    for (const std::string& t : TaxYearTitles()) titles.Text(t);
    out += titles.str();
    // The grant name comes first in a row because CsvReportRow guards only the first cell; a
    // negative amount further on keeps its bare minus sign.
    for (const TaxYearExercise& r : report.Exercises) out += CsvReportRow(TaxYearCells(r));
    out += CsvReportRow(TaxYearTotalCells(report.Totals));
    return out;
}

bool WriteTaxYearFile(Session& session, FileSystem& fs, const std::string& path, const TaxYearReport& report) {
    // The text is complete before the write begins, so an exception while building it leaves the
    // file at path as it was.
    return WriteReportFile(session, fs, path, TaxYearCsv(report));
}

}  // namespace vestora
