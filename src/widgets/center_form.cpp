#include "widgets/center_form.h"

#include "widgets/wait_cursor.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vestora::widgets {

void CenterForm(QWidget& window) {
    const WaitCursor busy;
    window.adjustSize();
    // adjustSize keeps a window within two thirds of the screen; below its
    // layout's least size the boxes would be squeezed and cut.
    if (const QSize least = window.minimumSizeHint(); least.isValid()) window.resize(window.size().expandedTo(least));
    // A label that wraps at the width given may need more lines than the
    // least size counted.
    if (const QLayout* layout = window.layout(); layout && layout->hasHeightForWidth())
        window.resize(window.width(), std::max(window.height(), layout->totalHeightForWidth(window.width())));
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

}  // namespace vestora::widgets
