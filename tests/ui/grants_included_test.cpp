/*
 * Drives the grants dialog with simulated clicks and keys, then checks the grant chosen in the
 * session and the statuses recorded by the view. A test queues its script with script.Then before
 * it calls Show, because the script runs while Show has the dialog open. Button0 or a chosen entry
 * ends Show with true, and Button1 ends it with false. The session is shared between test and
 * dialog, so a script can also see a choice take effect before the dialog closes.
 */
#include "windows/grants_included.h"

#include "dialog_accounts.h"
#include "dialog_script.h"
#include "forms/small_dialogs.h"
#include "session.h"
#include "support/accessible_action.h"
#include "support/account_builder.h"
#include "support/scripted_prompt.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

#include <functional>

namespace vestora {
namespace {

using testing::Click;
using testing::Control;
using testing::Date;

// googletest builds a new fixture object for each test, so the three grants are installed again
// before each test body. A test that needs other data replaces them before Show.
struct GrantsIncludedTest : testing::DialogTest {
    GrantsIncludedTest() { testing::Install(session, testing::ThreeGrants()); }

    static QListWidget* List(QDialog& d) { return Control<QListWidget>(d, "GrantsList"); }
    static QRadioButton* Option(QDialog& d, int i) {
        return Control<QRadioButton>(d, i == 0 ? "GrantInclOption0" : "GrantInclOption1");
    }
    static QAbstractButton* Button(QDialog& d, int i) {
        return Control<QAbstractButton>(d, ("Button" + std::to_string(i)).c_str());
    }
    // visualItemRect answers in viewport coordinates, so the click must go to the viewport and not
    // to the list itself.
    static void ClickEntry(QDialog& d, int row) {
        QListWidget* list = List(d);
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // A twip is 1/1440 inch. At 96 dpi 1890 twips give 1890 * 96 / 1440 = 126 pixels. Multiplying
    // first keeps the integer division from cutting the result to 0.
    static int Twips(QDialog& d, int twips) { return twips * d.logicalDpiY() / 1440; }

    bool Show() { return windows::ShowGrantsIncluded(session, nullptr); }
    void ExpectSelection(int selected, int current, int trans) {
        EXPECT_EQ(session.selection.Grant, selected);
        EXPECT_EQ(session.account.CurrentGrant, current);
        EXPECT_EQ(session.account.CurrentTrans, trans);
    }
};

TEST_F(GrantsIncludedTest, ALongListShowsEveryDescriptionWholeWithoutASidewaysScrollBar) {
    testing::AccountBuilder b;
    for (int i = 1; i <= 40; ++i) {
        // The formatted text is 29 characters for each i up to 40, so it fits with its terminator.
        char name[31];
        std::snprintf(name, sizeof name, "Plan 1986 option grant #%03d W", i);
        b.Grant({.Description = name, .GrantDate = Date(1, 1, 1990), .FinalExerciseDate = Date(1, 1, 2000),
                 .Quantity = 100, .OptionPrice = 10});
    }
    testing::Install(session, b);
    script.Then([&](QDialog& d) {
        Click(Option(d, 1));
        // Lets the list's layout and scroll bars settle before their visibility is read.
        QCoreApplication::processEvents();
        QListWidget* list = List(d);
        ASSERT_TRUE(list->isVisible());
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        for (int row = 0; row < list->count(); ++row)
            EXPECT_LE(list->visualItemRect(list->item(row)).width(), list->viewport()->width()) << row;
        Click(Button(d, 1));
    });
    Show();
}

TEST_F(GrantsIncludedTest, OpensShortWithTheListHidden) {
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "GrantsIncluded");
        EXPECT_EQ(d.windowTitle(), "Grants Included");
        EXPECT_EQ(Control<QGroupBox>(d, "GrantOptButtons")->title(), "GRANTS");
        EXPECT_EQ(Option(d, 0)->text(), "&All grants");
        EXPECT_EQ(Option(d, 1)->text(), "&Single grant");
        EXPECT_FALSE(Option(d, 0)->isChecked());
        EXPECT_FALSE(Option(d, 1)->isChecked());
        EXPECT_FALSE(List(d)->isVisible());
        // The fixed height is only a lower bound: where the font needs more room, the minimum size
        // hint wins.
        EXPECT_EQ(d.height(), std::max(Twips(d, 1890), d.minimumSizeHint().height()));
        EXPECT_EQ(testing::FocusChain(Option(d, 0)),
                  (std::vector<std::string>{"GrantInclOption0", "GrantInclOption1", "GrantsList",
                                            "Button0", "Button1", "Button2"}));
        EXPECT_EQ(List(d)->accessibleName(), "Grants");
        // The core's list, shown as Unicode; "&" stands as typed.
        const std::vector<std::string> items = GrantsListItems(session.account);
        // Must stop here on a wrong count, since item() returns null past the end and the next
        // lines dereference it.
        ASSERT_EQ(List(d)->count(), 3);
        EXPECT_EQ(List(d)->item(0)->text(), "First");
        EXPECT_EQ(List(d)->item(1)->text(), "R&D options");
        EXPECT_EQ(List(d)->item(2)->text(), QString::fromUtf8("Caf\u00E9 grant"));
        EXPECT_EQ(items[1], "R&D options");
        Click(Button(d, 1));
    });
    EXPECT_FALSE(Show());
}

TEST_F(GrantsIncludedTest, SingleGrantGrowsAndAnEntryPicksTheGrant) {
    // Taken before the dialog runs, so the expected index can't depend on what the dialog does.
    const int trans = session.account.GrantIndex(3, 2);
    script.Then([&](QDialog& d) {
        Click(Option(d, 1));
        EXPECT_TRUE(List(d)->isVisible());
        EXPECT_EQ(d.height(), std::max(Twips(d, 3435), d.minimumSizeHint().height()));
        ClickEntry(d, 2);
        // The click alone already changes the selection, before OK is pressed.
        EXPECT_EQ(session.selection.Grant, 3);
        Click(Button(d, 0));
    });
    EXPECT_TRUE(Show());
    ExpectSelection(3, 3, trans);
    // Without this, an index left at 0 could match an expected 0 and prove nothing.
    EXPECT_NE(trans, 0);
    EXPECT_EQ(view.statuses, std::vector<int>{2});
}

TEST_F(GrantsIncludedTest, OkWithSingleGrantAndNoEntryDoesNothing) {
    int picked = -1;
    script.Then([&](QDialog& d) {
        Click(Option(d, 1));
        Click(Button(d, 0));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(view.statuses.empty());
        // The selection still stands on grant 1, as it was installed.
        ExpectSelection(1, 1, session.account.GrantIndex(1, 2));
        // The arrow keys pick an entry too.
        List(d)->setFocus();
        QTest::keyClick(List(d), Qt::Key_Down);
        QTest::keyClick(List(d), Qt::Key_Down);
        // The row is read back instead of assumed, since where the first Down lands is left to Qt.
        // Rows count from 0 and grants from 1, hence picked + 1 below.
        picked = List(d)->currentRow();
        Click(Button(d, 0));
    });
    EXPECT_TRUE(Show());
    ASSERT_GE(picked, 0);
    ExpectSelection(picked + 1, picked + 1, session.account.GrantIndex(picked + 1, 2));
}

// "Single grant" by a screen reader's action, as a click chooses it; the
// entry by a double-click, Enter or Space, each of which picks and closes.
TEST_F(GrantsIncludedTest, AnEntryIsChosenByDoubleClickEnterOrSpace) {
    const std::pair<const char*, std::function<void(QListWidget*)>> ways[] = {
        {"double-click",
         [](QListWidget* list) {
             const QRect r = list->visualItemRect(list->item(1));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
         }},
        {"Enter", [](QListWidget* list) { QTest::keyClick(list, Qt::Key_Return); }},
        {"Space", [](QListWidget* list) { QTest::keyClick(list, Qt::Key_Space); }},
    };
    for (const auto& [name, choose] : ways) {
        SCOPED_TRACE(name);
        // The round before left grant 2 selected, which would let this one pass without any
        // choice. The statuses are cleared because they add up.
        testing::Install(session, testing::ThreeGrants());
        view.statuses.clear();
        script.Then([&](QDialog& d) {
            testing::DoAccessibleAction(Option(d, 1));
            ASSERT_TRUE(List(d)->isVisible()) << "the action shows the list as a click does";
            List(d)->setFocus();
            List(d)->setCurrentRow(1);
            choose(List(d));
            // The wait runs the event loop, so a close that comes only after the key or click was
            // handled is still seen.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000));
        });
        EXPECT_TRUE(Show());
        ExpectSelection(2, 2, session.account.GrantIndex(2, 2));
        EXPECT_EQ(view.statuses, std::vector<int>{2});
    }
}

TEST_F(GrantsIncludedTest, AllGrantsShrinksBackAndOkKeepsIt) {
    script.Then([&](QDialog& d) {
        Click(Option(d, 1));
        Click(Option(d, 0));
        EXPECT_FALSE(List(d)->isVisible());
        EXPECT_EQ(d.height(), std::max(Twips(d, 1890), d.minimumSizeHint().height()));
        // -1 stands for all grants, and it is set by the option itself, before OK.
        EXPECT_EQ(session.selection.Grant, -1);
        QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000));
    });
    EXPECT_TRUE(Show());
    EXPECT_EQ(session.selection.Grant, -1);
    EXPECT_EQ(view.statuses, std::vector<int>{2});
}

TEST_F(GrantsIncludedTest, AnAccountWithoutGrantsListsNothing) {
    // Replaces the three grants of the constructor with an empty account.
    session.account = Account();
    session.selection = Selection();
    script.Then([&](QDialog& d) {
        Click(Option(d, 1));
        EXPECT_EQ(List(d)->count(), 0);
        // With no entry to pick, OK leaves the dialog open, so Button1 has to end it.
        Click(Button(d, 0));
        EXPECT_TRUE(d.isVisible());
        Click(Button(d, 1));
    });
    EXPECT_FALSE(Show());
}

}  // namespace
}  // namespace vestora
