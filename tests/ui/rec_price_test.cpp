/*
 * Tests the recorded price window in its new, modify, delete and view modes by typing into its
 * boxes and pressing its buttons over a work file fixture. To judge what the window stores,
 * several tests build a second fixture with the same starting records, make the matching core call
 * on that one and compare the two. Answers to message boxes are queued on the fixture's prompt
 * before the press that brings the box up. The remaining tests cover refused input, a failing
 * disk, stepping between records, and the window's layout.
 */
#include "support/work_file_fixture.h"

#include "windows/rec_price.h"

#include "support/account_builder.h"
#include "support/form_driver.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

namespace vestora {
namespace {

using testing::Date;
using testing::Money;
using testing::ShowActive;
using testing::Type;
using testing::WorkFileFixture;

// Opens the window on a fixture's session and shows it. The window works on that session, so the
// fixture must be declared first and outlive it.
struct PriceWindow {
    // record: the recorded price to open on, outside ModeNew.
    PriceWindow(WorkFileFixture& f, int mode, std::int32_t record = 0) : window(f.session) {
        // The record number has to be set before OpenIn, which opens on the current record. Zero
        // leaves the current record as it is.
        if (record) f.work().CurRecordNo = record;
        window.OpenIn(mode);
        ShowActive(window);
    }
    QLineEdit* Box(const char* name) { return testing::BoxOf(window, name); }
    windows::RecPrice window;
};

TEST(RecPriceNew, ProposesTheSelectedDateAndTheCurrentPrice) {
    WorkFileFixture f;
    // The selection is filled before the window opens, because the window takes its proposals from
    // it then.
    f.selection().Date = Date(3, 7, 2021);
    {
        PriceWindow w(f, ModeNew);
        EXPECT_EQ(w.Box("ExerDate")->text(), "03/07/2021");
        EXPECT_EQ(w.Box("SalePrice")->text(), "");
        EXPECT_EQ(w.window.AcceptedDate(), Date(3, 7, 2021));
        // No price set: Record says so and records nothing.
        f.prompt.Answering(Answer::Ok);
        testing::Press(w.window, FormButton::Add);
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, "No price set.");
        EXPECT_EQ(f.prompt.shown[0].style, 64);
        EXPECT_TRUE(w.Box("SalePrice")->hasFocus());
        EXPECT_TRUE(w.window.isVisible());
        EXPECT_TRUE(f.ChainKinds().empty());
    }
    // With a price in the selection, a newly opened window proposes it with at least two decimals:
    // 8.1 shows as 8.10.
    f.selection().Price = Money(8.1);
    PriceWindow w(f, ModeNew);
    EXPECT_EQ(w.Box("SalePrice")->text(), "8.10");
}

TEST(RecPriceRecord, StoresWhatTheCoresAddStoresAndShowsThePriceFormat) {
    WorkFileFixture f;
    // The twin gets the same grant as f. The window records into f and the core call into the
    // twin, so any difference between them comes from the window.
    WorkFileFixture expected;
    for (WorkFileFixture* x : {&f, &expected}) x->Grant(Date(1, 1, 2020));
    PriceWindow w(f, ModeNew);
    Type(w.window, "ExerDate", "2/3/2021");
    // Return accepts the date and moves on to the price; a second Return moves on to the Add
    // button. The date reads month first, so 2/3/2021 is accepted as February 3.
    QTest::keyClick(w.Box("ExerDate"), Qt::Key_Return);
    EXPECT_TRUE(w.Box("SalePrice")->hasFocus());
    EXPECT_EQ(w.window.AcceptedDate(), Date(2, 3, 2021));
    Type(w.window, "SalePrice", "12.3456");
    QTest::keyClick(w.Box("SalePrice"), Qt::Key_Return);
    EXPECT_TRUE(testing::ButtonOf(w.window, FormButton::Add)->hasFocus());
    const int count = f.account().TransCount;
    testing::Press(w.window, FormButton::Add);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_TRUE(f.prompt.shown.empty());
    EXPECT_EQ(f.account().TransCount, count + 1);

    // The record number comes from the twin, yet it is used to reopen the price in f below. That
    // works because the chains are checked to be equal first.
    const std::int32_t r = AddRecordedPrice(expected.session, Date(2, 3, 2021), Money(12.3456));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));

    PriceWindow again(f, ModeModify, r);
    EXPECT_EQ(again.Box("ExerDate")->text(), "02/03/2021");
    EXPECT_EQ(again.Box("SalePrice")->text(), "12.3456") << "as stored";
}

// The bad date row ends in "29", the day part of 2/29/2021 alone, as 2021 is not a leap year; the
// other two rows end in the whole typed text. In each row the date is typed last, so the press
// starts from the date box.
TEST(RecPriceRecord, RefusalsSelectTheirBoxAndRecordNothing) {
    // Leaving the date box towards Record checks the date; its refusal is
    // told once, and the click goes no further.
    const testing::AddRefusal rows[] = {
        {"zero price", {{"SalePrice", "0"}, {"ExerDate", "1/1/2021"}}, "No price set.", "SalePrice", "0"},
        {"beyond the money range", {{"SalePrice", "99999999999999999"}, {"ExerDate", "1/1/2021"}},
         "A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a calculator.",
         "SalePrice", "99999999999999999"},
        {"bad date", {{"SalePrice", "10"}, {"ExerDate", "2/29/2021"}}, "This date is invalid:  Day (not leap year)",
         "ExerDate", "29"},
    };
    for (const testing::AddRefusal& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets its own fixture, so prompts and records of one refusal cannot count
        // towards the next.
        WorkFileFixture f;
        PriceWindow w(f, ModeNew);
        testing::ExpectAddRefused(w.window, f, r);
        EXPECT_EQ(f.account().TransCount, 0);
    }
}

TEST(RecPriceRecord, ADiskErrorGivenUpKeepsTheWindowOpenWithNothingRecorded) {
    WorkFileFixture f;
    f.selection().Date = Date(1, 1, 2021);
    PriceWindow w(f, ModeNew);
    Type(w.window, "SalePrice", "10");
    const auto chain = f.Chain();
    // Makes writing fail with ENOSPC, which reaches the person as the "Disk is full" question.
    f.faulty.FailCall(IoOp::Write, 1, ENOSPC, 100);
    // Cancel gives up at the disk question; the two Ok answers stand ready for messages that may
    // follow it. Only the first message's text is checked.
    f.prompt.Answering(Answer::Cancel).Answering(Answer::Ok).Answering(Answer::Ok);
    testing::Press(w.window, FormButton::Add);
    ASSERT_FALSE(f.prompt.shown.empty());
    EXPECT_EQ(f.prompt.shown[0].text, "Disk is full. Continue?");
    EXPECT_TRUE(w.window.isVisible());
    // The fault is lifted before the chain is read back, and it must be gone for the second press
    // to succeed.
    f.faulty.Reset();
    EXPECT_EQ(f.Chain(), chain);
    EXPECT_EQ(f.account().TransCount, 0);
    // Once the disk has room, Record records.
    testing::Press(w.window, FormButton::Add);
    EXPECT_FALSE(w.window.isVisible());
    // Exactly one price in the chain shows that the attempt given up left no record behind.
    EXPECT_EQ(f.ChainKinds(), std::vector<std::int16_t>{TransKind::Price});
}

TEST(RecPriceModify, AcceptStoresWhatTheCoresModifyStores) {
    WorkFileFixture f;
    WorkFileFixture expected;
    // Both fixtures are built by the same calls, so the number kept from the last turn names the
    // price in either of them.
    std::int32_t r = 0;
    for (WorkFileFixture* x : {&f, &expected}) {
        r = x->Price(Date(1, 1, 2020), 5);
        x->Grant(Date(6, 1, 2020));
    }
    PriceWindow w(f, ModeModify, r);
    // The new date lies after the grant of June 1, so the edit carries the price past another
    // record's date as well as changing its values.
    Type(w.window, "ExerDate", "7/1/2020");
    Type(w.window, "SalePrice", "7.25");
    testing::Press(w.window, FormButton::Accept);
    EXPECT_FALSE(w.window.isVisible());
    ASSERT_TRUE(ModifyRecordedPrice(expected.session, r, Date(7, 1, 2020), Money(7.25)));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
    EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
}

TEST(RecPriceModify, NextAndPrevStepAlongRecordedPrices) {
    WorkFileFixture f;
    const std::int32_t p1 = f.Price(Date(1, 1, 2020), 5);
    // The grant between the two prices has to be skipped by Next and Prev, which step along
    // recorded prices alone.
    f.Grant(Date(2, 1, 2020));
    const std::int32_t p2 = f.Price(Date(3, 1, 2020), 6);
    PriceWindow w(f, ModeModify, p1);
    testing::Press(w.window, FormButton::Next);
    EXPECT_EQ(f.work().CurRecordNo, p2);
    EXPECT_EQ(w.Box("ExerDate")->text(), "03/01/2020");
    EXPECT_EQ(w.Box("SalePrice")->text(), "6.00");
    // From p2 there is no later price. Next then shows one message and the window stays on p2,
    // from where Prev still leads back to p1.
    f.prompt.Answering(Answer::Ok);
    testing::Press(w.window, FormButton::Next);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "No next transaction of this type.");
    EXPECT_EQ(w.Box("SalePrice")->text(), "6.00");
    testing::Press(w.window, FormButton::Prev);
    EXPECT_EQ(f.work().CurRecordNo, p1);
    EXPECT_EQ(w.Box("SalePrice")->text(), "5.00");
    EXPECT_TRUE(w.window.isVisible());
}

TEST(RecPriceDelete, RemovesThePriceWithoutAQuestion) {
    WorkFileFixture f;
    WorkFileFixture expected;
    std::int32_t r = 0;
    for (WorkFileFixture* x : {&f, &expected}) {
        x->Grant(Date(6, 1, 2019));
        r = x->Price(Date(1, 1, 2020), 5);
    }
    const int count = f.account().TransCount;
    PriceWindow w(f, ModeDelete, r);
    // Delete mode shows the record with the form not editable.
    EXPECT_FALSE(f.session.forms.FormEditable);
    testing::Press(w.window, FormButton::Delete);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_TRUE(f.prompt.shown.empty());
    EXPECT_EQ(f.account().TransCount, count - 1);
    // Opening the window made r the current record in f. The twin had no window, so it is set by
    // hand, or the work states compared below could differ for that reason alone.
    expected.work().CurRecordNo = r;
    ASSERT_TRUE(DeleteRecordedPrice(expected.session, r));
    EXPECT_EQ(f.Chain(), expected.Chain());
    EXPECT_TRUE(testing::SameWorkState(f.work(), expected.work()));
}

TEST(RecPriceView, LabelsTakeTheBoxesPlaces) {
    WorkFileFixture f;
    const std::int32_t r = f.Price(Date(1, 1, 2020), 12.3456);
    PriceWindow w(f, ModeView, r);
    // A label carries the name of its box with "Lab" added. findChild gives null for a missing
    // one, so both are checked before use.
    auto* date = w.window.findChild<QLabel*>("ExerDateLab");
    auto* price = w.window.findChild<QLabel*>("SalePriceLab");
    ASSERT_TRUE(date && price);
    EXPECT_TRUE(date->isVisible());
    EXPECT_EQ(date->text(), "01/01/2020");
    EXPECT_EQ(price->text(), "12.3456");
    // The accessible name joins the caption and the value, so a screen reader says what the number
    // is.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(price)->text(QAccessible::Name), "Sale price 12.3456");
    // A number shown read-only lines up as in its box.
    EXPECT_TRUE(price->alignment() & Qt::AlignRight);
    // The boxes still exist in view mode and are merely hidden, and the accepted date can still be
    // read from the window.
    EXPECT_FALSE(w.Box("ExerDate")->isVisible());
    EXPECT_FALSE(w.Box("SalePrice")->isVisible());
    EXPECT_EQ(w.window.AcceptedDate(), Date(1, 1, 2020));
}

TEST(RecPriceHeights, ModifyAndDeleteStandTallerThanNewAndButtonsAStepApart) {
    WorkFileFixture f;
    const std::int32_t r = f.Price(Date(1, 1, 2020), 5);
    PriceWindow add(f, ModeNew);
    PriceWindow view(f, ModeView, r);
    PriceWindow modify(f, ModeModify, r);
    // The form's heights and steps count 1440 to the inch, so they are scaled by the screen's dots
    // per inch: at 96 dpi, 1440 becomes 96 pixels and 15 becomes 1.
    const int dpi = modify.window.logicalDpiY();
    // The heights are checked as a minimum, so a window may grow further than the extra height;
    // the step between the buttons below must match exactly.
    EXPECT_GE(modify.window.height() - add.window.height(), RecPriceExtraHeight(ModeModify) * dpi / 1440);
    EXPECT_GE(view.window.height() - add.window.height(), RecPriceExtraHeight(ModeView) * dpi / 1440);
    const int step = testing::ButtonOf(modify.window, FormButton::Cancel)->y() -
                     testing::ButtonOf(modify.window, FormButton::Accept)->y();
    EXPECT_EQ(step, kRecPriceButtonStep * dpi / 1440);
}

}  // namespace
}  // namespace vestora
