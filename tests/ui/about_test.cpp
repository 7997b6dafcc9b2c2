/*
 * Checks the About window's fixed texts, flags and icon, the ways it closes, and ProgramIcon with
 * and without a window icon set by the test. Each test builds its own window or icon, but the
 * application's window icon is shared by all of them and has to be put back.
 */
#include "widgets/print_box.h"
#include "windows/about.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vestora::windows {
namespace {

TEST(About, TitleVersionTextAndIcon) {
    About about;
    EXPECT_EQ(about.objectName(), "About");
    EXPECT_EQ(about.windowTitle(), "About...");
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    const auto& title = about.Title()->Lines().Lines;
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(title[0].Text, " Vestora");
    EXPECT_TRUE(title[0].Style.Italic);
    EXPECT_EQ(title[1].Text, std::string(34, ' ') + "Version 1.001");
    const auto& text = about.TextBox()->Lines().Lines;
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0].Text, "This program helps you track and manage employee non-qualified");
    EXPECT_EQ(text[3].Text, "legal and financial consequences of those transactions.");
    auto* icon = about.findChild<QLabel*>("IconBox");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_TRUE(about.Title()->accessibleName().contains("Version 1.001"));
}

TEST(About, EscapeAnywhereClosesIt) {
    About about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    // The key goes to the text box and not to the window, so the box must let Escape through. The
    // later rounds show the same object again, so closing must leave it usable.
    QTest::keyClick(about.TextBox(), Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    about.show();
    about.close();
    EXPECT_FALSE(about.isVisible());
}

TEST(About, TheIconIsTheProgramsWhenItHasOne) {
    // Kept to be restored below: the icon belongs to the whole application, and a red one left
    // behind would reach later tests in the same process.
    const QIcon before = QApplication::windowIcon();
    QPixmap red(64, 64);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    const QImage shown = ProgramIcon(33, 1).toImage();
    EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::red));
    QApplication::setWindowIcon(before);
    EXPECT_FALSE(ProgramIcon(33, 1).isNull());
}

}  // namespace
}  // namespace vestora::windows
