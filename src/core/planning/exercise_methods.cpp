/*
 * Prices one planned exercise under each way of paying for it. The facts of the grant are read
 * once from the account, and after that the figures depend on the plan, those facts and the number
 * of shares sold. Selling all or none fixes that number directly, while the sell-to-cover methods
 * search for it by recomputing the figures at trial counts. The plan is not checked on the way, so
 * PlanRefusal has to be asked separately.
 */
#include "planning/exercise_methods.h"

#include "calc/returns.h"
#include "calc/vesting.h"
#include "reports/report_support.h"

namespace vestora {

namespace {

// What the sale must pay for the method to cover.
Currency NeededCash(const MethodFigures& f) {
    return f.Method == ExerciseMethod::SellToCoverWithTax ? f.CashPaid + f.Plan.AddTax
                                                          : f.CashPaid;
}

bool Covers(const MethodFigures& f) { return f.CashReceived >= NeededCash(f); }

}  // namespace

PlanFacts PlanFactsAt(const Account& account, const calc::DateListIndex& index, int grant,
                      DateSerial date) {
    PlanFacts facts;
    facts.Rates = SelectRatesAt(account, index, date).Rates;
    facts.GrantPrice = AdjustedOptionPrice(account, index, date, grant);
    facts.Exercisable = ExercisableShares(account, index, grant, grant, date);
    return facts;
}

MethodFigures FiguresWithSale(const PlannedExercise& plan, const PlanFacts& facts,
                              ExerciseMethod method, std::int32_t sold) {
    MethodFigures f;
    f.Method = method;
    f.Sold = sold;
    f.Kept = plan.Exercise - sold;
    // The withholding in these figures feeds CashPaid below, just as the fees feed CashReceived,
    // so both come first.
    f.Plan = PlanReturnFigures(plan.SalePrice, facts.GrantPrice, plan.Exercise, sold,
                               plan.FairMarketValue, facts.Rates);
    f.BrokerFees = ExerciseBrokerFees(facts.Rates, sold);
    f.CashPaid = MulCount(facts.GrantPrice, plan.Exercise) + f.Plan.Withheld;
    f.CashReceived = MulCount(plan.SalePrice, sold) - f.BrokerFees;
    f.KeptValue = MulCount(plan.SalePrice, f.Kept);
    return f;
}

MethodFigures FiguresByMethod(const PlannedExercise& plan, const PlanFacts& facts,
                              ExerciseMethod method) {
    const std::int32_t all = plan.Exercise;
    switch (method) {
        case ExerciseMethod::SameDaySale: return FiguresWithSale(plan, facts, method, all);
        case ExerciseMethod::ExerciseAndHold: return FiguresWithSale(plan, facts, method, 0);
        case ExerciseMethod::SellToCover:
        case ExerciseMethod::SellToCoverWithTax: break;
    }
    // Selling every share brings in the most cash, so if that falls short no smaller sale can
    // cover, and these figures are returned with the shortfall. Otherwise they are the search's
    // known good upper end. For example, 100 options at 10 cost 1000; with a sale price of 50,
    // fees of 20 and no withholding, 20 shares bring 980 and 21 bring 1030, so 21 are sold and 79
    // kept.
    MethodFigures f = FiguresWithSale(plan, facts, method, all);
    if (!Covers(f)) {
        f.Covered = false;
        f.Shortfall = NeededCash(f) - f.CashReceived;
        return f;
    }
    // Each share sold adds its price less the fee per share and the
    // withholding on it, so covering grows with the shares sold.
    return FewestMeeting(
        0, all, std::move(f),
        [&](std::int32_t sold) { return FiguresWithSale(plan, facts, method, sold); }, Covers);
}

std::string PlanRefusal(const PlannedExercise& plan, const PlanFacts& facts) {
    if (plan.SalePrice <= Currency()) return "the sale price must be above 0";
    // Tested before the range, which would otherwise read "1 to 0".
    if (facts.Exercisable <= 0)
        return "grant " + std::to_string(plan.Grant) + " has no options exercisable on " +
               FormatDate(plan.Date);
    if (plan.Exercise < 1 || plan.Exercise > facts.Exercisable)
        return "the number to exercise must be 1 to " + std::to_string(facts.Exercisable) +
               ", the options of grant " + std::to_string(plan.Grant) + " exercisable on " +
               FormatDate(plan.Date);
    return {};
}

std::array<MethodFigures, 4> CompareMethods(const PlannedExercise& plan, const PlanFacts& facts) {
    std::array<MethodFigures, 4> out;
    for (std::size_t i = 0; i < kExerciseMethods.size(); ++i)
        out[i] = FiguresByMethod(plan, facts, kExerciseMethods[i]);
    return out;
}

}  // namespace vestora
