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
#include "large_account.h"

#include "calc/growth.h"
#include "planning/goal_seek.h"
#include "planning/price_grid.h"
#include "planning/vesting_calendar.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

using namespace vestora;
namespace la = vestora::large_account;
using Clock = std::chrono::steady_clock;

class QuietPrompt : public Prompt {
public:
    Answer Show(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "planning_bench: message: %s\n", text.c_str());
        std::exit(1);
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
};

// Keeps a result from being optimised away.
volatile double sink = 0;

double MedianMs(int runs, const std::function<double()>& op) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        sink = sink + op();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[static_cast<std::size_t>(runs / 2)];
}

struct Target {
    const char* name;
    double limit;
    double ms = 0;
};

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vestora-plan-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "planning_bench: cannot make a folder for the account\n");
        return 1;
    }
    const std::string folder = pattern;
    const la::AccountShape shape = la::LargeShape();
    const std::string path = folder + "/" + shape.name + ".kvt";
    if (!la::WriteBytes(path, la::AccountImage(la::PlanAccount(shape)))) return 1;

    QuietPrompt prompt;
    Session session(prompt);
    const DateSerial today = la::BenchmarkToday(shape);
    session.SetToday(today);
    session.work.WorkFileDir = folder;
    if (!ReadAccount(session, path, {.MakeBackup = false})) {
        std::fprintf(stderr, "planning_bench: cannot open %s\n", path.c_str());
        return 1;
    }
    Account& a = session.account;
    std::printf("large account: %d grants, %d in-memory records, today %s\n", a.GrantCount(),
                shape.InMemoryRecords(), FormatDate(today).c_str());

    // Ten dates: today and the nine vesting dates that come next; ten prices
    // around today's price.
    GridRequest grid;
    grid.Dates.push_back(today);
    for (DateSerial d : ComingVestingDates(a, {}, today))
        if (grid.Dates.size() < 10) grid.Dates.push_back(d);
    const Currency price = ProjectedPrice(a, today) > Currency() ? ProjectedPrice(a, today) : Currency::FromWhole(20);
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
        return ComputeGrid(a, grid, today).Rows.back().Cells.back().NetReturn.ToDouble();
    });
    targets[1].ms = MedianMs(runs, [&] { return static_cast<double>(SeekGoal(a, goal).Exercise); });
    GoalRequest cover = goal;
    cover.Method = ExerciseMethod::SellToCover;
    targets[2].ms = MedianMs(runs, [&] { return static_cast<double>(SeekGoal(a, cover).Exercise); });
    targets[3].ms = MedianMs(runs, [&] { return static_cast<double>(VestingCalendar(a, {}, today).size()); });

    std::printf("grid: %zu dates x %zu prices; goal: target %s of at most %s\n", grid.Dates.size(),
                grid.Prices.size(), FormatAmount(goal.Target).c_str(), FormatAmount(most).c_str());
    DiscardWorkFile(session);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    bool allOk = true;
    for (const Target& t : targets) {
        const bool ok = t.ms <= t.limit;
        allOk = allOk && ok;
        std::printf("target %s ms %.3f limit %g %s\n", t.name, t.ms, t.limit, ok ? "ok" : "over");
    }
    return allOk ? 0 : 1;
}
