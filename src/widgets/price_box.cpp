#include "widgets/price_box.h"

#include "forms/main_figures.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace vestora::widgets {

QValidator::State PriceValidator::validate(QString& input, int& pos) const {
    const QString taken = QString::fromStdString(PriceBoxTaken(input.toStdString()));
    if (taken != input) {
        // The caret keeps its place among the characters that stay.
        pos = static_cast<int>(QString::fromStdString(PriceBoxTaken(input.left(pos).toStdString())).size());
        input = taken;
    }
    return Acceptable;
}

PriceBox::PriceBox(QWidget* parent) : QLineEdit(parent) {
    setValidator(new PriceValidator(this));
    setCursor(Qt::IBeamCursor);
}

namespace {
// The character code a key press types; 0 for keys that type nothing (arrows,
// Home, Delete) and for shortcuts (Ctrl+V), which reach the box untouched.
int CharacterCode(const QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Backspace: return 8;
        default: break;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    const QString text = key->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}
}  // namespace

void PriceBox::keyPressEvent(QKeyEvent* event) {
    const int code = CharacterCode(event);
    if (code == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (PriceBoxKey(code)) {
        case PriceKeyAction::Take: QLineEdit::keyPressEvent(event); return;
        case PriceKeyAction::Apply:
            event->accept();
            emit enterPressed();
            return;
        case PriceKeyAction::Discard: event->accept(); return;
    }
}

void PriceBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit left();
}

}  // namespace vestora::widgets
