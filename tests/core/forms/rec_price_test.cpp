/*
 * Checks how typed price and date texts become a price record: they are validated first, and only
 * texts that pass reach the account and its work file. PriceRecord and PriceAccept report the
 * validation through a PriceCheck and the outcome through their return value. For adding and
 * changing, a second fixture does the same work through the core's own calls, and the two
 * transaction chains must come out equal. Messages go to a scripted prompt, which needs its
 * answers queued before the call that shows them.
 */
#include "forms/rec_price.h"
#include "session_files.h"

#include "forms/transaction_window.h"
#include "support/account_builder.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vestora {
namespace {

using testing::Date;
using testing::Money;
using testing::WorkFileFixture;

TEST(RecPriceExtraHeight, GrowsForTheExtraButtonsOfEachMode) {
    const struct {
        int mode;
        int twips;
    } rows[] = {{ModeNew, 0}, {ModeModify, 960}, {ModeDelete, 960}, {ModeView, 240}, {ModeSelect, 0}};
    for (const auto& row : rows) EXPECT_EQ(RecPriceExtraHeight(row.mode), row.twips) << row.mode;
}

// A price of zero counts as not set and leaves its box empty. A set price is shown here with three
// decimals, so 12.3456 reads 12.346.
TEST(NewPriceTexts, TheSelectedDateAndTheCurrentPriceWhenSet) {
    WorkFileFixture f;
    f.selection().Date = Date(3, 7, 1994);
    EXPECT_EQ(NewPriceTexts(f.session), (PriceTexts{"03/07/1994", ""}));
    f.selection().Price = Money(12.3456);
    EXPECT_EQ(NewPriceTexts(f.session), (PriceTexts{"03/07/1994", "12.346"}));
}

TEST(ValidatePriceFields, ChecksInOrderWithTheBoxAtFault) {
    // The price is checked before the date: the first and fourth rows also carry the impossible
    // date 13/40/2020, yet the price box is the one at fault. Money keeps four decimals, so
    // 0.00004 becomes 0 and counts as no price.
    struct Row {
        const char* name;
        PriceTexts texts;
        PriceBox failing;
        std::string message;
        int style;
    } rows[] = {
        {"empty price", {"13/40/2020", ""}, PriceBox::SalePrice, "No price set.", Style::Information},
        {"zero price", {"1/2/2020", "0.00"}, PriceBox::SalePrice, "No price set.", Style::Information},
        {"rounds to nothing", {"1/2/2020", "0.00004"}, PriceBox::SalePrice, "No price set.", Style::Information},
        {"beyond the money range", {"13/40/2020", "999999999999999999"}, PriceBox::SalePrice,
         "A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a calculator.",
         Style::Information},
        {"bad date", {"2/30/2020", "10"}, PriceBox::ExerDate, "This date is invalid:  Day", Style::Exclamation},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        f.prompt.Answering(Answer::Ok);
        const PriceCheck check = ValidatePriceFields(f.session, row.texts);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.failing, row.failing);
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, row.message);
        EXPECT_EQ(f.prompt.shown[0].style, row.style);
        // The date's own result matters only when the date box failed. In the other rows the check
        // ended at the price.
        if (row.failing == PriceBox::ExerDate) {
            EXPECT_FALSE(check.dateSelection.ok());
        }
    }
}

TEST(PriceRecord, StoresFourDecimalsAsTheCoreDoes) {
    WorkFileFixture f;
    WorkFileFixture expected;
    PriceCheck check;
    // The return value is the new record's number, and 0 means that nothing was recorded.
    const std::int32_t r = PriceRecord(f.session, {"2/3/2021", "12.3456"}, check);
    ASSERT_NE(r, 0);
    EXPECT_EQ(f.account().TransCount, 1);
    EXPECT_TRUE(f.account().AccountChanged);
    ASSERT_EQ(expected.Price(Date(2, 3, 2021), 12.3456), r);
    EXPECT_EQ(f.Chain(), expected.Chain());
    StoredTransaction stored;
    ASSERT_TRUE(ReadRecord(f.session, r, stored));
    EXPECT_EQ(stored.MarketPrice, Money(12.3456));
    // Read back from the record, the price keeps all four decimals, unlike the three that
    // NewPriceTexts shows.
    EXPECT_EQ(PriceTextsOf(stored), (PriceTexts{"02/03/2021", "12.3456"}));
    EXPECT_TRUE(f.Consistent());
}

TEST(PriceAcceptAndDelete, ChangeAndRemoveTheRecordAsTheCoreDoes) {
    WorkFileFixture f;
    WorkFileFixture expected;
    const std::int32_t r = f.Price(Date(1, 1, 2020), 5);
    expected.Price(Date(1, 1, 2020), 5);
    // The grant lies between the price's old date, January 1, and its new one, July 1. The change
    // must therefore move the record within the chain and not just rewrite it, which is why the
    // grant comes first afterwards.
    f.Grant(Date(6, 1, 2020));
    expected.Grant(Date(6, 1, 2020));
    PriceCheck check;
    ASSERT_TRUE(PriceAccept(f.session, r, {"7/1/2020", "7.25"}, check));
    ASSERT_TRUE(ModifyRecordedPrice(expected.session, r, Date(7, 1, 2020), Money(7.25)));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_EQ(f.ChainKinds(), (std::vector<std::int16_t>{TransKind::Grant, TransKind::Price}));

    const int before = f.account().TransCount;
    ASSERT_TRUE(PriceDelete(f.session, r));
    EXPECT_EQ(f.account().TransCount, before - 1);
    EXPECT_EQ(f.ChainKinds(), (std::vector<std::int16_t>{TransKind::Grant}));
    EXPECT_TRUE(f.Consistent());
}

// The empty price fails validation, so the record and its place in the chain must stay as they
// were.
TEST(PriceAccept, ARefusedCheckChangesNothing) {
    WorkFileFixture f;
    const std::int32_t r = f.Price(Date(1, 1, 2020), 5);
    const auto chain = f.Chain();
    f.prompt.Answering(Answer::Ok);
    PriceCheck check;
    EXPECT_FALSE(PriceAccept(f.session, r, {"1/1/2020", ""}, check));
    EXPECT_EQ(f.Chain(), chain);
}

TEST(PriceRecord, ADiskErrorGivenUpRecordsNothing) {
    WorkFileFixture f;
    const auto chain = f.Chain();
    const int count = f.account().TransCount;
    f.faulty.FailCall(IoOp::Write, 1, ENOSPC, 100);
    // Cancel answers the question whether to continue, which gives the write up. The two OKs stand
    // ready for messages after it.
    f.prompt.Answering(Answer::Cancel).Answering(Answer::Ok).Answering(Answer::Ok);
    PriceCheck check;
    EXPECT_EQ(PriceRecord(f.session, {"1/1/2020", "10"}, check), 0);
    // The texts themselves were valid, so the check stays ok. Only the returned 0 tells the caller
    // that the record was not written.
    EXPECT_TRUE(check.ok);
    ASSERT_FALSE(f.prompt.shown.empty());
    EXPECT_EQ(f.prompt.shown[0].text, "Disk is full. Continue?");
    // The fault is lifted first, so that reading the chain for the comparison cannot meet it.
    f.faulty.Reset();
    EXPECT_EQ(f.Chain(), chain);
    EXPECT_EQ(f.account().TransCount, count);
}

}  // namespace
}  // namespace vestora
