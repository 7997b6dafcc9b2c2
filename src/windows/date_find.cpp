/*
 * Asks for a date in a small modal dialog and closes with success only once the session's date
 * rule has taken it. The button, Enter in the date box and the button group's signal all lead to
 * FindDate. A refused date leaves the dialog open with the selection the check returned, ready for
 * correction.
 */
#include "windows/date_find.h"

#include "widgets/center_form.h"
#include "widgets/run_modal.h"
#include "forms/small_dialogs.h"
#include "help/help.h"
#include "session.h"
#include "ui_date_find.h"
#include "widgets/control_array.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "widgets/dialog_support.h"

#include <QButtonGroup>
#include <QDialog>
#include <QKeyEvent>

namespace vestora::windows {

namespace {

// These are the button ids compared in the click handler, so kFindDate has to stay the id of
// Button0.
enum { kFindDate, kCancel, kHelp };

class DateFindDialog : public QDialog {
public:
    DateFindDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
        ui_.setupUi(this);
        buttons_ = widgets::ControlArray(this, QStringLiteral("Button"), 3, false);
        widgets::EnterOnFocusedButton(this, ui_.Button0);

        ui_.ProposedDate->setText(QString::fromStdString(DateFindBoxText(session.selection)));
        // Has to come before the installEventFilter call below: Qt runs the filter installed last
        // first.
        new widgets::DateKeyFilterObject(ui_.ProposedDate, ui_.Button0, DateCheckOf(session_), nullptr);
        // Enter goes to the default button, Find Date, before the date filter sees it.
        ui_.ProposedDate->installEventFilter(this);

        connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
            if (id == kFindDate) FindDate();
            else if (id == kCancel) reject();
            else if (id == kHelp) help::ShowTopic(618);
        });
        help::InstallF1(this);
        widgets::CenterForm(*this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ui_.ProposedDate && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Clicks the button instead of calling FindDate, so Enter takes the same path as
                // the mouse. Returning true then stops the key from being handled a second time.
                ui_.Button0->click();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    void FindDate() {
        DateParseResult selection;
        // The check fills selection, which is used only on refusal, to mark the text in the box.
        if (DateFindOk(session_, ui_.ProposedDate->text().toStdString(), &selection)) accept();
        else widgets::ApplyDateSelection(ui_.ProposedDate, selection);
    }

    Session& session_;
    Ui::DateFind ui_;
    QButtonGroup* buttons_ = nullptr;
};

}  // namespace

bool ShowDateFind(Session& session, QWidget* parent) {
    DateFindDialog dialog(session, parent);
    return widgets::RunModal(dialog) == QDialog::Accepted;
}

}  // namespace vestora::windows
