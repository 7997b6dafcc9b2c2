/*
 * Follows the graph from stored transactions to a click on the screen. The tests build an account,
 * turn its chain into GraphData (points and splits, in plot units of days and dollars), lay that
 * out as a GraphDrawing, and then zoom it, click it or read it as text. Many expected positions
 * are worked out from the margins and from PointX, PointY or XOf of the same GraphData, so the
 * layout tests lean on the BuildGraphData tests, which pin those numbers. One test goes through a
 * work file with injected read failures; others cover failure messages and the split factor table.
 */
#include "reports/graph.h"
#include "forms/graph.h"

#include "storage/account_file.h"

#include "report_test_support.h"
#include "session.h"
#include "session_files.h"
#include "support/scripted_prompt.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::ChainOf;
using testing::Date;
using testing::GrantTerms;
using testing::HandMade;
using testing::Money;
using testing::PointRow;
using testing::PriceRecord;
using testing::ScriptedPrompt;

// Colours carry red in the lowest byte and blue in the highest, as kRed shows; magenta reads the
// same either way round.
constexpr std::uint32_t kMagenta = 0x800080;
constexpr std::uint32_t kRed = 0x000080;

// Pairs each transaction with its own RecordNo and keeps the order given, which is the chain order
// BuildGraphData walks.
std::vector<ChainRecord> ChainRecords(const std::vector<StoredTransaction>& stored) {
    std::vector<ChainRecord> chain;
    for (const StoredTransaction& r : stored) chain.push_back({r.RecordNo, r});
    return chain;
}

// A grant at 12.00, a price of 18.00, a 2-for-1 split, an exercise of 100
// options sold at 15.00, a 3-for-2 split and a price of 24.00.
struct History {
    // Filled by the constructor before chain is made from its account; the tests read only chain.
    AccountBuilder b;
    std::vector<ChainRecord> chain;
    History() {
        // The grant's number is kept because the exercise below has to name the grant it draws on.
        const auto g = b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 1992),
                                .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 12});
        // The old count comes before the new one: 1, 2 is a 2-for-1 split, which halves earlier
        // prices.
        b.Split(Date(1, 15, 1993), 1, 2);
        b.Exercise(g, Date(3, 1, 1993), 100, 0, 15, 15);
        b.Split(Date(7, 1, 1993), 2, 3);
        // The recorded prices are merged in by date, giving records 2 to 7: grant, price, split,
        // exercise, split, price. The first split is therefore chain[2], which
        // BadInputIsACalcError relies on.
        chain = ChainRecords(ChainOf(
            b.account, {PriceRecord(Date(6, 1, 1992), 18), PriceRecord(Date(1, 1, 1994), 24)}));
    }
};

TEST(BuildGraphData, PointsSplitsAndRestatedPrices) {
    History h;
    const GraphData d = BuildGraphData(h.chain, 500);

    // One expected point. Records 4 and 6 are absent from the rows because splits do not become
    // points; they go to d.splits.
    struct Row {
        std::int16_t kind;
        DateSerial date;
        double price;  // restated for every later split
        std::int32_t record;
        // Kept as recorded: 100 here, although the drawing and the accessible text show 150 after
        // the 3-for-2 split.
        std::int32_t count;
        // 0 for a recorded price, which belongs to no grant.
        std::int16_t grant;
    };
    const Row rows[] = {
        {TransKind::Grant, Date(1, 15, 1992), 4, 2, 0, 1},      // 12 / 2 / 1.5
        {TransKind::Price, Date(6, 1, 1992), 6, 3, 0, 0},       // 18 / 2 / 1.5
        {TransKind::Exercise, Date(3, 1, 1993), 10, 5, 100, 1},  // 15 / 1.5
        {TransKind::Price, Date(1, 1, 1994), 24, 7, 0, 0},      // after every split
    };
    // A wrong count must stop the test here, since the loop indexes rows by the points' positions.
    ASSERT_EQ(d.points.size(), std::size(rows));
    for (std::size_t i = 0; i < d.points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.points[i].PointKind, rows[i].kind);
        EXPECT_EQ(d.points[i].PointDate, rows[i].date);
        EXPECT_EQ(d.points[i].PointPrice, Money(rows[i].price));
        EXPECT_EQ(d.points[i].PointRecord, rows[i].record);
        EXPECT_EQ(d.points[i].PointCount, rows[i].count);
        EXPECT_EQ(d.points[i].PointGrant, rows[i].grant);
    }
    EXPECT_EQ(d.points[0].PointText.Shown(), "Options A");
    EXPECT_EQ(d.points[0].PointFinalDate, Date(1, 15, 2002));

    // Splits keep their date order and their own counts; only prices are restated by them.
    ASSERT_EQ(d.splits.size(), 2u);
    EXPECT_EQ(d.splits[0].SplitOld, 1);
    EXPECT_EQ(d.splits[0].SplitNew, 2);
    EXPECT_EQ(d.splits[0].SplitDate, Date(1, 15, 1993));
    EXPECT_EQ(d.splits[1].SplitOld, 2);
    EXPECT_EQ(d.splits[1].SplitNew, 3);

    EXPECT_EQ(d.GraphFirstDate, Date(1, 15, 1992));
    EXPECT_EQ(d.GraphLastDate, Date(1, 1, 1994));
    EXPECT_EQ(d.GraphMaxPrice, Money(24));
    // 366 days to 01/15/1993, as 1992 is a leap year, and 351 more to 01/01/1994. The horizontal
    // margin is 4% of this (28.68) and the vertical one 6% of the top price (1.44); the plot adds
    // two margins to each: 717 + 57.36 and 24 + 2.88.
    EXPECT_EQ(d.Days, 717);
    EXPECT_FLOAT_EQ(d.MarginX, 28.68f);
    EXPECT_FLOAT_EQ(d.MarginY, 1.44f);
    EXPECT_FLOAT_EQ(d.PlotHeight, 26.88f);
    EXPECT_FLOAT_EQ(d.PlotWidth, 774.36f);
    // The plot's height plus half its width, divided by the second argument of BuildGraphData:
    // 414.06 / 500, about 0.83 units.
    EXPECT_FLOAT_EQ(d.HitTolerance, (26.88f + 774.36f / 2) / 500);
    // x counts days from the first date, after the left margin: 411 + 28.68 = 439.68.
    EXPECT_DOUBLE_EQ(d.PointX(2), Date(3, 1, 1993) - Date(1, 15, 1992) + d.MarginX);
    // y grows downward, so a price is taken off the bottom of the plot: 10.00 stands at 15.44, and
    // 0.00 at 25.44.
    EXPECT_DOUBLE_EQ(d.PointY(2), 26.88 - 10 - 1.44);
}

// The session overload must give what the chain overload gives, reading the work file only when a
// record is not held whole in memory, and must report a failed read through the prompt.
TEST(BuildGraphData, FromTheWorkFile) {
    History h;
    testing::WorkFileFixture f;
    std::vector<StoredTransaction> stored;
    for (const ChainRecord& c : h.chain) stored.push_back(c.record);
    ASSERT_TRUE(testing::ReplayIntoWorkFile(f.session, stored));

    const std::optional<GraphData> d = BuildGraphData(f.session, 500);
    ASSERT_TRUE(d);
    // The expected record numbers come from the work file's own chain, not from the history that
    // was replayed into it.
    const std::vector<StoredTransaction> chain = f.Chain();
    std::vector<std::int32_t> expected;  // the records of grants, exercises and prices
    for (const StoredTransaction& r : chain)
        if (r.Kind != TransKind::Split) expected.push_back(r.RecordNo);
    std::vector<std::int32_t> got;
    for (const GraphPoint& p : d->points) got.push_back(p.PointRecord);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(d->GraphMaxPrice, Money(24));
    EXPECT_EQ(d->splits.size(), 2u);
    EXPECT_TRUE(f.prompt.shown.empty());

    // Every record is held in memory: nothing is read from the work file.
    f.faulty.Reset();
    // With the first read set to fail, a build that succeeds without a message shows that it did
    // no reading.
    f.faulty.FailCall(IoOp::Read, 1, EIO);
    EXPECT_TRUE(BuildGraphData(f.session, 500));
    EXPECT_TRUE(f.prompt.shown.empty());

    // A recorded price with a note, as a file made elsewhere may hold one, is
    // held whole only by the work file, and is read from it.
    StoredTransaction noted = PriceRecord(Date(2, 1, 1994), 40);
    // The text is what the in-memory form cannot hold. Without it the build would succeed from
    // memory and the failure test below would have nothing to fail.
    noted.Description = "from elsewhere";
    noted.Slot = -1;
    f.faulty.Reset();
    // Adding takes only a date and a price, so the record is added first to get its number and
    // then rewritten under that number with its note. The armed read failure is cleared beforehand
    // so that it cannot strike these steps.
    noted.RecordNo = AddRecordedPrice(f.session, noted.TransDate, noted.MarketPrice);
    ASSERT_NE(noted.RecordNo, 0);
    ASSERT_TRUE(RewriteStoredRecord(f.session, noted.RecordNo, noted));
    const std::optional<GraphData> withNote = BuildGraphData(f.session, 500);
    ASSERT_TRUE(withNote);
    // The reference: the same file's chain as read back in full, through the overload that works
    // on plain records.
    const GraphData fromDisk = BuildGraphData(ChainRecords(f.Chain()), 500);
    ASSERT_EQ(withNote->points.size(), fromDisk.points.size());
    for (std::size_t i = 0; i < fromDisk.points.size(); ++i) {
        const GraphPoint& g = withNote->points[i];
        const GraphPoint& e = fromDisk.points[i];
        // The text is compared along with the numbers, because the note is the part that only the
        // file holds.
        EXPECT_TRUE(g.PointText == e.PointText && g.PointRecord == e.PointRecord && g.PointPrice == e.PointPrice &&
                    g.PointDate == e.PointDate && g.PointKind == e.PointKind)
            << "point " << i;
    }
    // The noted price is dated after both splits, so it stays 40.00 and replaces 24.00 as the top.
    EXPECT_EQ(withNote->GraphMaxPrice, Money(40));
    EXPECT_TRUE(f.prompt.shown.empty());

    f.faulty.Reset();
    // The same fault as before, but now a read is needed. The user cancels the one message shown,
    // and the build returns no data instead of a graph with a record left out.
    f.faulty.FailCall(IoOp::Read, 1, EIO);
    f.prompt.Answering(Answer::Cancel);
    EXPECT_FALSE(BuildGraphData(f.session, 500));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "Internal disk error.");
}

// Small accounts would give a plot of no width or no height. A span of 0 days is drawn as 365, and
// a top price of 0 as 1.00, so later divisions by the plot's size have something to divide by.
TEST(BuildGraphData, PlotValuesOfSmallAccounts) {
    struct Case {
        const char* name;
        std::vector<StoredTransaction> prices;
        // The second case spans 01/15/1992 to 01/15/1993, which is 366 days because February 1992
        // has 29.
        std::int32_t days;
        double maxPrice;
    };
    const Case cases[] = {
        {"first and last records on one date: drawn over 365 days", {}, 365, 10},
        {"a later price sets the span and the top", {PriceRecord(Date(1, 15, 1993), 30)}, 366,
         30},
        {"prices of 0 still give a price axis", {}, 365, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        // An expected top of 1 marks the case in which the grant's own price is 0; the other cases
        // grant at 10.00.
        b.Grant({.GrantDate = Date(1, 15, 1992), .FinalExerciseDate = Date(1, 15, 2002),
                 .OptionPrice = c.maxPrice == 1 ? 0.0 : 10.0});
        const GraphData d = BuildGraphData(ChainRecords(ChainOf(b.account, c.prices)), 400);
        EXPECT_EQ(d.Days, c.days);
        EXPECT_EQ(d.GraphMaxPrice, Money(c.maxPrice));
        // For 365 days the margin is 14.6 and the width 394.2; for a top price of 30.00 the
        // vertical margin is 1.80.
        EXPECT_FLOAT_EQ(d.MarginX, 0.04f * static_cast<float>(c.days));
        EXPECT_FLOAT_EQ(d.MarginY, static_cast<float>(0.06 * c.maxPrice));
        EXPECT_FLOAT_EQ(d.PlotWidth, static_cast<float>(c.days) * 1.08f);
        EXPECT_GT(d.PlotHeight, 0);
    }
}

TEST(BuildGraphData, BadInputIsACalcError) {
    History h;
    // The second argument divides the hit tolerance, so 0 has no usable result and is refused.
    EXPECT_THROW(BuildGraphData(h.chain, 0), CalcError);
    // A copy is damaged, and h.chain keeps its valid split.
    std::vector<ChainRecord> chain = h.chain;
    // The count after the split is the divisor of its factor (1 / 2 for a 2-for-1), so 0 makes the
    // restating of earlier prices fail.
    chain[2].record.SplitAfter = 0;  // the first split
    ASSERT_EQ(chain[2].record.Kind, TransKind::Split);
    try {
        BuildGraphData(chain, 500);
        // Reached only when nothing was thrown. The catch then checks the kind, because CalcError
        // also stands for other failures, such as running out of memory.
        ADD_FAILURE() << "no CalcError";
    } catch (const CalcError& e) {
        EXPECT_EQ(e.kind(), CalcError::Kind::DivisionByZero);
    }
}

// A point's factor is the product of old / new over the splits dated on or after it; multiplying a
// recorded price by it gives PointPrice.
TEST(SplitFactorAt, SplitsOnOrAfterThePointsDate) {
    History h;
    const GraphData d = BuildGraphData(h.chain, 500);
    // The grant and the first price stand before both splits: 1/2 x 2/3 = 1/3. The exercise has
    // only the 3-for-2 split after it, 2/3, and the last price has none, 1.
    const float expected[] = {1.0f / 3, 1.0f / 3, 2.0f / 3, 1};
    for (std::size_t i = 0; i < d.points.size(); ++i)
        EXPECT_FLOAT_EQ(SplitFactorAt(d, i), expected[i]) << i;

    // A price recorded on a split's date counts that split.
    AccountBuilder b;
    b.Grant({.GrantDate = Date(1, 15, 1992), .FinalExerciseDate = Date(1, 15, 2002)});
    b.Split(Date(6, 1, 1992), 1, 2);
    const GraphData same =
        BuildGraphData(ChainRecords(ChainOf(b.account, {PriceRecord(Date(6, 1, 1992), 8)})), 500);
    ASSERT_EQ(same.points.size(), 2u);
    // Compared exactly, as one half has an exact float value; the recorded 8.00 becomes 4.00.
    EXPECT_EQ(SplitFactorAt(same, 1), 0.5f);
    EXPECT_EQ(same.points[1].PointPrice, Money(4));
}

// The index is (grant + 4) mod 15: grant 11 gives 0, grant 16 gives 5 like grant 1, and grant 26
// gives 0 again. Colours repeat every 15 grants, and for grant numbers from 1 up index 15, white,
// is not reached.
TEST(GrantColour, GrantPlusFourModFifteen) {
    struct Case {
        int grant;
        int index;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {11, 0, 0x000000},  // black
        {1, 5, kMagenta},   {15, 4, kRed},       {2, 6, 0x008080},  {3, 7, 0xC0C0C0},
        {4, 8, 0x808080},   {5, 9, 0xFF0000},    {8, 12, 0x0000FF}, {10, 14, 0x00FFFF},
        {12, 1, 0x800000},  {16, 5, kMagenta},   {26, 0, 0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrantColourIndex(c.grant), c.index) << c.grant;
        EXPECT_EQ(GrantColour(c.grant), c.colour) << c.grant;
    }
    EXPECT_EQ(PaletteColour(15), 0xFFFFFFu);
    // An index past the last entry gives black instead of reading beyond the palette.
    EXPECT_EQ(PaletteColour(16), 0u);
}

// A canvas of 1,000 by 500 pixels whose font is 6 pixels per character and
// 10 pixels high.
GraphCanvas Canvas() {
    return {1000, 500, 10, [](std::string_view t) { return 6.0 * static_cast<double>(t.size()); }};
}

// Picks the shapes of one kind that belong to one point, given as its index in GraphData::points,
// in drawing order. Joining lines carry the index of their later end. The result holds copies, so
// it may outlive the drawing.
std::vector<GraphShape> ShapesOf(const GraphDrawing& drawing, GraphShapeKind kind, int point) {
    std::vector<GraphShape> out;
    for (const GraphShape& s : drawing.shapes)
        if (s.kind == kind && s.point == point) out.push_back(s);
    return out;
}

// Returns the first shape whose text matches exactly, or null. The pointer leads into
// drawing.shapes and is good only while that drawing lives unchanged.
const GraphShape* TextShape(const GraphDrawing& drawing, const std::string& text) {
    for (const GraphShape& s : drawing.shapes)
        if (s.kind == GraphShapeKind::Text && s.text == text) return &s;
    return nullptr;
}

TEST(LayoutGraph, AxesTicksAndYears) {
    History h;
    const GraphData d = BuildGraphData(h.chain, 500);
    const GraphDrawing g = LayoutGraph(d, Canvas());
    // The height of price 0.00, where the date axis lies: 26.88 - 1.44 = 25.44.
    const double axisY = static_cast<double>(d.PlotHeight) - d.MarginY;

    ASSERT_GE(g.shapes.size(), 2u);
    // The axes come first in the list, the price axis and then the date axis. The zoom test also
    // takes shapes[0] to be the price axis, so this order matters.
    EXPECT_EQ(g.shapes[0].kind, GraphShapeKind::Line);
    EXPECT_DOUBLE_EQ(g.shapes[0].x1, d.MarginX);
    EXPECT_DOUBLE_EQ(g.shapes[0].y1, 0);
    EXPECT_DOUBLE_EQ(g.shapes[0].x2, d.MarginX);
    EXPECT_DOUBLE_EQ(g.shapes[0].y2, d.PlotHeight);
    EXPECT_DOUBLE_EQ(g.shapes[1].x1, 0);
    EXPECT_DOUBLE_EQ(g.shapes[1].y1, axisY);
    // The date axis runs one margin beyond the plot's width.
    EXPECT_DOUBLE_EQ(g.shapes[1].x2, static_cast<double>(d.PlotWidth) + d.MarginX);
    EXPECT_DOUBLE_EQ(g.shapes[1].y2, axisY);

    struct Label {
        const char* text;
        double x, y;
    };
    // The price axis is cut into ten equal steps, here 2.40 each. Counting from the top, 12.00 is
    // five steps down: 5 x 2.4 + 1.44 = 13.44, which equals 25.44 - 12.
    const double step = (d.PlotHeight - 2 * d.MarginY) / 10;
    const Label labels[] = {
        {"0", 0.1 * d.MarginX, axisY},
        {"2.40", 0.1 * d.MarginX, 9 * step + d.MarginY},
        {"12.00", 0.1 * d.MarginX, 5 * step + d.MarginY},
        {"24.00", 0.1 * d.MarginX, d.MarginY},
        {"1992", d.MarginX, axisY},
        {"1993", d.XOf(Date(1, 1, 1993)), axisY},
        {"1994", d.XOf(Date(1, 1, 1994)), axisY},  // on the last record's date
    };
    for (const Label& l : labels) {
        const GraphShape* s = TextShape(g, l.text);
        ASSERT_NE(s, nullptr) << l.text;
        EXPECT_NEAR(s->x1, l.x, 1e-4) << l.text;
        EXPECT_NEAR(s->y1, l.y, 1e-4) << l.text;
        EXPECT_EQ(s->colour, kGraphBlack) << l.text;
    }
    // The last record is dated 01/01/1994, so no later year gets a label.
    EXPECT_EQ(TextShape(g, "1995"), nullptr);
    // Price labels start at a tenth of the left margin, x 2.868, while the first year label starts
    // at 28.68; x below 3 tells them apart. Texts of the axes carry a negative point index.
    const auto axisTexts = std::count_if(g.shapes.begin(), g.shapes.end(), [](const GraphShape& s) {
        return s.kind == GraphShapeKind::Text && s.point < 0 && s.x1 < 3;
    });
    EXPECT_EQ(axisTexts, 11) << "eleven price labels";
}

// A first record late in December: its year's label would run into the
// next year's, which then stands alone; a first record early in the year
// keeps its label.
TEST(LayoutGraph, TheFirstYearsLabelNeverRunsIntoTheNext) {
    struct Case {
        const char* name;
        DateSerial first;
        bool firstLabelled;
    };
    const Case cases[] = {
        {"five days before January 1", DateSerialFromYMD(1992, 12, 27), false},
        {"early in the year", DateSerialFromYMD(1992, 2, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by hand with no points or splits, so that nothing but the axes competes for room.
        // The margins follow the rules BuildGraphData uses: 4% of the days, and 6% of a top price
        // of 1.00.
        GraphData d;
        d.GraphFirstDate = c.first;
        d.GraphLastDate = DateSerialFromYMD(1994, 6, 1);
        // From 12/27/1992 it is 521 days, so a day is about 1.8 pixels and the five days to
        // January 1 about 9, less than a label's 24. From 02/01/1992 the 335 days to January 1
        // take more than 360 pixels.
        d.Days = static_cast<std::int32_t>(d.GraphLastDate - d.GraphFirstDate);
        d.MarginX = 0.04f * d.Days;
        d.GraphMaxPrice = Currency::FromWhole(1);
        d.MarginY = 0.06f;
        d.PlotHeight = 1.12f;
        d.PlotWidth = d.Days + 2 * d.MarginX;
        d.HitTolerance = 1;
        // 1000 pixels for about 600 days: a four-digit label is 24 pixels.
        const GraphDrawing g = LayoutGraph(d, Canvas());
        auto labelled = [&](const char* text) {
            return std::any_of(g.shapes.begin(), g.shapes.end(), [&](const GraphShape& s) {
                return s.kind == GraphShapeKind::Text && s.text == text;
            });
        };
        EXPECT_EQ(labelled("1992"), c.firstLabelled);
        EXPECT_TRUE(labelled("1993"));
        EXPECT_TRUE(labelled("1994"));
    }
}

TEST(LayoutGraph, PointsFromTheLatestJoinedByBlackLines) {
    History h;
    const GraphData d = BuildGraphData(h.chain, 500);
    const GraphDrawing g = LayoutGraph(d, Canvas());

    // The points in the order their shapes come: the joining line from the
    // latest, then the marks of the exercise and the grant over it.
    std::vector<int> order;
    // Collapses neighbouring shapes of one point into one entry, so a point shows up twice only if
    // other points' shapes come between.
    for (const GraphShape& s : g.shapes)
        if (s.point >= 0 && (order.empty() || order.back() != s.point)) order.push_back(s.point);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 2, 0}));

    for (int i = 3; i >= 1; --i) {
        // For the exercise the joining line must be the first of its lines, which the order
        // checked above guarantees.
        const std::vector<GraphShape> lines = ShapesOf(g, GraphShapeKind::Line, i);
        ASSERT_FALSE(lines.empty()) << i;
        EXPECT_EQ(lines[0].colour, kGraphBlack);
        EXPECT_DOUBLE_EQ(lines[0].x1, d.PointX(static_cast<std::size_t>(i)));
        EXPECT_DOUBLE_EQ(lines[0].y2, d.PointY(static_cast<std::size_t>(i - 1)));
    }
    // A recorded price has only its joining line.
    EXPECT_EQ(ShapesOf(g, GraphShapeKind::Line, 3).size(), 1u);
    EXPECT_TRUE(ShapesOf(g, GraphShapeKind::Text, 3).empty());
    EXPECT_TRUE(ShapesOf(g, GraphShapeKind::Disc, 3).empty());

    // The grant runs to the last record's date, labelled after one margin.
    const std::vector<GraphShape> grant = ShapesOf(g, GraphShapeKind::Line, 0);
    // One line only: the first point has nothing earlier to join, and the grant's final date in
    // 2002 lies past the last record, so no final-date line is drawn.
    ASSERT_EQ(grant.size(), 1u);
    EXPECT_EQ(grant[0].colour, kMagenta);
    EXPECT_DOUBLE_EQ(grant[0].x1, d.PointX(0));
    EXPECT_DOUBLE_EQ(grant[0].x2, d.XOf(d.GraphLastDate));
    EXPECT_DOUBLE_EQ(grant[0].y1, d.PointY(0));
    EXPECT_DOUBLE_EQ(grant[0].y2, d.PointY(0));
    const std::vector<GraphShape> grantText = ShapesOf(g, GraphShapeKind::Text, 0);
    ASSERT_EQ(grantText.size(), 1u);
    EXPECT_EQ(grantText[0].text, "Grant: Options A");
    EXPECT_EQ(grantText[0].colour, kMagenta);
    EXPECT_DOUBLE_EQ(grantText[0].x1, d.PointX(0) + d.MarginX);

    // The exercise: a disc of 3 pixels at its point, its count restated.
    const std::vector<GraphShape> disc = ShapesOf(g, GraphShapeKind::Disc, 2);
    ASSERT_EQ(disc.size(), 1u);
    // The radius is in pixels, unlike the centre, so a disc keeps its size whatever the plot's
    // scale.
    EXPECT_EQ(disc[0].radiusPx, 3);
    EXPECT_EQ(disc[0].colour, kMagenta);
    EXPECT_DOUBLE_EQ(disc[0].x1, d.PointX(2));
    EXPECT_DOUBLE_EQ(disc[0].y1, d.PointY(2));
    const std::vector<GraphShape> label = ShapesOf(g, GraphShapeKind::Text, 2);
    ASSERT_EQ(label.size(), 1u);
    // Only the 3-for-2 split follows the exercise: 100 x 3 / 2 = 150. The earlier 2-for-1 split
    // does not count.
    EXPECT_EQ(label[0].text, "150");
    EXPECT_DOUBLE_EQ(label[0].x1, d.PointX(2));

    // The splits come last, dash-dot, labelled at twice the margin's height.
    const GraphShape& last = g.shapes.back();
    EXPECT_EQ(last.kind, GraphShapeKind::Text);
    EXPECT_EQ(last.text, "3");
    std::vector<GraphShape> splitLines;
    // The dash-dot style finds the split lines, which belong to no point.
    for (const GraphShape& s : g.shapes)
        if (s.style == GraphLineStyle::DashDot) splitLines.push_back(s);
    ASSERT_EQ(splitLines.size(), 2u);
    EXPECT_DOUBLE_EQ(splitLines[0].x1, d.XOf(Date(1, 15, 1993)));
    EXPECT_DOUBLE_EQ(splitLines[0].y1, d.MarginY);
    EXPECT_DOUBLE_EQ(splitLines[0].y2, static_cast<double>(d.PlotHeight) - d.MarginY);
    const GraphShape* before = TextShape(g, "1");
    ASSERT_NE(before, nullptr);
    // The old count stands left of the split's line by 1.3 times its own width: 1.3 x 6 = 7.8
    // pixels, turned into plot units by unitsPerPxX.
    EXPECT_NEAR(before->x1, d.XOf(Date(1, 15, 1993)) - 1.3 * 6 * g.unitsPerPxX, 1e-9);
    EXPECT_NEAR(before->y1, static_cast<double>(d.PlotHeight) - 2.0 * d.MarginY, 1e-9);
}

// Each case adds its own transactions to one common grant of 10.00, lays the graph out on the
// 1,000 by 500 canvas and checks the marks it is about.
TEST(LayoutGraph, Marks) {
    struct Case {
        const char* name;
        // Runs after the common grant has been added, so exercises may name grant 1, and that
        // grant is point 0 in the checks.
        std::function<void(AccountBuilder&)> build;
        std::vector<StoredTransaction> prices;
        std::function<void(const GraphData&, const GraphDrawing&)> check;
    };
    const Case cases[] = {
        {"an exercise of 100 followed by a 2-for-1 split is labelled 200",
         [](AccountBuilder& b) {
             // Entered ahead of the split and dated before it, so the split restates its count:
             // 100 x 2 = 200.
             b.Exercise(1, Date(3, 1, 1993), 100, 0, 20, 20);
             b.Split(Date(6, 1, 1993), 1, 2);
         },
         {PriceRecord(Date(1, 1, 1994), 30)},
         [](const GraphData&, const GraphDrawing& g) {
             EXPECT_NE(TextShape(g, "200"), nullptr);
         }},
        {"a grant that ends before the last record: a line at its final date",
         [](AccountBuilder&) {},
         {PriceRecord(Date(1, 1, 2003), 30)},
         [](const GraphData& d, const GraphDrawing& g) {
             const std::vector<GraphShape> lines = ShapesOf(g, GraphShapeKind::Line, 0);
             // The final-date line comes first and the grant's own line second; the latter stops
             // at the final date instead of running on to the price of 2003.
             ASSERT_EQ(lines.size(), 2u);
             const double fx = d.XOf(Date(1, 15, 2002));
             EXPECT_DOUBLE_EQ(lines[0].x1, fx);
             EXPECT_DOUBLE_EQ(lines[0].x2, fx);
             EXPECT_DOUBLE_EQ(lines[0].y1, d.MarginY);
             EXPECT_DOUBLE_EQ(lines[0].y2, static_cast<double>(d.PlotHeight) - d.MarginY);
             EXPECT_DOUBLE_EQ(lines[1].x1, d.PointX(0));
             EXPECT_DOUBLE_EQ(lines[1].x2, fx);
             EXPECT_DOUBLE_EQ(lines[1].y1, d.PointY(0));
         }},
        {"two exercises of one day stack upward",
         [](AccountBuilder& b) {
             b.Exercise(1, Date(3, 1, 1993), 10, 0, 20, 20);
             b.Exercise(1, Date(3, 1, 1993), 20, 0, 20, 20);  // stands in front
             b.Exercise(1, Date(3, 1, 1993), 30, 0, 20, 20);  // in front of both
         },
         {PriceRecord(Date(1, 1, 1994), 30)},
         [](const GraphData& d, const GraphDrawing& g) {
             // Points 1 to 3 are the exercises of 30, 20 and 10; the drawing
             // visits 10 first, at its price, then 20 and 30 above it.
             const double up = (10 + 2) * g.unitsPerPxY;
             const double y = d.PointY(3);
             const double expected[] = {y - 2 * up, y - up, y};
             for (int i = 1; i <= 3; ++i) {
                 const std::vector<GraphShape> disc = ShapesOf(g, GraphShapeKind::Disc, i);
                 ASSERT_EQ(disc.size(), 1u);
                 EXPECT_NEAR(disc[0].y1, expected[i - 1], 1e-9) << i;
                 EXPECT_DOUBLE_EQ(disc[0].x1, d.PointX(3));
                 const std::vector<GraphShape> text = ShapesOf(g, GraphShapeKind::Text, i);
                 ASSERT_EQ(text.size(), 1u);
                 EXPECT_DOUBLE_EQ(text[0].y1, disc[0].y1) << "label starts at the centre";
             }
             EXPECT_EQ(ShapesOf(g, GraphShapeKind::Text, 1)[0].text, "30");
             EXPECT_EQ(ShapesOf(g, GraphShapeKind::Text, 3)[0].text, "10");
         }},
        {"exercises of different days do not stack",
         [](AccountBuilder& b) {
             // The days differ by one and the prices are equal, so only an exact match of dates
             // may cause stacking. Each disc has to stay at its own price.
             b.Exercise(1, Date(3, 1, 1993), 10, 0, 20, 20);
             b.Exercise(1, Date(3, 2, 1993), 20, 0, 20, 20);
         },
         {PriceRecord(Date(1, 1, 1994), 30)},
         [](const GraphData& d, const GraphDrawing& g) {
             for (int i = 1; i <= 2; ++i)
                 EXPECT_DOUBLE_EQ(ShapesOf(g, GraphShapeKind::Disc, i)[0].y1,
                                  d.PointY(static_cast<std::size_t>(i)));
         }},
        {"an exercise label that would pass the right margin ends at the centre",
         [](AccountBuilder& b) { b.Exercise(1, Date(1, 1, 1994), 12345, 0, 20, 20); }, {},
         [](const GraphData& d, const GraphDrawing& g) {
             const std::vector<GraphShape> text = ShapesOf(g, GraphShapeKind::Text, 1);
             ASSERT_EQ(text.size(), 1u);
             // The exercise is the last record and stands right at the margin, so a label starting
             // there must pass it. Its 5 characters of 6 pixels are put to the left and end at the
             // disc's centre.
             EXPECT_DOUBLE_EQ(text[0].x1, d.PointX(1) - 5 * 6 * g.unitsPerPxX);
         }},
        {"a grant label that would pass the right margin is moved left",
         [](AccountBuilder& b) {
             b.Grant({.Description = "Late grant with a long name", .GrantDate = Date(12, 1, 1993),
                      .FinalExerciseDate = Date(12, 1, 2003), .OptionPrice = 5});
         },
         {PriceRecord(Date(1, 1, 1994), 30)},
         [](const GraphData& d, const GraphDrawing& g) {
             const std::vector<GraphShape> text = ShapesOf(g, GraphShapeKind::Text, 1);
             ASSERT_EQ(text.size(), 1u);
             EXPECT_EQ(text[0].text, "Grant: Late grant with a long name");
             EXPECT_EQ(text[0].colour, GrantColour(2));
             // The text has 34 characters, 204 pixels wide. It is moved left until its end lies
             // two margins inside the plot's right edge.
             const double w = 6.0 * 34 * g.unitsPerPxX;
             EXPECT_NEAR(text[0].x1, static_cast<double>(d.PlotWidth) - w - 2.0 * d.MarginX, 1e-9);
         }},
        {"a split is drawn at the x of a transaction of its date",
         [](AccountBuilder& b) {
             // The split is entered before an exercise of the same day. Both must share one x, so
             // the line goes through the exercise's point.
             b.Split(Date(3, 1, 1993), 1, 2);
             b.Exercise(1, Date(3, 1, 1993), 10, 0, 20, 20);
         },
         {PriceRecord(Date(1, 1, 1994), 30)},
         [](const GraphData& d, const GraphDrawing& g) {
             for (const GraphShape& s : g.shapes)
                 if (s.style == GraphLineStyle::DashDot) {
                     EXPECT_DOUBLE_EQ(s.x1, d.PointX(1));
                 }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        // Added before the case's own transactions, which makes it grant 1 and fixes its place as
        // the first point.
        b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 1992),
                 .FinalExerciseDate = Date(1, 15, 2002), .OptionPrice = 10});
        c.build(b);
        const GraphData d = BuildGraphData(ChainRecords(ChainOf(b.account, c.prices)), 500);
        c.check(d, LayoutGraph(d, Canvas()));
    }
}

// The pixel boxes of a drawing's texts on the test canvas (6 pixels a
// character, 10 high).
struct TextBox {
    // Points into the drawing the box was made from, which must outlive the box.
    const GraphShape* shape;
    double left, top, right, bottom;
};

// A text's x1 and y1 are taken as its top left corner. The 6 and 10 repeat the canvas's font and
// have to change with it.
std::vector<TextBox> TextBoxes(const GraphDrawing& g) {
    std::vector<TextBox> boxes;
    for (const GraphShape& s : g.shapes)
        if (s.kind == GraphShapeKind::Text) {
            // Positions go through the drawing's own conversion, so the boxes are right for zoomed
            // views as well.
            const double left = g.ToPixelX(s.x1), top = g.ToPixelY(s.y1);
            boxes.push_back({&s, left, top, left + 6.0 * static_cast<double>(s.text.size()), top + 10});
        }
    return boxes;
}

// Whether two kept texts share a pixel.
bool AnyOverlap(const std::vector<TextBox>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const TextBox& a = boxes[i];
            const TextBox& b = boxes[j];
            // Boxes are rounded outward to whole pixels and must overlap both across and down. The
            // - 1 lets a meeting at one edge pixel pass: a box from 0 to 24 clashes with one
            // starting at 22, but not with one starting at 23.
            if (std::floor(a.left) < std::ceil(b.right) - 1 && std::floor(b.left) < std::ceil(a.right) - 1 &&
                std::floor(a.top) < std::ceil(b.bottom) - 1 && std::floor(b.top) < std::ceil(a.bottom) - 1)
                return true;
        }
    return false;
}

// Eighty exercises a day apart at nearly one price, over 40 years of prices:
// at the screen's resolution their labels and the years run into each other.
GraphData Crowded() {
    AccountBuilder b;
    b.Grant({.Description = "Options A", .GrantDate = Date(1, 15, 1980), .FinalExerciseDate = Date(1, 15, 2030),
             .OptionPrice = 10});
    // Prices climb by a cent a day from 20.00 to 20.79, and counts from 1000 to 1079 make every
    // label four characters, 24 pixels wide.
    for (int k = 0; k < 80; ++k) b.Exercise(1, Date(3, 1, 1990) + k, 1000 + k, 0, 20 + 0.01 * k, 20);
    // The price of 2020 stretches the span to 40 years, which squeezes the 80 exercise days into a
    // few pixels.
    return BuildGraphData(ChainRecords(ChainOf(b.account, {PriceRecord(Date(1, 1, 2020), 30)})), 500);
}

TEST(LayoutGraph, TextsThatWouldOverlapAreLeftOutAndEveryPointStays) {
    const GraphData d = Crowded();
    struct Case {
        const char* name;
        GraphCanvas canvas;
        // Empty for the whole plot; otherwise the part of it to lay out.
        std::optional<GraphSpan> span;
    };
    const auto width = [](std::string_view t) { return 6.0 * static_cast<double>(t.size()); };
    // The first ten exercises' days and prices, zoomed into.
    const auto y = [&](double price) { return static_cast<double>(d.PlotHeight) - d.MarginY - price; };
    // Ten days, with prices from just below 20.00 to just above 20.09. The higher price is passed
    // first because it has the smaller y.
    const GraphSpan days = ZoomToRectangle(d, d.XOf(Date(3, 1, 1990)), y(20.12), d.XOf(Date(3, 1, 1990) + 9), y(19.98));
    const Case cases[] = {
        {"a small window", {400, 300, 10, width}, std::nullopt},
        {"a large one", {1920, 1080, 10, width}, std::nullopt},
        {"zoomed into the exercises' days", {1000, 500, 10, width}, days},
    };
    // One count per case, in the order of cases; the comparisons after the loop depend on that
    // order.
    std::vector<std::size_t> exerciseLabels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GraphDrawing g = c.span ? LayoutGraph(d, c.canvas, *c.span) : LayoutGraph(d, c.canvas);
        const std::vector<TextBox> boxes = TextBoxes(g);
        EXPECT_FALSE(AnyOverlap(boxes));
        // Every exercise keeps its disc and can be clicked at it (or at the
        // disc painted over it, where they overlap).
        std::size_t discs = 0;
        for (const GraphShape& s : g.shapes)
            if (s.kind == GraphShapeKind::Disc) {
                ++discs;
                // A tolerance of 0 asks for a hit on the mark itself, with no help from the pixels
                // around it.
                const std::optional<std::size_t> hit = FindClickedPoint(d, g, g.ToPixelX(s.x1), g.ToPixelY(s.y1), 0);
                ASSERT_TRUE(hit);
                // Only the zoomed view spreads the discs apart enough to demand the very same
                // point. In the full views a neighbour painted on top may answer.
                if (c.span) {
                    EXPECT_EQ(*hit, static_cast<std::size_t>(s.point));
                }
            }
        if (!c.span) {
            EXPECT_EQ(discs, 80u);
        }
        exerciseLabels.push_back(static_cast<std::size_t>(std::count_if(boxes.begin(), boxes.end(), [&](const TextBox& b) {
            // Axis and split texts have a negative point index, so that test has to come before
            // the points are indexed.
            return b.shape->point >= 0 && d.points[static_cast<std::size_t>(b.shape->point)].PointKind == TransKind::Exercise;
        })));
        if (c.span) {
            // Each exercise in the view reads.
            int inView = 0;
            for (const GraphShape& s : g.shapes)
                if (s.kind == GraphShapeKind::Disc && g.ToPixelX(s.x1) >= 0 && g.ToPixelX(s.x1) < c.canvas.widthPx &&
                    g.ToPixelY(s.y1) >= 0 && g.ToPixelY(s.y1) < c.canvas.heightPx) {
                    ++inView;
                    EXPECT_FALSE(ShapesOf(g, GraphShapeKind::Text, s.point).empty()) << s.point;
                }
            // The rectangle covered ten exercise days, and the margins around it may let in more.
            EXPECT_GE(inView, 10);
            // The checks below concern the full views: labels that start at their points, and the
            // grant's name.
            continue;
        }
        // A label kept stands where it stands when nothing is left out.
        for (const TextBox& b : boxes)
            if (b.shape->point >= 0 && d.points[static_cast<std::size_t>(b.shape->point)].PointKind == TransKind::Exercise) {
                // A kept label is not pushed sideways to make room; those in the way are dropped
                // instead.
                EXPECT_DOUBLE_EQ(b.shape->x1, d.PointX(static_cast<std::size_t>(b.shape->point)));
            }
        EXPECT_NE(TextShape(g, "Grant: Options A"), nullptr) << "the grant's name before the counts";
    }
    // More pixels leave room for more labels, so the 400-pixel window must keep fewer than the
    // 1,920-pixel one.
    EXPECT_LT(exerciseLabels[0], exerciseLabels[1]);
    EXPECT_LT(exerciseLabels[1], 80u) << "some left out even on a large window";
}

TEST(LayoutGraph, TheAxesLabelsAreThinnedAndTheirTicksStay) {
    const GraphData d = Crowded();
    const GraphDrawing g = LayoutGraph(d, {400, 120, 10, [](std::string_view t) { return 6.0 * static_cast<double>(t.size()); }});
    const std::vector<TextBox> boxes = TextBoxes(g);
    EXPECT_FALSE(AnyOverlap(boxes));
    const double axisY = static_cast<double>(d.PlotHeight) - d.MarginY;
    int ticks = 0, years = 0, prices = 0;
    for (const GraphShape& s : g.shapes) {
        // A year's tick is an upright line that starts on the date axis and goes down. The
        // equality is exact because both sides come from the same sum.
        if (s.kind == GraphShapeKind::Line && s.x1 == s.x2 && s.y1 == axisY && s.y2 > axisY) ++ticks;
        // The price label 0 lies at this height too; asking for four characters keeps it out of
        // the years.
        if (s.kind == GraphShapeKind::Text && s.point < 0 && s.y1 == axisY && s.text.size() == 4) ++years;
        if (s.kind == GraphShapeKind::Text && s.point < 0 && std::fabs(s.x1 - 0.1 * d.MarginX) < 1e-9) ++prices;
    }
    // The first date is 01/15/1980, so 1980 has no January 1 in the span, while the last record
    // falls exactly on 01/01/2020.
    EXPECT_EQ(ticks, 40) << "a tick on every January 1 from 1981 to 2020";
    EXPECT_GT(years, 3);
    // A year takes about 9 pixels and its label 24, so at least two labels in three have to go.
    EXPECT_LT(years, 20) << "forty years do not fit in 400 pixels";
    EXPECT_GE(prices, 2);
    EXPECT_LT(prices, 11) << "eleven prices do not fit in 120 pixels";
    EXPECT_NE(TextShape(g, "0"), nullptr) << "the axis's own label first";
}

// A notch in shrinks the view to 0.8 of its size around the pointer: 120 by 22 becomes 96 by 17.6.
// The view's margins shrink with it, and it is shifted where needed to keep the axes within the
// data. At the left edge the view would be 0 to 96 with its axis at 8, before the first day at 10,
// so it moves to 2 to 98.
TEST(Zoom, SpansOfDatesAndPrices) {
    const GraphData d = HandMade({});  // 120 by 22 units, margins 10 and 1
    const GraphSpan full = FullSpan(d);
    struct Case {
        const char* name;
        GraphSpan got;
        // Left, top, right and bottom in plot units. A rectangle fills the space between the
        // margins: 50 days take 10/12 of the view, which makes it 60 wide, 15 to 75. One running
        // past the last day at 110 is moved, not cut: 100 to 130 becomes 80 to 110, and with
        // margins 77 to 113.
        GraphSpan expected;
    };
    const Case cases[] = {
        {"a notch in at the centre", ZoomAt(d, full, 60, 11, 1), {60 - 48, 11 - 8.8, 60 + 48, 11 + 8.8}},
        // The axes stay on the first day and at 0.00 at most.
        {"a notch in at the left edge", ZoomAt(d, full, 0, 11, 1), {2, 2.2, 98, 19.8}},
        {"a notch in at the bottom right", ZoomAt(d, full, 120, 22, 1), {22, 4.2, 118, 21.8}},
        {"two notches in and two out", ZoomAt(d, ZoomAt(d, full, 30, 5, 2), 30, 5, -2), full},
        {"out past the whole plot", ZoomAt(d, ZoomAt(d, full, 60, 11, 1), 10, 10, -3), full},
        {"no further than two days by ten cents", ZoomAt(d, full, 60, 11, 40), {59, 10.95, 61, 11.05}},
        // Between the axes and the far margins: 10 / 120 and 1 / 22 of the view.
        {"a rectangle", ZoomToRectangle(d, 20, 4, 70, 14), {15, 3.5, 75, 14.5}},
        {"a rectangle drawn the other way", ZoomToRectangle(d, 70, 14, 20, 4), {15, 3.5, 75, 14.5}},
        {"a rectangle past the plot's edge", ZoomToRectangle(d, 100, 4, 130, 14), {77, 3.5, 113, 14.5}},
        {"a thin rectangle", ZoomToRectangle(d, 40, 11, 40.5, 11), {39.25, 10.95, 41.25, 11.05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got.left, c.expected.left, 1e-6);
        EXPECT_NEAR(c.got.top, c.expected.top, 1e-6);
        EXPECT_NEAR(c.got.right, c.expected.right, 1e-6);
        EXPECT_NEAR(c.got.bottom, c.expected.bottom, 1e-6);
    }
    // Zooming out from the full view leaves it full.
    EXPECT_TRUE(IsFullSpan(d, ZoomAt(d, full, 60, 11, -1)));
    EXPECT_FALSE(IsFullSpan(d, ZoomAt(d, full, 60, 11, 1)));
    // Either side reaching the limit of 4 pixels is enough, and the direction of the drag does not
    // matter; 3 by 3 falls short on both sides.
    EXPECT_TRUE(IsZoomRectangle(4, 0, 4));
    EXPECT_TRUE(IsZoomRectangle(0, -5, 4));
    EXPECT_FALSE(IsZoomRectangle(3, -3, 4)) << "a click that shook";
}

TEST(LayoutGraph, AZoomedViewShowsItsSpanWithItsOwnAxes) {
    History h;
    const GraphData d = BuildGraphData(h.chain, 500);
    // The year 1993 and the prices 5.00 to 15.00.
    const double top = static_cast<double>(d.PlotHeight) - d.MarginY - 15;
    const double bottom = static_cast<double>(d.PlotHeight) - d.MarginY - 5;
    const GraphSpan span = ZoomToRectangle(d, d.XOf(Date(1, 1, 1993)), top, d.XOf(Date(12, 31, 1993)), bottom);
    const GraphDrawing g = LayoutGraph(d, Canvas(), span);
    // Points outside the span can still have shapes, so the drawing is marked for clipping.
    EXPECT_TRUE(g.clipped);
    // The view keeps the full plot's share for its margin: 28.68 / 774.36 of 1,000 pixels, about
    // 37.
    EXPECT_NEAR(g.ToPixelX(d.XOf(Date(1, 1, 1993))), 1000.0 * d.MarginX / d.PlotWidth, 1e-6)
        << "the span's first day at the price axis";
    // The price axis at the span's left, its ticks from 5.00 up to 15.00.
    EXPECT_NEAR(g.shapes[0].x1, span.left + d.MarginX / d.PlotWidth * span.Width(), 1e-9);
    for (const char* price : {"5.00", "10.00", "15.00"}) EXPECT_NE(TextShape(g, price), nullptr) << price;
    EXPECT_EQ(TextShape(g, "24.00"), nullptr);
    EXPECT_NE(TextShape(g, "1993"), nullptr);
    // The exercise (10.00 on 03/01/1993) is drawn and clicked where it shows.
    const std::vector<GraphShape> disc = ShapesOf(g, GraphShapeKind::Disc, 2);
    ASSERT_EQ(disc.size(), 1u);
    const double px = g.ToPixelX(d.PointX(2)), py = g.ToPixelY(d.PointY(2));
    EXPECT_GT(px, 0);
    EXPECT_LT(px, 1000);
    // 2 pixels off is within the disc's radius of 3; 40 is far beyond the radius and the 4 pixels
    // of tolerance together.
    EXPECT_EQ(FindClickedPoint(d, g, px + 2, py, 4), 2u);
    EXPECT_EQ(FindClickedPoint(d, g, px + 40, py, 4), std::nullopt);
}

// Points and splits are merged by date into one line each. Prices and counts are restated, so the
// grant of 12.00 reads 4.00 and the 100 options exercised read 150.
TEST(GraphAccessibleText, EveryTransactionAndSplitRestated) {
    History h;
    EXPECT_EQ(GraphAccessibleText(BuildGraphData(h.chain, 500)),
              "Grant: Options A, 01/15/1992, 4.00, until 01/15/2002\n"
              "Price 06/01/1992: 6.00\n"
              "Split 01/15/1993: 2 for 1\n"
              "Exercise 03/01/1993: 150 at 10.00\n"
              "Split 07/01/1993: 3 for 2\n"
              "Price 01/01/1994: 24.00\n");
}

TEST(LayoutGraph, ACanvasWithoutSizeIsACalcError) {
    History h;
    const GraphData d = BuildGraphData(h.chain, 500);
    // The plot's units per pixel come from dividing by these sizes, so a width or a height of 0
    // must be refused.
    EXPECT_THROW(LayoutGraph(d, GraphCanvas{0, 500, 10, {}}), CalcError);
    EXPECT_THROW(LayoutGraph(d, GraphCanvas{1000, 0, 10, {}}), CalcError);
}

// Clicks in pixels as drawn, on 1,200 by 440 pixels: x is (day - 990) x 10,
// y is (21 - price) x 20, the tolerance 4 pixels.
TEST(FindClickedPoint, NearestOfWhatIsDrawnWithinAFewPixels) {
    constexpr auto G = TransKind::Grant;
    constexpr auto X = TransKind::Exercise;
    constexpr auto P = TransKind::Price;
    // A grant at 5.00 (its line at y 320 from x 100 to 1100), an exercise at
    // (300, 220), two exercises of different grants 4 pixels apart at (500,
    // 100) and (504, 100), a later grant at 14.00 on day 1050 (600, 140)
    // whose line ends at its final date, day 1070 (x 800), and a price at
    // (900, 60).
    GraphData d = HandMade({{1000, 5, G}, {1020, 10, X}, {1040, 16, X}, {1040.4, 16, X}, {1050, 14, G},
                            {1080, 18, P}});
    // Day 2000 is past the plot's last day, so this grant's line runs to the end of the plot,
    // while the other's stops inside it at day 1070.
    d.points[0].PointFinalDate = 2000;
    d.points[4].PointFinalDate = 1070;
    // Different grants, and 0.4 of a day apart, which is 4 pixels: near enough for both to be
    // within reach of one click.
    d.points[2].PointGrant = 1;
    d.points[3].PointGrant = 2;
    const GraphDrawing g =
        LayoutGraph(d, {1200, 440, 10, [](std::string_view t) { return 6.0 * static_cast<double>(t.size()); }});
    struct Case {
        const char* name;
        double x, y;
        std::optional<std::size_t> expected;
    };
    // An exercise is reached within its radius of 3 plus the tolerance of 4. At y 226 the click is
    // 6 pixels away and hits; at 228 it is 8 away and misses. In the tie at x 502 the lower index
    // wins, since marks are painted from the latest back and the earlier one ends on top.
    const Case cases[] = {
        {"at the dot", 300, 220, 1},
        {"two pixels beside the dot", 302, 220, 1},
        {"a few pixels off the dot's edge", 300, 226, 1},
        {"past the disc and the tolerance", 300, 228, std::nullopt},
        {"sixty pixels above the dot", 300, 160, std::nullopt},
        {"on a grant's line", 1000, 320, 0},
        {"three pixels off the line", 1000, 323, 0},
        {"at the line's height beyond its end", 1150, 320, std::nullopt},
        {"on the later grant's line", 700, 141, 4},
        {"left of the later grant, at its height", 560, 140, std::nullopt},
        {"on a grant's final-date line", 800, 250, 4},
        {"on a price, which has no mark", 901, 61, 5},
        {"between two close points, nearer the left", 501, 100, 2},
        {"between two close points, nearer the right", 503.5, 100, 3},
        {"midway: the one painted over the other, the earlier", 502, 100, 2},
        {"far from everything", 1000, 20, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FindClickedPoint(d, g, c.x, c.y, 4), c.expected) << c.name;
    // With no points there is nothing to hit, wherever the click falls.
    EXPECT_EQ(FindClickedPoint(HandMade({}), LayoutGraph(HandMade({}), {1200, 440, 10, {}}), 300, 220, 4), std::nullopt);
}

// 4 pixels at 96 dots per inch, in proportion above that: 144 gives 6. At 72 the proportion would
// be 3, which is raised to 4.
TEST(ClickTolerancePx, AFewPixelsScaledWithTheScreen) {
    EXPECT_EQ(ClickTolerancePx(96), 4);
    EXPECT_EQ(ClickTolerancePx(192), 8);
    EXPECT_EQ(ClickTolerancePx(144), 6);
    EXPECT_EQ(ClickTolerancePx(72), 4) << "never below four pixels";
}

// The frame is 20 by 4 on a plot of 120 by 22 and is centred on the drop: 60 - 10 = 50. A frame
// that would cross an edge is set one margin inside it, so a left of -5 becomes 10 and a right of
// 125 becomes 90 + 20. One that only touches the edge, at 0, stays.
TEST(MoveDroppedFrame, KeptOffTheEdges) {
    const GraphData d = HandMade({});
    struct Case {
        const char* name;
        double x, y;
        double left, top;
    };
    const Case cases[] = {
        {"centred where it is dropped", 60, 11, 50, 9},
        {"past the left edge", 5, 11, 10, 9},
        {"just touching the left edge", 10, 11, 0, 9},
        {"past the right edge", 115, 11, 90, 9},
        {"past the top", 60, 1, 50, 1},
        {"past the bottom", 60, 21, 50, 17},
        {"past a corner", 0, 22, 10, 17},
    };
    for (const Case& c : cases) {
        const GraphFramePlace p = MoveDroppedFrame(d, c.x, c.y, 20, 4);
        EXPECT_DOUBLE_EQ(p.left, c.left) << c.name;
        EXPECT_DOUBLE_EQ(p.top, c.top) << c.name;
    }
    // It starts at the lower right, one margin from the right edge (120 - 20 - 10) but two from
    // the bottom (22 - 4 - 2).
    const GraphFramePlace start = InitialFramePlace(d, 20, 4);
    EXPECT_DOUBLE_EQ(start.left, 90);
    EXPECT_DOUBLE_EQ(start.top, 16);
}

TEST(ReportGraphFailure, MemoryOrAnythingElse) {
    struct Case {
        const char* name;
        // Throws the failure, so each message is tested with a real exception caught as
        // std::exception.
        std::function<void()> fail;
        const char* text;
        int style;
    };
    // Shared by two cases: running out of memory reads the same whether the system or the graph's
    // own code reports it.
    const char* const memory =
        "There is not sufficient memory available to display the graph.\r\n"
        "Save; then try quitting some other applications to free memory.";
    const Case cases[] = {
        {"the system is out of memory", [] { throw std::bad_alloc(); }, memory, 0},
        {"no room for the window's image",
         [] { throw CalcError(CalcError::Kind::OutOfMemory); }, memory, 0},
        {"a figure overflowed", [] { ThrowOverflow(); }, "Unknown error. Save your work.", 48},
        {"any other failure", [] { throw std::runtime_error("x"); },
         "Unknown error. Save your work.", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        // The answer is set before the failure is reported, because the message asks the prompt
        // for one.
        prompt.Answering(Answer::Ok);
        Session session(prompt);
        try {
            c.fail();
        } catch (const std::exception& e) {
            ReportGraphFailure(session.prompt(), e);
        }
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, c.text);
        EXPECT_EQ(prompt.shown[0].style, c.style);
        EXPECT_EQ(prompt.shown[0].title, "VESTORA");
    }
}

// The table gives every date what the walk over all splits gives, bit for
// bit: on splits in date order (same-date splits and dates between, on and
// beyond them), on splits out of order, and with a split that fails.
TEST(SplitFactorTable, SameAsTheWalkForEveryDate) {
    // The reference: a graph with a single point on the date, whose factor SplitFactorAt works out
    // from the whole list of splits.
    const auto walk = [](const std::vector<GraphSplit>& splits, DateSerial date) {
        GraphData d;
        d.splits = splits;
        GraphPoint p;
        p.PointDate = date;
        d.points.push_back(p);
        return SplitFactorAt(d, 0);
    };
    struct Case {
        const char* name;
        std::vector<GraphSplit> splits;
    };
    const Case cases[] = {
        {"none", {}},
        {"in date order", {{1, 2, 100}, {2, 3, 200}, {3, 7, 200}, {1, 3, 350}, {5, 4, 900}}},
        {"out of order", {{1, 2, 500}, {2, 3, 200}, {3, 7, 700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitFactorTable table(c.splits);
        // Steps of 25 land on each split's date as well as between, before and after them, where
        // an off-by-one in the lookup would show.
        for (DateSerial date = 50; date <= 1000; date += 25)
            for (int pass = 0; pass < 2; ++pass) {
                const float got = table.At(date);
                const float want = walk(c.splits, date);
                // Comparing bits allows no rounding difference. Float products depend on the order
                // of multiplying, so the table has to multiply in the order of the walk.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << date;
            }
    }
    const std::vector<GraphSplit> failing = {{1, 2, 100}, {1, 0, 300}};
    // Building the table must not throw; the split with a new count of 0 shows only when a date
    // needs it. Dates 100 and 300 are on or before that split and fail, while 301 is after both
    // splits and gets 1.
    SplitFactorTable table(failing);
    EXPECT_THROW(table.At(100), CalcError);
    EXPECT_THROW(table.At(300), CalcError);
    EXPECT_EQ(table.At(301), 1.0f);
}

}  // namespace
}  // namespace vestora
