/*
 * Runs the date search dialog from opening to closing and checks what it leaves in the session.
 * Each test queues a step in the script before calling Show; the step acts on the open dialog, and
 * the result of Show and the selected date are checked afterwards. A found date returns true and
 * replaces the selected one, while cancelling or leaving an invalid date returns false and keeps
 * it.
 */
#include "windows/date_find.h"

#include "dialog_script.h"
#include "forms/small_dialogs.h"
#include "session.h"
#include "support/account_builder.h"
#include "support/scripted_prompt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Click;
using testing::Control;
using testing::Date;

// Every test starts from 03/07/1994, the date that must survive when nothing is found. The
// destructor runs after each test, so its check on statuses holds for all of them.
struct DateFindTest : testing::DialogTest {
    DateFindTest() { session.selection.Date = Date(3, 7, 1994); }
    ~DateFindTest() override {
        EXPECT_TRUE(view.statuses.empty());  // the caller goes on to find its record
    }

    static QLineEdit* Box(QDialog& d) { return Control<QLineEdit>(d, "ProposedDate"); }
    static QPushButton* Find(QDialog& d) { return Control<QPushButton>(d, "Button0"); }
    static void Type(QDialog& d, const char* text) {
        // The box opens with the selected date in it; selecting everything makes the first key
        // replace it.
        Box(d)->selectAll();
        QTest::keyClicks(Box(d), text);
    }
    bool Show() { return windows::ShowDateFind(session, nullptr); }
};

TEST_F(DateFindTest, OpensWithTheSelectedDate) {
    script.Then([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "DateFind");
        EXPECT_EQ(d.windowTitle(), "Date to Find");
        EXPECT_EQ(Control<QLabel>(d, "PropDateLabel")->text(), "Approximate date to find:");
        EXPECT_EQ(Control<QLabel>(d, "PropDateLabel")->buddy(), Box(d));
        // Compared both with the core's own text and with a literal, so a change of the core's
        // format shows up too.
        EXPECT_EQ(Box(d)->text().toStdString(), DateFindBoxText(session.selection));
        EXPECT_EQ(Box(d)->text(), "03/07/1994");
        EXPECT_TRUE(Box(d)->hasFocus());
        EXPECT_EQ(Find(d)->text(), "&Find Date");
        EXPECT_TRUE(Find(d)->isDefault());
        EXPECT_EQ(testing::FocusChain(Box(d)),
                  (std::vector<std::string>{"ProposedDate", "Button0", "Button1", "Button2"}));
        // Button1 cancels, so Show must return false and leave the date alone.
        Click(Control<QAbstractButton>(d, "Button1"));
    });
    EXPECT_FALSE(Show());
    EXPECT_EQ(session.selection.Date, Date(3, 7, 1994));
}

TEST_F(DateFindTest, EnterFindsAValidDate) {
    script.Then([&](QDialog& d) {
        Type(d, "12/25/1995");
        QTest::keyClick(Box(d), Qt::Key_Return);
    });
    EXPECT_TRUE(Show());
    EXPECT_EQ(session.selection.Date, Date(12, 25, 1995));
    EXPECT_EQ(FormatDate(session.selection.Date), "12/25/1995");
}

TEST_F(DateFindTest, AnInvalidDateIsReportedAndTheDialogStays) {
    struct Case { const char* typed; const char* message; const char* selected; };
    // The last field is the part left selected for retyping: day 30, as February 1994 has 28 days,
    // and year 94, which is below 100.
    const Case cases[] = {
        {"2/30/1994", "This date is invalid:  Day", "30"},
        {"2/3/94", "Year must be between 100 and 9999.", "94"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The cases share one fixture, so messages and open dialogs recorded for the previous case
        // are cleared first.
        prompt.shown.clear();
        script.leftOpen.clear();
        prompt.Answering(Answer::Ok);
        script.Then([&](QDialog& d) {
            Type(d, c.typed);
            Click(Find(d));
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(Box(d)->hasFocus());
            EXPECT_EQ(Box(d)->selectedText().toStdString(), c.selected);
        });
        EXPECT_FALSE(Show());
        // The step never closes the dialog, so the script must report it as still open; that
        // proves the refusal kept it up.
        EXPECT_EQ(script.leftOpen, std::vector<std::string>{"DateFind"});
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, c.message);
        EXPECT_EQ(prompt.shown[0].style, 48);
        EXPECT_EQ(session.selection.Date, Date(3, 7, 1994));
    }
}

TEST_F(DateFindTest, TheDateRuleHoldsForTyping) {
    script.Then([&](QDialog& d) {
        Box(d)->clear();
        // The leading 0, then x, '-', '.' and a are dropped, which leaves 1/2/1999.
        QTest::keyClicks(Box(d), "0x1-/2.a/1999");
        EXPECT_EQ(Box(d)->text(), "1/2/1999");
        QTest::keyClick(&d, Qt::Key_F, Qt::AltModifier);  // the access key of Find Date
        // A shortcut presses the button with a short animation, so the dialog closes a little
        // later and the test waits up to two seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000));
    });
    EXPECT_TRUE(Show());
    EXPECT_EQ(session.selection.Date, Date(1, 2, 1999));
}

}  // namespace
}  // namespace vestora
