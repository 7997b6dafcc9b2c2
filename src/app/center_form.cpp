#include "app/center_form.h"

#include "app/wait_cursor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vestora::app {

void CenterForm(QWidget& window) {
    const WaitCursor busy;
    window.adjustSize();
    // The screen the window belongs to: its owner's, else its own.
    const QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    // Centred across, and a little above the middle, where the eye falls.
    QRect frame(QPoint(0, 0), window.frameGeometry().size());
    frame.moveLeft(area.left() + (area.width() - frame.width()) / 2);
    frame.moveTop(area.top() + static_cast<int>(area.height() * 0.85 / 2) - frame.height() / 2);
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    window.move(frame.topLeft());
}

}  // namespace vestora::app
