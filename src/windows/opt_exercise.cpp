/*
 * Connects the boxes, grant list and buttons of one form to core functions that check the entries
 * and work out the figures. A single state_ carries the data: Open builds it, AcceptBox and
 * ChooseGrant hand it to the core together with what was typed or picked, and Apply and
 * ShowFigures write the result back to the widgets. The constructor gives the base class callbacks
 * for adding, accepting, removing and showing, and the base decides when they run. SetWhatIf has
 * to be called before Open, which reads its flag. While the what-if box is checked, Calculate and
 * Print stand in for Add All.
 */
#include "windows/opt_exercise.h"

#include "widgets/run_modal.h"
#include "model/messages.h"
#include "session.h"
#include "ui_opt_exercise.h"
#include "widgets/dialog_support.h"
#include "widgets/text_rule.h"
#include "widgets/figure_label.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>

#include <algorithm>

namespace vestora::windows {

namespace {

constexpr int kWindowHelpTopic = 605;

// The core's strings are UTF-8, which is how fromStdString reads them.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

OptExercise::OptExercise(Session& session, QWidget* parent)
    : TransactionForm(session, parent), ui_(std::make_unique<Ui::OptExercise>()) {
    ui_->setupUi(this);
    // This order fixes the index of each box in labels_: 0 ExerDate, 1 SalePrice, 2 FMV, 3
    // NumToExer, 4 NumToSell. The view-mode loop in Open and the SetBoxText calls in Fill count
    // the same way, so a change of order has to be made in all three places.
    const QLineEdit* boxes[] = {ui_->ExerDate, ui_->SalePrice, ui_->FMV, ui_->NumToExer, ui_->NumToSell};
    for (int i = 0; i < 5; ++i) labels_[i] = MakeBoxLabel(const_cast<QLineEdit*>(boxes[i]));

    // Room for the widest figures in the font in use.
    const int figureWidth = fontMetrics().horizontalAdvance(QStringLiteral("-00000000000.00"));
    for (QLabel* figure : {ui_->NumVested, ui_->NumVestedAll, ui_->NumToExerAll, ui_->NumToSellAll,
                           ui_->NumToKeep, ui_->NumToKeepAll, ui_->GrossRet, ui_->GrossRetAll, ui_->AmtWith,
                           ui_->AmtWithAll, ui_->EstTax, ui_->EstTaxAll, ui_->NetRet, ui_->NetRetAll,
                           ui_->GrantPrice})
        figure->setMinimumWidth(figureWidth);
    for (QLineEdit* box : {ui_->ExerDate, ui_->SalePrice, ui_->FMV, ui_->NumToExer, ui_->NumToSell})
        box->setMinimumWidth(figureWidth);

    // The captions above the frame and in it share one width, so that the
    // columns of figures line up.
    int captionWidth = 0;
    const QLabel* captions[] = {ui_->ExerDateCaption,  ui_->SalePriceCaption, ui_->FMVCaption,
                                ui_->GrantPriceCaption, ui_->NumVestedCaption, ui_->NumToExerCaption,
                                ui_->NumToSellCaption, ui_->NumToKeepCaption,  ui_->GrossRetCaption,
                                ui_->AmtWithCaption,   ui_->EstTaxCaption,     ui_->NetRetCaption};
    // Two passes are needed: the widest caption is known only after the first, and the second
    // gives that width to all of them.
    for (const QLabel* caption : captions) captionWidth = std::max(captionWidth, caption->sizeHint().width());
    for (const QLabel* caption : captions) const_cast<QLabel*>(caption)->setMinimumWidth(captionWidth);

    // Accessible names: a box by its caption, a figure by its row and column.
    const std::pair<QLineEdit*, QLabel*> named[] = {{ui_->ExerDate, ui_->ExerDateCaption},
                                                    {ui_->SalePrice, ui_->SalePriceCaption},
                                                    {ui_->FMV, ui_->FMVCaption},
                                                    {ui_->NumToExer, ui_->NumToExerCaption},
                                                    {ui_->NumToSell, ui_->NumToSellCaption}};
    // The access-key mark and the colon are for the eye only, so a caption written "&Price:" would
    // be announced as "Price".
    for (const auto& [box, label] : named) box->setAccessibleName(label->text().remove('&').remove(':'));
    ui_->GrantSelect->setAccessibleName("Grants to select");
    // Four entries in the font in use, and never less than the list needs.
    ui_->GrantSelect->setMaximumHeight(std::max({ui_->GrantSelect->maximumHeight(), ui_->GrantSelect->minimumSizeHint().height(),
                                           ui_->GrantSelect->fontMetrics().height() * 4 + 2 * ui_->GrantSelect->frameWidth()}));
    // The two rows with nullptr have an edit box in the column for this grant; it got its
    // accessible name above, so only the figure for all grants is left to name.
    const std::tuple<QLabel*, QLabel*, QLabel*> rows[] = {
        {ui_->NumVestedCaption, ui_->NumVested, ui_->NumVestedAll},
        {ui_->NumToExerCaption, nullptr, ui_->NumToExerAll},
        {ui_->NumToSellCaption, nullptr, ui_->NumToSellAll},
        {ui_->NumToKeepCaption, ui_->NumToKeep, ui_->NumToKeepAll},
        {ui_->GrossRetCaption, ui_->GrossRet, ui_->GrossRetAll},
        {ui_->AmtWithCaption, ui_->AmtWith, ui_->AmtWithAll},
        {ui_->EstTaxCaption, ui_->EstTax, ui_->EstTaxAll},
        {ui_->NetRetCaption, ui_->NetRet, ui_->NetRetAll}};
    for (const auto& [caption, grant, all] : rows) {
        const QString name = caption->text().remove('&').remove(':');
        if (grant) widgets::ReadAsFigure(grant, name + ", this grant:");
        widgets::ReadAsFigure(all, name + ", all grants:");
    }
    widgets::ReadAsFigure(ui_->GrantPrice, QStringLiteral("Grant price:"));

    // The buttons share one grid cell, so Add All and Calculate must not show together; ShowWhatIf
    // and Open see to that. The static_cast does not check its type: the layout of ButtonColumn
    // has to stay a grid.
    InstallButtons(ui_->ButtonColumn, "&Add All", kWindowHelpTopic);
    // Calculate stands in the place of Add All, which it replaces.
    static_cast<QGridLayout*>(ui_->ButtonColumn->layout())->addWidget(ui_->ButtonCalc, 0, 0);

    // The parsed date is ignored because AcceptBox reads the box's text again and lets the core
    // judge it, as for the other boxes.
    WatchBox(ui_->ExerDate, TransactionForm::BoxKind::Date, nullptr, {},
             [this](DateSerial) { AcceptBox(ExerciseBox::ExerDate, true); });
    for (ExerciseBox box : {ExerciseBox::SalePrice, ExerciseBox::FMV, ExerciseBox::NumToExer, ExerciseBox::NumToSell}) {
        WatchBox(BoxOf(box), TransactionForm::BoxKind::Number, nullptr, [this, box] {
            AcceptBox(box, true);
            return false;  // the core chose the focus
        });
    }
    // Leaving a box runs the same acceptance as Enter, but with byEnter false. The base gets
    // AcceptBox's result, where false stands for a refusal that has already moved the focus.
    for (ExerciseBox box : {ExerciseBox::ExerDate, ExerciseBox::SalePrice, ExerciseBox::FMV, ExerciseBox::NumToExer,
                            ExerciseBox::NumToSell})
        SetLeaveCheck(BoxOf(box), [this, box] { return AcceptBox(box, false); }, box == ExerciseBox::ExerDate);

    connect(ui_->GrantSelect, &QListWidget::itemDoubleClicked, this, &OptExercise::ChooseGrant);
    // Enter on the list chooses the grant there and presses no button.
    ui_->GrantSelect->installEventFilter(this);
    // Open blocks this signal while it sets the check mark and calls ShowWhatIf itself.
    connect(ui_->WhatifCheck, &QCheckBox::toggled, this, [this](bool on) { ShowWhatIf(on); });
    connect(ui_->ButtonCalc, &QPushButton::clicked, this, [this] { Recalculate(); });
    connect(ui_->ButtonPrint, &QPushButton::clicked, this, [this] { Print(); });
    widgets::PrintKeyPresses(this, ui_->ButtonPrint);
    // The shortcut belongs to the window and not to ButtonCalc, so F10 recalculates even where
    // that button is hidden.
    auto* calculate = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(calculate, &QShortcut::activated, this, [this] { Recalculate(); });

    SetRules({.kind = TransKind::Exercise,
              .add = [this] { return ExerciseAddAll(this->session(), state_); },
              .accept =
                  [this] {
                      // Only a refusal goes through Apply, which brings the texts up to date and
                      // puts the focus on the box the core names. After an acceptance the widgets
                      // are left as they are and the base carries on.
                      const EntryOutcome outcome = ExerciseAccept(this->session(), state_);
                      if (!outcome.Accepted) Apply(outcome);
                      return outcome.Accepted;
                  },
              .remove = [this] { return ExerciseDelete(this->session()); },
              .showCurrent =
                  [this] {
                      // The flags are set after the read because the assignment replaces the whole
                      // state, flags included.
                      state_ = OpenExerciseRecorded(this->session(), mode());
                      state_.Entries.EntryFlags = EntryFlag::AllEntered;
                      Fill(state_);
                  },
              .ownButton =
                  [this](int index) {
                      // The && keeps ExerciseAutomod from running for any other button, and Finish
                      // follows only when it returns true.
                      if (index == FormButton::Automod && ExerciseAutomod(this->session(), state_)) Finish();
                  }});
}

// Defined here and not in the header, where Ui::OptExercise is only declared: unique_ptr needs the
// complete type to delete it.
OptExercise::~OptExercise() = default;

// Gives nullptr for None, GrantSelect and whatever else is not an edit box. Apply relies on that
// to tell boxes from other focus targets, while AcceptBox uses the result unchecked and so must be
// called with one of the five boxes.
QLineEdit* OptExercise::BoxOf(ExerciseBox box) const {
    switch (box) {
        case ExerciseBox::ExerDate: return ui_->ExerDate;
        case ExerciseBox::SalePrice: return ui_->SalePrice;
        case ExerciseBox::FMV: return ui_->FMV;
        case ExerciseBox::NumToExer: return ui_->NumToExer;
        case ExerciseBox::NumToSell: return ui_->NumToSell;
        default: return nullptr;
    }
}

// The reverse of BoxOf, found by comparing pointers. Objects that are not one of the boxes, the
// grant list among them, give None, which eventFilter takes as a sign to leave the event to the
// base.
ExerciseBox OptExercise::BoxKind(const QObject* box) const {
    for (ExerciseBox b : {ExerciseBox::ExerDate, ExerciseBox::SalePrice, ExerciseBox::FMV, ExerciseBox::NumToExer,
                          ExerciseBox::NumToSell})
        if (BoxOf(b) == box) return b;
    return ExerciseBox::None;
}

// Arranges the widgets for the mode, then builds state_, then fills the boxes from it, and sets
// the focus last. Fill has to follow the assignment to state_, since it shows what is there.
void OptExercise::Open() {
    ArrangeForMode({ui_->GrantSelect, ui_->WhatifCheck, ui_->ExerDate, ui_->SalePrice, ui_->FMV, ui_->NumToExer,
                    ui_->NumToSell});
    Session& s = session();
    const int mode = this->mode();
    const bool isNew = mode == ModeNew;
    ui_->GrantSelect->setVisible(isNew);
    ui_->GrantSelectLabel->setVisible(isNew);
    ui_->WhatifCheck->setVisible(isNew);
    ui_->InfoLabel->setVisible(isNew || mode == ModeAdjust);
    if (mode == ModeAdjust) ui_->InfoLabel->setText(Q(ExerciseInfoText(mode)));
    // Hidden in every mode first; in ModeNew the ShowWhatIf call below brings them back if the
    // window opens for a what-if.
    ui_->ButtonCalc->hide();
    ui_->ButtonPrint->hide();
    // A twip is 1/1440 inch, so 480 of them are a third of an inch, or 32 pixels at 96 to the
    // inch.
    if (mode == ModeModify || mode == ModeDelete) SetButtonStep(TwipsToPixels(480));

    if (isNew) {
        // The state must exist before ShowWhatIf runs, because that writes state_.WhatIf and a
        // later assignment would overwrite it.
        state_ = OpenExerciseNew(s, whatIfOnOpen_);
        ui_->GrantSelect->clear();
        // The items have to stay in the core's order: ChooseGrant passes the row number back as
        // the choice.
        for (const std::string& item : ExerciseGrantItems(s.account)) ui_->GrantSelect->addItem(Q(item));
        // With the signal blocked, ShowWhatIf runs exactly once. Left to the signal, it would not
        // run at all when the box already has the wanted value, because toggled is sent only on a
        // change.
        const QSignalBlocker quiet(ui_->WhatifCheck);
        ui_->WhatifCheck->setChecked(whatIfOnOpen_);
        ShowWhatIf(whatIfOnOpen_);
    } else {
        state_ = OpenExerciseRecorded(s, mode);
    }
    // The labels take the place of the boxes before Fill, which is given both and sets the texts.
    if (mode == ModeView) {
        QLineEdit* boxes[] = {ui_->ExerDate, ui_->SalePrice, ui_->FMV, ui_->NumToExer, ui_->NumToSell};
        for (int i = 0; i < 5; ++i) ShowAsLabel(boxes[i], labels_[i], {});
    }
    Fill(state_);
    if (isNew) {
        ui_->GrantSelect->setFocus();
    } else if (mode == ModeView || mode == ModeDelete) {
        FocusDefaultButton();
    } else {
        ui_->ExerDate->setFocus();
    }
}

// The box texts come from the argument but the figures from state_, so the two agree only when
// state_ itself is passed, as both callers do.
void OptExercise::Fill(const ExerciseWindowState& state) {
    const PlanEntries& e = state.Entries;
    SetBoxText(ui_->ExerDate, labels_[0], Q(state.ExerDateText));
    SetBoxText(ui_->SalePrice, labels_[1], Q(e.SalePrice));
    SetBoxText(ui_->FMV, labels_[2], Q(e.FMV));
    SetBoxText(ui_->NumToExer, labels_[3], Q(e.NumToExer));
    SetBoxText(ui_->NumToSell, labels_[4], Q(e.NumToSell));
    ShowFigures();
}

// The core delivers finished strings, so nothing is formatted here. The table holds pointers into
// state_, which is enough because it lives no longer than this call.
void OptExercise::ShowFigures() {
    const PlanLabels& l = state_.Figures.Labels;
    const std::pair<QLabel*, const std::string*> shown[] = {
        {ui_->ThisGrantLabel, &l.ThisGrantLabel}, {ui_->GrantPrice, &l.GrantPrice},
        {ui_->NumVested, &l.NumVested},           {ui_->NumToKeep, &l.NumToKeep},
        {ui_->GrossRet, &l.GrossRet},             {ui_->AmtWith, &l.AmtWith},
        {ui_->EstTax, &l.EstTax},                 {ui_->NetRet, &l.NetRet},
        {ui_->NumVestedAll, &l.NumVestedAll},     {ui_->NumToExerAll, &l.NumToExerAll},
        {ui_->NumToSellAll, &l.NumToSellAll},     {ui_->NumToKeepAll, &l.NumToKeepAll},
        {ui_->GrossRetAll, &l.GrossRetAll},       {ui_->AmtWithAll, &l.AmtWithAll},
        {ui_->EstTaxAll, &l.EstTaxAll},           {ui_->NetRetAll, &l.NetRetAll}};
    for (const auto& [label, text] : shown) label->setText(Q(*text));
}

void OptExercise::ShowWhatIf(bool on) {
    state_.WhatIf = on;
    ui_->WhatifCheck->setText(Q(WhatIfCaption(on)));
    QPushButton* addAll = button(FormButton::Add);
    addAll->setVisible(!on);
    addAll->setEnabled(!on);
    ui_->ButtonCalc->setVisible(on);
    ui_->ButtonPrint->setVisible(on);
    // Calculate takes Add All's place in the tab order; Print and Calculate
    // come after the button set.
    QWidget* first = on ? static_cast<QWidget*>(ui_->ButtonCalc) : addAll;
    // Each call places its second widget right after its first, so the chain must be built from
    // front to back. Checked, it runs NumToSell, Calculate, Cancel, Help, Print; unchecked,
    // NumToSell, Add All, Cancel, Help, Print, Calculate. The last call is skipped when checked,
    // as it would pull Calculate away from the front.
    setTabOrder(ui_->NumToSell, first);
    setTabOrder(first, button(FormButton::Cancel));
    setTabOrder(button(FormButton::Cancel), button(FormButton::Help));
    setTabOrder(button(FormButton::Help), ui_->ButtonPrint);
    if (!on) setTabOrder(ui_->ButtonPrint, ui_->ButtonCalc);
}

// A box is written only where its text differs from the state, because setText would reset the
// cursor and selection of a box that has not changed.
bool OptExercise::Apply(const EntryOutcome& outcome) {
    const PlanEntries& e = state_.Entries;
    // The core may have copied the sale price or asked again for the number to sell.
    if (ui_->FMV->text() != Q(e.FMV)) ui_->FMV->setText(Q(e.FMV));
    if (ui_->NumToSell->text() != Q(e.NumToSell)) ui_->NumToSell->setText(Q(e.NumToSell));
    if (ui_->NumToExer->text() != Q(e.NumToExer)) ui_->NumToExer->setText(Q(e.NumToExer));
    ShowFigures();
    QWidget* focus = nullptr;
    // The list shows only in ModeNew. Elsewhere FocusDefaultButton moves the focus itself and
    // focus stays null, so the two steps below do nothing.
    if (outcome.Focus == ExerciseBox::GrantSelect) {
        if (ui_->GrantSelect->isVisible()) {
            focus = ui_->GrantSelect;
        } else {
            FocusDefaultButton();
        }
    } else if (QLineEdit* box = BoxOf(outcome.Focus)) {
        focus = box;
    }
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    // A box reached with Enter is selected as one reached with Tab, so that
    // typing replaces what it holds.
    if (auto* box = qobject_cast<QLineEdit*>(focus)) box->selectAll();
    // A refusal that names no box counts as true, since there is nothing to hold the user in.
    // Refused with the focus on SalePrice gives false; refused with None gives true.
    return outcome.Accepted || outcome.Focus == ExerciseBox::None;
}

// Hands the box's text to the core function for that box, which updates state_ and says where the
// focus goes. The result tells the caller whether the box may be left.
bool OptExercise::AcceptBox(ExerciseBox box, bool byEnter) {
    Session& s = session();
    const std::string text = BoxOf(box)->text().toStdString();
    EntryOutcome outcome;
    switch (box) {
        case ExerciseBox::ExerDate: outcome = AcceptExerDate(s, state_, text, byEnter); break;
        case ExerciseBox::SalePrice: outcome = AcceptSalePrice(s, state_, text, byEnter); break;
        case ExerciseBox::FMV: outcome = AcceptFMV(s, state_, text, byEnter); break;
        case ExerciseBox::NumToExer: outcome = AcceptNumToExer(s, state_, text, byEnter); break;
        case ExerciseBox::NumToSell:
            outcome = AcceptNumToSell(s, state_, text, byEnter);
            // Where the list is hidden, Enter goes on to the default button.
            if (outcome.Focus == ExerciseBox::GrantSelect && !ui_->GrantSelect->isVisible()) {
                ShowFigures();
                FocusDefaultButton();
                return true;
            }
            break;
        default: return true;
    }
    return Apply(outcome);
}

// Reached by a double click and by Enter on the list. The item is null when the list has no
// current entry, and a refused choice leaves the boxes and figures untouched.
void OptExercise::ChooseGrant(QListWidgetItem* item) {
    if (!item || !session().forms.FormEditable) return;
    const EntryOutcome outcome = ExerciseGrantChosen(session(), state_, ui_->GrantSelect->row(item));
    if (!outcome.Accepted) return;
    // Emptied first, so that Apply compares the new state with empty boxes: a NumToExer of "100"
    // is written in, and an empty one leaves the box empty.
    ui_->NumToExer->clear();
    ui_->NumToSell->clear();
    Apply(outcome);
}

void OptExercise::Recalculate() {
    try {
        // The vestora:: prefix is needed, since the member of the same name hides the core's
        // function.
        vestora::Recalculate(session().account, state_.Entries, state_.Figures, 2);
    } catch (const CalcError& error) {
        FormErrorMessage(session(), error);
        // In view mode a label stands in for the box, and a hidden box cannot take the focus.
        if (ui_->SalePrice->isVisible()) {
            ui_->SalePrice->setFocus();
            ui_->SalePrice->selectAll();
        }
    }
    // Runs after a failure too, so the labels match whatever state_.Figures then holds.
    ShowFigures();
}

void OptExercise::Print() {
    // What serves only the screen is left out of the image; afterwards exactly
    // what was visible shows again.
    QWidget* screenOnly[] = {ui_->WhatifCheck,       ui_->InfoLabel,          button(FormButton::Add),
                             button(FormButton::Cancel), button(FormButton::Help), ui_->ButtonPrint,
                             ui_->ButtonCalc,        ui_->GrantSelect,        ui_->GrantSelectLabel};
    std::vector<QWidget*> hidden;
    for (QWidget* w : screenOnly) {
        if (!w->isVisible()) continue;
        w->hide();
        hidden.push_back(w);
    }
    // The image is taken before the dialog opens, so the controls are back on screen whichever
    // return below is taken.
    const QPixmap image = grab();
    for (QWidget* w : hidden) w->show();

    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle("Print");
    if (widgets::RunModal(dialog) != QDialog::Accepted) return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        FormErrorMessage(session(), CalcError(CalcError::Kind::PrintingFailed));
        return;
    }
    const QRect page = painter.viewport();
    // The image fills the page as far as its shape allows. One of 800 by 600 on a page of 4800 by
    // 6600 grows sixfold, to 4800 by 3600, and sits at the top left.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    painter.end();
}

bool OptExercise::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->GrantSelect && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Other keys go straight to the list, so the arrows still move through it. Return and
        // Enter are consumed below even when no grant could be chosen.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        ChooseGrant(ui_->GrantSelect->currentItem());
        return true;
    }
    const ExerciseBox box = BoxKind(watched);
    // Typed characters in the number boxes are put to the core first; ExerDate is left to the
    // base. A key that types no character gives 0 and passes on, and one the core turns down is
    // swallowed here by returning true.
    if (event->type() == QEvent::KeyPress && box != ExerciseBox::None && box != ExerciseBox::ExerDate &&
        session().forms.FormEditable) {
        const int key = static_cast<int>(widgets::TypedCharacter(static_cast<QKeyEvent*>(event)));
        if (key != 0 && !ExerciseBoxKey(session(), state_, box, key)) return true;
    }
    return TransactionForm::eventFilter(watched, event);
}

int ShowOptExercise(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at) {
    OptExercise window(session, parent);
    return ShowTransactionForm(session, window, mode, at);
}

int ShowExerciseWhatIf(Session& session, QWidget* parent) {
    OptExercise window(session, parent);
    // Has to come before the window is shown, because Open copies the flag into the state and the
    // check box.
    window.SetWhatIf(true);
    return ShowTransactionForm(session, window, ModeNew);
}

}  // namespace vestora::windows
