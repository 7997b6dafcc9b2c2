#include "widgets/center_form.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vestora {
namespace {

// Across the middle of the screen, its top at 0.85 of half the screen's
// height less half its own, whether or not it has an owner.
void ExpectPlacedOnScreen(const QWidget& window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_LE(std::abs(frame.left() - (area.left() + (area.width() - frame.width()) / 2)), 1);
    EXPECT_LE(std::abs(frame.top() - (area.top() + static_cast<int>(area.height() * 0.85 / 2) - frame.height() / 2)), 1);
}

TEST(CenterForm, AcrossTheScreenAndAboveItsMiddle) {
    QMainWindow owner;
    owner.setGeometry(100, 80, 500, 400);
    owner.show();
    QDialog dialog(&owner);
    dialog.resize(200, 100);
    widgets::CenterForm(dialog);
    ExpectPlacedOnScreen(dialog);

    QDialog alone;
    alone.resize(200, 100);
    widgets::CenterForm(alone);
    ExpectPlacedOnScreen(alone);
}

TEST(CenterForm, StaysOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow owner;
    owner.setGeometry(area.right() - 50, area.bottom() - 50, 300, 300);
    owner.show();
    QDialog dialog(&owner);
    dialog.setMinimumSize(240, 160);
    widgets::CenterForm(dialog);
    // A hidden window's frame is not known yet: allow the platform's margin.
    EXPECT_TRUE(area.adjusted(-2, -2, 2, 2).contains(dialog.frameGeometry()))
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
}

}  // namespace
}  // namespace vestora
