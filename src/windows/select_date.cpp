/*
 * Lets a person set a date in a modal dialog, either as today's or as one typed or stepped in a
 * box. The core works on the session's selection and on a state built when the dialog opens; the
 * dialog passes it the box's text and writes back the texts it returns. One option greys the box
 * and the other opens it. A typed date is checked on Enter, on leaving the box and once more on
 * OK, and OK closes the dialog only after the core has agreed.
 */
#include "windows/select_date.h"

#include "widgets/center_form.h"
#include "widgets/run_modal.h"
#include "forms/small_dialogs.h"
#include "help/help.h"
#include "session.h"
#include "ui_select_date.h"
#include "widgets/control_array.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "widgets/dialog_support.h"
#include "widgets/leave_check.h"

#include <QButtonGroup>
#include <QDialog>
#include <QKeyEvent>

namespace vestora::windows {

namespace {

enum { kOk, kCancel, kHelp };
enum { kTodayOption, kSelectOption };

class SelectDateDialog : public QDialog {
public:
    SelectDateDialog(Session& session, QWidget* parent)
        : QDialog(parent), session_(session),
          state_(OpenSelectDate(session.selection, session.startup.Today)) {
        ui_.setupUi(this);
        options_ = widgets::ControlArray(this, QStringLiteral("DateOption"), 2, true);
        buttons_ = widgets::ControlArray(this, QStringLiteral("Button"), 3, false);
        widgets::EnterOnFocusedButton(this);
        widgets::SetWidthInCharacters(ui_.InstrLabel, 44);
        widgets::SetWidthInCharacters(ui_.SelectedDate, 12);

        ui_.SelectedDate->setText(QString::fromStdString(SelectDateBoxText(state_)));
        // The options are not connected yet, so the greyed start is set by hand; from here on
        // ChooseToday and ChooseSelect keep it in step.
        EnableDateEntry(false);
        new widgets::DateKeyFilterObject(ui_.SelectedDate, ui_.Button0, DateCheckOf(session_), nullptr);
        // Installed after the date filter, so that it sees the keys first.
        ui_.SelectedDate->installEventFilter(this);
        // The result of AcceptBox is ignored here because it has already selected the faulty part;
        // Enter uses the result, to decide whether focus moves on.
        leave_ = new widgets::LeaveCheck(ui_.SelectedDate, ui_.Button1, [this] { AcceptBox(); });

        // On becoming checked, so that a screen reader's action does what a
        // click does.
        connect(options_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
            // One choice can toggle two buttons, the one left and the one taken; without this test
            // the option being left would run an action too.
            if (!on) return;
            if (id == kTodayOption) ChooseToday();
            else ChooseSelect();
        });
        connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
            if (id == kOk) Ok();
            else if (id == kCancel) reject();
            else if (id == kHelp) help::ShowTopic(606);
        });
        help::InstallF1(this);
        widgets::CenterForm(*this);
    }

    // Cancel, Escape and the close box alike.
    void reject() override {
        // Dropping the leave check first keeps a half-typed date from being checked while the
        // dialog is being cancelled.
        leave_->Drop();
        SelectDateCancel(session_.selection, state_);
        QDialog::reject();
    }

protected:
    // True swallows a key and false passes it on to the date filter. Plus and minus step the date
    // only from the keypad; on the main keyboard they go on as ordinary keys.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != ui_.SelectedDate || event->type() != QEvent::KeyPress)
            return QDialog::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        switch (key->key()) {
            case Qt::Key_Plus:
                if (!keypad) return false;
                Step(SelectDateKey::KeypadPlus, ctrl);
                return true;
            case Qt::Key_Minus:
                if (!keypad) return false;
                Step(SelectDateKey::KeypadMinus, ctrl);
                return true;
            case Qt::Key_PageDown: Step(SelectDateKey::PageDown, ctrl); return true;
            case Qt::Key_PageUp: Step(SelectDateKey::PageUp, ctrl); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                leave_->Drop();
                // A refused date keeps the focus in the box, with the faulty part selected.
                if (AcceptBox()) ui_.Button0->setFocus(Qt::OtherFocusReason);
                return true;
            default: return false;
        }
    }

private:
    void EnableDateEntry(bool on) {
        ui_.SelectedDate->setEnabled(on);
        ui_.DateLabel->setEnabled(on);
        ui_.InstrLabel->setEnabled(on);
    }

    void ChooseToday() {
        leave_->Drop();
        ui_.SelectedDate->setText(
            QString::fromStdString(SelectDateToday(state_, session_.startup.Today)));
        EnableDateEntry(false);
    }

    void ChooseSelect() {
        EnableDateEntry(true);
        // A disabled widget cannot take the focus, so this must follow EnableDateEntry.
        ui_.SelectedDate->setFocus(Qt::OtherFocusReason);
        ui_.SelectedDate->selectAll();
    }

    // Counts the step from state_, not from the text in the box, which reaches the core only
    // through AcceptBox and Ok.
    void Step(SelectDateKey key, bool ctrl) {
        const std::string text = SelectDateStep(state_, SelectDateStepDays(key, ctrl));
        ui_.SelectedDate->setText(QString::fromStdString(text));
    }

    // Enter or leaving the box: a refused date selects the part at fault.
    bool AcceptBox() {
        DateParseResult selection;
        if (SelectDateAccept(session_, state_, BoxText(), &selection)) return true;
        widgets::ApplyDateSelection(ui_.SelectedDate, selection);
        return false;
    }

    void Ok() {
        leave_->Drop();
        MainFigures checked;
        DateParseResult selection;
        if (!SelectDateOk(session_, state_, BoxText(), session_.view().PriceBoxFilled(), checked,
                          &selection)) {
            // The part at fault is selected only when the date itself did not parse and the box is
            // open for typing; a refusal with a good date leaves the box alone.
            if (!selection.ok() && ui_.SelectedDate->isEnabled())
                widgets::ApplyDateSelection(ui_.SelectedDate, selection);
            return;
        }
        session_.view().ShowStatus(2);
        accept();
    }

    std::string BoxText() const { return ui_.SelectedDate->text().toStdString(); }

    Session& session_;
    SelectDateState state_;
    Ui::SelectDate ui_;
    QButtonGroup* options_ = nullptr;
    QButtonGroup* buttons_ = nullptr;
    widgets::LeaveCheck* leave_ = nullptr;
};

}  // namespace

bool ShowSelectDate(Session& session, QWidget* parent) {
    SelectDateDialog dialog(session, parent);
    return widgets::RunModal(dialog) == QDialog::Accepted;
}

}  // namespace vestora::windows
