/*
 * Drives the tax window with key presses, focus changes and button presses on a work file fixture,
 * then checks both what the window shows and what the account holds. Rates are typed and shown as
 * percents but stored as fractions, so 28 in a box is 0.28 in the record. Two tests make the same
 * entry again on a second fixture through TaxAdd or TaxAccept and compare the two accounts.
 * Answers to message boxes are queued before the action that raises them, and the list of shown
 * prompts grows through a test, so its size proves whether a step asked anything.
 */
#include "support/work_file_fixture.h"

#include "windows/tax_info.h"

#include "help/help.h"
#include "support/account_builder.h"
#include "support/form_driver.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Date;
using testing::ShowActive;
using testing::Type;
using testing::WorkFileFixture;

// Object names of the estimated boxes, in the same order as the arrays of TaxOf: federal, state,
// city, other.
const char* const kEstimated[] = {"FedWithEst", "StateWithEst", "CityWithEst", "OtherWithEst"};

struct TaxWindow : testing::OpenedForm<windows::TaxInfo, WorkFileFixture> {
    using OpenedForm::OpenedForm;
};

// Builds the record in memory only; the caller adds it. Rates are fractions, and a list shorter
// than four leaves the rest at 0, so {0.28f, 0.05f} means no city or other tax. Leaving out the
// second list gives a record without estimates.
Transaction TaxOf(DateSerial date, std::array<float, 4> withheld, std::array<float, 4> estimated = {}) {
    Transaction t;
    t.Kind = TransKind::Tax;
    t.TransDate = date;
    t.FedWithheld = withheld[0];
    t.StateWithheld = withheld[1];
    t.CityWithheld = withheld[2];
    t.OtherWithheld = withheld[3];
    t.FedEstimated = estimated[0];
    t.StateEstimated = estimated[1];
    t.CityEstimated = estimated[2];
    t.OtherEstimated = estimated[3];
    return t;
}

TEST(TaxInfoLayout, CompactUntilEstTaxesThenExpandedAtTheDocumentedWidths) {
    WorkFileFixture f;
    // Has to be set before the window opens, because a new record's date box is filled from it.
    // The arguments are month, day, year, so the box reads 02/01/2021.
    f.session.startup.DefaultEntryDate = Date(2, 1, 2021);
    TaxWindow w(f, ModeNew);
    EXPECT_EQ(w.Box("EventDate")->text(), "02/01/2021");
    EXPECT_EQ(w.Label("WithRate")->text(), "0");
    EXPECT_FALSE(w.window.EstimatesShown());
    for (const char* name : kEstimated) EXPECT_FALSE(w.Box(name)->isVisible()) << name;
    EXPECT_FALSE(w.Label("EstLabel")->isVisible());
    const auto* frame = w.window.findChild<QGroupBox*>("TaxFrame");
    // The widths are lower bounds, so a layout that needs more room still passes.
    EXPECT_GE(frame->width(), w.Px(kTaxCompact.frameWidth));
    EXPECT_GE(w.window.width(), w.Px(kTaxCompact.windowWidth));
    // Kept from before the button is pressed. The lower bounds alone would also pass if the
    // compact window were already as wide as the expanded one; comparing with this value proves
    // that it grew.
    const int compactWidth = w.window.width();
    EXPECT_EQ(testing::ColumnOf(w.window).captions,
              (std::vector<std::string>{"&Add", "&Cancel", "&Est. Taxes", "&Help"}));

    testing::Press(w.window, kEstTaxesButton);
    EXPECT_TRUE(w.window.EstimatesShown());
    for (const char* name : kEstimated) {
        EXPECT_TRUE(w.Box(name)->isVisible()) << name;
        EXPECT_TRUE(w.Box(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(w.Label("EstLabel")->isVisible());
    EXPECT_TRUE(w.Label("WithRateEst")->isVisible());
    EXPECT_TRUE(w.Box("FedWithEst")->hasFocus());
    EXPECT_GE(frame->width(), w.Px(kTaxExpanded.frameWidth));
    EXPECT_GE(w.window.width(), w.Px(kTaxExpanded.windowWidth));
    EXPECT_GT(w.window.width(), compactWidth);
}

TEST(TaxInfoLayout, ButtonColumnPerMode) {
    WorkFileFixture f;
    // Modify, Delete and View all need a stored record to open on. Nothing is pressed in the loop
    // below, so one record serves every row.
    const std::int16_t slot = f.Tax(Date(1, 1, 2021));
    struct Row {
        int mode;
        std::vector<std::string> captions;
    } rows[] = {
        {ModeModify, {"Accep&t", "&Cancel", "&Est. Taxes", "&Next", "Pre&v", "&Help"}},
        {ModeDelete, {"De&lete", "&Cancel", "&Next", "Pre&v", "&Help"}},
        {ModeView, {"Next", "Pre&v", "E&xit", "&Help"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        TaxWindow w(f, r.mode, slot);
        const testing::ButtonColumn c = testing::ColumnOf(w.window);
        EXPECT_EQ(c.captions, r.captions);
        EXPECT_EQ(c.tabOrder, c.indexes) << "the tab order runs down the column";
        // The button is looked up even in the modes that do not show it, so it has to exist there
        // as a hidden button.
        EXPECT_EQ(testing::ButtonOf(w.window, kEstTaxesButton)->isVisible(), r.mode == ModeModify);
    }
}

// The federal estimate is left empty while the state one is filled. Answering Yes to the question
// about the lower estimate then stores the withheld 28 percent as the federal estimate.
TEST(TaxInfoAdd, AnEmptyEstimateStoresItsRowsWithheldRateAsTheCoreDoes) {
    WorkFileFixture f, expected;
    TaxWindow w(f, ModeNew);
    Type(w.window, "EventDate", "1/15/2024");
    Type(w.window, "FedWith", "28");
    // Enter completes the box, so the total below can be read without leaving the column by hand:
    // 28 + 5.75 = 33.75.
    QTest::keyClick(w.Box("FedWith"), Qt::Key_Return);
    Type(w.window, "StateWith", "5.75");
    QTest::keyClick(w.Box("StateWith"), Qt::Key_Return);
    EXPECT_EQ(w.Label("WithRate")->text(), "33.75");
    testing::Press(w.window, kEstTaxesButton);
    Type(w.window, "StateWithEst", "6");
    QTest::keyClick(w.Box("StateWithEst"), Qt::Key_Return);
    // The total counts what the boxes hold, so the empty federal estimate adds nothing here,
    // although 0.28 is what gets stored for it.
    EXPECT_EQ(w.Label("WithRateEst")->text(), "6");
    f.prompt.Answering(Answer::Yes);
    testing::Press(w.window, FormButton::Add);
    // Only the federal row asks: empty counts as less than 28. The state's 6 is above 5.75, and
    // the city and other rows are empty on both sides.
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "Is the estimated rate less than the withholding rate?\rEstimated federal tax");
    EXPECT_FALSE(w.window.isVisible());
    const std::int16_t slot = f.account().CurrentTrans;
    EXPECT_FLOAT_EQ(f.T(slot).FedEstimated, 0.28f) << "the withheld rate, not 0";

    TaxCheck check;
    // The second fixture has its own prompt, and TaxAdd asks the same question there, so it needs
    // its own answer.
    expected.prompt.Answering(Answer::Yes);
    TaxTexts texts;
    texts.EventDate = "1/15/2024";
    // The same texts as were typed above, with an empty string for each box left alone. Any
    // difference here would make the comparison below fail for the wrong reason.
    texts.Withheld = {"28", "5.75", "", ""};
    texts.Estimated = {"", "6", "", ""};
    ASSERT_GT(TaxAdd(expected.session, texts, true, check), 0);
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
}

TEST(TaxInfoAdd, RefusalsSelectTheirBoxAndStoreNothing) {
    struct Row {
        bool estimates;  // Est. Taxes pressed first
        // In order: a name for the trace, the boxes to fill, the message, the box left selected,
        // its text, how often the message appears, and the answer where it matters.
        testing::AddRefusal refusal;
    } rows[] = {
        // Leaving the box for Add tells it once and the click goes no
        // further; Add itself refuses it too, the box selected.
        {false, {"a rate above 100", {{"FedWith", "150"}}, "Percent must be between 0 and 100.", "FedWith", "150", 2}},
        {true,
         {"No to the lower estimate", {{"CityWith", "3"}, {"CityWithEst", "2"}},
          "Is the estimated rate less than the withholding rate?\rEstimated city tax", "CityWithEst", "2", 1,
          Answer::No}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.refusal.name);
        // Each row gets a fresh fixture, so neither prompts nor records of one refusal count
        // towards the next.
        WorkFileFixture f;
        TaxWindow w(f, ModeNew);
        // The column has to be open before the helper types into CityWithEst. The 2 typed there is
        // below the 3 withheld, which raises the question.
        if (r.estimates) testing::Press(w.window, kEstTaxesButton);
        testing::ExpectAddRefused(w.window, f, r.refusal);
    }
}

// One window is used throughout, so the prompt count carries over from step to step: 1 after the
// first question, and 2 only at the very end.
TEST(TaxInfoKeys, RateChecksOnEnterAndOnLeaving) {
    WorkFileFixture f;
    TaxWindow w(f, ModeNew);
    Type(w.window, "FedWith", "0.5");
    // No means that the rate was a slip: the focus stays in the box with its text selected, ready
    // to be typed over. The question is for rates between 0 and 1, such as 0.5.
    f.prompt.Answering(Answer::No);
    QTest::keyClick(w.Box("FedWith"), Qt::Key_Return);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "Do you want a percentage less than 1?");
    EXPECT_EQ(f.prompt.shown[0].style, 32 + 4);
    EXPECT_TRUE(w.Box("FedWith")->hasFocus());
    EXPECT_EQ(w.Box("FedWith")->selectedText(), "0.5");
    Type(w.window, "FedWith", "0");
    QTest::keyClick(w.Box("FedWith"), Qt::Key_Return);
    EXPECT_EQ(f.prompt.shown.size(), 1u) << "0 does not ask";
    EXPECT_TRUE(w.Box("StateWith")->hasFocus());
    // Enter in OtherWith goes to Add while the column is hidden.
    w.Box("OtherWith")->setFocus();
    QTest::keyClick(w.Box("OtherWith"), Qt::Key_Return);
    EXPECT_TRUE(testing::ButtonOf(w.window, FormButton::Add)->hasFocus());
    // The same key in the same box is tried again, now with the estimated column open, because
    // Enter picks its target by whether that column shows.
    testing::Press(w.window, kEstTaxesButton);
    w.Box("OtherWith")->setFocus();
    QTest::keyClick(w.Box("OtherWith"), Qt::Key_Return);
    EXPECT_TRUE(w.Box("FedWithEst")->hasFocus()) << "and to the estimated column once it shows";
    // The letter is dropped and the digit kept, so the box filters single keys and does not refuse
    // the whole input.
    QTest::keyClicks(w.Box("FedWithEst"), "a1");
    EXPECT_EQ(w.Box("FedWithEst")->text(), "1");

    // Leaving a box with 150 for Cancel says nothing; for another box it does.
    Type(w.window, "CityWith", "150");
    // Moving to Cancel must not raise the range message, or a user with a bad rate could not leave
    // the window without first answering it. The count therefore stays at 1.
    testing::ButtonOf(w.window, FormButton::Cancel)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.prompt.shown.size(), 1u);
    // Typed again so that the next focus change is once more a real departure from a box holding
    // 150.
    Type(w.window, "CityWith", "150");
    f.prompt.Answering(Answer::Ok);
    w.Box("OtherWith")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[1].text, "Percent must be between 0 and 100.");
    EXPECT_TRUE(w.Box("OtherWith")->hasFocus()) << "the focus stays where it went";
}

TEST(TaxInfoModify, AnyEstimatedRateOpensTheColumn) {
    WorkFileFixture f;
    // Only the state estimate is set; the federal one is 0. The column must open for any rate that
    // is not 0, not just for the first.
    const std::int16_t onlyState = AddTransaction(f.session, TaxOf(Date(1, 1, 2021), {0.28f, 0.05f}, {0, 0.07f}));
    // Dated after the first record, so that Next leads from that one to this one.
    const std::int16_t none = AddTransaction(f.session, TaxOf(Date(6, 1, 2021), {0.25f}));
    {
        TaxWindow w(f, ModeModify, onlyState);
        EXPECT_TRUE(w.window.EstimatesShown());
        EXPECT_TRUE(w.Box("StateWithEst")->isVisible());
        EXPECT_EQ(w.Box("StateWithEst")->text(), "7");
        EXPECT_EQ(w.Box("FedWith")->text(), "28");
        // Totals of the stored rates: 28 + 5 withheld, and 0 + 7 estimated.
        EXPECT_EQ(w.Label("WithRate")->text(), "33");
        EXPECT_EQ(w.Label("WithRateEst")->text(), "7");
        // Next to a record without estimates: the column closes, so that
        // Accept keeps them 0 rather than another record's.
        testing::Press(w.window, FormButton::Next);
        EXPECT_EQ(w.Box("EventDate")->text(), "06/01/2021");
        EXPECT_FALSE(w.window.EstimatesShown());
        EXPECT_FALSE(w.Box("StateWithEst")->isVisible());
        testing::Press(w.window, FormButton::Accept);
        EXPECT_FALSE(w.window.isVisible());
    }
    // The state estimate is the one that could have leaked over from the previous record, where it
    // was 0.07.
    EXPECT_EQ(f.T(none).StateEstimated, 0);
    EXPECT_FLOAT_EQ(f.T(none).FedWithheld, 0.25f);
    TaxWindow w(f, ModeModify, none);
    EXPECT_FALSE(w.window.EstimatesShown()) << "a record saved without estimates opens compact";
}

TEST(TaxInfoModify, AcceptStoresWhatTheCoreStores) {
    WorkFileFixture f, expected;
    std::int16_t slot = 0, expectedSlot = 0;
    // Both fixtures get the same record, but each keeps its own slot number, since the slots
    // belong to separate accounts.
    for (WorkFileFixture* x : {&f, &expected})
        (x == &f ? slot : expectedSlot) = AddTransaction(x->session, TaxOf(Date(1, 1, 2021), {0.28f}, {0.3f}));
    TaxWindow w(f, ModeModify, slot);
    Type(w.window, "EventDate", "3/1/2021");
    Type(w.window, "OtherWith", "1.5");
    // The other rate's estimate shows 0, below its new withheld rate.
    f.prompt.Answering(Answer::Yes);
    expected.prompt.Answering(Answer::Yes);
    testing::Press(w.window, FormButton::Accept);
    // The federal row stays silent because its estimate of 30 is above 28. Only the other row, 0
    // against 1.5, asks.
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "Is the estimated rate less than the withholding rate?\rEstimated other tax");
    EXPECT_FALSE(w.window.isVisible());
    // Starts from the stored record and repeats the two edits made in the window; index 3 is the
    // other rate. The texts must be read before TaxAccept changes that record.
    TaxTexts texts = TaxTextsOf(expected.T(expectedSlot));
    texts.EventDate = "3/1/2021";
    texts.Withheld[3] = "1.5";
    TaxCheck check;
    ASSERT_TRUE(TaxAccept(expected.session, expectedSlot, texts, true, check));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
}

TEST(TaxInfoView, LabelsAndTheAccountsEstimatesFlagUntouched) {
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        WorkFileFixture f;
        const std::int16_t slot = AddTransaction(f.session, TaxOf(Date(1, 5, 2021), {0.28f, 0.0575f}, {0.3f}));
        const std::int16_t plain = AddTransaction(f.session, TaxOf(Date(2, 5, 2021), {0.2f}));
        // Set after both records are added, so that the starting value is known whatever adding
        // them did to the flag.
        f.account().HasEstimates = flag;
        {
            TaxWindow w(f, ModeView, slot);
            // View mode puts labels in place of the boxes, so the values are read from the labels
            // whose names end in Lab.
            EXPECT_TRUE(w.Box("FedWith")->isHidden());
            EXPECT_EQ(w.Label("EventDateLab")->text(), "1/05/2021");
            EXPECT_EQ(w.Label("FedWithLab")->text(), "28");
            EXPECT_EQ(w.Label("StateWithLab")->text(), "5.75");
            EXPECT_EQ(w.Label("FedWithEstLab")->text(), "30");
            EXPECT_TRUE(w.Label("FedWithEstLab")->isVisible());
            EXPECT_EQ(w.Label("WithRate")->text(), "33.75");
            EXPECT_EQ(w.Label("WithRateEst")->text(), "30");
            testing::Press(w.window, FormButton::Exit);
        }
        {
            TaxWindow w(f, ModeModify, plain);
            // The plain record has no estimates, so the window opens compact and this press really
            // opens the column. Cancelling afterwards must leave the account's flag alone.
            testing::Press(w.window, kEstTaxesButton);
            testing::Press(w.window, FormButton::Cancel);
        }
        EXPECT_EQ(f.account().HasEstimates, flag) << "the window's column is its own";
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

TEST(TaxInfoDelete, ChoosesTheRecordInForceAndRefusesTyping) {
    WorkFileFixture f;
    const std::int16_t first = f.Tax(Date(1, 1, 2020));
    const std::int16_t second = f.Tax(Date(6, 1, 2020));
    // Lies after both records, so the one of June 2020 is in force until it is deleted, and then
    // the one of January takes over.
    f.selection().Date = Date(12, 1, 2020);
    TaxWindow w(f, ModeDelete, second);
    EXPECT_FALSE(testing::ButtonOf(w.window, kEstTaxesButton)->isVisible());
    f.prompt.Answering(Answer::Ok);
    QTest::keyClicks(w.Box("FedWith"), "1");
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    // The typed digit is refused with one message, and the box still shows the 25 percent of the
    // fixture's record.
    EXPECT_EQ(w.Box("FedWith")->text(), "25");
    testing::Press(w.window, FormButton::Delete);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_EQ(f.account().CurTaxTrans, first);
    EXPECT_TRUE(f.Consistent());
}

TEST(TaxInfoHelp, TopicsOfTheBoxesAndEstTaxes) {
    WorkFileFixture f;
    TaxWindow w(f, ModeNew);
    const std::pair<const char*, int> topics[] = {
        {"EventDate", 1208},  {"FedWith", 1212},    {"StateWith", 1213},    {"CityWith", 1216},
        {"OtherWith", 1217},  {"FedWithEst", 1312}, {"StateWithEst", 1313}, {"CityWithEst", 1316},
        {"OtherWithEst", 1317}};
    // The window is still compact here, so the estimated boxes must have their topics even while
    // they are hidden.
    for (const auto& [name, topic] : topics) EXPECT_EQ(help::TopicOf(w.Box(name)), topic) << name;
    EXPECT_EQ(help::TopicOf(testing::ButtonOf(w.window, kEstTaxesButton)), 1268);
}

}  // namespace
}  // namespace vestora
