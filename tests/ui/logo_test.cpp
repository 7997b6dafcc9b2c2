/*
 * Checks the look of the Logo dialog and its timing: it ends by itself, as accepted, a set time
 * after its first paint. The timing tests pass a short time to the constructor and poll for the
 * result. One swaps in its own modal runner to watch the dialog during RunModal; that runner is
 * shared state and has to be set back to null.
 */
#include "widgets/run_modal.h"
#include "windows/logo.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora::windows {
namespace {

TEST(Logo, CyanFramelessModalWithThePicture) {
    Logo logo;
    EXPECT_EQ(logo.objectName(), "Logo");
    EXPECT_TRUE(logo.isModal());
    EXPECT_TRUE(logo.windowFlags().testFlag(Qt::FramelessWindowHint));
    // At 15 twips to the pixel, 5040 / 15 is 336 and 3180 / 15 is 212.
    EXPECT_EQ(logo.size(), QSize(336, 212));  // 5040 x 3180 twips
    EXPECT_EQ(logo.palette().color(QPalette::Window), QColor(0, 255, 255));
    auto* logos = logo.findChild<QLabel*>("Logos");
    ASSERT_NE(logos, nullptr);
    EXPECT_EQ(logos->size(), QSize(288, 96));
    EXPECT_FALSE(logos->pixmap().isNull());
    EXPECT_EQ(logos->x(), (336 - 288) / 2);
    EXPECT_EQ(logos->y(), 32);
    auto* disclaimer = logo.findChild<QLabel*>("Disclaimer1");
    ASSERT_NE(disclaimer, nullptr);
    EXPECT_EQ(disclaimer->text(), "");
    EXPECT_EQ(kLogoShownFor, std::chrono::milliseconds(1500));
}

TEST(Logo, TheTimeCountsFromTheFirstPaint) {
    using namespace std::chrono_literals;
    Logo logo(nullptr, 150ms);
    QTest::qWait(300);  // not shown yet: nothing counts
    EXPECT_FALSE(logo.Counting());
    QElapsedTimer painted;
    bool paintedOnce = false;
    int result = -1;
    widgets::SetModalRunner([&](QDialog& dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(QTest::qWaitFor([&] { return logo.Counting(); }, 1000));
        paintedOnce = true;
        painted.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 3000));
        return dialog.result();
    });
    result = widgets::RunModal(logo);
    // Reset before the ASSERT, which could leave the test early with a runner whose captured
    // locals are gone.
    widgets::SetModalRunner(nullptr);
    ASSERT_TRUE(paintedOnce);
    // The clock starts when polling notices the count, slightly after it began, so the limit is
    // below 150 ms.
    EXPECT_GE(painted.elapsed(), 100);
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST(Logo, NeitherEscapeNorCloseEndsIt) {
    using namespace std::chrono_literals;
    Logo logo(nullptr, 200ms);
    logo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&logo));
    QTest::keyClick(&logo, Qt::Key_Escape);
    logo.close();
    EXPECT_TRUE(logo.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logo.isVisible(); }, 3000));
}

}  // namespace
}  // namespace vestora::windows
