/*
 * Clicks and types through a three-page start message and checks which print boxes each page
 * shows, what they hold and how the dialog ends. Box 0 belongs to page 1, boxes 1 to 3 to page 2
 * and box 4 to page 3. One button moves the pages on, so a test reaches a later page only by
 * working forward from page 1. Printed text is compared with the caption table, and the dividing
 * line is judged from a grabbed picture of the window.
 */
#include "model/captions.h"
#include "widgets/print_box.h"
#include "windows/first_message.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora::windows {
namespace {

QString Text(int caption) { return QString::fromStdString(CaptionText(caption)); }

// Whether a printed page holds the caption, its words in order across the wrapped lines.
bool Holds(widgets::PrintBox* box, int caption) {
    // simplified() turns every run of white space, line breaks included, into one blank, so a
    // caption wrapped over two lines still matches.
    const QString printed = box->PrintedText().simplified();
    // An empty caption is contained in any text, so this tells something only about captions that
    // have words.
    return printed.contains(Text(caption).simplified());
}

bool LineShows(FirstMessage& window) {
    const QImage image = window.grab().toImage();
    const QRect line = window.DividingLine();
    // The rectangle is in logical pixels and the image in device pixels: at a ratio of 2, the
    // point (100, 40) is read at (200, 80).
    const QColor colour = image.pixelColor(line.center() * window.devicePixelRatioF());
    // Lightness runs from 0 to 255, so a value under 128 is a dark pixel.
    return colour.lightness() < 128;
}

TEST(FirstMessage, ThreePagesInOrderThenItCloses) {
    FirstMessage window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Starting Out with the Vestora");
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    auto* button = window.findChild<QPushButton*>("Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Continue");

    EXPECT_EQ(window.Page(), 1);
    EXPECT_TRUE(window.Instructions(0)->isVisible());
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(window.Instructions(i)->isVisible()) << i;
    for (int caption = 50; caption <= 59; ++caption) EXPECT_TRUE(Holds(window.Instructions(0), caption)) << caption;
    EXPECT_FALSE(LineShows(window));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window.Page(), 2);
    EXPECT_FALSE(window.Instructions(0)->isVisible());
    EXPECT_FALSE(window.Instructions(0)->isEnabled());
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(window.Instructions(i)->isVisible()) << i;
    EXPECT_TRUE(Holds(window.Instructions(1), 26));
    for (int caption : {39, 27, 28, 29, 30, 31, 32, 43}) EXPECT_TRUE(Holds(window.Instructions(2), caption)) << caption;
    for (int caption : {40, 33, 34, 35, 36, 41, 37, 38})
        EXPECT_TRUE(Holds(window.Instructions(3), caption)) << caption;
    EXPECT_TRUE(LineShows(window));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window.Page(), 3);
    for (int i = 0; i <= 3; ++i) EXPECT_FALSE(window.Instructions(i)->isVisible()) << i;
    EXPECT_TRUE(window.Instructions(4)->isVisible());
    EXPECT_TRUE(Holds(window.Instructions(4), 48));
    EXPECT_FALSE(LineShows(window)) << "the dividing line is gone on page 3";
    EXPECT_TRUE(window.isVisible());

    // The third click finds no further page and ends the dialog with Accepted.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST(FirstMessage, NothingButContinueOnPage3ClosesIt) {
    FirstMessage window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* button = window.findChild<QPushButton*>("Button");
    for (int page = 1; page <= 3; ++page) {
        // Three ways of leaving are tried on each page, and neither the window nor the page number
        // may change.
        QTest::keyClick(&window, Qt::Key_Escape);
        window.close();
        window.reject();
        EXPECT_TRUE(window.isVisible()) << page;
        EXPECT_EQ(window.Page(), page);
        // Space presses the button: the first two presses turn the page, the third closes the
        // window from page 3.
        QTest::keyClick(button, Qt::Key_Space);
    }
    EXPECT_FALSE(window.isVisible());
}

TEST(FirstMessage, TheStylesOfThePages) {
    FirstMessage window;
    const auto& page1 = window.Instructions(0)->Lines().Lines;
    ASSERT_FALSE(page1.empty());
    const double scale = widgets::FontScale();
    EXPECT_TRUE(page1.front().Style.Bold);
    EXPECT_EQ(page1.front().Style.Colour, 0x00FF0000u);
    EXPECT_DOUBLE_EQ(page1.front().Style.PointSize, 9.75 * scale);
    EXPECT_FALSE(page1.back().Style.Bold);
    EXPECT_DOUBLE_EQ(page1.back().Style.PointSize, 8.25 * scale);
    // The nine numbered lines are indented by the TAB rule: four blanks.
    for (const PrintedLine& line : page1) {
        if (line.Text.find("1.  Description") != std::string::npos) {
            // rfind with position 0 can match only at the very start of the line.
            EXPECT_EQ(line.Text.rfind("    1.", 0), 0u);
        }
    }
    QTest::mouseClick(window.findChild<QPushButton*>("Button"), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QPushButton*>("Button"), Qt::LeftButton);
    const auto& page3 = window.Instructions(4)->Lines().Lines;
    ASSERT_FALSE(page3.empty());
    EXPECT_TRUE(page3.front().Style.Bold);
    EXPECT_TRUE(page3.front().Style.Italic);
    EXPECT_DOUBLE_EQ(page3.front().Style.PointSize, 14 * scale);
}

// Every page's lines stay inside their box and the box inside the window, at
// the usual font and at a large one.
void ExpectEveryPageFits(double pointSize) {
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end, after the inner block has destroyed the window.
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSizeF(pointSize);
    QApplication::setFont(font);
    {
        FirstMessage window;
        auto* button = window.findChild<QPushButton*>("Button");
        for (int page = 1; page <= 3; ++page) {
            // All five boxes are measured on each page, those hidden at the time included.
            for (int i = 0; i <= 4; ++i) {
                const widgets::PrintBox* box = window.Instructions(i);
                EXPECT_LE(box->Lines().CurrentY, box->height() + 1) << "box " << i << " at " << pointSize;
                EXPECT_LE(box->geometry().bottom(), window.height()) << "box " << i << " at " << pointSize;
            }
            // A click on page 3 would close the window before the button is measured.
            if (page < 3) QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_LE(button->geometry().bottom(), window.height());
    }
    QApplication::setFont(before);
}

TEST(FirstMessage, EveryPageFitsAtTheUsualFontAndALargerOne) {
    ExpectEveryPageFits(QApplication::font().pointSizeF());
    ExpectEveryPageFits(14);
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(14);
    QApplication::setFont(larger);
    EXPECT_GT(FirstMessage().width(), 491) << "the window grows with the font";
    QApplication::setFont(before);
}

}  // namespace
}  // namespace vestora::windows
