// planning_bench: the planning questions on the large account (200 grants,
// 32,767 records), each timed as the median of repeated runs against its
// limit:
//   plan_grid       the grid of net returns, 10 dates x 10 prices, all grants  50 ms
//   plan_goal_sell  goal seek over all grants, selling all                      50 ms
//   plan_goal_cover goal seek over all grants, selling to cover                 50 ms
//   plan_calendar   the vesting calendar of all 200 grants                      20 ms
// It ends with one line per target, "target NAME ms M limit L ok" (or
// "over"), for scripts.
//
//   cmake --build build --target planning_bench && ./build/bench/planning_bench
#include "bench_account.h"

#include "calc/growth.h"
#include "planning/goal_seek.h"
#include "planning/price_grid.h"
#include "planning/vesting_calendar.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vestora;
using namespace vestora::bench;

}  // namespace

int main() {
    LargeAccountRun run("planning_bench");
    if (!run.Open("vestora-plan-bench")) return 1;
    Session& session = run.session;
    const large_account::AccountShape& shape = run.shape;
    const DateSerial today = run.today;
    Account& a = session.account;
    std::printf("large account: %d grants, %d in-memory records, today %s\n", a.GrantCount(),
                shape.InMemoryRecords(), FormatDate(today).c_str());

    // Ten dates: today and the nine vesting dates that come next; ten prices
    // around today's price.
    GridRequest grid;
    grid.Dates.push_back(today);
    for (DateSerial d : ComingVestingDates(a, {}, today))
        if (grid.Dates.size() < 10) grid.Dates.push_back(d);
    const Selection& selected = session.selection;
    const Currency price = ProjectedPrice(a, selected, today) > Currency() ? ProjectedPrice(a, selected, today)
                                                                           : Currency::FromWhole(20);
    for (int k = 0; k < 10; ++k) grid.Prices.push_back(MulRate(price, 0.6 + 0.1 * k));

    GoalRequest goal;
    goal.Date = today;
    goal.SalePrice = MulRate(price, 1.5);
    goal.Target = Currency::FromWhole(999999999);
    const Currency most = SeekGoal(a, goal).Outcome;
    // Half of the most that can be reached: the search opens grants in turn
    // and then counts within one.
    goal.Target = MulRate(most, 0.5);

    Target targets[] = {{"plan_grid", 50}, {"plan_goal_sell", 50}, {"plan_goal_cover", 50}, {"plan_calendar", 20}};
    const int runs = 15;
    targets[0].ms = MedianMs(runs, [&] {
        return ComputeGrid(a, selected, grid, today).Rows.back().Cells.back().NetReturn.ToDouble();
    });
    targets[1].ms = MedianMs(runs, [&] { return static_cast<double>(SeekGoal(a, goal).Exercise); });
    GoalRequest cover = goal;
    cover.Method = ExerciseMethod::SellToCover;
    targets[2].ms = MedianMs(runs, [&] { return static_cast<double>(SeekGoal(a, cover).Exercise); });
    targets[3].ms = MedianMs(runs, [&] { return static_cast<double>(VestingCalendar(a, {}, today).size()); });

    std::printf("grid: %zu dates x %zu prices; goal: target %s of at most %s\n", grid.Dates.size(),
                grid.Prices.size(), FormatAmount(goal.Target).c_str(), FormatAmount(most).c_str());
    run.Close();
    return PrintTargets(targets) ? 0 : 1;
}
