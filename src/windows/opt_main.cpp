/*
 * Runs the main window: it ties menu items, buttons and keys to the shared MainCommandSet, and
 * shows the figures of the open account. Core functions fill figures_, and ShowFigures copies it
 * to the labels and the price box. A price entered in that box goes back to the core through
 * PriceEnter or PriceLeave, which may cause the figures to be shown again. ApplyAvailability
 * settles which commands are visible and enabled, with and without an account. The window
 * registers itself as the session's view while it exists, and Load is the step that opens an
 * account at the start.
 */
#include "windows/opt_main.h"

#include "ui_opt_main.h"

#include "widgets/guarded.h"
#include "help/help.h"
#include "forms/opt_main.h"
#include "model/messages.h"
#include "session.h"
#include "startup_rules.h"
#include "widgets/date_box.h"
#include "widgets/dialog_support.h"
#include "widgets/first_paint.h"
#include "widgets/price_box.h"
#include "windows/about.h"
#include "windows/main_command_set.h"
#include "widgets/figure_label.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>

namespace vestora::windows {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Line breaks and runs of spaces in a caption become single spaces before the core strips it, so
// that a screen reader gets one plain line.
QString Plain(const QString& caption) {
    return Text(TrimRight(PlainCaption(caption.simplified().toStdString())));
}

// The menu items written "-" in the form are its named separators.
void MakeSeparators(QMainWindow& window) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QStringLiteral("-")) {
            action->setSeparator(true);
            // A separator with a text is drawn as a titled section.
            action->setText(QString());
        }
}

// Space kept for a control that hides, so that the window keeps its size.
void KeepSpaceWhenHidden(QWidget* widget) {
    // sizePolicy returns a copy, so the changed policy has to be set again to take effect.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

// The order matters: setupUi makes the widgets that the later steps look up, SetUpUndo makes the
// actions that ApplyAvailability refreshes, and SetView comes near the end, when the window can
// answer calls made through the session.
OptMain::OptMain(Session& session, SettingsStore& settings, MainCommandSet& commands, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      settings_(settings),
      ui_(std::make_unique<Ui::OptMain>()),
      commands_(commands) {
    ui_->setupUi(this);
    MakeSeparators(*this);
    // A fixed single border with a minimise button and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The window takes the size its layout asks for and cannot be resized by hand. Any change in a
    // label's width or in what is visible would therefore resize it, which is why the minimum
    // widths and the kept spaces below are set.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Drawing the icon loads the SVG engine: not before the window is up.
    widgets::AfterFirstPaint(*this, [this] { setWindowIcon(QIcon(QStringLiteral(":/vestora.svg"))); });

    // Room for the widest figures and a whole description, in the font in use.
    const QFontMetrics metrics(font());
    const int figureWidth = metrics.horizontalAdvance(QStringLiteral("-0000000000.00"));
    for (QLabel* figure : {ui_->GrossReturn, ui_->TotalWith, ui_->AddTax, ui_->NetReturn})
        figure->setMinimumWidth(figureWidth);
    ui_->CurrentGrantName->setMinimumWidth(metrics.averageCharWidth() * 30);
    ui_->NumExercisable->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000000000")));
    ui_->DateDisplayed->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Wednesday, 30 September 9999")));
    ui_->CurrPrice->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("00000000.000")) + 12);
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->ButtonWhatIf, ui_->ButtonOptIncl, ui_->ButtonSetDate, ui_->ButtonSetGrow,
             ui_->ButtonRecordPrice, ui_->ButtonViewTax, ui_->ButtonViewBroker,
             ui_->ButtonViewGrant, ui_->ButtonViewGraph, ui_->AddTaxLabel, ui_->AddTax})
        KeepSpaceWhenHidden(w);

    commands_.Attach(*this);
    ConnectCommands();
    SetUpUndo();
    SetUpHelp();
    SetUpAccessibility();
    // Starts without an account; Load switches the commands on if one is opened.
    ApplyAvailability(false);
    session_.SetView(this);
    help::InstallF1(this);
}

// The session holds a pointer to this window, so it is cleared before the members go.
OptMain::~OptMain() { session_.SetView(nullptr); }

void OptMain::ConnectCommands() {
    // Three ways to connect: command runs a function of this window inside Guarded, while run and
    // press pass a command on to commands_ for a menu item or a button. The inner lambdas copy
    // what they need, because they outlive this function.
    auto command = [this](QAction* action, auto run) {
        connect(action, &QAction::triggered, this, [this, run] { widgets::Guarded(session_, run); });
    };
    auto run = [this](QAction* action, MainCommand c) {
        connect(action, &QAction::triggered, this, [this, c] { commands_.Run(c); });
    };
    auto press = [this](QPushButton* b, MainCommand c) {
        connect(b, &QPushButton::clicked, this, [this, c] { commands_.Run(c); });
    };
    using C = MainCommand;
    run(ui_->FileNew, C::NewAccount);
    command(ui_->FileOpen, [this] { OpenCommand(); });
    run(ui_->FileSave, C::Save);
    run(ui_->FileSaveAs, C::SaveAs);
    run(ui_->FilePrint, C::PrintToFile);
    command(ui_->FileExitProg, [this] { close(); });
    command(ui_->ViewSwitch, [this] { SwitchInterfaces(); });
    // MenusActive is read when the item is chosen, not when it is connected, so the interface then
    // in use is the one kept.
    command(ui_->ViewPermFace,
            [this] { UseInterfacePermanently(settings_, session_.startup.MenusActive); });
    // toggled is also sent when code changes the check mark, not only on a click, so
    // SetRequestPassword can be called without the user choosing the item.
    connect(ui_->PasswordUse, &QAction::toggled, this, [this](bool on) { commands_.SetRequestPassword(on); });
    run(ui_->PasswordChange, C::PasswordChange);
    run(ui_->PasswordRemove, C::PasswordRemove);

    run(ui_->TransactOptNew, C::GrantNew);
    run(ui_->TransactOptModify, C::GrantModify);
    run(ui_->TransactOptDelete, C::GrantDelete);
    run(ui_->TransactExerAdd, C::ExerAdd);
    run(ui_->TransactExerModify, C::ExerModify);
    run(ui_->TransactExerDelete, C::ExerDelete);
    press(ui_->ButtonWhatIf, C::WhatIf);
    run(ui_->TransactPriceAdd, C::PriceAdd);
    run(ui_->TransactPriceModify, C::PriceModify);
    run(ui_->TransactPriceDelete, C::PriceDelete);
    run(ui_->TransactTaxAdd, C::TaxAdd);
    run(ui_->TransactTaxModify, C::TaxModify);
    run(ui_->TransactTaxDelete, C::TaxDelete);
    run(ui_->TransactBrkrAdd, C::BrokerAdd);
    run(ui_->TransactBrkrModify, C::BrokerModify);
    run(ui_->TransactBrkrDelete, C::BrokerDelete);
    run(ui_->TransactSplitAdd, C::SplitAdd);
    run(ui_->TransactSplitModify, C::SplitModify);
    run(ui_->TransactSplitDelete, C::SplitDelete);
    run(ui_->ViewGrant, C::GrantStatus);
    run(ui_->ViewBrowse, C::Browse);
    // A button and a menu item may share a command, as here with ViewGrant, so both take the same
    // path through commands_.
    press(ui_->ButtonViewGrant, C::GrantStatus);

    run(ui_->ViewSummary, C::Summary);
    run(ui_->ViewGraph, C::Graph);
    press(ui_->ButtonViewGraph, C::Graph);
    press(ui_->ButtonRecordPrice, C::PriceAdd);
    press(ui_->ButtonViewTax, C::TaxInForce);
    press(ui_->ButtonViewBroker, C::BrokerInForce);

    press(ui_->ButtonOptIncl, C::GrantsIncluded);
    press(ui_->ButtonSetDate, C::SelectDate);
    press(ui_->ButtonSetGrow, C::SetGrowth);
    run(ui_->ViewPlanExplorer, C::PlanExplorer);

    // The core's price rules: the keys it takes, Enter applying the price,
    // and the characters of a pasted or dropped text it keeps.
    ui_->CurrPrice->SetRules({
        [](char32_t typed) {
            // Translates the core's answer into the widget's own enum, which keeps the price box
            // free of the core's types. Discard, and any value not listed, falls through to the
            // return below.
            switch (PriceBoxKey(static_cast<int>(typed))) {
                case PriceKeyAction::Take: return widgets::PriceKey::Take;
                case PriceKeyAction::Apply: return widgets::PriceKey::Apply;
                case PriceKeyAction::Discard: break;
            }
            return widgets::PriceKey::Discard;
        },
        [](const QString& text) { return QString::fromStdString(PriceBoxTaken(text.toStdString())); },
    });
    ui_->CurrPrice->installEventFilter(this);
    // textEdited is sent for the user's edits only. With textChanged, the setText in ShowFigures
    // would count as typing and mark the price as typed after each refresh.
    connect(ui_->CurrPrice, &QLineEdit::textEdited, this, [this] { priceState_.PriceTyped = true; });
    connect(ui_->CurrPrice, &widgets::PriceBox::enterPressed, this, [this] { PriceEnter(); });
    connect(ui_->CurrPrice, &widgets::PriceBox::left, this, [this] { PriceLeave(); });

    SetUpShortcuts();

    // F10 opens the menu bar from the keyboard, whatever the access keys.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(ui_->FileMenu->menuAction()); });
}

void OptMain::SetUpShortcuts() {
    // The desktop's own keys first, so that the menus show them; the keys of
    // the 16-bit program go on working beside them.
    auto keys = [](QKeySequence::StandardKey key, const char* usual, std::initializer_list<QKeySequence> own = {}) {
        QList<QKeySequence> all = widgets::DesktopKeys(key, usual);
        // setShortcuts replaces an action's whole list, so the desktop's keys and the added ones
        // are joined and set in one call. FileSave, for example, ends up with the desktop's keys
        // for saving followed by Shift+F12.
        for (const QKeySequence& k : own) all.append(k);
        return all;
    };
    ui_->FileNew->setShortcuts(keys(QKeySequence::New, "Ctrl+N"));
    ui_->FileOpen->setShortcuts(keys(QKeySequence::Open, "Ctrl+O"));
    ui_->FileSave->setShortcuts(keys(QKeySequence::Save, "Ctrl+S", {QKeySequence(Qt::SHIFT | Qt::Key_F12)}));
    ui_->FileSaveAs->setShortcuts(keys(QKeySequence::SaveAs, "Ctrl+Shift+S", {QKeySequence(Qt::Key_F12)}));
    ui_->FileExitProg->setShortcuts(keys(QKeySequence::Quit, "Ctrl+Q"));
    // F1 on a control shows its own pop-up first (help::InstallF1).
    ui_->HelpContents->setShortcuts(keys(QKeySequence::HelpContents, "F1"));
}

void OptMain::SetUpHelp() {
    // Passing this as the context ends the connections with the window, even for the lambdas that
    // capture nothing.
    auto topic = [this](QAction* action, auto show) { connect(action, &QAction::triggered, this, show); };
    topic(ui_->HelpContents, [] { help::ShowTopic(3); });
    topic(ui_->HelpStart, [] { help::ShowTopic(611); });
    topic(ui_->HelpGet, [] { help::ShowTopic(612); });
    topic(ui_->HelpTaxes, [] { help::ShowTopic(613); });
    topic(ui_->HelpWhatIf, [] { help::ShowTopic(619); });
    topic(ui_->HelpLicense, [] { help::ShowTopic(614); });
    topic(ui_->HelpWarranty, [] { help::ShowTopic(615); });
    topic(ui_->HelpAbout, [this] { ShowAbout(this); });
}

// Looks at what the box shows, so a price put there by ShowFigures counts just as a typed one
// does.
bool OptMain::PriceBoxFilled() const { return !ui_->CurrPrice->text().isEmpty(); }

void OptMain::SetUpAccessibility() {
    // A figure is read with the caption beside it; Tab reaches the figures
    // after the buttons, so that a screen reader can read each one.
    const std::pair<QLabel*, QLabel*> figures[] = {
        {ui_->DateDisplayed, nullptr},      {ui_->GrossReturn, ui_->GrossReturnLabel},
        {ui_->TotalWith, ui_->TotalWithLabel}, {ui_->AddTax, ui_->AddTaxLabel},
        {ui_->NetReturn, ui_->NetReturnLabel}, {ui_->CurrentGrantName, nullptr},
        {ui_->NumExercisable, ui_->CurrentGrantExercisable},
    };
    // The chain of figures starts behind this button, and each figure then becomes the predecessor
    // of the next.
    QWidget* previous = ui_->ButtonViewGraph;
    for (const auto& [figure, caption] : figures) {
        // The order of these two calls matters: setTextInteractionFlags sets a focus policy of its
        // own, click only, which would take the label out of the tab order if it came second.
        figure->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        figure->setFocusPolicy(Qt::TabFocus);
        // DateDisplayed and CurrentGrantName have no caption beside them; they are described after
        // the loop, mainly from the title of their frame.
        if (caption) {
            caption->setAccessibleName(Plain(caption->text()));
            figure->setAccessibleDescription(Plain(caption->text()));
            widgets::ReadAsFigure(figure, caption->text());
        }
        setTabOrder(previous, figure);
        previous = figure;
    }
    ui_->DateDisplayed->setAccessibleDescription(Plain(ui_->DateFrame->title()));
    widgets::ReadAsFigure(ui_->DateDisplayed, ui_->DateFrame->title());
    ui_->CurrentGrantName->setAccessibleDescription(Plain(ui_->OptDisplay->title()));
    widgets::ReadAsFigure(ui_->CurrentGrantName, tr("Grant:"));
}

void OptMain::ApplyAvailability(bool accountCommands) {
    // The names are looked up once, on the first call, and the found objects are kept for later
    // calls.
    if (ruled_.empty()) {
        for (std::string_view name : OptMainRuledNames()) {
            const QString objectName = QString::fromLatin1(name.data(), static_cast<int>(name.size()));
            RuledControl control{name};
            // The menu is tried before the widget because a QMenu is itself a QWidget: the widget
            // search would find it, but hiding it would not remove its title from the menu bar.
            // That needs the menu's action. A name with no object leaves both pointers null and is
            // passed over below.
            control.action = findChild<QAction*>(objectName);
            if (!control.action) {
                if (auto* menu = findChild<QMenu*>(objectName)) control.action = menu->menuAction();
            }
            if (!control.action) control.widget = findChild<QWidget*>(objectName);
            ruled_.push_back(control);
        }
    }
    for (const RuledControl& control : ruled_) {
        const OptMainControlState state = OptMainCommandState(control.name, accountCommands);
        if (control.action) {
            control.action->setVisible(state.visible);
            control.action->setEnabled(state.enabled);
        } else if (control.widget) {
            control.widget->setVisible(state.visible);
            control.widget->setEnabled(state.enabled);
        }
    }
    // Stored before RefreshUndo, which reads it to decide whether undo and redo may be enabled.
    accountCommands_ = accountCommands;
    RefreshUndo();
}

void OptMain::showEvent(QShowEvent* event) {
    // The window is as wide as with every menu and button shown, so that
    // opening or giving up an account leaves its size as it is. Measured once
    // polished, when the style's sizes are known.
    if (!widthKept_) {
        // Set at once, so that the measuring is done for the first showing only.
        widthKept_ = true;
        // Has to be saved here, because ApplyAvailability(true) overwrites accountCommands_; the
        // last step of this block puts it back.
        const bool current = accountCommands_;
        ApplyAvailability(true);
        // ... and with the longer captions of a date other than today, so
        // that choosing one neither widens the window nor moves it off centre.
        const QString shown[] = {ui_->DateFrame->title(), ui_->DateDisplayed->text(), ui_->CurrPriceFrame->title(),
                                 ui_->CurrPriceLabel->text()};
        // The day after today stands for any other date.
        ShowDateCaptions(session_.startup.Today + 1);
        // Taken while everything is shown and the long captions are in place, and kept as a
        // minimum on the central widget, so that restoring the shorter state below cannot narrow
        // the window.
        centralWidget()->setMinimumWidth(sizeHint().width());
        ui_->DateFrame->setTitle(shown[0]);
        ui_->DateDisplayed->setText(shown[1]);
        ui_->CurrPriceFrame->setTitle(shown[2]);
        ui_->CurrPriceLabel->setText(shown[3]);
        // ShowDateCaptions also changed what a screen reader hears, so that is restored along with
        // the visible texts.
        ui_->DateDisplayed->setAccessibleDescription(shown[0]);
        widgets::ReadAsFigure(ui_->DateDisplayed, shown[0]);
        ApplyAvailability(current);
    }
    QMainWindow::showEvent(event);
}

void OptMain::SetUpUndo() {
    undo_ = new QAction(this);
    undo_->setObjectName(QStringLiteral("TransactUndo"));
    undo_->setShortcuts(QKeySequence::Undo);
    redo_ = new QAction(this);
    redo_->setObjectName(QStringLiteral("TransactRedo"));
    // Ctrl+Shift+Z on every platform, and the platform's own keys besides.
    QList<QKeySequence> redoKeys = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
    // The platform's own list may already hold Ctrl+Shift+Z; the test keeps it from being entered
    // twice. A list of Ctrl+Y and Ctrl+Shift+Z thus adds only Ctrl+Y.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key)) redoKeys << key;
    redo_->setShortcuts(redoKeys);
    // Each insertion goes directly before this action, so the menu begins with undo, redo, a
    // separator and then the old first item. In an empty menu value(0) gives null, and the
    // insertions append instead.
    QAction* first = ui_->TransactMenu->actions().value(0);
    ui_->TransactMenu->insertAction(first, undo_);
    ui_->TransactMenu->insertAction(first, redo_);
    ui_->TransactMenu->insertSeparator(first);
    connect(undo_, &QAction::triggered, this, [this] { widgets::Guarded(session_, [this] { UndoChange(session_); }); });
    connect(redo_, &QAction::triggered, this, [this] { widgets::Guarded(session_, [this] { RedoChange(session_); }); });
    // The texts name the change concerned and can go out of date between uses, so they are renewed
    // each time the menu opens.
    connect(ui_->TransactMenu, &QMenu::aboutToShow, this, [this] { RefreshUndo(); });
    RefreshUndo();
}

void OptMain::RefreshUndo() {
    // The actions do not exist until SetUpUndo has made them.
    if (!undo_) return;
    const ChangeHistory& h = session_.history;
    undo_->setText(QStringLiteral("&") + QString::fromStdString(UndoText(session_)));
    // "Re&do": R is Record Price's letter in this menu.
    redo_->setText(QString::fromStdString(RedoText(session_)).insert(2, QLatin1Char('&')));
    // Each action needs the account commands on and a change to go to in its direction, and both
    // are off while the history is in a step.
    undo_->setEnabled(accountCommands_ && h.CanUndo() && !h.InStep());
    redo_->setEnabled(accountCommands_ && h.CanRedo() && !h.InStep());
}

void OptMain::EnableAccountCommands() { ApplyAvailability(true); }
void OptMain::DisableAccountCommands() { ApplyAvailability(false); }

void OptMain::SetWindowTitle(const std::string& title) { setWindowTitle(Text(title)); }

// Puts the window in its state without an account first, with today's captions and no tax row, and
// only then tries to open one. ShowStatus later replaces the captions with those of the selected
// date.
void OptMain::Load() {
    ShowDateCaptions(session_.startup.Today);
    ui_->NumExercisable->clear();
    HideAddTaxRow();
    priceState_.PriceTyped = false;
    if (commands_.OpenAtStart()) {
        EnableAccountCommands();
        ShowStatus(2);
    } else {
        DisableAccountCommands();
    }
}

// When no account is opened, the window keeps its present state, including an account that is
// already shown.
void OptMain::OpenCommand() {
    if (!commands_.OpenAccount("")) return;
    EnableAccountCommands();
    ShowStatus(2);
}

// The core writes into figures_ inside Guarded, and the display follows outside it, so the labels
// are refreshed from figures_ even if the call failed. The vestora:: prefix is needed because the
// member hides the core's function of that name.
void OptMain::ShowStatus(int mode) {
    widgets::Guarded(session_, [&] { vestora::ShowStatus(session_.account, session_.selection, mode, figures_); });
    ShowFigures();
    ShowDateCaptions();
}

// Like ShowStatus, but the date captions stay as they are.
void OptMain::ShowGrantLine(int mode) {
    widgets::Guarded(session_, [&] { vestora::ShowGrantLine(session_.account, session_.selection, mode, figures_); });
    ShowFigures();
}

void OptMain::ShowReturns() {
    widgets::Guarded(session_, [&] { vestora::ShowReturns(session_.account, session_.selection, figures_); });
    ShowFigures();
}

// The flag has to change with the widgets: ShowFigures sets the row from it, and a row shown
// without the flag would vanish at the next refresh.
void OptMain::ShowAddTaxRow() {
    figures_.AddTaxRowVisible = true;
    ui_->AddTaxLabel->setVisible(true);
    ui_->AddTax->setVisible(true);
    ui_->AddTaxLabel->setEnabled(true);
    ui_->AddTax->setEnabled(true);
}

// The row's space is kept by the size policy set in the constructor, so hiding it does not shrink
// the window.
void OptMain::HideAddTaxRow() {
    figures_.AddTaxRowVisible = false;
    ui_->AddTaxLabel->setVisible(false);
    ui_->AddTax->setVisible(false);
    ui_->AddTaxLabel->setEnabled(false);
    ui_->AddTax->setEnabled(false);
}

// Replaces the text of the price box too, so a price still being typed there gives way to
// figures_.CurrPrice.
void OptMain::ShowFigures() {
    ui_->CurrentGrantName->setText(Text(ShownGrantName(figures_)));
    ui_->NumExercisable->setText(Text(figures_.NumExercisable));
    ui_->CurrPrice->setText(Text(figures_.CurrPrice));
    ui_->GrossReturn->setText(Text(figures_.GrossReturn));
    ui_->TotalWith->setText(Text(figures_.TotalWith));
    ui_->AddTax->setText(Text(figures_.AddTax));
    ui_->NetReturn->setText(Text(figures_.NetReturn));
    if (figures_.AddTaxRowVisible) ShowAddTaxRow();
    else HideAddTaxRow();
}

void OptMain::ShowDateCaptions() { ShowDateCaptions(session_.selection.Date); }

void OptMain::ShowDateCaptions(DateSerial date) {
    const MainDateCaptions c = DateCaptionsFor(date, session_.startup.Today);
    ui_->DateFrame->setTitle(Text(c.DateFrame));
    ui_->DateDisplayed->setText(Text(c.DateDisplayed));
    ui_->CurrPriceFrame->setTitle(Text(c.CurrPriceFrame));
    ui_->CurrPriceLabel->setText(Text(c.CurrPriceLabel));
    // SetUpAccessibility took the frame's title only once, so the description and the spoken name
    // have to follow each change of title here.
    ui_->DateDisplayed->setAccessibleDescription(Text(c.DateFrame));
    widgets::ReadAsFigure(ui_->DateDisplayed, Text(c.DateFrame));
}

// Applies the typed price through the core. On a refusal the box is selected for another try;
// otherwise the figures are shown again if PriceBoxRecomputes says that this text calls for it.
void OptMain::PriceEnter() {
    if (applyingPrice_) return;
    applyingPrice_ = true;
    const std::string text = ui_->CurrPrice->text().toStdString();
    // Starts as false, so that a call which fails before it can assign a result is treated like a
    // refusal.
    bool ok = false;
    widgets::Guarded(session_, [&] { ok = PriceBoxEnter(session_, priceState_, text, figures_); });
    if (!ok) widgets::SelectField(ui_->CurrPrice);
    else if (PriceBoxRecomputes(text)) ShowFigures();
    // Cleared last, so that a change of focus during the report or the selection above cannot
    // start a second round.
    applyingPrice_ = false;
}

// Follows the same path as PriceEnter with the core's rule for leaving the box. Both share
// applyingPrice_, so when a message raised by PriceEnter takes the focus, this returns at once and
// the price is not handled twice.
void OptMain::PriceLeave() {
    // Guarded against re-entry: the report of a failure takes the focus too.
    if (applyingPrice_) return;
    applyingPrice_ = true;
    const std::string text = ui_->CurrPrice->text().toStdString();
    bool ok = false;
    widgets::Guarded(session_, [&] { ok = PriceBoxLeave(session_, priceState_, text, figures_); });
    if (!ok) widgets::SelectField(ui_->CurrPrice);
    else if (PriceBoxRecomputes(text)) ShowFigures();
    applyingPrice_ = false;
}

void OptMain::SwitchInterfaces() {
    // close() goes through closeEvent, so the window can still stay open if MayClose says no.
    if (commands_.SwitchInterfaces()) close();
}

// The menu's exit item, the switch of interfaces and the title bar's close button all arrive here,
// which makes it the one place to refuse closing.
void OptMain::closeEvent(QCloseEvent* event) {
    if (commands_.MayClose()) event->accept();
    else event->ignore();
}

// Ctrl+Z and Ctrl+Shift+Z undo the account's last change, not the price box's
// typing: the box does not take them, so the menu's keys fire.
bool OptMain::eventFilter(QObject* watched, QEvent* event) {
    // Before it tries a shortcut, Qt asks the focused widget with ShortcutOverride whether it
    // wants the key for itself. Returning true keeps that question from the line edit, which would
    // otherwise claim its undo keys.
    if (watched == ui_->CurrPrice && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Shift+Z is tested separately because it is not a standard redo key on every
        // platform, while SetUpUndo assigns it on all of them.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace vestora::windows
