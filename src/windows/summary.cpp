/*
 * Shows totals for an account, narrowed by grant and by year, and prints them as a picture of the
 * window or to a file. The person's choices go through Choose, which lets the core change the
 * window state and then has Show copy that state to the labels and lists; the window does no
 * arithmetic on the figures. Construction order matters: the choices are connected before Load
 * fills the lists and opens the state. Exceptions from choices and printing end in a message, and
 * the window stays open.
 */
#include "windows/summary.h"

#include "widgets/file_dialog.h"
#include "widgets/print_page.h"
#include "widgets/run_modal.h"
#include "help/help.h"
#include "forms/transaction_window.h"
#include "model/messages.h"
#include "model/text_encoding.h"
#include "reports/summary.h"
#include "forms/summary.h"
#include "session.h"
#include "widgets/dialog_support.h"

#include "ui_summary.h"
#include "widgets/figure_label.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <exception>
#include <memory>
#include <vector>

namespace vestora::windows {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
// Stored texts are Windows-1252.
QString Stored(const std::string& text) { return Q(Cp1252ToUtf8(text)); }

// Index of "&Print Form" and "Print to &File" in the button array.
constexpr int kPrintForm = 9;
// The highest button id, so it also bounds the loop that numbers the buttons; a button added after
// it needs that bound moved.
constexpr int kPrintFile = 10;

class Summary : public QDialog {
public:
    Summary(Session& session, QWidget* parent, HelpHook help)
        : QDialog(parent), session_(session), help_(std::move(help)) {
        ui_.setupUi(this);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        SetUpButtons();
        SetUpChoices();
        SetUpAccessibleNames();
        // Comes after SetUpChoices, so the option signals are already live while the lists are
        // filled; that is why Load blocks them.
        Load();
        widgets::PrintKeyPresses(this, ui_.Button9);
        help::InstallF1(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Enter and Space choose the entry as a double-click does; Enter
        // never presses Exit behind the person's back.
        if (event->type() == QEvent::KeyPress &&
            (watched == ui_.GrantList || watched == ui_.YearList)) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                auto* list = static_cast<QListWidget*>(watched);
                // With no current entry nothing is chosen, but the key is still swallowed, so it
                // cannot reach the default button.
                if (QListWidgetItem* item = list->currentItem()) {
                    if (list == ui_.GrantList) ChooseGrant(item);
                    else ChooseYear(item);
                }
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    // Gives null for an id that was not added, and callers use the result unchecked, so the index
    // must be one that SetUpButtons has numbered.
    QPushButton* Button(int index) const {
        return static_cast<QPushButton*>(buttons_.button(index));
    }

    void SetUpButtons() {
        QPushButton* all[] = {ui_.Button0, ui_.Button1, ui_.Button2, ui_.Button3,
                              ui_.Button4, ui_.Button5, ui_.Button6, ui_.Button7,
                              ui_.Button8, ui_.Button9, ui_.Button10};
        for (int i = 0; i <= kPrintFile; ++i) {
            buttons_.addButton(all[i], i);
            // Push buttons in a dialog are auto-default, which would let the focused one take over
            // Enter; turning this off leaves Enter to the default set below.
            all[i]->setAutoDefault(false);
        }

        // The button set as ModeSelect arranges it; printing keeps its two.
        const ButtonArrangement arranged = ArrangeButtons(ModeSelect, "&Add");
        // The form buttons are first hidden and disabled, then those in the arrangement are
        // brought back. Buttons with ids from FormButton::Count up are not touched by this loop.
        for (int i = 0; i < FormButton::Count; ++i) {
            Button(i)->setVisible(false);
            Button(i)->setEnabled(false);
        }
        for (const ArrangedButton& b : arranged.shown) {
            Button(b.index)->setText(Q(b.caption));
            Button(b.index)->setVisible(true);
            Button(b.index)->setEnabled(true);
        }
        Button(arranged.defaultButton)->setDefault(true);
        Button(arranged.defaultButton)->setFocus();
        connect(&buttons_, &QButtonGroup::idClicked, this, [this](int id) { ButtonClicked(id); });
    }

    void SetUpChoices() {
        ui_.GrantList->installEventFilter(this);
        ui_.YearList->installEventFilter(this);

        // Printing hides these; their place stays so the image keeps its layout.
        for (QWidget* w : PrintHidden()) {
            QSizePolicy policy = w->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            w->setSizePolicy(policy);
        }

        // On becoming checked, so that the keys and a screen reader's action
        // do what a click does.
        auto chosen = [this](QRadioButton* option, auto action) {
            // The inner lambda copies action, because the parameter is gone by the time the signal
            // fires. Toggling off is ignored, so moving from one option to the other runs one
            // action, not two.
            connect(option, &QRadioButton::toggled, this, [this, action](bool on) {
                if (on) Choose(action);
            });
        };
        chosen(ui_.Grants0, [this] { SummaryAllGrantsClicked(session_.account, state_); });
        chosen(ui_.Grants1, [this] { SummarySelectGrantClicked(state_); });
        chosen(ui_.Years0, [this] { SummaryAllYearsClicked(session_.account, state_); });
        chosen(ui_.Years1, [this] { SummarySelectYearClicked(state_); });
        connect(ui_.GrantList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ChooseGrant(item); });
        connect(ui_.YearList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ChooseYear(item); });
    }

    void ChooseGrant(QListWidgetItem* item) {
        // The core is given the row number, so the list must keep the order in which
        // SummaryGrantNames returned the names; sorting the widget would choose the wrong grant.
        const int row = ui_.GrantList->row(item);
        Choose([&] { SummaryGrantChosen(session_.account, state_, row); });
    }

    void ChooseYear(QListWidgetItem* item) {
        // A year is passed by its text, unlike a grant, so its position in the list does not
        // matter.
        const std::string year = item->text().toStdString();
        // Capturing by reference is sound here because Choose runs the action before it returns.
        Choose([&] { SummaryYearChosen(session_.account, state_, year); });
    }

    // Gives each figure a spoken name built from the captions around it. Figures in the tax table
    // need two captions: FedTaxWith gets the text of FederalLabel, a space and the text of
    // TaxesLabel2.
    void SetUpAccessibleNames() {
        struct Figure {
            QLabel* figure;
            QString name;
        };
        const QString withheld = ui_.TaxesLabel2->text();
        const QString estimated = ui_.TaxesLabel3->text();
        const Figure figures[] = {
            {ui_.OptExer, ui_.OptExerLabel->text()},
            {ui_.OptKept, ui_.OptKeptLabel->text()},
            {ui_.OptSold, ui_.OptSoldLabel->text()},
            {ui_.GrossRet, ui_.GrossRetLabel->text()},
            {ui_.FedTaxWith, ui_.FederalLabel->text() + " " + withheld},
            {ui_.FedEst, ui_.FederalLabel->text() + " " + estimated},
            {ui_.StateTaxWith, ui_.StateLabel->text() + " " + withheld},
            {ui_.StateTaxEst, ui_.StateLabel->text() + " " + estimated},
            {ui_.CityTaxWith, ui_.CityLabel->text() + " " + withheld},
            {ui_.CityTaxEst, ui_.CityLabel->text() + " " + estimated},
            {ui_.OtherTaxWith, ui_.OtherLabel->text() + " " + withheld},
            {ui_.OtherTaxEst, ui_.OtherLabel->text() + " " + estimated},
            {ui_.TotalTaxWith, ui_.TotalTaxLabel->text() + " " + withheld},
            {ui_.TotalTaxEst, ui_.TotalTaxLabel->text() + " " + estimated},
            {ui_.BrokerFees, ui_.BrokerLabel->text()},
            {ui_.NetRet, ui_.NetRetWithLabel->text()},
        };
        // Wide enough for the largest amount, so the window does not jump.
        const int width = fontMetrics().horizontalAdvance(QStringLiteral("-000000000000.00")) + 12;
        for (const Figure& f : figures) {
            widgets::ReadAsFigure(f.figure, f.name);
            f.figure->setMinimumWidth(width);
        }
    }

    void Load() {
        for (const std::string& year : SummaryYears(session_.account)) ui_.YearList->addItem(Q(year));
        // Grant names are converted from the stored encoding, while years go in as they are;
        // ChooseYear later hands the same year text back to the core.
        for (const std::string& name : SummaryGrantNames(session_.account)) ui_.GrantList->addItem(Stored(name));
        {
            // The opening choice is the core's; nothing to choose yet.
            const QSignalBlocker grants(ui_.Grants0);
            // Unblocked, checking these options would run Choose and ask the core for totals
            // before OpenSummary has prepared state_.
            const QSignalBlocker years(ui_.Years0);
            ui_.Grants0->setChecked(true);
            ui_.Years0->setChecked(true);
        }
        try {
            OpenSummary(session_.account, state_);
        } catch (const std::exception& error) {
            FormErrorMessage(session_, error);
        }
        // Drawn even after a failure, so that the lists and labels match whatever state_ holds.
        Show();
    }

    // A choice of the person; the core decides, the window shows.
    template <class Action>
    void Choose(Action action) {
        // Any standard exception from the core becomes a message here and does not escape into
        // Qt's signal handling. Show follows in both cases, so the window reflects state_ even if
        // the action stopped halfway.
        try {
            action();
        } catch (const std::exception& error) {
            FormErrorMessage(session_, error);
        }
        Show();
    }

    // Copies state_ to the window and nothing the other way, so it can be called again at any
    // time.
    void Show() {
        ui_.GrantList->setEnabled(state_.GrantListEnabled);
        ui_.YearList->setEnabled(state_.YearListEnabled);
        // The name as typed: the label shows plain text, so "&" needs no escaping.
        ui_.GrantLabel->setText(Stored(state_.GrantName));
        ui_.ForLabel->setText(Q(state_.ForLabel));
        ui_.YearLabel->setText(Q(state_.YearLabel));
        const SummaryFigures& f = state_.Figures;
        // Holds pointers to avoid copying the texts. A new figure needs a row here and one in
        // SetUpAccessibleNames, or it would lack either its value or its name and width.
        const std::pair<QLabel*, const std::string*> shown[] = {
            {ui_.OptExer, &f.OptExer},         {ui_.OptKept, &f.OptKept},
            {ui_.OptSold, &f.OptSold},         {ui_.GrossRet, &f.GrossRet},
            {ui_.FedTaxWith, &f.FedTaxWith},   {ui_.FedEst, &f.FedEst},
            {ui_.StateTaxWith, &f.StateTaxWith}, {ui_.StateTaxEst, &f.StateTaxEst},
            {ui_.CityTaxWith, &f.CityTaxWith}, {ui_.CityTaxEst, &f.CityTaxEst},
            {ui_.OtherTaxWith, &f.OtherTaxWith}, {ui_.OtherTaxEst, &f.OtherTaxEst},
            {ui_.TotalTaxWith, &f.TotalTaxWith}, {ui_.TotalTaxEst, &f.TotalTaxEst},
            {ui_.BrokerFees, &f.BrokerFees},   {ui_.NetRet, &f.NetRet},
        };
        for (const auto& [label, text] : shown) label->setText(Q(*text));
    }

    // SetUpChoices and PrintForm share this list, so a control added here both keeps its place in
    // the layout and is left out of the picture.
    std::vector<QWidget*> PrintHidden() const {
        return {ui_.Button7, ui_.Button2, ui_.Button9, ui_.Button10, ui_.GrantsFrame, ui_.YearFrame};
    }

    void ButtonClicked(int index) {
        switch (index) {
            // The five form actions all just close the window, since there is no record here to
            // add or change.
            case FormButton::Add:
            case FormButton::Cancel:
            case FormButton::Delete:
            case FormButton::Accept:
            case FormButton::Exit: accept(); break;
            case FormButton::Help:
                // The hook may be empty, in which case Help does nothing.
                if (help_) help_(kSummaryHelpTopic);
                break;
            case kPrintForm: PrintForm(); break;
            case kPrintFile: PrintFile(); break;
            default: break;
        }
    }

    void PrintForm() {
        // The image leaves out the controls that only act on screen; they
        // come back whatever the printer did.
        std::vector<std::pair<QWidget*, bool>> hidden;
        for (QWidget* w : PrintHidden()) {
            // The visibility is noted before hiding because SetUpButtons may have left some of
            // these hidden already; showing them all afterwards would reveal buttons the
            // arrangement leaves out.
            hidden.emplace_back(w, w->isVisible());
            w->setVisible(false);
        }
        struct ShowAgain {
            std::vector<std::pair<QWidget*, bool>>& hidden;
            // Runs as PrintForm returns, after any error message has been closed. The guard is
            // declared after the vector it refers to and so is destroyed before it.
            ~ShowAgain() {
                for (auto& [w, visible] : hidden) w->setVisible(visible);
            }
        } showAgain{hidden};
        try {
            // Paints the window itself, fitted to the page, so the controls must already be hidden
            // when PrintPage calls back.
            widgets::PrintPage(session_, this, [this](QPainter& painter, const QRectF& page) {
                widgets::PaintFitted(painter, page, *this);
            });
        } catch (const std::exception& error) {
            FormErrorMessage(session_, error);
        }
    }

    void PrintFile() {
        try {
            widgets::QtFileDialog dialog(this);
            // The core gets the dialog and the current state_, so the file follows the grant and
            // year chosen on screen.
            SummaryPrintToFile(session_, dialog, state_);
        } catch (const std::exception& error) {
            FormErrorMessage(session_, error);
        }
    }

    Session& session_;
    HelpHook help_;
    Ui::Summary ui_;
    QButtonGroup buttons_;
    SummaryWindowState state_;
};

}  // namespace

// The outer catch covers what Choose and the print methods do not, such as a failure while the
// window is being built, and reports it on the caller's session.
void ShowSummary(Session& session, QWidget* parent, HelpHook help) {
    try {
        Summary window(session, parent, std::move(help));
        widgets::RunModal(window);
    } catch (const std::exception& error) {
        FormErrorMessage(session, error);
    }
}

}  // namespace vestora::windows
