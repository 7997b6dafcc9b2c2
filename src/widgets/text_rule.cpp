/*
 * Turns a yes-or-no rule about a whole text into a line edit's validator, and turns key presses
 * into the single characters that key rules test.
 */
#include "widgets/text_rule.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>

namespace vestora::widgets {

TextRuleValidator::TextRuleValidator(Rule rule, QObject* parent, std::function<void()> refused)
    : QValidator(parent), rule_(std::move(rule)), refused_(std::move(refused)) {}

QValidator::State TextRuleValidator::validate(QString& text, int&) const {
    if (rule_(text)) return Acceptable;
    // The validator is the context of the queued call, so the call is dropped if the validator is
    // destroyed before the event loop reaches it.
    if (refused_)
        QMetaObject::invokeMethod(const_cast<TextRuleValidator*>(this), refused_, Qt::QueuedConnection);
    return Invalid;
}

TextRuleValidator::Rule EveryCharacter(std::function<bool(char32_t c, int index)> charRule) {
    return [charRule = std::move(charRule)](const QString& text) {
        int index = 0;
        // Counts code points, not UTF-16 units: a character stored as a surrogate pair takes one
        // index. An empty text passes.
        for (const char32_t c : text.toUcs4())
            if (!charRule(c, index++)) return false;
        return true;
    };
}

TextRuleValidator* SetTextRule(QLineEdit* box, TextRuleValidator::Rule rule,
                               std::function<void()> refused) {
    auto* validator = new TextRuleValidator(std::move(rule), box, std::move(refused));
    box->setValidator(validator);
    return validator;
}

char32_t TypedCharacter(const QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return kEnterCharacter;
        case Qt::Key_Backspace: return kBackspaceCharacter;
        default: break;
    }
    // Tested after the switch, so Ctrl+Enter still gives kEnterCharacter, while Ctrl+A gives 0.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    const QList<uint> text = key->text().toUcs4();
    if (text.isEmpty() || text.front() < 0x20 || text.front() == 0x7F) return 0;
    return text.front();
}

}  // namespace vestora::widgets
