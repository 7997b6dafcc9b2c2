#include "windows/grants_included.h"

#include "widgets/center_form.h"
#include "widgets/run_modal.h"
#include "forms/small_dialogs.h"
#include "help/help.h"
#include "model/messages.h"
#include "model/text_encoding.h"
#include "session.h"
#include "ui_grants_included.h"
#include "widgets/control_array.h"
#include "widgets/dialog_support.h"

#include <QButtonGroup>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>

#include <algorithm>

namespace vestora::windows {

namespace {

enum { kOk, kCancel, kHelp };
enum { kAllOption, kSingleOption };

// The two heights of the dialog, in twips: without and with the list.
constexpr int kShortTwips = 1890;
constexpr int kTallTwips = 3435;

class GrantsIncludedDialog : public QDialog {
public:
    GrantsIncludedDialog(Session& session, QWidget* parent)
        : QDialog(parent), session_(session), state_(OpenGrantsIncluded(session.account, session.selection)) {
        ui_.setupUi(this);
        options_ = widgets::ControlArray(this, QStringLiteral("GrantInclOption"), 2, true);
        buttons_ = widgets::ControlArray(this, QStringLiteral("Button"), 3, false);
        widgets::EnterOnFocusedButton(this);
        // Room for a whole description (30 characters), the same width with
        // or without the list.
        widgets::SetWidthInCharacters(ui_.GrantsList, 32);
        widgets::SetWidthInCharacters(ui_.GrantOptButtons, 32);
        // With a large font the list keeps room for five entries.
        ui_.GrantsList->setMinimumHeight(ui_.GrantsList->fontMetrics().height() * 5 +
                                         2 * ui_.GrantsList->frameWidth());

        // Stored descriptions are Windows-1252; a list item shows "&" as it is.
        for (const std::string& description : GrantsListItems(session.account))
            ui_.GrantsList->addItem(QString::fromStdString(description));
        // The longest description whole beside the scroll bar that a long
        // list brings, so that no entry hides behind a sideways scroll bar.
        QListWidget* list = ui_.GrantsList;
        const int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 2 * list->spacing() +
                           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 4;
        list->setMinimumWidth(std::max(list->minimumWidth(), needed));
        ui_.GrantsList->setSelectionMode(QAbstractItemView::SingleSelection);

        // On becoming checked, so that the keys and a screen reader's action
        // do what a click does.
        connect(options_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
            if (!on) return;
            if (id == kAllOption) {
                GrantsAllChosen(session_.selection, state_);
                ShowList(false);
            } else {
                GrantsSingleChosen(state_);
                ui_.GrantsList->clearSelection();
                ShowList(true);
            }
        });
        // A click or the arrow keys pick an entry.
        connect(ui_.GrantsList, &QListWidget::itemSelectionChanged, this, [this] {
            const int row = SelectedRow();
            if (row >= 0) GrantsListClicked(session_.account, session_.selection, state_, row);
        });
        connect(ui_.GrantsList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Choose(item); });
        // Enter and Space choose the entry as a double-click does.
        ui_.GrantsList->installEventFilter(this);
        connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
            if (id == kOk) Ok();
            else if (id == kCancel) reject();
            else if (id == kHelp) help::ShowTopic(603);
        });
        help::InstallF1(this);
        ShowList(false);
        widgets::CenterForm(*this);
    }

    void reject() override {
        MainFigures checked;
        try {
            GrantsIncludedCancel(session_.account, session_.selection, state_, checked);
            session_.view().ShowStatus(2);
        } catch (const CalcError& error) {
            // The selection is back; the window still shows its figures, so
            // refreshing it would only report the same failure again.
            FormErrorMessage(session_, error);
        }
        QDialog::reject();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ui_.GrantsList && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                if (QListWidgetItem* item = ui_.GrantsList->currentItem()) Choose(item);
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    void Choose(QListWidgetItem* item) {
        if (GrantsListClicked(session_.account, session_.selection, state_, ui_.GrantsList->row(item))) Ok();
    }

    int SelectedRow() const {
        const auto selected = ui_.GrantsList->selectedItems();
        return selected.isEmpty() ? -1 : ui_.GrantsList->row(selected.front());
    }

    // The list shows only with "Single grant"; the dialog takes the height
    // that goes with it, never less than its controls need.
    void ShowList(bool shown) {
        ui_.GrantsList->setVisible(shown);
        // Without the list the spare height goes below the options.
        ui_.choiceSpacer->changeSize(0, 0, QSizePolicy::Minimum,
                                     shown ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        ui_.choiceLayout->invalidate();
        const int twips = shown ? kTallTwips : kShortTwips;
        const int documented = twips * logicalDpiY() / 1440;
        layout()->activate();
        setFixedHeight(std::max(documented, minimumSizeHint().height()));
    }

    void Ok() {
        MainFigures checked;
        try {
            if (!GrantsIncludedOk(session_.account, session_.selection, state_, checked)) return;
        } catch (const CalcError& error) {
            FormErrorMessage(session_, error);
            return;
        }
        session_.view().ShowStatus(2);
        accept();
    }

    Session& session_;
    GrantsIncludedState state_;
    Ui::GrantsIncluded ui_;
    QButtonGroup* options_ = nullptr;
    QButtonGroup* buttons_ = nullptr;
};

}  // namespace

bool ShowGrantsIncluded(Session& session, QWidget* parent) {
    GrantsIncludedDialog dialog(session, parent);
    return widgets::RunModal(dialog) == QDialog::Accepted;
}

}  // namespace vestora::windows
