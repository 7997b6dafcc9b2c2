/*
 * An event filter on the box notices the loss of focus and queues Run, which looks at where the
 * focus has landed before it calls the check.
 */
#include "widgets/leave_check.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMetaObject>

namespace vestora::widgets {

LeaveCheck::LeaveCheck(QLineEdit* box, QWidget* except, std::function<void()> check)
    : QObject(box), box_(box), except_(except), check_(std::move(check)) {
    box->installEventFilter(this);
}

bool LeaveCheck::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::FocusOut && !running_) {
        // Switching to another window or opening a menu is not leaving the box.
        switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::MouseFocusReason:
            case Qt::ShortcutFocusReason:
            case Qt::OtherFocusReason:
                // While a check is waiting, a further loss of focus queues nothing more.
                if (!pending_) {
                    pending_ = true;
                    QMetaObject::invokeMethod(this, &LeaveCheck::Run, Qt::QueuedConnection);
                }
                break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LeaveCheck::Run() {
    // Drop cannot recall a call already queued, so that call still arrives here and must do
    // nothing.
    if (!pending_) return;
    pending_ = false;
    QWidget* now = QApplication::focusWidget();
    if (!box_->window()->isVisible() || !box_->isEnabled() || now == box_) return;
    // The null test matters: except_ may be null as well, and no focus at all would then count as
    // the excepted control.
    if (now != nullptr && now == except_) return;
    // A message shown by the check can take the focus from the box; the filter ignores that while
    // running_ is set.
    running_ = true;
    check_();
    running_ = false;
}

}  // namespace vestora::widgets
