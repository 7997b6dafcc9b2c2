// Goal seek: the fewest options to exercise, from one grant or from several
// in an order the person picks, whose plan leaves at least a target amount
// (MethodFigures::Outcome: the net return less the broker fees, plus the
// shares kept at the sale price), selling all or selling to cover. When the
// target is out of reach, the most that can be reached.
#pragma once

#include "model/account.h"
#include "model/values.h"
#include "planning/exercise_methods.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

enum class GrantOrder { OldestFirst, LowestPriceFirst, NearestExpiryFirst };

struct GoalRequest {
    std::vector<int> Grants;  // empty: every grant
    DateSerial Date = 0;
    Currency SalePrice;
    Currency FairMarketValue;
    Currency Target;
    ExerciseMethod Method = ExerciseMethod::SameDaySale;
    GrantOrder Order = GrantOrder::OldestFirst;
};

// One grant's part of the answer: one exercise, as "Add All" records one per
// grant, so each part pays its own flat broker fee.
struct GoalPart {
    int Grant = 0;
    MethodFigures Figures;
    std::int32_t Exercise = 0;
};

struct GoalResult {
    bool Reached = false;
    std::int32_t Exercise = 0;  // options exercised over all parts
    Currency Outcome;           // what the parts leave together
    std::vector<GoalPart> Parts;
    std::int32_t Exercisable = 0;  // options of the grants the search could use
};

// Grants whose adjusted option price is not below the sale price are passed
// over: exercising them can only take away. Within a grant the outcome grows
// with each option exercised, so the count is found by a search over whole
// numbers; a grant is opened only when the ones before it, exercised in
// full, fall short. Only reads the account. Throws CalcError.
GoalResult SeekGoal(const Account& account, const GoalRequest& request);

// Why the target typed cannot be sought: an empty box is no target (empty
// when it can be).
std::string GoalTargetRefusal(std::string_view text);

}  // namespace vestora
