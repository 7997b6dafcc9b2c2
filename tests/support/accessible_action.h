// A screen reader's action on a control: the first action its accessibility
// interface offers (Toggle for an option button, Press for a button), as
// assistive technology does it, then the events it sets off.
#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace vestora::testing {

inline void DoAccessibleAction(QWidget* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    const QStringList actions = a->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    a->actionInterface()->doAction(actions.front());
    QApplication::processEvents();
}

}  // namespace vestora::testing
