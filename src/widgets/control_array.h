// A control array of a designed window (Button(0) to Button(n-1)): the
// controls named Button0 ... in one QButtonGroup whose ids are the indexes.
#pragma once

#include <QString>

class QButtonGroup;
class QWidget;

namespace vestora::widgets {

// Groups the window's buttons named name + index for index 0 to count - 1.
// The group belongs to the window.
QButtonGroup* ControlArray(QWidget* window, const QString& name, int count, bool exclusive);

}  // namespace vestora::widgets
