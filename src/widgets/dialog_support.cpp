/*
 * Makes Enter click the focused push button through one event filter shared by the dialog's
 * buttons. Buttons are collected when EnterOnFocusedButton runs, so one added later gets no
 * filter.
 */
#include "widgets/dialog_support.h"

#include <QKeyEvent>
#include <QPushButton>

namespace vestora::widgets {

namespace {

class FocusedButtonEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
                    button->click();
                    // Ending the event here keeps the dialog from pressing its default button as
                    // well.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void EnterOnFocusedButton(QWidget* dialog, QPushButton* defaultButton) {
    auto* filter = new FocusedButtonEnter(dialog);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // In a dialog Qt makes an auto-default button the default when it takes the focus, which
        // would override defaultButton.
        button->setAutoDefault(false);
        button->setDefault(button == defaultButton);
        button->installEventFilter(filter);
    }
}

void SetWidthInCharacters(QWidget* widget, int chars) {
    widget->setMinimumWidth(widget->fontMetrics().averageCharWidth() * chars);
}

}  // namespace vestora::widgets
