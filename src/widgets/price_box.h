// The price box of the main windows: it takes what the core's key rule takes
// (digits, the colon, the full stop, Backspace), swallows Enter and reports it,
// and reports leaving. Paste and drop go through a validator that keeps what
// typing the same text would have kept.
#pragma once

#include <QLineEdit>
#include <QValidator>

namespace vestora::widgets {

// Keeps the characters of a text that the price box takes.
class PriceValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class PriceBox : public QLineEdit {
    Q_OBJECT
public:
    explicit PriceBox(QWidget* parent = nullptr);

signals:
    // Enter or the keypad's Enter; the key itself goes no further.
    void enterPressed();
    // The box lost the focus to another control of the program (not to a
    // menu, nor because another program's window was activated).
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace vestora::widgets
