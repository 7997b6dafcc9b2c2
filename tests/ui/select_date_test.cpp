/*
 * Drives the Select Date dialog through its real widgets and checks what it shows, what it writes
 * to the session and what it leaves alone. A test queues a step with script.Then and then calls
 * Show; the step works the controls, found by object name, while the dialog is open. Session,
 * scripted prompt and view are shared between step and test body, so answers and starting values
 * must be set before Show. Two tests also run the core functions, SelectDateStep and SelectDateOk,
 * beside the dialog and compare the results, so that dialog and core cannot drift apart.
 */
#include "windows/select_date.h"

#include "dialog_accounts.h"
#include "dialog_script.h"
#include "forms/small_dialogs.h"
#include "session.h"
#include "support/accessible_action.h"
#include "support/account_builder.h"
#include "support/scripted_prompt.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Control;
using testing::Date;
using testing::Money;

// Starts the tests from the same account with today fixed at 3/7/1994, so the expected texts do
// not depend on the real clock. Tests that need another selected date or another today overwrite
// it before Show.
struct SelectDateTest : testing::DialogTest {
    SelectDateTest() {
        testing::Install(session, testing::SelectDateAccount());
        session.SetToday(Date(3, 7, 1994));
    }

    static QLineEdit* Box(QDialog& d) { return Control<QLineEdit>(d, "SelectedDate"); }
    // Has to come before keys are sent to the box: the dialog opens with the box disabled, and
    // choosing this option enables it and gives it the focus.
    static void ChooseSelect(QDialog& d) {
        testing::Click(Control<QRadioButton>(d, "DateOption1"));
    }
    // The modifier matters for more than Ctrl: Qt::KeypadModifier is what tells keypad plus and
    // minus, which step the date, from the same characters on the main keyboard.
    static void Key(QDialog& d, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Box(d), key, mods);
    }
    static std::string Text(QDialog& d) { return Box(d)->text().toStdString(); }

    // True when the dialog was closed by OK; false after Cancel, Escape or reject, and also when
    // the step ends with the dialog still open. Queue the step first, since the controls can be
    // worked only while this call is running.
    bool Show() { return windows::ShowSelectDate(session, nullptr); }
};

// The selected date is set to 5/5/1990, away from today, so the text 3/07/1994 proves that the
// dialog opens on today and not on the earlier selection. Neither option is checked at first,
// which is why the box and both labels are disabled.
TEST_F(SelectDateTest, OpensWithTodayAndTheEntryDisabled) {
    session.selection.Date = Date(5, 5, 1990);
    script.Then([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SelectDate");
        EXPECT_EQ(d.windowTitle(), "Select Date");
        EXPECT_EQ(Control<QGroupBox>(d, "SetDateFrame")->title(), "SetDate");
        auto* today = Control<QRadioButton>(d, "DateOption0");
        auto* select = Control<QRadioButton>(d, "DateOption1");
        EXPECT_EQ(today->text(), "&Today's Date");
        EXPECT_EQ(select->text(), "&Select Date");
        EXPECT_FALSE(today->isChecked());
        EXPECT_FALSE(select->isChecked());
        EXPECT_EQ(Text(d), "3/07/1994");
        EXPECT_FALSE(Box(d)->isEnabled());
        EXPECT_FALSE(Control<QLabel>(d, "DateLabel")->isEnabled());
        EXPECT_FALSE(Control<QLabel>(d, "InstrLabel")->isEnabled());
        EXPECT_EQ(Control<QLabel>(d, "DateLabel")->buddy(), Box(d));
        EXPECT_EQ(Control<QLabel>(d, "InstrLabel")->text(),
                  "Type a date, or press +/- on the Numeric Keypad, PgUp/PgDn or "
                  "Ctrl+PgUp/Ctrl+PgDn to change the date.");
        const char* buttons[][2] = {{"Button0", "&OK"}, {"Button1", "&Cancel"}, {"Button2", "&Help"}};
        for (auto [name, caption] : buttons) {
            auto* b = Control<QAbstractButton>(d, name);
            EXPECT_EQ(b->text(), caption);
            // The accessible name is the caption without its access-key mark, so "&OK" is read out
            // as "OK".
            EXPECT_EQ(b->accessibleName(), QString(caption).remove('&'));
        }
        EXPECT_EQ(Box(d)->accessibleName(), "Date");
        EXPECT_EQ(testing::FocusChain(today),
                  (std::vector<std::string>{"DateOption0", "DateOption1", "SelectedDate", "Button0",
                                            "Button1", "Button2"}));
        // Tab enters the options once; the arrow keys move between them.
        today->setFocus(Qt::TabFocusReason);
        QTest::keyClick(today, Qt::Key_Down);
        EXPECT_TRUE(select->hasFocus());
    });
    // The step presses no closing button, so this counts as not accepted: the selection keeps
    // 5/5/1990 and no status reaches the view.
    EXPECT_FALSE(Show());
    EXPECT_EQ(session.selection.Date, Date(5, 5, 1990));
    EXPECT_TRUE(view.statuses.empty());
}

TEST_F(SelectDateTest, KeypadAndPageKeysStepTheShownDate) {
    // The shown date moves as the core's steps move it.
    SelectDateState expected = OpenSelectDate(session.selection, session.startup.Today);
    // Advances the expected state by one key and returns the box text for it. It changes the state
    // on every call, so it must be called exactly once for each key sent to the dialog and in the
    // same order, or the two sides part.
    auto step = [&](SelectDateKey key, bool ctrl) {
        return SelectDateStep(expected, SelectDateStepDays(key, ctrl));
    };
    script.Then([&](QDialog& d) {
        ChooseSelect(d);
        EXPECT_TRUE(Box(d)->isEnabled());
        EXPECT_TRUE(Box(d)->hasFocus());
        EXPECT_TRUE(Control<QLabel>(d, "InstrLabel")->isEnabled());
        // Three presses take 3/7 to 3/10. The core's three steps follow in a loop of their own,
        // since the two sides are compared only after the third.
        for (int i = 0; i < 3; ++i) Key(d, Qt::Key_Plus, Qt::KeypadModifier);
        for (int i = 0; i < 3; ++i) step(SelectDateKey::KeypadPlus, false);
        EXPECT_EQ(Text(d), "3/10/1994");
        EXPECT_EQ(Text(d), SelectDateBoxText(expected));
        // PgUp goes back 28 days, not a calendar month; 3/10 lands on 2/10 because February 1994
        // has 28 days. Ctrl+PgDn then goes 365 days on to 2/10/1995, and Shift+PgDn a further 28
        // to 3/10/1995. The literal texts guard against an error that dialog and core might share.
        Key(d, Qt::Key_PageUp);
        EXPECT_EQ(Text(d), "2/10/1994");
        EXPECT_EQ(Text(d), step(SelectDateKey::PageUp, false));
        Key(d, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(Text(d), "2/10/1995");
        EXPECT_EQ(Text(d), step(SelectDateKey::PageDown, true));
        Key(d, Qt::Key_PageDown, Qt::ShiftModifier);  // Shift alone: 28 days
        EXPECT_EQ(Text(d), step(SelectDateKey::PageDown, false));
        Key(d, Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_EQ(Text(d), step(SelectDateKey::KeypadMinus, false));
        Key(d, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(Text(d), step(SelectDateKey::PageUp, true));
        // "+" and "-" of the main keyboard are characters the date rule discards.
        const std::string before = Text(d);
        Key(d, Qt::Key_Plus);
        Key(d, Qt::Key_Minus);
        EXPECT_EQ(Text(d), before);
        testing::Click(Control<QAbstractButton>(d, "Button0"));
    });
    EXPECT_TRUE(Show());
    // OK stores the date reached by stepping, although nothing was typed.
    EXPECT_EQ(session.selection.Date, expected.ShownDate);
}

// The range runs from 1/1/100 to 12/31/9999. A step that would cross an end is dropped whole
// instead of stopping at the end: 12/20/9999 plus 28 days would fall in the year 10000, so the box
// stays at 12/20/9999 and does not move to 12/31.
TEST_F(SelectDateTest, StepsBeyondTheYearsAreRefusedAndTheDateStays) {
    struct Case { DateSerial today; Qt::Key key; Qt::KeyboardModifiers mods; const char* shown; };
    const Case cases[] = {
        {Date(12, 31, 9999), Qt::Key_Plus, Qt::KeypadModifier, "12/31/9999"},
        {Date(12, 20, 9999), Qt::Key_PageDown, Qt::NoModifier, "12/20/9999"},
        {Date(6, 1, 9999), Qt::Key_PageDown, Qt::ControlModifier, "6/01/9999"},
        {Date(1, 1, 100), Qt::Key_Minus, Qt::KeypadModifier, "1/01/0100"},
        {Date(1, 20, 100), Qt::Key_PageUp, Qt::NoModifier, "1/20/0100"},
    };
    view.priceBoxFilled = false;  // 10 % a year for 8,000 years is beyond any price
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        session.SetToday(c.today);
        script.Then([&](QDialog& d) {
            ChooseSelect(d);
            Key(d, c.key, c.mods);
            EXPECT_EQ(Text(d), c.shown);
            testing::Click(Control<QAbstractButton>(d, "Button0"));
        });
        EXPECT_TRUE(Show());
        // OK still works after a refused step and takes the unchanged date, which shows that the
        // refusal left the dialog's state valid as well as its text.
        EXPECT_EQ(session.selection.Date, c.today);
    }
}

// Enter in the box stores the date in the session at once, before OK, and moves the focus to OK
// without closing the dialog. The typed text stays as typed, 7/1/1995, while a step rewrites it
// with a two-digit day, 7/02/1995.
TEST_F(SelectDateTest, EnterTakesAValidDateAndMovesToOk) {
    script.Then([&](QDialog& d) {
        ChooseSelect(d);
        // No selectAll is needed after choosing the option: the typed keys replace the shown
        // 3/07/1994, as the exact text checked below confirms.
        QTest::keyClicks(Box(d), "7/1/1995");
        Key(d, Qt::Key_Return);
        EXPECT_EQ(session.selection.Date, Date(7, 1, 1995));
        EXPECT_TRUE(Control<QAbstractButton>(d, "Button0")->hasFocus());
        EXPECT_EQ(Text(d), "7/1/1995");
        // A step starts from the date taken.
        Box(d)->setFocus();
        Key(d, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(Text(d), "7/02/1995");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(Show());
}

TEST_F(SelectDateTest, AnInvalidDateLeavesSelectedDateAsItWas) {
    // The answer has to be queued before Show, because the message comes up in the middle of the
    // step, while Enter is being handled.
    prompt.Answering(Answer::Ok);
    script.Then([&](QDialog& d) {
        ChooseSelect(d);
        QTest::keyClicks(Box(d), "2/30/1994");
        Key(d, Qt::Key_Return);
        EXPECT_EQ(session.selection.Date, Date(3, 7, 1994));
        EXPECT_TRUE(Box(d)->hasFocus());
        // The part at fault is selected, so the user can retype just that: February has no day 30,
        // hence "30" here, and "13" for a month of 13 in the next test.
        EXPECT_EQ(Box(d)->selectedText(), "30");
        // The shown date is still the one before: a step starts from it.
        Key(d, Qt::Key_Plus, Qt::KeypadModifier);
        // The step counts from 3/7/1994, the last good date, and overwrites the rejected text;
        // 2/30/1994 has left no trace in the dialog's state.
        EXPECT_EQ(Text(d), "3/08/1994");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(Show());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "This date is invalid:  Day");
    EXPECT_EQ(prompt.shown[0].style, 48);
}

// Clicking OK moves the focus out of the box and also asks for acceptance, two occasions for
// checking the same date. The message must come up once, the dialog must stay, and the session
// must keep its date.
TEST_F(SelectDateTest, OkWithAnInvalidDateShowsTheMessageAndStays) {
    prompt.Answering(Answer::Ok);
    script.Then([&](QDialog& d) {
        ChooseSelect(d);
        QTest::keyClicks(Box(d), "13/1/1995");
        testing::Click(Control<QAbstractButton>(d, "Button0"));
        // Lets queued events run first, so that a late close, focus change or second message would
        // show in the checks that follow.
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Box(d)->hasFocus());
        EXPECT_EQ(Box(d)->selectedText(), "13");
    });
    EXPECT_FALSE(Show());
    // The step ends without closing the dialog, so its name in leftOpen confirms that OK really
    // was refused.
    EXPECT_EQ(script.leftOpen, std::vector<std::string>{"SelectDate"});
    ASSERT_EQ(prompt.shown.size(), 1u);  // once: leaving the box for OK asks nothing more
    EXPECT_EQ(prompt.shown[0].text, "This date is invalid:  Month");
    EXPECT_EQ(session.selection.Date, Date(3, 7, 1994));
    EXPECT_TRUE(view.statuses.empty());
}

// The same date goes through the dialog and through SelectDateOk on a second session, and the
// resulting figures must match. It runs with the price box filled and empty because that decides
// whether OK works out a new price.
TEST_F(SelectDateTest, OkBringsTheRatesAndThePriceUpToDateAsTheCoreDoes) {
    for (const bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "price box filled" : "price box empty");
        // The previous round's OK changed the selection and the rates, so the account is installed
        // afresh; the recorded statuses are cleared for the same reason.
        testing::Install(session, testing::SelectDateAccount());
        view.priceBoxFilled = filled;
        view.statuses.clear();
        // The same OK, made by the core on a copy of the account.
        testing::ScriptedPrompt quiet;
        // The reference has its own prompt, so nothing it might ask can mix with the fixture's
        // prompt.
        Session reference(quiet);
        testing::Install(reference, testing::SelectDateAccount());
        reference.SetToday(session.startup.Today);
        SelectDateState refState = OpenSelectDate(reference.selection, reference.startup.Today);
        MainFigures refFigures;
        ASSERT_TRUE(SelectDateOk(reference, refState, "7/1/1996", filled, refFigures));

        script.Then([&](QDialog& d) {
            ChooseSelect(d);
            QTest::keyClicks(Box(d), "7/1/1996");
            testing::Click(Control<QAbstractButton>(d, "Button0"));
        });
        EXPECT_TRUE(Show());
        const Account& a = session.account;
        const Selection& sel = session.selection;
        EXPECT_EQ(sel.Date, Date(7, 1, 1996));
        EXPECT_EQ(FormatDate(sel.Date), FormatDate(reference.selection.Date));
        EXPECT_EQ(sel.Price, reference.selection.Price);
        EXPECT_EQ(a.CurTaxTrans, reference.account.CurTaxTrans);
        // Equality alone would also hold if neither side had worked out anything, so the value
        // must differ from zero too.
        EXPECT_NE(a.CurTaxTrans, 0);
        EXPECT_EQ(a.CurrentRates.FedWithheld, reference.account.CurrentRates.FedWithheld);
        // With the box filled the price must move away from 100; with it empty it must still be
        // 100.
        EXPECT_EQ(filled, sel.Price != Money(100));
        EXPECT_EQ(view.statuses, std::vector<int>{2});
    }
}

TEST_F(SelectDateTest, TodaysDateAfterSteppingSelectsToday) {
    // A selected date other than today, so the final check can pass only if OK wrote today's date.
    session.selection.Date = Date(1, 1, 1990);
    script.Then([&](QDialog& d) {
        ChooseSelect(d);
        // Moves the shown date off today first; going back to the first option must discard that
        // step and disable the box again.
        Key(d, Qt::Key_PageDown);
        testing::Click(Control<QRadioButton>(d, "DateOption0"));
        EXPECT_EQ(Text(d), "03/07/1994");
        EXPECT_FALSE(Box(d)->isEnabled());
        EXPECT_FALSE(Control<QRadioButton>(d, "DateOption1")->isChecked());
        // Alt+O presses OK.
        QTest::keyClick(Control<QRadioButton>(d, "DateOption0"), Qt::Key_O, Qt::AltModifier);
        // Qt answers a button's access key with an animated click, which ends a moment later, so
        // the test waits for the dialog to close instead of checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000));
    });
    EXPECT_TRUE(Show());
    EXPECT_EQ(session.selection.Date, session.startup.Today);
}

TEST_F(SelectDateTest, AccessKeysReachTheControls) {
    script.Then([&](QDialog& d) {
        QTest::keyClick(&d, Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Box(d)->isEnabled(); }, 2000));
        // Takes the focus away from the box, so that Alt+D has something to prove. That key
        // belongs to the date label, which passes the focus to its buddy at once; Alt+S and Alt+C
        // work buttons and need the wait.
        Control<QWidget>(d, "Button1")->setFocus();
        QTest::keyClick(&d, Qt::Key_D, Qt::AltModifier);
        EXPECT_TRUE(Box(d)->hasFocus());
        QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000));
    });
    EXPECT_FALSE(Show());
}

// Assistive tools trigger an option without mouse events, so the enabling, the focus and the
// return to today must not depend on a real click. The PgDn in between makes the last text check
// meaningful.
TEST_F(SelectDateTest, AScreenReadersActionOnAnOptionDoesWhatAClickDoes) {
    using testing::DoAccessibleAction;
    script.Then([&](QDialog& d) {
        DoAccessibleAction(Control<QRadioButton>(d, "DateOption1"));
        EXPECT_TRUE(Box(d)->isEnabled());
        EXPECT_TRUE(Box(d)->hasFocus());
        Key(d, Qt::Key_PageDown);
        DoAccessibleAction(Control<QRadioButton>(d, "DateOption0"));
        EXPECT_EQ(Text(d), "03/07/1994");
        EXPECT_FALSE(Box(d)->isEnabled());
        d.reject();
    });
    EXPECT_FALSE(Show());
}

TEST_F(SelectDateTest, EnterPressesOnlyTheButtonThatHasTheFocus) {
    script.Then([&](QDialog& d) {
        auto* today = Control<QRadioButton>(d, "DateOption0");
        testing::Click(today);
        QTest::keyClick(today, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        // QDialog passes Enter to its default button. OK must not be one, or Enter on an option
        // would accept the dialog; it reacts to Enter once it has the focus itself.
        EXPECT_FALSE(Control<QPushButton>(d, "Button0")->isDefault());
        auto* ok = Control<QPushButton>(d, "Button0");
        ok->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(Show());
}

TEST_F(SelectDateTest, LeavingTheBoxChecksItExceptForCancel) {
    prompt.Answering(Answer::Ok);
    script.Then([&](QDialog& d) {
        ChooseSelect(d);
        QTest::keyClicks(Box(d), "4/31/1995");
        QTest::keyClick(Box(d), Qt::Key_Tab);
        QCoreApplication::processEvents();
        // An ASSERT inside the step returns from the lambda alone; the code after Show still runs.
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "This date is invalid:  Day");
        EXPECT_TRUE(Box(d)->hasFocus());
        EXPECT_EQ(Box(d)->selectedText(), "31");
        // A valid date is taken on leaving.
        Box(d)->selectAll();
        QTest::keyClicks(Box(d), "4/30/1995");
        QTest::keyClick(Box(d), Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(session.selection.Date, Date(4, 30, 1995));
        // Clicking Cancel from a bad date asks nothing.
        Box(d)->setFocus();
        Box(d)->selectAll();
        QTest::keyClicks(Box(d), "99/99/1995");
        testing::Click(Control<QAbstractButton>(d, "Button1"));
    });
    EXPECT_FALSE(Show());
    // Still the one message from 4/31: neither the valid date nor Cancel with 99/99/1995 in the
    // box asked anything. Cancel also undoes the 4/30/1995 stored on leaving the box and brings
    // back 3/7/1994.
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(session.selection.Date, Date(3, 7, 1994));
}

TEST_F(SelectDateTest, PastingObeysTheDateRule) {
    script.Then([&](QDialog& d) {
        ChooseSelect(d);
        // Starts from an empty box, so a refused paste shows as an empty text. A paste is taken or
        // refused as a whole: "12/a/1994" does not turn into "12//1994".
        Box(d)->clear();
        QApplication::clipboard()->setText("12/a/1994");
        Box(d)->paste();
        EXPECT_EQ(Text(d), "");
        QApplication::clipboard()->setText("07/04/1995");  // a date never starts with 0
        Box(d)->paste();
        EXPECT_EQ(Text(d), "");
        QApplication::clipboard()->setText("7/4/1995");
        Box(d)->paste();
        EXPECT_EQ(Text(d), "7/4/1995");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(Show());
}

}  // namespace
}  // namespace vestora
