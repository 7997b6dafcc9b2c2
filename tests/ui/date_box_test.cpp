/*
 * Checks the key filter that turns a plain line edit into a date box. Keys and pasted text meet
 * the filter's character rule first; Enter then runs the session's date check, which either hands
 * the date to a callback and moves the focus on, or shows a message and selects the faulty part. A
 * last test covers the selecting helper by itself.
 */
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "support/scripted_prompt.h"
#include "session.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vestora {
namespace {

// The prompt is declared before the session because the session is constructed with it, and
// members are built in order of declaration. Both line edits belong to the window.
struct DateBoxFixture : ::testing::Test {
    DateBoxFixture() : session(prompt) {
        auto* layout = new QVBoxLayout(&window);
        box = new QLineEdit(&window);
        next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        new widgets::DateKeyFilterObject(box, next, windows::DateCheckOf(session),
                                         [this](DateSerial d) { accepted = d; });
        // A widget reports focus only in the active window, so the window is shown and activated
        // before any test sends keys.
        window.show();
        box->setFocus();
        QApplication::setActiveWindow(&window);
    }
    testing::ScriptedPrompt prompt;
    Session session;
    QWidget window;
    QLineEdit* box;
    QLineEdit* next;
    // Stays 0 until the filter accepts a date, which is how a refused one is recognised.
    DateSerial accepted = 0;
};

TEST_F(DateBoxFixture, FiltersKeysAndRefusesLeadingZero) {
    QTest::keyClicks(box, "0");
    EXPECT_EQ(box->text(), "");
    // The zero in 10 is kept because it doesn't lead; the '.', ':' and 'a' are dropped one by one.
    QTest::keyClicks(box, "10/5.:a/1993");
    EXPECT_EQ(box->text(), "10/5/1993");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "10/5/199");
}

TEST_F(DateBoxFixture, EnterWithAValidDateMovesOn) {
    QTest::keyClicks(box, "2/29/1996");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(accepted, DateSerialFromYMD(1996, 2, 29));
    EXPECT_TRUE(next->hasFocus());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(DateBoxFixture, EnterWithABadDaySelectsIt) {
    prompt.Answering(Answer::Ok);
    // April has 30 days, so the day is at fault and only "31" is selected for retyping.
    QTest::keyClicks(box, "4/31/1993");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "This date is invalid:  Day");
    EXPECT_EQ(prompt.shown[0].style, 48);
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), "31");
}

TEST_F(DateBoxFixture, TabLeavesTheBox) {
    QTest::keyClicks(box, "1/2/1993");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
    // The text stays as typed and is not padded to 01/02/1993.
    EXPECT_EQ(box->text(), "1/2/1993");
}

// Unlike typing, where a bad key is dropped singly, a paste is taken whole or not at all: one
// dash, leading zero, line break or fraction sign leaves the box empty.
TEST_F(DateBoxFixture, PastingAndDroppingObeyTheKeyRule) {
    struct Case { const char* pasted; const char* shown; };
    const Case cases[] = {
        {"1/2/1993", "1/2/1993"},
        {"1-2-1993", ""},
        {"01/2/1993", ""},
        {"1/2/1993\n", ""},
        {"\u00BD/2/1993", ""},
    };
    for (const Case& c : cases) {
        box->clear();
        box->insert(QString::fromUtf8(c.pasted));  // what paste and drop do with their text
        EXPECT_EQ(box->text().toStdString(), c.shown) << c.pasted;
    }
}

TEST(SelectField, FirstThirtyCharacters) {
    QLineEdit box;
    box.setText(QString(40, QLatin1Char('x')));
    widgets::SelectField(&box);
    EXPECT_EQ(box.selectedText().size(), 30);
}

}  // namespace
}  // namespace vestora
