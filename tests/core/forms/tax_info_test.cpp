/*
 * Checks how percent texts typed in the tax window become stored rates, and when the user is asked
 * or refused first. A helper builds the texts, which are added, accepted or validated against a
 * fresh work file; the tests then read the stored transaction, the failure details in TaxCheck and
 * the messages the fixture's prompt recorded. Answers are queued before the calls that use them,
 * in the order the messages come, so an extra or missing question shows up in the message count.
 * Totals, deletion and the window's button column are covered too.
 */
#include "forms/tax_info.h"
#include "session_files.h"

#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::WorkFileFixture;

// Each array holds one text per row: federal at 0, state at 1, city at 2, the same numbers
// TaxCheck reports as its row. Leaving out the second array gives four empty estimated boxes.
TaxTexts Texts(std::array<std::string, 4> withheld, std::array<std::string, 4> estimated = {}) {
    TaxTexts t;
    t.EventDate = "01/15/2024";
    t.Withheld = std::move(withheld);
    t.Estimated = std::move(estimated);
    return t;
}

TEST(TaxInfo, AnEmptyEstimatedBoxStoresItsRowsWithheldRateOnceConfirmed) {
    WorkFileFixture f;
    f.prompt.Answering(Answer::Yes);
    TaxCheck check;
    // Only the federal row asks: its empty estimate counts as below 28, while the state's 6 is
    // above 5.75 and the city row is empty on both sides. One queued Yes is therefore enough.
    const std::int16_t slot = TaxAdd(f.session, Texts({"28", "5.75", "", ""}, {"", "6", "", ""}), true, check);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "Is the estimated rate less than the withholding rate?\rEstimated federal tax");
    EXPECT_EQ(f.prompt.shown[0].style, Style::Question + Style::YesNo);
    EXPECT_FLOAT_EQ(f.T(slot).FedEstimated, 0.28f) << "the withheld rate, not 0";
    EXPECT_FLOAT_EQ(f.T(slot).StateWithheld, 0.0575f);
    EXPECT_FLOAT_EQ(f.T(slot).StateEstimated, 0.06f);
    EXPECT_EQ(f.T(slot).CityEstimated, 0);
    EXPECT_TRUE(f.Consistent());
}

TEST(TaxInfo, NoToTheQuestionRefusesWithItsBox) {
    WorkFileFixture f;
    f.prompt.Answering(Answer::No);
    // Federal passes with 30 against 28 and state with two empty boxes; city has 3 withheld and no
    // estimate, so it is the row that asks.
    const TaxCheck check = ValidateTaxFields(f.session, Texts({"28", "", "3", ""}, {"30", "", "", ""}), true);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.estimated);
    EXPECT_EQ(check.row, 2) << "the city row; federal and state were not below";
    EXPECT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown.back().text, "Is the estimated rate less than the withholding rate?\rEstimated city tax");
}

TEST(TaxInfo, ARateAbove100IsNeverStored) {
    for (bool shown : {false, true}) {
        WorkFileFixture f;
        f.prompt.Answering(Answer::Ok);
        TaxCheck check;
        // Two rates are too high here, 150 for state withheld and 101 for federal estimated.
        // Checking stops at the first failure and takes the withheld box first, so one message
        // appears and the row is 1, with or without the column.
        TaxTexts texts = Texts({"28", "150", "", ""}, {"101", "", "", ""});
        EXPECT_EQ(TaxAdd(f.session, texts, shown, check), 0);
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, "Percent must be between 0 and 100.");
        EXPECT_FALSE(check.estimated);
        EXPECT_EQ(check.row, 1);
        EXPECT_EQ(f.account().TransCount + f.work().HighRecord, 1) << "nothing added";
    }
}

TEST(TaxInfo, WithoutTheColumnTheEstimatesAreLeftAlone) {
    WorkFileFixture f;
    TaxCheck check;
    // Had the 99s been read, the new transaction would hold estimated rates and
    // TaxEstimatesShownFor would return true for it.
    const std::int16_t slot = TaxAdd(f.session, Texts({"20", "", "", ""}, {"99", "99", "99", "99"}), false, check);
    ASSERT_GT(slot, 0);
    EXPECT_FALSE(TaxEstimatesShownFor(f.T(slot)));
    EXPECT_TRUE(f.prompt.shown.empty()) << "no question without the column";

    TransactionFields withState = f.T(slot);
    // Gives the record an estimate that TaxAccept could lose. The texts accepted below have empty
    // estimated boxes, and these must not overwrite the 7 percent.
    withState.StateEstimated = 0.07f;
    ASSERT_TRUE(ModifyTransaction(f.session, slot, withState));
    EXPECT_TRUE(TaxEstimatesShownFor(f.T(slot))) << "any estimated rate opens the column";
    ASSERT_TRUE(TaxAccept(f.session, slot, Texts({"21", "", "", ""}), false, check));
    EXPECT_FLOAT_EQ(f.T(slot).StateEstimated, 0.07f) << "Accept without the column keeps the estimates";
    EXPECT_FLOAT_EQ(f.T(slot).FedWithheld, 0.21f);
}

TEST(TaxInfo, AnInvalidDateStoresNothing) {
    WorkFileFixture f;
    f.prompt.Answering(Answer::Ok);
    TaxTexts texts = Texts({"20", "", "", ""});
    // Well formed as text, but February 2024 has 29 days, so the date itself is refused.
    texts.EventDate = "2/30/2024";
    TaxCheck check;
    EXPECT_EQ(TaxAdd(f.session, texts, false, check), 0);
    EXPECT_TRUE(check.dateBox);
    EXPECT_EQ(f.prompt.shown.size(), 1u);
}

TEST(TaxInfo, RateBoxChecksAndTotals) {
    WorkFileFixture f;
    // Three answers serve five calls: Ok closes the message for 150, No turns down the first 0.5
    // and Yes lets the second through. The texts "0" and "" use none.
    f.prompt.Answering(Answer::Ok).Answering(Answer::No).Answering(Answer::Yes);
    EXPECT_NE(CheckTaxRate(f.session, "150"), TaxRateAnswer::Accepted);
    EXPECT_NE(CheckTaxRate(f.session, "0.5"), TaxRateAnswer::Accepted);
    EXPECT_EQ(CheckTaxRate(f.session, "0.5"), TaxRateAnswer::Accepted);
    EXPECT_EQ(CheckTaxRate(f.session, "0"), TaxRateAnswer::Accepted) << "0 does not ask";
    EXPECT_EQ(CheckTaxRate(f.session, ""), TaxRateAnswer::Accepted);
    EXPECT_EQ(f.prompt.shown.size(), 3u);
    EXPECT_EQ(f.prompt.shown[1].text, "Do you want a percentage less than 1?");
    EXPECT_EQ(f.prompt.shown[1].style, Style::Question + Style::YesNo);

    EXPECT_EQ(TaxTotalText({"", "", "", ""}), "0");
    // An empty box adds nothing: 28 + 5.75 + 0 + 1 = 34.75.
    EXPECT_EQ(TaxTotalText({"28", "5.75", "", "1"}), "34.75");
}

TEST(TaxInfo, ShownTextsAndDeleteChoosesTheRecordInForce) {
    WorkFileFixture f;
    TaxCheck check;
    const std::int16_t early = TaxAdd(f.session, Texts({"28", "5.75", "", ""}), false, check);
    TaxTexts later = Texts({"30", "", "", ""});
    later.EventDate = "06/01/2024";
    const std::int16_t late = TaxAdd(f.session, later, false, check);
    const TaxTexts shown = TaxTextsOf(f.T(early));
    EXPECT_EQ(shown.EventDate, "01/15/2024");
    // Rates are stored as fractions in floats, so 0.28 has to come back as the plain text 28, with
    // no rounding digits or trailing zeros.
    EXPECT_EQ(shown.Withheld[0], "28");
    EXPECT_EQ(shown.Withheld[1], "5.75");
    EXPECT_EQ(TaxTextsOf(f.T(early), true).EventDate, "1/15/2024");

    // The selected date lies after both records, so deleting the June one puts January's in force,
    // and deleting that one too leaves 0, meaning none. The slot in early must still be valid
    // after the first delete.
    f.selection().Date = DateSerialFromYMD(2024, 7, 1);
    f.account().CurTaxTrans = late;
    ASSERT_TRUE(TaxDelete(f.session, late));
    EXPECT_EQ(f.account().CurTaxTrans, early);
    ASSERT_TRUE(TaxDelete(f.session, early));
    EXPECT_EQ(f.account().CurTaxTrans, 0);
}

TEST(TaxInfo, EstTaxesStandsBelowCancelInNewAndModifyOnly) {
    struct Row {
        int mode;
        // Button indexes in tab order, with their rows in the next list. Where 8 is added after
        // Cancel, the buttons below it move down one row; ModeSelect leaves row 1 empty.
        std::vector<int> indexes;
        std::vector<int> rows;
    } rows[] = {
        {ModeNew, {0, 1, 8, 2}, {0, 1, 2, 3}},
        {ModeModify, {4, 1, 8, 5, 6, 2}, {0, 1, 2, 3, 4, 5}},
        {ModeDelete, {3, 1, 5, 6, 2}, {0, 1, 2, 3, 4}},
        {ModeView, {5, 6, 7, 2}, {0, 1, 2, 3}},
        {ModeSelect, {7, 2}, {0, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        const ButtonArrangement a = TaxButtonArrangement(r.mode);
        std::vector<int> indexes, placed;
        for (const ArrangedButton& b : a.shown) {
            indexes.push_back(b.index);
            placed.push_back(b.row);
            if (b.index == kEstTaxesButton) {
                EXPECT_EQ(b.caption, "&Est. Taxes");
            }
        }
        EXPECT_EQ(indexes, r.indexes);
        EXPECT_EQ(placed, r.rows);
        EXPECT_EQ(a.defaultButton, ArrangeButtons(r.mode, "&Add").defaultButton);
    }
}

TEST(TaxInfo, TheRateCheckTellsAboveHundredFromBelowOne) {
    WorkFileFixture f;
    f.prompt.Answering(Answer::Ok).Answering(Answer::No).Answering(Answer::Yes);
    EXPECT_EQ(CheckTaxRate(f.session, "100.5"), TaxRateAnswer::AboveHundred);
    EXPECT_EQ(CheckTaxRate(f.session, ".5"), TaxRateAnswer::BelowOne);
    EXPECT_EQ(CheckTaxRate(f.session, ".5"), TaxRateAnswer::Accepted);
    // The upper limit is inclusive: 100 passes without a message, so the count below stays at
    // three.
    EXPECT_EQ(CheckTaxRate(f.session, "100"), TaxRateAnswer::Accepted);
    ASSERT_EQ(f.prompt.shown.size(), 3u);
    EXPECT_EQ(f.prompt.shown[0].text, "Percent must be between 0 and 100.");
    EXPECT_EQ(f.prompt.shown[1].text, "Do you want a percentage less than 1?");
}

}  // namespace
}  // namespace vestora
