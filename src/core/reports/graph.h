// The figures of the transaction graph: the points and splits read from the
// work file, prices restated for every split, the plot's scale, and every
// line, disc and text of the drawing with its place and colour, plus the hit
// test of a click and the placing of the dragged button frame. The window
// only paints what LayoutGraph returns.
//
// Drawing coordinates run from (0, 0) at the top left to (PlotWidth,
// PlotHeight) at the bottom right of the window's inner area, whatever its
// size in pixels: x counts days, y counts money downward. A date d lies at
// x = d - GraphFirstDate + MarginX, a price p at y = PlotHeight - MarginY - p.
#pragma once

#include "model/account.h"
#include "calc/split_products.h"
#include "model/values.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

class Prompt;
class Session;

// One drawn transaction: a grant, an exercise or a recorded price.
struct GraphPoint {
    FixedText PointText;
    std::int16_t PointGrant = 0;
    DateSerial PointFinalDate = 0;  // a grant's final exercise date
    DateSerial PointDate = 0;       // a grant's grant date, else the record's date
    std::int16_t PointKind = 0;     // 4, 5 or 6
    std::int32_t PointRecord = 0;   // the work-file record number
    Currency PointPrice;            // restated for every split on or after PointDate
    std::int32_t PointCount = 0;    // an exercise's options exercised, else 0
    float SpareBefore = 0;
    float SpareAfter = 0;
};

struct GraphSplit {
    float SplitOld = 0;
    float SplitNew = 0;
    DateSerial SplitDate = 0;
};

// A stored record with the number it has in the work file.
struct ChainRecord {
    std::int32_t recNo = 0;
    StoredTransaction record;
};

struct GraphData {
    std::vector<GraphPoint> points;  // in date order (index 0 is the earliest)
    std::vector<GraphSplit> splits;  // in date order
    DateSerial GraphFirstDate = 0;
    DateSerial GraphLastDate = 0;
    // The largest restated price; an account whose prices are all 0 is drawn
    // with a price axis up to 1.00, so that the scale never collapses.
    Currency GraphMaxPrice;
    std::int32_t Days = 365;  // GraphLastDate - GraphFirstDate, or 365 when that is 0
    float MarginX = 0;
    float MarginY = 0;
    float PlotHeight = 0;
    float PlotWidth = 0;
    // The plot's first tolerance of a click, in drawing units on both axes;
    // clicks are now measured in pixels as drawn (FindClickedPoint).
    float HitTolerance = 0;

    double XOf(DateSerial date) const { return date - GraphFirstDate + MarginX; }
    // The y of a price, kept to four decimals as the hit test compares it.
    double YOf(Currency price) const;
    double PointX(std::size_t i) const { return XOf(points[i].PointDate); }
    double PointY(std::size_t i) const { return YOf(points[i].PointPrice); }
};

// The product of SplitOld / SplitNew over the splits dated on or after point
// i's date (0-based), in single precision; 1 when there are none.
float SplitFactorAt(const GraphData& data, std::size_t i);

// The same factors for many dates: each date gives what SplitFactorAt gives
// for a point of that date, bit for bit, CalcError included. Splits in date
// order make the splits on or after a date a tail of the list, whose product
// calc::SplitRunProducts takes once, in the walk's order and steps; splits out
// of order are walked for every date. The splits must outlive the table.
class SplitFactorTable {
public:
    explicit SplitFactorTable(std::span<const GraphSplit> splits);
    float At(DateSerial date);

private:
    std::span<const GraphSplit> splits_;
    bool ordered_;
    calc::SplitRunProducts products_;  // of the splits in date order only
};

// The points and splits of the chain (in date order), the restated prices and
// the plot values. loadedHeightPx is the window's inner height in pixels when
// it is loaded, before it is maximised; HitTolerance depends on it. Throws
// CalcError when a figure overflows or loadedHeightPx is not above 0.
GraphData BuildGraphData(std::span<const ChainRecord> chain, double loadedHeightPx);

// The same from the open account's work file's chain (ForEachChainRecord);
// nullopt when no work file is open or reading it failed (the disk error has
// been shown by then).
std::optional<GraphData> BuildGraphData(Session& session, double loadedHeightPx);

// ---- Colours --------------------------------------------------------------------

// The standard 16-colour palette (0 black ... 15 white) as 0x00BBGGRR values.
std::uint32_t PaletteColour(int index);
// Grant g and its exercises are drawn in palette colour (g + 4) mod 15.
int GrantColourIndex(int g);
std::uint32_t GrantColour(int g);

inline constexpr std::uint32_t kGraphBlack = 0x000000;

// ---- The drawing ------------------------------------------------------------------

// What the window tells the layout of its inner area and its font.
struct GraphCanvas {
    double widthPx = 0;
    double heightPx = 0;
    double textHeightPx = 0;
    std::function<double(std::string_view)> textWidthPx;
};

// The part of the plot a window shows, in drawing units: the whole plot, or a
// span of dates and prices the person zoomed into.
struct GraphSpan {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

enum class GraphShapeKind { Line, Disc, Text };
enum class GraphLineStyle { Solid, DashDot };

// One thing to paint, in drawing coordinates. A line runs from (x1, y1) to
// (x2, y2); a disc is filled, centred on (x1, y1), radiusPx pixels wide
// whatever the scale; a text starts with its top left corner at (x1, y1).
struct GraphShape {
    GraphShapeKind kind = GraphShapeKind::Line;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double radiusPx = 0;
    std::uint32_t colour = kGraphBlack;
    GraphLineStyle style = GraphLineStyle::Solid;
    std::string text;
    int point = -1;  // the point a mark or label belongs to; -1 for axes and splits
};

// Where a mark can be clicked, in pixels as drawn: a segment of a grant's
// lines, or an exercise's disc (x1 == x2, y1 == y2) radiusPx wide. Single
// precision is plenty for pixels, and the large accounts' targets are many.
struct GraphTarget {
    std::int32_t point = 0;
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    float radiusPx = 0;
};

struct GraphDrawing {
    std::vector<GraphShape> shapes;    // to be painted in this order
    std::vector<GraphTarget> targets;  // in the order their shapes are painted
    double originX = 0;                // the drawing units at the top left pixel
    double originY = 0;
    double unitsPerPxX = 0;
    double unitsPerPxY = 0;
    // In a zoomed view the shapes from the first after the axes on are
    // clipped to the area right of and above the axes (in drawing units).
    std::size_t axisShapes = 0;
    bool clipped = false;
    GraphSpan clip;

    double ToPixelX(double x) const { return (x - originX) / unitsPerPxX; }
    double ToPixelY(double y) const { return (y - originY) / unitsPerPxY; }
    double FromPixelX(double px) const { return originX + px * unitsPerPxX; }
    double FromPixelY(double py) const { return originY + py * unitsPerPxY; }
};

inline constexpr double kExerciseRadiusPx = 3;

// The axes with their ticks and labels, the black line joining the points
// from the latest to the earliest, then each point's mark and label, then the
// splits. Exercises of one day stack upward, and a label that would pass the
// right margin is moved left of it. What the screen cannot show is left out:
// a text that would overlap one kept before it (the axes' labels first, then
// the grants', the splits' and the exercises' from the latest), and the
// joining line's vertices that fall in one column of pixels, beyond the first,
// the last, the highest and the lowest. Every point stays clickable. The span
// is the part of the plot shown; by default the whole plot. Throws CalcError
// for a canvas without width or height.
GraphDrawing LayoutGraph(const GraphData& data, const GraphCanvas& canvas);
GraphDrawing LayoutGraph(const GraphData& data, const GraphCanvas& canvas, const GraphSpan& span);

// Every drawn transaction as a line of text, in date order, with its date and
// its price and count restated for every split, and every split: what a screen
// reader gives for the graph, labels left out or not.
std::string GraphAccessibleText(const GraphData& data);

// ---- Zooming --------------------------------------------------------------------

GraphSpan FullSpan(const GraphData& data);
bool IsFullSpan(const GraphData& data, const GraphSpan& span);

// The narrowest span a zoom reaches: two days by ten cents.
inline constexpr double kMinZoomDays = 2;
inline constexpr double kMinZoomPrice = 0.10;
// One notch of the mouse wheel zooms in or out by this factor.
inline constexpr double kZoomStep = 1.25;

// The span after steps notches of the wheel at (x, y) (in, when positive):
// the point under the pointer stays where it is, the span stays within the
// plot, and zooming out past the whole plot gives the whole plot.
GraphSpan ZoomAt(const GraphData& data, const GraphSpan& span, double x, double y, double steps);
// The span that shows the rectangle from (x1, y1) to (x2, y2), given in
// either order, between the axes and the far margins.
GraphSpan ZoomToRectangle(const GraphData& data, double x1, double y1, double x2, double y2);
// A press of the zoom button released this far from where it was pressed
// (in pixels) drags a rectangle; nearer, it is a click.
bool IsZoomRectangle(double dxPx, double dyPx, double dragDistancePx);

// ---- Clicks and the button frame -----------------------------------------------

// How near a click must come to what is drawn: four pixels on a screen of 96
// dots per inch, more on a finer one.
double ClickTolerancePx(double dotsPerInch);

// The point a click at (xPx, yPx) opens, or nullopt when it opens nothing: of
// everything drawn within tolerancePx (a disc counting from its edge, a
// recorded price, which has no mark, at its place on the line), the nearest;
// of two as near, the one painted over the other.
std::optional<std::size_t> FindClickedPoint(const GraphData& data, const GraphDrawing& drawing, double xPx,
                                            double yPx, double tolerancePx);

struct GraphFramePlace {
    double left = 0;
    double top = 0;
};

// Where the button frame, w wide and h high in drawing units, first stands:
// near the bottom right corner.
GraphFramePlace InitialFramePlace(const GraphData& data, double w, double h);
// Where the frame goes when dropped at (x, y): centred there, but kept off the
// edges by a margin when it would reach past them.
GraphFramePlace MoveDroppedFrame(const GraphData& data, double x, double y, double w, double h);

}  // namespace vestora
