/*
 * Computes net returns for a set of dates against a set of prices or price steps, with growth
 * scenarios beside them, and checks the entries a person adds to those lists. ComputeGrid fixes
 * the column titles first, then fills one row per date; GridCsv and NetReturnsOf read the finished
 * grid. The entry functions work on a list in ascending order and hand back either a refusal or
 * the place to insert at, leaving the insertion to the caller.
 */
#include "planning/price_grid.h"

#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "calc/growth.h"
#include "calc/stop_point.h"
#include "calc/vesting.h"
#include "forms/box_rules.h"
#include "planning/vesting_calendar.h"
#include "reports/report_support.h"

#include <algorithm>
#include <cmath>

namespace vestora {

namespace {

std::string StepTitle(double percent) {
    if (percent == 0) return "Price";
    const std::string number = PlainNumber(static_cast<float>(std::fabs(percent)));
    return std::string("Price ") + (percent > 0 ? "+" : "-") + number + "%";
}

}  // namespace

std::string GrowthTitle(double percent) {
    return "Growth " + PlainNumber(static_cast<float>(percent)) + "%";
}

PriceGrid ComputeGrid(const Account& account, const Selection& selection, const GridRequest& r,
                      DateSerial today) {
    const int first = r.Grant == -1 ? 1 : r.Grant;
    const int last = r.Grant == -1 ? account.GrantCount() : r.Grant;

    std::vector<DateSerial> dates = r.Dates;
    // ComingVestingDates returns only dates after today, in ascending order, so putting today
    // first keeps the rows ascending without a repeat.
    if (dates.empty()) {
        dates.push_back(today);
        std::vector<int> grants;
        for (int g = first; g <= last; ++g) grants.push_back(g);
        for (DateSerial d : ComingVestingDates(account, grants, today)) dates.push_back(d);
    }

    PriceGrid grid;
    grid.StepColumns = r.Prices.empty();
    if (grid.StepColumns) {
        // Runs over the same k as the row prices below, so title and cell match by position. Steps
        // of 2 at 10 percent give five columns, from -20% to +20%.
        for (int k = -r.Steps; k <= r.Steps; ++k) grid.ColumnTitles.push_back(StepTitle(k * r.StepPercent));
    } else {
        for (Currency p : r.Prices) grid.ColumnTitles.push_back(FormatPrice(p));
    }

    std::vector<float> rates;
    for (double percent : r.GrowthPercents) {
        grid.ScenarioTitles.push_back(GrowthTitle(percent));
        rates.push_back(calc::ToSingle(percent / 100));
    }

    // The account does not change while the grid is built: one index serves
    // every row and cell.
    const calc::DateListIndex& index = calc::IndexForFigures(account);
    for (DateSerial date : dates) {
        StopPoint();
        GridRow row;
        row.Date = date;
        row.Exercisable = ExercisableShares(account, index, first, last, date);
        if (grid.StepColumns) {
            row.BasePrice = ProjectedPrice(account, selection, date);
            // With k = -2 and a step of 10 the factor is 0.8, so a base price of 50 becomes 40.
            // The base is projected to the row's own date, so one column can hold a different
            // price in each row.
            for (int k = -r.Steps; k <= r.Steps; ++k)
                row.Prices.push_back(MulRate(row.BasePrice, 1 + k * r.StepPercent / 100));
        } else {
            row.Prices = r.Prices;
        }
        // The rates are selected by date and not by price, so one selection serves the row's cells
        // and its scenarios.
        const RatesInForce inForce = SelectRatesAt(account, index, date);
        for (Currency price : row.Prices) {
            StopPoint();
            row.Cells.push_back(ComputeReturns(account, index, inForce, first, last, price, date));
        }
        for (std::size_t k = 0; k < rates.size(); ++k) {
            StopPoint();
            GrowthScenario s;
            s.Percent = r.GrowthPercents[k];
            s.Price = ProjectedPrice(account, selection, date, rates[k]);
            s.Cell = ComputeReturns(account, index, inForce, first, last, s.Price, date);
            row.Scenarios.push_back(s);
        }
        grid.Rows.push_back(std::move(row));
    }
    return grid;
}

GridEntry GridDateEntry(const std::vector<DateSerial>& listed, DateSerial date) {
    // lower_bound finds the first date not before the new one: it is either the repeat or the
    // place to insert. The 0 returned with a refusal is no place.
    const auto at = std::lower_bound(listed.begin(), listed.end(), date);
    if (at != listed.end() && *at == date) return {FormatDate(date) + " is listed already", 0};
    return {{}, static_cast<std::size_t>(at - listed.begin())};
}

GridEntry GridGrowthEntry(const std::vector<double>& listed, double percent) {
    const float rate = calc::ToSingle(percent / 100);
    std::size_t place = 0;
    for (double p : listed) {
        const float other = calc::ToSingle(p / 100);
        if (other == rate) return {GrowthListText(percent) + " is listed already", 0};
        // Counting the lower rates gives the place: 5 against 3, 4 and 8 goes at 2.
        if (other < rate) ++place;
    }
    return {{}, place};
}

std::string GrowthListText(double percent) { return PlainNumber(static_cast<float>(percent)) + " %"; }

GridPriceEntry GridPriceFromText(const std::vector<Currency>& listed, std::string_view text) {
    GridPriceEntry entry;
    entry.Price = Currency::FromDouble(LeadingNumber(text));
    // The checks use the converted amount, not the typed text, so two spellings of one amount
    // count as the same price.
    if (entry.Price < Currency()) {
        entry.Refusal = "a price cannot be negative";
        return entry;
    }
    if (entry.Price == Currency()) {
        entry.Refusal = "the sale price must be above 0";
        return entry;
    }
    const auto at = std::lower_bound(listed.begin(), listed.end(), entry.Price);
    if (at != listed.end() && *at == entry.Price) {
        entry.Refusal = FormatPrice(entry.Price) + " is listed already";
        return entry;
    }
    entry.Place = static_cast<std::size_t>(at - listed.begin());
    return entry;
}

bool GridPriceBoxAccepts(std::string_view utf8) {
    if (utf8.starts_with('-')) utf8.remove_prefix(1);
    return NumberBoxAccepts(utf8);
}

std::string GridCsv(const PriceGrid& grid) {
    CsvLine titles;
    titles.Text("Date").Text("Options exercisable");
    if (grid.StepColumns) titles.Text("Projected price");
    for (const std::string& t : grid.ColumnTitles) titles.Text(t);
    for (const std::string& t : grid.ScenarioTitles) titles.Text(t + " price").Text(t + " net return");
    std::string out = titles.str();
    for (const GridRow& row : grid.Rows) {
        CsvLine line;
        line.Date(row.Date).Number(row.Exercisable);
        if (grid.StepColumns) line.Number(row.BasePrice);
        for (const Returns& cell : row.Cells) line.Number(cell.NetReturn);
        for (const GrowthScenario& s : row.Scenarios) line.Number(s.Price).Number(s.Cell.NetReturn);
        out += line.str();
    }
    return out;
}

std::optional<NetReturnRange> NetReturnsOf(const PriceGrid& grid) {
    std::optional<NetReturnRange> range;
    for (const GridRow& row : grid.Rows)
        for (const Returns& cell : row.Cells) {
            // The first cell seeds both ends, so the range cannot take in a zero that no cell has.
            // Scenario figures are left out.
            if (!range) range = NetReturnRange{cell.NetReturn, cell.NetReturn};
            range->Low = std::min(range->Low, cell.NetReturn);
            range->High = std::max(range->High, cell.NetReturn);
        }
    return range;
}

double ShareOfRange(const NetReturnRange& range, Currency net) {
    // Equal ends would divide by zero. Otherwise 1500 in a range from 1000 to 3000 gives 0.25; a
    // net outside the range gives a result outside 0 to 1.
    if (range.High == range.Low) return 0.5;
    return static_cast<double>(net.raw() - range.Low.raw()) / static_cast<double>(range.High.raw() - range.Low.raw());
}

}  // namespace vestora
