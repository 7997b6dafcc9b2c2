// The Plan Explorer's Tax Year and Kept Shares tabs and the grid's growth
// rates: what they show is the core's, the notes are there, a refusal selects
// its box, and the exports go through Print to File's dialog.
#include "planning/kept_lots.h"
#include "planning/price_grid.h"
#include "reports/tax_year.h"
#include "session.h"
#include "support/account_builder.h"
#include "support/file_dialog_runner.h"
#include "support/recording_view.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include "windows/plan_explorer.h"

#include "plan_explorer_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vestora {
namespace {

using testing::Date;
using testing::FileText;
using testing::Money;
using testing::Q;

// One grant at 10.00 with a same-day sale in 2024 and a sale that kept 40
// shares in 2025; 25 % withheld, a broker at 5.00 and 0.50 a share; the
// selected date 06/01/2025 at 30.00.
struct PlanReports : testing::PlanExplorerFixture {
    PlanReports() : PlanExplorerFixture(Date(6, 1, 2025)) {
        testing::AccountBuilder b;
        const auto g = b.Grant({.Description = "Options A", .GrantDate = Date(1, 1, 2023),
                                .FinalExerciseDate = Date(1, 1, 2033), .Quantity = 1000, .OptionPrice = 10});
        b.Tax(Date(1, 1, 2023), {.FedWithheld = 25});
        b.Broker(Date(1, 1, 2023), 5, 0.5f);
        b.Exercise(g, Date(3, 1, 2024), 100, 0, 30, 32);
        b.Exercise(g, Date(3, 1, 2025), 100, 40, 30, 28);
        Open(b.account);
    }
};

TEST_F(PlanReports, TheTabsFollowTheCalendar) {
    auto* tabs = Find<QTabWidget>("Tabs");
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(4).remove(QLatin1Char('&')), QStringLiteral("Tax Year"));
    EXPECT_EQ(tabs->tabText(5).remove(QLatin1Char('&')), QStringLiteral("Kept Shares"));
}

// The selected date's year is chosen; each year's rows and totals are the
// core's, under the notice that they are for checking a return.
TEST_F(PlanReports, TheTaxYearIsTheCoresReportUnderItsNotice) {
    auto* year = Find<QComboBox>("TaxYearYear");
    ASSERT_EQ(year->count(), 3);  // 2023 to 2025
    EXPECT_EQ(year->currentText(), QStringLiteral("2025"));
    for (int y : {2025, 2024, 2023}) {
        SCOPED_TRACE(y);
        year->setCurrentIndex(year->findData(y));
        Press("TaxYearShow");
        const TaxYearReport core = ComputeTaxYear(session.account, y);
        std::vector<std::vector<std::string>> rows;
        for (const TaxYearExercise& r : core.Exercises) rows.push_back(TaxYearCells(r));
        rows.push_back(TaxYearTotalCells(core.Totals));
        EXPECT_EQ(Cells("TaxYearTable"), rows);
    }
    const QString notice = Find<QLabel>("TaxYearNotice")->text();
    EXPECT_TRUE(notice.contains(QStringLiteral("not tax advice"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("adjustment"))) << notice.toStdString();
}

// The lots at the selected date and the price the figures use there, then at
// a date and price typed; a price of nothing is refused and its box selected.
TEST_F(PlanReports, KeptSharesAreTheCoresLotsAtTheDateAndPrice) {
    EXPECT_EQ(Find<QLineEdit>("KeptSharesDate")->text(), QStringLiteral("06/01/2025"));
    EXPECT_EQ(Find<QLineEdit>("KeptSharesPrice")->text(), QStringLiteral("30.00"));
    const auto expect = [&](DateSerial date, Currency price) {
        const KeptLots core = ComputeKeptLots(session.account, date, price);
        std::vector<std::vector<std::string>> rows;
        for (const KeptLot& lot : core.Lots) rows.push_back(KeptLotCells(lot));
        rows.push_back(KeptLotTotalCells(core));
        EXPECT_EQ(Cells("KeptSharesTable"), rows);
    };
    expect(today, Money(30));
    Type("KeptSharesDate", QStringLiteral("3/2/2026"));
    Type("KeptSharesPrice", QStringLiteral("41"));
    QTest::keyClick(Find<QLineEdit>("KeptSharesPrice"), Qt::Key_Return);
    expect(Date(3, 2, 2026), Money(41));
    EXPECT_EQ(Cells("KeptSharesTable")[0][7], "Long");
    EXPECT_TRUE(Find<QLabel>("KeptSharesNote")->text().contains(QStringLiteral("not a record of the account")));

    Type("KeptSharesPrice", QStringLiteral("0"));
    prompt.Answering(Answer::Ok);
    Press("KeptSharesShow");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "The sale price must be above 0.");
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("KeptSharesPrice"));
    expect(Date(3, 2, 2026), Money(41));
}

TEST_F(PlanReports, BothReportsAreExportedThroughPrintToFilesDialog) {
    testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    testing::FileDialogRunner files;
    files.Typing(folder + QStringLiteral("/taxes")).Typing(folder + QStringLiteral("/lots")).Cancelling();
    Press("TaxYearExport");
    Press("KeptSharesExport");
    Press("KeptSharesExport");
    EXPECT_TRUE(files.ScriptDone());
    ASSERT_EQ(files.seen.size(), 3u);
    EXPECT_EQ(files.seen[0].title, QStringLiteral("File Print"));
    EXPECT_EQ(FileText(dir.path() / "taxes.csv"), TaxYearCsv(ComputeTaxYear(session.account, 2025)));
    EXPECT_EQ(FileText(dir.path() / "lots.csv"), KeptLotsCsv(ComputeKeptLots(session.account, today, Money(30))));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"lots.csv", "taxes.csv"}));
    EXPECT_EQ(session.file.FileName, "");
}

// Each rate listed is a scenario: two columns beside the prices, the core's.
TEST_F(PlanReports, TheGridsGrowthRatesStandBesideItsPrices) {
    for (const char* rate : {"8", "15"}) {
        Type("GridGrowth", QString::fromLatin1(rate));
        Press("GridAddGrowth");
    }
    // A rate the growth-rate dialog refuses is refused here too.
    Type("GridGrowth", QStringLiteral("-100"));
    prompt.Answering(Answer::Ok);
    Press("GridAddGrowth");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(Find<QListWidget>("GridGrowths")->count(), 2);
    Press("GridShow");

    const PriceGrid& grid = window->Grid();
    ASSERT_EQ(grid.ScenarioTitles, (std::vector<std::string>{"Growth 8%", "Growth 15%"}));
    QTableWidget* table = Find<QTableWidget>("GridTable");
    const int first = 3 + static_cast<int>(grid.ColumnTitles.size());
    ASSERT_EQ(table->columnCount(), first + 4);
    EXPECT_EQ(table->horizontalHeaderItem(first)->text(), QStringLiteral("Growth 8%: price"));
    for (int r = 0; r < table->rowCount(); ++r)
        for (int k = 0; k < 2; ++k) {
            const GrowthScenario& s = grid.Rows[static_cast<std::size_t>(r)].Scenarios[static_cast<std::size_t>(k)];
            EXPECT_EQ(table->item(r, first + 2 * k)->text(), Q(FormatPrice(s.Price)));
            EXPECT_EQ(table->item(r, first + 2 * k + 1)->text(), Q(FormatAmount(s.Cell.NetReturn)));
        }
}

// The rates stay in order and each once, as the dates and prices do.
TEST_F(PlanReports, AGrowthRateListedTwiceIsRefusedAndTheRatesStayInOrder) {
    prompt.Answering(Answer::Ok);
    for (const char* rate : {"15", "8", "8"}) {
        Type("GridGrowth", QString::fromLatin1(rate));
        Press("GridAddGrowth");
    }
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_NE(prompt.shown[0].text.find("8 % is listed already"), std::string::npos) << prompt.shown[0].text;
    const QListWidget* list = Find<QListWidget>("GridGrowths");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("8 %"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("15 %"));
}

}  // namespace
}  // namespace vestora
