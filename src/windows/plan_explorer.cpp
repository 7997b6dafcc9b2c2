// The core's headers come before Qt's, whose keywords they would meet.
#include "calc/date_list_index.h"
#include "forms/exercise_entries.h"
#include "forms/small_dialogs.h"
#include "planning/exercise_methods.h"
#include "planning/goal_seek.h"
#include "planning/price_grid.h"
#include "planning/vesting_calendar.h"
#include "storage/file_names.h"

#include "windows/plan_explorer.h"


#include "ui_plan_explorer.h"

#include "widgets/center_form.h"
#include "widgets/file_dialog.h"
#include "widgets/guarded.h"
#include "widgets/run_modal.h"
#include "forms/file_commands.h"
#include "help/help.h"
#include "model/messages.h"
#include "reports/report_support.h"
#include "session.h"
#include "widgets/date_box.h"
#include "windows/date_check.h"
#include "widgets/text_rule.h"
#include "windows/plan_reports.h"
#include "windows/transaction_form.h"

#include <QAbstractSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace vestora::windows {

namespace {

// The core's strings are read as UTF-8, which is what fromStdString expects, so names with accents
// come through whole.
QString Text(const std::string& text) { return QString::fromStdString(text); }
QString Count(std::int32_t n) { return QString::number(n); }
QString Amount(Currency value) { return Text(FormatAmount(value)); }

// A figure of a table: read-only and right-aligned, as figures are read.
QTableWidgetItem* FigureItem(const QString& text) {
    // Created without a parent: the table owns the item once setItem has put it in a cell, so a
    // caller that never places it would leak it.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// As FigureItem, but left at the default alignment, for a cell that is read as text, such as the
// date that opens a grid row.
QTableWidgetItem* CaptionItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// wrapped: a title of several words takes a line each, so that a column is
// no wider than its figures and a wide table shows whole at a large font.
void SetHeaders(QTableWidget* table, const QStringList& columns, bool wrapped = false) {
    // clear() deletes the cells and headers but keeps the row and column counts, so both counts
    // are set anew here.
    table->clear();
    table->setColumnCount(static_cast<int>(columns.size()));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        QString title = columns[c];
        if (wrapped) title.replace(QLatin1Char(' '), QLatin1Char('\n'));
        auto* header = new QTableWidgetItem(title);
        // Keeps the title on one line for a screen reader, whatever line breaks the visible header
        // was given.
        header->setData(Qt::AccessibleTextRole, columns[c]);
        table->setHorizontalHeaderItem(c, header);
    }
    // Drops the rows of the previous run. Each caller sets its own row count afterwards and then
    // fills the cells, so this has to come before them.
    table->setRowCount(0);
}

// A message of the core as a sentence.
QString Sentence(const std::string& message) {
    // For example "no price given" becomes "No price given." A message that already ends in a full
    // stop gets no second one, and an empty message becomes a lone full stop.
    QString text = Text(message);
    // The test is needed because an empty text has no first character to change.
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text;
}

QString MethodName(ExerciseMethod method) {
    switch (method) {
        case ExerciseMethod::SameDaySale: return PlanExplorer::tr("Same-day sale");
        case ExerciseMethod::SellToCover: return PlanExplorer::tr("Sell to cover");
        case ExerciseMethod::SellToCoverWithTax: return PlanExplorer::tr("Sell to cover with tax");
        // Leaves the switch for the return below it, so that the function also returns a caption
        // for a value that no case names.
        case ExerciseMethod::ExerciseAndHold: break;
    }
    return PlanExplorer::tr("Exercise and hold");
}

// The file dialog for an iCalendar file: the program's own dialog, asked
// for "*.ics" names; a name typed without an extension takes ".ics", so
// that Print's ".csv" is not appended.
class IcsDialog : public FileDialog {
public:
    // Only a reference is kept, so the wrapped dialog must outlive this one. Export declares the
    // wrapped dialog first, and so destroys it last.
    explicit IcsDialog(FileDialog& dialog) : dialog_(dialog) {}
    std::optional<std::string> Ask(const FileDialogRequest& request) override {
        // The request is const, so a copy is changed. All but the title and the filter reaches the
        // wrapped dialog as the caller set it.
        FileDialogRequest ics = request;
        ics.title = "Save Vesting Calendar (iCalendar)";
        ics.filter = "*.ics";
        std::optional<std::string> name = dialog_.Ask(ics);
        // Without a name there is nothing to extend, and the empty result goes back to the caller
        // unchanged.
        if (name) *name = WithDefaultExtension(*name, ".ics");
        return name;
    }

private:
    FileDialog& dialog_;
};

// The shading of a grid cell: from the window's base colour at the lowest
// net return to a clear green at the highest, dark enough to tell apart and
// light enough that the figure written in it stays readable.
QColor Shade(const QColor& base, double share) {
    const QColor high(64, 170, 90);
    // The factor 0.75 stops the mix short of the full green. On a white base, a share of 1 gives
    // about (112, 191, 131) rather than (64, 170, 90), and a share of 0 gives the base itself.
    // Shares outside 0 to 1 are clamped first.
    const double s = 0.75 * std::clamp(share, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(base.redF() + (high.redF() - base.redF()) * s),
                            static_cast<float>(base.greenF() + (high.greenF() - base.greenF()) * s),
                            static_cast<float>(base.blueF() + (high.blueF() - base.blueF()) * s));
}

// Reads the serials kept under UserRole, not the texts, so the display format of a date plays no
// part. The order is that of the list, which AddGridDate maintains by inserting at the place the
// core names.
std::vector<DateSerial> DatesListed(const QListWidget& list) {
    std::vector<DateSerial> dates;
    for (int i = 0; i < list.count(); ++i)
        dates.push_back(static_cast<DateSerial>(list.item(i)->data(Qt::UserRole).toLongLong()));
    return dates;
}

// The prices travel as the raw integer of Currency, so they come back exactly, without a rounding
// step through text or a floating-point number.
std::vector<Currency> PricesListed(const QListWidget& list) {
    std::vector<Currency> prices;
    for (int i = 0; i < list.count(); ++i)
        prices.push_back(Currency::FromRaw(list.item(i)->data(Qt::UserRole).toLongLong()));
    return prices;
}

// Growth rates are kept as doubles under UserRole, in percent. An entry added without that data
// would read as 0 here.
std::vector<double> GrowthsListed(const QListWidget& list) {
    std::vector<double> growths;
    for (int i = 0; i < list.count(); ++i) growths.push_back(list.item(i)->data(Qt::UserRole).toDouble());
    return growths;
}

}  // namespace

// The last computed grid and the calendar. The tables are filled from these and the exports write
// them, so a saved file agrees with what the window last displayed.
struct PlanExplorer::Shown {
    PriceGrid grid;
    std::vector<CalendarEvent> calendar;
};

// The order matters. AddGrowthList comes before SetUpBoxes, whose search for edit boxes then finds
// the growth box too; the rules are in place before FillDefaults writes text; and the report tabs
// come late, so their boxes keep the widths they set themselves. The calendar needs no input and
// is worked out at once, which also gives the calendar exports something to write.
PlanExplorer::PlanExplorer(Session& session, QWidget* parent)
    : QDialog(parent), session_(session), ui_(std::make_unique<Ui::PlanExplorer>()),
      shown_(std::make_unique<Shown>()) {
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    AddGrowthList();
    SetUpBoxes();
    SetUpTables();
    FillDefaults();
    Connect();
    SetUpHelp();
    widgets::Guarded(session_, [this] { ShowCalendar(); });
    AddReportTabs();
    widgets::CenterForm(*this);
    help::InstallF1(this);
}

// Defined here because the unique_ptr members need the complete types of Shown and the form in
// order to delete them.
PlanExplorer::~PlanExplorer() = default;

// Refers to the stored grid itself, so a caller that holds on to the reference sees the new
// figures after the next ShowGrid. Before the first one it is the default-constructed grid.
const PriceGrid& PlanExplorer::Grid() const { return shown_->grid; }
const std::vector<CalendarEvent>& PlanExplorer::Calendar() const { return shown_->calendar; }

void PlanExplorer::SetUpBoxes() {
    for (QLineEdit* date : {ui_->MethodsDate, ui_->GoalDate, ui_->GridDate}) widgets::SetDateRule(date);
    for (QLineEdit* number : {ui_->MethodsExercise, ui_->MethodsPrice, ui_->MethodsFmv, ui_->GoalTarget,
                              ui_->GoalPrice, ui_->GoalFmv})
        SetNumberBoxRule(number);
    widgets::SetTextRule(ui_->GridPrice, [](const QString& text) { return GridPriceBoxAccepts(text.toStdString()); });
    ui_->GridPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The sample text measured in this dialog's font, plus 12 pixels for the frame and margins,
    // becomes the least width of each box, so the boxes grow with the font.
    const QFontMetrics metrics(font());
    // The window's own boxes only: a spin box's edit so widened covers its arrows.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        if (!qobject_cast<QAbstractSpinBox*>(box->parentWidget()))
            box->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00/00/00000")) + 12);

    const std::vector<std::string> grants = ExerciseGrantItems(session_.account);
    // This entry takes index 0, so in this box a grant's index equals its number counted from 1.
    // MethodsGrant has no such entry and its index is one less: the second grant is index 2 here
    // and index 1 there. Compare and ShowGrid rely on that difference.
    ui_->GridGrant->addItem(tr("All grants"));
    for (std::size_t i = 0; i < grants.size(); ++i) {
        const QString name = QStringLiteral("%1. %2").arg(i + 1).arg(Text(grants[i]));
        ui_->MethodsGrant->addItem(name);
        ui_->GridGrant->addItem(name);
        auto* item = new QListWidgetItem(name, ui_->GoalGrants);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Setting a state is what makes the check box appear. All grants start ticked, so a goal
        // seek draws on the whole account until some are unticked.
        item->setCheckState(Qt::Checked);
    }
    // Five lines of text and the frame; a longer list scrolls instead of pushing the result table
    // down.
    ui_->GoalGrants->setMaximumHeight(metrics.height() * 5 + 2 * ui_->GoalGrants->frameWidth());
    // Four lines of text and the frame, but no less than the list's own minimum, which can be the
    // larger of the two at a small font.
    for (QListWidget* list : {ui_->GridDates, ui_->GridPrices})
        list->setMaximumHeight(std::max(metrics.height() * 4 + 2 * list->frameWidth(), list->minimumSizeHint().height()));

    // Each entry carries its enum value as data, and Seek casts that back, so entries can be
    // reordered or translated without touching Seek. Exercise and hold is not offered for a goal.
    for (ExerciseMethod m : {ExerciseMethod::SameDaySale, ExerciseMethod::SellToCover,
                             ExerciseMethod::SellToCoverWithTax})
        ui_->GoalMethod->addItem(MethodName(m), static_cast<int>(m));
    // As with the methods, Seek reads the order from the entry's data and not from its position in
    // the box.
    ui_->GoalOrder->addItem(tr("Oldest grant first"), static_cast<int>(GrantOrder::OldestFirst));
    ui_->GoalOrder->addItem(tr("Lowest option price first"), static_cast<int>(GrantOrder::LowestPriceFirst));
    ui_->GoalOrder->addItem(tr("Nearest expiry first"), static_cast<int>(GrantOrder::NearestExpiryFirst));

    // Each price at most 1 % off every 3 steps, so that every step stays
    // above 0: 30 % times 3 steps.
    ui_->GridStep->setRange(1, 30);
    // The starting values come from a default GridRequest, so the window and the core share one
    // set of defaults. The cast drops any fraction, since the box takes whole numbers, and the box
    // would clamp a default outside its range.
    ui_->GridStep->setValue(static_cast<int>(GridRequest{}.StepPercent));
    ui_->GridStep->setSuffix(QStringLiteral(" %"));
    ui_->GridSteps->setRange(1, 3);
    ui_->GridSteps->setValue(GridRequest{}.Steps);
    ui_->CalendarRemind->setRange(0, 366);
    ui_->CalendarRemind->setValue(7);

    // Without grants MethodsGrant is empty and its current index is -1, from which Compare would
    // make grant number 0. Disabling the buttons prevents that, and Enter in a box respects it
    // too, because it goes through the same button.
    const bool grantsThere = !grants.empty();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->MethodsCompare, ui_->GoalSeek, ui_->GridShow})
        w->setEnabled(grantsThere);
    if (!grantsThere) ui_->MethodsFacts->setText(tr("The account holds no grants."));
}

void PlanExplorer::SetUpTables() {
    for (QTableWidget* table : {ui_->MethodsTable, ui_->GoalTable, ui_->GridTable}) {
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // Column widths follow the contents on every fill. In this mode the person cannot drag
        // them.
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Tab then leaves the table for the next control instead of walking through its cells; the
        // arrow keys still move inside it.
        table->setTabKeyNavigation(false);
    }
    // A screen reader names each table and list by what it holds.
    ui_->MethodsTable->setAccessibleName(tr("Methods side by side"));
    ui_->GoalTable->setAccessibleName(tr("Options to exercise for the goal"));
    ui_->GridTable->setAccessibleName(tr("Net returns by date and price"));
    ui_->CalendarList->setAccessibleName(tr("Vesting calendar"));
    ui_->GoalGrants->setAccessibleName(tr("Grants to exercise from"));
    ui_->GridDates->setAccessibleName(tr("Dates of the grid's rows"));
    ui_->GridPrices->setAccessibleName(tr("Prices of the grid's columns"));
    // The first column of these two tables already names the row. MethodsTable keeps its vertical
    // header, because that is where its row captions stand.
    ui_->GoalTable->verticalHeader()->hide();
    ui_->GridTable->verticalHeader()->hide();
    ui_->CalendarList->setRootIsDecorated(false);
    ui_->CalendarList->setHeaderLabels({tr("Date"), tr("Event"), tr("Grant"), tr("Options vesting"),
                                        tr("Exercisable after / expiring"), tr("When")});
    ui_->CalendarList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const QFontMetrics metrics(font());
    // Room for the methods side by side and a grid of seven prices.
    setMinimumWidth(metrics.averageCharWidth() * 140);
    for (QWidget* list : std::initializer_list<QWidget*>{ui_->MethodsTable, ui_->GoalTable, ui_->GridTable,
                                                          ui_->CalendarList})
        list->setMinimumHeight(metrics.height() * 12);
}

// Takes the starting entries from the session's selection. It is a copy in one direction: changing
// the boxes later does not change the selection.
void PlanExplorer::FillDefaults() {
    const Selection& selected = session_.selection;
    const QString date = Text(FormatDate(selected.Date));
    for (QLineEdit* box : {ui_->MethodsDate, ui_->GoalDate}) box->setText(date);
    // A price of zero counts as none chosen, so the boxes stay empty rather than showing a zero
    // that would have to be deleted first.
    if (selected.Price > Currency()) {
        const QString price = Text(FormatPrice(selected.Price));
        for (QLineEdit* box : {ui_->MethodsPrice, ui_->GoalPrice}) box->setText(price);
    }
}

void PlanExplorer::Connect() {
    // Connects a button to a member function run inside Guarded. The inner lambda captures the
    // member pointer by value, because this helper's parameters are gone by the time of the click.
    // The dialog is the connection's context, so the connection ends with it.
    const auto on = [this](QPushButton* button, void (PlanExplorer::*slot)()) {
        connect(button, &QPushButton::clicked, this, [this, slot] { widgets::Guarded(session_, [this, slot] { (this->*slot)(); }); });
    };
    on(ui_->MethodsCompare, &PlanExplorer::Compare);
    on(ui_->GoalSeek, &PlanExplorer::Seek);
    on(ui_->GridShow, &PlanExplorer::ShowGrid);
    on(ui_->GridExport, &PlanExplorer::ExportGrid);
    on(ui_->GridAddDate, &PlanExplorer::AddGridDate);
    on(ui_->GridAddPrice, &PlanExplorer::AddGridPrice);
    connect(ui_->CalendarExportCsv, &QPushButton::clicked, this, [this] { widgets::Guarded(session_, [this] { ExportCalendar(false); }); });
    connect(ui_->CalendarExportIcs, &QPushButton::clicked, this, [this] { widgets::Guarded(session_, [this] { ExportCalendar(true); }); });
    connect(ui_->GridRemoveDate, &QPushButton::clicked, this, [this] {
        // Deleting a list item also takes it out of its list. With nothing selected currentItem()
        // is null, and deleting null does nothing.
        delete ui_->GridDates->currentItem();
        ShowListHints();
    });
    connect(ui_->GridRemovePrice, &QPushButton::clicked, this, [this] {
        delete ui_->GridPrices->currentItem();
        ShowListHints();
    });
    connect(ui_->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in a box works out its tab, as the tab's button does.
    const std::pair<QLineEdit*, QPushButton*> enters[] = {
        {ui_->MethodsDate, ui_->MethodsCompare}, {ui_->MethodsExercise, ui_->MethodsCompare},
        {ui_->MethodsPrice, ui_->MethodsCompare}, {ui_->MethodsFmv, ui_->MethodsCompare},
        {ui_->GoalTarget, ui_->GoalSeek},         {ui_->GoalDate, ui_->GoalSeek},
        {ui_->GoalPrice, ui_->GoalSeek},          {ui_->GoalFmv, ui_->GoalSeek},
        {ui_->GridDate, ui_->GridAddDate},        {ui_->GridPrice, ui_->GridAddPrice}};
    // Enter clicks the button instead of calling the command directly, so it takes the same
    // guarded path and is refused whenever the button is disabled.
    for (const auto& [box, button] : enters)
        connect(box, &QLineEdit::returnPressed, button, [button] { if (button->isEnabled()) button->click(); });
}

void PlanExplorer::SetUpHelp() {
    // The controls' topics are in the form; the tab bar is made by Qt.
    help::SetTopic(ui_->Tabs->tabBar(), 620, help::Opens::Window);
}

// Shows why an entry was refused and then takes the person to the box to correct. It does not stop
// its caller, so the commands below return straight after calling it.
void PlanExplorer::Refuse(const std::string& message, QLineEdit* box) {
    session_.prompt().Show(Sentence(message).toStdString(), Style::Exclamation, kProgramTitle);
    widgets::SelectField(box);
}

// ---- Methods side by side -----------------------------------------------------------

void PlanExplorer::Compare() {
    Account& a = session_.account;
    // An empty result means the date was not accepted; the command ends with the table as it was.
    const std::optional<DateSerial> date = widgets::ValidateDateBox(DateCheckOf(session_), ui_->MethodsDate);
    if (!date) return;
    PlannedExercise plan;
    // The box counts from 0 and the core's grants from 1, so the first entry becomes grant 1.
    plan.Grant = ui_->MethodsGrant->currentIndex() + 1;
    plan.Date = *date;
    plan.Exercise = CountFromText(ui_->MethodsExercise->text().toStdString());
    plan.SalePrice = MoneyFromText(ui_->MethodsPrice->text().toStdString());
    plan.FairMarketValue = MoneyFromText(ui_->MethodsFmv->text().toStdString());

    // The facts are looked up and shown before the plan is judged, so that a refused plan still
    // leaves the number of exercisable options in view, which helps to correct it.
    const PlanFacts facts = PlanFactsAt(a, calc::IndexForFigures(a), plan.Grant, plan.Date);
    ui_->MethodsFacts->setText(tr("Options exercisable: %1    Grant price: %2")
                                   .arg(Count(facts.Exercisable), Text(FormatPrice(facts.GrantPrice))));
    if (const std::string refusal = PlanRefusal(plan, facts); !refusal.empty()) {
        // The box to correct is inferred from the price. With a price above zero the number of
        // options is taken to be at fault; otherwise the price box is selected, even if the number
        // is wrong as well.
        Refuse(refusal, plan.SalePrice > Currency() ? ui_->MethodsExercise : ui_->MethodsPrice);
        return;
    }
    const std::array<MethodFigures, 4> methods = CompareMethods(plan, facts);

    QStringList columns;
    // The captions are taken from the results and not from a fixed list, so each heading stays
    // over its own figures if the core returns the methods in another order.
    for (const MethodFigures& f : methods) columns << MethodName(f.Method);
    SetHeaders(ui_->MethodsTable, columns);
    // One row of the table: its caption and the way to get its figure from a method's result.
    // Adding a row takes one entry in the array below; the row count and the captions follow from
    // it.
    struct Line {
        QString caption;
        std::function<QString(const MethodFigures&)> figure;
    };
    const Line lines[] = {
        {tr("Shares sold"), [](const MethodFigures& f) { return Count(f.Sold); }},
        {tr("Shares kept"), [](const MethodFigures& f) { return Count(f.Kept); }},
        {tr("Gross return"), [](const MethodFigures& f) { return Amount(f.Plan.Gross); }},
        {tr("Withholding"), [](const MethodFigures& f) { return Amount(f.Plan.Withheld); }},
        {tr("Estimated additional tax"), [](const MethodFigures& f) { return Amount(f.Plan.AddTax); }},
        {tr("Net return"), [](const MethodFigures& f) { return Amount(f.Plan.Net); }},
        {tr("Broker fees"), [](const MethodFigures& f) { return Amount(f.BrokerFees); }},
        {tr("Cash paid out"), [](const MethodFigures& f) { return Amount(f.CashPaid); }},
        {tr("Cash received after fees"), [](const MethodFigures& f) { return Amount(f.CashReceived); }},
        {tr("Value of shares kept"), [](const MethodFigures& f) { return Amount(f.KeptValue); }},
        {tr("Short of covering"), [](const MethodFigures& f) { return f.Covered ? QString() : Amount(f.Shortfall); }},
    };
    QTableWidget* table = ui_->MethodsTable;
    table->setRowCount(static_cast<int>(std::size(lines)));
    QStringList rows;
    // The row count was set from the array's size, so the index stays within both.
    for (int r = 0; r < table->rowCount(); ++r) {
        rows << lines[r].caption;
        for (int c = 0; c < static_cast<int>(methods.size()); ++c) {
            QTableWidgetItem* item = FigureItem(lines[r].figure(methods[static_cast<std::size_t>(c)]));
            // Gives a screen reader the whole meaning of the cell, for example "Sell to cover,
            // Shares sold: 40". rows.back() is the caption added at the top of this pass.
            item->setData(Qt::AccessibleTextRole, QStringLiteral("%1, %2: %3").arg(columns[c], rows.back(), item->text()));
            table->setItem(r, c, item);
        }
    }
    table->setVerticalHeaderLabels(rows);

    // Holds one sentence for each method whose sale cannot cover its cost. When all of them cover,
    // the joined text is empty, which also clears the note of an earlier comparison.
    QStringList notes;
    for (const MethodFigures& f : methods)
        if (!f.Covered)
            notes << tr("%1: even selling all %2 shares cannot cover; it falls %3 short.")
                         .arg(MethodName(f.Method), Count(f.Sold), Amount(f.Shortfall));
    ui_->MethodsNote->setText(notes.join(QLatin1Char('\n')));
}

// ---- Goal seek ----------------------------------------------------------------------------

void PlanExplorer::Seek() {
    const std::optional<DateSerial> date = widgets::ValidateDateBox(DateCheckOf(session_), ui_->GoalDate);
    if (!date) return;
    GoalRequest r;
    r.Date = *date;
    // The target is judged on the text as typed; it is converted to money only after it has been
    // accepted.
    if (const std::string refusal = GoalTargetRefusal(ui_->GoalTarget->text().toStdString()); !refusal.empty()) {
        Refuse(refusal, ui_->GoalTarget);
        return;
    }
    r.Target = MoneyFromText(ui_->GoalTarget->text().toStdString());
    r.SalePrice = MoneyFromText(ui_->GoalPrice->text().toStdString());
    r.FairMarketValue = MoneyFromText(ui_->GoalFmv->text().toStdString());
    if (r.SalePrice <= Currency()) {
        // PlanRefusal, given a default-constructed plan, supplies the message, so the wording
        // stays in the core with the rule that Compare uses. The amounts the person typed play no
        // part in it.
        Refuse(PlanRefusal(PlannedExercise{}, PlanFacts{}), ui_->GoalPrice);
        return;
    }
    r.Method = static_cast<ExerciseMethod>(ui_->GoalMethod->currentData().toInt());
    r.Order = static_cast<GrantOrder>(ui_->GoalOrder->currentData().toInt());
    // Row positions become grant numbers counted from 1: with the first and third rows ticked, the
    // request holds grants 1 and 3. This works because SetUpBoxes adds the rows in account order.
    for (int i = 0; i < ui_->GoalGrants->count(); ++i)
        if (ui_->GoalGrants->item(i)->checkState() == Qt::Checked) r.Grants.push_back(i + 1);
    // An empty choice is answered in the result line, with the focus moved to the list, instead of
    // by a message to dismiss.
    if (r.Grants.empty()) {
        ui_->GoalResult->setText(tr("Tick the grants to exercise from."));
        ui_->GoalGrants->setFocus(Qt::OtherFocusReason);
        return;
    }

    const GoalResult goal = SeekGoal(session_.account, r);
    // Outcome is shown in both cases: what the plan leaves when the goal is met, and the most that
    // can be left when it is not.
    if (goal.Reached)
        ui_->GoalResult->setText(tr("Reached: exercise %1 options; the plan leaves %2.")
                                     .arg(Count(goal.Exercise), Amount(goal.Outcome)));
    else
        ui_->GoalResult->setText(tr("Not reachable with the %1 options that can be used: at most %2, exercising %3.")
                                     .arg(Count(goal.Exercisable), Amount(goal.Outcome), Count(goal.Exercise)));

    // What each part leaves comes first: it is what the goal is about.
    const QStringList columns = {tr("Grant"), tr("Exercise"), tr("Leaves"), tr("Sold"), tr("Kept"),
                                 tr("Gross return"), tr("Withholding"), tr("Est. additional tax"),
                                 tr("Net return"), tr("Broker fees"), tr("Cash received"), tr("Value kept")};
    QTableWidget* table = ui_->GoalTable;
    // Twelve columns would be too wide with titles on one line, so the titles are wrapped here.
    SetHeaders(table, columns, true);
    table->setRowCount(static_cast<int>(goal.Parts.size()));
    // Named r2 because r is the request above.
    for (int r2 = 0; r2 < table->rowCount(); ++r2) {
        const GoalPart& p = goal.Parts[static_cast<std::size_t>(r2)];
        const MethodFigures& f = p.Figures;
        // The cells are matched to the titles by position alone. A column added, removed or moved
        // in one list needs the same change in the other, or figures end up under the wrong title.
        const QString cells[] = {QString::number(p.Grant), Count(p.Exercise), Amount(f.Outcome()),
                                 Count(f.Sold), Count(f.Kept), Amount(f.Plan.Gross), Amount(f.Plan.Withheld),
                                 Amount(f.Plan.AddTax), Amount(f.Plan.Net), Amount(f.BrokerFees),
                                 Amount(f.CashReceived), Amount(f.KeptValue)};
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
            QTableWidgetItem* item = FigureItem(cells[c]);
            item->setData(Qt::AccessibleTextRole,
                          tr("Grant %1, %2: %3").arg(QString::number(p.Grant), columns[c], cells[c]));
            table->setItem(r2, c, item);
        }
    }
}

// ---- The grid --------------------------------------------------------------------------------

void PlanExplorer::AddGrowthList() {
    // This group is built in code, so the form's class has no members for it. The object names
    // given below are the only handle that AddGridGrowth and ShowGrid have on its controls.
    auto* frame = new QGroupBox(tr("Growth rates (scenarios)"), ui_->GridPage);
    frame->setObjectName(QStringLiteral("GridGrowthFrame"));
    auto* layout = new QGridLayout(frame);
    auto* hint = new QLabel(tr("Each rate listed: the price projected to each date at it, and its net return."), frame);
    hint->setWordWrap(true);
    auto* label = new QLabel(tr("Gro&wth (%):"), frame);
    auto* box = new QLineEdit(frame);
    box->setObjectName(QStringLiteral("GridGrowth"));
    // A number: right-aligned, and as wide as the price box beside it, not the frame.
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label's underlined letter, Alt+W, then moves the focus into the box.
    label->setBuddy(box);
    // The characters the growth-rate dialog's box takes.
    widgets::SetTextRule(box, widgets::EveryCharacter(
                                  [](char32_t c, int) { return c != 8 && GrowthKeyAccepted(static_cast<int>(c)); }));
    auto* add = new QPushButton(tr("Add Rate"), frame);
    add->setObjectName(QStringLiteral("GridAddGrowth"));
    auto* remove = new QPushButton(tr("Remove Rate"), frame);
    remove->setObjectName(QStringLiteral("GridRemoveGrowth"));
    // Push buttons in a dialog are auto-default, so Enter could press one of them by itself. The
    // box's own returnPressed already clicks Add Rate, and a second press is not wanted.
    for (QPushButton* b : {add, remove}) b->setAutoDefault(false);
    auto* list = new QListWidget(frame);
    // ShowGrid and AddGridGrowth look the list up by this exact name and use the result without a
    // test, so renaming it here alone would leave them with a null pointer.
    list->setObjectName(QStringLiteral("GridGrowths"));
    list->setAccessibleName(tr("Growth rates of the grid's scenarios"));
    list->setFixedHeight(
        std::max(QFontMetrics(font()).height() * 4 + 2 * list->frameWidth(), list->minimumSizeHint().height()));
    // As the lists beside it: the box and its buttons, the list, then the hint.
    layout->addWidget(label, 0, 0);
    layout->addWidget(box, 0, 1);
    layout->addWidget(add, 0, 2);
    layout->addWidget(list, 1, 0, 1, 2);
    layout->addWidget(remove, 1, 2, Qt::AlignTop);
    layout->addWidget(hint, 2, 0, 1, 4);
    // Column 3 holds no control of its own, only the end of the hint. It takes up the spare width,
    // which keeps the box and the buttons together on the left.
    layout->setColumnStretch(3, 1);
    // Below the dates and prices rather than beside them, so that the window
    // stays as wide as it was.
    ui_->GridLayout->insertWidget(ui_->GridLayout->indexOf(ui_->GridChoices) + 1, frame);

    connect(add, &QPushButton::clicked, this, [this] { widgets::Guarded(session_, [this] { AddGridGrowth(); }); });
    connect(box, &QLineEdit::returnPressed, add, &QPushButton::click);
    // No hint needs refreshing here, unlike for dates and prices, because this group's hint stays
    // visible with or without entries.
    connect(remove, &QPushButton::clicked, this, [list] { delete list->currentItem(); });
    help::SetTopic(frame, 1305);
}

void PlanExplorer::AddGridGrowth() {
    auto* box = findChild<QLineEdit*>(QStringLiteral("GridGrowth"));
    const std::string text = box->text().toStdString();
    // Asked and refused as the growth-rate dialog asks.
    if (!SetGrowthChecks(session_, text)) {
        widgets::SelectField(box);
        return;
    }
    const double percent = LeadingNumber(text);
    auto* list = findChild<QListWidget*>(QStringLiteral("GridGrowths"));
    // The core decides both whether the rate is refused and where it belongs. Place is an index
    // into the list as read on this line, so nothing may change the list before the insertion
    // below.
    const GridEntry entry = GridGrowthEntry(GrowthsListed(*list), percent);
    if (!entry.Refusal.empty()) {
        Refuse(entry.Refusal, box);
        return;
    }
    auto* item = new QListWidgetItem(Text(GrowthListText(percent)));
    // The number itself is stored beside the text, and ShowGrid reads the number, so the
    // formatting of the text cannot alter the rate used.
    item->setData(Qt::UserRole, percent);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list->insertItem(static_cast<int>(entry.Place), item);
    // The box is emptied only after a successful entry; a refused one keeps its text so that it
    // can be corrected.
    box->clear();
}

void PlanExplorer::AddReportTabs() {
    // Both tabs export through this dialog's Export, and always as plain report text, never as a
    // calendar file.
    const auto exportText = [this](const std::string& text) { Export(text, false); };
    // addTab appends, so these tabs stand after the form's own, in the order of the calls.
    // ShowPlanExplorer uses a PlanTab value as a tab index, so changing the order here means
    // changing that enum too.
    ui_->Tabs->addTab(new TaxYearTab(session_, exportText, ui_->Tabs), tr("Tax &Year"));
    ui_->Tabs->addTab(new KeptSharesTab(session_, exportText,
                                        [this](const std::string& message, QLineEdit* box) { Refuse(message, box); },
                                        ui_->Tabs),
                      tr("&Kept Shares"));
}

void PlanExplorer::AddGridDate() {
    const std::optional<DateSerial> date = widgets::ValidateDateBox(DateCheckOf(session_), ui_->GridDate);
    if (!date) return;
    // As for growth rates, Place refers to the list as it is read here and must be used before the
    // list changes.
    const GridEntry entry = GridDateEntry(DatesListed(*ui_->GridDates), *date);
    if (!entry.Refusal.empty()) {
        Refuse(entry.Refusal, ui_->GridDate);
        return;
    }
    auto* item = new QListWidgetItem(Text(FormatDate(*date)));
    // The serial is what DatesListed reads back; the visible text is for the person only.
    item->setData(Qt::UserRole, static_cast<qlonglong>(*date));
    ui_->GridDates->insertItem(static_cast<int>(entry.Place), item);
    ui_->GridDate->clear();
    ShowListHints();
}

void PlanExplorer::AddGridPrice() {
    // The box's rule judges the text while it is being typed, so it has to let unfinished entries
    // pass. The finished text is parsed here, which yields the price, its place in the list or the
    // reason for refusal.
    const GridPriceEntry entry = GridPriceFromText(PricesListed(*ui_->GridPrices), ui_->GridPrice->text().toStdString());
    if (!entry.Refusal.empty()) {
        Refuse(entry.Refusal, ui_->GridPrice);
        return;
    }
    auto* item = new QListWidgetItem(Text(FormatPrice(entry.Price)));
    // Stored as the raw integer, the form from which PricesListed rebuilds the price.
    item->setData(Qt::UserRole, static_cast<qlonglong>(entry.Price.raw()));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui_->GridPrices->insertItem(static_cast<int>(entry.Place), item);
    ui_->GridPrice->clear();
    ShowListHints();
}

void PlanExplorer::ShowListHints() {
    // The hint tells what an empty list stands for; with entries it would mislead.
    ui_->GridDatesHint->setVisible(ui_->GridDates->count() == 0);
    ui_->GridPricesHint->setVisible(ui_->GridPrices->count() == 0);
}

// Collects the choices into a request, stores the computed grid and fills the table from it. The
// columns come in three groups: date, exercisable options and perhaps a projected price; then one
// per price; then two per growth scenario. The rows below must fill them in that same order.
void PlanExplorer::ShowGrid() {
    GridRequest r;
    // Index 0, or -1 for no choice, becomes -1 for all grants. Any other index already is the
    // grant's number, because "All grants" stands first: "2. ..." is at index 2 and means grant 2.
    r.Grant = ui_->GridGrant->currentIndex() <= 0 ? -1 : ui_->GridGrant->currentIndex();
    r.Dates = DatesListed(*ui_->GridDates);
    r.Prices = PricesListed(*ui_->GridPrices);
    r.StepPercent = ui_->GridStep->value();
    r.Steps = ui_->GridSteps->value();
    // Looked up by the name that AddGrowthList gave the list.
    r.GrowthPercents = GrowthsListed(*findChild<QListWidget*>(QStringLiteral("GridGrowths")));
    // Everything below reads the result through Grid(), so the assignment has to come first.
    shown_->grid = ComputeGrid(session_.account, session_.selection, r, session_.startup.Today);

    QStringList columns = {tr("Date"), tr("Exercisable")};
    if (Grid().StepColumns) columns << tr("Projected price");
    for (const std::string& title : Grid().ColumnTitles) columns << Text(title);
    // Each scenario adds two columns, the price and then the net return, the order in which the
    // scenario loop writes its cells.
    for (const std::string& title : Grid().ScenarioTitles)
        columns << tr("%1: price").arg(Text(title)) << tr("%1: net return").arg(Text(title));
    QTableWidget* table = ui_->GridTable;
    SetHeaders(table, columns);
    table->setRowCount(static_cast<int>(Grid().Rows.size()));

    // Empty when there are no net returns to compare. The range is dereferenced only inside the
    // loop over price cells, which relies on there being a range whenever a row has such cells.
    const std::optional<NetReturnRange> range = NetReturnsOf(Grid());
    // The shading starts from the palette's own base colour, so on a dark theme the lowest cell is
    // dark like the rest of the table.
    const QColor base = palette().color(QPalette::Base);
    // The projected price takes column 2 when the grid has step columns, which moves the price
    // cells one to the right. This has to agree with the optional heading added above.
    const int first = Grid().StepColumns ? 3 : 2;
    for (int r2 = 0; r2 < table->rowCount(); ++r2) {
        const GridRow& row = Grid().Rows[static_cast<std::size_t>(r2)];
        const QString date = Text(FormatDate(row.Date));
        table->setItem(r2, 0, CaptionItem(date));
        table->setItem(r2, 1, FigureItem(Count(row.Exercisable)));
        if (Grid().StepColumns) table->setItem(r2, 2, FigureItem(Text(FormatPrice(row.BasePrice))));
        for (std::size_t k = 0; k < row.Cells.size(); ++k) {
            const Returns& cell = row.Cells[k];
            // 0 stands for the lowest net return of the grid and 1 for the highest.
            const double share = ShareOfRange(*range, cell.NetReturn);
            QTableWidgetItem* item = FigureItem(Amount(cell.NetReturn));
            // Keeps the share with the cell, so it can be read back without working it out from
            // the colour.
            item->setData(kShadeRole, share);
            item->setBackground(Shade(base, share));
            // The text colour is set along with the background, so the figure is drawn in the
            // dialog's own text colour over the shading.
            item->setForeground(palette().color(QPalette::Text));
            // Prices runs parallel to Cells: entry k is the price at which cell k was worked out.
            const QString price = Text(FormatPrice(row.Prices[k]));
            item->setData(Qt::AccessibleTextRole,
                          tr("%1 at %2: net return %3").arg(date, price, item->text()));
            item->setToolTip(tr("%1 at %2\nGross return %3\nWithholding %4\nEstimated additional tax %5\nNet return %6")
                                 .arg(date, price, Amount(cell.GrossReturn), Amount(cell.TotalWithholding),
                                      Amount(cell.AdditionalTax), item->text()));
            table->setItem(r2, first + static_cast<int>(k), item);
        }
        // The scenarios start right after the price cells. Without step columns and with 7 prices,
        // first is 2 and this is 9; two scenarios then fill columns 9 to 12, which makes 13
        // columns in all.
        int column = first + static_cast<int>(row.Cells.size());
        for (std::size_t k = 0; k < row.Scenarios.size(); ++k) {
            const GrowthScenario& g = row.Scenarios[k];
            const QString title = Text(Grid().ScenarioTitles[k]);
            QTableWidgetItem* price = FigureItem(Text(FormatPrice(g.Price)));
            price->setData(Qt::AccessibleTextRole, tr("%1, %2: projected price %3").arg(date, title, price->text()));
            table->setItem(r2, column++, price);
            // Scenario figures get no background and no stored share, so the shading described in
            // the legend applies to the price cells alone.
            QTableWidgetItem* net = FigureItem(Amount(g.Cell.NetReturn));
            net->setData(Qt::AccessibleTextRole, tr("%1, %2: net return %3").arg(date, title, net->text()));
            net->setToolTip(tr("%1 at %2 (%3)\nGross return %4\nWithholding %5\nEstimated additional tax %6\nNet return %7")
                                .arg(date, price->text(), title, Amount(g.Cell.GrossReturn),
                                     Amount(g.Cell.TotalWithholding), Amount(g.Cell.AdditionalTax), net->text()));
            table->setItem(r2, column++, net);
        }
    }
    // Without a range the legend is emptied, so that no text from an earlier grid stays behind.
    ui_->GridLegend->setText(range ? tr("Shaded from the lowest net return (%1, unshaded) to the highest (%2, darkest).")
                                         .arg(Amount(range->Low), Amount(range->High))
                                   : QString());
}

void PlanExplorer::ExportGrid() {
    // Writes the grid as last computed. Dates, prices or steps changed since then count only after
    // the grid is shown again; it is worked out here only when there are no rows yet.
    if (Grid().Rows.empty()) ShowGrid();
    Export(GridCsv(Grid()), false);
}

// ---- The calendar ---------------------------------------------------------------------------

void PlanExplorer::ShowCalendar() {
    // The result is stored before the list is filled, because the list and both exports read it
    // through Calendar().
    shown_->calendar = VestingCalendar(session_.account, {}, session_.startup.Today);
    QTreeWidget* list = ui_->CalendarList;
    list->clear();
    for (const CalendarEvent& e : Calendar()) {
        const bool vesting = e.Kind == CalendarEventKind::Vesting;
        const QString grant = QStringLiteral("%1. %2").arg(e.Grant).arg(Text(e.GrantName));
        // An event that is not a vesting is listed as a final exercise date, with its vesting cell
        // left blank. In the last column Next is tested before Past, so an event marked as both
        // would read "Next".
        auto* item = new QTreeWidgetItem(
            list, QStringList{Text(FormatDate(e.Date)), vesting ? tr("Vesting") : tr("Final exercise date"), grant,
                              vesting ? Count(e.Vesting) : QString(), Count(e.Exercisable),
                              e.Next ? tr("Next") : e.Past ? tr("Past") : tr("Later")});
        // Columns 3 and 4 hold the two option counts, aligned right as figures are in the tables.
        for (int c : {3, 4}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // The whole row of the next event is set in bold. The font is derived from the item's own,
        // so its size and family stay the same.
        if (e.Next) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int c = 0; c < list->columnCount(); ++c) item->setFont(c, bold);
        }
    }
    // Gives the list a current row, so the arrow keys have a place to start from. An empty
    // calendar has no row to choose.
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
}

void PlanExplorer::ExportCalendar(bool ics) {
    // The reminder is read at the moment of export and goes into the iCalendar text; the CSV text
    // is made without it.
    Export(ics ? CalendarIcs(Calendar(), ui_->CalendarRemind->value(), session_.startup.Today)
               : CalendarCsv(Calendar()),
           ics);
}

void PlanExplorer::Export(const std::string& text, bool ics) {
    widgets::QtFileDialog files(this);
    files.showHelp = [](int topic) { help::ShowTopic(topic); };
    // Built for either kind of export, since it merely refers to the dialog above. The cast in the
    // call below gives both choices the common type FileDialog, which the conditional expression
    // needs.
    IcsDialog icsFiles(files);
    // Asked and checked as Print to File asks, its names put back after.
    PrintReportToFile(session_, ics ? static_cast<FileDialog&>(icsFiles) : files, [&](const std::string& path) {
        // The text is captured by reference, so the writer has to run before Export returns.
        return WriteReportFile(session_, session_.files(), path, text);
    });
}

// The dialog lives on the stack for the length of the modal run, and its grid and lists are gone
// when it closes. The tab is chosen after construction because the constructor appends the report
// tabs, and an index for one of them would not exist earlier.
void ShowPlanExplorer(Session& session, QWidget* parent, PlanTab tab) {
    PlanExplorer window(session, parent);
    window.findChild<QTabWidget*>(QStringLiteral("Tabs"))->setCurrentIndex(static_cast<int>(tab));
    widgets::RunModal(window);
}

}  // namespace vestora::windows
