/*
 * Finds how many options to exercise, and from which grants, for a plan to leave a target amount.
 * Candidates gathers and orders the grants; SeekGoal then exercises them in full one after
 * another, adding up their outcomes, and searches the grant that reaches the target for the fewest
 * options. If the target stays out of reach, the result is the run of grants from the start with
 * the highest total.
 */
#include "planning/goal_seek.h"

#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "calc/stop_point.h"

#include <algorithm>
#include <tuple>

namespace vestora {

namespace {

struct Candidate {
    int Grant = 0;
    PlanFacts Facts;
    DateSerial GrantDate = 0;
    DateSerial FinalDate = 0;
};

// An empty list of grants in the request stands for every grant of the account.
std::vector<Candidate> Candidates(const Account& account, const GoalRequest& r) {
    std::vector<int> grants = r.Grants;
    if (grants.empty())
        for (int g = 1; g <= account.GrantCount(); ++g) grants.push_back(g);
    const calc::DateListIndex& index = calc::IndexForFigures(account);
    std::vector<Candidate> out;
    for (int g : grants) {
        StopPoint();
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant) continue;
        Candidate c{g, PlanFactsAt(account, index, g, r.Date), grant->GrantDate,
                    grant->FinalExerciseDate};
        if (c.Facts.Exercisable > 0) out.push_back(c);
    }
    const auto key = [&](const Candidate& c) {
        switch (r.Order) {
            case GrantOrder::LowestPriceFirst: return std::tuple(c.Facts.GrantPrice.ToDouble(), c.GrantDate, c.Grant);
            case GrantOrder::NearestExpiryFirst: return std::tuple(c.FinalDate, c.GrantDate, c.Grant);
            case GrantOrder::OldestFirst: break;
        }
        return std::tuple(c.GrantDate, 0.0, c.Grant);
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const Candidate& a, const Candidate& b) { return key(a) < key(b); });
    return out;
}

GoalPart PartFor(const GoalRequest& r, const Candidate& c, std::int32_t exercise) {
    const PlannedExercise plan{c.Grant, r.Date, exercise, r.SalePrice, r.FairMarketValue};
    return {c.Grant, FiguresByMethod(plan, c.Facts, r.Method), exercise};
}

void Finish(GoalResult& result, std::vector<GoalPart> parts, Currency outcome) {
    result.Parts = std::move(parts);
    result.Outcome = outcome;
    result.Exercise = 0;
    for (const GoalPart& p : result.Parts)
        if (__builtin_add_overflow(result.Exercise, p.Exercise, &result.Exercise)) ThrowOverflow();
}

}  // namespace

GoalResult SeekGoal(const Account& account, const GoalRequest& r) {
    GoalResult result;
    std::vector<Candidate> candidates = Candidates(account, r);
    // A grant priced at or above the sale price gains nothing. It goes before the sum below, so
    // Exercisable counts only usable grants.
    std::erase_if(candidates, [&](const Candidate& c) { return c.Facts.GrantPrice >= r.SalePrice; });
    for (const Candidate& c : candidates)
        if (__builtin_add_overflow(result.Exercisable, c.Facts.Exercisable, &result.Exercisable)) ThrowOverflow();

    // Exercising nothing leaves nothing.
    if (r.Target <= Currency()) {
        result.Reached = true;
        return result;
    }

    std::vector<GoalPart> whole;  // the grants before, each exercised in full
    Currency base;
    std::size_t best = 0;  // the parts of the best prefix
    Currency bestOutcome;
    for (const Candidate& c : candidates) {
        StopPoint();
        GoalPart full = PartFor(r, c, c.Facts.Exercisable);
        const Currency reach = base + full.Figures.Outcome();
        if (reach >= r.Target) {
            // FewestMeeting needs figures that already meet the target as its upper end, which the
            // test above has just shown for the full exercise.
            full = FewestMeeting(
                1, c.Facts.Exercisable, std::move(full),
                [&](std::int32_t exercise) { return PartFor(r, c, exercise); },
                [&](const GoalPart& part) { return base + part.Figures.Outcome() >= r.Target; });
            const Currency outcome = base + full.Figures.Outcome();
            whole.push_back(std::move(full));
            Finish(result, std::move(whole), outcome);
            result.Reached = true;
            return result;
        }
        base = reach;
        whole.push_back(std::move(full));
        // A grant can lower the total, since fees may exceed its gain. Outcomes of 500, -20 and 10
        // give totals of 500, 480 and 490, so best stays at 1. If no total is above 0, the plan
        // ends up empty.
        if (base > bestOutcome) {
            best = whole.size();
            bestOutcome = base;
        }
    }
    whole.resize(best);
    Finish(result, std::move(whole), bestOutcome);
    return result;
}

// An empty result means accepted; whether the text is a number is not judged here.
std::string GoalTargetRefusal(std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return "type the net amount the plan should leave";
    return {};
}

}  // namespace vestora
