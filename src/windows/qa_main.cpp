/*
 * Builds the task-statement window and drives it from a chosen statement to its end. Choosing a
 * list entry sets statement_; Do It hides the list, looks up the statement's plan and either runs
 * it once and returns to the list, or starts a dialogue that Continue takes forward a step at a
 * time. The dialogue's whole state lives in dialogue_, which the core's step functions change and
 * ShowDialogue then draws. The session calls back through the MainView methods, from the SetView
 * call in the constructor until the destructor clears it.
 */
#include "windows/qa_main.h"

#include "ui_qa_main.h"

#include "widgets/guarded.h"
#include "forms/file_commands.h"
#include "forms/qa_main.h"
#include "help/help.h"
#include "model/account.h"
#include "model/messages.h"
#include "model/values.h"
#include "session.h"
#include "startup_rules.h"
#include "storage/sample_file.h"
#include "windows/about.h"
#include "windows/main_command_set.h"
#include "windows/transaction_form.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "widgets/first_paint.h"
#include "widgets/print_box.h"
#include "widgets/text_rule.h"
#include "widgets/figure_label.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace vestora::windows {

namespace {

// fromStdString reads the bytes as UTF-8, so text from the core must be UTF-8 to show its accents
// properly.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// Ids of the buttons in buttons_; the idClicked handler switches on them, so the two places must
// agree.
constexpr int kDoIt = 0, kExit = 1, kHelp = 2, kCancel = 3;

}  // namespace

// The order matters: sizes are measured once the form is set up, the overlays leave the layout
// next, and the session gets this window as its view near the end, when the labels its callbacks
// write to exist.
QAMain::QAMain(Session& session, SettingsStore& settings, MainCommandSet& commands, QWidget* parent)
    : QWidget(parent),
      session_(session),
      settings_(settings),
      ui_(std::make_unique<Ui::QAMain>()),
      commands_(commands),
      statement_(kNoStatement) {
    ui_->setupUi(this);
    // A fixed single border with a minimise button and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The window follows its layout's size hint and can't be resized by hand. Anything that
    // changes the hint, such as a hidden widget giving up its place, would therefore make the
    // window jump.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Drawing the icon loads the SVG engine: not before the window is up.
    widgets::AfterFirstPaint(*this, [this] { setWindowIcon(QIcon(QStringLiteral(":/vestora.svg"))); });
    // Room for the longest statement, so that the list never scrolls sideways.
    const QFontMetrics metrics(ui_->QAChoices->font());
    int widest = 0;
    // Measured over the full list although the short one may show first, so that opening an
    // account doesn't widen the window.
    for (int n : StatementListOrder(true, false)) widest = std::max(widest, metrics.horizontalAdvance(Text(StatementText(n, false))));
    ui_->QAChoices->setMinimumWidth(widest + 4 * metrics.averageCharWidth());
    // ... and for the whole short list, so that it shows without scrolling.
    ui_->QAChoices->addItem(Text(StatementText(0, false)));
    // An empty list has no row to measure, so one statement is added for this line and cleared
    // again straight after.
    const int rowHeight = ui_->QAChoices->sizeHintForRow(0);
    ui_->QAChoices->clear();
    const int shortCount = static_cast<int>(StatementListOrder(false, false).size());
    // Rows alone would fall short by the frame's upper and lower edges; with 10 rows of 17 pixels
    // and a frame of 1, this gives 170 + 2 + 2 = 174.
    ui_->QAChoices->setMinimumHeight(rowHeight * shortCount + 2 * ui_->QAChoices->frameWidth() + 2);
    ui_->QAGenLabel->setText(Text(QAPromptText(0)));
    // The prompt takes the heading's place just above the list's; the list's
    // place stays while it is hidden, so the window keeps its size.
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->QAChoices, ui_->QAGenLabel, ui_->QAGenInpLabel,
                                                      ui_->QAGenInpText}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    ui_->PromptPlace->setContentsMargins(1, 0, 0, 0);
    // The explanation area and the returns frame lie over the window's layout.
    const double scale = widgets::FontScale();
    // The cast is unchecked: the form's top layout must stay a horizontal or vertical box layout,
    // since insertItem below needs one.
    auto* box = static_cast<QBoxLayout*>(layout());
    const int textIndex = box->indexOf(ui_->QAText);
    // Leaving the layout doesn't change the parent: the text area stays a child of this window and
    // is placed by hand in PlaceOverlays. The spacer put at its old index keeps the room free.
    box->removeWidget(ui_->QAText);
    textPlace_ = new QSpacerItem(0, widgets::Twips(kExplanationHeight, scale), QSizePolicy::Minimum, QSizePolicy::Fixed);
    box->insertItem(textIndex, textPlace_);
    // With the fixed-size constraint, activating the layout gives the window its size now, before
    // it is shown; the measuring below relies on width().
    layout()->activate();
    explanationBand_ = widgets::Twips(kExplanationHeight, scale);
    {
        // A scratch box with the same width and style as the real one, so that lines wrap here as
        // they will on screen. It goes at the end of this block.
        widgets::PrintBox measure;
        measure.setGeometry(0, 0, width(), explanationBand_);
        measure.SetStyle(ui_->QAText->Style());
        for (int prompt = 0; prompt < 16; ++prompt) {
            // Without clearing, CurrentY would carry on from the previous explanation and the band
            // would grow to their sum instead of the tallest.
            measure.Clear();
            measure.PrintWrapped(QAExplanation(prompt, session_.startup.NewLine));
            // Rounds up and leaves 2 pixels spare: a text ending at 71.2 needs 74, which replaces
            // a band of 60 but not one of 80.
            explanationBand_ = std::max(explanationBand_, static_cast<int>(std::ceil(measure.Lines().CurrentY)) + 2);
        }
    }
    // Changing a spacer doesn't tell its layout, so the invalidate below is needed for the new
    // height to count.
    textPlace_->changeSize(0, explanationBand_, QSizePolicy::Minimum, QSizePolicy::Fixed);
    box->invalidate();
    // The frame also becomes a hand-placed child, but without a spacer, as it lies over the list's
    // place.
    box->removeWidget(ui_->ReturnFrame);
    // Both overlays must paint their own background, or the widgets beneath would show through.
    ui_->QAText->setAutoFillBackground(true);
    ui_->ReturnFrame->setAutoFillBackground(true);
    ui_->ReturnFrame->setMinimumSize(widgets::Twips(4215, scale), widgets::Twips(2415, scale));
    // Room for nine digits and two decimals, so that changing figures up to that length don't
    // alter the frame's width.
    for (QLabel* figure : {ui_->GrossReturn, ui_->TotalWith, ui_->AddTax, ui_->NetReturn})
        figure->setMinimumWidth(figure->fontMetrics().horizontalAdvance(QStringLiteral("000000000.00")));
    widgets::ReadAsFigure(ui_->GrossReturn, ui_->GrossReturnLabel->text());
    widgets::ReadAsFigure(ui_->TotalWith, ui_->TotalWithLabel->text());
    widgets::ReadAsFigure(ui_->AddTax, ui_->AddTaxLabel->text());
    widgets::ReadAsFigure(ui_->NetReturn, ui_->NetReturnLabel->text());
    // Pasting and dropping obey the rule of the prompt shown, as typing does.
    widgets::SetTextRule(ui_->QAGenInpText, [this](const QString& text) {
        // The filter is looked up at each check, not when the rule is set, so one rule serves
        // whatever prompt dialogue_ holds then.
        return typing_ || QAEntryAccepts(QAKeyFilterFor(dialogue_.Statement, dialogue_.PromptNo),
                                         text.toStdString(), entryBefore_.toStdString());
    });
    // The change is reported after the rule has accepted it, so while a new text is being checked
    // entryBefore_ still holds the former one.
    connect(ui_->QAGenInpText, &QLineEdit::textChanged, this, [this](const QString& text) { entryBefore_ = text; });

    buttons_ = new QButtonGroup(this);
    buttons_->setObjectName(QStringLiteral("Button"));
    buttons_->addButton(ui_->DoIt, kDoIt);
    buttons_->addButton(ui_->ExitButton, kExit);
    buttons_->addButton(ui_->HelpButton, kHelp);
    buttons_->addButton(ui_->CancelButton, kCancel);

    commands_.Attach(*this);
    ConnectControls();
    session_.SetView(this);
    help::InstallF1(this);
    // Installed after the window's F1 filter, so that they see F1 first.
    ui_->QAChoices->installEventFilter(this);
    ui_->QAGenInpText->installEventFilter(this);
}

QAMain::~QAMain() {
    // The entry box's rule reads this window; the box lives on into the base
    // class's destructor, which hides it and so checks its text once more.
    ui_->QAGenInpText->setValidator(nullptr);
    // The session outlives this window and would otherwise keep a pointer to a destroyed view.
    session_.SetView(nullptr);
}

void QAMain::ConnectControls() {
    // An entry chosen by the mouse or the arrow keys; the entry that merely
    // holds the focus is no choice.
    connect(ui_->QAChoices, &QListWidget::itemSelectionChanged, this, [this] {
        // Refilling the list clears it and sets the current item, which also changes the
        // selection; those changes are not the person's choice and must not reach statement_.
        if (filling_) return;
        const QList<QListWidgetItem*> selected = ui_->QAChoices->selectedItems();
        // Row -1 finds no item, so Choose falls back to kNoStatement.
        Choose(selected.isEmpty() ? -1 : ui_->QAChoices->row(selected.front()));
    });
    // Clicking the row already highlighted changes no selection, so the click has to choose by
    // itself. This matters after ReturnToList, which clears statement_ but leaves the highlight.
    connect(ui_->QAChoices, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Choose(ui_->QAChoices->row(item)); });
    connect(ui_->QAChoices, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        Choose(ui_->QAChoices->row(item));
        DoIt();
    });
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
        switch (id) {
            case kDoIt: DoIt(); break;
            // close() goes through closeEvent, so Exit is subject to the same MayClose check as
            // the title bar's button.
            case kExit: close(); break;
            case kHelp:
                help::ShowTopic(700);
                help::SetContents(700);
                break;
            case kCancel: Cancel(); break;
        }
    });
}

// The caption starts with today's date because no account has been opened yet; ShowStatus replaces
// it with the selection's date when one opens. The list waits for OpenAtStart, whose result
// decides its length.
void QAMain::Load() {
    ui_->DateDisplayed->setText(Text(TaskDateCaption(session_.startup.Today, session_.startup.Today)));
    const bool opened = commands_.OpenAtStart();
    FillStatementList(opened || session_.startup.AccountOpen);
    if (opened) ShowStatus(2);
    statement_ = kNoStatement;
    step_ = 0;
}

void QAMain::FillStatementList(bool full) {
    filling_ = true;
    // The highlighted statement stays highlighted when the new list holds it.
    const QListWidgetItem* current = ui_->QAChoices->currentItem();
    // The number is copied out here because clear() deletes the items, and current with them.
    const int kept = current && current->isSelected() ? current->data(Qt::UserRole).toInt() : kNoStatement;
    ui_->QAChoices->clear();
    // Each entry keeps its statement's number, so that the sorted list maps back.
    for (int n : StatementListOrder(full, session_.password.RequestPassword)) {
        auto* item = new QListWidgetItem(Text(StatementText(n, session_.password.RequestPassword)));
        item->setData(Qt::UserRole, n);
        ui_->QAChoices->addItem(item);
        if (n == kept) ui_->QAChoices->setCurrentItem(item);
    }
    // Remembered so that a password toggle can refill the list at the same length.
    fullList_ = full;
    filling_ = false;
}

// Takes a list row, not a statement number: the order varies, so the number comes from the item's
// data. Going back to step 0 makes the next Do It start the statement afresh.
void QAMain::Choose(int row) {
    QListWidgetItem* item = ui_->QAChoices->item(row);
    statement_ = item ? item->data(Qt::UserRole).toInt() : kNoStatement;
    step_ = 0;
}

void QAMain::DoIt() {
    QListWidgetItem* selected = ui_->QAChoices->currentItem();
    // The current item may merely hold the focus, so being selected is checked separately.
    const bool entrySelected = selected && selected->isSelected();
    switch (DoItPressFor(entrySelected, statement_, step_)) {
        case DoItPress::AskToChoose:
            ShowMessage(session_.prompt(), 40, 64);
            ui_->QAChoices->setFocus();
            return;
        case DoItPress::Nothing: return;
        // The first press swaps the buttons and then runs; later presses in a dialogue, with step_
        // above 0, can run without swapping them again.
        case DoItPress::EnterStepsAndRun: EnterStepState(); break;
        case DoItPress::Run: break;
    }
    RunStatement();
}

// Puts the window into its running state: Do It takes its second caption, Cancel replaces Exit,
// and Help stays in sight but disabled. ReturnToList undoes each of these changes, so a change
// here needs its counterpart there.
void QAMain::EnterStepState() {
    ui_->QAGenLabel->hide();
    ui_->QAGenLabel->setEnabled(false);
    ui_->QAChoices->hide();
    ui_->QAChoices->setEnabled(false);
    ui_->DoIt->setText(Text(QAPromptText(2)));
    ui_->ExitButton->hide();
    ui_->ExitButton->setEnabled(false);
    ui_->CancelButton->show();
    ui_->CancelButton->setEnabled(true);
    ui_->HelpButton->setEnabled(false);
}

// The one way back to the list, used by a finished plan, an ended dialogue and Cancel. It resets
// the choice and the step, so the next statement starts from nothing.
void QAMain::ReturnToList() {
    statement_ = kNoStatement;
    step_ = 0;
    ui_->QAChoices->show();
    ui_->QAChoices->setEnabled(true);
    ui_->DoIt->setText(Text(QAPromptText(1)));
    ui_->ExitButton->show();
    ui_->ExitButton->setEnabled(true);
    ui_->CancelButton->hide();
    ui_->CancelButton->setEnabled(false);
    ui_->HelpButton->setEnabled(true);
    ui_->QAGenLabel->show();
    ui_->QAGenLabel->setEnabled(true);
    // The prompt, the explanation and the frame go with the dialogue's state.
    dialogue_ = QADialogue{};
    ShowDialogue();
    // Focus comes last because a hidden or disabled list can't take it.
    ui_->QAChoices->setFocus();
}

void QAMain::Cancel() {
    // Starts as true so that if CancelPressed doesn't get as far as giving an answer, the window
    // goes back to the list rather than staying in a half-cancelled dialogue.
    bool toList = true;
    widgets::Guarded(session_, [&] { toList = CancelPressed(commands_.FileCore(), dialogue_); });
    // The dialogue decides where Cancel leads, so step_, which DoItPressFor reads, must follow it.
    step_ = dialogue_.Step;
    if (toList) {
        ReturnToList();
    } else {
        ShowDialogue();
        ui_->DoIt->setFocus();
    }
}

// Carries out one press of Continue: hands the typed text to the core's dialogue, copies the step
// it reached, then shows the new state. The statement number is set first because the core and the
// key filter both read it from dialogue_.
void QAMain::RunDialogueStep(StatementAction action) {
    QAStepResult result;
    dialogue_.Statement = statement_;
    const std::string text = ui_->QAGenInpText->text().toStdString();
    widgets::Guarded(session_, [&] {
        if (action == StatementAction::CurrentReturnDialogue) {
            result = CurrentReturnDialogue(session_, dialogue_, text);
            return;
        }
        // The windows that complete the account open as Broker and Tax > Add open them.
        const NewAccountDialogueWindows windows{
            // Broker and Tax > Add open their windows in ModeNew.
            [this](Session&, int) { commands_.Run(MainCommand::BrokerAdd); },
            [this](Session&, int) { commands_.Run(MainCommand::TaxAdd); },
        };
        result = NewAccountDialogue(session_, commands_.FileCore(), dialogue_, text, windows);
    });
    step_ = dialogue_.Step;
    if (result.outcome == QAOutcome::Ended) {
        ReturnToList();
        return;
    }
    // Drawn before the outcome is applied: ApplyOutcome sets the focus and tests whether the box
    // is visible, and both depend on the visibility set here.
    ShowDialogue();
    ApplyOutcome(result);
}

void QAMain::ApplyOutcome(const QAStepResult& result) {
    QLineEdit* box = ui_->QAGenInpText;
    switch (result.outcome) {
        case QAOutcome::NewPrompt:
            box->setText(Text(dialogue_.Proposed));
            box->setFocus(Qt::OtherFocusReason);
            break;
        case QAOutcome::SelectText: widgets::SelectField(box); break;
        case QAOutcome::SelectDatePart: widgets::ApplyDateSelection(box, result.dateSelection); break;
        case QAOutcome::Shown:
            // With no box on show, the focus goes to Continue so that the keyboard still has
            // somewhere to act.
            if (!box->isVisible()) ui_->DoIt->setFocus();
            break;
        case QAOutcome::Stays:
        case QAOutcome::Ended: break;
    }
}

// Redraws everything from dialogue_ and changes none of it, so it can be called again at any time,
// as F1 and Cancel do. A default QADialogue takes the window back to its resting look.
void QAMain::ShowDialogue() {
    const QADialogue& d = dialogue_;
    const double scale = widgets::FontScale();
    ui_->QAGenInpLabel->setText(Text(d.PromptLabel));
    ui_->QAGenInpText->setFixedWidth(widgets::Twips(d.BoxWidth, scale));
    // A number is typed on the right, as in every number box.
    const QAKeyFilter filter = QAKeyFilterFor(d.Statement, d.PromptNo);
    const bool number = filter == QAKeyFilter::WholeNumber || filter == QAKeyFilter::Decimal;
    ui_->QAGenInpText->setAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    for (QWidget* w : {static_cast<QWidget*>(ui_->QAGenInpLabel), static_cast<QWidget*>(ui_->QAGenInpText)}) {
        w->setVisible(d.PromptShown);
        w->setEnabled(d.PromptShown);
    }
    widgets::PrintBox* text = ui_->QAText;
    QPalette palette = text->palette();
    palette.setColor(QPalette::Window, widgets::ColourOf(d.TextBackground));
    palette.setColor(QPalette::WindowText, Qt::black);
    text->setPalette(palette);
    text->setVisible(d.TextShown);
    text->setEnabled(d.TextShown);
    // These are the dialogue's own figures, not figures_; ShowFigures writes to the same four
    // labels, so the last caller wins.
    const MainFigures& f = d.Figures;
    ui_->GrossReturn->setText(Text(f.GrossReturn));
    ui_->TotalWith->setText(Text(f.TotalWith));
    ui_->AddTax->setText(Text(f.AddTax));
    ui_->NetReturn->setText(Text(f.NetReturn));
    ui_->ReturnFrame->setVisible(d.FrameShown);
    ui_->ReturnFrame->setEnabled(d.FrameShown);
    // The text area needs its final width and height before paragraphs are wrapped into it.
    PlaceOverlays();
    text->Clear();
    for (const std::string& paragraph : d.Printed) text->PrintWrapped(paragraph);
}

void QAMain::PlaceOverlays() {
    // A resize can arrive before the constructor has made the spacer; there is nothing to place
    // yet.
    if (!textPlace_) return;
    // Brings pending layout changes up to date, since the geometries read below would otherwise be
    // stale.
    layout()->activate();
    const double scale = widgets::FontScale();
    // An explanation takes its band; the summary takes the height it is given.
    const int textHeight = dialogue_.TextHeight == kExplanationHeight ? explanationBand_
                                                                       : widgets::Twips(dialogue_.TextHeight, scale);
    ui_->QAText->setGeometry(0, textPlace_->geometry().top(), width(), textHeight);
    ui_->QAText->raise();
    // The frame lies centred over the list's place, so that the prompt and
    // the price typed stay in sight above it.
    QWidget* frame = ui_->ReturnFrame;
    frame->resize(frame->sizeHint().expandedTo(frame->minimumSize()));
    const QRect place = ui_->QAChoices->geometry();
    const int top = place.top() + (place.height() - frame->height()) / 2;
    // Keeps the frame inside the window. A list at 100 with height 200 and a frame of 160 give top
    // 120, which stands in a window of 300, where the limit is 140. If the frame is taller than
    // the window, the outer max pins it to 0 so its top stays visible.
    frame->move((width() - frame->width()) / 2, std::max(0, std::min(top, height() - frame->height())));
    frame->raise();
}

void QAMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceOverlays();
}

// Returns true when the key is dealt with and must not reach the box, false to let the box handle
// it in its own way.
bool QAMain::EntryKey(QKeyEvent* key) {
    QLineEdit* box = ui_->QAGenInpText;
    if (key->key() == Qt::Key_F1) {
        ExplainAgain(dialogue_, session_.startup.NewLine);
        ShowDialogue();
        return true;
    }
    const char32_t c = widgets::TypedCharacter(key);
    // Keys that type no character, such as the arrows, go on to the box unchanged.
    if (c == 0) return false;
    const KeyPlace place = KeyPlaceIn(box);
    const QAKeyFilter filter = QAKeyFilterFor(dialogue_.Statement, dialogue_.PromptNo);
    switch (QAEntryKey(filter, c, place.length, place.atEnd, place.atStart)) {
        // Makes room by removing the last character, then types the new one through the case
        // below.
        case QAKeyAction::TakeDroppingLast: DropLastCharacter(box); [[fallthrough]];
        case QAKeyAction::Take:
            // Typed, not pasted: the key rule has decided.
            typing_ = true;
            // Calling event() directly goes round the event filters; sending the key as a normal
            // event would bring it back here without end.
            box->event(key);
            typing_ = false;
            return true;
        case QAKeyAction::Discard: return true;
        // click() takes the same path as the mouse and does nothing while the button is disabled.
        case QAKeyAction::PressContinue: ui_->DoIt->click(); return true;
        case QAKeyAction::ValidateDate: widgets::ValidateDateBox(DateCheckOf(session_), box); return true;
    }
    return true;
}

void QAMain::RunStatement() {
    const std::optional<StatementPlan> plan = PlanOfStatement(statement_);
    if (!plan) return;
    // A dialogue spans several presses and returns to the list itself when it ends; the other
    // plans finish in this one call.
    if (IsDialogue(plan->action)) {
        RunDialogueStep(plan->action);
        return;
    }
    if (plan->action == StatementAction::Exit) {
        // A closing cancelled at the save prompt leaves the step state, from
        // which Cancel returns to the list.
        close();
        return;
    }
    widgets::Guarded(session_, [&] { RunPlan(*plan); });
    ReturnToList();
}

// Runs a plan that needs no dialogue, mostly through the shared commands. Exit and the dialogues
// are handled in RunStatement and so never reach the default case.
void QAMain::RunPlan(const StatementPlan& plan) {
    using A = StatementAction;
    using C = MainCommand;
    switch (plan.action) {
        case A::Open:
            // The list grows when the account really opened; a failed or cancelled opening leaves
            // it as it was.
            if (commands_.OpenAccount("")) EnableAccountCommands();
            break;
        case A::OpenSample: {
            const std::string sample =
                FindSampleFile(session_.files(), session_.startup.StartDir, session_.startup.DataDir);
            if (commands_.OpenAccount(sample)) EnableAccountCommands();
            break;
        }
        case A::TogglePassword:
            commands_.SetRequestPassword(!session_.password.RequestPassword);
            // The order and wording depend on RequestPassword, so the list is rebuilt; the
            // highlight stays on the same statement number where it can.
            FillStatementList(fullList_);
            break;
        case A::HelpTopic: ShowHelpTopic(plan.helpTopic); break;
        case A::About: ShowAbout(this); break;
        case A::UseInterfacePermanently: UseInterfacePermanently(settings_, false); break;
        case A::SwitchInterfaces: SwitchInterfaces(); break;
        case A::ExplorePlans: commands_.Run(C::PlanExplorer); break;
        case A::Undo: UndoChange(session_); break;
        case A::Save: commands_.Run(C::Save); break;
        case A::SaveAs: commands_.Run(C::SaveAs); break;
        case A::GrantStatus: commands_.Run(C::GrantStatus); break;
        case A::Summary: commands_.Run(C::Summary); break;
        case A::Browse: commands_.Run(C::Browse); break;
        case A::Graph: commands_.Run(C::Graph); break;
        case A::ChangePassword: commands_.Run(C::PasswordChange); break;
        case A::DeletePassword: commands_.Run(C::PasswordRemove); break;
        case A::Transaction: RunTransaction(plan); break;
        case A::GrantsIncluded: commands_.Run(C::GrantsIncluded); break;
        case A::SelectDate:
            commands_.Run(C::SelectDate);
            // The command may have moved the selection's date, which the caption shows.
            ShowDate();
            break;
        case A::SetGrowth: commands_.Run(C::SetGrowth); break;
        case A::TaxInForce: commands_.Run(C::TaxInForce); break;
        case A::BrokerInForce: commands_.Run(C::BrokerInForce); break;
        case A::WhatIf: commands_.Run(C::WhatIf); break;
        case A::PrintToFile: commands_.Run(C::PrintToFile); break;
        default: break;
    }
}

void QAMain::RunTransaction(const StatementPlan& plan) {
    using C = MainCommand;
    // Add, Modify and Delete of each kind, as the menus' items.
    struct KindCommands {
        int kind;
        C add, modify, remove;
    };
    static constexpr KindCommands kCommands[] = {
        {TransKind::Grant, C::GrantNew, C::GrantModify, C::GrantDelete},
        {TransKind::Exercise, C::ExerAdd, C::ExerModify, C::ExerDelete},
        {TransKind::Tax, C::TaxAdd, C::TaxModify, C::TaxDelete},
        {TransKind::Broker, C::BrokerAdd, C::BrokerModify, C::BrokerDelete},
        {TransKind::Split, C::SplitAdd, C::SplitModify, C::SplitDelete},
        {TransKind::Price, C::PriceAdd, C::PriceModify, C::PriceDelete},
    };
    // Finds the row for the plan's kind and picks its command: Tax with Modify runs TaxModify. A
    // kind without a row runs nothing.
    for (const KindCommands& k : kCommands) {
        if (k.kind != plan.kind) continue;
        const TransactionCommand c = plan.command;
        // Whatever is neither Add nor Modify is taken as Delete, so a further TransactionCommand
        // would need its own branch here.
        commands_.Run(c == TransactionCommand::Add ? k.add : c == TransactionCommand::Modify ? k.modify : k.remove);
        return;
    }
}

void QAMain::ShowHelpTopic(int topic) {
    // Topic 0 opens nothing.
    if (topic != 0) help::ShowTopic(topic);
}

void QAMain::ShowStatus(int mode) {
    // The qualified name is needed: this method hides the core's function of the same name, which
    // fills figures_.
    widgets::Guarded(session_, [&] { vestora::ShowStatus(session_.account, session_.selection, mode, figures_); });
    ShowFigures();
    ShowDate();
}

// The date the figures are for: an open or a new account may have moved it.
void QAMain::ShowDate() {
    ui_->DateDisplayed->setText(Text(TaskDateCaption(session_.selection.Date, session_.startup.Today)));
}

void QAMain::ShowFigures() {
    ui_->GrossReturn->setText(Text(figures_.GrossReturn));
    ui_->TotalWith->setText(Text(figures_.TotalWith));
    ui_->AddTax->setText(Text(figures_.AddTax));
    ui_->NetReturn->setText(Text(figures_.NetReturn));
}

// All four rows show whenever the frame does; the row is the frame's to show.
void QAMain::ShowAddTaxRow() { figures_.AddTaxRowVisible = true; }
// Sets the flag in figures_ without redrawing any label.
void QAMain::HideAddTaxRow() { figures_.AddTaxRowVisible = false; }

void QAMain::EnableAccountCommands() { FillStatementList(true); }

// An account given up leaves nothing for the full list's statements to work on.
void QAMain::DisableAccountCommands() { FillStatementList(false); }

void QAMain::SetWindowTitle(const std::string& title) { setWindowTitle(Text(title)); }

bool QAMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->QAGenInpText && event->type() == QEvent::KeyPress) {
        // Starts as true so that a key whose handling breaks off is swallowed, not typed past the
        // prompt's rule.
        bool handled = true;
        widgets::Guarded(session_, [&] { handled = EntryKey(static_cast<QKeyEvent*>(event)); });
        return handled;
    }
    if (watched != ui_->QAChoices || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_F1) {
        // Uses the current item even when it isn't selected, so help is available before anything
        // is chosen.
        if (QListWidgetItem* item = ui_->QAChoices->currentItem())
            help::ShowTaskStatementHelp(item->data(Qt::UserRole).toInt(), ui_->QAChoices);
        return true;
    }
    // With nothing chosen yet, the first arrow chooses the first statement
    // rather than the one after the entry that merely holds the focus.
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && ui_->QAChoices->selectedItems().isEmpty() &&
        ui_->QAChoices->count() > 0) {
        // This also selects the row, and the selection change then sets statement_ through Choose.
        ui_->QAChoices->setCurrentRow(0);
        return true;
    }
    // Enter on the list is Do It, as a double-click is.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        DoIt();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QAMain::keyPressEvent(QKeyEvent* event) {
    // Escape presses Cancel while it is shown, as a dialog's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && ui_->CancelButton->isVisible() &&
        ui_->CancelButton->isEnabled()) {
        // Goes through the button's click so that Escape and the mouse share one path.
        ui_->CancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QAMain::SwitchInterfaces() {
    // Closing still passes through closeEvent, so MayClose can keep this window open even after
    // the switch succeeded.
    if (commands_.SwitchInterfaces()) close();
}

void QAMain::closeEvent(QCloseEvent* event) {
    // Every way of closing ends here; an ignored event leaves the window open and its state
    // untouched.
    if (commands_.MayClose()) event->accept();
    else event->ignore();
}

}  // namespace vestora::windows
