/*
 * Drives the Stock Growth Rate dialog through its widgets and checks the rate's display, the
 * questions about unusual rates and the effect of OK on the session. The box holds percent while
 * the session holds a fraction, so 12.5 in the box is 0.125 in the selection. A test queues prompt
 * answers and a step, then calls Show, which runs the dialog and the step in it. The rate can be
 * checked on Enter, on leaving the box and on OK; these tests fix when a question is asked, when
 * it is not repeated, and that the session changes on OK alone.
 */
#include "windows/set_growth.h"

#include "dialog_accounts.h"
#include "dialog_script.h"
#include "forms/small_dialogs.h"
#include "session.h"
#include "support/account_builder.h"
#include "support/scripted_prompt.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <optional>

namespace vestora {
namespace {

using testing::Click;
using testing::Control;
using testing::Date;
using testing::Money;

// The account starts with a growth rate of 0 and a price of 100, the values that later tests
// compare with to see whether OK did anything.
struct SetGrowthTest : testing::DialogTest {
    SetGrowthTest() { testing::Install(session, testing::SetGrowthAccount(0)); }

    static QLineEdit* Box(QDialog& d) { return Control<QLineEdit>(d, "GrowthRate"); }
    static QAbstractButton* Ok(QDialog& d) { return Control<QAbstractButton>(d, "Button0"); }
    // Selects the old text first so that the new rate replaces it; without that the keys could be
    // added to a rate already shown.
    static void Type(QDialog& d, const char* text) {
        Box(d)->selectAll();
        QTest::keyClicks(Box(d), text);
    }
    bool Show() { return windows::ShowSetGrowth(session, nullptr); }
};

TEST_F(SetGrowthTest, OpensWithTheRateInPercent) {
    // A fraction of 0.1 shows as "10" and -0.055 as "-5.5", without the small rounding errors of
    // float. A zero rate shows as an empty box, not as "0".
    struct Case { float rate; const char* shown; };
    for (const Case& c : {Case{0.1f, "10"}, Case{0, ""}, Case{-0.055f, "-5.5"}}) {
        SCOPED_TRACE(c.shown);
        session.selection.GrowthRate = c.rate;
        script.Then([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), "SetGrowth");
            EXPECT_EQ(d.windowTitle(), "Stock Growth Rate");
            EXPECT_EQ(Box(d)->text().toStdString(), c.shown);
            EXPECT_EQ(Box(d)->text().toStdString(), GrowthBoxText(session.selection));
            EXPECT_EQ(Control<QLabel>(d, "InfoLabel")->text(),
                      "Sets the stock price growth rate in percent.");
            EXPECT_EQ(Control<QLabel>(d, "Label1")->text(), "&Rate:");
            EXPECT_EQ(Control<QLabel>(d, "Label1")->buddy(), Box(d));
            EXPECT_EQ(Box(d)->accessibleName(), "Rate");
            EXPECT_TRUE(Box(d)->hasFocus());
            EXPECT_EQ(testing::FocusChain(Box(d)),
                      (std::vector<std::string>{"GrowthRate", "Button0", "Button1", "Button2"}));
            // The buttons stand side by side.
            EXPECT_EQ(Ok(d)->y(), Control<QWidget>(d, "Button2")->y());
            QTest::keyClick(Box(d), Qt::Key_Escape);
        });
        EXPECT_FALSE(Show());
    }
}

// Enter checks the rate without storing it. If the rate passes, the focus goes to OK; if not, it
// stays in the box with the whole text selected for retyping.
TEST_F(SetGrowthTest, EnterRunsTheChecks) {
    struct Case {
        const char* typed;
        // Left empty where no prompt is expected, so that no unused answer stays queued for the
        // following case.
        std::optional<Answer> answer;
        const char* message;  // "" for none
        int style;
        bool okFocused;       // the checks passed
    };
    // The cases cover the sides of the rule: above 100 and from 0 to below 1 ask Yes or No, -5
    // passes without a question although it is below 1, and -100 is refused outright, with nothing
    // but Ok to answer.
    const Case cases[] = {
        {"150", Answer::Yes, "Do you want a growth rate greater than 100%?\r150%", 36, true},
        {"150", Answer::No, "Do you want a growth rate greater than 100%?\r150%", 36, false},
        {"0", Answer::Yes, "Do you want a growth rate less than 1%?\r0%", 36, true},
        {"0.5", Answer::No, "Do you want a growth rate less than 1%?\r0.5%", 36, false},
        {"-5", std::nullopt, "", 0, true},
        {"-100", Answer::Ok,
         "Cannot have a negative growth rate greater than or equal to 100%.\r-100%", 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The prompt keeps its record across the loop, and the check below expects one message per
        // case, so the record is emptied each time.
        prompt.shown.clear();
        if (c.answer) prompt.Answering(*c.answer);
        script.Then([&](QDialog& d) {
            Type(d, c.typed);
            QTest::keyClick(Box(d), Qt::Key_Return);
            EXPECT_EQ(Ok(d)->hasFocus(), c.okFocused);
            if (!c.okFocused) {
                EXPECT_TRUE(Box(d)->hasFocus());
                EXPECT_EQ(Box(d)->selectedText().toStdString(), c.typed);
            }
            EXPECT_TRUE(d.isVisible());
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_FALSE(Show());
        if (*c.message) {
            ASSERT_EQ(prompt.shown.size(), 1u);
            EXPECT_EQ(prompt.shown[0].text, c.message);
            EXPECT_EQ(prompt.shown[0].style, c.style);
            EXPECT_EQ(prompt.shown[0].title, "VESTORA");
        } else {
            EXPECT_TRUE(prompt.shown.empty());
        }
        // Nothing changes before OK.
        EXPECT_EQ(session.selection.GrowthRate, 0);
    }
}

// Compares the dialog's OK with SetGrowthOk run on a second session with the same account. Both
// kinds of main window get the same rate and price; they differ in the view, which receives a
// status only when the menus are active.
TEST_F(SetGrowthTest, OkSetsTheRateAndProjectsAsTheCoreDoes) {
    for (const bool menus : {true, false}) {
        SCOPED_TRACE(menus ? "menu-and-button window" : "task-statement window");
        testing::Install(session, testing::SetGrowthAccount(0));
        session.startup.MenusActive = menus;
        view.statuses.clear();
        testing::ScriptedPrompt quiet;
        Session reference(quiet);
        testing::Install(reference, testing::SetGrowthAccount(0));
        MainFigures figures;
        ASSERT_TRUE(SetGrowthOk(reference, "12.5", menus, figures));

        script.Then([&](QDialog& d) {
            Type(d, "12.5");
            Click(Ok(d));
        });
        EXPECT_TRUE(Show());
        EXPECT_EQ(session.selection.GrowthRate, reference.selection.GrowthRate);
        EXPECT_EQ(session.selection.Price, reference.selection.Price);
        // Matching the reference would also hold if neither had projected a price, so the price
        // must have moved from 100 as well.
        EXPECT_NE(session.selection.Price, Money(100));
        EXPECT_EQ(view.statuses, menus ? std::vector<int>{2} : std::vector<int>{});
    }
}

// Clicking OK straight from the box must still ask about 150%. A No is not remembered as consent:
// the second click, with the text unchanged, asks the same question again, and the Yes then lets
// OK store 1.5.
TEST_F(SetGrowthTest, OkStraightFromTheBoxAsksTheQuestionsFirst) {
    const char* question = "Do you want a growth rate greater than 100%?\r150%";
    // Answers are used in the order queued: No for the first click, Yes for the second.
    prompt.Answering(Answer::No).Answering(Answer::Yes);
    script.Then([&](QDialog& d) {
        Type(d, "150");
        Click(Ok(d));
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.isVisible());  // No: the box is selected for a new rate
        EXPECT_TRUE(Box(d)->hasFocus());
        EXPECT_EQ(Box(d)->selectedText(), "150");
        Click(Ok(d));
    });
    EXPECT_TRUE(Show());
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[0].text, question);
    EXPECT_EQ(prompt.shown[1].text, question);
    EXPECT_EQ(session.selection.GrowthRate, 1.5f);
}

TEST_F(SetGrowthTest, AnAgreedRateIsNotAskedAgain) {
    // Opened with 0.5 %: OK keeps it without a question; so does OK after Enter's Yes.
    session.selection.GrowthRate = 0.005f;
    // 0.5% is below the 1% limit, yet no answer is queued here: a rate that was there on opening
    // and has not been edited is taken as agreed.
    script.Then([&](QDialog& d) { Click(Ok(d)); });
    EXPECT_TRUE(Show());
    prompt.Answering(Answer::Yes);
    script.Then([&](QDialog& d) {
        Type(d, "0.25");
        QTest::keyClick(Box(d), Qt::Key_Return);
        EXPECT_TRUE(Ok(d)->hasFocus());
        QTest::keyClick(Ok(d), Qt::Key_Return);
    });
    EXPECT_TRUE(Show());
    // One question for both runs together, the one Enter asked about 0.25. Had OK asked again
    // after the Yes, there would be two.
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(session.selection.GrowthRate, 0.0025f);
}

TEST_F(SetGrowthTest, OkRefusesMinusOneHundredAndStays) {
    prompt.Answering(Answer::Ok);
    script.Then([&](QDialog& d) {
        Type(d, "-100");
        // QAbstractButton::click() presses the button without moving the focus, so the box is not
        // left first. This shows that OK makes the check by itself and does not rely on the one
        // made on leaving the box.
        Ok(d)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Box(d)->selectedText(), "-100");
    });
    EXPECT_FALSE(Show());
    EXPECT_EQ(script.leftOpen, std::vector<std::string>{"SetGrowth"});
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text,
              "Cannot have a negative growth rate greater than or equal to 100%.\r-100%");
    EXPECT_EQ(session.selection.GrowthRate, 0);
    // The refusal comes before any projection: rate and price are as installed and the view got no
    // status.
    EXPECT_EQ(session.selection.Price, Money(100));
    EXPECT_TRUE(view.statuses.empty());
}

TEST_F(SetGrowthTest, LeavingTheBoxChecksItExceptForCancel) {
    prompt.Answering(Answer::No);
    script.Then([&](QDialog& d) {
        Type(d, "250");
        QTest::keyClick(Box(d), Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "Do you want a growth rate greater than 100%?\r250%");
        EXPECT_TRUE(Box(d)->hasFocus());
        // The refused 250 is still in the box, yet leaving it for Cancel must not ask again; the
        // count after Show stays at one.
        Click(Control<QAbstractButton>(d, "Button1"));
        QCoreApplication::processEvents();
    });
    EXPECT_FALSE(Show());
    EXPECT_EQ(prompt.shown.size(), 1u);
}

TEST_F(SetGrowthTest, TypingAndPastingObeyTheKeyRule) {
    script.Then([&](QDialog& d) {
        Box(d)->clear();
        // Typed keys are filtered one by one: letters, comma and percent sign drop out and "12.5"
        // remains. Pasted text is judged as a whole, so "12%" leaves the box empty instead of
        // giving "12", while "-7.25" is taken with its sign.
        QTest::keyClicks(Box(d), "1a2,b.5%x");
        EXPECT_EQ(Box(d)->text(), "12.5");
        Box(d)->clear();
        QApplication::clipboard()->setText("12%");
        Box(d)->paste();
        EXPECT_EQ(Box(d)->text(), "");
        QApplication::clipboard()->setText("-7.25");
        Box(d)->paste();
        EXPECT_EQ(Box(d)->text(), "-7.25");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(Show());
}

}  // namespace
}  // namespace vestora
