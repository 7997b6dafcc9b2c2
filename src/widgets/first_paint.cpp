/*
 * Runs a piece of work once, after a widget's first paint. The hook watches the widget's events,
 * and at the first Paint it queues the work and deletes itself.
 */
#include "widgets/first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vestora::widgets {

namespace {

class FirstPaintHook : public QObject {
public:
    FirstPaintHook(QWidget& widget, std::function<void()> work)
        : QObject(&widget), widget_(&widget), work_(std::move(work)) {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint && work_) {
            widget_->removeEventFilter(this);
            // Queued, so that it runs after this paint has finished.
            QTimer::singleShot(0, widget_, std::move(work_));
            // A moved-from std::function has no specified state; clearing it makes the work_ test
            // above fail from now on.
            work_ = nullptr;
            deleteLater();
        }
        // The paint event must still reach the widget.
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<void()> work_;
};

}  // namespace

// The widget owns the hook, so one that is never painted takes the work with it, not run.
void AfterFirstPaint(QWidget& widget, std::function<void()> work) { new FirstPaintHook(widget, std::move(work)); }

}  // namespace vestora::widgets
