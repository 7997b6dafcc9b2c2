// Products of split ratios over runs of consecutive splits of one table.
//
// A split factor is defined as a walk that starts with 1 and, split by split,
// multiplies by one number of the ratio and divides by the other, each step
// rounded to single precision. Floating-point products depend on their order,
// so a factor is only ever formed from its run's first split onwards (for a
// backward walk, from its last split downwards) in the walk's own steps; the
// products of every run that starts at one split come out of one pass and are
// kept, so that each factor asked for again is a look-up with the same bits.
// A step that fails (a ratio of 0, a product beyond the float range) fails
// every run that reaches it, with the walk's own CalcError.
//
// Not for use by more than one thread at a time: products are kept as they
// are asked for.
#pragma once

#include "model/values.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vestora::calc {

// The first k in [0, n) at which pred turns false, pred holding on a prefix
// only (as the dates of a table in date order make it). The answer is kept
// in hint and tried first next time, with the one after it: figures ask for
// the same split, or the next one, many times over.
// Inlined: it sits on the hot path of every factor and costs little code.
template <typename Pred>
[[gnu::always_inline]] inline int FirstFalse(int& hint, int n, Pred pred) {
    for (int k = hint; k <= hint + 1 && k <= n; ++k) {
        if ((k == 0 || pred(k - 1)) && (k == n || !pred(k))) return hint = k;
    }
    int lo = 0;
    int hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (pred(mid)) lo = mid + 1;
        else hi = mid;
    }
    return hint = lo;
}

class SplitRunProducts {
public:
    // How each split scales the factor.
    enum class Step {
        AfterOverBefore,  // factor × after / before: share counts
        BeforeOverAfter,  // factor × before / after: prices
    };

    SplitRunProducts() = default;
    // The splits' numbers in table order.
    SplitRunProducts(std::vector<float> before, std::vector<float> after);

    int Count() const { return static_cast<int>(before_.size()); }

    // Splits lo..hi-1 in table order; 1 when hi <= lo.
    float Forward(Step step, int lo, int hi) const {
        return hi <= lo ? 1.0f : Product(Runs(step, false), step, false, lo, hi);
    }
    // Splits hi-1 down to lo; 1 when hi <= lo.
    float Backward(Step step, int lo, int hi) const {
        return hi <= lo ? 1.0f : Product(Runs(step, true), step, true, lo, hi);
    }

    // The numbers of split k, as the table holds them.
    float Before(int k) const { return before_[static_cast<std::size_t>(k)]; }
    float After(int k) const { return after_[static_cast<std::size_t>(k)]; }

private:
    // The products over 0, 1, 2, ... splits from one first split; those from
    // failAt on failed with failKind.
    struct Run {
        std::vector<float> values;
        std::size_t failAt = SIZE_MAX;
        CalcError::Kind failKind = CalcError::Kind::Overflow;
        bool filled = false;
    };

    std::vector<Run>& Runs(Step step, bool backward) const {
        return runs_[(step == Step::BeforeOverAfter ? 1 : 0) + (backward ? 2 : 0)];
    }
    float Product(std::vector<Run>& runs, Step step, bool backward, int lo, int hi) const {
        if (runs.empty()) return Direct(step, backward, lo, hi);
        const std::size_t start = static_cast<std::size_t>(backward ? hi : lo);
        const Run& run = runs[start].filled ? runs[start] : Fill(runs[start], step, backward, start);
        const std::size_t j = static_cast<std::size_t>(hi - lo);
        if (j >= run.failAt) throw CalcError(run.failKind);
        return run.values[j];
    }
    float Direct(Step step, bool backward, int lo, int hi) const;
    const Run& Fill(Run& run, Step step, bool backward, std::size_t start) const;

    std::vector<float> before_;
    std::vector<float> after_;
    // Forward and backward runs of both steps; left empty for a table too
    // long to keep the products of (they grow with the square of its length),
    // whose factors are then multiplied out each time.
    mutable std::vector<Run> runs_[4];
};

}  // namespace vestora::calc
