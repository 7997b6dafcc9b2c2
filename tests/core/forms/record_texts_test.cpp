/*
 * Checks how the fields of a stored transaction are turned into named texts. The kind decides
 * which fields appear and in what order, and rates, money, dates and counts each have their own
 * format. The tests build records in memory and compare whole lists, so a missing, extra or moved
 * field fails.
 */
#include "forms/record_texts.h"

#include "support/account_builder.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace vestora {
namespace {

using testing::Date;
using testing::Money;

TEST(RateText, PercentInThePlainNumberForm) {
    struct Case { float fraction; const char* expected; };
    // Rates are stored as fractions and shown as percentages without trailing zeros or a percent
    // sign: 0.0575 gives 5.75. The float's inexact digits must not show either.
    const Case cases[] = {{0.28f, "28"}, {0.0575f, "5.75"}, {0, "0"}, {1, "100"},
                          {0.333333f, "33.3333"}, {-0.05f, "-5"}};
    for (const Case& c : cases) EXPECT_EQ(RateText(c.fraction), c.expected) << c.fraction;
    // The largest float times 100 no longer fits a float, and this must be reported as an error
    // instead of giving a text for infinity.
    EXPECT_THROW(RateText(FLT_MAX), CalcError);
}

TEST(KindName, EveryKind) {
    EXPECT_EQ(KindName(1), "tax");
    EXPECT_EQ(KindName(2), "broker");
    EXPECT_EQ(KindName(3), "split");
    EXPECT_EQ(KindName(4), "price");
    EXPECT_EQ(KindName(5), "exercise");
    EXPECT_EQ(KindName(6), "grant");
    // A number without a name is spelled out, so an unknown kind still gives a readable text.
    EXPECT_EQ(KindName(9), "kind 9");
}

TEST(RecordFieldTexts, EachKindInItsWindowsOrder) {
    TransactionFields grant;
    grant.Kind = TransKind::Grant;
    grant.GrantNo = 2;
    grant.Description = "R&D bonus";
    grant.Quantity = 1000;
    grant.OptionPrice = Money(10.125);
    grant.FinalExerciseDate = Date(1, 15, 2002);
    grant.InitialWait = 12;
    grant.InitialPercent = 0.25f;
    grant.VestingRate = 0.1f;
    grant.VestingPeriod = 6;

    TransactionFields exercise;
    exercise.Kind = TransKind::Exercise;
    // The list has a sold entry that the record lacks: it is computed as 300 exercised less 100
    // kept, which gives 200.
    exercise.GrantNo = 1;
    exercise.NumExercised = 300;
    exercise.NumKept = 100;
    exercise.MarketPrice = Money(12.5);
    exercise.FairMarketValue = Money(13.255);

    TransactionFields tax;
    tax.Kind = TransKind::Tax;
    // Only three of the eight rates are set. The others must still be listed, as 0, and not be
    // left out.
    tax.FedWithheld = 0.28f;
    tax.StateWithheld = 0.0575f;
    tax.FedEstimated = 0.31f;

    TransactionFields broker;
    broker.Kind = TransKind::Broker;
    broker.BrokerName = "Discount \"Deals\"";
    broker.BrokerFlat = Money(9.95);
    // The fee per share is neither a percentage nor padded like money: 0.02 stays 0.02, while the
    // flat fee goes through the money format.
    broker.BrokerPerShare = 0.02f;

    TransactionFields split;
    split.Kind = TransKind::Split;
    split.SplitBefore = 2;
    split.SplitAfter = 3;

    TransactionFields price;
    price.Kind = TransKind::Price;
    price.MarketPrice = Money(11.8);

    using F = std::vector<FieldText>;
    EXPECT_EQ(RecordFieldTexts(grant),
              (F{{"grant", "2"}, {"description", "R&D bonus"}, {"quantity", "1000"},
                 {"option_price", "10.125"}, {"final_exercise_date", "01/15/2002"},
                 {"initial_wait", "12"}, {"initial_percent", "25"}, {"vesting_rate", "10"},
                 {"vesting_period", "6"}}));
    // Money shows at least two decimals and more when they are stored: 12.5 reads 12.50, but
    // 13.255 keeps its third.
    EXPECT_EQ(RecordFieldTexts(exercise),
              (F{{"grant", "1"}, {"exercised", "300"}, {"kept", "100"}, {"sold", "200"},
                 {"sale_price", "12.50"}, {"fmv", "13.255"}}));  // as stored
    EXPECT_EQ(RecordFieldTexts(tax),
              (F{{"fed_withheld", "28"}, {"state_withheld", "5.75"}, {"city_withheld", "0"},
                 {"other_withheld", "0"}, {"fed_estimated", "31"}, {"state_estimated", "0"},
                 {"city_estimated", "0"}, {"other_estimated", "0"}}));
    EXPECT_EQ(RecordFieldTexts(broker),
              (F{{"broker", "Discount \"Deals\""}, {"flat", "9.95"}, {"per_share", "0.02"}}));
    EXPECT_EQ(RecordFieldTexts(split), (F{{"before", "2"}, {"after", "3"}}));
    EXPECT_EQ(RecordFieldTexts(price), (F{{"price", "11.80"}}));
    TransactionFields other;
    // A record of no known kind has no fields to show, and the result is an empty list, not an
    // error.
    other.Kind = 0;
    EXPECT_TRUE(RecordFieldTexts(other).empty());
}

}  // namespace
}  // namespace vestora
