// BrkrInfo, the broker window, in every mode over the core's broker rules.
#pragma once

#include "forms/brkr_info.h"
#include "windows/transaction_form.h"

#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace Ui {
class BrkrInfo;
}

namespace vestora::windows {

class BrkrInfo : public TransactionForm {
    Q_OBJECT
public:
    explicit BrkrInfo(Session& session, QWidget* parent = nullptr);
    ~BrkrInfo() override;

    void Open() override;

private:
    static constexpr std::size_t kBoxes = 4;
    BrokerTexts Texts() const;
    void ShowTexts(const BrokerTexts& texts);
    // FillBrokerBoxes: the record at slot in the boxes or labels.
    void ShowBroker(std::int16_t slot);
    void ApplyRefusal(const BrokerCheck& check);

    std::unique_ptr<Ui::BrkrInfo> ui_;
    std::array<QLineEdit*, kBoxes> boxes_{};
    std::array<QLabel*, kBoxes> labels_{};
};

// Shows the broker window in mode on at (or the current
// transaction) through ShowTransactionForm.
int ShowBrkrInfo(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at = std::nullopt);

}  // namespace vestora::windows
