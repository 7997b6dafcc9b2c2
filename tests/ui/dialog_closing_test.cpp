// Cancel, Escape and the close box of the small dialogs, each after the
// person has typed or chosen something: the dialog closes, asks nothing, and
// the account is as it was (the dialog's own check says what it puts back).
#include "support/work_file_fixture.h"  // before Qt, whose "slots" keyword it uses as a name

#include "dialog_accounts.h"
#include "dialog_script.h"
#include "session.h"
#include "windows/date_find.h"
#include "windows/grants_included.h"
#include "windows/select_date.h"
#include "windows/set_growth.h"
#include "windows/summary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace vestora {
namespace {

using testing::Click;
using testing::Control;
using testing::Date;
using testing::Money;
using testing::RecordingView;

// The click goes to the viewport because visualItemRect gives viewport coordinates. The row must
// exist, since item() returns null past the end.
void ClickRow(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Replaces the text by real key presses, so whatever rule the box has for typing applies.
void Retype(QLineEdit* box, const char* text) {
    box->selectAll();
    QTest::keyClicks(box, text);
}

// One row of the table below. The test calls arrange, copies the account and selection, then calls
// show; while the dialog is open it calls change and closes it one of the three ways, and putBack
// comes last.
struct ClosingDialog {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::function<void(Session&)> arrange;
    // Returns only once the dialog has closed; the scripted step runs inside this call.
    std::function<void(Session&)> show;  // checks what the call returns
    const char* cancel;                  // the button that cancels
    // The widget that receives Escape, for most rows the box or list just used, so a key filter
    // that swallowed Escape would be noticed.
    std::function<QWidget*(QDialog&)> escapeTo;
    // Takes the session too, because some dialogs write to the selection while they are still
    // open, and the row checks that they did.
    std::function<void(QDialog&, Session&)> change;  // what the person does first
    // Holds checks beyond the general comparison of account and selection, such as which statuses
    // were shown.
    std::function<void(const Session&, const RecordingView&)> putBack;
};

// The test parameters point into this table, so its rows must stay in place for the whole run.
const ClosingDialog kDialogs[] = {
    {.name = "DateFind",
     .arrange = [](Session& s) { s.selection.Date = Date(3, 7, 1994); },
     .show = [](Session& s) { EXPECT_FALSE(windows::ShowDateFind(s, nullptr)); },
     .cancel = "Button1",
     .escapeTo = [](QDialog& d) -> QWidget* { return Control<QLineEdit>(d, "ProposedDate"); },
     .change = [](QDialog& d, Session&) { Retype(Control<QLineEdit>(d, "ProposedDate"), "1/1/2000"); },
     .putBack =
         [](const Session& s, const RecordingView& view) {
             EXPECT_EQ(s.selection.Date, Date(3, 7, 1994));
             EXPECT_TRUE(view.statuses.empty());  // the caller goes on to find its record
         }},
    {.name = "SetGrowth",
     .arrange = [](Session& s) { testing::Install(s, testing::SetGrowthAccount(0.1f)); },
     .show = [](Session& s) { EXPECT_FALSE(windows::ShowSetGrowth(s, nullptr)); },
     .cancel = "Button1",
     .escapeTo = [](QDialog& d) -> QWidget* { return Control<QLineEdit>(d, "GrowthRate"); },
     .change = [](QDialog& d, Session&) { Retype(Control<QLineEdit>(d, "GrowthRate"), "-5"); },
     .putBack =
         [](const Session& s, const RecordingView&) {
             // Exact equality is right here: the same float must still be there, not one worked
             // out again.
             EXPECT_EQ(s.selection.GrowthRate, 0.1f);
             EXPECT_EQ(s.selection.Price, Money(100));
         }},
    {.name = "SelectDate",
     .arrange =
         [](Session& s) {
             // Install replaces the whole selection, so the date is set after it. 05/05/1990
             // differs from both today and the account's own date, so neither can pass for the
             // restored one.
             testing::Install(s, testing::SelectDateAccount());
             s.SetToday(Date(3, 7, 1994));
             s.selection.Date = Date(5, 5, 1990);
         },
     .show = [](Session& s) { EXPECT_FALSE(windows::ShowSelectDate(s, nullptr)); },
     .cancel = "Button1",
     .escapeTo = [](QDialog& d) -> QWidget* { return Control<QLineEdit>(d, "SelectedDate"); },
     .change =
         [](QDialog& d, Session& s) {
             Click(Control<QRadioButton>(d, "DateOption1"));
             QLineEdit* box = Control<QLineEdit>(d, "SelectedDate");
             QTest::keyClicks(box, "8/8/1998");
             QTest::keyClick(box, Qt::Key_Return);
             // Enter has already stored the new date in the session, so closing has to undo a
             // change and not merely discard typed text.
             EXPECT_EQ(s.selection.Date, Date(8, 8, 1998));
             box->setFocus();
         },
     .putBack =
         [](const Session& s, const RecordingView& view) {
             EXPECT_EQ(s.selection.Date, Date(5, 5, 1990));
             EXPECT_EQ(FormatDate(s.selection.Date), "05/05/1990");
             EXPECT_TRUE(view.statuses.empty());
         }},
    {.name = "GrantsIncluded",
     .arrange = [](Session& s) { testing::Install(s, testing::ThreeGrants()); },
     .show = [](Session& s) { EXPECT_FALSE(windows::ShowGrantsIncluded(s, nullptr)); },
     .cancel = "Button1",
     .escapeTo = [](QDialog& d) -> QWidget* { return Control<QListWidget>(d, "GrantsList"); },
     .change =
         [](QDialog& d, Session& s) {
             Click(Control<QRadioButton>(d, "GrantInclOption0"));
             // The choice takes effect at once: -1 stands in the selection before the dialog
             // closes.
             EXPECT_EQ(s.selection.Grant, -1);
             Click(Control<QRadioButton>(d, "GrantInclOption1"));
             ClickRow(Control<QListWidget>(d, "GrantsList"), 2);
             // Rows count from 0 and grants from 1, so row 2 selects grant 3.
             EXPECT_EQ(s.selection.Grant, 3);
         },
     .putBack =
         [](const Session& s, const RecordingView& view) {
             EXPECT_EQ(s.selection.Grant, 1);
             EXPECT_EQ(s.account.CurrentGrant, 1);
             // The account is built again to get the original CurrentTrans, which choosing another
             // grant may have moved.
             EXPECT_EQ(s.account.CurrentTrans, testing::ThreeGrants().account.CurrentTrans);
             // Cancel shows the figures of the selection it puts back.
             EXPECT_EQ(view.statuses, std::vector<int>{2});
         }},
    {.name = "Summary",
     .arrange =
         [](Session& s) {
             testing::Install(s, testing::TwoGrantAccount());
             s.selection.Grant = 2;
             s.account.CurrentTrans = 3;
         },
     .show = [](Session& s) { windows::ShowSummary(s, nullptr); },
     .cancel = "Button7",  // Exit
     .escapeTo = [](QDialog& d) -> QWidget* { return &d; },
     .change =
         [](QDialog& d, Session&) {
             Click(Control<QRadioButton>(d, "Grants1"));
             QListWidget* list = Control<QListWidget>(d, "GrantList");
             // Row 1 must exist before it is clicked. A failure leaves only this function, so the
             // dialog is still closed afterwards.
             ASSERT_LT(1, list->count());
             ClickRow(list, 1);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                                list->visualItemRect(list->item(1)).center());
         },
     .putBack = [](const Session&, const RecordingView&) {}},
};

enum class Way { Cancel, Escape, CloseBox };
// The result goes into a test name, where only letters, digits and underscores are allowed.
const char* WayName(Way w) {
    switch (w) {
        case Way::Cancel: return "Cancel";
        case Way::Escape: return "Escape";
        case Way::CloseBox: return "CloseBox";
    }
    return "?";
}

// WithParamInterface adds the parameter without a second test base class; the session, script,
// prompt and view come from DialogTest.
struct DialogClosingTest : testing::DialogTest,
                           ::testing::WithParamInterface<std::tuple<const ClosingDialog*, Way>> {};

TEST_P(DialogClosingTest, ClosesAndChangesNothing) {
    const auto& [dialog, way] = GetParam();
    dialog->arrange(session);
    // Copied after arrange and before the dialog opens, so this is the state that closing must
    // bring back.
    const Account before = session.account;
    const Selection selectionBefore = session.selection;
    // The two names are structured bindings, which some compilers refuse to capture directly, so
    // they are captured through initializers.
    script.Then([&, dialog = dialog, way = way](QDialog& d) {
        dialog->change(d, session);
        switch (way) {
            case Way::Cancel: Click(Control<QAbstractButton>(d, dialog->cancel)); break;
            case Way::Escape: QTest::keyClick(dialog->escapeTo(d), Qt::Key_Escape); break;
            case Way::CloseBox: d.close(); break;
        }
        // Lets pending events run first, so that a close still in the queue counts.
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.isVisible());
    });
    dialog->show(session);
    // Nothing may remain open after the step, and none of the three ways may ask a question.
    EXPECT_TRUE(script.leftOpen.empty());
    EXPECT_TRUE(prompt.shown.empty());
    dialog->putBack(session, view);
    EXPECT_TRUE(testing::SameAccount(session.account, before));
    EXPECT_TRUE(testing::SameSelection(session.selection, selectionBefore));
}

// Gives pointers instead of copies, so each parameter refers to its row in the table.
std::vector<const ClosingDialog*> Dialogs() {
    std::vector<const ClosingDialog*> all;
    for (const ClosingDialog& d : kDialogs) all.push_back(&d);
    return all;
}

// Five dialogs and three ways make 15 tests, with names such as SetGrowth_Escape.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogClosingTest,
    ::testing::Combine(::testing::ValuesIn(Dialogs()),
                       ::testing::Values(Way::Cancel, Way::Escape, Way::CloseBox)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param)->name) + "_" + WayName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace vestora
