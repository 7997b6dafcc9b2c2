// The grid of net returns: selling every option exercisable, in one grant or
// in all, at each date (rows: today, then each coming vesting date of the
// grants, or dates the person gives) and at each price (columns: prices the
// person gives, or steps of a percentage around the price projected to the
// row's date with the growth rate). Each cell is the main window's figure for
// that date and price (ComputeReturns). Beside the grid of prices, growth
// scenarios: for each yearly growth rate asked, the price projected to each
// date at that rate and the net return at it.
#pragma once

#include "calc/returns.h"
#include "model/account.h"
#include "model/selection.h"
#include "model/values.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

struct GridRequest {
    int Grant = -1;                  // -1: all grants, else a grant number
    std::vector<DateSerial> Dates;   // empty: today, then the coming vesting dates
    std::vector<Currency> Prices;    // empty: steps around the projected price
    double StepPercent = 10;
    int Steps = 2;                   // steps each side of the projected price
    std::vector<double> GrowthPercents;  // the scenarios' yearly rates, in percent
};

// One growth scenario of a row: the price at the rate and its figures.
struct GrowthScenario {
    double Percent = 0;
    Currency Price;
    Returns Cell;
};

struct GridRow {
    DateSerial Date = 0;
    std::int32_t Exercisable = 0;
    Currency BasePrice;            // the projected price, for step columns
    std::vector<Currency> Prices;  // the price of each cell
    std::vector<Returns> Cells;
    std::vector<GrowthScenario> Scenarios;  // one per rate asked, in order
};

struct PriceGrid {
    bool StepColumns = false;
    std::vector<std::string> ColumnTitles;  // a price, or a step such as "+10%"
    std::vector<std::string> ScenarioTitles;  // "Growth 8%"
    std::vector<GridRow> Rows;
};

// The lowest and highest net return of the grid's cells (none without cells).
struct NetReturnRange {
    Currency Low;
    Currency High;
};
std::optional<NetReturnRange> NetReturnsOf(const PriceGrid& grid);
// Where net lies from the lowest (0) to the highest (1); 0.5 when all cells are equal.
double ShareOfRange(const NetReturnRange& range, Currency net);

// "Growth 8%": the title of a scenario.
std::string GrowthTitle(double percent);

// Step columns and growth scenarios project from the selection's base price.
// Only reads the account. Throws CalcError (a growth of -100 % among them).
PriceGrid ComputeGrid(const Account& account, const Selection& selection, const GridRequest& request,
                      DateSerial today);

// The dates and prices the person lists for the grid are kept in ascending
// order, each once. An entry is refused with the message to show (empty when
// it is taken) and otherwise goes at Place in the list.
struct GridEntry {
    std::string Refusal;
    std::size_t Place = 0;
};
GridEntry GridDateEntry(const std::vector<DateSerial>& listed, DateSerial date);
// A growth rate in percent, as the lists of dates and prices: listed once,
// ascending. Two rates count as the same when the figures would take them as
// the same (the rate in single precision).
GridEntry GridGrowthEntry(const std::vector<double>& listed, double percent);
// A growth rate as the list shows it: "-3 %".
std::string GrowthListText(double percent);
// A price is read by the leading-number rule; below 0, 0 and a price listed
// already are refused. Throws CalcError for a price out of the money range.
struct GridPriceEntry : GridEntry {
    Currency Price;
};
GridPriceEntry GridPriceFromText(const std::vector<Currency>& listed, std::string_view text);
// The price box takes what a number box takes, with a minus sign in front, so
// that a negative price is refused with a word rather than changed.
bool GridPriceBoxAccepts(std::string_view utf8);

// A title line (date, options exercisable, with step columns the projected
// price, then one column per price, then for each growth scenario its price
// and its net return), then one line per row.
std::string GridCsv(const PriceGrid& grid);

}  // namespace vestora
