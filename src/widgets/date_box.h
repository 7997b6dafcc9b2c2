// The program's side of the date rule: the key filter of every date box and
// the selection of the part that a refused date got wrong. The box is given
// the check of a whole date; it knows nothing of where the check tells why
// a date is refused.
#pragma once

#include "model/messages.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QWidget;

namespace vestora::widgets {

// The date a text stands for, or nullopt when refused (the check has then
// told the person why); result says which part of the box to select.
using DateCheck = std::function<std::optional<DateSerial>(const std::string& text, DateParseResult& result)>;

// Selects the first 30 characters of the box and gives it the focus.
void SelectField(QLineEdit* box);

// Puts the caret or the selection where a refused date says.
void ApplyDateSelection(QLineEdit* box, const DateParseResult& result);

// Validates the box's text as a date: shows the message and selects the part
// at fault, or returns the date serial; nullopt when refused.
std::optional<DateSerial> ValidateDateBox(const DateCheck& check, QLineEdit* box);

// The date key rule for every edit of the box (typing, pasting, dropping): a
// text passes when each character would pass the filter where it stands.
void SetDateRule(QLineEdit* box);

// Installs the date key filter and the date rule on a box. On Enter with a valid date, onDate
// receives it and next (when given) gets the focus.
class DateKeyFilterObject : public QObject {
    Q_OBJECT
public:
    DateKeyFilterObject(QLineEdit* box, QWidget* next, DateCheck check, std::function<void(DateSerial)> onDate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box_;
    QWidget* next_;
    DateCheck check_;
    std::function<void(DateSerial)> onDate_;
};

}  // namespace vestora::widgets
