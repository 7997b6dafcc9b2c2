// One planned exercise worked out by each way of paying for it: same-day sale
// (sell every share), sell-to-cover (the fewest whole shares whose proceeds
// pay the exercise cost, the withholding and the broker fees; a second
// variant also the estimated additional tax) and exercise-and-hold (sell
// none). Each shows the exercise window's own figures for its plan
// (PlanReturnFigures) and, apart from them, the broker fees as the summary
// and the export charge them, the cash paid out and received, and the value
// of the shares kept.
#pragma once

#include "calc/date_list_index.h"
#include "forms/exercise_plan.h"
#include "model/account.h"
#include "model/values.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace vestora {

// What the exercise window takes for one grant.
struct PlannedExercise {
    int Grant = 0;
    DateSerial Date = 0;
    std::int32_t Exercise = 0;
    Currency SalePrice;
    Currency FairMarketValue;  // 0: none entered, the sale price stands in
};

enum class ExerciseMethod { SameDaySale, SellToCover, SellToCoverWithTax, ExerciseAndHold };
inline constexpr std::array<ExerciseMethod, 4> kExerciseMethods = {
    ExerciseMethod::SameDaySale, ExerciseMethod::SellToCover, ExerciseMethod::SellToCoverWithTax,
    ExerciseMethod::ExerciseAndHold};

// The grant's figures at the plan's date that every method shares.
struct PlanFacts {
    Currency GrantPrice;  // the option price adjusted for splits, as the window shows it
    RatesRecord Rates;    // the tax and broker records in force
    std::int32_t Exercisable = 0;
};

// Reads the facts through the account's own figures (AdjustedOptionPrice,
// SelectRatesAt, ExercisableShares); only reads the account. Throws CalcError.
PlanFacts PlanFactsAt(const Account& account, const calc::DateListIndex& index, int grant,
                      DateSerial date);

struct MethodFigures {
    ExerciseMethod Method = ExerciseMethod::SameDaySale;
    std::int32_t Sold = 0;
    std::int32_t Kept = 0;
    PlanReturns Plan;          // the window's gross, withholding, additional tax and net
    Currency BrokerFees;       // flat fee plus the fee per share sold
    Currency CashPaid;         // exercise cost plus withholding
    Currency CashReceived;     // sale proceeds less broker fees
    Currency KeptValue;        // the shares kept at the sale price
    // A sell-to-cover whose whole sale cannot pay what it must: Sold is then
    // every share and Shortfall what is still missing.
    bool Covered = true;
    Currency Shortfall;

    // What the plan leaves the person: the net return less the broker fees,
    // plus the shares kept at the sale price.
    Currency Outcome() const { return Plan.Net - BrokerFees + KeptValue; }
};

// The figures of the fewest whole n in least..most that meet, given atMost,
// the figures of most, which meet. Meeting grows with n, so a search over
// whole numbers finds the count; it then steps back over any rounding of a
// cent that lets fewer meet as well.
template <class Figures, class Compute, class Meets>
Figures FewestMeeting(std::int32_t least, std::int32_t most, Figures atMost, Compute&& compute,
                      Meets&& meets) {
    std::int32_t low = least, high = most;  // high meets
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2;
        Figures m = compute(mid);
        if (meets(m)) {
            high = mid;
            atMost = std::move(m);
        } else {
            low = mid + 1;
        }
    }
    while (high > least) {
        Figures fewer = compute(high - 1);
        if (!meets(fewer)) break;
        atMost = std::move(fewer);
        --high;
    }
    return atMost;
}

// The figures of the plan with sold shares sold. Throws CalcError.
MethodFigures FiguresWithSale(const PlannedExercise& plan, const PlanFacts& facts,
                              ExerciseMethod method, std::int32_t sold);

// The figures of one method; a sell-to-cover searches the fewest shares over
// whole numbers. Throws CalcError.
MethodFigures FiguresByMethod(const PlannedExercise& plan, const PlanFacts& facts,
                              ExerciseMethod method);

// Why the plan cannot be worked out, or "" when it can: a sale price of 0, or
// a number to exercise outside 1 to the options exercisable.
std::string PlanRefusal(const PlannedExercise& plan, const PlanFacts& facts);

// The four methods in the order of kExerciseMethods. Throws CalcError.
std::array<MethodFigures, 4> CompareMethods(const PlannedExercise& plan, const PlanFacts& facts);

}  // namespace vestora
