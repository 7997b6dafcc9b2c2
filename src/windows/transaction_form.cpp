/*
 * Runs the behaviour that the transaction windows have in common. A derived window installs its
 * buttons, watches its boxes and sets its rules while it is built; ShowTransactionForm then calls
 * OpenIn, which calls the window's Open, and runs it modally. Keys and focus changes of the
 * watched boxes arrive in eventFilter, button clicks, Escape and the close box in Pressed, which
 * calls the rules and closes the window when one succeeds. The session carries shared state,
 * FormEditable and DefaultButton among it, so one window at a time is assumed to own those values.
 */
#include "windows/transaction_form.h"

#include "widgets/center_form.h"
#include "help/help.h"

#include "widgets/run_modal.h"
#include "forms/box_rules.h"
#include "session.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "widgets/text_rule.h"
#include "widgets/figure_label.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <utility>

namespace vestora::windows {

namespace {

// A local static is built on first use, so an opener can be installed at any point of start-up.
HelpOpener& Opener() {
    static HelpOpener opener;
    return opener;
}

}  // namespace

void SetHelpOpener(HelpOpener opener) { Opener() = std::move(opener); }

void OpenHelpTopic(int topic, QWidget* from) {
    if (Opener()) Opener()(topic, from);
}

void SetTextBoxRule(QLineEdit* box) {
    widgets::SetTextRule(box, [](const QString& text) { return TextBoxAccepts(text.toStdString()); });
}

void SetNumberBoxRule(QLineEdit* box) {
    widgets::SetTextRule(box, [](const QString& text) { return NumberBoxAccepts(text.toStdString()); });
    // Numbers line up on the right, typed or shown.
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// One watched box. next and onEnter serve Enter in text and number boxes; a date box hands its
// next to the date key filter. leaveCheck stays empty until SetLeaveCheck fills it, and an empty
// one means that leaving is not checked.
struct TransactionForm::Watched {
    QLineEdit* box = nullptr;
    BoxKind kind = BoxKind::Text;
    QWidget* next = nullptr;
    std::function<bool()> onEnter;
    std::function<bool()> leaveCheck;
    bool leaveExceptHelp = false;
};

TransactionForm::TransactionForm(Session& session, QWidget* parent) : QDialog(parent), session_(session) {}

// Defined where Watched is complete, since the header only declares it and watched_ has to destroy
// its elements.
TransactionForm::~TransactionForm() = default;

// Null before InstallButtons and for an index outside the group. The cast holds because
// InstallButtons adds nothing but QPushButtons.
QPushButton* TransactionForm::button(int index) const {
    return group_ ? static_cast<QPushButton*>(group_->button(index)) : nullptr;
}

void TransactionForm::InstallButtons(QWidget* column, const std::string& addCaption, int helpTopic) {
    helpTopic_ = helpTopic;
    group_ = new QButtonGroup(this);
    group_->setObjectName("Button");
    column_ = new QGridLayout(column);
    column_->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < FormButton::Count; ++i) {
        auto* b = new QPushButton(column);
        b->setObjectName(QStringLiteral("Button%1").arg(i));
        // In a dialog a push button is auto-default from the start and could take Enter;
        // ArrangeForMode gives that to a single button.
        b->setAutoDefault(false);
        b->hide();
        b->setEnabled(false);
        group_->addButton(b, i);
    }
    // F1 on button i shows topic 1260 + i.
    help::SetButtonTopics(*group_);
    // The Add button also stores this caption: Arrangement reads it back from there.
    button(FormButton::Add)->setText(QString::fromStdString(addCaption));
    connect(group_, &QButtonGroup::idClicked, this, &TransactionForm::Pressed);
}

// Can run again for another mode, so it first takes all buttons out of the column and clears their
// state. The arrangement must name an existing default button, as it is used without a test. Call
// it after the boxes are watched, because SetEditable at the end reaches only those.
void TransactionForm::ArrangeForMode(const std::vector<QWidget*>& tabOrderBeforeButtons) {
    const ButtonArrangement arrangement = Arrangement(mode_);
    // FocusDefaultButton reads this index later, also when Enter leaves the last box.
    session_.forms.DefaultButton = arrangement.defaultButton;
    for (QAbstractButton* b : group_->buttons()) {
        column_->removeWidget(b);
        b->hide();
        b->setEnabled(false);
        static_cast<QPushButton*>(b)->setDefault(false);
        static_cast<QPushButton*>(b)->setAutoDefault(false);
    }
    int rows = 0;
    for (const ArrangedButton& a : arrangement.shown) {
        QPushButton* b = button(a.index);
        b->setText(QString::fromStdString(a.caption));
        b->setAccessibleName(b->text().remove('&'));
        column_->addWidget(b, a.row, 0);
        b->setEnabled(true);
        b->show();
        rows = std::max(rows, a.row + 1);
    }
    // A row a mode leaves empty keeps its height, so buttons stay where they stood.
    column_->setVerticalSpacing(-1);
    const int rowHeight = button(arrangement.defaultButton)->sizeHint().height();
    // With buttons in rows 0, 1 and 3, rows is 4 and the empty row 2 still gets a button's height.
    // A grid layout does not give up rows it once had, so those from an earlier, longer
    // arrangement are set to 0.
    for (int r = 0; r < column_->rowCount(); ++r) column_->setRowMinimumHeight(r, r < rows ? rowHeight : 0);
    QPushButton* def = button(arrangement.defaultButton);
    def->setAutoDefault(true);
    def->setDefault(true);

    std::vector<QWidget*> chain = tabOrderBeforeButtons;
    for (const ArrangedButton& a : arrangement.shown) chain.push_back(button(a.index));
    // setTabOrder links two widgets at a time, so the chain is built pair by pair.
    for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);

    SetEditable(mode_ == ModeNew || mode_ == ModeModify || mode_ == ModeAdjust);
}

ButtonArrangement TransactionForm::Arrangement(int mode) const {
    return ArrangeButtons(mode, button(FormButton::Add)->text().toStdString());
}

// The pointer leads into watched_ and is good only until WatchBox adds another box, which may move
// the elements.
TransactionForm::Watched* TransactionForm::WatchOf(QObject* box) {
    for (Watched& w : watched_)
        if (w.box == box) return &w;
    return nullptr;
}

void TransactionForm::WatchBox(QLineEdit* box, BoxKind kind, QWidget* next, std::function<bool()> onEnter,
                               std::function<void(DateSerial)> onDate) {
    Watched w;
    w.box = box;
    w.kind = kind;
    w.next = next;
    w.onEnter = std::move(onEnter);
    switch (kind) {
        case BoxKind::Text: SetTextBoxRule(box); break;
        case BoxKind::Number: SetNumberBoxRule(box); break;
        case BoxKind::Date:
            // The filter brings the date rule for pasting and dropping too.
            // Installed before this window's own filter, which therefore sees
            // each key first and keeps a read-only window's keys from it.
            new widgets::DateKeyFilterObject(box, next, DateCheckOf(session_), std::move(onDate));
            break;
    }
    // Qt asks the filter installed last first, which is why this stands after the switch.
    box->installEventFilter(this);
    watched_.push_back(std::move(w));
}

void TransactionForm::SetLeaveCheck(QLineEdit* box, std::function<bool()> check, bool exceptHelp) {
    // A box that WatchBox has not seen is passed over silently.
    if (Watched* w = WatchOf(box)) {
        w->leaveCheck = std::move(check);
        w->leaveExceptHelp = exceptHelp;
    }
}

QLabel* TransactionForm::MakeBoxLabel(QLineEdit* box) {
    auto* label = new QLabel(box->parentWidget());
    label->setObjectName(box->objectName() + "Lab");
    label->setTextFormat(Qt::PlainText);
    label->hide();
    widgets::ReadAsFigure(label, box->accessibleName());
    return label;
}

// Afterwards the box counts as hidden, and SetBoxText sends later text to the label.
void TransactionForm::ShowAsLabel(QLineEdit* box, QLabel* label, const QString& text) {
    label->setText(text);
    // A number shown read-only lines up as it does in its box.
    label->setAlignment((box->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    // Repeated from MakeBoxLabel, as the box may have been given its accessible name since then.
    widgets::ReadAsFigure(label, box->accessibleName());
    label->setProperty(kHelpTopicProperty, box->property(kHelpTopicProperty));
    label->setMinimumHeight(box->sizeHint().height());
    // The box's old place in the layout is handed back to be deleted.
    if (QLayout* layout = box->parentWidget() ? box->parentWidget()->layout() : nullptr)
        delete layout->replaceWidget(box, label, Qt::FindChildrenRecursively);
    box->hide();
    box->setEnabled(false);
    label->setEnabled(true);
    label->show();
}

void TransactionForm::SetBoxText(QLineEdit* box, QLabel* label, const QString& text) {
    // isHidden is true only after an explicit hide, so this choice is also right before the window
    // is shown.
    if (box->isHidden() && label) {
        label->setText(text);
    } else {
        box->setText(text);
    }
}

void TransactionForm::SetEditable(bool editable) {
    // BoxKey and the leave checks go by this flag and not by the boxes' own read-only state;
    // ShowTransactionForm sets it back to true.
    session_.forms.FormEditable = editable;
    for (Watched& w : watched_) w.box->setReadOnly(!editable);
}

void TransactionForm::SetButtonStep(int pixels) {
    // A large font never squeezes the buttons closer than the style's spacing.
    column_->setVerticalSpacing(-1);
    // The step is measured from top to top, so the row height comes off. With rows of 25 and a
    // style spacing of 6, a step of 40 gives a gap of 15, while a step of 28 would give 3 and is
    // raised to 6. Without the reset to -1 above, ButtonSpacing would return the gap set last
    // time.
    column_->setVerticalSpacing(std::max(ButtonSpacing(), pixels - ButtonRowHeight()));
}

int TransactionForm::ButtonRowHeight() const { return button(FormButton::Add)->sizeHint().height(); }

int TransactionForm::ButtonSpacing() const {
    const int spacing = column_->verticalSpacing();
    // A negative spacing means the style has no single value and wants to be asked for each pair
    // of control types.
    return spacing >= 0 ? spacing : style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
}

void TransactionForm::FitBoxTo(QLineEdit* box, const QString& sample) {
    const QMargins m = box->textMargins();
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(sample) + m.left() + m.right() + 16);
}

// A twip is 1/1440 inch: 1500 twips at 96 dpi are 100 pixels. The division drops fractions, so
// 1000 twips give 66.
int TransactionForm::TwipsToPixels(int twips) const { return twips * logicalDpiY() / 1440; }

void TransactionForm::FocusDefaultButton() {
    if (QPushButton* b = button(session_.forms.DefaultButton)) b->setFocus(Qt::TabFocusReason);
}

void TransactionForm::Finish() { done(QDialog::Accepted); }

void TransactionForm::reject() {
    // Goes through Pressed so that the session flags are set as for a click. Pressed closes with
    // done and not reject, which would lead back here.
    Pressed(mode_ == ModeView || mode_ == ModeSelect ? FormButton::Exit : FormButton::Cancel);
}

void TransactionForm::OpenIn(int mode) {
    mode_ = mode;
    Open();
}

// The first switch deals with what is the same in each window and returns; what it leaves falls
// through to the rules below.
void TransactionForm::Pressed(int index) {
    // Swallows one press after a refused leave check and clears the flag in the same step, so the
    // next press counts.
    if (std::exchange(leaveRefused_, false)) return;
    TransactionFormState& forms = session_.forms;
    switch (index) {
        case FormButton::Cancel:
            forms.FormCancelled = true;
            done(QDialog::Rejected);
            return;
        case FormButton::Help: OpenHelpTopic(helpTopic_, this); return;
        case FormButton::Exit:
            if (mode_ == ModeView) forms.BrowseExited = true;
            Finish();
            return;
        case FormButton::Next:
        case FormButton::Prev:
            if (mode_ == ModeView) {
                // The browse walk opens the window of the record stepped to.
                const bool moved = index == FormButton::Next ? NextOfKind(session_, TransKind::Any, mode_)
                                                             : PrevOfKind(session_, TransKind::Any, mode_);
                // At the end of the walk nothing moved, and the window stays open.
                if (moved) Finish();
                return;
            }
            break;
        default: break;
    }
    // A rule that was not set counts as not stored, so its button leaves the window open.
    const auto run = [](const std::function<bool()>& store) { return store && store(); };
    switch (index) {
        case FormButton::Add:
            if (run(rules_.add)) Finish();
            break;
        case FormButton::Accept:
            if (run(rules_.accept)) Finish();
            break;
        case FormButton::Delete:
            if (run(rules_.remove)) Finish();
            break;
        case FormButton::Next: Step(true); break;
        case FormButton::Prev: Step(false); break;
        default:
            if (rules_.ownButton) rules_.ownButton(index);
            break;
    }
}

std::int16_t CurrentSlot(const Session& session) { return session.account.CurrentTrans; }

void TransactionForm::SetRules(TransactionRules rules) { rules_ = std::move(rules); }

void TransactionForm::Step(bool forward) {
    const bool moved = forward ? NextOfKind(session_, rules_.kind, mode_) : PrevOfKind(session_, rules_.kind, mode_);
    // Without a further record of this kind the contents stay, including anything typed.
    if (moved && rules_.showCurrent) rules_.showCurrent();
}

// The boxes' key rules read what the widgets type.
static_assert(widgets::kEnterCharacter == kEnter && widgets::kBackspaceCharacter == kBackspace);

// True swallows the key, false lets it go on to the box.
bool TransactionForm::BoxKey(Watched& w, QKeyEvent* key) {
    const char32_t c = widgets::TypedCharacter(key);
    if (c == 0) return false;
    // Tested before the date case, so a date box in a read-only window gives the notice as well
    // and its own filter does not see the key.
    if (!session_.forms.FormEditable) {
        ShowReadOnlyNotice(session_);
        return true;
    }
    if (w.kind == BoxKind::Date) return false;  // the date key filter's
    if (c == kEnter) {
        if (w.onEnter && !w.onEnter()) return true;
        if (w.next) {
            w.next->setFocus(Qt::TabFocusReason);
        } else {
            FocusDefaultButton();
        }
        return true;
    }
    // The answer is turned round: a key the number rule accepts must not be swallowed.
    if (w.kind == BoxKind::Number) return !NumberBoxKey(c);
    const KeyPlace place = KeyPlaceIn(w.box);
    switch (TextBoxKey(c, place.length, place.atEnd)) {
        case TextKeyAction::Take: return false;
        // Room is made first, then the box itself inserts the key.
        case TextKeyAction::TakeDroppingLast: DropLastCharacter(w.box); return false;
        case TextKeyAction::Discard: return true;
    }
    return false;
}

// In "12345" with "34" selected, length is 3 and neither atEnd nor atStart holds. With "45"
// selected, length is again 3 but atEnd holds, since the selection reaches the end.
KeyPlace KeyPlaceIn(const QLineEdit* box) {
    const bool selection = box->hasSelectedText();
    const int selected = selection ? static_cast<int>(box->selectedText().size()) : 0;
    const int end = selection ? box->selectionEnd() : box->cursorPosition();
    const int start = selection ? box->selectionStart() : box->cursorPosition();
    return {static_cast<int>(box->text().size()) - selected, end >= box->text().size(), start == 0};
}

void DropLastCharacter(QLineEdit* box) {
    // setText moves the caret to the end, so it is remembered: "abcd" with the caret after "a"
    // becomes "abc" with the caret still there.
    const int caret = box->cursorPosition();
    QString text = box->text();
    text.chop(1);
    box->setText(text);
    box->setCursorPosition(caret);
}

bool TransactionForm::eventFilter(QObject* watched, QEvent* event) {
    Watched* w = WatchOf(watched);
    if (!w) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) return BoxKey(*w, static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut && w->leaveCheck) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or a menu taking the focus is not leaving the box.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        // Qt has already recorded the new focus widget when it delivers the focus-out, so this is
        // where the focus is going, or null.
        const QWidget* to = QApplication::focusWidget();
        if (to == button(FormButton::Cancel) || (w->leaveExceptHelp && to == button(FormButton::Help)))
            return false;
        // A check may show a message or move the focus and so cause another focus-out; checking_
        // stops it from starting again inside itself.
        if (checking_ || !session_.forms.FormEditable || !isVisible()) return false;
        // The box takes its focus-out first (it drops its selection), so that
        // the selection a refusal makes stays.
        w->box->event(event);
        checking_ = true;
        const bool towardsButton = to && group_ && group_->buttons().contains(const_cast<QWidget*>(to));
        if (!w->leaveCheck() && towardsButton) {
            // Cleared once the events of the press are through.
            leaveRefused_ = true;
            QTimer::singleShot(0, this, [this] { leaveRefused_ = false; });
        }
        checking_ = false;
        // The box already had this event above; returning false would deliver it a second time.
        return true;
    }
    return false;
}

int ShowTransactionForm(Session& session, TransactionForm& window, int mode, std::optional<FoundTransaction> at) {
    if (at) {
        session.work.CurRecordNo = at->record;
        // Slot 0 stands for a record without a slot of its own, so CurrentTrans is left as it was.
        if (at->slot != 0) session.account.CurrentTrans = at->slot;
    }
    // Before centring, because Open may change the window's size.
    window.OpenIn(mode);
    widgets::CenterForm(window);
    help::InstallF1(&window);
    const int result = widgets::RunModal(window);
    // The flag belongs to the session and outlives the window; after a read-only mode it would
    // otherwise stay false.
    session.forms.FormEditable = true;
    session.view().ShowStatus(2);
    return result;
}

}  // namespace vestora::windows
