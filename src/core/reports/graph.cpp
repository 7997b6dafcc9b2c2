/*
 * Builds the price graph from the transaction chain, lays it out as shapes and finds the
 * transaction under a click. GraphBuilder collects points and splits in date order; its Finish
 * restates prices for the splits and then derives the margins, plot size and click tolerance. The
 * resulting GraphData measures across in days and down in currency, with y growing downwards.
 * LayoutGraph and FindClickedPoint both work from it in those units, and pixels enter only through
 * scale factors. SplitFactorTable supplies the split factor both to the prices and to the exercise
 * labels.
 */
#include "reports/graph.h"

#include "storage/account_file.h"
#include "reports/report_support.h"
#include "calc/calc_support.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "prompt.h"
#include "session.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace vestora {

namespace {

// PaletteColour checks the range before it reads this table; GrantColourIndex yields 0 to 14, so
// the last entry is not used for a grant.
constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Builds the shapes of one drawing; the scale turns pixel sizes into units.
class Layout {
public:
    // Keeps references to data and canvas, so both must outlive the layout. The negated test
    // rejects NaN as well as 0 and negative sizes. A plot 1080 units wide on 540 pixels gives 2
    // units per pixel.
    Layout(const GraphData& data, const GraphCanvas& canvas) : d_(data), canvas_(canvas), factors_(data.splits) {
        if (!(canvas.widthPx > 0) || !(canvas.heightPx > 0)) ThrowDivisionByZero();
        out_.unitsPerPxX = d_.PlotWidth / canvas.widthPx;
        out_.unitsPerPxY = d_.PlotHeight / canvas.heightPx;
        axisY_ = static_cast<double>(d_.PlotHeight) - d_.MarginY;
    }

    // The shapes are stored in the order they are made: axes, then points, then splits. The
    // drawing is moved out, so a layout runs once.
    GraphDrawing Run() {
        Axes();
        Points();
        Splits();
        return std::move(out_);
    }

private:
    // Without a measuring function each width is 0, and the tests that keep labels apart or inside
    // the margin treat labels as having no width.
    double TextWidth(std::string_view text) const {
        return canvas_.textWidthPx ? canvas_.textWidthPx(text) * out_.unitsPerPxX : 0;
    }

    // A point of -1 marks a shape that belongs to no transaction, such as an axis.
    void Line(double x1, double y1, double x2, double y2, std::uint32_t colour = kGraphBlack,
              int point = -1, GraphLineStyle style = GraphLineStyle::Solid) {
        GraphShape s;
        s.kind = GraphShapeKind::Line;
        s.x1 = x1;
        s.y1 = y1;
        s.x2 = x2;
        s.y2 = y2;
        s.colour = colour;
        s.style = style;
        s.point = point;
        out_.shapes.push_back(std::move(s));
    }

    void Text(double x, double y, std::string text, std::uint32_t colour = kGraphBlack,
              int point = -1) {
        GraphShape s;
        s.kind = GraphShapeKind::Text;
        s.x1 = x;
        s.y1 = y;
        s.text = std::move(text);
        s.colour = colour;
        s.point = point;
        out_.shapes.push_back(std::move(s));
    }

    void Disc(double x, double y, std::uint32_t colour, int point) {
        GraphShape s;
        s.kind = GraphShapeKind::Disc;
        s.x1 = x;
        s.y1 = y;
        // The radius stays in pixels while the centre is in graph units, so the disc keeps its
        // size whatever the scale.
        s.radiusPx = kExerciseRadiusPx;
        s.colour = colour;
        s.point = point;
        out_.shapes.push_back(std::move(s));
    }

    void Axes() {
        const double marginX = d_.MarginX;
        const double marginY = d_.MarginY;
        Line(marginX, 0, marginX, d_.PlotHeight);
        Line(0, axisY_, static_cast<double>(d_.PlotWidth) + marginX, axisY_);

        // A tenth of the highest price, since the plot height is that price plus two margins. With
        // a highest price of 50 the margin is 3 and the height 56. At k = 7 the tick lies at 7 * 5
        // + 3 = 38 and is labelled 50 / 10 * 3 = 15, which is where YOf puts a price of 15.
        const float step = (d_.PlotHeight - 2 * d_.MarginY) / 10;
        for (int k = 10; k >= 0; --k) {
            const double y = static_cast<double>(k * step) + marginY;
            Line(marginX, y, marginX / 2, y);
            Text(0.1 * marginX, y,
                 k == 10 ? std::string("0")
                         : FormatAmount(d_.GraphMaxPrice.ToDouble() / 10 * (10 - k)));
        }

        const int firstYear = YMDFromDateSerial(d_.GraphFirstDate).year;
        // A first year that starts just before January 1 would print its
        // label over the next year's: the next label then stands alone.
        std::string firstLabel = std::to_string(firstYear);
        // Years stop at 9999 here and in the loop below. The 0 is not used as a date, because
        // crowded tests the year first.
        const DateSerial nextJan1 = firstYear < 9999 ? DateSerialFromYMD(firstYear + 1, 1, 1) : 0;
        const bool crowded = firstYear < 9999 && nextJan1 <= d_.GraphLastDate &&
                             marginX + TextWidth(firstLabel) > d_.XOf(nextJan1);
        if (!crowded) Text(marginX, axisY_, std::move(firstLabel));
        for (int year = firstYear + 1; year <= 9999; ++year) {
            const DateSerial jan1 = DateSerialFromYMD(year, 1, 1);
            if (jan1 > d_.GraphLastDate) break;
            const double x = d_.XOf(jan1);
            Line(x, axisY_, x, axisY_ + 0.4 * marginY);
            Text(x, axisY_, std::to_string(year));
        }
    }

    // Runs from the last point to the first, joining each to the one before it. The loop ends at
    // point 1, which leaves point 0 to be marked separately; an empty graph draws nothing. Mark
    // relies on this order when it stacks exercises of one day.
    void Points() {
        const std::size_t n = d_.points.size();
        for (std::size_t i = n; i-- > 1;) {
            Line(d_.PointX(i), d_.PointY(i), d_.PointX(i - 1), d_.PointY(i - 1), kGraphBlack,
                 static_cast<int>(i));
            Mark(i);
        }
        if (n > 0) Mark(0);
    }

    // Price records get no mark of their own and show only as bends in the line.
    void Mark(std::size_t i) {
        const GraphPoint& p = d_.points[i];
        const int point = static_cast<int>(i);
        const double right = static_cast<double>(d_.PlotWidth) - d_.MarginX;
        if (p.PointKind == TransKind::Grant) {
            const std::uint32_t c = GrantColour(p.PointGrant);
            const double x = d_.PointX(i);
            const double y = d_.PointY(i);
            // A grant still open at the graph's last date gets a line to that date. One that ends
            // earlier gets a line to its final exercise date and an upright there.
            if (p.PointFinalDate >= d_.GraphLastDate) {
                Line(x, y, d_.XOf(d_.GraphLastDate), y, c, point);
            } else {
                const double fx = d_.XOf(p.PointFinalDate);
                Line(fx, d_.MarginY, fx, axisY_, c, point);
                Line(x, y, fx, y, c, point);
            }
            std::string label = "Grant: " + p.PointText.Shown();
            const double w = TextWidth(label);
            double tx = x + d_.MarginX;
            // A label that would pass the right margin is moved left until it ends two margins
            // before the plot's edge.
            if (tx + w > right) tx = static_cast<double>(d_.PlotWidth) - w - 2.0 * d_.MarginX;
            Text(tx, y, std::move(label), c, point);
        } else if (p.PointKind == TransKind::Exercise) {
            const std::uint32_t c = GrantColour(p.PointGrant);
            // The count is restated as shares after the splits from that date on. The factor
            // scales prices, so counts are divided by it: 100 options exercised before a 1-to-2
            // split have factor 0.5 and are labelled 200.
            const float factor = factors_.At(p.PointDate);
            if (factor == 0) ThrowDivisionByZero();
            std::string label =
                PlainNumber(calc::ToSingle(static_cast<double>(p.PointCount) / factor));
            const double x = d_.PointX(i);
            double y = d_.PointY(i);
            // Exercises on one date are stacked, each a text height plus 2 pixels above the one
            // drawn before it. With a text height of 13 and 0.1 units per pixel the step is 1.5
            // units.
            if (lastExercise_ && lastExercise_->date == p.PointDate)
                y = lastExercise_->y - (canvas_.textHeightPx + 2) * out_.unitsPerPxY;
            Disc(x, y, c, point);
            const double w = TextWidth(label);
            Text(x + w > right ? x - w : x, y, std::move(label), c, point);
            lastExercise_ = DrawnExercise{p.PointDate, y};
        }
    }

    // Draws an upright at each split with the old share number left of it and the new one at its
    // right, one margin above the time axis. The 1.3 widths leave a gap between the old number and
    // the line.
    void Splits() {
        const double labelY = static_cast<double>(d_.PlotHeight) - 2.0 * d_.MarginY;
        for (const GraphSplit& s : d_.splits) {
            const double x = d_.XOf(s.SplitDate);
            Line(x, d_.MarginY, x, axisY_, kGraphBlack, -1, GraphLineStyle::DashDot);
            std::string before = PlainNumber(s.SplitOld);
            const double w = TextWidth(before);
            Text(x - 1.3 * w, labelY, std::move(before));
            Text(x, labelY, PlainNumber(s.SplitNew));
        }
    }

    struct DrawnExercise {
        DateSerial date;
        double y;
    };

    const GraphData& d_;
    const GraphCanvas& canvas_;
    SplitFactorTable factors_;
    GraphDrawing out_;
    double axisY_ = 0;
    std::optional<DrawnExercise> lastExercise_;
};

}  // namespace

// Price 0 falls on the time axis and the highest price one margin below the top. The result passes
// through Currency, as the height of a click does in FindClickedPoint, so both are rounded alike.
double GraphData::YOf(Currency price) const {
    return Currency::FromDouble(static_cast<double>(PlotHeight) - price.ToDouble() - MarginY)
        .ToDouble();
}

namespace {

// The walk itself: every split dated on or after date, in list order.
float WalkSplitFactor(std::span<const GraphSplit> splits, DateSerial date) {
    // Splits of 1 to 2 and then 2 to 3 give 1/2 * 2/3 = 1/3 for a date before both, and 2/3 for a
    // date between them. With no split left the factor stays 1.
    float factor = 1;
    for (const GraphSplit& s : splits)
        if (s.SplitDate >= date) factor = calc::ScaleSingle(factor, s.SplitOld, s.SplitNew);
    return factor;
}

// A NaN date compares false with everything and could pass for sorted, so it is ruled out first.
// Splits on the same date count as ordered.
bool SplitsInDateOrder(std::span<const GraphSplit> splits) {
    return std::none_of(splits.begin(), splits.end(),
                        [](const GraphSplit& s) { return std::isnan(s.SplitDate); }) &&
           std::is_sorted(splits.begin(), splits.end(), [](const GraphSplit& a, const GraphSplit& b) {
               return a.SplitDate < b.SplitDate;
           });
}

// The two lists run in parallel: the same index in both belongs to the same split.
calc::SplitRunProducts ProductsOf(std::span<const GraphSplit> splits) {
    std::vector<float> before;
    std::vector<float> after;
    before.reserve(splits.size());
    after.reserve(splits.size());
    for (const GraphSplit& s : splits) {
        before.push_back(s.SplitOld);
        after.push_back(s.SplitNew);
    }
    return calc::SplitRunProducts(std::move(before), std::move(after));
}

}  // namespace

// Walks the splits on each call, which suits a single lookup; SplitFactorTable is meant for many.
// An index past the last point throws std::out_of_range.
float SplitFactorAt(const GraphData& data, std::size_t i) {
    return WalkSplitFactor(data.splits, data.points.at(i).PointDate);
}

// The table keeps a view of the splits and no copy, so their storage must neither move nor go away
// while it is in use. Products are prepared just for splits in date order; otherwise At falls back
// to the walk.
SplitFactorTable::SplitFactorTable(std::span<const GraphSplit> splits)
    : splits_(splits), ordered_(SplitsInDateOrder(splits)) {
    if (ordered_) products_ = ProductsOf(splits);
}

float SplitFactorTable::At(DateSerial date) {
    if (!ordered_ || std::isnan(date)) return WalkSplitFactor(splits_, date);
    // In date order the splits on or after date are those from the first one
    // not earlier than it to the last.
    const int first = static_cast<int>(
        std::lower_bound(splits_.begin(), splits_.end(), date,
                         [](const GraphSplit& s, DateSerial d) { return s.SplitDate < d; }) -
        splits_.begin());
    // With splits dated 10, 20 and 30, date 20 gives first = 1 and the product covers the last
    // two. A date past 30 gives an empty range.
    return products_.Forward(calc::SplitRunProducts::Step::BeforeOverAfter, first,
                             products_.Count());
}

namespace {

// Gathers the points and splits from the chain's records in date order.
class GraphBuilder {
public:
    // Records must come in date order, since the first and last dates are simply those of the
    // first and last record. A record that yields no point, such as a tax change, still widens the
    // range.
    void Add(std::int32_t recNo, const TransactionFields& r) {
        if (!any_) d_.GraphFirstDate = r.TransDate;
        any_ = true;
        d_.GraphLastDate = r.TransDate;
        if (r.Kind == TransKind::Split) {
            d_.splits.push_back({r.SplitBefore, r.SplitAfter, r.TransDate});
            return;
        }
        if (r.Kind != TransKind::Price && r.Kind != TransKind::Exercise && r.Kind != TransKind::Grant) return;
        GraphPoint& p = d_.points.emplace_back();
        p.PointText = r.Description;
        p.PointGrant = r.GrantNo;
        p.PointKind = r.Kind;
        p.PointRecord = recNo;
        if (r.Kind == TransKind::Grant) {
            // A grant is plotted by its option price on its grant date; prices and exercises use
            // the market price on the transaction date.
            p.PointPrice = r.OptionPrice;
            p.PointDate = r.GrantDate;
            p.PointFinalDate = r.FinalExerciseDate;
        } else {
            p.PointPrice = r.MarketPrice;
            p.PointDate = r.TransDate;
            p.PointCount = r.Kind == TransKind::Exercise ? r.NumExercised : 0;
        }
    }

    void Reserve(std::size_t records) { d_.points.reserve(records); }

    // Needs the complete chain, because a price is scaled by splits that may come after it. For
    // 1000 days and a highest price of 50 the margins are 40 and 3, the plot is 1080 by 56, and a
    // height of 400 pixels gives a tolerance of (56 + 540) / 400 = 1.49.
    GraphData Finish(double loadedHeightPx) {
        if (!(loadedHeightPx > 0)) ThrowDivisionByZero();
        GraphData d = std::move(d_);
        // Built on d after the move, so that the table's view points at the splits in their final
        // place.
        SplitFactorTable factors(d.splits);
        for (GraphPoint& p : d.points) {
            // The highest price is taken from the restated prices, so this loop has to run before
            // the margins and sizes are worked out.
            p.PointPrice = MulRate(p.PointPrice, factors.At(p.PointDate));
            d.GraphMaxPrice = std::max(d.GraphMaxPrice, p.PointPrice);
        }
        // A graph without points, or with prices of 0 alone, gets a scale of 1, so that later
        // divisions by the plot height do not meet 0.
        if (d.GraphMaxPrice <= Currency()) d.GraphMaxPrice = Currency::FromWhole(1);

        const std::int32_t days = ToLong(d.GraphLastDate - d.GraphFirstDate);
        // A chain whose records share one date would have no width, so it gets a year.
        d.Days = days > 0 ? days : 365;
        d.MarginX = calc::ToSingle(0.04 * d.Days);
        d.MarginY = calc::ToSingle(0.06 * d.GraphMaxPrice.ToDouble());
        d.PlotHeight = calc::ToSingle((d.GraphMaxPrice + Currency::FromDouble(2.0 * d.MarginY)).ToDouble());
        d.PlotWidth = calc::ToSingle(d.Days + 2.0 * d.MarginX);
        d.HitTolerance = calc::ToSingle((d.PlotHeight + d.PlotWidth / 2.0) / loadedHeightPx);
        return d;
    }

private:
    GraphData d_;
    bool any_ = false;
};

}  // namespace

GraphData BuildGraphData(std::span<const ChainRecord> chain, double loadedHeightPx) {
    // Tested before the records are gathered. Finish repeats the test for the session overload,
    // which reaches it without one.
    if (!(loadedHeightPx > 0)) ThrowDivisionByZero();
    GraphBuilder builder;
    builder.Reserve(chain.size());
    for (const ChainRecord& c : chain) builder.Add(c.recNo, c.record);
    return builder.Finish(loadedHeightPx);
}

std::optional<GraphData> BuildGraphData(Session& session, double loadedHeightPx) {
    GraphBuilder builder;
    builder.Reserve(static_cast<std::size_t>(std::max(session.work.HighRecord, 0)));
    // A failed read gives no graph at all, never one built from part of the chain.
    if (!ForEachChainRecord(session, [&](std::int32_t recNo, const TransactionFields& r) { builder.Add(recNo, r); }))
        return std::nullopt;
    return builder.Finish(loadedHeightPx);
}

// Memory can run out as std::bad_alloc or as a CalcError of that kind, and both lead to the same
// message. The casts work on pointers, so an error of another type gives null and does not throw.
void ReportGraphFailure(Session& session, const std::exception& error) {
    const auto* calc = dynamic_cast<const CalcError*>(&error);
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) ||
                             (calc && calc->kind() == CalcError::Kind::OutOfMemory);
    if (outOfMemory)
        ShowMessage(session, 38, Style::OkOnly);
    else
        ShowMessage(session, 41, Style::Exclamation);
}

std::uint32_t PaletteColour(int index) {
    return index >= 0 && index < 16 ? kPalette[index] : kGraphBlack;
}

// Adding 15 before the second remainder keeps a negative number in range: -5 gives -1, then 14.
// Grant 1 gives 5, and so does grant 16, since the colours repeat after 15 grants.
int GrantColourIndex(int g) { return ((g + 4) % 15 + 15) % 15; }

std::uint32_t GrantColour(int g) { return PaletteColour(GrantColourIndex(g)); }

GraphDrawing LayoutGraph(const GraphData& data, const GraphCanvas& canvas) {
    return Layout(data, canvas).Run();
}

// Looks for the nearest point within the tolerance and otherwise for a grant whose line lies at
// the height of the click. Among points equally near, the later one wins.
std::optional<std::size_t> FindClickedPoint(const GraphData& data, double x, double y) {
    const double tolerance = data.HitTolerance;
    const double clickY = Currency::FromDouble(y).ToDouble();
    std::optional<std::size_t> candidate;
    std::optional<std::size_t> grantCandidate;
    double best = 0;
    for (std::size_t i = 0; i < data.points.size(); ++i) {
        const double px = data.PointX(i);
        const double py = data.PointY(i);
        if (std::fabs(x - px) <= tolerance) {
            const double distance = std::hypot(x - px, clickY - py);
            if (!candidate) {
                if (distance <= tolerance) {
                    candidate = i;
                    best = distance;
                }
            } else if (distance <= tolerance && distance <= best) {
                candidate = i;
                best = distance;
            } else {
                // Once a point is found, the first neighbour within reach across that lies farther
                // off ends the search. With distances 1.4, 0.4 and 0.6 and a tolerance of 2, the
                // second point is kept.
                break;
            }
        } else if (data.points[i].PointKind == TransKind::Grant &&
                   std::fabs(py - clickY) <= tolerance) {
            // Used only when no point was hit. A later grant at the same height replaces an
            // earlier one.
            grantCandidate = i;
        }
    }
    return candidate ? candidate : grantCandidate;
}

bool OpenClickedTransaction(Session& session, const GraphData& data, double x, double y,
                            const BrowseFromRecord& browse) {
    const std::optional<std::size_t> clicked = FindClickedPoint(data, x, y);
    if (!clicked || !browse) return false;
    // Saves the place and mode when it is created and puts them back on leaving the function, also
    // when browse throws. It must therefore exist before FormMode is changed below.
    struct Restore {
        Session& s;
        std::int32_t record = s.work.CurRecordNo;
        std::int16_t current = s.account.CurrentTrans;
        int mode = s.forms.FormMode;
        ~Restore() {
            s.work.CurRecordNo = record;
            s.account.CurrentTrans = current;
            s.forms.FormMode = mode;
        }
    } restore{session};
    session.forms.FormMode = ModeView;
    // Not among the saved values, so it stays as browse leaves it.
    session.forms.BrowseExited = false;
    browse(data.points[*clicked].PointRecord);
    return true;
}

// Places the frame at the lower right, with its bottom edge one margin above the time axis. On a
// 1080 by 56 plot with margins 40 and 3, a frame of 200 by 10 goes to left 840, top 40.
GraphFramePlace InitialFramePlace(const GraphData& data, double w, double h) {
    return {static_cast<double>(data.PlotWidth) - w - data.MarginX,
            static_cast<double>(data.PlotHeight) - h - 2.0 * data.MarginY};
}

// The drop point is taken as the frame's centre. A frame that would stick out is set one margin
// inside that edge. With plot width 1080, margin 40 and frame width 200, x = 500 gives left 400, x
// = 90 gives 40 and x = 1000 gives 840.
GraphFramePlace MoveDroppedFrame(const GraphData& data, double x, double y, double w,
                                 double h) {
    GraphFramePlace place;
    if (x - w / 2 < 0)
        place.left = data.MarginX;
    else if (x + w / 2 > data.PlotWidth)
        place.left = static_cast<double>(data.PlotWidth) - w - data.MarginX;
    else
        place.left = x - w / 2;
    if (y - h / 2 < 0)
        place.top = data.MarginY;
    else if (y + h / 2 > data.PlotHeight)
        place.top = static_cast<double>(data.PlotHeight) - h - data.MarginY;
    else
        place.top = y - h / 2;
    return place;
}

}  // namespace vestora
