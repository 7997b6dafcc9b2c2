// StockSplit, the stock split window, in every mode over the core's split
// rules: its two heights, the four split types and the custom area.
#pragma once

#include "forms/stock_split.h"
#include "windows/transaction_form.h"

#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;

namespace Ui {
class StockSplit;
}

namespace vestora::windows {

class StockSplit : public TransactionForm {
    Q_OBJECT
public:
    explicit StockSplit(Session& session, QWidget* parent = nullptr);
    ~StockSplit() override;

    void Open() override;
    SplitType ChosenType() const { return type_; }
    bool CustomAreaShown() const;

private:
    // ChooseSplitType: what choosing option button i does.
    void ChooseSplitType(int i);
    void ShowCustomArea();
    void SetHeight(int twips);
    void SelectType(SplitType type);
    // FillSplitBoxes: the split at slot shown.
    void ShowSplit(std::int16_t slot);
    SplitTexts Texts() const;
    void ApplyRefusal(const SplitCheck& check);

    std::unique_ptr<Ui::StockSplit> ui_;
    QButtonGroup* splits_ = nullptr;
    QLabel* dateLab_ = nullptr;
    QLabel* newNumLab_ = nullptr;
    QLabel* orgNumLab_ = nullptr;
    SplitType type_ = SplitType::None;
    // Set while the window fills itself, so that selecting a stored split's
    // button is not taken for the person's choice.
    bool filling_ = false;
};

// Shows the split window in mode on at (or the current
// transaction) through ShowTransactionForm.
int ShowStockSplit(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at = std::nullopt);

}  // namespace vestora::windows
