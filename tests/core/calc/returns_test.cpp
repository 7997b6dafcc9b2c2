/*
 * Checks the figures for selling the exercisable options of a range of grants at a given price and
 * date: gross return, withholding, additional tax and net. SelectRatesAt finds the tax and broker
 * records in force at a date, and ComputeReturns works out the figures from them without touching
 * the account. ApplyRatesInForce writes the found rates into the account, and RefreshReturns does
 * both, so its result must equal that of ComputeReturns. The rounding, multiplication and split
 * adjustment that these figures rest on are tested separately. Most cases start from one fixture
 * grant, with single terms changed in a copy.
 */
#include "calc/returns.h"

#include "support/account_builder.h"

#include <gtest/gtest.h>

#include <optional>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::FailureOf;
using testing::GrantTerms;
using testing::Money;
using testing::TaxRates;

TEST(RoundCurrency, HalvesUpAtThePlacesAsked) {
    struct Case { double x; int places; double expected; };
    // Halves go toward positive infinity, so 5.0625 gives 5.063 but -5.0625 gives -5.062. A
    // Currency holds four decimals, so 4 places or more change nothing, and a negative number of
    // places leaves the amount alone too.
    const Case cases[] = {
        {12.3456, 3, 12.346}, {5.0004, 3, 5}, {5.0625, 3, 5.063}, {12.3456, 4, 12.3456},
        {12.3456, 7, 12.3456}, {12.3456, -1, 12.3456}, {12.345, 2, 12.35}, {12.3449, 2, 12.34},
        {12.5, 0, 13}, {0.9995, 3, 1}, {0, 3, 0}, {-5.0625, 3, -5.062},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundCurrency(Money(c.x), c.places), Money(c.expected))
            << c.x << " to " << c.places;
}

TEST(RoundCurrency, BeyondTheRangeIsOverflow) {
    // Max ends in .5807: to 3 places it would become .581, which no longer fits, while to 2 places
    // it drops to .58, seven raw units lower. Min ends in .5808, so rounding to whole units would
    // go below the range.
    EXPECT_EQ(FailureOf([] { RoundCurrency(Currency::Min(), 0); }), CalcError::Kind::Overflow);
    EXPECT_EQ(FailureOf([] { RoundCurrency(Currency::Max(), 3); }), CalcError::Kind::Overflow);
    EXPECT_EQ(RoundCurrency(Currency::Max(), 2), Currency::FromRaw(INT64_MAX - 7));
}

// 100 options at 5.00, all vested from 01/01/1995 until 01/01/2005. Serials
// are written out: a date computed during static initialisation is not safe.
constexpr DateSerial kGrantDate = 34700;  // 01/01/1995
constexpr DateSerial kAt = 34851;         // 06/01/1995
const GrantTerms kHundredAtFive{.GrantDate = kGrantDate, .FinalExerciseDate = 38353,
                                .Quantity = 100, .OptionPrice = 5, .InitialPercent = 1,
                                .InitialWait = 0};
const TaxRates kWithheld{.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1};
// Differs from kWithheld only in the estimated rates; having them is what turns on the additional
// tax.
const TaxRates kEstimated{.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1,
                          .FedEstimated = 31, .StateEstimated = 6, .CityEstimated = 1};

struct Broker { double flat; float perShare; };

TEST(ComputeReturns, FixtureDates) {
    EXPECT_EQ(kGrantDate, Date(1, 1, 1995));
    EXPECT_EQ(kAt, Date(6, 1, 1995));
    EXPECT_EQ(kHundredAtFive.FinalExerciseDate, Date(1, 1, 2005));
}

// State and city tax are taken off before the federal rate applies. On 1,000.00 they are 50 + 10,
// and 28 % of the remaining 940 is 263.20, together 323.20. The estimates give 60 + 10 + 31 % of
// 930 = 358.30, so the additional tax is 358.30 - 323.20 = 35.10. The net is the gross less
// withholding and additional tax.
TEST(ComputeReturns, TaxesAndBrokerFees) {
    struct Case {
        const char* name;
        double price;
        std::optional<TaxRates> tax;
        std::optional<Broker> broker;
        double gross, withholding, additional, net;
    };
    // The broker fee is 10 + 100 * 0.05 = 15. It counts as withholding, so with estimates it
    // lowers the additional tax by as much and the net stays 641.70. On a loss of 100 nothing is
    // withheld for tax, but the estimates still apply: -7 - 28.83 = -35.83, less the fee of 15
    // gives -50.83.
    const Case cases[] = {
        {"no tax, no broker", 15, {}, {}, 1000, 0, 0, 1000},
        {"28/5/1 % withheld of 1,000.00", 15, kWithheld, {}, 1000, 323.20, 0, 676.80},
        {"broker fee joins the withholding", 15, kWithheld, Broker{10, 0.05f}, 1000, 338.20, 0,
         661.80},
        {"estimates: additional tax is what they exceed", 15, kEstimated, {}, 1000, 323.20, 35.10,
         641.70},
        {"estimates: broker fees do not change the net", 15, kEstimated, Broker{10, 0.05f}, 1000,
         338.20, 20.10, 641.70},
        {"below the option price: only the broker fee", 4, kWithheld, Broker{10, 0.05f}, -100, 15,
         0, -115},
        {"below the option price with estimates", 4, kEstimated, Broker{10, 0.05f}, -100, 15,
         -50.83, -64.17},
        {"at the option price", 5, kWithheld, {}, 0, 0, 0, 0},
        {"broker fee alone, no tax record", 15, {}, Broker{0, 0.1f}, 1000, 10, 0, 990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        b.Grant(kHundredAtFive);
        if (c.tax) b.Tax(kGrantDate, *c.tax);
        if (c.broker) b.Broker(kGrantDate, c.broker->flat, c.broker->perShare);
        // The two numbers after the account are the first and last grant of the range, both
        // included.
        const Returns r = ComputeReturns(b.account, 1, 1, Money(c.price), kAt);
        EXPECT_EQ(FormatAmount(r.GrossReturn), FormatAmount(Money(c.gross)));
        EXPECT_EQ(r.GrossReturn, Money(c.gross));
        EXPECT_EQ(r.TotalWithholding, Money(c.withholding));
        EXPECT_EQ(r.AdditionalTax, Money(c.additional));
        EXPECT_EQ(r.NetReturn, Money(c.net));
    }
}

TEST(ComputeReturns, NothingExercisableMeansNoWithholding) {
    AccountBuilder b;
    GrantTerms waiting = kHundredAtFive;
    // The wait is not over at kAt, so there are no shares to sell. Even the flat broker fee of 10
    // must then be left out, or the net would be negative.
    waiting.InitialWait = 12;
    b.Grant(waiting);
    b.Tax(kGrantDate, kWithheld);
    b.Broker(kGrantDate, 10, 0.05f);
    EXPECT_EQ(ComputeReturns(b.account, 1, 1, Money(15), kAt), Returns{});
}

TEST(ComputeReturns, ExpiredGrantAddsNeitherSharesNorGross) {
    AccountBuilder b;
    b.Grant(kHundredAtFive);
    GrantTerms expired = kHundredAtFive;
    // The final exercise date is the day before kAt. Had this grant still counted, the gross would
    // be 2,000 and the fee of 1 a share would come to 200.
    expired.FinalExerciseDate = kAt - 1;
    b.Grant(expired);
    b.Broker(kGrantDate, 0, 1);
    const Returns r = ComputeReturns(b.account, 1, 2, Money(15), kAt);
    EXPECT_EQ(r.GrossReturn, Money(1000));
    EXPECT_EQ(r.TotalWithholding, Money(100));  // one per share of grant 1 only
}

TEST(ComputeReturns, ExercisedOptionsAreNotSoldAgain) {
    AccountBuilder b;
    b.Grant(kHundredAtFive);
    // 40 of the 100 options are gone, so 60 * (15 - 5) = 600 remains.
    b.Exercise(1, Date(3, 1, 1995), 40, 0, 12, 12);
    EXPECT_EQ(ComputeReturns(b.account, 1, 1, Money(15), kAt).GrossReturn, Money(600));
}

TEST(ComputeReturns, EstimatesFollowTheTaxRecordInForce) {
    // A record with estimates followed by one without: the flag goes with the
    // record in force, so the later date shows no additional tax.
    AccountBuilder b;
    b.Grant(kHundredAtFive);
    b.Tax(Date(2, 1, 1995), kEstimated);
    b.Tax(Date(4, 1, 1995), kWithheld);
    struct Case { DateSerial at; bool estimates; double additional, net; };
    // The third row repeats the first date after a later one without estimates, so the flag has to
    // be able to come back on. The last row lies before both tax records and is untaxed.
    const Case cases[] = {
        {Date(3, 1, 1995), true, 35.10, 641.70},
        {Date(5, 1, 1995), false, 0, 676.80},
        {Date(3, 1, 1995), true, 35.10, 641.70},
        {Date(1, 15, 1995), false, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatDate(c.at));
        const Returns r = RefreshReturns(b.account, 1, 1, Money(15), c.at);
        EXPECT_EQ(b.account.HasEstimates, c.estimates);
        EXPECT_EQ(SelectRatesAt(b.account, c.at).HasEstimates, c.estimates);
        EXPECT_EQ(r.AdditionalTax, Money(c.additional));
        EXPECT_EQ(r.NetReturn, Money(c.net));
    }
}

TEST(ComputeReturns, EstimatesFlagComesFromTheRecordInForceOnly) {
    // However the flag stood before (another window may have set it), the
    // returns follow the tax record in force: without estimates there is no
    // additional tax, not minus the whole withholding.
    struct Case {
        const char* name;
        bool flagBefore;
        std::optional<TaxRates> tax;
        bool flagAfter;
        double withholding, additional, net;
    };
    // The flat fee of 10 makes the withholding 323.20 + 10 = 333.20, and the estimates of 358.30
    // exceed that by 25.10. If a flag left set were believed in the second row, the additional tax
    // would be 0 - 333.20.
    const Case cases[] = {
        {"no tax record, flag left set", true, {}, false, 10, 0, 990},
        {"withheld only, flag left set", true, kWithheld, false, 333.20, 0, 666.80},
        {"estimates, flag clear before", false, kEstimated, true, 333.20, 25.10, 641.70},
        {"estimates, flag set before", true, kEstimated, true, 333.20, 25.10, 641.70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        b.Grant(kHundredAtFive);
        if (c.tax) b.Tax(kGrantDate, *c.tax);
        b.Broker(kGrantDate, 10, 0);
        // Set after the records have been added, so that the refresh meets exactly this value.
        b.account.HasEstimates = c.flagBefore;
        const Returns r = RefreshReturns(b.account, 1, 1, Money(15), kAt);
        EXPECT_EQ(b.account.HasEstimates, c.flagAfter);
        // Runs after the refresh on purpose: the figures must be the same now that the account
        // holds the rates in force.
        EXPECT_EQ(ComputeReturns(b.account, 1, 1, Money(15), kAt), r);
        EXPECT_EQ(r.GrossReturn, Money(1000));
        EXPECT_EQ(r.TotalWithholding, Money(c.withholding));
        EXPECT_EQ(r.AdditionalTax, Money(c.additional));
        EXPECT_EQ(r.NetReturn, Money(c.net));
    }
}

TEST(ComputeReturns, SplitsMoveTheSharesAndTheOptionPrice) {
    // 100 options at 10.125: a 2-for-1 split doubles the shares; it halves the
    // option price (to 5.063) unless it shares the grant's date.
    struct Case {
        const char* name;
        std::optional<DateSerial> split;
        double price, gross;
    };
    // The adjusted option price is rounded to three decimals before it is used: 10.125 / 2 =
    // 5.0625 becomes 5.063, and 200 * (6 - 5.063) = 187.40, not 187.50. On the grant date the
    // price stays whole while the shares double, so 200 * (12 - 10.125) = 375.
    const Case cases[] = {
        {"no split", {}, 12, 187.50},
        {"split after the grant", Date(3, 1, 1995), 6, 187.40},
        {"split on the grant date: shares only", kGrantDate, 12, 375},
        {"split after the date asked for", Date(7, 1, 1995), 12, 187.50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        GrantTerms terms = kHundredAtFive;
        terms.OptionPrice = 10.125;
        b.Grant(terms);
        if (c.split) b.Split(*c.split, 1, 2);
        EXPECT_EQ(ComputeReturns(b.account, 1, 1, Money(c.price), kAt).GrossReturn,
                  Money(c.gross));
    }
}

TEST(MulCount, MoneyTimesCountBackToFourDecimals) {
    struct Case { double amount; std::int32_t count; double expected; };
    // The last count is the lowest 32-bit integer, written as a subtraction because 2147483648
    // itself does not fit in 32 bits. With the zero amount beside it, the row covers both ends of
    // the count's range.
    const Case cases[] = {
        {10.1, 3, 30.3}, {0.0001, 7, 0.0007}, {-2.5, 4, -10}, {5.063, 200, 1012.6},
        {0, 2147483647, 0}, {1, -2147483647 - 1, -2147483648.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulCount(Money(c.amount), c.count), Money(c.expected))
            << c.amount << " x " << c.count;
    // 9e11 * 2000 = 1.8e15, about twice what a Currency can hold.
    EXPECT_EQ(FailureOf([] { MulCount(Money(9e11), 2000); }), CalcError::Kind::Overflow);
}

TEST(ComputeReturns, Failures) {
    AccountBuilder b;
    b.Grant(kHundredAtFive);
    // 100 shares at a gain of nearly 9e14 each come to about 9e16, far out of range, although the
    // price itself fits.
    EXPECT_EQ(FailureOf([&] { ComputeReturns(b.account, 1, 1, Money(9e14), kAt); }),
              CalcError::Kind::Overflow);

    // Half the options vest at once and the other half over a period of zero, which cannot be
    // divided into steps.
    GrantTerms noPeriod = kHundredAtFive;
    noPeriod.InitialPercent = 0.5f;
    noPeriod.VestingPeriod = 0;
    b.Grant(noPeriod);
    EXPECT_EQ(FailureOf([&] { ComputeReturns(b.account, 1, 2, Money(15), kAt); }),
              CalcError::Kind::DivisionByZero);
    // The failing grant 2 spoils only ranges that include it; grant 1 alone still gives its
    // figures from the same account.
    EXPECT_EQ(ComputeReturns(b.account, 1, 1, Money(15), kAt).GrossReturn, Money(1000));
}

// The record in force is the latest one dated on or before the date asked, found separately for
// tax and broker. A transaction number of 0 means there is none, and its rates are then zero.
TEST(SelectRatesAt, RecordInForce) {
    AccountBuilder b;
    const DateSerial d = Date(3, 1, 1995);
    const std::int16_t early = b.Tax(d - 10, {.FedWithheld = 10});
    b.Grant(kHundredAtFive);
    // Two tax and two broker records share this date, and in both pairs the one added first wins.
    // Only this tax record has an estimate, so HasEstimates also shows which of the two was taken.
    const std::int16_t first = b.Tax(d, {.FedWithheld = 20, .FedEstimated = 25});
    b.Tax(d, {.FedWithheld = 30});
    const std::int16_t brokerFirst = b.Broker(d, 1, 0, "First");
    b.Broker(d, 2, 0, "Second");
    // The split on the same date and the tax record a day later are there to be passed over:
    // neither may be taken as the rates in force at d.
    b.Split(d, 1, 2);
    b.Tax(d + 1, {.FedWithheld = 40});

    struct Case { DateSerial at; std::int16_t tax, broker; float fed; };
    const Case cases[] = {
        {d - 11, 0, 0, 0},
        {d - 10, early, 0, 0.10f},
        {d - 1, early, 0, 0.10f},
        {d, first, brokerFirst, 0.20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatDate(c.at));
        const RatesInForce found = SelectRatesAt(b.account, c.at);
        EXPECT_EQ(found.TaxTrans, c.tax);
        EXPECT_EQ(found.BrokerTrans, c.broker);
        EXPECT_EQ(found.Rates.FedWithheld, c.fed);
        EXPECT_EQ(found.HasEstimates, c.tax == first);
        ApplyRatesInForce(b.account, found);
        EXPECT_EQ(b.account.CurTaxTrans, c.tax);
        EXPECT_EQ(b.account.CurBrokerTrans, c.broker);
        EXPECT_EQ(b.account.CurrentRates.FedWithheld, c.fed);
        EXPECT_EQ(b.account.CurrentRates.RatesDate, c.at);
        EXPECT_EQ(b.account.HasEstimates, c.tax == first);
    }
    // The loop ends on the case at d, so the account still holds those rates; the name and fee
    // confirm the first broker record.
    EXPECT_EQ(b.account.CurrentRates.BrokerName.Shown(), "First");
    EXPECT_EQ(b.account.CurrentRates.BrokerFlat, Money(1));
}

TEST(SelectRatesAt, FailureChangesNothing) {
    AccountBuilder b;
    b.Grant(kHundredAtFive);
    const std::int16_t sound = b.Tax(kGrantDate, kEstimated);
    // Each estimate fits a float, but their sum of 6e38 is past its limit of about 3.4e38, so
    // finding the rates at kAt overflows.
    TransactionFields runaway;
    runaway.Kind = TransKind::Tax;
    runaway.TransDate = kAt;
    runaway.FedEstimated = 3e38f;
    runaway.StateEstimated = 3e38f;
    b.Add(runaway);

    // Puts good rates in force first, so that there is a known state for the failures to leave
    // alone.
    ApplyRatesInForce(b.account, SelectRatesAt(b.account, kGrantDate));
    const RatesRecord before = b.account.CurrentRates;
    EXPECT_EQ(FailureOf([&] { (void)SelectRatesAt(b.account, kAt); }), CalcError::Kind::Overflow);
    // Refreshing has to find the rates before it writes any of them; otherwise the account would
    // be left with a mix of old and new rates.
    EXPECT_EQ(FailureOf([&] { (void)RefreshReturns(b.account, 1, 1, Money(15), kAt); }),
              CalcError::Kind::Overflow);
    EXPECT_EQ(b.account.CurTaxTrans, sound);
    EXPECT_EQ(b.account.CurrentRates, before);
    EXPECT_TRUE(b.account.HasEstimates);
}

TEST(ComputeReturns, TheFiguresOnlyReadTheAccount) {
    // SelectRatesAt and ComputeReturns leave the account's rates in force as
    // they were, whatever they were; ApplyRatesInForce and RefreshReturns
    // make them those of the date.
    AccountBuilder b;
    b.Grant(kHundredAtFive);
    const std::int16_t tax = b.Tax(kGrantDate, kEstimated);
    const std::int16_t broker = b.Broker(kGrantDate, 10, 0);
    Account& a = b.account;
    // These values match no record in the account, so an unwanted write by one of the reading
    // functions would show up as a change.
    a.CurTaxTrans = 0;
    a.CurBrokerTrans = 0;
    a.CurrentRates.FedWithheld = 0.5f;
    a.HasEstimates = false;
    const Account before = a;
    // Compares just the four members that hold the rates in force, against the copy taken before
    // any call.
    auto sameRates = [&](const Account& x) {
        return x.CurTaxTrans == before.CurTaxTrans && x.CurBrokerTrans == before.CurBrokerTrans &&
               x.CurrentRates == before.CurrentRates && x.HasEstimates == before.HasEstimates;
    };

    const RatesInForce found = SelectRatesAt(a, kAt);
    EXPECT_EQ(found.TaxTrans, tax);
    EXPECT_EQ(found.BrokerTrans, broker);
    EXPECT_TRUE(found.HasEstimates);
    EXPECT_EQ(found.Rates.RatesDate, kAt);
    // This form takes rates already found; the one without them must look up the rates for the
    // date itself and reach the same figures.
    const Returns pure = ComputeReturns(a, found, 1, 1, Money(15), kAt);
    EXPECT_EQ(pure, ComputeReturns(a, 1, 1, Money(15), kAt));
    EXPECT_EQ(pure.AdditionalTax, Money(25.10));
    EXPECT_TRUE(sameRates(a));

    // Rates found for another date give the figures under those rates: here
    // none, so neither tax nor broker fee. They are dated the date asked.
    const RatesInForce none = SelectRatesAt(a, kGrantDate - 1);
    // With no record in force the result is a default RatesInForce, except that it still carries
    // the date asked for.
    RatesInForce noRates;
    noRates.Rates.RatesDate = kGrantDate - 1;
    EXPECT_EQ(none, noRates);
    // The rates come from the day before the grant, but the shares and gross are still worked out
    // at kAt, hence a full 1,000 with nothing taken off.
    const Returns untaxed = ComputeReturns(a, none, 1, 1, Money(15), kAt);
    EXPECT_EQ(untaxed.TotalWithholding, Money(0));
    EXPECT_EQ(untaxed.NetReturn, Money(1000));
    EXPECT_TRUE(sameRates(a));

    // The first call here that may change the account. It returns the same figures as before and
    // leaves the rates of kAt in force.
    EXPECT_EQ(RefreshReturns(a, 1, 1, Money(15), kAt), pure);
    EXPECT_EQ(a.CurTaxTrans, tax);
    EXPECT_EQ(a.CurBrokerTrans, broker);
    EXPECT_EQ(a.CurrentRates, found.Rates);
    EXPECT_TRUE(a.HasEstimates);
}

TEST(ApplyRatesInForce, KeepsTheDateTheRatesWereFoundAt) {
    AccountBuilder b;
    b.Grant(kHundredAtFive);
    b.Tax(kGrantDate, kWithheld);
    // Rates in force dated otherwise before: the found rates' date replaces it.
    ApplyRatesInForce(b.account, SelectRatesAt(b.account, kGrantDate));
    EXPECT_EQ(b.account.CurrentRates.RatesDate, kGrantDate);
    // The same tax record is in force on both dates, so RatesDate is what tells the two results
    // apart.
    const RatesInForce found = SelectRatesAt(b.account, kAt);
    EXPECT_EQ(found.Rates.RatesDate, kAt);
    ApplyRatesInForce(b.account, found);
    EXPECT_EQ(b.account.CurrentRates.RatesDate, kAt);
    EXPECT_FALSE(b.account.HasEstimates);
}

// A split changes the option price only if it is dated after the grant and no later than the date
// asked for or the final exercise date, whichever comes first. Both upper limits are inclusive.
// This differs from the projected market price, where a split on the starting date counts.
TEST(PriceSplitFactor, SplitsAfterTheGrantRecordUpToTheEarlierLimit) {
    struct Case { const char* name; DateSerial split; DateSerial at; double adjusted; };
    const DateSerial final = Date(1, 1, 2000);
    const Case cases[] = {
        {"2-for-1 of 10.125 gives 5.063", Date(6, 1, 1995), Date(7, 1, 1995), 5.063},
        {"split on the grant date is not applied", kGrantDate, Date(7, 1, 1995), 10.125},
        {"split on the date asked for is applied", Date(7, 1, 1995), Date(7, 1, 1995), 5.063},
        {"split after the date asked for is not", Date(7, 2, 1995), Date(7, 1, 1995), 10.125},
        {"split on the final exercise date is applied", final, final + 10, 5.063},
        {"split after the final exercise date is not", final + 1, final + 10, 10.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        GrantTerms terms = kHundredAtFive;
        terms.OptionPrice = 10.125;
        terms.FinalExerciseDate = final;
        b.Grant(terms);
        b.Split(c.split, 1, 2);
        const Currency adjusted = AdjustedOptionPrice(b.account, c.at, 1);
        EXPECT_EQ(adjusted, Money(c.adjusted));
        EXPECT_EQ(FormatPrice(adjusted), FormatPrice(Money(c.adjusted)));
    }
}

TEST(PriceSplitFactor, ShownAsThreeDecimalsAfterASplit) {
    AccountBuilder b;
    GrantTerms terms = kHundredAtFive;
    terms.OptionPrice = 10.125;
    b.Grant(terms);
    b.Split(Date(6, 1, 1995), 1, 2);
    b.Split(Date(6, 2, 1995), 2, 3);
    // Both splits apply by 06/11/1995, and their factors multiply: 1/2 * 2/3 = 1/3. The next line
    // asks on the date of the first split, so only that one counts.
    EXPECT_FLOAT_EQ(PriceSplitFactor(b.account, kAt + 10, 1), 1.0f / 3);
    EXPECT_EQ(FormatPrice(AdjustedOptionPrice(b.account, Date(6, 1, 1995), 1)), "5.063");
    // The account has a single grant, so 7 names none; the factor is then a neutral 1, not a
    // failure.
    EXPECT_EQ(PriceSplitFactor(b.account, kAt, 7), 1.0f);
}

}  // namespace
}  // namespace vestora
