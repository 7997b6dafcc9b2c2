// The Plan Explorer: the planning questions of the core in one window, a tab
// each: the ways of paying for one exercise side by side, the goal seek, the
// grid of net returns by date and price, and the vesting calendar. The window
// gathers the boxes' texts, calls the core and shows what comes back; the
// grid and the calendar are exported through the program's file dialog.
// Two report tabs follow (plan_reports.h): the tax-year report and the kept
// shares as lots; and the grid takes a list of growth rates, each a scenario
// beside the grid of prices.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QTableWidget;

namespace Ui {
class PlanExplorer;
}

namespace vestora {
class Session;
struct CalendarEvent;
struct PriceGrid;
}

namespace vestora::windows {

enum class PlanTab { Methods, Goal, Grid, Calendar, TaxYear, KeptShares };

class PlanExplorer : public QDialog {
    Q_OBJECT
public:
    PlanExplorer(Session& session, QWidget* parent);
    ~PlanExplorer() override;

    // What the tabs show, as the core gave it.
    const PriceGrid& Grid() const;
    const std::vector<CalendarEvent>& Calendar() const;

    // The share of the shading of a grid cell: 0 for the lowest net return,
    // 1 for the highest.
    static constexpr int kShadeRole = Qt::UserRole + 1;

private:
    void SetUpBoxes();
    void SetUpTables();
    void SetUpHelp();
    void Connect();
    void FillDefaults();

    void Compare();
    void Seek();
    void ShowGrid();
    void ShowCalendar();
    void ExportGrid();
    void ExportCalendar(bool ics);

    void AddGridDate();
    void AddGridPrice();
    void ShowListHints();
    // The list of the grid's growth rates, its box and buttons, beside the
    // lists of dates and prices.
    void AddGrowthList();
    void AddGridGrowth();
    void AddReportTabs();

    // Shows a refusal of the core through the session's prompt and selects
    // the box at fault.
    void Refuse(const std::string& message, QLineEdit* box);
    // Asks for a file name for an export and writes text there.
    void Export(const std::string& text, bool ics);

    Session& session_;
    std::unique_ptr<Ui::PlanExplorer> ui_;
    // The core's answers, kept for the exports (the core's headers stay out
    // of the Qt sources that include this one).
    struct Shown;
    std::unique_ptr<Shown> shown_;
};

// Shows the window modally, on the given tab.
void ShowPlanExplorer(Session& session, QWidget* parent, PlanTab tab = PlanTab::Methods);

}  // namespace vestora::windows
