/*
 * Drives the stock split window with mouse clicks and key presses, then checks both what it shows
 * and what it leaves in the session. A wrapper opens the window over a work-file fixture in new,
 * modify, delete or view mode and reaches its controls by object name. Where adding or accepting
 * is tested against the core, a second fixture gets the same split by a direct core call and the
 * two transaction chains are compared. A recording view hooked to a session must be unhooked
 * before the test scope ends, because it is destroyed before the fixture that holds the session.
 */
#include "support/work_file_fixture.h"

#include "windows/stock_split.h"

#include "help/help.h"
#include "support/account_builder.h"
#include "support/form_driver.h"
#include "support/recording_view.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Date;
using testing::ShowActive;
using testing::Type;
using testing::WorkFileFixture;

struct SplitWindow : testing::OpenedForm<windows::StockSplit, WorkFileFixture> {
    using OpenedForm::OpenedForm;
    // The index is the button's id in the group, 0 to 3. The add test casts the same number to
    // SplitType, so the ids and the enum have to keep one order.
    QAbstractButton* Option(int i) { return window.findChild<QButtonGroup*>("Splits")->button(i); }
    // A click on the button's circle, as a person clicks it.
    void Choose(int i) { QTest::mouseClick(Option(i), Qt::LeftButton, {}, QPoint(6, Option(i)->height() / 2)); }
};

// Stores a split through the core, without the window, so a test can start from a known ratio. The
// result is the slot that opens the window on this split and finds it again through f.T. The old
// count comes first: before 2 and after 5 is a 5 for 2 split.
std::int16_t SplitOf(WorkFileFixture& f, DateSerial date, float before, float after) {
    Transaction t;
    t.Kind = TransKind::Split;
    t.TransDate = date;
    t.SplitBefore = before;
    t.SplitAfter = after;
    return AddTransaction(f.session, t);
}

TEST(StockSplitLayout, TwoHeightsAndTheCustomAreaStaysOnceOpened) {
    WorkFileFixture f;
    f.selection().Date = Date(3, 4, 2021);
    SplitWindow w(f, ModeNew);
    auto* group = w.window.findChild<QButtonGroup*>("Splits");
    // Fatal, because Option looks up the same group and dereferences it.
    ASSERT_NE(group, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(group->id(w.Option(i)), i);
    EXPECT_EQ(w.Option(0)->text(), "&2 for 1");
    EXPECT_EQ(w.Option(3)->text(), "&Other");
    // -1 is Qt's answer when no button of the group is checked.
    EXPECT_EQ(group->checkedId(), -1) << "no type chosen";
    EXPECT_EQ(w.Box("SplitDate")->text(), "03/04/2021");
    EXPECT_FALSE(w.window.CustomAreaShown());
    EXPECT_FALSE(w.Box("NewNum")->isVisible());
    EXPECT_GE(w.window.height(), w.Px(kSplitHeight));
    // Kept to show that the window really grows, since the two height constants are checked only
    // as lower bounds.
    const int low = w.window.height();

    w.Choose(3);
    EXPECT_EQ(w.window.ChosenType(), SplitType::Other);
    EXPECT_TRUE(w.Box("NewNum")->isVisible());
    EXPECT_TRUE(w.Box("OrgNum")->isEnabled());
    // 5 and 2 are there before anything is typed, so choosing Other alone already gives a complete
    // ratio.
    EXPECT_EQ(w.Box("NewNum")->text(), "5");
    EXPECT_EQ(w.Box("OrgNum")->text(), "2");
    EXPECT_GE(w.window.height(), w.Px(kSplitHeightOther));
    EXPECT_GT(w.window.height(), low);
    w.Choose(0);
    EXPECT_EQ(w.window.ChosenType(), SplitType::TwoForOne);
    EXPECT_TRUE(w.Box("NewNum")->isVisible()) << "the custom area stays on view";
}

TEST(StockSplitAdd, StoresWhatTheCoresAddStoresAndBlanksTheMainWindow) {
    // The stored pair runs the other way round from the name: "2 for 1" is before 1, after 2. In
    // the custom row the original number 2.5 is stored as 2, so its fraction does not survive.
    struct Row {
        const char* name;
        int option;
        const char* newNum;
        const char* orgNum;
        float before, after;
    } rows[] = {
        {"2 for 1", 0, "", "", 1, 2},
        {"3 for 1", 1, "", "", 1, 3},
        {"3 for 2", 2, "", "", 2, 3},
        {"custom numbers typed as 5 and 2.5", 3, "5", "2.5", 2, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both accounts are new for each row, so the chains compared below hold nothing from an
        // earlier split.
        WorkFileFixture f, expected;
        testing::RecordingView view;
        f.session.SetView(&view);
        SplitWindow w(f, ModeNew);
        Type(w.window, "SplitDate", "1/15/2024");
        w.Choose(r.option);
        // The three fixed types have empty texts here and leave the custom boxes untouched.
        if (*r.newNum) {
            Type(w.window, "NewNum", r.newNum);
            Type(w.window, "OrgNum", r.orgNum);
        }
        testing::Press(w.window, FormButton::Add);
        EXPECT_FALSE(w.window.isVisible());
        EXPECT_TRUE(f.prompt.shown.empty());
        // After Add the current transaction is the new split, which is how the test finds it
        // without knowing its slot.
        const Transaction& stored = f.T(f.account().CurrentTrans);
        EXPECT_EQ(stored.SplitBefore, r.before);
        EXPECT_EQ(stored.SplitAfter, r.after);
        EXPECT_EQ(f.session.forms.ChangedSplitDate, Date(1, 15, 2024));
        // Exactly one status reached the main window, and it was 1.
        EXPECT_EQ(view.statuses, std::vector<int>{1});
        // The view is declared after the fixture and so dies first; the session must not keep a
        // pointer to it.
        f.session.SetView(nullptr);

        SplitCheck check;
        // The core gets the same texts as were typed in the window. A result above 0 counts as
        // success, and without it the comparisons below would mean nothing.
        ASSERT_GT(SplitAdd(expected.session, {"1/15/2024", static_cast<SplitType>(r.option), r.newNum, r.orgNum},
                           check),
                  0);
        EXPECT_EQ(f.Chain(), expected.Chain());
        EXPECT_TRUE(testing::SameAccount(f.account(), expected.account()));
        EXPECT_TRUE(testing::SameSelection(f.selection(), expected.selection()));
    }
}

// Each row has a single thing wrong, so the message and the place selected can come from that
// alone.
TEST(StockSplitAdd, RefusalsSayWhyAndSelectTheirPlace) {
    const std::string large =
        "A value on this form is too large.\r\nYou may need tax accountants and lawyers instead of a calculator.";
    // Builds the box and text pairs to type, overwriting the 5 and 2 that the boxes start with.
    const auto custom = [](const char* newNum, const char* orgNum) {
        return std::vector<std::pair<const char*, QString>>{{"NewNum", newNum}, {"OrgNum", orgNum}};
    };
    struct Row {
        int option;  // -1: none chosen
        testing::AddRefusal refusal;
    } rows[] = {
        {-1, {"no type chosen", {}, "This field requires a value: SPLIT TYPE", "Splits0"}},
        {3,
         {"original number empty", custom("5", ""), "This field requires a value: \r(original number of shares)",
          "OrgNum"}},
        {3,
         {"original number 0", custom("5", "0"), "Enter a value other than zero (0).\r(original number of shares)",
          "OrgNum"}},
        {3, {"new number empty", custom("", "2"), "This field requires a value: \r(new number of shares)", "NewNum"}},
        {3, {"new number 0", custom("0", "2"), "Enter a value other than zero (0).\r(new number of shares)", "NewNum"}},
        {3, {"beyond 16 bits", custom("5", "40000"), large, "OrgNum"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.refusal.name);
        WorkFileFixture f;
        SplitWindow w(f, ModeNew);
        // With -1 no button is clicked, which leaves the group as it opened, with no type chosen.
        if (r.option >= 0) w.Choose(r.option);
        testing::ExpectAddRefused(w.window, f, r.refusal);
    }
}

// Return walks through the controls in order: the date, the first type, then from the new number
// to the original number and on to Add.
TEST(StockSplitKeys, EnterMovesFromTheDateToTheFirstTypeAndAlongTheCustomBoxes) {
    WorkFileFixture f;
    SplitWindow w(f, ModeNew);
    Type(w.window, "SplitDate", "2/2/2022");
    QTest::keyClick(w.Box("SplitDate"), Qt::Key_Return);
    EXPECT_TRUE(w.Option(0)->hasFocus());
    w.Choose(3);
    Type(w.window, "NewNum", "7x");
    // The letter is dropped as it is typed, so the box holds a plain number before any check on
    // Add.
    EXPECT_EQ(w.Box("NewNum")->text(), "7");
    QTest::keyClick(w.Box("NewNum"), Qt::Key_Return);
    EXPECT_TRUE(w.Box("OrgNum")->hasFocus());
    QTest::keyClick(w.Box("OrgNum"), Qt::Key_Return);
    // Return on the last box moves the focus to Add without pressing it; the empty prompt list
    // confirms that no refusal was raised on the way.
    EXPECT_TRUE(testing::ButtonOf(w.window, FormButton::Add)->hasFocus());
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(StockSplitModify, ShowsTheStoredTypeAndAcceptKeepsIt) {
    // Both accounts get the same two splits in the same order, so their chains can differ only
    // through the accept that follows.
    WorkFileFixture f, expected;
    const std::int16_t threeForTwo = SplitOf(f, Date(1, 1, 2021), 2, 3);
    const std::int16_t fiveForTwo = SplitOf(f, Date(6, 1, 2021), 2, 5);
    const std::int16_t expectedSlot = SplitOf(expected, Date(1, 1, 2021), 2, 3);
    SplitOf(expected, Date(6, 1, 2021), 2, 5);
    {
        // The inner scope destroys this window before a second one is opened on the same session.
        SplitWindow w(f, ModeModify, threeForTwo);
        EXPECT_TRUE(w.Option(2)->isChecked());
        EXPECT_EQ(w.window.ChosenType(), SplitType::ThreeForTwo);
        EXPECT_FALSE(w.window.CustomAreaShown());
        testing::Press(w.window, FormButton::Accept);
        EXPECT_FALSE(w.window.isVisible());
    }
    EXPECT_EQ(f.T(threeForTwo).SplitBefore, 2);
    EXPECT_EQ(f.T(threeForTwo).SplitAfter, 3);
    EXPECT_EQ(f.session.forms.ChangeKind, 1);
    // The saved pair equals the stored one here because the split was accepted unchanged.
    EXPECT_EQ(f.session.forms.SavedSplitBefore, 2);
    EXPECT_EQ(f.session.forms.SavedSplitAfter, 3);
    SplitCheck check;
    ASSERT_TRUE(SplitAccept(expected.session, expectedSlot, {"01/01/2021", SplitType::ThreeForTwo, "", ""}, check));
    EXPECT_EQ(f.Chain(), expected.Chain());

    SplitWindow w(f, ModeModify, fiveForTwo);
    // 5 for 2 matches none of the three fixed types, so it opens as Other with the custom area
    // already shown.
    EXPECT_TRUE(w.Option(3)->isChecked());
    EXPECT_TRUE(w.window.CustomAreaShown());
    EXPECT_GE(w.window.height(), w.Px(kSplitHeightOther));
    EXPECT_EQ(w.Box("NewNum")->text(), "5");
    EXPECT_EQ(w.Box("OrgNum")->text(), "2");
    // Prev in Modify: the earlier split, its type still open to change.
    testing::Press(w.window, FormButton::Prev);
    EXPECT_EQ(w.Box("SplitDate")->text(), "01/01/2021");
    EXPECT_TRUE(w.Option(2)->isChecked());
    EXPECT_TRUE(w.Option(0)->isEnabled());
    // Option 1 is 3 for 1. The split was 3 for 2, so the after count stays 3 and it is the before
    // count, going from 2 to 1, that proves the change was stored.
    w.Choose(1);
    testing::Press(w.window, FormButton::Accept);
    EXPECT_EQ(f.T(threeForTwo).SplitAfter, 3);
    EXPECT_EQ(f.T(threeForTwo).SplitBefore, 1);
}

// 4 for 2 has the same ratio as 2 for 1 and is shown as that type. Accepting it untouched must
// keep the stored 2 and 4 and not rewrite them as 1 and 2.
TEST(StockSplitModify, AFourForTwoAcceptedUnchangedStaysFourForTwo) {
    WorkFileFixture f;
    const std::int16_t slot = SplitOf(f, Date(1, 1, 2021), 2, 4);
    SplitWindow w(f, ModeModify, slot);
    EXPECT_TRUE(w.Option(0)->isChecked()) << "shown as 2 for 1";
    testing::Press(w.window, FormButton::Accept);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_EQ(f.T(slot).SplitBefore, 2);
    EXPECT_EQ(f.T(slot).SplitAfter, 4);
}

TEST(StockSplitReadOnly, DeleteAndViewGreyTheTypesAndRefuseTyping) {
    WorkFileFixture f;
    const std::int16_t slot = SplitOf(f, Date(1, 1, 2021), 2, 5);
    // One split serves both modes, since neither pass completes a change to it.
    for (int mode : {ModeDelete, ModeView}) {
        SCOPED_TRACE(mode);
        SplitWindow w(f, mode, slot);
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(w.Option(i)->isEnabled()) << i;
        EXPECT_TRUE(w.Option(3)->isChecked());
        EXPECT_TRUE(w.window.CustomAreaShown());
        // View puts labels in place of the number boxes. Delete keeps the boxes, but a typed key
        // raises a message and the text stays as it was.
        if (mode == ModeView) {
            EXPECT_TRUE(w.Box("NewNum")->isHidden());
            EXPECT_EQ(w.window.findChild<QLabel*>("NewNumLab")->text(), "5");
            EXPECT_EQ(w.window.findChild<QLabel*>("OrgNumLab")->text(), "2");
        } else {
            // The answer is queued before the key press because the message comes up while the key
            // is being handled.
            f.prompt.Answering(Answer::Ok);
            QTest::keyClicks(w.Box("OrgNum"), "3");
            ASSERT_EQ(f.prompt.shown.size(), 1u);
            EXPECT_EQ(f.prompt.shown[0].style, 48);
            EXPECT_EQ(w.Box("OrgNum")->text(), "2");
        }
    }
}

// Once the split is out of the chain, its date and ratio can be read only from the session's form
// fields, so these must be filled by the time the window closes.
TEST(StockSplitDelete, LeavesWhatTheRecheckNeedsAndBlanksTheMainWindow) {
    WorkFileFixture f;
    testing::RecordingView view;
    f.session.SetView(&view);
    const std::int16_t slot = SplitOf(f, Date(1, 1, 2021), 1, 3);
    SplitWindow w(f, ModeDelete, slot);
    testing::Press(w.window, FormButton::Delete);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_TRUE(f.ChainKinds().empty());
    // 0 after a delete, where the accept test finds 1.
    EXPECT_EQ(f.session.forms.ChangeKind, 0);
    EXPECT_EQ(f.session.forms.ChangedSplitDate, Date(1, 1, 2021));
    EXPECT_EQ(f.session.forms.SavedSplitAfter, 3);
    EXPECT_EQ(view.statuses, std::vector<int>{1});
    f.session.SetView(nullptr);
}

TEST(StockSplitHelp, TopicsOfTheControls) {
    WorkFileFixture f;
    SplitWindow w(f, ModeNew);
    EXPECT_EQ(help::TopicOf(w.Box("SplitDate")), 1208);
    EXPECT_EQ(help::TopicOf(w.Box("NewNum")), 608);
    EXPECT_EQ(help::TopicOf(w.Box("OrgNum")), 608);
    // The four types share one topic with the two custom boxes.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(help::TopicOf(w.Option(i)), 608) << i;
}

}  // namespace
}  // namespace vestora
