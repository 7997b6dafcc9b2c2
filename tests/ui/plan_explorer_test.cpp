// The core's headers before Qt's, whose keywords they would meet.
#include "calc/date_list_index.h"
#include "forms/exercise_plan.h"
#include "model/messages.h"
#include "planning/exercise_methods.h"
#include "planning/goal_seek.h"
#include "planning/price_grid.h"
#include "planning/vesting_calendar.h"
#include "session.h"
#include "startup_rules.h"
#include "support/account_builder.h"
#include "support/file_dialog_runner.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include "app/main_commands.h"
#include "windows/opt_main.h"
#include "windows/plan_explorer.h"

#include "plan_explorer_fixture.h"

#include "dialog_script.h"
#include "help/help.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vestora {
namespace {

using testing::Control;
using testing::Date;
using testing::FileText;
using testing::Money;
using testing::Q;

// Two grants at 10.00 and 20.00 vesting a quarter a year, 20 % federal
// withholding with a 30 % estimate, a broker at 25.00 and 0.02 a share, the
// price 30.00 today (06/01/2026).
struct PlanExplorerTest : testing::PlanExplorerFixture {
    // Grants are numbered from 1 in the order added here. By 06/01/2026 the first has vested
    // twice, 2 x 250 = 500 of its 1,000 shares. The second vests its first 100 of 400 on
    // 07/01/2026, so nothing of it can be exercised today. Many expected numbers below rest on
    // these dates and quantities.
    PlanExplorerTest() : PlanExplorerFixture(Date(6, 1, 2026)) {
        testing::AccountBuilder b;
        b.Grant({.Description = "First & Early", .GrantDate = Date(1, 1, 2024),
                 .FinalExerciseDate = Date(1, 1, 2034), .Quantity = 1000, .OptionPrice = 10});
        b.Grant({.Description = "Second", .GrantDate = Date(7, 1, 2025),
                 .FinalExerciseDate = Date(7, 1, 2035), .Quantity = 400, .OptionPrice = 20});
        // The tax rates and the broker start in 2020, before either grant, so they already apply
        // on the dates the tests use.
        b.Tax(Date(1, 1, 2020), {.FedWithheld = 20, .FedEstimated = 30});
        b.Broker(Date(1, 1, 2020), 25, 0.02f);
        Open(b.account);
    }

    // The core's facts of grant 1 today, for the plans the tests compare with.
    PlanFacts Facts() { return PlanFactsAt(session.account, calc::IndexForFigures(session.account), 1, today); }
};

TEST_F(PlanExplorerTest, OpensWithTheSelectedDateAndTheCurrentPriceAndEveryGrant) {
    EXPECT_EQ(Find<QLineEdit>("MethodsDate")->text(), QStringLiteral("06/01/2026"));
    EXPECT_EQ(Find<QLineEdit>("MethodsPrice")->text(), Q(FormatPrice(Money(30))));
    EXPECT_EQ(Find<QComboBox>("MethodsGrant")->count(), 2);
    // A description's "&" is shown as it stands.
    EXPECT_EQ(Find<QComboBox>("MethodsGrant")->itemText(0), QStringLiteral("1. First & Early"));
    // The grid's box has one entry more than there are grants, and it stands in front of them:
    // index 2 is grant 2.
    EXPECT_EQ(Find<QComboBox>("GridGrant")->count(), 3);
    EXPECT_EQ(Find<QListWidget>("GoalGrants")->count(), 2);
}

// The figures are worked out twice, once by the window from the typed text and once by the core
// from the same numbers, and then compared cell by cell as formatted text.
TEST_F(PlanExplorerTest, MethodsShowEveryFigureOfTheCoreForTheSameEntries) {
    // 500 of grant 1 are exercisable; 200 exercised, sold at 30 with a fair
    // market value of 31.
    Type("MethodsExercise", QStringLiteral("200"));
    Type("MethodsFmv", QStringLiteral("31"));
    Press("MethodsCompare");
    // The position in this array is the table's column, so the window must keep the methods in the
    // core's order.
    const std::array<MethodFigures, 4> core = CompareMethods({1, today, 200, Money(30), Money(31)}, Facts());
    auto* table = Find<QTableWidget>("MethodsTable");
    ASSERT_EQ(table->columnCount(), 4);
    // Ten rows hold the figures compared below. The eleventh, row 10, is for the shortfall, which
    // the next test checks.
    ASSERT_EQ(table->rowCount(), 11);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const MethodFigures& f = core[static_cast<std::size_t>(c)];
        // The order here is the table's row order. A row moved or added in the window must be
        // moved or added here, and in the row numbers used by the other checks.
        const QString expected[] = {QString::number(f.Sold),       QString::number(f.Kept),
                                    Q(FormatAmount(f.Plan.Gross)),  Q(FormatAmount(f.Plan.Withheld)),
                                    Q(FormatAmount(f.Plan.AddTax)), Q(FormatAmount(f.Plan.Net)),
                                    Q(FormatAmount(f.BrokerFees)),  Q(FormatAmount(f.CashPaid)),
                                    Q(FormatAmount(f.CashReceived)), Q(FormatAmount(f.KeptValue))};
        for (int r = 0; r < 10; ++r) EXPECT_EQ(Cell("MethodsTable", r, c), expected[r]) << r;
        // Row 5 is the net return. Its accessible text may say more than the cell does, but it
        // must hold the same amount.
        EXPECT_TRUE(table->item(5, c)->data(Qt::AccessibleTextRole).toString().contains(expected[5]));
    }
    // The same plan, one net return: the same-day sale sells all, holding none.
    EXPECT_EQ(Cell("MethodsTable", 0, 0), QStringLiteral("200"));
    // Row 1 is the shares kept, and the last method keeps all 200 exercised.
    EXPECT_EQ(Cell("MethodsTable", 1, 3), QStringLiteral("200"));
    EXPECT_TRUE(Find<QLabel>("MethodsFacts")->text().contains(QStringLiteral("500")));
    EXPECT_TRUE(Find<QLabel>("MethodsNote")->text().isEmpty());
}

TEST_F(PlanExplorerTest, ASaleThatCannotCoverSaysHowShortItFalls) {
    // At 10.10 the proceeds of 100 shares less the fees fall short of the
    // cost of 1,000.00 and the tax withheld.
    Type("MethodsExercise", QStringLiteral("100"));
    Type("MethodsPrice", QStringLiteral("10.10"));
    Press("MethodsCompare");
    const MethodFigures cover =
        FiguresByMethod({1, today, 100, Money(10.10), Money(0)}, Facts(), ExerciseMethod::SellToCover);
    // Without this check a change in the figures could leave the plan covered, and the comparisons
    // below would no longer test a shortfall.
    ASSERT_FALSE(cover.Covered);
    EXPECT_EQ(Cell("MethodsTable", 10, 1), Q(FormatAmount(cover.Shortfall)));
    // Column 0 is the same-day sale, whose shortfall cell stays empty rather than showing a zero
    // amount.
    EXPECT_EQ(Cell("MethodsTable", 10, 0), QString());
    EXPECT_TRUE(Find<QLabel>("MethodsNote")->text().contains(Q(FormatAmount(cover.Shortfall))));
}

// Each case spoils one entry while the others stay good, so the message and the selected box can
// only come from that entry.
TEST_F(PlanExplorerTest, ARefusedEntryShowsTheCoresMessageAndSelectsItsBox) {
    // The message is the beginning the shown text must have, and selected names the box that must
    // get the focus.
    struct Case { const char* box; const char* text; const char* selected; std::string message; };
    const PlanFacts facts = Facts();
    // 501 is one share more than the 500 exercisable, the price of 0 is the nearest refused price,
    // and February 30 is a date that does not exist. The first two messages come from the core, so
    // a change of its wording needs no change here.
    const Case cases[] = {
        {"MethodsExercise", "501", "MethodsExercise", PlanRefusal({1, today, 501, Money(30), {}}, facts)},
        {"MethodsPrice", "0", "MethodsPrice", PlanRefusal({1, today, 10, Money(0), {}}, facts)},
        {"MethodsDate", "2/30/2026", "MethodsDate", "This date is invalid:"},
    };
    // The exercise box must hold a good quantity before the price and date cases run, or their
    // refusals could be about the quantity instead.
    Type("MethodsExercise", QStringLiteral("10"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Type(c.box, QString::fromLatin1(c.text));
        // The answer is queued before the click because the message is shown, and answered, while
        // Press is still running.
        prompt.Answering(Answer::Ok);
        prompt.shown.clear();
        Press("MethodsCompare");
        ASSERT_EQ(prompt.shown.size(), 1u);
        // Only the beginning is compared, and in lower case, so the window may change the capitals
        // of the core's message or add to its end.
        QString shown = Q(prompt.shown[0].text).toLower();
        EXPECT_TRUE(shown.startsWith(Q(c.message).toLower())) << prompt.shown[0].text;
        EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(c.selected));
        // The refused text is left selected, so the next typing replaces it.
        EXPECT_TRUE(Find<QLineEdit>(c.selected)->hasSelectedText());
        EXPECT_EQ(Find<QTableWidget>("MethodsTable")->rowCount(), 0) << "no figures for a refused plan";
        // The good value is put back for the next case. Comparing through std::string compares the
        // characters; two const char pointers would compare addresses.
        Type(c.box, c.box == std::string("MethodsDate") ? QStringLiteral("6/1/2026")
                    : c.box == std::string("MethodsPrice") ? QStringLiteral("30") : QStringLiteral("10"));
    }
}

TEST_F(PlanExplorerTest, AFailureOfTheFiguresIsReportedAndTheWindowGoesOn) {
    // A price whose proceeds do not fit the figures.
    Type("MethodsExercise", QStringLiteral("500"));
    // 500 shares at this price would bring 450,000,000,000,000,000, while the quantity itself is
    // allowed, so the failure comes from the arithmetic and not from a refusal.
    Type("MethodsPrice", QStringLiteral("900000000000000"));
    prompt.Answering(Answer::Ok);
    Press("MethodsCompare");
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The report of an overflow, as FormErrorMessage shows it.
    testing::ScriptedPrompt reference;
    // A second session with its own prompt keeps the reference message out of the list that the
    // window's message is read from.
    Session other(reference);
    reference.Answering(Answer::Ok);
    FormErrorMessage(other, CalcError(CalcError::Kind::Overflow));
    EXPECT_EQ(prompt.shown[0].text, reference.shown.at(0).text);
    EXPECT_TRUE(window->isVisible());
    // The exercise box still holds 500, which is exactly all that is exercisable. One good price
    // is therefore enough to show that the window works again after the failure.
    Type("MethodsPrice", QStringLiteral("30"));
    Press("MethodsCompare");
    EXPECT_EQ(Find<QTableWidget>("MethodsTable")->rowCount(), 11);
}

// The same request is put to the window and to SeekGoal, and the label and the table must agree
// with the core's answer whether or not the goal was reached.
TEST_F(PlanExplorerTest, GoalSeekShowsTheCoresAnswerReachedOrNot) {
    struct Case { const char* target; int method; int order; };
    // Method and order are positions in the two combo boxes. Today only grant 1 has exercisable
    // shares, 500 with a gain of 20.00 each, or 10,000.00 in all, so the target of 9,999,999 lies
    // far out of reach and gives the unreached case.
    const Case cases[] = {{"5000", 0, 0}, {"5000", 1, 1}, {"9999999", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Type("GoalTarget", QString::fromLatin1(c.target));
        Find<QComboBox>("GoalMethod")->setCurrentIndex(c.method);
        Find<QComboBox>("GoalOrder")->setCurrentIndex(c.order);
        Press("GoalSeek");
        GoalRequest r;
        // Both grants are in the request because the window starts with both ticked.
        r.Grants = {1, 2};
        r.Date = today;
        r.SalePrice = Money(30);
        r.Target = MoneyFromText(c.target);
        // This array and the next repeat the item order of the combo boxes, so the same index
        // picks the same choice on both sides. Reordering a box means reordering its array.
        r.Method = std::array{ExerciseMethod::SameDaySale, ExerciseMethod::SellToCover,
                              ExerciseMethod::SellToCoverWithTax}[c.method];
        r.Order = std::array{GrantOrder::OldestFirst, GrantOrder::LowestPriceFirst,
                             GrantOrder::NearestExpiryFirst}[c.order];
        const GoalResult goal = SeekGoal(session.account, r);
        const QString result = Find<QLabel>("GoalResult")->text();
        // Comparing the two booleans covers both outcomes: the text must begin with Reached when
        // the goal is met and must not when it is missed.
        EXPECT_EQ(result.startsWith(QStringLiteral("Reached")), goal.Reached) << result.toStdString();
        EXPECT_TRUE(result.contains(Q(FormatAmount(goal.Outcome)))) << result.toStdString();
        EXPECT_TRUE(result.contains(QString::number(goal.Exercise))) << result.toStdString();
        // The loop reads one table row for each part, so a wrong row count ends the test here.
        ASSERT_EQ(Find<QTableWidget>("GoalTable")->rowCount(), static_cast<int>(goal.Parts.size()));
        for (int p = 0; p < static_cast<int>(goal.Parts.size()); ++p) {
            const GoalPart& part = goal.Parts[static_cast<std::size_t>(p)];
            EXPECT_EQ(Cell("GoalTable", p, 0), QString::number(part.Grant));
            EXPECT_EQ(Cell("GoalTable", p, 1), QString::number(part.Exercise));
            EXPECT_EQ(Cell("GoalTable", p, 2), Q(FormatAmount(part.Figures.Outcome())));
            EXPECT_EQ(Cell("GoalTable", p, 8), Q(FormatAmount(part.Figures.Plan.Net)));
        }
    }
}

// The target is valid, so the price is the only thing to refuse.
TEST_F(PlanExplorerTest, GoalSeekRefusesASalePriceOfNothing) {
    Type("GoalTarget", QStringLiteral("100"));
    Type("GoalPrice", QStringLiteral("0"));
    prompt.Answering(Answer::Ok);
    Press("GoalSeek");
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The expected text is the core's refusal of an empty plan, with the full stop that the window
    // adds. Capitals are ignored.
    EXPECT_EQ(Q(prompt.shown[0].text).toLower(),
              Q(PlanRefusal(PlannedExercise{}, PlanFacts{})).toLower() + QLatin1Char('.'));
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("GoalPrice"));
    EXPECT_TRUE(Find<QLabel>("GoalResult")->text().isEmpty());
}

TEST_F(PlanExplorerTest, GoalSeekUsesOnlyTheTickedGrants) {
    // On the second grant's first vesting date, from it alone.
    Find<QListWidget>("GoalGrants")->item(0)->setCheckState(Qt::Unchecked);
    // Grant 2 was made on 07/01/2025, so its first quarter, 100 shares, vests on this day. At
    // 30.00 against 20.00 they gain 1,000.00 before tax and fees, well above the target of 100.
    Type("GoalDate", QStringLiteral("7/1/2026"));
    Type("GoalTarget", QStringLiteral("100"));
    Press("GoalSeek");
    // Grant 1 also has exercisable shares on this date, so a second row, or a row for grant 1,
    // would mean that its tick was ignored.
    ASSERT_EQ(Find<QTableWidget>("GoalTable")->rowCount(), 1);
    EXPECT_EQ(Cell("GoalTable", 0, 0), QStringLiteral("2"));
}

TEST_F(PlanExplorerTest, TheGridShowsTheCoresCellsShadedInOrderWithEveryFigureWritten) {
    Press("GridShow");
    // The request is left at its defaults to match a window in which no grant, date or price has
    // been chosen.
    GridRequest r;
    const PriceGrid core = ComputeGrid(session.account, session.selection, r, today);
    auto* table = Find<QTableWidget>("GridTable");
    ASSERT_EQ(table->rowCount(), static_cast<int>(core.Rows.size()));
    ASSERT_GE(core.Rows.size(), 3u) << "today and the coming vesting dates";
    // Dates and exercisable shares take columns 0 and 1. When the grid has its step column the
    // prices start at 3, otherwise at 2.
    const int first = core.StepColumns ? 3 : 2;
    // What each cell showed is collected first and judged after the loop, because the shading is
    // relative to the lowest and highest return of the whole table.
    struct Seen { std::int64_t net; double share; QColor colour; };
    std::vector<Seen> seen;
    for (int row = 0; row < table->rowCount(); ++row) {
        const GridRow& g = core.Rows[static_cast<std::size_t>(row)];
        EXPECT_EQ(Cell("GridTable", row, 0), Q(FormatDate(g.Date)));
        EXPECT_EQ(Cell("GridTable", row, 1), QString::number(g.Exercisable));
        for (std::size_t k = 0; k < g.Cells.size(); ++k) {
            QTableWidgetItem* item = table->item(row, first + static_cast<int>(k));
            ASSERT_NE(item, nullptr);
            const QString net = Q(FormatAmount(g.Cells[k].NetReturn));
            EXPECT_EQ(item->text(), net);
            // The accessible text must name the date and price as well as the amount, since a cell
            // read on its own does not give its row and column.
            const QString spoken = item->data(Qt::AccessibleTextRole).toString();
            EXPECT_TRUE(spoken.contains(net) && spoken.contains(Q(FormatDate(g.Date))) &&
                        spoken.contains(Q(FormatPrice(g.Prices[k]))))
                << spoken.toStdString();
            seen.push_back({g.Cells[k].NetReturn.raw(), item->data(windows::PlanExplorer::kShadeRole).toDouble(),
                            item->background().color()});
        }
    }
    // Sorted by return, each cell needs comparing only with the one before it to prove the order
    // of the whole table.
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.net < b.net; });
    // If all returns were equal there would be no lowest and highest to shade between, and the two
    // checks below could not both hold.
    ASSERT_LT(seen.front().net, seen.back().net);
    EXPECT_EQ(seen.front().share, 0.0);
    EXPECT_EQ(seen.back().share, 1.0);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].net == seen[i - 1].net) {
            // Equal returns must look equal wherever they stand in the table.
            EXPECT_EQ(seen[i].colour, seen[i - 1].colour);
        } else {
            // The comparison is strict, so two different returns may not share a shade, however
            // close they are.
            EXPECT_GT(seen[i].share, seen[i - 1].share);
            // Darker with each higher return.
            EXPECT_LT(seen[i].colour.lightnessF(), seen[i - 1].colour.lightnessF());
        }
    }
}

TEST_F(PlanExplorerTest, TheGridTakesTheDatesAndPricesGiven) {
    // Index 2 is grant 2, because the entry that stands for no single grant comes first.
    Find<QComboBox>("GridGrant")->setCurrentIndex(2);
    Type("GridDate", QStringLiteral("7/1/2026"));
    // The first date is entered with the Return key and the second with the button, so both ways
    // of adding are used. They are typed latest first, so the table must sort them.
    QTest::keyClick(Find<QLineEdit>("GridDate"), Qt::Key_Return);
    Type("GridDate", QStringLiteral("6/30/2026"));
    Press("GridAddDate");
    for (const char* price : {"25", "40.5"}) {
        Type("GridPrice", QString::fromLatin1(price));
        Press("GridAddPrice");
    }
    // A price of 0 is refused with the core's message.
    Type("GridPrice", QStringLiteral("0"));
    prompt.Answering(Answer::Ok);
    Press("GridAddPrice");
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The two good prices stay, and the refused 0 is not added to them.
    EXPECT_EQ(Find<QListWidget>("GridPrices")->count(), 2);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("GridPrice"));
    Press("GridShow");

    GridRequest r;
    r.Grant = 2;
    r.Dates = {Date(6, 30, 2026), Date(7, 1, 2026)};
    r.Prices = {Money(25), Money(40.5)};
    const PriceGrid core = ComputeGrid(session.account, session.selection, r, today);
    ASSERT_EQ(Find<QTableWidget>("GridTable")->rowCount(), 2);
    // Two leading columns and two prices make four, so there is no step column here and the prices
    // start at column 2.
    ASSERT_EQ(Find<QTableWidget>("GridTable")->columnCount(), 4);
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(Cell("GridTable", row, 2 + k),
                      Q(FormatAmount(core.Rows[static_cast<std::size_t>(row)].Cells[static_cast<std::size_t>(k)].NetReturn)));
    // In date order, the day before the vesting date and the vesting date:
    // the second grant's first 100 vest.
    EXPECT_EQ(Cell("GridTable", 0, 1), QStringLiteral("0"));
    EXPECT_EQ(Cell("GridTable", 1, 1), QStringLiteral("100"));
}

TEST_F(PlanExplorerTest, GridListsStaySortedRefuseRepeatsAndNegativePricesAndHideTheirHints) {
    // Gives the entries as displayed, in list order, so the checks below cover both the sorting
    // and the formatting.
    auto listed = [this](const char* list) {
        QStringList texts;
        for (int i = 0; i < Find<QListWidget>(list)->count(); ++i) texts << Find<QListWidget>(list)->item(i)->text();
        return texts;
    };
    // isHidden tells whether the label itself was hidden. isVisible would also be false whenever a
    // parent is not shown.
    EXPECT_FALSE(Find<QLabel>("GridDatesHint")->isHidden());
    EXPECT_FALSE(Find<QLabel>("GridPricesHint")->isHidden());
    struct Entry {
        const char* box;
        const char* button;
        const char* text;
        const char* refusal;  // null: taken
    };
    // The refused repeats are spelled differently from the entries they repeat, 7/01/2026 after
    // 7/1/2026 and 25.00 after 25, so the lists must compare values and not typed text. The dates
    // and prices are entered latest and highest first to test the sorting.
    const Entry entries[] = {
        {"GridDate", "GridAddDate", "7/1/2026", nullptr},
        {"GridDate", "GridAddDate", "1/15/2026", nullptr},
        {"GridDate", "GridAddDate", "7/01/2026", "07/01/2026 is listed already."},
        {"GridPrice", "GridAddPrice", "40.5", nullptr},
        {"GridPrice", "GridAddPrice", "25", nullptr},
        {"GridPrice", "GridAddPrice", "25.00", "25.00 is listed already."},
        {"GridPrice", "GridAddPrice", "-5", "A price cannot be negative."},
    };
    for (const Entry& e : entries) {
        Type(e.box, QString::fromLatin1(e.text));
        if (e.refusal) prompt.Answering(Answer::Ok);
        // The prompt's list grows through the whole loop, so each step is measured against its
        // length just before the click.
        const std::size_t before = prompt.shown.size();
        Press(e.button);
        if (e.refusal) {
            ASSERT_EQ(prompt.shown.size(), before + 1) << e.text;
            EXPECT_EQ(prompt.shown.back().text, e.refusal);
            // A refused entry stays in its box, selected for retyping, while a taken one leaves
            // the box empty.
            EXPECT_EQ(Find<QLineEdit>(e.box)->selectedText(), QString::fromLatin1(e.text));
        } else {
            EXPECT_EQ(prompt.shown.size(), before) << e.text;
            EXPECT_TRUE(Find<QLineEdit>(e.box)->text().isEmpty());
        }
    }
    EXPECT_EQ(listed("GridDates"), (QStringList{"01/15/2026", "07/01/2026"}));
    EXPECT_EQ(listed("GridPrices"), (QStringList{"25.00", "40.50"}));
    EXPECT_TRUE(Find<QLabel>("GridDatesHint")->isHidden());
    EXPECT_TRUE(Find<QLabel>("GridPricesHint")->isHidden());
    // Removing the last entry brings the hint back.
    Find<QListWidget>("GridDates")->setCurrentRow(0);
    // Removal works on the current row. Two dates are listed, so row 0 is made current again
    // before the second removal, which empties the list.
    Press("GridRemoveDate");
    Find<QListWidget>("GridDates")->setCurrentRow(0);
    Press("GridRemoveDate");
    EXPECT_FALSE(Find<QLabel>("GridDatesHint")->isHidden());
}

TEST_F(PlanExplorerTest, AnEmptyTargetIsRefused) {
    // Typing an empty string only clears the box.
    Type("GoalTarget", QString());
    prompt.Answering(Answer::Ok);
    Press("GoalSeek");
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "Type the net amount the plan should leave.");
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("GoalTarget"));
    // The label may hold other text after the refusal, but it must not claim a result.
    EXPECT_FALSE(Find<QLabel>("GoalResult")->text().contains(QStringLiteral("Reached")));
}

TEST_F(PlanExplorerTest, TheGridAndTheCalendarAreExportedThroughTheFileDialog) {
    testing::TempDir dir;
    // The grid has to be worked out before it can be exported. The calendar needs no such step.
    Press("GridShow");
    const QString folder = QString::fromStdString(dir.path().string());
    testing::FileDialogRunner files;
    // The four answers are used up in order by the four presses below. The names are typed without
    // an extension, and the window must add .csv or .ics itself, which is why events can serve
    // twice without a clash.
    files.Typing(folder + QStringLiteral("/grid"))
        .Typing(folder + QStringLiteral("/events"))
        .Typing(folder + QStringLiteral("/events"))
        .Cancelling();
    Press("GridExport");
    Press("CalendarExportCsv");
    Find<QSpinBox>("CalendarRemind")->setValue(3);
    Press("CalendarExportIcs");
    // This last export is cancelled in the file dialog. Although events.ics exists by now, no
    // question about replacing it is expected, so the prompt is given no answer.
    Press("CalendarExportIcs");
    EXPECT_TRUE(files.ScriptDone());
    ASSERT_EQ(files.seen.size(), 4u);
    EXPECT_EQ(files.seen[0].title, QStringLiteral("File Print"));
    EXPECT_TRUE(files.seen[2].nameFilters.join(QLatin1Char(' ')).contains(QStringLiteral("*.ics")));
    EXPECT_EQ(files.seen[2].title, QStringLiteral("Save Vesting Calendar (iCalendar)"));

    // The file is compared with the core's text for the grid the window holds, so nothing may be
    // added or lost in writing.
    EXPECT_EQ(FileText(dir.path() / "grid.csv"), GridCsv(window->Grid()));
    EXPECT_EQ(FileText(dir.path() / "events.csv"), CalendarCsv(window->Calendar()));
    const std::string ics = FileText(dir.path() / "events.ics");
    // A search from the end limited to position 0 succeeds only when the text begins with the
    // string.
    EXPECT_EQ(ics.rfind("BEGIN:VCALENDAR", 0), 0u);
    // In iCalendar, -P3D is a duration of three days before the event, matching the 3 set in the
    // reminder box.
    EXPECT_NE(ics.find("TRIGGER:-P3D"), std::string::npos) << ics;
    // The full list of names also proves that the cancelled export left no file behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"events.csv", "events.ics", "grid.csv"}));
    // The account's own name is left as it was.
    EXPECT_EQ(session.file.FileName, "");
}

// Each export asks message 19 before replacing a file that exists, whatever
// it is (the open account's file or any other): Cancel writes nothing, OK
// replaces it.
TEST_F(PlanExplorerTest, AnExportOntoAnExistingFileIsAskedFirst) {
    // The grid is shown once and stays the same for the whole test, so the exported file can still
    // be compared with it after the loop.
    Press("GridShow");
    testing::TempDir dir;
    session.startup.AccountOpen = true;
    // The directory and name together make ACCOUNT.KVT here the open account's own file, which the
    // second case then tries to overwrite.
    session.file.SavedPath = dir.path().string() + "/";
    session.file.SavedName = "ACCOUNT.KVT";
    struct Case {
        const char* button;
        // Two of the names carry an extension that is not the export's own. They must be used as
        // typed: with .csv added the target would not exist, and no question would be asked.
        const char* file;
    } cases[] = {{"GridExport", "victim.kvt"}, {"CalendarExportCsv", "ACCOUNT.KVT"}, {"CalendarExportIcs", "old.ics"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const std::filesystem::path target = dir.path() / c.file;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the export starts.
        std::ofstream(target) << "kept";
        testing::FileDialogRunner files;
        // The same path is typed once for the click that is cancelled and once for the click that
        // goes through.
        files.Typing(QString::fromStdString(target.string())).Typing(QString::fromStdString(target.string()));
        prompt.shown.clear();
        // The order matters: Cancel answers the first click, so the old content can be checked
        // before OK lets the second click replace it.
        prompt.Answering(Answer::Cancel).Answering(Answer::Ok);
        Press(c.button);
        EXPECT_EQ(FileText(target), "kept") << "Cancel writes nothing";
        Press(c.button);
        EXPECT_TRUE(files.ScriptDone());
        ASSERT_EQ(prompt.shown.size(), 2u);
        // Both questions must name the full path, so the user can see which file is at stake.
        for (const auto& shown : prompt.shown) EXPECT_EQ(shown.text, MessageText(19) + target.string());
        EXPECT_NE(FileText(target), "kept") << "OK replaces it";
    }
    EXPECT_EQ(FileText(dir.path() / "victim.kvt"), GridCsv(window->Grid()));
    EXPECT_EQ(FileText(dir.path() / "ACCOUNT.KVT"), CalendarCsv(window->Calendar()));
    EXPECT_EQ(FileText(dir.path() / "old.ics").rfind("BEGIN:VCALENDAR", 0), 0u);
    // Writing a calendar over the account's file must not change the name the session has for the
    // account.
    EXPECT_EQ(session.file.SavedName, "ACCOUNT.KVT");
}

TEST_F(PlanExplorerTest, TheCalendarListsTheCoresEventsWithTheNextFirst) {
    const std::vector<CalendarEvent> core = VestingCalendar(session.account, {}, today);
    auto* list = Find<QTreeWidget>("CalendarList");
    // Stops the test on a wrong count, since the loop uses the row number as an index into the
    // core's events.
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(core.size()));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const CalendarEvent& e = core[static_cast<std::size_t>(i)];
        QTreeWidgetItem* item = list->topLevelItem(i);
        EXPECT_EQ(item->text(0), Q(FormatDate(e.Date)));
        EXPECT_EQ(item->text(4), QString::number(e.Exercisable));
        // Bold marks a grant's next event and nothing else. The last column says the same in
        // words, as checked below.
        EXPECT_EQ(item->font(0).bold(), e.Next);
    }
    // Each grant's next event first: grant 2's first vesting on 07/01/2026,
    // then grant 1's on 01/01/2027.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("07/01/2026"));
    EXPECT_EQ(list->topLevelItem(0)->text(5), QStringLiteral("Next"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("01/01/2027"));
    EXPECT_EQ(list->topLevelItem(1)->text(5), QStringLiteral("Next"));
}

TEST_F(PlanExplorerTest, EveryControlHasItsHelpTopic) {
    // All child widgets are walked, nested ones included, so a control added later is checked
    // without being listed here.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!(qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
              qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w) ||
              qobject_cast<QAbstractSpinBox*>(w)))
            continue;
        // Composite widgets such as spin boxes contain parts made by Qt, unnamed or with names
        // starting with qt_. These are not the window's own controls and are passed over.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        EXPECT_NE(help::TopicOf(w), 0) << w->objectName().toStdString();
    }
    // The loop proves only that a topic exists. These two checks fix the exact number, so topics
    // swapped between controls are noticed here.
    EXPECT_EQ(help::TopicOf(Find<QLineEdit>("GoalTarget")), 1287);
    EXPECT_EQ(help::TopicOf(Find<QTableWidget>("GridTable")), 1296);
}

// Reading finds no stored value and writing is dropped, so the main window starts without saved
// settings and the test leaves none behind.
class NoSettings : public SettingsStore {
public:
    std::optional<std::string> ReadText(const std::string&) override { return std::nullopt; }
    void WriteText(const std::string&, const std::string&) override {}
};

// View > Plan Explorer... opens the window over the main window through the
// modal runner.
TEST(PlanExplorerMenu, TheViewMenuOpensTheWindow) {
    testing::ScriptedPrompt prompt;
    testing::TempDir workDir;
    Session session(prompt);
    session.SetToday(Date(6, 1, 2026));
    // Work files go to a temporary directory. It is declared before the session and so outlives it
    // and the main window.
    session.work.WorkFileDir = workDir.path().string();
    NoSettings settings;
    app::MainCommands commands(session);
    windows::OptMain main(session, settings, commands);
    main.Load();
    QAction* item = main.findChild<QAction*>(QStringLiteral("ViewPlanExplorer"));
    ASSERT_NE(item, nullptr);
    // With no account open the menu item must be present but disabled.
    EXPECT_FALSE(item->isEnabled()) << "no account";
    testing::AccountBuilder b;
    b.Grant({.GrantDate = Date(1, 1, 2024), .FinalExerciseDate = Date(1, 1, 2034)});
    session.account = b.account;
    // The account was put straight into the session, not opened through a command, so the menu has
    // to be told to look again.
    main.EnableAccountCommands();
    ASSERT_TRUE(item->isEnabled());
    testing::DialogScript script;
    bool shown = false;
    // Triggering the item runs the dialog modally and returns only when it closes. The script must
    // therefore be set up first, and it must reject the dialog or the test would hang.
    script.Then([&](QDialog& d) {
        // Both the parent and a control of the Plan Explorer are checked, so another dialog, or
        // one opened without the main window as parent, leaves the flag false.
        shown = d.parentWidget() == &main && d.findChild<QTreeWidget*>(QStringLiteral("CalendarList"));
        d.reject();
    });
    item->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(script.ran, std::vector<std::string>{"PlanExplorer"});
    EXPECT_TRUE(prompt.ScriptDone());
}

// No account is assigned, so the session holds a default one without grants. The window is built
// directly and not through the fixture, which would set a price and date and show it.
TEST(PlanExplorerEmpty, AnAccountWithoutGrantsOpensWithNothingToWorkOut) {
    testing::ScriptedPrompt prompt;
    Session session(prompt);
    session.SetToday(Date(6, 1, 2026));
    windows::PlanExplorer window(session, nullptr);
    // The buttons are disabled up front, so no calculation can be started without a grant to work
    // on.
    EXPECT_FALSE(Control<QPushButton>(window, "MethodsCompare")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(window, "GoalSeek")->isEnabled());
    EXPECT_EQ(Control<QTreeWidget>(window, "CalendarList")->topLevelItemCount(), 0);
    // Opening on an empty account must not bring up a message either.
    EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace vestora
