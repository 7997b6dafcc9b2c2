// The Graph window offscreen: the drawing rendered into an image and compared
// with the core's coordinates, the click, the movable frame, the failures and
// the pictures.
#include "windows/graph.h"

// Before Qt, whose "slots" keyword the fixture uses as a name.
#include "support/work_file_fixture.h"

#include "forms/transaction_window.h"
#include "model/captions.h"
#include "model/messages.h"
#include "reports/graph.h"
#include "forms/graph.h"
#include "session.h"
#include "storage/account_file.h"
#include "support/account_builder.h"
#include "support/window_runner.h"
#include "widgets/graph_view.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::Date;
using testing::Money;
using testing::WindowRunner;

// The red and blue bytes are equal, so the value reads the same in BGR and RGB order.
constexpr std::uint32_t kMagenta = 0x800080;

// The core's layout for a view as it stands.
GraphDrawing CoreDrawing(const GraphData& data, const QWidget& view) {
    // Measuring for the view as paint device gives text sizes at its resolution. QFontMetricsF
    // takes a non-const device, hence the cast.
    const QFontMetricsF metrics(view.font(), const_cast<QWidget*>(&view));
    GraphCanvas canvas;
    canvas.widthPx = view.width();
    canvas.heightPx = view.height();
    canvas.textHeightPx = metrics.height();
    // The metrics are captured by value, so the callback stays valid wherever the canvas is
    // copied.
    canvas.textWidthPx = [metrics](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromStdString(std::string(text)));
    };
    return LayoutGraph(data, canvas);
}

// True when a pixel of colour lies within one pixel of (x, y).
bool ColourNear(const QImage& image, double x, double y, std::uint32_t bgr) {
    const QColor want = widgets::GraphColour(bgr);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Rounds to the nearest pixel and looks at the 3 by 3 block around it. For (10.6, 4.2)
            // the centre is (11, 4), so columns 10 to 12 and rows 3 to 5 are searched.
            const QPoint p(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
            // The bounds test comes first, so points near the image's edge never reach pixelColor
            // with a position outside it.
            if (image.rect().contains(p) && image.pixelColor(p) == want) return true;
        }
    return false;
}

// Runs the graph window on a session held by the work file fixture. Tests fill the account, queue
// any prompt answers and file or print steps, and then call Open, whose script acts on the drawn
// window. What the window passes to its two callbacks is collected in browsed and helpTopics in
// the order of the calls.
class GraphWindowTest : public ::testing::Test {
protected:
    GraphWindowTest() : runner(QStringLiteral("Graph")) {}
    // An answer left over means that a message the test counted on never came up, so the check is
    // made for every test when the fixture goes.
    ~GraphWindowTest() override { EXPECT_TRUE(f.prompt.ScriptDone()) << "the prompt's script was not used up"; }

    // A grant at 12.00, a price of 18.00, a 2-for-1 split, an exercise of
    // 100 options sold at 15.00 and a price of 24.00.
    void SmallAccount() {
        // The account gives four points, which the tests address by index: 0 the grant, 1 the
        // price of 1992, 2 the exercise and 3 the price of 1994. The split is drawn as a line and
        // has no point. Adding a transaction here shifts these indexes.
        Transaction grant;
        grant.Kind = TransKind::Grant;
        grant.GrantNo = 1;
        grant.TransDate = grant.GrantDate = Date(1, 15, 1992);
        grant.FinalExerciseDate = Date(1, 15, 2002);
        grant.Quantity = 1000;
        grant.OptionPrice = Money(12);
        grant.Description = "Options A";
        // Each addition must return a positive value. ASSERT leaves this helper at the first
        // failure, so later transactions are not added to a half-built account.
        ASSERT_GT(AddTransaction(f.session, grant), 0);
        ASSERT_GT(f.Price(Date(6, 1, 1992), 18), 0);
        Transaction split;
        split.Kind = TransKind::Split;
        split.TransDate = Date(1, 15, 1993);
        split.SplitBefore = 1;
        split.SplitAfter = 2;
        ASSERT_GT(AddTransaction(f.session, split), 0);
        Transaction exercise;
        exercise.Kind = TransKind::Exercise;
        exercise.GrantNo = 1;
        exercise.TransDate = Date(3, 1, 1993);
        exercise.NumExercised = 100;
        exercise.MarketPrice = Money(15);
        exercise.FairMarketValue = Money(15);
        ASSERT_GT(AddTransaction(f.session, exercise), 0);
        ASSERT_GT(f.Price(Date(1, 1, 1994), 24), 0);
    }

    // Shows the graph; script runs once it is drawn.
    void Open(std::function<void(QDialog&, widgets::GraphView&)> script) {
        // The script is moved into the runner's callback, which plays it while ShowGraph below has
        // the window open. It must therefore be queued before ShowGraph is called.
        runner.Script([script = std::move(script)](QDialog& d) {
            auto* view = d.findChild<widgets::GraphView*>(QStringLiteral("GraphView"));
            ASSERT_NE(view, nullptr);
            auto* frame = d.findChild<QGroupBox*>(QStringLiteral("ButtonFrame"));
            ASSERT_NE(frame, nullptr);
            // Drawn, or closed after a failure.
            EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isVisible() || !d.isVisible(); }, 5000));
            script(d, *view);
        });
        windows::ShowGraph(
            f.session, nullptr, [this](std::int32_t record) { browsed.push_back(record); },
            [this](int topic) { helpTopics.push_back(topic); });
        // If the window never came up, none of the script's checks ran and the test would pass for
        // nothing.
        EXPECT_TRUE(runner.Ran());
    }

    testing::WorkFileFixture f;
    WindowRunner runner;
    std::vector<std::int32_t> browsed;
    std::vector<int> helpTopics;
};

TEST_F(GraphWindowTest, TheDrawingIsTheCoresLayout) {
    SmallAccount();
    Open([&](QDialog& d, widgets::GraphView& view) {
        EXPECT_EQ(d.windowTitle(), "Stock Transactions");
        EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone once drawn";
        // Built a second time from the session, so the window is compared with the core's own
        // result and not with data taken from the view.
        const std::optional<GraphData> data = BuildGraphData(f.session, 600);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->points.size(), 4u);
        const GraphDrawing drawing = CoreDrawing(*data, view);
        // The description may be filled in after the frame appears, so it is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.accessibleDescription().isEmpty(); }, 2000));
        EXPECT_EQ(view.accessibleDescription().toStdString(), GraphAccessibleText(*data));

        // The view is drawn into an image without alpha, so the pixels read below are plain opaque
        // colours that can be compared exactly.
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);

        // The points: the black line joining them ends on each one.
        for (std::size_t i = 0; i < data->points.size(); ++i) {
            SCOPED_TRACE(i);
            // The exercise is covered by its disc, so there the disc's colour is expected in place
            // of the line's black.
            EXPECT_TRUE(ColourNear(image, drawing.ToPixelX(data->PointX(i)), drawing.ToPixelY(data->PointY(i)),
                                   data->points[i].PointKind == TransKind::Exercise ? kMagenta : 0x000000));
        }
        // The exercise's disc in its grant's colour (grant 1: magenta).
        const auto disc = std::find_if(drawing.shapes.begin(), drawing.shapes.end(),
                                       [](const GraphShape& s) { return s.kind == GraphShapeKind::Disc; });
        ASSERT_NE(disc, drawing.shapes.end());
        EXPECT_EQ(disc->colour, kMagenta);
        // Reads a single pixel without tolerance: the disc must be filled at this place and lie
        // above the black line that joins the points.
        EXPECT_EQ(image.pixelColor(QPoint(static_cast<int>(drawing.ToPixelX(disc->x1)),
                                          static_cast<int>(drawing.ToPixelY(disc->y1)))),
                  widgets::GraphColour(kMagenta));
        // The grant's validity line runs at its height to the last date, in its colour.
        const double grantY = drawing.ToPixelY(data->PointY(0));
        const double lastX = drawing.ToPixelX(data->XOf(data->GraphLastDate));
        // Sampled 3 pixels before the last date, so the result doesn't hang on where exactly the
        // line's end is rounded to.
        EXPECT_TRUE(ColourNear(image, lastX - 3, grantY, kMagenta));
        // The split: a dash-dot line at its date from the top margin to the axis.
        const double splitX = drawing.ToPixelX(data->XOf(Date(1, 15, 1993)));
        int black = 0;
        int white = 0;
        // Two pixels are left out at both ends to keep the margin and the axis line out of the
        // count.
        const int top = static_cast<int>(drawing.ToPixelY(data->MarginY)) + 2;
        const int bottom = static_cast<int>(drawing.ToPixelY(data->PlotHeight - data->MarginY)) - 2;
        for (int y = top; y < bottom; ++y) {
            bool dark = false;
            // A row counts as dark if any of three neighbouring pixels is black, which allows for
            // the line being rounded one column to either side.
            for (int dx = -1; dx <= 1; ++dx)
                dark = dark || image.pixelColor(static_cast<int>(std::lround(splitX)) + dx, y) == Qt::black;
            dark ? ++black : ++white;
        }
        // With 400 rows scanned, more than 100 must be dark and more than 50 light. A missing line
        // fails the first check and a solid one the second, while the exact dash pattern stays
        // free.
        EXPECT_GT(black, (bottom - top) / 4) << "the split's line is drawn";
        EXPECT_GT(white, (bottom - top) / 8) << "and broken into dashes";
    });
    // Nothing was clicked, so drawing alone must not open a record.
    EXPECT_TRUE(browsed.empty());
}

TEST_F(GraphWindowTest, TheFrameHoldsBackAndHelpAndIsKeptInsideWhenDropped) {
    SmallAccount();
    Open([&](QDialog& d, widgets::GraphView& view) {
        auto* frame = d.findChild<QGroupBox*>(QStringLiteral("ButtonFrame"));
        EXPECT_TRUE(frame->isEnabled());
        // In a Qt title "&&" shows one ampersand, while a single one would mark a shortcut key.
        EXPECT_EQ(frame->title(), "Drag && Drop");
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("SplitAdjLabel"))->text().toStdString(), CaptionText(42));
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("ClickTransLabel"))->text().toStdString(), CaptionText(49));
        auto* back = d.findChild<QPushButton*>(QStringLiteral("Button0"));
        auto* help = d.findChild<QPushButton*>(QStringLiteral("Button1"));
        EXPECT_EQ(back->text(), "&Back");
        EXPECT_EQ(help->text(), "&Help");
        EXPECT_EQ(back->property("helpTopic").toInt(), 1267);
        EXPECT_EQ(help->property("helpTopic").toInt(), 1262);

        const GraphData& data = *view.data();
        const GraphDrawing& drawing = view.drawing();
        // InitialFramePlace works in plot units, so the frame's pixel size is converted first and
        // the answer is converted back to pixels. One pixel is allowed for rounding.
        const double w = drawing.FromPixelX(frame->width());
        const double h = drawing.FromPixelY(frame->height());
        const GraphFramePlace first = InitialFramePlace(data, w, h);
        EXPECT_NEAR(frame->x(), drawing.ToPixelX(first.left), 1);
        EXPECT_NEAR(frame->y(), drawing.ToPixelY(first.top), 1);

        // Help comes first because Back closes the window.
        QTest::mouseClick(help, Qt::LeftButton);
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    // Exactly one topic arrives, so Back asks for no help. The number handed over is 617, not the
    // 1262 held in the Help button's helpTopic property.
    EXPECT_EQ(helpTopics, std::vector<int>{617});
}

// Presses, moves and releases through the window, as the platform delivers
// them: to the child under the pointer first.
void Drag(QWidget& window, QPoint from, QPoint to) {
    // The native window exists only once the widget has been shown, so this works only from inside
    // a script. Both positions are in the window's coordinates.
    QWindow* w = window.windowHandle();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // The pointer passes a point halfway, so a drag from (100, 50) to (300, 150) moves through
    // (200, 100) and the frame has to follow more than one move event.
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

TEST_F(GraphWindowTest, TheFrameMovesWhereItIsDroppedAndAPressOnItOpensNothing) {
    SmallAccount();
    Open([&](QDialog& d, widgets::GraphView& view) {
        auto* frame = d.findChild<QGroupBox*>(QStringLiteral("ButtonFrame"));
        auto* label = d.findChild<QLabel*>(QStringLiteral("ClickTransLabel"));
        const GraphData& data = *view.data();
        // Pixels are scaled to plot units. A frame 200 pixels wide in a view 1000 wide, on a plot
        // of 10000 units, measures 2000 units.
        const double w = frame->width() * data.PlotWidth / view.width();
        const double h = frame->height() * data.PlotHeight / view.height();
        // Where a frame dragged to stand at a place ends: as the core places it.
        auto expected = [&](QRect dragged) {
            // The centre is taken from a QRectF because QRect rounds to whole pixels: for a
            // rectangle from 0 with a width of 200, QRect gives 99 and QRectF gives 100.
            const QPointF c = QRectF(dragged).center();
            const GraphFramePlace p = MoveDroppedFrame(data, c.x() * data.PlotWidth / view.width(),
                                                       c.y() * data.PlotHeight / view.height(), w, h);
            return QPointF(p.left * view.width() / data.PlotWidth, p.top * view.height() / data.PlotHeight);
        };
        struct Grab {
            const char* name;
            QPoint at;  // in the frame
            QPoint by;
        };
        // The first three grabs cover the places where a press can land: caption, margin and a
        // child label. The last pulls the frame 4000 pixels beyond the corner, so it can pass only
        // if the frame is held inside the view.
        const Grab grabs[] = {
            {"by its caption", QPoint(frame->width() / 2, 3), QPoint(-300, -200)},
            {"by its margin", QPoint(2, frame->height() - 3), QPoint(120, 40)},
            {"by a label", label->geometry().center(), QPoint(-150, 60)},
            {"out past the top left corner", QPoint(frame->width() / 2, 3), QPoint(-4000, -4000)},
        };
        for (const Grab& g : grabs) {
            SCOPED_TRACE(g.name);
            // Read anew for each grab, since every drag starts from where the one before it ended.
            const QRect before = frame->geometry();
            const QPoint from = frame->mapTo(&d, g.at);
            Drag(d, from, from + g.by);
            const QPointF place = expected(before.translated(g.by));
            EXPECT_NEAR(frame->x(), place.x(), 1);
            EXPECT_NEAR(frame->y(), place.y(), 1);
            // Holds after each drop, however far the frame was pulled.
            EXPECT_TRUE(view.rect().contains(frame->geometry()));
        }

        // Dropped with its label over the exercise, then pressed there with
        // each button: the record behind it stays closed, the frame in place.
        const GraphDrawing& drawing = view.drawing();
        const QPoint exercise(static_cast<int>(std::lround(drawing.ToPixelX(data.PointX(2)))),
                              static_cast<int>(std::lround(drawing.ToPixelY(data.PointY(2)))));
        const QPoint labelAt = label->mapTo(&view, label->rect().center());
        // Drag takes window coordinates, so both ends are mapped from the view to the dialog.
        Drag(d, view.mapTo(&d, labelAt), view.mapTo(&d, exercise));
        // The match must be exact. Had the frame been pushed back from an edge, the presses below
        // would miss the label and prove nothing about it.
        ASSERT_EQ(label->mapTo(&view, label->rect().center()), exercise) << "the label lies over the exercise";
        const QPoint placed = frame->pos();
        // Sent through the window, so the platform's own routing picks the child under the
        // pointer. A click sent straight to the view would bypass the label that is meant to catch
        // it.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            QTest::mouseClick(d.windowHandle(), button, {}, view.mapTo(&d, exercise));
        EXPECT_EQ(frame->pos(), placed);
        EXPECT_TRUE(browsed.empty());
        EXPECT_TRUE(d.isVisible());
    });
}

TEST_F(GraphWindowTest, AClickOnAPointBrowsesItAndTheGraphStays) {
    SmallAccount();
    // Copies taken before the window opens. Comparing them at the end shows that browsing from the
    // graph changes neither the account, the selection nor the work file's state.
    const Account account = f.session.account;
    const Selection selection = f.session.selection;
    const WorkFileState work = f.session.work;
    Open([&](QDialog& d, widgets::GraphView& view) {
        const GraphData& data = *view.data();
        const GraphDrawing& drawing = view.drawing();
        auto at = [&](std::size_t i) {
            return QPoint(static_cast<int>(std::lround(drawing.ToPixelX(data.PointX(i)))),
                          static_cast<int>(std::lround(drawing.ToPixelY(data.PointY(i)))));
        };
        // The click distances follow the tolerance, which depends on the screen's resolution. With
        // a tolerance of 3 pixels the third click lands 5 pixels beside the exercise and still
        // counts, while the fourth lands 10 above it and doesn't.
        const int near = static_cast<int>(ClickTolerancePx(view.logicalDpiX()));
        QTest::mouseClick(&view, Qt::LeftButton, {}, at(2));
        // The right button opens a point's record as the left one does, as long as it isn't
        // dragged.
        QTest::mouseClick(&view, Qt::RightButton, {}, at(1));
        // A few pixels beside the disc; then too far above it.
        QTest::mouseClick(&view, Qt::LeftButton, {}, at(2) + QPoint(2 + near, 0));
        QTest::mouseClick(&view, Qt::LeftButton, {}, at(2) - QPoint(0, 4 + 2 * near));
        // Far from every point and every line.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(at(2).x() + 40, 4));
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(view.data(), nullptr) << "still drawn";
        // Of the five clicks three hit, and their records must arrive in the order of the clicks.
        EXPECT_EQ(browsed, (std::vector<std::int32_t>{data.points[2].PointRecord, data.points[1].PointRecord,
                                                      data.points[2].PointRecord}));
    });
    EXPECT_TRUE(testing::SameAccount(f.session.account, account));
    EXPECT_TRUE(testing::SameSelection(f.session.selection, selection));
    EXPECT_TRUE(testing::SameWorkState(f.session.work, work));
}

// Checks that the view shows exactly this part of the plot: the origin gives the top left corner,
// and units per pixel times the view's size gives the extent. At 5 units per pixel a view 1000
// pixels wide shows 5000 units. The cast is needed because drawing() is not const.
void ExpectShows(const widgets::GraphView& view, const GraphSpan& span) {
    const GraphDrawing& g = const_cast<widgets::GraphView&>(view).drawing();
    EXPECT_NEAR(g.originX, span.left, 1e-6);
    EXPECT_NEAR(g.originY, span.top, 1e-6);
    EXPECT_NEAR(g.unitsPerPxX * view.width(), span.Width(), 1e-6);
    EXPECT_NEAR(g.unitsPerPxY * view.height(), span.Height(), 1e-6);
}

TEST_F(GraphWindowTest, TheWheelAndARectangleZoomAndEscapeOrFullViewGoBack) {
    SmallAccount();
    Open([&](QDialog& d, widgets::GraphView& view) {
        auto* fullView = d.findChild<QPushButton*>(QStringLiteral("FullView"));
        ASSERT_NE(fullView, nullptr);
        EXPECT_EQ(fullView->text(), "&Full View");
        EXPECT_FALSE(fullView->isEnabled());
        const GraphData& data = *view.data();
        // A copy, not a reference: the view's own drawing changes with each zoom, while the
        // expected spans below are worked out from the unzoomed positions.
        const GraphDrawing full = view.drawing();
        // Reads the view's drawing at each call, so the same point gives its new place after a
        // zoom.
        auto pixelOf = [&](std::size_t i) {
            const GraphDrawing& g = view.drawing();
            return QPointF(g.ToPixelX(data.PointX(i)), g.ToPixelY(data.PointY(i)));
        };

        // A notch of the wheel over the exercise, which stays under the pointer.
        const QPointF at = pixelOf(2);
        // Qt counts wheel angles in eighths of a degree, so 120 is 15 degrees, the usual single
        // notch. It matches the one step passed to ZoomAt below.
        QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        EXPECT_TRUE(view.zoomed());
        EXPECT_TRUE(fullView->isEnabled());
        ExpectShows(view, ZoomAt(data, FullSpan(data), full.FromPixelX(at.x()), full.FromPixelY(at.y()), 1));
        // The plot position under the pointer must stay there while the scale changes. Half a
        // pixel is left for rounding.
        EXPECT_NEAR(pixelOf(2).x(), at.x(), 0.5);
        EXPECT_NEAR(pixelOf(2).y(), at.y(), 0.5);
        // A click opens what lies under it as zoomed.
        QTest::mouseClick(&view, Qt::LeftButton, {}, pixelOf(2).toPoint());
        EXPECT_EQ(browsed, std::vector<std::int32_t>{data.points[2].PointRecord});

        // Escape goes back to the whole plot; the window stays.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(view.zoomed());
        EXPECT_FALSE(fullView->isEnabled());
        EXPECT_TRUE(d.isVisible());
        ExpectShows(view, FullSpan(data));

        // A rectangle dragged with the right button.
        const QPoint from(view.width() / 4, view.height() / 4);
        const QPoint to(view.width() / 2, view.height() / 2);
        QWindow* w = d.windowHandle();
        // The press, moves and release go through the window, so the rectangle is drawn with the
        // same events as a real drag.
        QTest::mousePress(w, Qt::RightButton, {}, view.mapTo(&d, from));
        QTest::mouseMove(w, view.mapTo(&d, (from + to) / 2));
        QTest::mouseMove(w, view.mapTo(&d, to));
        QTest::mouseRelease(w, Qt::RightButton, {}, view.mapTo(&d, to));
        // The drag began in the full view, so its corners are converted with the unzoomed copy.
        ExpectShows(view, ZoomToRectangle(data, full.FromPixelX(from.x()), full.FromPixelY(from.y()),
                                          full.FromPixelX(to.x()), full.FromPixelY(to.y())));
        // The one record is still that of the click made while zoomed. A right button that is
        // released after a drag must not count as a click on a point.
        EXPECT_TRUE(browsed.size() == 1) << "a rectangle opens nothing";

        QTest::mouseClick(fullView, Qt::LeftButton);
        EXPECT_FALSE(view.zoomed());
        ExpectShows(view, FullSpan(data));
        // In the whole plot Escape closes the window.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
}

TEST_F(GraphWindowTest, ResizingLaysTheDrawingOutAgainAndKeepsTheFrameInside) {
    SmallAccount();
    Open([&](QDialog& d, widgets::GraphView& view) {
        auto* frame = d.findChild<QGroupBox*>(QStringLiteral("ButtonFrame"));
        const double before = view.drawing().unitsPerPxX;
        // The window opens maximized, and that state has to be dropped before a size of its own
        // can take hold.
        d.setWindowState(Qt::WindowNoState);
        d.resize(700, 520);
        // Delivers the pending resize events, so the view has its new size before the scale is
        // read.
        QApplication::processEvents();
        // Units per pixel depend on the view's width, so an unchanged value would mean that the
        // old layout was kept.
        EXPECT_NE(view.drawing().unitsPerPxX, before) << "laid out for the new size";
        EXPECT_NE(view.data(), nullptr);
        EXPECT_TRUE(view.rect().contains(frame->geometry())) << "the frame stays on the drawing";
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const GraphData& data = *view.data();
        // The expected position comes from a layout made here for the new size, not from the
        // view's own drawing. The last point is looked for in black.
        const GraphDrawing drawing = CoreDrawing(data, view);
        EXPECT_TRUE(ColourNear(image, drawing.ToPixelX(data.PointX(3)), drawing.ToPixelY(data.PointY(3)), 0));
    });
}

TEST_F(GraphWindowTest, TheHourglassShowsUntilDrawn) {
    SmallAccount();
    // Stays empty if no override cursor was set, and an empty optional never equals WaitCursor, so
    // a missing hourglass fails the test.
    std::optional<Qt::CursorShape> whileLoading;
    // The hook has to be set before Open, because it reads the cursor at a moment that is over
    // when the script starts.
    runner.beforeShow = [&](QDialog&) {
        if (QApplication::overrideCursor()) whileLoading = QApplication::overrideCursor()->shape();
    };
    // The script starts only when the drawing is done, and by then the override cursor must have
    // been taken off again.
    Open([&](QDialog&, widgets::GraphView&) { EXPECT_EQ(QApplication::overrideCursor(), nullptr); });
    EXPECT_EQ(whileLoading, Qt::WaitCursor);
}

TEST_F(GraphWindowTest, NoPointOrNoPriceStillDrawsTheAxes) {
    // Only a tax record and a grant at 0.00: nothing to scale the prices by.
    f.Tax(Date(1, 1, 1995));
    Open([&](QDialog& d, widgets::GraphView& view) {
        ASSERT_NE(view.data(), nullptr);
        // The top price is 1 and not 0, so prices can still be divided by it when the scale is
        // worked out.
        EXPECT_EQ(view.data()->GraphMaxPrice, Money(1));
        EXPECT_EQ(view.data()->Days, 365);
        EXPECT_TRUE(d.isVisible());
        // A click in the middle of a plot without points must find nothing and open no record.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() / 2, view.height() / 2));
    });
    EXPECT_TRUE(browsed.empty());
}

TEST_F(GraphWindowTest, AFailureWhileBuildingIsReportedAndClosesTheWindow) {
    // A price so high that restating it for a reverse split overflows.
    ASSERT_GT(f.Price(Date(1, 1, 1995), 9e11), 0);
    Transaction split;
    // 10000 shares become 1, so restating the earlier price multiplies it by 10000: 9e11 becomes
    // 9e15.
    split.Kind = TransKind::Split;
    split.TransDate = Date(1, 1, 1996);
    split.SplitBefore = 10000;
    split.SplitAfter = 1;
    // The split itself must be accepted, so the failure can arise only when the graph is built.
    ASSERT_GT(AddTransaction(f.session, split), 0);
    // Queued before Open, because the message comes up while the window is still opening.
    f.prompt.Answering(Answer::Ok);
    Open([&](QDialog& d, widgets::GraphView&) {
        // Open's wait ended because the window had closed, not because the frame appeared. The
        // hourglass must be gone on this path too.
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    });
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, MessageText(41));
    EXPECT_EQ(f.prompt.shown[0].style, 48);
}

// Reads the whole file as bytes, without line end conversion. A file that can't be opened gives an
// empty string, so a search in it simply finds nothing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(GraphWindowTest, ThePictureIsSavedAsPngOrSvgAndPrinted) {
    SmallAccount();
    const std::string png = f.dir / "graph.png";
    const std::string svg = f.dir / "graph.svg";
    const std::string pdf = f.dir / "graph.pdf";
    // One step is used for each of the four clicks on Save Picture, in this order: a name without
    // extension, an SVG name, a cancelled dialog, and a folder that doesn't exist.
    runner.fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, f.dir / "graph"); });
    runner.fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, svg); });
    runner.fileSteps.push_back([&](QFileDialog& d) { d.reject(); });
    runner.fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, f.dir / "missing/graph.png"); });
    // Sends the print job to a PDF file, so the test needs no printer and can check that the
    // output exists.
    runner.printSteps.push_back([&](QPrintDialog& d) {
        d.printer()->setOutputFormat(QPrinter::PdfFormat);
        d.printer()->setOutputFileName(QString::fromStdString(pdf));
        return int(QDialog::Accepted);
    });
    // A single answer is enough, since only the save into the missing folder brings up a message.
    // The cancelled dialog must pass in silence.
    f.prompt.Answering(Answer::Ok);
    QSize viewSize;
    Open([&](QDialog& d, widgets::GraphView& view) {
        // Kept for after the window has closed, when the view can no longer be asked for its size.
        viewSize = view.size();
        auto* save = d.findChild<QPushButton*>(QStringLiteral("SavePicture"));
        ASSERT_NE(save, nullptr);
        for (int i = 0; i < 4; ++i) QTest::mouseClick(save, Qt::LeftButton);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("PrintGraph")), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
    });
    // The name was typed as "graph", so finding the picture under graph.png shows that the
    // extension was added.
    const QImage image(QString::fromStdString(png));
    EXPECT_FALSE(image.isNull()) << "saved as PNG when no extension is typed";
    EXPECT_EQ(image.size(), viewSize * image.devicePixelRatio());
    EXPECT_NE(ReadText(svg).find("<svg"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    ASSERT_EQ(f.prompt.shown.size(), 1u) << "the file that could not be made";
    // The path is put together first, as / binds tighter than +, and is then appended to the
    // message text.
    EXPECT_EQ(f.prompt.shown[0].text, MessageText(22) + "\r\n" + f.dir / "missing/graph.png");
}

// Save Picture onto a file that exists asks message 19 first, whatever the
// file: Cancel writes nothing, OK replaces it.
TEST_F(GraphWindowTest, SavePictureAsksBeforeReplacingAnExistingFile) {
    SmallAccount();
    const std::string target = f.dir / "victim.kvt";
    { std::ofstream(target) << "kept"; }
    runner.fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, target); });
    runner.fileSteps.push_back([&](QFileDialog& d) { WindowRunner::TypeName(d, target); });
    // The answers are used in this order, so the first save is refused and the second goes
    // through.
    f.prompt.Answering(Answer::Cancel).Answering(Answer::Ok);
    std::string afterCancel;
    Open([&](QDialog& d, widgets::GraphView&) {
        auto* save = d.findChild<QPushButton*>(QStringLiteral("SavePicture"));
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
        // Must be read between the two clicks, since the second one overwrites the file.
        afterCancel = ReadText(target);
        QTest::mouseClick(save, Qt::LeftButton);
    });
    EXPECT_EQ(afterCancel, "kept");
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    // Both questions name the file, so the refusal doesn't stop the second save from asking again.
    for (const auto& shown : f.prompt.shown) EXPECT_EQ(shown.text, MessageText(19) + target);
    EXPECT_NE(ReadText(target), "kept") << "OK replaces it";
}

TEST_F(GraphWindowTest, AnImageThatCannotBeAllocatedIsReportedAsLackOfMemory) {
    SmallAccount();
    const std::optional<GraphData> data = BuildGraphData(f.session, 600);
    ASSERT_TRUE(data);
    // The view stands alone here, without the graph window, so the failure reaches the test's own
    // callback and no message box comes up by itself.
    widgets::GraphView view;
    // Far more pixels than an image may hold.
    view.resize(16000000, 16000000);
    // 16000000 is still under Qt's widget size limit of 16777215, so the size is accepted. An
    // image that large would have 2.56e14 pixels, or about 1e15 bytes at 4 bytes each.
    view.SetData(*data);
    std::optional<CalcError::Kind> failure;
    // Must be set before render, as the failure arises while painting. Any error that isn't a
    // CalcError is recorded as Other, which makes the check below fail instead of passing
    // unnoticed.
    view.onFailure = [&](const std::exception& error) {
        const auto* calc = dynamic_cast<const CalcError*>(&error);
        failure = calc ? calc->kind() : CalcError::Kind::Other;
    };
    // The target is only 64 by 64 pixels, so it can't be the allocation that fails. Rendering into
    // it just makes the view paint.
    QImage small(64, 64, QImage::Format_RGB32);
    view.render(&small, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // An optional that was never filled is unequal too, so this also fails when no error was
    // reported.
    EXPECT_EQ(failure, CalcError::Kind::OutOfMemory);
    // What the window then shows for it: message 38, OK only, no icon.
    f.prompt.Answering(Answer::Ok);
    ReportGraphFailure(f.session.prompt(), CalcError(*failure));
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, MessageText(38));
    EXPECT_EQ(f.prompt.shown[0].style, 0);
}

}  // namespace
}  // namespace vestora
