/*
 * Enters, changes and shows a tax transaction: a date and two columns of percentage rates,
 * withheld and estimated, each column with a total. The constructor wires the boxes and hands the
 * button rules to the base form; Open then fills the window for its mode before it appears on
 * screen. Texts gathers the boxes for the core functions that check and store them, and ShowTax
 * brings a stored record back. Two states steer the rest: estimatesShown_, whether the estimated
 * column is open, and a hidden EventDate, which means that labels stand in for the boxes.
 */
#include "windows/tax_info.h"

#include "calc/calc_support.h"
#include "model/messages.h"
#include "session.h"
#include "ui_tax_info.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "widgets/figure_label.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace vestora::windows {

namespace {

constexpr int kWindowHelpTopic = 610;
// In the same order as withheld_ and estimated_, since one row index serves all three arrays.
constexpr const char* kRowNames[kTaxRows] = {"Federal", "State", "City", "Other"};

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

TaxInfo::TaxInfo(Session& session, QWidget* parent)
    : TransactionForm(session, parent), ui_(std::make_unique<Ui::TaxInfo>()) {
    ui_->setupUi(this);
    withheld_ = {ui_->FedWith, ui_->StateWith, ui_->CityWith, ui_->OtherWith};
    estimated_ = {ui_->FedWithEst, ui_->StateWithEst, ui_->CityWithEst, ui_->OtherWithEst};
    dateLab_ = MakeBoxLabel(ui_->EventDate);
    ui_->EventDate->setAccessibleName("Date");
    FitBoxTo(ui_->EventDate, QStringLiteral("00/00/00000"));
    for (int i = 0; i < kTaxRows; ++i) {
        withheldLab_[i] = MakeBoxLabel(With(i));
        estimatedLab_[i] = MakeBoxLabel(Est(i));
        FitBoxTo(With(i), QStringLiteral("000.000"));
        FitBoxTo(Est(i), QStringLiteral("000.000"));
        // The labels were made before this name was set; ShowAsLabel passes the name on again when
        // a label takes over.
        With(i)->setAccessibleName(QStringLiteral("%1 rate withheld (%)").arg(kRowNames[i]));
        Est(i)->setAccessibleName(QStringLiteral("%1 rate estimated (%)").arg(kRowNames[i]));
    }
    widgets::ReadAsFigure(ui_->WithRate, QStringLiteral("Total rate withheld"));
    widgets::ReadAsFigure(ui_->WithRateEst, QStringLiteral("Total rate estimated"));
    for (QLabel* total : {ui_->WithRate, ui_->WithRateEst}) total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The hidden column keeps no space: the compact layout is narrower.
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->EstLabel, ui_->WithRateEst}) w->hide();

    InstallButtons(ui_->ButtonColumn, "&Add", kWindowHelpTopic);
    WatchBox(ui_->EventDate, BoxKind::Date, ui_->FedWith);
    // SetLeaveCheck looks the box up among the watched ones and does nothing for another, so
    // WatchBox has to come first, here and in the loop below. The final false means the check also
    // runs on the way to Help.
    SetLeaveCheck(
        ui_->EventDate,
        [this] { return widgets::ValidateDateBox(DateCheckOf(this->session()), ui_->EventDate).has_value(); }, false);
    for (int i = 0; i < kTaxRows; ++i) {
        QLineEdit* with = With(i);
        QLineEdit* est = Est(i);
        // OtherWith goes on to the estimated column only while it shows.
        QWidget* nextWith = i + 1 < kTaxRows ? With(i + 1) : nullptr;
        // Returning false ends the key's handling, so the focus set here stands; true moves on to
        // nextWith, or to the default button after the last row. estimatesShown_ is read at the
        // moment Enter is pressed, so opening the column later changes the path.
        WatchBox(with, BoxKind::Number, nextWith, [this, with, i] {
            if (!RateEnter(with)) return false;
            if (i + 1 == kTaxRows && estimatesShown_) {
                ui_->FedWithEst->setFocus(Qt::TabFocusReason);
                return false;
            }
            return true;
        });
        WatchBox(est, BoxKind::Number, i + 1 < kTaxRows ? Est(i + 1) : nullptr, [this, est] { return RateEnter(est); });
        SetLeaveCheck(with, [this, with] { return RateLeave(with); }, false);
        SetLeaveCheck(est, [this, est] { return RateLeave(est); }, false);
    }

    // What the checks ask depends on whether the estimates are shown.
    TransactionRules rules = KindRules<TaxCheck>(
        session, TransKind::Tax, [this] { return Texts(); },
        [this](Session& s, const TaxTexts& texts, TaxCheck& check) { return TaxAdd(s, texts, estimatesShown_, check); },
        [this](Session& s, std::int16_t slot, const TaxTexts& texts, TaxCheck& check) {
            return TaxAccept(s, slot, texts, estimatesShown_, check);
        },
        TaxDelete, CurrentSlot, [this](const TaxCheck& check) { ApplyRefusal(check); },
        [this] { ShowTax(this->session().account.CurrentTrans); });
    // ApplyLayout goes first: ShowTotals fills the estimated total only while estimatesShown_ is
    // set, and FedWithEst has to be shown before it can take the focus.
    rules.ownButton = [this](int index) {
        if (index != kEstTaxesButton) return;
        ApplyLayout(true);
        ShowTotals();
        ui_->FedWithEst->setFocus();
    };
    SetRules(std::move(rules));
}

// Defined here because the header only forward-declares Ui::TaxInfo, and unique_ptr needs the
// complete type to delete it.
TaxInfo::~TaxInfo() = default;

ButtonArrangement TaxInfo::Arrangement(int mode) const { return TaxButtonArrangement(mode); }

void TaxInfo::Open() {
    std::vector<QWidget*> chain{ui_->EventDate};
    chain.insert(chain.end(), withheld_.begin(), withheld_.end());
    chain.insert(chain.end(), estimated_.begin(), estimated_.end());
    ArrangeForMode(chain);
    Session& s = session();
    const int mode = this->mode();
    // These totals stay when ShowTax finds no record. ShowTotals also leaves the estimated total
    // alone while its column is closed.
    ui_->WithRate->setText("0");
    ui_->WithRateEst->setText("0");
    ui_->EventDate->setText(Q(FormatDate(s.startup.DefaultEntryDate)));
    ApplyLayout(false);
    switch (mode) {
        case ModeNew: ui_->EventDate->setFocus(); break;
        case ModeModify:
        case ModeDelete:
            ShowTax(s.account.CurrentTrans);
            ui_->EventDate->setFocus();
            break;
        case ModeView:
        case ModeSelect:
            // Hiding EventDate is also the sign by which ApplyLayout and ShowTotals tell that
            // labels are in use.
            ShowAsLabel(ui_->EventDate, dateLab_, {});
            for (int i = 0; i < kTaxRows; ++i) {
                ShowAsLabel(With(i), withheldLab_[i], {});
                ShowAsLabel(Est(i), estimatedLab_[i], {});
            }
            // Needed a second time: ShowAsLabel has just shown the estimated labels, and with
            // EventDate hidden this call now works on the labels and hides them again.
            ApplyLayout(false);
            ShowTax(mode == ModeView ? s.account.CurrentTrans : s.account.CurTaxTrans);
            FocusDefaultButton();
            break;
        default: break;
    }
}

void TaxInfo::ApplyLayout(bool expanded) {
    estimatesShown_ = expanded;
    // isHidden reports an explicit hide. isVisible would be false for both kinds of control while
    // Open runs, because the window itself is not on screen yet.
    const bool labels = ui_->EventDate->isHidden();
    for (int i = 0; i < kTaxRows; ++i) {
        QWidget* shown = labels ? static_cast<QWidget*>(estimatedLab_[i]) : Est(i);
        shown->setVisible(expanded);
        shown->setEnabled(expanded);
        if (!labels) estimatedLab_[i]->hide();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->EstLabel, ui_->WithRateEst}) {
        w->setVisible(expanded);
        w->setEnabled(expanded);
    }
    const TaxLayout& l = expanded ? kTaxExpanded : kTaxCompact;
    // The documented widths, or more where the font needs it.
    ui_->TaxFrame->setMinimumWidth(TwipsToPixels(l.frameWidth));
    // Showing or hiding the column changes the layout's minimum size, so it is worked out anew
    // before the width is taken from it.
    layout()->invalidate();
    layout()->activate();
    const int width = std::max(TwipsToPixels(l.windowWidth), layout()->minimumSize().width());
    // Keeps adjustSize, which follows the size hint, from making the window narrower than this.
    setMinimumWidth(width);
    resize(width, height());
    adjustSize();
}

TaxTexts TaxInfo::Texts() const {
    TaxTexts t;
    t.EventDate = ui_->EventDate->text().toStdString();
    for (int i = 0; i < kTaxRows; ++i) {
        t.Withheld[i] = With(i)->text().toStdString();
        t.Estimated[i] = Est(i)->text().toStdString();
    }
    return t;
}

void TaxInfo::ShowTexts(const TaxTexts& t, bool estimates) {
    SetBoxText(ui_->EventDate, dateLab_, Q(t.EventDate));
    for (int i = 0; i < kTaxRows; ++i) {
        SetBoxText(With(i), withheldLab_[i], Q(t.Withheld[i]));
        SetBoxText(Est(i), estimatedLab_[i], estimates ? Q(t.Estimated[i]) : QString());
    }
}

void TaxInfo::ShowTax(std::int16_t slot) {
    Session& s = session();
    const Transaction* t = calc::SlotRecord(s.account, slot);
    // With no record in the slot the window keeps what it already shows.
    if (!t) return;
    const Transaction& record = *t;
    try {
        // Both calls that read the record come before the first change to a widget, so an
        // exception from either leaves the previous contents standing behind the message.
        const bool estimates = TaxEstimatesShownFor(record);
        const TaxTexts texts = TaxTextsOf(record, mode() == ModeView || mode() == ModeSelect);
        // A record without estimates shows none, so that Accept keeps them 0.
        ApplyLayout(estimates);
        // Must follow ApplyLayout: SetBoxText writes to the label when a box is hidden, so with
        // the column still closed an editable record's estimates would land in labels nobody sees.
        ShowTexts(texts, estimates);
        ShowTotals();
    } catch (const std::exception& error) {
        FormErrorMessage(s, error);
    }
}

void TaxInfo::ShowTotals() {
    // In the read-only modes SetBoxText filled the labels and not the boxes, so the rates are read
    // back from wherever they are shown.
    const TaxTexts t = [this] {
        if (!ui_->EventDate->isHidden()) return Texts();
        TaxTexts shown;
        for (int i = 0; i < kTaxRows; ++i) {
            shown.Withheld[i] = withheldLab_[i]->text().toStdString();
            shown.Estimated[i] = estimatedLab_[i]->text().toStdString();
        }
        return shown;
    }();
    ui_->WithRate->setText(Q(TaxTotalText(t.Withheld)));
    if (estimatesShown_) ui_->WithRateEst->setText(Q(TaxTotalText(t.Estimated)));
}

// False keeps the focus in the box, because BoxKey then swallows the Enter. An accepted rate
// refreshes the totals before the focus moves on.
bool TaxInfo::RateEnter(QLineEdit* box) {
    if (CheckTaxRate(session(), box->text().toStdString()) != TaxRateAnswer::Accepted) {
        widgets::SelectField(box);
        return false;
    }
    ShowTotals();
    return true;
}

// Runs from the base form's event filter after the box has handled its focus-out, so the selection
// made for a refused rate is not dropped again.
bool TaxInfo::RateLeave(QLineEdit* box) {
    switch (CheckTaxRate(session(), box->text().toStdString())) {
        case TaxRateAnswer::Accepted: ShowTotals(); return true;
        case TaxRateAnswer::AboveHundred: box->selectAll(); return false;
        case TaxRateAnswer::BelowOne: widgets::SelectField(box); return false;
    }
    return false;
}

// Reached through KindRules only when check.ok is false. A refused date takes precedence;
// otherwise row and estimated together name the rate box.
void TaxInfo::ApplyRefusal(const TaxCheck& check) {
    if (check.dateBox) {
        widgets::ApplyDateSelection(ui_->EventDate, check.dateSelection);
        return;
    }
    widgets::SelectField(check.estimated ? Est(check.row) : With(check.row));
}

int ShowTaxInfo(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at) {
    TaxInfo window(session, parent);
    return ShowTransactionForm(session, window, mode, at);
}

}  // namespace vestora::windows
