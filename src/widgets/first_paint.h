// Work a window's first paint does not need (its icon, and what only a
// command uses) runs once that paint has finished, so that the window is on
// the screen sooner.
#pragma once

#include <functional>

class QWidget;

namespace vestora::widgets {

// Runs work once, from the event loop, after widget's first paint.
void AfterFirstPaint(QWidget& widget, std::function<void()> work);

}  // namespace vestora::widgets
