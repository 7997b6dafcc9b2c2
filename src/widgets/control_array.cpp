/*
 * Looks up buttons by name, so Button with count 3 gives Button0, Button1 and Button2 under the
 * ids 0 to 2.
 */
#include "widgets/control_array.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

namespace vestora::widgets {

QButtonGroup* ControlArray(QWidget* window, const QString& name, int count, bool exclusive) {
    auto* group = new QButtonGroup(window);
    group->setObjectName(name);
    group->setExclusive(exclusive);
    for (int i = 0; i < count; ++i) {
        auto* button = window->findChild<QAbstractButton*>(name + QString::number(i));
        // Where asserts are compiled out, a missing button just leaves its id unused.
        Q_ASSERT(button);
        if (button) group->addButton(button, i);
    }
    return group;
}

}  // namespace vestora::widgets
