/*
 * Filters keys in a date box and checks the whole date when the filter asks for it. Two layers
 * share DateKeyFilter: the event filter judges each key press, and the text rule judges the result
 * of any edit. A refused date comes back as a DateParseResult, which ApplyDateSelection turns into
 * a caret or selection.
 */
#include "widgets/date_box.h"

#include "widgets/text_rule.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace vestora::widgets {

void SelectField(QLineEdit* box) {
    box->setFocus(Qt::OtherFocusReason);
    box->setSelection(0, std::min<int>(30, box->text().size()));
}

void ApplyDateSelection(QLineEdit* box, const DateParseResult& result) {
    box->setFocus(Qt::OtherFocusReason);
    switch (result.caret) {
        case DateParseResult::Caret::End: box->setCursorPosition(box->text().size()); break;
        case DateParseResult::Caret::SelectAll:
        case DateParseResult::Caret::SelectPart: box->setSelection(result.selStart, result.selLength); break;
        case DateParseResult::Caret::None: break;
    }
}

std::optional<DateSerial> ValidateDateBox(const DateCheck& check, QLineEdit* box) {
    DateParseResult result;
    const std::optional<DateSerial> date = check(box->text().toStdString(), result);
    if (!date) ApplyDateSelection(box, result);
    return date;
}

void SetDateRule(QLineEdit* box) {
    // Only index 0 counts as the start of the text, as an insertion point of 0 does in
    // eventFilter.
    SetTextRule(box, EveryCharacter([](char32_t c, int index) {
                    // Backspace is a key, never a character of the text.
                    return c != 8 &&
                           DateKeyFilter(static_cast<int>(c), index == 0) == DateKeyAction::Pass;
                }));
}

// The box owns this object as its parent; next is a plain pointer and must stay valid while the
// box takes keys.
DateKeyFilterObject::DateKeyFilterObject(QLineEdit* box, QWidget* next, DateCheck check,
                                         std::function<void(DateSerial)> onDate)
    : QObject(box), box_(box), next_(next), check_(std::move(check)), onDate_(std::move(onDate)) {
    SetDateRule(box);
    box->installEventFilter(this);
}

bool DateKeyFilterObject::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int code = static_cast<int>(TypedCharacter(static_cast<QKeyEvent*>(event)));
    if (code == 0) return false;
    // Typing replaces a selection, so the character lands at the selection's start. With all of
    // "12" selected this is 0, wherever the caret stands.
    const int before = box_->hasSelectedText() ? box_->selectionStart() : box_->cursorPosition();
    switch (DateKeyFilter(code, before == 0)) {
        case DateKeyAction::Pass: return false;
        case DateKeyAction::Swallow: return true;
        case DateKeyAction::Validate: {
            // A refusal has already put focus and selection back in the box, so neither onDate nor
            // the move to next_ happens.
            const std::optional<DateSerial> date = ValidateDateBox(check_, box_);
            if (date) {
                if (onDate_) onDate_(*date);
                if (next_) next_->setFocus(Qt::TabFocusReason);
            }
            // Swallowed for good and refused dates alike, so that the key does not travel on to
            // the dialog and press its default button.
            return true;
        }
    }
    return false;
}

}  // namespace vestora::widgets
