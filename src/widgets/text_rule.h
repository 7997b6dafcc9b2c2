// The character rule of a box, applied to typing, pasting and dropping alike:
// a QValidator that refuses any edit whose result breaks the rule, so that
// the box keeps its text as it was.
#pragma once

#include <QValidator>

#include <functional>

class QKeyEvent;
class QLineEdit;

namespace vestora::widgets {

class TextRuleValidator : public QValidator {
    Q_OBJECT
public:
    using Rule = std::function<bool(const QString& text)>;
    // refused, when given, runs once the refused edit is undone (queued, so
    // that a message it shows does not interrupt the box's own edit).
    TextRuleValidator(Rule rule, QObject* parent, std::function<void()> refused = {});

    State validate(QString& text, int& pos) const override;

private:
    Rule rule_;
    std::function<void()> refused_;
};

// A rule that takes a text when each of its characters passes charRule.
TextRuleValidator::Rule EveryCharacter(std::function<bool(char32_t c, int index)> charRule);

// Installs the rule on box; returns the validator, owned by the box.
TextRuleValidator* SetTextRule(QLineEdit* box, TextRuleValidator::Rule rule,
                               std::function<void()> refused = {});

// What Enter and Backspace type: the carriage return and the backspace, the
// codes the boxes' key rules read.
inline constexpr char32_t kEnterCharacter = U'\r';
inline constexpr char32_t kBackspaceCharacter = U'\b';

// The character a key press types: 0 for keys that type nothing (arrows,
// Tab, Escape, Delete, shortcuts), which the box and the window handle
// themselves; Enter and Backspace are kEnterCharacter and kBackspaceCharacter.
char32_t TypedCharacter(const QKeyEvent* key);

}  // namespace vestora::widgets
