// The price box of the main windows: it takes the keys its key rule takes,
// swallows the key that applies the price and reports it, and reports
// leaving. Paste and drop go through a validator that keeps what typing the
// same text would have kept. The rules are given, so that the box knows
// nothing of prices.
#pragma once

#include <QLineEdit>
#include <QValidator>

#include <functional>

namespace vestora::widgets {

// What a typed character does in the box.
enum class PriceKey {
    Take,     // the box takes it
    Apply,    // the key is dropped and enterPressed reported
    Discard,  // the key is dropped
};

struct PriceRules {
    std::function<PriceKey(char32_t typed)> key;
    // The characters of a text that typing it would leave.
    std::function<QString(const QString& text)> taken;
};

// Keeps the characters of a text that the price box takes.
class PriceValidator : public QValidator {
    Q_OBJECT
public:
    PriceValidator(std::function<QString(const QString&)> taken, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    std::function<QString(const QString&)> taken_;
};

class PriceBox : public QLineEdit {
    Q_OBJECT
public:
    // Until its rules are set the box takes every key and text.
    explicit PriceBox(QWidget* parent = nullptr);
    void SetRules(PriceRules rules);

signals:
    // Enter or the keypad's Enter; the key itself goes no further.
    void enterPressed();
    // The box lost the focus to another control of the program (not to a
    // menu, nor because another program's window was activated).
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<PriceKey(char32_t typed)> key_;
};

}  // namespace vestora::widgets
