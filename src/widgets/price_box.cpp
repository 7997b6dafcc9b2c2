#include "widgets/price_box.h"

#include "widgets/text_rule.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace vestora::widgets {

PriceValidator::PriceValidator(std::function<QString(const QString&)> taken, QObject* parent)
    : QValidator(parent), taken_(std::move(taken)) {}

QValidator::State PriceValidator::validate(QString& input, int& pos) const {
    const QString taken = taken_(input);
    if (taken != input) {
        // The caret keeps its place among the characters that stay.
        pos = static_cast<int>(taken_(input.left(pos)).size());
        input = taken;
    }
    return Acceptable;
}

PriceBox::PriceBox(QWidget* parent) : QLineEdit(parent) {
    setCursor(Qt::IBeamCursor);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void PriceBox::SetRules(PriceRules rules) {
    key_ = std::move(rules.key);
    setValidator(rules.taken ? new PriceValidator(std::move(rules.taken), this) : nullptr);
}

void PriceBox::keyPressEvent(QKeyEvent* event) {
    const char32_t typed = TypedCharacter(event);
    // A letter with Alt that no access key answered is not typing: the line
    // edit would insert it, the rule strip it again, and the box would count
    // as typed into with its text unchanged.
    if (key_ && typed == 0 && (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) &&
        !(event->modifiers() & Qt::ControlModifier) && !event->text().isEmpty() && event->text().front().isPrint()) {
        event->ignore();
        return;
    }
    if (typed == 0 || !key_) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (key_(typed)) {
        case PriceKey::Take: QLineEdit::keyPressEvent(event); return;
        case PriceKey::Apply:
            event->accept();
            emit enterPressed();
            return;
        case PriceKey::Discard: event->accept(); return;
    }
}

void PriceBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit left();
}

}  // namespace vestora::widgets
