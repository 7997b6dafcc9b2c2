// reports_bench: the reports of kept exercises and the undo of a change on the
// large account (200 grants, 32,767 records), each timed as the median of
// repeated runs against its limit:
//   report_taxyear  the tax-year report of the busiest year                   16 ms
//   report_lots     the kept shares as lots at today's date and price          16 ms
//   undo_delete     undoing the delete of an exercise (work file and memory)
//                   and the main window's figures afterwards                    16 ms
//   redo_delete     doing it again, with the figures                           16 ms
// It ends with one line per target, "target NAME ms M limit L ok" (or
// "over"), for scripts.
//
//   cmake --build build --target reports_bench && ./build/bench/reports_bench
#include "bench_account.h"

#include "calc/growth.h"
#include "change_history.h"
#include "forms/main_figures.h"
#include "planning/kept_lots.h"
#include "reports/tax_year.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vestora;
using namespace vestora::bench;

}  // namespace

int main() {
    LargeAccountRun run("reports_bench");
    if (!run.Open("vestora-reports-bench")) return 1;
    Session& session = run.session;
    const large_account::AccountShape& shape = run.shape;
    const DateSerial today = run.today;
    Account& a = session.account;
    const int year = BusiestTaxYear(a);
    Selection& selected = session.selection;
    const Currency price = ProjectedPrice(a, selected, today) > Currency() ? ProjectedPrice(a, selected, today)
                                                                           : Currency::FromWhole(20);
    const TaxYearReport report = ComputeTaxYear(a, year);
    const KeptLots lots = ComputeKeptLots(a, today, price);
    std::printf("large account: %d grants, %d in-memory records, today %s; busiest year %d with %zu exercises; "
                "%zu lots at %s\n",
                a.GrantCount(), shape.InMemoryRecords(), FormatDate(today).c_str(), year, report.Exercises.size(),
                lots.Lots.size(), FormatPrice(price).c_str());

    Target targets[] = {{"report_taxyear", 16}, {"report_lots", 16}, {"undo_delete", 16}, {"redo_delete", 16}};
    const int runs = 15;
    targets[0].ms = MedianMs(runs, [&] { return ComputeTaxYear(a, year).Totals.Income.ToDouble(); });
    targets[1].ms = MedianMs(runs, [&] { return ComputeKeptLots(a, today, price).Value.ToDouble(); });

    // An exercise from the middle of the date list, deleted as one step.
    std::vector<std::int16_t> exercises;
    for (std::int16_t s = a.FirstTrans; s != 0; s = a.Transactions[static_cast<std::size_t>(s)].NextByDate)
        if (a.Transactions[static_cast<std::size_t>(s)].Kind == TransKind::Exercise) exercises.push_back(s);
    const std::int16_t slot = exercises[exercises.size() / 2];
    const auto stepStart = Clock::now();
    {
        const ChangeScope step(session, "Delete Exercise");
        if (!DeleteTransaction(session, slot)) return 1;
    }
    const double stepMs = Ms(stepStart);
    // The figures are what the person waits for after the undo: the
    // window's refresh builds the figures' index of the changed account anew.
    std::vector<double> undo, redo;
    selected.Grant = -1;
    selected.Price = price;
    MainFigures figures;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        if (!UndoChange(session)) return 1;
        ShowStatus(a, selected, 2, figures);
        undo.push_back(Ms(start));
        start = Clock::now();
        if (!RedoChange(session)) return 1;
        ShowStatus(a, selected, 2, figures);
        redo.push_back(Ms(start));
    }
    targets[2].ms = Median(undo);
    targets[3].ms = Median(redo);
    std::printf("the delete as a step (the account kept aside, the differences found) took %.3f ms\n", stepMs);

    run.Close();
    return PrintTargets(targets) ? 0 : 1;
}
