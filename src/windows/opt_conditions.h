// OptConditions, the grant window, in every mode over the core's grant rules.
#pragma once

#include "forms/opt_conditions.h"
#include "windows/transaction_form.h"

#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidgetItem;

namespace Ui {
class OptConditions;
}

namespace vestora::windows {

class OptConditions : public TransactionForm {
    Q_OBJECT
public:
    explicit OptConditions(Session& session, QWidget* parent = nullptr);
    ~OptConditions() override;

    void Open() override;

private:
    static constexpr std::size_t kBoxes = 9;
    QLineEdit* Box(GrantBox box) const { return boxes_[static_cast<std::size_t>(box)]; }
    GrantTexts Texts() const;
    void ShowTexts(const GrantTexts& texts);
    // The grant at slot in the boxes or labels; false when it cannot be shown.
    bool ShowGrant(std::int16_t slot);
    void AllAsLabels(const GrantTexts& texts);
    void ApplyRefusal(GrantBox box, GrantEnter how, const DateParseResult& date);
    void ChooseGrant(QListWidgetItem* item);

    std::unique_ptr<Ui::OptConditions> ui_;
    std::array<QLineEdit*, kBoxes> boxes_{};
    std::array<QLabel*, kBoxes> labels_{};
};

// Shows the grant window in mode on at (or the current
// grant) through ShowTransactionForm.
int ShowOptConditions(Session& session, QWidget* parent, int mode, std::optional<FoundTransaction> at = std::nullopt);

}  // namespace vestora::windows
