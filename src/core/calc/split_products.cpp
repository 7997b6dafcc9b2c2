/*
 * Multiplies split ratios one step at a time, either into a kept run of partial products (Fill) or
 * afresh for a single factor (Direct). Both go through Scale in the same order, so they round
 * alike.
 */
#include "calc/split_products.h"

#include "calc/calc_support.h"

#include <utility>

namespace vestora::calc {

namespace {

// Beyond this many splits the products are not kept.
constexpr std::size_t kMaxKeptSplits = 512;

float Scale(SplitRunProducts::Step step, float factor, float before, float after) {
    return step == SplitRunProducts::Step::AfterOverBefore ? ScaleSingle(factor, after, before)
                                                           : ScaleSingle(factor, before, after);
}

}  // namespace

SplitRunProducts::SplitRunProducts(std::vector<float> before, std::vector<float> after)
    : before_(std::move(before)), after_(std::move(after)) {
    if (after_.size() != before_.size()) after_.resize(before_.size());
    // One run more than there are splits, because a backward run is filed under its hi, which can
    // equal the count.
    if (before_.size() <= kMaxKeptSplits)
        for (std::vector<Run>& runs : runs_) runs.resize(before_.size() + 1);
}

float SplitRunProducts::Direct(Step step, bool backward, int lo, int hi) const {
    float f = 1;
    if (backward) {
        for (int k = hi - 1; k >= lo; --k) f = Scale(step, f, Before(k), After(k));
    } else {
        for (int k = lo; k < hi; ++k) f = Scale(step, f, Before(k), After(k));
    }
    return f;
}

const SplitRunProducts::Run& SplitRunProducts::Fill(Run& run, Step step, bool backward,
                                                    std::size_t start) const {
    const int first = static_cast<int>(start);
    run.values.clear();
    run.values.push_back(1);
    float f = 1;
    try {
        if (backward) {
            for (int k = first - 1; k >= 0; --k) {
                f = Scale(step, f, Before(k), After(k));
                run.values.push_back(f);
            }
        } else {
            for (int k = first; k < Count(); ++k) {
                f = Scale(step, f, Before(k), After(k));
                run.values.push_back(f);
            }
        }
    } catch (const CalcError& error) {
        // The failed product was not stored, so the size is its index: if the third split fails,
        // values holds 1 and two products, and failAt is 3.
        run.failAt = run.values.size();
        run.failKind = error.kind();
    }
    // Set last, so that an exception other than CalcError leaves the run unfilled and the next
    // request starts it over.
    run.filled = true;
    return run;
}

}  // namespace vestora::calc
