/*
 * Asks for the growth rate in a modal dialog with one box. A rate is checked on Enter, on leaving
 * the box and, if the text differs from the one that last passed, on OK; remembering that text
 * spares the person the same question twice. After the check OK hands the rate to the core, which
 * may still refuse it and so keep the dialog open.
 */
#include "windows/set_growth.h"

#include "widgets/center_form.h"
#include "widgets/run_modal.h"
#include "forms/small_dialogs.h"
#include "help/help.h"
#include "session.h"
#include "ui_set_growth.h"
#include "widgets/control_array.h"
#include "widgets/date_box.h"
#include "widgets/dialog_support.h"
#include "widgets/leave_check.h"
#include "widgets/text_rule.h"

#include <QButtonGroup>
#include <QDialog>
#include <QKeyEvent>

namespace vestora::windows {

namespace {

enum { kOk, kCancel, kHelp };

class SetGrowthDialog : public QDialog {
public:
    SetGrowthDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
        ui_.setupUi(this);
        buttons_ = widgets::ControlArray(this, QStringLiteral("Button"), 3, false);
        widgets::EnterOnFocusedButton(this);

        ui_.GrowthRate->setText(QString::fromStdString(GrowthBoxText(session.selection)));
        passed_ = ui_.GrowthRate->text();  // the rate in force was agreed to when it was set
        widgets::SetTextRule(ui_.GrowthRate, widgets::EveryCharacter([](char32_t c, int) {
                                 // Backspace is a key, never a character of the text.
                                 return c != 8 && GrowthKeyAccepted(static_cast<int>(c));
                             }));
        ui_.GrowthRate->installEventFilter(this);
        leave_ = new widgets::LeaveCheck(ui_.GrowthRate, ui_.Button1, [this] { Check(); });

        connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
            if (id == kOk) Ok();
            else if (id == kCancel) reject();
            else if (id == kHelp) help::ShowTopic(607);
        });
        help::InstallF1(this);
        widgets::CenterForm(*this);
    }

    void reject() override {
        // An unfinished rate must not hold up Cancel or Escape with a check, so the leave check is
        // dropped first.
        leave_->Drop();
        QDialog::reject();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ui_.GrowthRate && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                leave_->Drop();
                if (Check()) ui_.Button0->setFocus(Qt::OtherFocusReason);
                // Swallowed whether or not the rate passed; otherwise Enter would go on to the
                // dialog and could press a button.
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    // Success moves passed_ on to the present text. A refusal leaves passed_ alone, so a later OK
    // on the refused text checks it again.
    bool Check() {
        if (SetGrowthChecks(session_, BoxText())) {
            passed_ = ui_.GrowthRate->text();
            return true;
        }
        widgets::SelectField(ui_.GrowthRate);
        return false;
    }

    // If the box opens with 10, passed_ is "10" and an untouched OK skips Check; typing 150 makes
    // the texts differ, so Check runs first. Texts are compared, not values, so 10.0 counts as a
    // change.
    void Ok() {
        leave_->Drop();
        // A click on OK straight from the box leaves it: a rate above 100 %
        // or below 1 % is never taken without its Yes.
        if (ui_.GrowthRate->text() != passed_ && !Check()) return;
        MainFigures checked;
        // One reading of the flag serves both the core call and the status line, so the two agree.
        const bool menus = session_.startup.MenusActive;
        if (!SetGrowthOk(session_, BoxText(), menus, checked)) {
            widgets::SelectField(ui_.GrowthRate);
            return;
        }
        if (menus) session_.view().ShowStatus(2);
        accept();
    }

    std::string BoxText() const { return ui_.GrowthRate->text().toStdString(); }

    Session& session_;
    Ui::SetGrowth ui_;
    QButtonGroup* buttons_ = nullptr;
    widgets::LeaveCheck* leave_ = nullptr;
    QString passed_;  // the last text the checks let through
};

}  // namespace

bool ShowSetGrowth(Session& session, QWidget* parent) {
    SetGrowthDialog dialog(session, parent);
    return widgets::RunModal(dialog) == QDialog::Accepted;
}

}  // namespace vestora::windows
