#include "widgets/price_box.h"

#include "forms/main_figures.h"
#include "widgets/text_rule.h"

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
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void PriceBox::keyPressEvent(QKeyEvent* event) {
    const int code = static_cast<int>(TypedCharacter(event));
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
