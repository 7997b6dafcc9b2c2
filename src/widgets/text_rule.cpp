#include "widgets/text_rule.h"

#include <QLineEdit>
#include <QMetaObject>

namespace vestora::widgets {

TextRuleValidator::TextRuleValidator(Rule rule, QObject* parent, std::function<void()> refused)
    : QValidator(parent), rule_(std::move(rule)), refused_(std::move(refused)) {}

QValidator::State TextRuleValidator::validate(QString& text, int&) const {
    if (rule_(text)) return Acceptable;
    if (refused_)
        QMetaObject::invokeMethod(const_cast<TextRuleValidator*>(this), refused_, Qt::QueuedConnection);
    return Invalid;
}

TextRuleValidator::Rule EveryCharacter(std::function<bool(char32_t c, int index)> charRule) {
    return [charRule = std::move(charRule)](const QString& text) {
        int index = 0;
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

}  // namespace vestora::widgets
