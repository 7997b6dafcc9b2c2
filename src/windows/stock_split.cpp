/*
 * Shows one stock split for adding, changing, viewing or deleting, on top of the shared
 * transaction form. The constructor wires boxes, options and the core's split rules together once;
 * Open then resets the window and fills it for the current mode. The chosen type is kept in type_,
 * which normally follows the option buttons through ChooseSplitType, and choosing Other opens a
 * taller window with two share-count boxes. While filling_ is set, button changes are ignored, so
 * code that fills the window must either clear it first or set type_ itself.
 */
#include "windows/stock_split.h"

#include "calc/calc_support.h"
#include "session.h"
#include "ui_stock_split.h"
#include "widgets/date_box.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vestora::windows {

namespace {

constexpr int kWindowHelpTopic = 608;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

StockSplit::StockSplit(Session& session, QWidget* parent)
    : TransactionForm(session, parent), ui_(std::make_unique<Ui::StockSplit>()) {
    ui_->setupUi(this);
    splits_ = new QButtonGroup(this);
    splits_->setObjectName("Splits");
    QRadioButton* options[] = {ui_->Splits0, ui_->Splits1, ui_->Splits2, ui_->Splits3};
    // The button ids double as SplitType values: ChooseSplitType casts an id to the enum and
    // SelectType casts back, so the order of the options must match the enum.
    for (int i = 0; i < 4; ++i) {
        splits_->addButton(options[i], i);
        options[i]->setAccessibleName(options[i]->text().remove('&'));
    }
    dateLab_ = MakeBoxLabel(ui_->SplitDate);
    newNumLab_ = MakeBoxLabel(ui_->NewNum);
    orgNumLab_ = MakeBoxLabel(ui_->OrgNum);
    // The sample is one digit longer than a date such as 01/31/2024, which leaves a little room to
    // spare.
    FitBoxTo(ui_->SplitDate, QStringLiteral("00/00/00000"));
    for (QLineEdit* box : {ui_->NewNum, ui_->OrgNum}) FitBoxTo(box, QStringLiteral("000000"));
    ui_->SplitDate->setAccessibleName("Date of split");
    ui_->NewNum->setAccessibleName("Number of shares after split");
    ui_->OrgNum->setAccessibleName("Original number of shares");

    InstallButtons(ui_->ButtonColumn, "&Add", kWindowHelpTopic);
    WatchBox(ui_->SplitDate, BoxKind::Date, ui_->Splits0);
    WatchBox(ui_->NewNum, BoxKind::Number, ui_->OrgNum);
    WatchBox(ui_->OrgNum, BoxKind::Number, nullptr);
    connect(splits_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) ChooseSplitType(id);
    });

    // The base form works through these callbacks: Texts supplies what is checked, ApplyRefusal
    // points at the box that failed, and the last one refills the window. It reads CurrentTrans
    // when it runs, so it shows whichever split is current by then.
    SetRules(KindRules<SplitCheck>(
        session, TransKind::Split, [this] { return Texts(); }, SplitAdd, SplitAccept, SplitDelete, CurrentSlot,
        [this](const SplitCheck& check) { ApplyRefusal(check); },
        [this] { ShowSplit(this->session().account.CurrentTrans); }));
}

StockSplit::~StockSplit() = default;

// isHidden reports the area's own state; isVisible would also be false while the window itself is
// not on screen.
bool StockSplit::CustomAreaShown() const { return !ui_->CustomArea->isHidden(); }

void StockSplit::Open() {
    filling_ = true;
    ui_->CustomArea->hide();
    SetHeight(kSplitHeight);
    ui_->NewNum->setEnabled(false);
    ui_->OrgNum->setEnabled(false);
    SelectType(SplitType::None);
    ArrangeForMode({ui_->SplitDate, ui_->Splits0, ui_->Splits1, ui_->Splits2, ui_->Splits3});
    // The custom boxes come after the buttons.
    const ButtonArrangement arrangement = Arrangement(mode());
    // Runs after ArrangeForMode, since it hangs the custom boxes behind the last button shown. The
    // arrangement must show at least one button.
    setTabOrder(button(arrangement.shown.back().index), ui_->NewNum);
    setTabOrder(ui_->NewNum, ui_->OrgNum);

    Session& s = session();
    switch (mode()) {
        case ModeNew: ui_->SplitDate->setText(Q(FormatDate(s.selection.Date))); break;
        case ModeModify: {
            if (const Transaction* t = calc::SlotRecord(s.account, s.account.CurrentTrans)) {
                const Transaction& split = *t;
                ui_->SplitDate->setText(Q(FormatDate(split.TransDate)));
                // Cleared before SelectType so that the button's signal gets through
                // ChooseSplitType, which sets type_ and opens the custom boxes. Were it still set,
                // type_ would stay None and the test for Other below would fail.
                filling_ = false;
                SelectType(SplitTypeOf(split.SplitBefore, split.SplitAfter));
                if (type_ == SplitType::Other) {
                    ui_->NewNum->setText(Q(PlainNumber(split.SplitAfter)));
                    ui_->OrgNum->setText(Q(PlainNumber(split.SplitBefore)));
                }
            }
            break;
        }
        case ModeView:
            ShowAsLabel(ui_->SplitDate, dateLab_, {});
            ShowSplit(s.account.CurrentTrans);
            filling_ = false;
            FocusDefaultButton();
            // Returns early because the date box has given way to a label, so the focus belongs on
            // the default button.
            return;
        default: ShowSplit(s.account.CurrentTrans); break;
    }
    filling_ = false;
    ui_->SplitDate->setFocus();
}

// The layout is activated first so that its minimum counts what was just shown or hidden. The
// larger height wins: if the twips come to 200 pixels and the contents need 230, the window is
// fixed at 230.
void StockSplit::SetHeight(int twips) {
    layout()->activate();
    setFixedHeight(std::max(TwipsToPixels(twips), layout()->minimumSize().height()));
}

void StockSplit::ShowCustomArea() {
    ui_->CustomArea->show();
    SetHeight(kSplitHeightOther);
}

void StockSplit::ChooseSplitType(int i) {
    if (filling_ || !session().forms.FormEditable) return;
    type_ = static_cast<SplitType>(i);
    if (type_ != SplitType::Other) return;
    // Once opened the custom area stays on view.
    ShowCustomArea();
    for (QLineEdit* box : {ui_->NewNum, ui_->OrgNum}) {
        box->show();
        box->setEnabled(true);
    }
}

void StockSplit::SelectType(SplitType type) {
    if (type == SplitType::None) {
        type_ = SplitType::None;
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the buttons are cleared.
        splits_->setExclusive(false);
        for (QAbstractButton* b : splits_->buttons()) b->setChecked(false);
        splits_->setExclusive(true);
        return;
    }
    QAbstractButton* b = splits_->button(static_cast<int>(type));
    // A button already checked emits no toggle, so the choice is run directly; otherwise the
    // custom area would not open for it.
    if (b->isChecked()) ChooseSplitType(static_cast<int>(type));
    else b->setChecked(true);
}

void StockSplit::ShowSplit(std::int16_t slot) {
    const Transaction* t = calc::SlotRecord(session().account, slot);
    if (!t) return;
    const Transaction& split = *t;
    const bool editable = session().forms.FormEditable;
    SetBoxText(ui_->SplitDate, dateLab_, Q(FormatDate(split.TransDate)));
    // Only a read-only window greys its options: after Next or Prev in
    // Modify the person may still change the type.
    for (QAbstractButton* b : splits_->buttons()) b->setEnabled(editable);
    const SplitType type = SplitTypeOf(split.SplitBefore, split.SplitAfter);
    SelectType(type);
    // ChooseSplitType returns early while filling or when the form is read-only, so type_ is set
    // here whatever the signal did.
    type_ = type;
    if (type != SplitType::Other) return;
    ShowCustomArea();
    const QString after = Q(PlainNumber(split.SplitAfter));
    const QString before = Q(PlainNumber(split.SplitBefore));
    // The count after the split goes to NewNum and the one before to OrgNum: a split of type Other
    // stored as 5 before and 7 after shows 7 and 5.
    if (mode() == ModeView) {
        ShowAsLabel(ui_->NewNum, newNumLab_, after);
        ShowAsLabel(ui_->OrgNum, orgNumLab_, before);
    } else {
        for (QLineEdit* box : {ui_->NewNum, ui_->OrgNum}) {
            box->show();
            box->setEnabled(true);
        }
        ui_->NewNum->setText(after);
        ui_->OrgNum->setText(before);
    }
}

// Both counts are passed on whatever the type, along with type_ to tell the core which kind of
// split was chosen.
SplitTexts StockSplit::Texts() const {
    SplitTexts t;
    t.SplitDate = ui_->SplitDate->text().toStdString();
    t.type = type_;
    t.NewNum = ui_->NewNum->text().toStdString();
    t.OrgNum = ui_->OrgNum->text().toStdString();
    return t;
}

void StockSplit::ApplyRefusal(const SplitCheck& check) {
    switch (check.failing) {
        case SplitBox::SplitDate: widgets::ApplyDateSelection(ui_->SplitDate, check.dateSelection); break;
        case SplitBox::Type: ui_->Splits0->setFocus(Qt::OtherFocusReason); break;
        case SplitBox::NewNum: widgets::SelectField(ui_->NewNum); break;
        case SplitBox::OrgNum: widgets::SelectField(ui_->OrgNum); break;
        default: break;
    }
}

int ShowStockSplit(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at) {
    StockSplit window(session, parent);
    return ShowTransactionForm(session, window, mode, at);
}

}  // namespace vestora::windows
