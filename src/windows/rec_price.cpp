#include "windows/rec_price.h"

#include "model/messages.h"
#include "session.h"
#include "ui_rec_price.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace vestora::windows {

namespace {
constexpr int kWindowHelpTopic = 616;
}  // namespace

RecPrice::RecPrice(Session& session, QWidget* parent)
    : TransactionForm(session, parent), ui_(std::make_unique<Ui::RecPrice>()) {
    ui_->setupUi(this);
    ui_->ExerDate->setAccessibleName("Date");
    ui_->SalePrice->setAccessibleName("Sale price");
    dateLab_ = MakeBoxLabel(ui_->ExerDate);
    priceLab_ = MakeBoxLabel(ui_->SalePrice);

    InstallButtons(ui_->ButtonColumn, "&Record", kWindowHelpTopic);
    WatchBox(ui_->ExerDate, BoxKind::Date, ui_->SalePrice, {}, [this](DateSerial d) { acceptedDate_ = d; });
    WatchBox(ui_->SalePrice, BoxKind::Number, nullptr);
    // Leaving the date box keeps what it says as the accepted date, unless the
    // person is on the way to Cancel or Help.
    SetLeaveCheck(
        ui_->ExerDate,
        [this] {
            acceptedDate_ = widgets::ValidateDateBox(DateCheckOf(this->session()), ui_->ExerDate);
            return acceptedDate_.has_value();
        },
        true);

    // A recorded price has no slot: the window works on the current record.
    // A record refused by the disk leaves the window open, nothing recorded.
    SetRules(KindRules<PriceCheck>(
        session, TransKind::Price, [this] { return Texts(); }, PriceRecord, PriceAccept, PriceDelete,
        [](const Session& s) { return s.work.CurRecordNo; }, [this](const PriceCheck& check) { ApplyRefusal(check); },
        [this] { ShowCurrentRecord(); }));
}

RecPrice::~RecPrice() = default;

void RecPrice::Open() {
    ArrangeForMode({ui_->ExerDate, ui_->SalePrice});
    const int mode = this->mode();

    // Modify and Delete lay the five buttons out one step apart; each mode
    // stands as much taller than New as the core says.
    const int newColumn = 3 * ButtonRowHeight() + 2 * ButtonSpacing();
    if (mode == ModeModify || mode == ModeDelete) SetButtonStep(TwipsToPixels(kRecPriceButtonStep));
    const QMargins m = layout()->contentsMargins();
    const int newHeight = m.top() + m.bottom() + std::max(ui_->boxesLayout->sizeHint().height(), newColumn);
    setMinimumHeight(newHeight + TwipsToPixels(RecPriceExtraHeight(mode)));

    switch (mode) {
        case ModeNew: {
            const PriceTexts texts = NewPriceTexts(session());
            ShowTexts(texts);
            acceptedDate_ = session().selection.Date;
            ui_->ExerDate->setFocus();
            break;
        }
        case ModeView:
            ShowAsLabel(ui_->ExerDate, dateLab_, {});
            ShowAsLabel(ui_->SalePrice, priceLab_, {});
            ShowCurrentRecord();
            FocusDefaultButton();
            break;
        default:
            ShowCurrentRecord();
            ui_->ExerDate->setFocus();
            break;
    }
}

PriceTexts RecPrice::Texts() const { return {ui_->ExerDate->text().toStdString(), ui_->SalePrice->text().toStdString()}; }

void RecPrice::ShowTexts(const PriceTexts& texts) {
    SetBoxText(ui_->ExerDate, dateLab_, QString::fromStdString(texts.ExerDate));
    SetBoxText(ui_->SalePrice, priceLab_, QString::fromStdString(texts.SalePrice));
}

// When the record can't be read, this returns false with the boxes and acceptedDate_ untouched.
// Otherwise the date is taken from the record itself, not parsed back from the box.
bool RecPrice::ShowCurrentRecord() {
    StoredTransaction record;
    if (!ReadCurrentRecord(session(), record)) return false;
    ShowTexts(PriceTextsOf(record));
    acceptedDate_ = record.TransDate;
    return true;
}

// Call this only when check.ok is false: whatever is not a date failure is treated as a price
// failure.
void RecPrice::ApplyRefusal(const PriceCheck& check) {
    if (check.failing == PriceBox::ExerDate) {
        widgets::ApplyDateSelection(ui_->ExerDate, check.dateSelection);
    } else {
        widgets::SelectField(ui_->SalePrice);
    }
}

int ShowRecPrice(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at) {
    RecPrice window(session, parent);
    return ShowTransactionForm(session, window, mode, at);
}

}  // namespace vestora::windows
