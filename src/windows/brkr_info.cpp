/*
 * Connects the four boxes of the broker form to the rules that check and store a broker record.
 * The constructor sets up what does not depend on the mode: labels, widths, watched boxes and the
 * rule callbacks. Open then fills the window for the mode in force, as editable boxes or as plain
 * labels. Text travels as a BrokerTexts in both directions: Texts gathers it from the boxes for
 * the rules, and ShowTexts spreads a stored record over them.
 */
#include "windows/brkr_info.h"

#include "calc/calc_support.h"
#include "forms/box_rules.h"
#include "session.h"
#include "ui_brkr_info.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"

#include <QLabel>
#include <QLineEdit>

namespace vestora::windows {

namespace {

constexpr int kWindowHelpTopic = 601;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

BrkrInfo::BrkrInfo(Session& session, QWidget* parent)
    : TransactionForm(session, parent), ui_(std::make_unique<Ui::BrkrInfo>()) {
    ui_->setupUi(this);
    // This order is relied on elsewhere: labels_ runs parallel to it, Open takes labels_[0] as the
    // date's label, and ShowTexts lists its texts in the same sequence.
    boxes_ = {ui_->BrEventDate, ui_->BrokerName, ui_->BrFlatRate, ui_->BrComm};
    for (std::size_t i = 0; i < kBoxes; ++i) labels_[i] = MakeBoxLabel(boxes_[i]);
    // Room for a whole name in the font in use.
    ui_->BrokerName->setMinimumWidth(ui_->BrokerName->fontMetrics().averageCharWidth() * (kTextBoxLength + 4));
    // The sample has 11 characters, one more than a full date such as 12/31/2024, which leaves a
    // little room.
    FitBoxTo(ui_->BrEventDate, QStringLiteral("00/00/00000"));
    for (QLineEdit* box : {ui_->BrFlatRate, ui_->BrComm}) FitBoxTo(box, QStringLiteral("000000000.000"));
    ui_->BrEventDate->setAccessibleName("Date");
    ui_->BrokerName->setAccessibleName("Broker name");
    ui_->BrFlatRate->setAccessibleName("Broker commission (flat, dollars)");
    ui_->BrComm->setAccessibleName("Broker commission (per share)");

    InstallButtons(ui_->ButtonColumn, "&Add", kWindowHelpTopic);
    // Each call names the box that comes next, from the date to the per-share commission, which
    // has none after it.
    WatchBox(ui_->BrEventDate, BoxKind::Date, ui_->BrokerName);
    WatchBox(ui_->BrokerName, BoxKind::Text, ui_->BrFlatRate);
    WatchBox(ui_->BrFlatRate, BoxKind::Number, ui_->BrComm);
    WatchBox(ui_->BrComm, BoxKind::Number, nullptr);
    SetLeaveCheck(
        ui_->BrEventDate, [this] { return widgets::ValidateDateBox(DateCheckOf(this->session()), ui_->BrEventDate).has_value(); },
        false);

    // The callbacks read the boxes and the current transaction when they are called, not now, so
    // they work on what is in the window at that moment. They capture this, and reach the session
    // through this->session() because the constructor's parameter hides that method.
    SetRules(KindRules<BrokerCheck>(
        session, TransKind::Broker, [this] { return Texts(); }, BrokerAdd, BrokerAccept, BrokerDelete, CurrentSlot,
        [this](const BrokerCheck& check) { ApplyRefusal(check); },
        [this] { ShowBroker(this->session().account.CurrentTrans); }));
}

// Defined here because unique_ptr needs the complete Ui::BrkrInfo to delete it, and the header
// only declares that class.
BrkrInfo::~BrkrInfo() = default;

void BrkrInfo::Open() {
    ArrangeForMode({boxes_.begin(), boxes_.end()});
    Session& s = session();
    // Set before the switch so that a record shown below replaces it; a new entry keeps this
    // default date.
    SetBoxText(ui_->BrEventDate, labels_[0], Q(FormatDate(s.startup.DefaultEntryDate)));
    switch (mode()) {
        case ModeNew: break;
        case ModeModify:
        case ModeDelete: ShowBroker(s.account.CurrentTrans); break;
        case ModeView:
        case ModeSelect:
            for (std::size_t i = 0; i < kBoxes; ++i) ShowAsLabel(boxes_[i], labels_[i], {});
            ShowBroker(mode() == ModeView ? s.account.CurrentTrans : s.account.CurBrokerTrans);
            FocusDefaultButton();
            // Leaves early: the boxes have given way to labels, so the focus stays on the default
            // button, not the date box.
            return;
        default: break;
    }
    ui_->BrEventDate->setFocus();
}

BrokerTexts BrkrInfo::Texts() const {
    // The values are matched by position, so they must follow the order of BrokerTexts' fields.
    return {ui_->BrEventDate->text().toStdString(), ui_->BrokerName->text().toStdString(),
            ui_->BrFlatRate->text().toStdString(), ui_->BrComm->text().toStdString()};
}

void BrkrInfo::ShowTexts(const BrokerTexts& t) {
    const std::string* texts[] = {&t.BrEventDate, &t.BrokerName, &t.BrFlatRate, &t.BrComm};
    for (std::size_t i = 0; i < kBoxes; ++i) SetBoxText(boxes_[i], labels_[i], Q(*texts[i]));
}

void BrkrInfo::ShowBroker(std::int16_t slot) {
    // When the slot has no record, the boxes keep what they had.
    if (const Transaction* t = calc::SlotRecord(session().account, slot)) ShowTexts(BrokerTextsOf(*t));
}

void BrkrInfo::ApplyRefusal(const BrokerCheck& check) {
    switch (check.failing) {
        case BrokerBox::BrEventDate: widgets::ApplyDateSelection(ui_->BrEventDate, check.dateSelection); break;
        case BrokerBox::BrokerName: widgets::SelectField(ui_->BrokerName); break;
        case BrokerBox::BrComm: widgets::SelectField(ui_->BrComm); break;
        // Takes the flat rate and also a value of failing that has no case of its own.
        default: widgets::SelectField(ui_->BrFlatRate); break;
    }
}

int ShowBrkrInfo(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at) {
    BrkrInfo window(session, parent);
    return ShowTransactionForm(session, window, mode, at);
}

}  // namespace vestora::windows
