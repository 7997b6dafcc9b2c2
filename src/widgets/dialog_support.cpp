/*
 * Settles how dialogs take Enter and Print and how wide their controls are. EnterOnFocusedButton
 * puts one shared event filter on a dialog's buttons, and PrintKeyPresses makes window shortcuts
 * from the keys DesktopKeys finds.
 */
#include "widgets/dialog_support.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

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
                    // Consumed, so the dialog does not also press its default button. A disabled
                    // button falls through to the usual handling.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void EnterOnFocusedButton(QWidget* dialog, QPushButton* defaultButton) {
    // The dialog owns the filter. Only buttons that exist now are covered, so call this after the
    // last one is added.
    auto* filter = new FocusedButtonEnter(dialog);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // An auto-default button would take over as the dialog's default when it gets the focus.
        button->setAutoDefault(false);
        button->setDefault(button == defaultButton);
        button->installEventFilter(filter);
    }
}

QList<QKeySequence> DesktopKeys(QKeySequence::StandardKey key, const char* usual) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    // The list is thus never empty, which keys.front() in PrintKeyPresses relies on.
    if (keys.isEmpty()) keys.append(QKeySequence(QString::fromLatin1(usual)));
    return keys;
}

void PrintKeyPresses(QWidget* window, QAbstractButton* button) {
    const QList<QKeySequence> keys = DesktopKeys(QKeySequence::Print, "Ctrl+P");
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, window);
        // With button as the context, the connection ends when the button is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled()) button->click();
        });
    }
    button->setToolTip(keys.front().toString(QKeySequence::NativeText));
}

void SetWidthInCharacters(QWidget* widget, int chars) {
    widget->setMinimumWidth(widget->fontMetrics().averageCharWidth() * chars);
}

}  // namespace vestora::widgets
