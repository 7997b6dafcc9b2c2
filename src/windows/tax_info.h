// TaxInfo, the tax window, in every mode over the core's tax rules: its
// compact and expanded layouts and its own Est. Taxes button.
#pragma once

#include "forms/tax_info.h"
#include "windows/transaction_form.h"

#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace Ui {
class TaxInfo;
}

namespace vestora::windows {

class TaxInfo : public TransactionForm {
    Q_OBJECT
public:
    explicit TaxInfo(Session& session, QWidget* parent = nullptr);
    ~TaxInfo() override;

    void Open() override;
    // The window's own state of its estimated column (never the account's
    // HasEstimates, which the figures use).
    bool EstimatesShown() const { return estimatesShown_; }

protected:
    ButtonArrangement Arrangement(int mode) const override;

private:
    QLineEdit* With(int row) const { return withheld_[static_cast<std::size_t>(row)]; }
    QLineEdit* Est(int row) const { return estimated_[static_cast<std::size_t>(row)]; }
    TaxTexts Texts() const;
    void ShowTexts(const TaxTexts& texts, bool estimates);
    // FillTaxBoxes: the record at slot in the boxes or labels.
    void ShowTax(std::int16_t slot);
    void ApplyLayout(bool expanded);
    void ShowTotals();
    // What Enter and leaving do in a rate box.
    bool RateEnter(QLineEdit* box);
    bool RateLeave(QLineEdit* box);
    void ApplyRefusal(const TaxCheck& check);

    std::unique_ptr<Ui::TaxInfo> ui_;
    std::array<QLineEdit*, kTaxRows> withheld_{}, estimated_{};
    std::array<QLabel*, kTaxRows> withheldLab_{}, estimatedLab_{};
    QLabel* dateLab_ = nullptr;
    bool estimatesShown_ = false;
};

// Shows the tax window in mode on at (or the current
// transaction; in ModeSelect the record in force, CurTaxTrans) through
// ShowTransactionForm.
int ShowTaxInfo(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at = std::nullopt);

}  // namespace vestora::windows
