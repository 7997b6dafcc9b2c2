#include "planning/exercise_methods.h"

#include "calc/date_list_index.h"
#include "calc/returns.h"
#include "forms/exercise_plan.h"
#include "support/account_builder.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::Money;

// 1000 options at 10.00, all vested; 20 % federal withholding from 1995.
struct MethodsAccount {
    explicit MethodsAccount(double flat, float perShare, float fedEstimated = 0) {
        b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005),
                 .Quantity = 1000, .OptionPrice = 10, .InitialPercent = 1, .InitialWait = 0});
        b.Tax(Date(1, 1, 1995), {.FedWithheld = 20, .FedEstimated = fedEstimated});
        b.Broker(Date(1, 1, 1995), flat, perShare);
    }
    PlanFacts Facts() { return PlanFactsAt(b.account, calc::IndexForFigures(b.account), 1, at); }

    AccountBuilder b;
    DateSerial at = Date(6, 1, 1995);
};

PlannedExercise Plan(double salePrice, std::int32_t exercise, double fmv = 0) {
    return {1, Date(6, 1, 1995), exercise, Money(salePrice), Money(fmv)};
}

// Worked by hand: exercising 100 costs 1,000.00; selling s shares at 20.00
// brings 20 s, withholding takes 20 % of 20 s - 1,000 and the broker 0.25 s.
// Without the fee 50 shares pay exactly 1,000 (gross 0, nothing withheld);
// with it 50 bring 987.50, and the 51st is needed: 1,020 - 12.75 = 1,007.25
// against 1,000 + 4.00 withheld.
TEST(SellToCover, ThePerShareFeeCostsOneMoreShare) {
    struct Case { float perShare; std::int32_t sold; double received, paid; };
    const Case cases[] = {{0, 50, 1000, 1000}, {0.25f, 51, 1007.25, 1004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perShare);
        MethodsAccount m(0, c.perShare);
        const PlanFacts facts = m.Facts();
        const MethodFigures f = FiguresByMethod(Plan(20, 100), facts, ExerciseMethod::SellToCover);
        EXPECT_TRUE(f.Covered);
        EXPECT_EQ(f.Sold, c.sold);
        EXPECT_EQ(f.Kept, 100 - c.sold);
        EXPECT_EQ(f.CashReceived, Money(c.received));
        EXPECT_EQ(f.CashPaid, Money(c.paid));
        // Minimal: one share fewer falls short.
        const MethodFigures fewer =
            FiguresWithSale(Plan(20, 100), facts, ExerciseMethod::SellToCover, c.sold - 1);
        EXPECT_LT(fewer.CashReceived, fewer.CashPaid);
    }
}

// The additional tax variant also pays the estimate: 30 % on the gain of
// 1,000 less the 20 % withheld. Checked as the first count covering it.
TEST(SellToCover, TheTaxVariantAlsoPaysTheEstimateAndIsMinimal) {
    MethodsAccount m(5, 0.02f, 30);
    const PlanFacts facts = m.Facts();
    const MethodFigures plain = FiguresByMethod(Plan(20, 100), facts, ExerciseMethod::SellToCover);
    const MethodFigures tax = FiguresByMethod(Plan(20, 100), facts, ExerciseMethod::SellToCoverWithTax);
    ASSERT_TRUE(tax.Covered);
    EXPECT_GT(tax.Sold, plain.Sold);
    EXPECT_GE(tax.CashReceived, tax.CashPaid + tax.Plan.AddTax);
    const MethodFigures fewer =
        FiguresWithSale(Plan(20, 100), facts, ExerciseMethod::SellToCoverWithTax, tax.Sold - 1);
    EXPECT_LT(fewer.CashReceived, fewer.CashPaid + fewer.Plan.AddTax);
}

// At 10.10 the whole sale brings 1,010 - 25 - 2.00 in fees (flat 25, 0.02 a
// share) = 983.00 against 1,000 + 2.00 withheld on a gross of 10: 19.00 short.
TEST(SellToCover, ASaleThatCannotCoverSaysHowShortItFalls) {
    MethodsAccount m(25, 0.02f);
    const MethodFigures f = FiguresByMethod(Plan(10.10, 100), m.Facts(), ExerciseMethod::SellToCover);
    EXPECT_FALSE(f.Covered);
    EXPECT_EQ(f.Sold, 100);
    EXPECT_EQ(f.CashReceived, Money(983));
    EXPECT_EQ(f.CashPaid, Money(1002));
    EXPECT_EQ(f.Shortfall, Money(19));
}

// Each method's gross, withholding, estimate and net are the exercise
// window's own figures for the same entries, and its broker fees the
// summary's: flat plus per share sold.
TEST(CompareMethods, EachPlanShowsTheWindowsFiguresAndTheBrokerFeesApart) {
    MethodsAccount m(9.95, 0.01f, 33);
    const PlanFacts facts = m.Facts();
    const PlannedExercise plan = Plan(18.5, 300, 19.25);
    const std::array<MethodFigures, 4> all = CompareMethods(plan, facts);
    EXPECT_EQ(all[0].Sold, 300);
    EXPECT_EQ(all[3].Sold, 0);
    EXPECT_EQ(all[3].KeptValue, Money(18.5 * 300));
    for (const MethodFigures& f : all) {
        SCOPED_TRACE(static_cast<int>(f.Method));
        PlanEntries e;
        e.ExerciseDate = plan.Date;
        e.PlanGrant = 1;
        e.SalePrice = "18.5";
        e.FMV = "19.25";
        e.NumToExer = "300";
        e.NumToSell = std::to_string(f.Sold);
        e.EntryFlags = EntryFlag::AllEntered;
        ApplyRatesInForce(m.b.account, SelectRatesAt(m.b.account, plan.Date));
        ExercisePlanFigures window = NewExercisePlanFigures(m.b.account);
        Recalculate(m.b.account, e, window, 2);
        const ExercisePlan& shown = window.ExercisePlans.at(1);
        EXPECT_EQ(f.Plan.Gross, shown.PlanGross);
        EXPECT_EQ(f.Plan.Withheld, shown.PlanWithheld);
        EXPECT_EQ(f.Plan.AddTax, shown.PlanAddTax);
        EXPECT_EQ(f.Plan.Net, shown.PlanNet);
        EXPECT_EQ(f.BrokerFees, Money(9.95) + Money(0.01 * f.Sold));
        EXPECT_EQ(f.Outcome(), f.Plan.Net - f.BrokerFees + f.KeptValue);
    }
}

TEST(PlanRefusal, SaysWhatCannotBePlanned) {
    MethodsAccount m(0, 0);
    const PlanFacts facts = m.Facts();
    EXPECT_EQ(PlanRefusal(Plan(20, 100), facts), "");
    EXPECT_EQ(PlanRefusal(Plan(0, 100), facts), "the sale price must be above 0");
    EXPECT_EQ(PlanRefusal(Plan(20, 1001), facts),
              "the number to exercise must be 1 to 1000, the options of grant 1 exercisable on 06/01/1995");
    EXPECT_EQ(PlanRefusal(Plan(20, 0), facts),
              "the number to exercise must be 1 to 1000, the options of grant 1 exercisable on 06/01/1995");
}

TEST(PlanFactsAt, LeavesTheRatesInForceAsTheyWere) {
    MethodsAccount m(5, 0.02f, 30);
    ApplyRatesInForce(m.b.account, SelectRatesAt(m.b.account, Date(1, 1, 1990)));
    const Account before = m.b.account;
    const PlanFacts facts = m.Facts();
    EXPECT_EQ(facts.Rates.FedWithheld, 0.2f);
    EXPECT_EQ(facts.Exercisable, 1000);
    EXPECT_EQ(m.b.account.CurrentRates, before.CurrentRates);
    EXPECT_EQ(m.b.account.CurTaxTrans, before.CurTaxTrans);
    EXPECT_EQ(m.b.account.HasEstimates, before.HasEstimates);
}

}  // namespace
}  // namespace vestora
