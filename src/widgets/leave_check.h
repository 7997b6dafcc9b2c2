// The check a box runs when the person leaves it (Tab, a click elsewhere in
// the window), except for the control that cancels. It runs once the focus
// has moved, never while its own message is up, and not at all when the
// window has closed meanwhile or the box has been disabled.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;
class QWidget;

namespace vestora::widgets {

class LeaveCheck : public QObject {
    Q_OBJECT
public:
    LeaveCheck(QLineEdit* box, QWidget* except, std::function<void()> check);

    // Drops a check that is waiting: the caller has just checked the box itself.
    void Drop() { pending_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run();

    QLineEdit* box_;
    QPointer<QWidget> except_;
    std::function<void()> check_;
    bool pending_ = false;
    bool running_ = false;
};

}  // namespace vestora::widgets
