// RecPrice, the record-price window, in every mode over the core's price rules.
#pragma once

#include "forms/rec_price.h"
#include "windows/transaction_form.h"

#include <memory>
#include <optional>

class QLabel;

namespace Ui {
class RecPrice;
}

namespace vestora::windows {

class RecPrice : public TransactionForm {
    Q_OBJECT
public:
    explicit RecPrice(Session& session, QWidget* parent = nullptr);
    ~RecPrice() override;

    void Open() override;
    // The date last accepted from the date box.
    std::optional<DateSerial> AcceptedDate() const { return acceptedDate_; }

private:
    PriceTexts Texts() const;
    void ShowTexts(const PriceTexts& texts);
    // The current work-file record in the boxes or labels.
    bool ShowCurrentRecord();
    void ApplyRefusal(const PriceCheck& check);

    std::unique_ptr<Ui::RecPrice> ui_;
    QLabel* dateLab_ = nullptr;
    QLabel* priceLab_ = nullptr;
    std::optional<DateSerial> acceptedDate_;
};

// Shows the record-price window in mode on the recorded
// price at (or the current work-file record) through ShowTransactionForm.
int ShowRecPrice(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at = std::nullopt);

}  // namespace vestora::windows
