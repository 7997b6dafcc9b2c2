// The core's headers come before Qt's, whose keywords they would meet.
#include "calc/growth.h"
#include "forms/exercise_plan.h"
#include "planning/exercise_methods.h"
#include "planning/kept_lots.h"
#include "reports/tax_year.h"

#include "windows/plan_reports.h"

#include "widgets/guarded.h"
#include "help/help.h"
#include "session.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "windows/transaction_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vestora::windows {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Order is kept, since FillTable matches titles to cells by index: title 2 heads cell 2 of each
// row.
QStringList Titles(const std::vector<std::string>& titles) {
    QStringList out;
    for (const std::string& t : titles) out << Text(t);
    return out;
}

// An empty, read-only table that both tabs share; columns and rows come later from FillTable. The
// parent given here owns it.
QTableWidget* ReportTable(QWidget* parent, const QString& name, const QString& accessible) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setAccessibleName(accessible);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab then moves on to the next control instead of stepping through the cells, so keyboard
    // users can leave the table; the arrow keys still move inside it.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for about twelve lines of text in the current font: a font height of 16 gives a minimum
    // of 192 pixels.
    table->setMinimumHeight(table->fontMetrics().height() * 12);
    return table;
}

// Rows of cells as the core gives them: the first column a name, the others
// figures, right-aligned; the last row, the totals, in bold. A screen reader
// hears each cell with its row's first cell and its column's title.
void FillTable(QTableWidget* table, const std::vector<std::string>& titles,
               const std::vector<std::vector<std::string>>& rows) {
    // clear() drops the header labels along with the old items, so the titles are set again on
    // each fill. The column count has to come before the labels, because labels beyond the
    // existing columns are ignored.
    table->clear();
    table->setColumnCount(static_cast<int>(titles.size()));
    table->setHorizontalHeaderLabels(Titles(titles));
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        // A row may be shorter than the titles but not longer, as titles is indexed by the cell's
        // column below.
        const std::vector<std::string>& cells = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(Text(cells[static_cast<std::size_t>(c)]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The last row is taken for the totals without any check, so callers must append them.
            // With no other rows the totals are row 0, and 0 + 1 == 1 still makes them bold.
            if (r + 1 == table->rowCount()) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            // The three texts go into one arg() call, which replaces all the markers in a single
            // pass; chained calls would also replace a "%1" that happened to stand in a cell's own
            // text.
            item->setData(Qt::AccessibleTextRole, QStringLiteral("%1, %2: %3")
                                                      .arg(Text(cells[0]), Text(titles[static_cast<std::size_t>(c)]),
                                                           item->text()));
            // The table takes ownership of the item and deletes it at the next clear().
            table->setItem(r, c, item);
        }
    }
}

QLabel* Note(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter typed in a box
    // would then press one of them as well.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---- Tax year ---------------------------------------------------------------------------

TaxYearTab::TaxYearTab(Session& session, ExportText exportText, QWidget* parent)
    : QWidget(parent), session_(session), export_(std::move(exportText)), report_(std::make_unique<TaxYearReport>()) {
    // The order below matters: the widgets first, then the years, the connections, and last the
    // first report, which reads the year box and fills the table.
    setObjectName(QStringLiteral("TaxYearPage"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* yearLabel = new QLabel(tr("&Year:"), this);
    yearLabel->setObjectName(QStringLiteral("TaxYearYearLabel"));
    year_ = new QComboBox(this);
    year_->setObjectName(QStringLiteral("TaxYearYear"));
    yearLabel->setBuddy(year_);
    show_ = Button(this, QStringLiteral("TaxYearShow"), tr("&Show"));
    row->addWidget(yearLabel);
    row->addWidget(year_);
    row->addWidget(show_);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(Note(this, QStringLiteral("TaxYearNotice"),
                           Text(std::string(kTaxYearNotice) + " " + kTaxYearAdjustmentNote)));
    table_ = ReportTable(this, QStringLiteral("TaxYearTable"), tr("Exercises of the tax year"));
    layout->addWidget(table_, 1);
    auto* actions = new QHBoxLayout;
    exportButton_ = Button(this, QStringLiteral("TaxYearExport"), tr("&Export CSV..."));
    actions->addWidget(exportButton_);
    actions->addStretch(1);
    layout->addLayout(actions);

    const Account& a = session_.account;
    const int selectedYear = YMDFromDateSerial(session_.selection.Date).year;
    // Each year is stored as item data too, which ShowReport reads back as a number. The year of
    // the selected date becomes current when it is in the list: with 2021, 2022, 2023 and a
    // selection in 2022, index 1 is chosen as it is added. Otherwise the first entry stays
    // current.
    for (int y : TaxYears(a)) {
        year_->addItem(QString::number(y), y);
        if (y == selectedYear) year_->setCurrentIndex(year_->count() - 1);
    }
    // Without a year there is nothing to compute or export, so both buttons stay disabled for the
    // life of the tab.
    show_->setEnabled(year_->count() > 0);
    exportButton_->setEnabled(year_->count() > 0);

    connect(show_, &QPushButton::clicked, this, [this] { widgets::Guarded(session_, [this] { ShowReport(); }); });
    // activated fires when the user picks an entry, not when code changes the index.
    connect(year_, &QComboBox::activated, this, [this] { widgets::Guarded(session_, [this] { ShowReport(); }); });
    connect(exportButton_, &QPushButton::clicked, this, [this] {
        widgets::Guarded(session_, [this] {
            // Computed again before the export, so the file matches the year now in the box and
            // the table on screen.
            ShowReport();
            export_(TaxYearCsv(*report_));
        });
    });

    help::SetTopic(this, 625, help::Opens::Window);
    help::SetTopic(year_, 1300);
    help::SetTopic(show_, 1285);
    help::SetTopic(table_, 1301);
    help::SetTopic(exportButton_, 1297);
    widgets::Guarded(session_, [this] { ShowReport(); });
}

// Defined here, where the report's type is complete, as unique_ptr needs that to delete it.
TaxYearTab::~TaxYearTab() = default;

// The reference stays valid as long as the tab, but its contents are overwritten by each
// ShowReport.
const TaxYearReport& TaxYearTab::Report() const { return *report_; }

void TaxYearTab::ShowReport() {
    *report_ = year_->count() > 0 ? ComputeTaxYear(session_.account, year_->currentData().toInt()) : TaxYearReport();
    std::vector<std::vector<std::string>> rows;
    for (const TaxYearExercise& r : report_->Exercises) rows.push_back(TaxYearCells(r));
    // The totals go last, where FillTable expects them. With no years they come from an empty
    // report and are the table's one row.
    rows.push_back(TaxYearTotalCells(report_->Totals));
    FillTable(table_, TaxYearTitles(), rows);
}

// ---- Kept shares ------------------------------------------------------------------------

KeptSharesTab::KeptSharesTab(Session& session, ExportText exportText, RefuseEntry refuse, QWidget* parent)
    : QWidget(parent), session_(session), export_(std::move(exportText)), refuse_(std::move(refuse)),
      lots_(std::make_unique<KeptLots>()) {
    setObjectName(QStringLiteral("KeptSharesPage"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* dateLabel = new QLabel(tr("&Date:"), this);
    dateLabel->setObjectName(QStringLiteral("KeptSharesDateLabel"));
    date_ = new QLineEdit(this);
    date_->setObjectName(QStringLiteral("KeptSharesDate"));
    dateLabel->setBuddy(date_);
    auto* priceLabel = new QLabel(tr("&Price:"), this);
    priceLabel->setObjectName(QStringLiteral("KeptSharesPriceLabel"));
    price_ = new QLineEdit(this);
    price_->setObjectName(QStringLiteral("KeptSharesPrice"));
    priceLabel->setBuddy(price_);
    show_ = Button(this, QStringLiteral("KeptSharesShow"), tr("&Show"));
    // The list's type is spelled out because labels, boxes and a button have different pointer
    // types, from which none could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{dateLabel, date_, priceLabel, price_, show_}) row->addWidget(w);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(Note(this, QStringLiteral("KeptSharesNote"), Text(kKeptSharesNote)));
    table_ = ReportTable(this, QStringLiteral("KeptSharesTable"), tr("Kept shares as lots"));
    layout->addWidget(table_, 1);
    auto* actions = new QHBoxLayout;
    exportButton_ = Button(this, QStringLiteral("KeptSharesExport"), tr("&Export CSV..."));
    actions->addWidget(exportButton_);
    actions->addStretch(1);
    layout->addLayout(actions);

    widgets::SetDateRule(date_);
    SetNumberBoxRule(price_);
    const QFontMetrics metrics(font());
    for (QLineEdit* box : {date_, price_})
        box->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00/00/00000")) + 12);
    const Account& a = session_.account;
    const Selection& selected = session_.selection;
    date_->setText(Text(FormatDate(selected.Date)));
    // The price the figures use at the selected date, when there is one.
    // (A price that cannot be projected leaves the box empty: the main window
    // has said why.)
    const bool priced = [&] {
        try {
            // Both the box and the result depend on a price above zero; a price of 0 leaves the
            // box empty, just as a CalcError does. Other exceptions pass through.
            const Currency price = ProjectedPrice(a, selected, selected.Date);
            if (price > Currency()) price_->setText(Text(FormatPrice(price)));
            return price > Currency();
        } catch (const CalcError&) {
            return false;
        }
    }();

    // One handler for the button and for Enter in either box, so all three go through the same
    // checks.
    const auto showing = [this] { widgets::Guarded(session_, [this] { ShowLots(); }); };
    connect(show_, &QPushButton::clicked, this, showing);
    connect(date_, &QLineEdit::returnPressed, this, showing);
    connect(price_, &QLineEdit::returnPressed, this, showing);
    connect(exportButton_, &QPushButton::clicked, this, [this] {
        widgets::Guarded(session_, [this] {
            // A refused date or price stops the export, so lots from an earlier entry are not
            // written out under the new one.
            if (ShowLots()) export_(KeptLotsCsv(*lots_));
        });
    });

    help::SetTopic(this, 626, help::Opens::Window);
    help::SetTopic(date_, 1302);
    help::SetTopic(price_, 1303);
    help::SetTopic(show_, 1285);
    help::SetTopic(table_, 1304);
    help::SetTopic(exportButton_, 1297);
    // Shown at once when there is a price to value them at; else once one is typed.
    if (priced) widgets::Guarded(session_, [this] { ShowLots(); });
}

KeptSharesTab::~KeptSharesTab() = default;

const KeptLots& KeptSharesTab::Lots() const { return *lots_; }

// Checks the date, then the price, and returns true once the table shows lots for both. On false,
// lots_ and the table keep what they held before.
bool KeptSharesTab::ShowLots() {
    const std::optional<DateSerial> date = widgets::ValidateDateBox(DateCheckOf(session_), date_);
    if (!date) return false;
    const Currency price = MoneyFromText(price_->text().toStdString());
    // Zero and negative amounts are both turned away here; a price of 0.01 goes on.
    if (price <= Currency()) {
        // The plans' own refusal of a price of 0.
        refuse_(PlanRefusal(PlannedExercise{}, PlanFacts{}), price_);
        return false;
    }
    *lots_ = ComputeKeptLots(session_.account, *date, price);
    std::vector<std::vector<std::string>> rows;
    for (const KeptLot& lot : lots_->Lots) rows.push_back(KeptLotCells(lot));
    // The total cells are made from the whole result, not from one lot, and come last for the bold
    // row.
    rows.push_back(KeptLotTotalCells(*lots_));
    FillTable(table_, KeptLotTitles(), rows);
    return true;
}

}  // namespace vestora::windows
