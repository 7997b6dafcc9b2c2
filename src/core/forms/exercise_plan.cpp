/*
 * Turns the texts, flags and chosen grant of the window into the counts, prices, taxes and net
 * amounts it displays. ExercisePlans holds the totals in slot 0 and the plan of grant g in slot g.
 * Each step runs through Worked, which hands it a PlanWork to write to and copies the result back
 * once the step has returned. Order matters: the grant price must be put into the plan before the
 * returns are computed, and a grant's own counts and amounts before the sums over all grants.
 * Recalculate runs the steps the entry flags call for, while the other public functions run a
 * single step.
 */
#include "forms/exercise_plan.h"

#include "reports/export.h"
#include "calc/calc_support.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "calc/vesting.h"

#include <algorithm>
#include <optional>

namespace vestora {

namespace {

bool Has(const PlanEntries& entries, int flag) { return (entries.EntryFlags & flag) != 0; }

int GrantCount(const Account& account) { return account.GrantCount(); }

// The chosen grant when it has a plan, else 0: with no grant chosen the
// per-grant steps have nothing to work on.
int PlannedGrant(const Account& account, const PlanEntries& entries,
                 const ExercisePlanFigures& figures) {
    // Slot 0 holds the totals, so a valid choice starts at 1. Both upper bounds are needed, as the
    // plans and the account's grants are separate lists: with 3 grants and 4 slots, choices 1 to 3
    // pass and 4 gives 0.
    const int g = entries.PlanGrant;
    const int plans = static_cast<int>(figures.ExercisePlans.size());
    return g >= 1 && g < plans && g <= GrantCount(account) ? g : 0;
}

// What a step works out: the labels, the totals and the chosen grant's plan,
// apart from the figures shown, which take them only once every step has
// succeeded. The other grants' plans are read as they stand.
struct PlanWork {
    // A reference to the shown figures, so the slot of Grant still has its values from before the
    // step; read plans through PlanOf to see the new ones.
    const std::vector<ExercisePlan>& Plans;
    int Grant;  // the chosen grant with a plan, 0 = none
    PlanLabels Labels;
    ExercisePlan Totals;
    ExercisePlan Chosen;  // the plan of Grant

    // Puts the working copy in place of the chosen grant's slot, so that sums over the grants
    // include what the step has just worked out.
    const ExercisePlan& PlanOf(int k) const {
        return k == Grant ? Chosen : Plans[static_cast<std::size_t>(k)];
    }
};

// The exercise being adjusted or modified is itself counted as exercised; its
// options are given back so that it can be re-entered.
std::int32_t AdjustedExercise(const Account& account, const PlanEntries& entries) {
    // Applies while adjusting or modifying; a new exercise has nothing to give back. A current
    // record that is absent or not an exercise also counts as 0.
    if (!Has(entries, EntryFlag::AdjustingBit) && !entries.Modifying) return 0;
    const Transaction* t = calc::SlotRecord(account, account.CurrentTrans);
    return t && t->Kind == TransKind::Exercise ? t->NumExercised : 0;
}

// Example for one grant: 1,000 vested and 400 exercised by the exercise date, 150 of them by the
// exercise being modified, give 1000 - 400 + 150 = 750. The conversion to a whole count comes
// last, on the finished result.
std::int32_t Exercisable(const Account& account, const PlanEntries& entries, int first,
                         int last) {
    const double vested = VestedShares(account, first, last, entries.ExerciseDate);
    const double exercised = ExercisedShares(account, first, last, entries.ExerciseDate);
    return ToLong(vested - exercised + AdjustedExercise(account, entries));
}

// Adds one count field, named by the member pointer, over grants 1 to n. Slot 0 is left out
// because it holds the total itself, and grants beyond the end of the plans are passed over.
std::int32_t SumCounts(const PlanWork& work, int n, std::int32_t ExercisePlan::*field) {
    double sum = 0;  // exact: at most 32,767 counts of 32 bits
    for (int g = 1; g <= n && g < static_cast<int>(work.Plans.size()); ++g)
        sum += work.PlanOf(g).*field;
    return ToLong(sum);
}

Currency SumAmounts(const PlanWork& work, int n, Currency ExercisePlan::*field) {
    Currency sum;
    for (int g = 1; g <= n && g < static_cast<int>(work.Plans.size()); ++g)
        sum += work.PlanOf(g).*field;
    return sum;
}

void DoShowAllExercisable(const Account& account, const PlanEntries& entries, PlanWork& work) {
    work.Labels.NumVestedAll =
        std::to_string(Exercisable(account, entries, 1, GrantCount(account)));
}

void DoShowGrantFigures(const Account& account, const PlanEntries& entries, PlanWork& work) {
    const int g = work.Grant;
    const Transaction* grant = calc::GrantRecord(account, g);
    // Without a grant record the labels and the plan stay as they were.
    if (!grant) return;
    ExercisePlan& plan = work.Chosen;
    work.Labels.NumVested = std::to_string(Exercisable(account, entries, g, g));
    // The price is that of the exercise date, so a changed date needs this step again.
    // DoComputePlanReturns reads it from the plan.
    plan.PlanGrantPrice = AdjustedOptionPrice(account, entries.ExerciseDate, g);
    work.Labels.GrantPrice = FormatPrice(plan.PlanGrantPrice);
    work.Labels.ThisGrantLabel = LabelText(grant->Description.Shown());
    plan.PlanDate = entries.ExerciseDate;
}

void DoSumExercise(const Account& account, const PlanEntries& entries, PlanWork& work) {
    if (work.Grant == 0) return;
    // Stored before the sum, which reads it back through PlanOf.
    work.Chosen.PlanExercise = CountFromText(entries.NumToExer);
    work.Totals.PlanExercise = SumCounts(work, GrantCount(account), &ExercisePlan::PlanExercise);
    work.Labels.NumToExerAll = std::to_string(work.Totals.PlanExercise);
}

void DoSumSellKeep(const Account& account, const PlanEntries& entries, PlanWork& work) {
    if (work.Grant == 0) return;
    ExercisePlan& plan = work.Chosen;
    // Taken from the two texts and not from PlanExercise, so this step does not depend on
    // DoSumExercise having run. 100 to exercise and 40 to sell keep 60.
    plan.PlanKeep = ToLong(LeadingNumber(entries.NumToExer) - LeadingNumber(entries.NumToSell));
    plan.PlanSell = CountFromText(entries.NumToSell);
    work.Labels.NumToKeep = std::to_string(plan.PlanKeep);
    const int n = GrantCount(account);
    work.Totals.PlanKeep = SumCounts(work, n, &ExercisePlan::PlanKeep);
    work.Totals.PlanSell = SumCounts(work, n, &ExercisePlan::PlanSell);
    work.Labels.NumToKeepAll = std::to_string(work.Totals.PlanKeep);
    work.Labels.NumToSellAll = std::to_string(work.Totals.PlanSell);
}

void DoComputePlanReturns(const Account& account, const PlanEntries& entries, PlanWork& work) {
    if (work.Grant == 0) return;
    ExercisePlan& plan = work.Chosen;
    const RatesRecord& rates = account.CurrentRates;

    const Currency sp = MoneyFromText(entries.SalePrice);
    // Comes from the plan and not from a box, so DoShowGrantFigures must have run for this grant
    // and date.
    const Currency gp = plan.PlanGrantPrice;
    const std::int32_t ne = CountFromText(entries.NumToExer);
    const std::int32_t ns = CountFromText(entries.NumToSell);
    // An empty box counts as 0, which is not above a sale price of 0 or more, so PlanReturnFigures
    // then values the gain at the sale price.
    const Currency fmv = entries.FMV.empty() ? Currency() : MoneyFromText(entries.FMV);

    const PlanReturns r = PlanReturnFigures(sp, gp, ne, ns, fmv, rates);
    const Currency gross = r.Gross;
    const Currency withheld = r.Withheld;
    const Currency addTax = r.AddTax;
    const Currency net = r.Net;

    // The plan is filled whatever the flags say; the flags below decide just which labels and
    // totals follow. It must come before the sums, which read these amounts.
    plan.PlanSalePrice = sp;
    plan.PlanFMV = fmv;
    plan.PlanNet = net;
    plan.PlanGross = gross;
    plan.PlanAddTax = addTax;
    plan.PlanWithheld = withheld;

    PlanLabels& labels = work.Labels;
    if (Has(entries, EntryFlag::EnteredGrant) || Has(entries, EntryFlag::EnteredSalePrice)) {
        labels.GrossRet = FormatAmount(gross);
        labels.AmtWith = FormatAmount(withheld);
        labels.EstTax = FormatAmount(addTax);
        labels.NetRet = FormatAmount(net);
    }
    // The totals over all grants wait for an accepted sale price; a chosen grant alone fills the
    // labels of that grant.
    if (Has(entries, EntryFlag::EnteredSalePrice)) {
        const int n = GrantCount(account);
        ExercisePlan& totals = work.Totals;
        totals.PlanGross = SumAmounts(work, n, &ExercisePlan::PlanGross);
        totals.PlanNet = SumAmounts(work, n, &ExercisePlan::PlanNet);
        totals.PlanWithheld = SumAmounts(work, n, &ExercisePlan::PlanWithheld);
        totals.PlanAddTax = SumAmounts(work, n, &ExercisePlan::PlanAddTax);
        labels.GrossRetAll = FormatAmount(totals.PlanGross);
        labels.AmtWithAll = FormatAmount(totals.PlanWithheld);
        labels.EstTaxAll = FormatAmount(totals.PlanAddTax);
        labels.NetRetAll = FormatAmount(totals.PlanNet);
    }
}

// Blanks the numbers kept and the returns, of the grant and of all grants.
void BlankReturns(PlanLabels& labels) {
    for (std::string* label :
         {&labels.NumToKeep, &labels.GrossRet, &labels.AmtWith, &labels.EstTax, &labels.NetRet,
          &labels.NumToKeepAll, &labels.GrossRetAll, &labels.AmtWithAll, &labels.EstTaxAll,
          &labels.NetRetAll})
        label->clear();
}

void BlankResults(PlanLabels& labels) {
    for (std::string* label :
         {&labels.GrantPrice, &labels.NumVested, &labels.NumVestedAll, &labels.NumToExerAll})
        label->clear();
    BlankReturns(labels);
}

// Compares the counts held in the plan, not the texts of the boxes. When more would be sold than
// exercised, the return labels are blanked and the plan and totals keep their amounts.
void SellAndReturns(const Account& account, const PlanEntries& entries, PlanWork& work) {
    if (work.Grant == 0) return;
    if (work.Chosen.PlanExercise >= work.Chosen.PlanSell) {
        DoSumSellKeep(account, entries, work);
        DoSumExercise(account, entries, work);
        DoComputePlanReturns(account, entries, work);
        return;
    }
    BlankReturns(work.Labels);
}

void DoRecalculate(const Account& account, const PlanEntries& entries, PlanWork& work) {
    const bool adjusting = Has(entries, EntryFlag::AdjustingBit);
    // A viewed exercise runs the steps without asking which boxes were accepted and without
    // comparing the numbers to exercise and to sell.
    if (entries.ViewMode) {
        work.Totals.PlanDate = entries.ExerciseDate;
        DoShowAllExercisable(account, entries, work);
        DoShowGrantFigures(account, entries, work);
        DoSumExercise(account, entries, work);
        DoSumSellKeep(account, entries, work);
        DoComputePlanReturns(account, entries, work);
        return;
    }
    // The vested and exercised counts and the grant price all depend on the exercise date, so
    // nothing is worked out until it is accepted.
    if (!Has(entries, EntryFlag::EnteredDate)) return;
    work.Totals.PlanDate = entries.ExerciseDate;
    DoShowAllExercisable(account, entries, work);
    if (Has(entries, EntryFlag::EnteredGrant) || adjusting)
        DoShowGrantFigures(account, entries, work);
    if (Has(entries, EntryFlag::EnteredNumExercise) || adjusting)
        DoSumExercise(account, entries, work);
    if (Has(entries, EntryFlag::EnteredNumSell) || adjusting)
        SellAndReturns(account, entries, work);
    constexpr int kAnyEntry = EntryFlag::EnteredGrant | EntryFlag::EnteredSalePrice |
                              EntryFlag::EnteredNumExercise | EntryFlag::EnteredNumSell |
                              EntryFlag::EnteredFMV | EntryFlag::AdjustingBit;
    // After an accepted number to sell this is a second pass, and it tests the count the first one
    // stored. With 100 to exercise, a stored 0 to sell and 150 in the box, the first pass goes on
    // and stores 150; this one finds 100 below 150 and blanks the returns.
    if (entries.EntryFlags & kAnyEntry) SellAndReturns(account, entries, work);
}

// Works step out apart from figures and then gives figures what it found;
// a step that throws leaves figures as they were.
template <typename Step>
void Worked(const Account& account, const PlanEntries& entries, ExercisePlanFigures& figures,
            Step step) {
    // Slot 0 is read below for the totals, so it has to exist. With that slot alone PlannedGrant
    // gives 0, and the steps for a grant do nothing.
    if (figures.ExercisePlans.empty()) figures.ExercisePlans.resize(1);
    const int g = PlannedGrant(account, entries, figures);
    // With no grant, Chosen starts as a copy of the totals and is dropped at the end. The vector
    // must not be resized from here on, since work refers to it.
    PlanWork work{figures.ExercisePlans, g, figures.Labels, figures.ExercisePlans[0],
                  figures.ExercisePlans[static_cast<std::size_t>(g)]};
    step(account, entries, work);
    figures.Labels = std::move(work.Labels);
    figures.ExercisePlans[0] = work.Totals;
    if (g) figures.ExercisePlans[static_cast<std::size_t>(g)] = work.Chosen;
}

}  // namespace

// Example: sale price 20, grant price 12, 100 exercised, 80 sold, fair market value 25. Proceeds
// are 1,600 and cost 1,200, so gross is 400; the gain is (25 - 12) x 100 = 1,300 instead of 800.
// The cost covers all options exercised but the proceeds just those sold, so gross can be
// negative.
PlanReturns PlanReturnFigures(Currency sp, Currency gp, std::int32_t ne, std::int32_t ns,
                              Currency fmv, const RatesRecord& rates) {
    const Currency proceeds = MulCount(sp, ns);
    const Currency cost = MulCount(gp, ne);
    // Tax is due on the gain at exercise, valued at the fair market value
    // when that is above the sale price.
    Currency gain = MulCount(sp - gp, ne);
    if (fmv > sp) gain = MulCount(fmv - gp, ne);
    const Currency gross = proceeds - cost;

    // Withholding is taken from a positive sale only and the estimates rest on
    // the gain, as the export figures an exercise's taxes; broker fees are not
    // part of this figure.
    const ExerciseFigures taxes = ExerciseTaxes(gross, gain, rates);
    return {gross, taxes.TotalWithheld, taxes.TotalEstimated,
            gross - taxes.TotalWithheld - taxes.TotalEstimated};
}

ExercisePlanFigures NewExercisePlanFigures(const Account& account) {
    ExercisePlanFigures figures;
    // One slot more than there are grants, for the totals in slot 0: 3 grants give 4 slots.
    figures.ExercisePlans.resize(static_cast<std::size_t>(std::max<int>(0, GrantCount(account))) + 1);
    return figures;
}

Currency MoneyFromText(std::string_view text) {
    return Currency::FromDouble(LeadingNumber(text));
}

std::int32_t CountFromText(std::string_view text) { return ToLong(LeadingNumber(text)); }

void Recalculate(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures, int what) {
    // 1 blanks labels and leaves the plans and totals alone, 2 works the figures out again, and
    // another value does nothing.
    if (what == 1) {
        BlankResults(figures.Labels);
    } else if (what == 2) {
        Worked(account, entries, figures, DoRecalculate);
    }
}

void ShowAllExercisable(const Account& account, const PlanEntries& entries,
                        ExercisePlanFigures& figures) {
    Worked(account, entries, figures, DoShowAllExercisable);
}

void ShowGrantFigures(const Account& account, const PlanEntries& entries,
                      ExercisePlanFigures& figures) {
    Worked(account, entries, figures, DoShowGrantFigures);
}

void SumExercise(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures) {
    Worked(account, entries, figures, DoSumExercise);
}

// Does not compare the two numbers as Recalculate does outside view mode: 100 to exercise and 150
// to sell give -50 kept.
void SumSellKeep(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures) {
    Worked(account, entries, figures, DoSumSellKeep);
}

// Uses the grant price already in the plan, so ShowGrantFigures or a Recalculate that includes it
// must come first.
void ComputePlanReturns(const Account& account, const PlanEntries& entries,
                        ExercisePlanFigures& figures) {
    Worked(account, entries, figures, DoComputePlanReturns);
}

}  // namespace vestora
