// The Plan Explorer's two report tabs: the tax-year report of a chosen year
// and the shares kept as lots at a date and price. Each lays out its own
// controls, asks the core and shows what comes back; its export goes through
// the window's own (Print to File's checks).
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vestora {
class Session;
struct TaxYearReport;
struct KeptLots;
}  // namespace vestora

namespace vestora::windows {

// Writes a report's text to a file the person names.
using ExportText = std::function<void(const std::string& text)>;
// Shows a refusal of the core and selects the box at fault.
using RefuseEntry = std::function<void(const std::string& message, QLineEdit* box)>;

class TaxYearTab : public QWidget {
    Q_OBJECT
public:
    TaxYearTab(Session& session, ExportText exportText, QWidget* parent);
    ~TaxYearTab() override;

    // The report of the year chosen in the list (none: an empty report).
    void ShowReport();
    const TaxYearReport& Report() const;

private:
    Session& session_;
    ExportText export_;
    QComboBox* year_;
    QPushButton* show_;
    QTableWidget* table_;
    QPushButton* exportButton_;
    std::unique_ptr<TaxYearReport> report_;
};

class KeptSharesTab : public QWidget {
    Q_OBJECT
public:
    KeptSharesTab(Session& session, ExportText exportText, RefuseEntry refuse, QWidget* parent);
    ~KeptSharesTab() override;

    // The lots at the date and price in the boxes; false after a refusal.
    bool ShowLots();
    const KeptLots& Lots() const;

private:
    Session& session_;
    ExportText export_;
    RefuseEntry refuse_;
    QLineEdit* date_;
    QLineEdit* price_;
    QPushButton* show_;
    QTableWidget* table_;
    QPushButton* exportButton_;
    std::unique_ptr<KeptLots> lots_;
};

}  // namespace vestora::windows
