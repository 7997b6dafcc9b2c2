// The price box alone, given a rule of its own: it obeys the rule it is
// given for typing, pasting and the key that applies, and nothing else.
#include "widgets/price_box.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora {
namespace {

// Digits only; Enter applies; a comma is taken as it is.
widgets::PriceRules DigitRules() {
    return {
        [](char32_t c) {
            if (c == U'\r') return widgets::PriceKey::Apply;
            if ((c >= U'0' && c <= U'9') || c == U',' || c == U'\b') return widgets::PriceKey::Take;
            return widgets::PriceKey::Discard;
        },
        [](const QString& text) {
            QString kept;
            for (const QChar c : text)
                if (c.isDigit() || c == QLatin1Char(',')) kept += c;
            return kept;
        },
    };
}

struct PriceBoxAlone : ::testing::Test {
    PriceBoxAlone() {
        box.SetRules(DigitRules());
        box.show();
        QApplication::setActiveWindow(&box);
        box.setFocus();
    }
    widgets::PriceBox box;
};

TEST_F(PriceBoxAlone, TypingKeepsWhatTheRuleTakes) {
    QTest::keyClicks(&box, "1a2.3,4");
    EXPECT_EQ(box.text(), "123,4");
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), "123,");
}

TEST_F(PriceBoxAlone, PastingKeepsWhatTypingWouldHaveKept) {
    QTest::keyClicks(&box, "9");
    QApplication::clipboard()->setText(QStringLiteral("x1.5y"));
    box.paste();
    EXPECT_EQ(box.text(), "915");
    EXPECT_EQ(box.cursorPosition(), 3);
}

TEST_F(PriceBoxAlone, TheApplyingKeyIsReportedAndNotTyped) {
    QSignalSpy entered(&box, &widgets::PriceBox::enterPressed);
    QTest::keyClicks(&box, "7");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(box.text(), "7");
}

}  // namespace
}  // namespace vestora
