/*
 * Runs SeekGoal on small accounts and checks how many options it exercises, from which grants, and
 * what that leaves. GoalAccount supplies the account and its request; a test may add grants, a tax
 * record or another method before the search. To show that a count is the smallest that works, two
 * tests figure the same sale again through FiguresByMethod with one option fewer, which must fall
 * short. The last test covers the typed target, where an empty answer means it is accepted.
 */
#include "planning/goal_seek.h"

#include "calc/date_list_index.h"
#include "support/account_builder.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::Money;

// No tax records: each option sold at 15.00 of a grant at 10.00 leaves 5.00,
// less the broker's fees.
struct GoalAccount {
    // The grant vests in full at once, so 200 options are exercisable at the request's date. With
    // flat at 0 no broker record is added at all.
    explicit GoalAccount(double flat = 0) {
        b.Grant({.GrantDate = Date(1, 1, 1995), .FinalExerciseDate = Date(1, 1, 2005),
                 .Quantity = 200, .OptionPrice = 10, .InitialPercent = 1, .InitialWait = 0});
        if (flat) b.Broker(Date(1, 1, 1995), flat, 0);
    }
    GoalRequest Request(double target) const {
        GoalRequest r;
        r.Date = Date(6, 1, 1995);
        r.SalePrice = Money(15);
        r.Target = Money(target);
        return r;
    }
    AccountBuilder b;
};

// Facts for the one-fewer check, taken at the request's date. The grant is fixed at 1, so the
// check holds just where the whole result comes from that grant.
PlanFacts FactsOfGrant1(GoalAccount& a, const GoalRequest& r) {
    return PlanFactsAt(a.b.account, calc::IndexForFigures(a.b.account), 1, r.Date);
}

TEST(SeekGoal, ReachedExactlyAtAWholeShare) {
    struct Case { double flat; double target; std::int32_t exercise; double outcome; };
    const Case cases[] = {
        {0, 500, 100, 500},      // 100 options leave exactly 500.00
        {0, 500.01, 101, 505},   // a cent more takes one more option
        {10, 500, 102, 500},     // the flat fee of 10.00 costs two options
        {0, 0.01, 1, 5},
    };
    // In the third row 102 x 5.00 less 10.00 is 500.00, while 101 options leave 495.00.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        GoalAccount a(c.flat);
        const GoalRequest r = a.Request(c.target);
        const GoalResult g = SeekGoal(a.b.account, r);
        EXPECT_TRUE(g.Reached);
        EXPECT_EQ(g.Exercise, c.exercise);
        EXPECT_EQ(g.Outcome, Money(c.outcome));
        ASSERT_EQ(g.Parts.size(), 1u);
        EXPECT_EQ(g.Parts[0].Figures.Sold, c.exercise);
        // Minimal: one option fewer falls short.
        const MethodFigures less = FiguresByMethod({1, r.Date, c.exercise - 1, r.SalePrice, {}},
                                                   FactsOfGrant1(a, r), ExerciseMethod::SameDaySale);
        EXPECT_LT(less.Outcome(), r.Target);
    }
}

TEST(SeekGoal, ATargetOutOfReachGivesTheMostThatCanBeReached) {
    // Reaching 5000.00 would take 1002 options (1002 x 5.00 less 10.00), and the grant holds 200.
    GoalAccount a(10);
    const GoalResult g = SeekGoal(a.b.account, a.Request(5000));
    EXPECT_FALSE(g.Reached);
    EXPECT_EQ(g.Exercise, 200);
    EXPECT_EQ(g.Outcome, Money(990));  // 200 x 5.00 less the flat 10.00
    EXPECT_EQ(g.Exercisable, 200);
}

TEST(SeekGoal, GrantsAtOrAboveTheSalePriceAreNotUsed) {
    GoalAccount a;
    // Priced exactly at the sale price, so this is the boundary: its 100 options appear neither in
    // the parts nor in Exercisable.
    a.b.Grant({.GrantDate = Date(1, 1, 1994), .FinalExerciseDate = Date(1, 1, 2005),
               .Quantity = 100, .OptionPrice = 15, .InitialPercent = 1, .InitialWait = 0});
    const GoalResult g = SeekGoal(a.b.account, a.Request(100));
    EXPECT_TRUE(g.Reached);
    ASSERT_EQ(g.Parts.size(), 1u);
    EXPECT_EQ(g.Parts[0].Grant, 1);
    EXPECT_EQ(g.Exercisable, 200);
}

// Grant 1 (1995, at 10.00) and grant 2 (older, 1994, at 12.00, expiring
// first): 450.00 at 15.00 is 90 options of grant 1 alone, or all 100 of
// grant 2 (300.00) and then 30 of grant 1.
TEST(SeekGoal, GrantsAreTakenInTheOrderChosen) {
    struct Case { GrantOrder order; std::vector<std::pair<int, std::int32_t>> parts; };
    const Case cases[] = {
        {GrantOrder::OldestFirst, {{2, 100}, {1, 30}}},
        {GrantOrder::LowestPriceFirst, {{1, 90}}},
        {GrantOrder::NearestExpiryFirst, {{2, 100}, {1, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        GoalAccount a;
        a.b.Grant({.GrantDate = Date(1, 1, 1994), .FinalExerciseDate = Date(1, 1, 2000),
                   .Quantity = 100, .OptionPrice = 12, .InitialPercent = 1, .InitialWait = 0});
        GoalRequest r = a.Request(450);
        r.Order = c.order;
        const GoalResult g = SeekGoal(a.b.account, r);
        EXPECT_TRUE(g.Reached);
        EXPECT_EQ(g.Outcome, Money(450));
        // Parts are listed in the order taken. The size is asserted first because the loop reads
        // that many.
        ASSERT_EQ(g.Parts.size(), c.parts.size());
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(g.Parts[i].Grant, c.parts[i].first);
            EXPECT_EQ(g.Parts[i].Exercise, c.parts[i].second);
        }
    }
}

// Selling to cover keeps shares: the outcome counts them at the sale price,
// and one option fewer falls short.
TEST(SeekGoal, SellToCoverCountsTheSharesKept) {
    GoalAccount a(5);
    a.b.Tax(Date(1, 1, 1995), {.FedWithheld = 25, .FedEstimated = 35});
    GoalRequest r = a.Request(300);
    r.Method = ExerciseMethod::SellToCover;
    const GoalResult g = SeekGoal(a.b.account, r);
    ASSERT_TRUE(g.Reached);
    ASSERT_EQ(g.Parts.size(), 1u);
    const MethodFigures& f = g.Parts[0].Figures;
    EXPECT_TRUE(f.Covered);
    EXPECT_GT(f.Kept, 0);
    EXPECT_GE(g.Outcome, r.Target);
    // The outcome is bounded from both sides instead of matched to a worked figure: at least
    // 300.00 at the count found, below it at one fewer.
    const MethodFigures less = FiguresByMethod({1, r.Date, g.Exercise - 1, r.SalePrice, {}},
                                               FactsOfGrant1(a, r), ExerciseMethod::SellToCover);
    EXPECT_LT(less.Outcome(), r.Target);
}

TEST(SeekGoal, NoTargetNeedsNoOption) {
    GoalAccount a;
    const GoalResult g = SeekGoal(a.b.account, a.Request(0));
    EXPECT_TRUE(g.Reached);
    EXPECT_EQ(g.Exercise, 0);
    EXPECT_TRUE(g.Parts.empty());
}

// Spaces alone count as empty, while a typed 0 is a real target, the one NoTargetNeedsNoOption
// seeks.
TEST(GoalTargetRefusal, AnEmptyTargetIsNoTarget) {
    EXPECT_EQ(GoalTargetRefusal(""), "type the net amount the plan should leave");
    EXPECT_EQ(GoalTargetRefusal("   "), "type the net amount the plan should leave");
    EXPECT_EQ(GoalTargetRefusal("0"), "");
    EXPECT_EQ(GoalTargetRefusal("5000"), "");
}

}  // namespace
}  // namespace vestora
