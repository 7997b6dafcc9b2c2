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
    const int g = entries.PlanGrant;
    const int plans = static_cast<int>(figures.ExercisePlans.size());
    return g >= 1 && g < plans && g <= GrantCount(account) ? g : 0;
}

// The exercise being adjusted or modified is itself counted as exercised; its
// options are given back so that it can be re-entered.
std::int32_t AdjustedExercise(const Account& account, const PlanEntries& entries) {
    if (!Has(entries, EntryFlag::AdjustingBit) && !entries.Modifying) return 0;
    const Transaction* t = calc::SlotRecord(account, account.CurrentTrans);
    return t && t->Kind == TransKind::Exercise ? t->NumExercised : 0;
}

std::int32_t Exercisable(const Account& account, const PlanEntries& entries, int first,
                         int last) {
    const double vested = VestedShares(account, first, last, entries.ExerciseDate);
    const double exercised = ExercisedShares(account, first, last, entries.ExerciseDate);
    return ToLong(vested - exercised + AdjustedExercise(account, entries));
}

std::int32_t SumCounts(const ExercisePlanFigures& figures, int n,
                       std::int32_t ExercisePlan::*field) {
    double sum = 0;  // exact: at most 32,767 counts of 32 bits
    for (int g = 1; g <= n && g < static_cast<int>(figures.ExercisePlans.size()); ++g)
        sum += figures.ExercisePlans[static_cast<std::size_t>(g)].*field;
    return ToLong(sum);
}

Currency SumAmounts(const ExercisePlanFigures& figures, int n, Currency ExercisePlan::*field) {
    Currency sum;
    for (int g = 1; g <= n && g < static_cast<int>(figures.ExercisePlans.size()); ++g)
        sum += figures.ExercisePlans[static_cast<std::size_t>(g)].*field;
    return sum;
}

ExercisePlan& Totals(ExercisePlanFigures& figures) { return figures.ExercisePlans.at(0); }

void DoShowAllExercisable(const Account& account, const PlanEntries& entries,
                          ExercisePlanFigures& figures) {
    figures.Labels.NumVestedAll =
        std::to_string(Exercisable(account, entries, 1, GrantCount(account)));
}

void DoShowGrantFigures(const Account& account, const PlanEntries& entries,
                        ExercisePlanFigures& figures) {
    const int g = PlannedGrant(account, entries, figures);
    const Transaction* grant = calc::GrantRecord(account, g);
    if (!grant) return;
    ExercisePlan& plan = figures.ExercisePlans[static_cast<std::size_t>(g)];
    figures.Labels.NumVested = std::to_string(Exercisable(account, entries, g, g));
    plan.PlanGrantPrice = AdjustedOptionPrice(account, entries.ExerciseDate, g);
    figures.Labels.GrantPrice = FormatPrice(plan.PlanGrantPrice);
    figures.Labels.ThisGrantLabel =
        LabelText(grant->Description.Shown());
    plan.PlanDate = entries.ExerciseDate;
}

void DoSumExercise(const Account& account, const PlanEntries& entries,
                   ExercisePlanFigures& figures) {
    const int g = PlannedGrant(account, entries, figures);
    if (g == 0) return;
    figures.ExercisePlans[static_cast<std::size_t>(g)].PlanExercise =
        CountFromText(entries.NumToExer);
    Totals(figures).PlanExercise =
        SumCounts(figures, GrantCount(account), &ExercisePlan::PlanExercise);
    figures.Labels.NumToExerAll = std::to_string(Totals(figures).PlanExercise);
}

void DoSumSellKeep(const Account& account, const PlanEntries& entries,
                   ExercisePlanFigures& figures) {
    const int g = PlannedGrant(account, entries, figures);
    if (g == 0) return;
    ExercisePlan& plan = figures.ExercisePlans[static_cast<std::size_t>(g)];
    plan.PlanKeep = ToLong(LeadingNumber(entries.NumToExer) - LeadingNumber(entries.NumToSell));
    plan.PlanSell = CountFromText(entries.NumToSell);
    figures.Labels.NumToKeep = std::to_string(plan.PlanKeep);
    const int n = GrantCount(account);
    Totals(figures).PlanKeep = SumCounts(figures, n, &ExercisePlan::PlanKeep);
    Totals(figures).PlanSell = SumCounts(figures, n, &ExercisePlan::PlanSell);
    figures.Labels.NumToKeepAll = std::to_string(Totals(figures).PlanKeep);
    figures.Labels.NumToSellAll = std::to_string(Totals(figures).PlanSell);
}

void DoComputePlanReturns(const Account& account, const PlanEntries& entries,
                          ExercisePlanFigures& figures) {
    const int g = PlannedGrant(account, entries, figures);
    if (g == 0) return;
    ExercisePlan& plan = figures.ExercisePlans[static_cast<std::size_t>(g)];
    const RatesRecord& rates = account.CurrentRates;

    const Currency sp = MoneyFromText(entries.SalePrice);
    const Currency gp = plan.PlanGrantPrice;
    const std::int32_t ne = CountFromText(entries.NumToExer);
    const std::int32_t ns = CountFromText(entries.NumToSell);
    const Currency fmv = entries.FMV.empty() ? Currency() : MoneyFromText(entries.FMV);

    const PlanReturns r = PlanReturnFigures(sp, gp, ne, ns, fmv, rates);
    const Currency gross = r.Gross;
    const Currency withheld = r.Withheld;
    const Currency addTax = r.AddTax;
    const Currency net = r.Net;

    plan.PlanSalePrice = sp;
    plan.PlanFMV = fmv;
    plan.PlanNet = net;
    plan.PlanGross = gross;
    plan.PlanAddTax = addTax;
    plan.PlanWithheld = withheld;

    PlanLabels& labels = figures.Labels;
    if (Has(entries, EntryFlag::EnteredGrant) || Has(entries, EntryFlag::EnteredSalePrice)) {
        labels.GrossRet = FormatAmount(gross);
        labels.AmtWith = FormatAmount(withheld);
        labels.EstTax = FormatAmount(addTax);
        labels.NetRet = FormatAmount(net);
    }
    if (Has(entries, EntryFlag::EnteredSalePrice)) {
        const int n = GrantCount(account);
        ExercisePlan& totals = Totals(figures);
        totals.PlanGross = SumAmounts(figures, n, &ExercisePlan::PlanGross);
        totals.PlanNet = SumAmounts(figures, n, &ExercisePlan::PlanNet);
        totals.PlanWithheld = SumAmounts(figures, n, &ExercisePlan::PlanWithheld);
        totals.PlanAddTax = SumAmounts(figures, n, &ExercisePlan::PlanAddTax);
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

void SellAndReturns(const Account& account, const PlanEntries& entries,
                    ExercisePlanFigures& figures) {
    const int g = PlannedGrant(account, entries, figures);
    if (g == 0) return;
    const ExercisePlan& plan = figures.ExercisePlans[static_cast<std::size_t>(g)];
    if (plan.PlanExercise >= plan.PlanSell) {
        DoSumSellKeep(account, entries, figures);
        DoSumExercise(account, entries, figures);
        DoComputePlanReturns(account, entries, figures);
        return;
    }
    BlankReturns(figures.Labels);
}

void DoRecalculate(const Account& account, const PlanEntries& entries,
                   ExercisePlanFigures& figures) {
    const bool adjusting = Has(entries, EntryFlag::AdjustingBit);
    if (entries.ViewMode) {
        Totals(figures).PlanDate = entries.ExerciseDate;
        DoShowAllExercisable(account, entries, figures);
        DoShowGrantFigures(account, entries, figures);
        DoSumExercise(account, entries, figures);
        DoSumSellKeep(account, entries, figures);
        DoComputePlanReturns(account, entries, figures);
        return;
    }
    if (!Has(entries, EntryFlag::EnteredDate)) return;
    Totals(figures).PlanDate = entries.ExerciseDate;
    DoShowAllExercisable(account, entries, figures);
    if (Has(entries, EntryFlag::EnteredGrant) || adjusting)
        DoShowGrantFigures(account, entries, figures);
    if (Has(entries, EntryFlag::EnteredNumExercise) || adjusting)
        DoSumExercise(account, entries, figures);
    if (Has(entries, EntryFlag::EnteredNumSell) || adjusting)
        SellAndReturns(account, entries, figures);
    constexpr int kAnyEntry = EntryFlag::EnteredGrant | EntryFlag::EnteredSalePrice |
                              EntryFlag::EnteredNumExercise | EntryFlag::EnteredNumSell |
                              EntryFlag::EnteredFMV | EntryFlag::AdjustingBit;
    if (entries.EntryFlags & kAnyEntry) SellAndReturns(account, entries, figures);
}

// Runs step on figures; on a failure puts back everything the steps can
// change (the labels, the totals and the chosen grant's plan) and rethrows.
template <typename Step>
void AllOrNothing(const Account& account, const PlanEntries& entries,
                  ExercisePlanFigures& figures, Step step) {
    if (figures.ExercisePlans.empty()) figures.ExercisePlans.resize(1);
    const int g = PlannedGrant(account, entries, figures);
    const PlanLabels labels = figures.Labels;
    const ExercisePlan totals = figures.ExercisePlans[0];
    const std::optional<ExercisePlan> grantPlan =
        g ? std::optional(figures.ExercisePlans[static_cast<std::size_t>(g)]) : std::nullopt;
    try {
        step(account, entries, figures);
    } catch (...) {
        figures.Labels = labels;
        figures.ExercisePlans[0] = totals;
        if (grantPlan) figures.ExercisePlans[static_cast<std::size_t>(g)] = *grantPlan;
        throw;
    }
}

}  // namespace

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
    figures.ExercisePlans.resize(static_cast<std::size_t>(std::max<int>(0, GrantCount(account))) + 1);
    return figures;
}

Currency MoneyFromText(std::string_view text) {
    return Currency::FromDouble(LeadingNumber(text));
}

std::int32_t CountFromText(std::string_view text) { return ToLong(LeadingNumber(text)); }

void Recalculate(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures, int what) {
    if (what == 1) {
        BlankResults(figures.Labels);
    } else if (what == 2) {
        AllOrNothing(account, entries, figures, DoRecalculate);
    }
}

void ShowAllExercisable(const Account& account, const PlanEntries& entries,
                        ExercisePlanFigures& figures) {
    AllOrNothing(account, entries, figures, DoShowAllExercisable);
}

void ShowGrantFigures(const Account& account, const PlanEntries& entries,
                      ExercisePlanFigures& figures) {
    AllOrNothing(account, entries, figures, DoShowGrantFigures);
}

void SumExercise(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures) {
    AllOrNothing(account, entries, figures, DoSumExercise);
}

void SumSellKeep(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures) {
    AllOrNothing(account, entries, figures, DoSumSellKeep);
}

void ComputePlanReturns(const Account& account, const PlanEntries& entries,
                        ExercisePlanFigures& figures) {
    AllOrNothing(account, entries, figures, DoComputePlanReturns);
}

}  // namespace vestora
