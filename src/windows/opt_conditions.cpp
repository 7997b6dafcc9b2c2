/*
 * Shows one option grant in nine boxes for adding, changing, deleting or viewing, with a list of
 * grants to pick from in select mode. The constructor wires the boxes, their checks and the rules
 * that the base form applies; Open then prepares the window for the mode, which must be set by
 * that time. Texts move between window and grant through Texts and ShowTexts, and a refused entry
 * comes back through ApplyRefusal, which puts the person at the failing box. Boxes, labels and
 * texts are matched by position alone.
 */
#include "windows/opt_conditions.h"

#include "calc/calc_support.h"
#include "forms/box_rules.h"
#include "help/help.h"
#include "model/messages.h"
#include "session.h"
#include "ui_opt_conditions.h"
#include "widgets/date_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

namespace vestora::windows {

namespace {

constexpr int kWindowHelpTopic = 604;

// The order must be that of boxes_ as filled in the constructor: ShowTexts, AllAsLabels and the
// width loop in Open pair the two by index, so a change in one alone would put values in the wrong
// boxes.
const GrantBox kOrder[] = {GrantBox::Description,     GrantBox::DateGranted,      GrantBox::DropDead,
                           GrantBox::NumOpt,          GrantBox::OptPrice,         GrantBox::InitVestWait,
                           GrantBox::InitVestPercent, GrantBox::VestSchedPercent, GrantBox::VestSchedPeriod};

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Gives write access through the read-only accessor. Texts calls it on its own non-const object,
// which is what permits writing through the cast.
std::string& TextOf(GrantTexts& t, GrantBox box) { return const_cast<std::string&>(t.Of(box)); }

}  // namespace

OptConditions::OptConditions(Session& session, QWidget* parent)
    : TransactionForm(session, parent), ui_(std::make_unique<Ui::OptConditions>()) {
    ui_->setupUi(this);
    boxes_ = {ui_->Description,  ui_->DateGranted,     ui_->DropDead,
              ui_->NumOpt,       ui_->OptPrice,        ui_->InitVestWait,
              ui_->InitVestPercent, ui_->VestSchedPercent, ui_->VestSchedPeriod};
    for (std::size_t i = 0; i < kBoxes; ++i) labels_[i] = MakeBoxLabel(boxes_[i]);
    // Room for a whole description in the font in use.
    ui_->Description->setMinimumWidth(ui_->Description->fontMetrics().averageCharWidth() * (kTextBoxLength + 4));

    // Accessible names are the captions of the boxes' labels.
    const std::pair<QLineEdit*, QLabel*> named[] = {
        {ui_->Description, ui_->DescriptionLabel},   {ui_->DateGranted, ui_->DateGrantedLabel},
        {ui_->DropDead, ui_->DropDeadLabel},         {ui_->NumOpt, ui_->NumOptLabel},
        {ui_->OptPrice, ui_->OptPriceLabel},         {ui_->InitVestWait, ui_->InitVestWaitLabel},
        {ui_->InitVestPercent, ui_->InitVestPercentLabel}, {ui_->VestSchedPercent, ui_->VestSchedPercentLabel}};
    // Takes out the shortcut and colon marks, so that a caption such as "&Name:" is read as
    // "Name".
    for (const auto& [box, label] : named) box->setAccessibleName(label->text().remove('&').remove(':'));
    // Replaces the name the loop has just given this box, adding the unit. The period box is not
    // in the table above and gets its name here.
    ui_->InitVestWait->setAccessibleName("Initial vesting wait (months)");
    ui_->VestSchedPeriod->setAccessibleName("Vesting schedule -- per month(s)");
    ui_->SelectGrant->setAccessibleName("Grant to view");
    // Four entries in the font in use, and never less than the list needs.
    ui_->SelectGrant->setMaximumHeight(std::max({ui_->SelectGrant->maximumHeight(), ui_->SelectGrant->minimumSizeHint().height(),
                                           ui_->SelectGrant->fontMetrics().height() * 4 + 2 * ui_->SelectGrant->frameWidth()}));

    InstallButtons(ui_->ButtonColumn, "&Add", kWindowHelpTopic);
    // Makes the check for one percent box. The inner function captures the pointer by value
    // because it is called long after the constructor has returned; false means that the person
    // stays in the box, with its text selected.
    auto percentEnter = [this](QLineEdit* box) {
        return [this, box] {
            if (GrantPercentEnter(this->session(), box->text().toStdString()) == GrantEnter::MoveOn) return true;
            widgets::SelectField(box);
            return false;
        };
    };
    // Each call names the box that follows, so the entries form a chain in the order of kOrder.
    // The last has no next box.
    WatchBox(ui_->Description, BoxKind::Text, ui_->DateGranted);
    WatchBox(ui_->DateGranted, BoxKind::Date, ui_->DropDead);
    WatchBox(ui_->DropDead, BoxKind::Date, ui_->NumOpt);
    WatchBox(ui_->NumOpt, BoxKind::Number, ui_->OptPrice);
    WatchBox(ui_->OptPrice, BoxKind::Number, ui_->InitVestWait);
    WatchBox(ui_->InitVestWait, BoxKind::Number, ui_->InitVestPercent);
    WatchBox(ui_->InitVestPercent, BoxKind::Number, ui_->VestSchedPercent, percentEnter(ui_->InitVestPercent));
    WatchBox(ui_->VestSchedPercent, BoxKind::Number, ui_->VestSchedPeriod, percentEnter(ui_->VestSchedPercent));
    WatchBox(ui_->VestSchedPeriod, BoxKind::Number, nullptr, [this] {
        const GrantEnter how = GrantPeriodEnter(this->session(), ui_->VestSchedPeriod->text().toStdString());
        if (how == GrantEnter::MoveOn) return true;
        // A period has no date part to select, so an empty date result is passed.
        ApplyRefusal(GrantBox::VestSchedPeriod, how, {});
        return false;
    });

    connect(ui_->SelectGrant, &QListWidget::itemDoubleClicked, this, &OptConditions::ChooseGrant);
    // Where the platform activates an item on a double-click, both signals arrive; the second only
    // shows the same grant again.
    connect(ui_->SelectGrant, &QListWidget::itemActivated, this, &OptConditions::ChooseGrant);

    // The caller of Accept runs the re-check of later exercises afterwards.
    SetRules(KindRules<GrantCheck>(
        session, TransKind::Grant, [this] { return Texts(); }, GrantAdd, GrantAccept, GrantDelete, CurrentSlot,
        [this](const GrantCheck& check) { ApplyRefusal(check.failing, check.how, check.dateSelection); },
        [this] { ShowGrant(this->session().account.CurrentTrans); }));
}

// Defined here because deleting ui_ needs the complete generated type, which this file includes.
OptConditions::~OptConditions() = default;

void OptConditions::Open() {
    std::vector<QWidget*> chain{ui_->SelectGrant};
    for (QLineEdit* box : boxes_) chain.push_back(box);
    ArrangeForMode(chain);

    const int mode = this->mode();
    // Select mode without grants shows no list, only a message further down.
    const bool listed = mode == ModeSelect && session().account.GrantCount() > 0;
    ui_->SelectGrant->setVisible(listed);
    ui_->SelectGrantLabel->setVisible(listed);
    ui_->Reqd->setVisible(mode == ModeNew || mode == ModeModify);
    // The list's form topic is the one for choosing a grant to change; viewing
    // and selecting have their own.
    if (mode == ModeView || mode == ModeSelect) help::SetTopic(ui_->SelectGrant, 1232);

    switch (mode) {
        case ModeNew:
            ShowTexts(NewGrantTexts(session().startup.Today));
            ui_->Description->setFocus();
            break;
        case ModeModify:
        case ModeDelete:
            ShowGrant(session().account.CurrentTrans);
            ui_->Description->setFocus();
            break;
        case ModeView: {
            // The boxes become labels with empty texts first and ShowGrant then fills them, so a
            // slot without a record leaves them blank.
            AllAsLabels({});
            ShowGrant(session().account.CurrentTrans);
            FocusDefaultButton();
            break;
        }
        case ModeSelect:
            if (!listed) {
                ShowMessage(session().prompt(), 21, Style::Information);
                FocusDefaultButton();
                break;
            }
            AllAsLabels({});
            // Grants are counted from 1. The list item keeps the transaction's slot, not the
            // grant's number, because ShowGrant looks records up by slot.
            for (std::int16_t g = 1; g <= session().account.GrantCount(); ++g) {
                const std::int16_t slot = session().account.GrantIndex(g, 1);
                const auto& t = session().account.Transactions[static_cast<std::size_t>(slot)];
                const GrantTexts texts = GrantTextsOf(t);
                auto* item = new QListWidgetItem(Q(texts.Description), ui_->SelectGrant);
                item->setData(Qt::UserRole, slot);
                // Each value's place is as wide as its widest value in any
                // grant, so that showing one never widens the window.
                for (std::size_t i = 0; i < kBoxes; ++i) {
                    QLabel* label = labels_[i];
                    const int wide = label->fontMetrics().horizontalAdvance(Q(texts.Of(kOrder[i]))) +
                                     2 * label->margin() + 2;
                    // The width only grows: with a minimum of 80 and no margin, a text 90 pixels
                    // wide raises it to 92, and a later one of 50 leaves it there.
                    label->setMinimumWidth(std::max(label->minimumWidth(), wide));
                }
            }
            // Making the row current does not call ChooseGrant, so the values stay empty until an
            // entry is double-clicked or activated.
            ui_->SelectGrant->setCurrentRow(0);
            ui_->SelectGrant->setFocus();
            break;
        default: break;
    }
}

GrantTexts OptConditions::Texts() const {
    GrantTexts t;
    for (GrantBox box : kOrder) TextOf(t, box) = Box(box)->text().toStdString();
    return t;
}

void OptConditions::ShowTexts(const GrantTexts& texts) {
    for (std::size_t i = 0; i < kBoxes; ++i) SetBoxText(boxes_[i], labels_[i], Q(texts.Of(kOrder[i])));
}

// Returns false when the slot has no record, without a message, or when the texts cannot be made,
// after showing the error. The texts are complete before any box is touched, so a failure in
// making them leaves the earlier values standing.
bool OptConditions::ShowGrant(std::int16_t slot) {
    const Transaction* t = calc::SlotRecord(session().account, slot);
    if (!t) return false;
    try {
        ShowTexts(GrantTextsOf(*t));
        return true;
    } catch (const CalcError& error) {
        FormErrorMessage(session(), error);
        return false;
    }
}

void OptConditions::AllAsLabels(const GrantTexts& texts) {
    ui_->DateFormLabel->hide();  // a hint for typing, where nothing is typed
    for (std::size_t i = 0; i < kBoxes; ++i) ShowAsLabel(boxes_[i], labels_[i], Q(texts.Of(kOrder[i])));
}

void OptConditions::ChooseGrant(QListWidgetItem* item) {
    if (item) ShowGrant(static_cast<std::int16_t>(item->data(Qt::UserRole).toInt()));
}

// The date is used only when a part of it is to be selected; for the other refusals callers may
// pass an empty one.
void OptConditions::ApplyRefusal(GrantBox box, GrantEnter how, const DateParseResult& date) {
    QLineEdit* b = Box(box);
    switch (how) {
        case GrantEnter::SelectDatePart: widgets::ApplyDateSelection(b, date); break;
        case GrantEnter::CaretToStart:
            b->setFocus(Qt::OtherFocusReason);
            b->setCursorPosition(0);
            break;
        default: widgets::SelectField(b); break;
    }
}

int ShowOptConditions(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at) {
    OptConditions window(session, parent);
    return ShowTransactionForm(session, window, mode, at);
}

}  // namespace vestora::windows
