#include "app/center_form.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vestora {
namespace {

TEST(CenterForm, MiddleOfTheOwnerWindow) {
    QMainWindow owner;
    owner.setGeometry(100, 80, 500, 400);
    owner.show();
    QDialog dialog(&owner);
    dialog.resize(200, 100);
    app::CenterForm(dialog);
    const QPoint centre = dialog.frameGeometry().center();
    const QPoint expected = owner.frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - expected.x()), 1);
    EXPECT_LE(std::abs(centre.y() - expected.y()), 1);
}

TEST(CenterForm, MiddleOfTheScreenWithoutAnOwner) {
    QDialog dialog;
    dialog.resize(200, 100);
    app::CenterForm(dialog);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - area.center().y()), 1);
}

TEST(CenterForm, StaysOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow owner;
    owner.setGeometry(area.right() - 50, area.bottom() - 50, 300, 300);
    owner.show();
    QDialog dialog(&owner);
    dialog.setMinimumSize(240, 160);
    app::CenterForm(dialog);
    // A hidden window's frame is not known yet: allow the platform's margin.
    EXPECT_TRUE(area.adjusted(-2, -2, 2, 2).contains(dialog.frameGeometry()))
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
}

}  // namespace
}  // namespace vestora
