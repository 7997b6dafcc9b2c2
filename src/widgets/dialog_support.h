// What every small dialog shares: how its buttons take Enter, and sizes that
// follow the font rather than fixed pixels.
#pragma once

#include <QKeySequence>
#include <QList>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace vestora::widgets {

// Enter presses a button while it has the focus (as Space does); from any
// other control Enter presses only defaultButton, when the window has one,
// so that Enter on an option or in a list never closes the window.
void EnterOnFocusedButton(QWidget* dialog, QPushButton* defaultButton = nullptr);

// The platform's keys for a standard command; usual (as "Ctrl+Q") where the
// platform names none, as some do for Save As and Quit.
QList<QKeySequence> DesktopKeys(QKeySequence::StandardKey key, const char* usual);

// The desktop's Print key (Ctrl+P) in window presses button while the
// button is shown and enabled; its tool tip names the key.
void PrintKeyPresses(QWidget* window, QAbstractButton* button);

// At least chars average characters of the widget's font wide.
void SetWidthInCharacters(QWidget* widget, int chars);

}  // namespace vestora::widgets
