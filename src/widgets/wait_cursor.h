// The hourglass of the whole screen while the program is busy, put back on
// every path out of the scope that holds it.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace vestora::widgets {

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace vestora::widgets
