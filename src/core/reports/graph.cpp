/*
 * Turns the transaction chain into the price graph: its data, its shapes, its click targets and
 * its zoomed views. BuildGraphData feeds the records in date order to a GraphBuilder, whose Finish
 * restates the prices for later splits and derives the plot's size and margins. LayoutGraph then
 * runs a Layout, which appends shapes in painting order and gives out label room first come, first
 * served, so its order of steps decides what shows. Plot units are days across and price upwards,
 * with y growing downwards; label boxes and click targets are in canvas pixels. FindClickedPoint
 * needs the data the drawing was laid out from, because targets carry indexes into its points.
 */
#include "reports/graph.h"

#include "storage/account_file.h"
#include "reports/report_support.h"
#include "calc/calc_support.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "session.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

namespace vestora {

namespace {

// The last entry, white, is not reached through GrantColourIndex, whose results run from 0 to 14.
constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// An exercise's count restated for the splits after it, as a plain number.
std::string RestatedCount(std::int32_t count, float factor) {
    // A floating-point division by 0 would give infinity instead of an error, hence the test. 100
    // options exercised before a 2-for-1 split have the factor 0.5 and read as 200.
    if (factor == 0) ThrowDivisionByZero();
    return PlainNumber(calc::ToSingle(static_cast<double>(count) / factor));
}

// The room the kept labels take on the canvas, pixel by pixel, so that a
// label that would cover a pixel of one kept before it is left out. One bit
// per pixel; what lies off the canvas takes no room.
class LabelRoom {
public:
    struct Box {
        // Edges in canvas pixels, fractions allowed. Pixels rounds them outwards.
        double left, top, right, bottom;
    };

    // A canvas too large for one bit a pixel (a poster, a printer's page at
    // a high resolution) gets one bit for a square of pixels.
    LabelRoom(double widthPx, double heightPx)
        : scale_(ScaleFor(widthPx, heightPx)),
          width_(Extent(widthPx / scale_)),
          height_(Extent(heightPx / scale_)),
          words_((width_ + 63) / 64),
          bits_(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_)) {}

    // Whether no pixel of the box is taken.
    bool Free(const Box& box) const {
        // Tests a row up to 64 pixels at a time. A box wholly off the canvas counts as free, so
        // whoever wants it visible has to ask that separately, as Layout::Fits does.
        int x0, x1, y0, y1;
        if (!Pixels(box, x0, x1, y0, y1)) return true;
        for (int y = y0; y <= y1; ++y)
            for (int w = x0 / 64; w <= x1 / 64; ++w)
                if (bits_[Index(y, w)] & Mask(w, x0, x1)) return false;
        return true;
    }

    // The same for a box no higher than any kept one: a kept box that
    // overlaps it covers its top row or its bottom row, so those two say it.
    bool FreeForLowBox(const Box& box) const {
        int x0, x1, y0, y1;
        if (!Pixels(box, x0, x1, y0, y1)) return true;
        for (const int y : {y0, y1})
            for (int w = x0 / 64; w <= x1 / 64; ++w)
                if (bits_[Index(y, w)] & Mask(w, x0, x1)) return false;
        return true;
    }

    // Takes the box's pixels and says true, or says false when one is taken.
    bool Take(const Box& box) {
        // The whole box is tested before the first bit is set, so a refused label leaves no trace
        // that could block a later one.
        if (!Free(box)) return false;
        int x0, x1, y0, y1;
        if (!Pixels(box, x0, x1, y0, y1)) return true;
        for (int y = y0; y <= y1; ++y)
            for (int w = x0 / 64; w <= x1 / 64; ++w) bits_[Index(y, w)] |= Mask(w, x0, x1);
        return true;
    }

private:
    // 2 to the 27th bits, which is 16 MiB.
    static constexpr double kMaxBits = double(1 << 27);
    static double ScaleFor(double w, double h) {
        // A canvas of 20000 by 20000 has 400 million pixels, about 2.98 times the limit. The root
        // is about 1.73, rounded up to 2, so one bit stands for a square of 2 by 2. An infinite
        // area keeps the scale 1 and is left to the cap in Extent.
        const double area = w * h;
        return area > kMaxBits && std::isfinite(area) ? std::ceil(std::sqrt(area / kMaxBits)) : 1.0;
    }
    // The comparison is false for NaN too, which gives an extent of 0. The cap bounds the memory;
    // what lies past it is treated as off the canvas.
    static int Extent(double px) { return px > 0 ? static_cast<int>(std::min(std::ceil(px), 65536.0)) : 0; }
    std::size_t Index(int y, int w) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(words_) + static_cast<std::size_t>(w);
    }
    // The pixels the box covers on the canvas; false when none.
    bool Pixels(const Box& box, int& x0, int& x1, int& y0, int& y1) const {
        // Rounded outwards, so a pixel covered in part counts as covered: a box from 10.2 to 13.5
        // takes pixels 10 to 13.
        const Box b{box.left / scale_, box.top / scale_, box.right / scale_, box.bottom / scale_};
        const double left = std::max(std::floor(b.left), 0.0), right = std::min(std::ceil(b.right), double(width_));
        const double top = std::max(std::floor(b.top), 0.0), bottom = std::min(std::ceil(b.bottom), double(height_));
        // Written as a negation so that a NaN edge also ends here, before the conversions to int.
        if (!(left < right && top < bottom)) return false;
        x0 = static_cast<int>(left);
        x1 = static_cast<int>(right) - 1;
        y0 = static_cast<int>(top);
        y1 = static_cast<int>(bottom) - 1;
        return true;
    }
    // Bits x0 to x1 that fall in word w of a row.
    static std::uint64_t Mask(int w, int x0, int x1) {
        // For pixels 60 to 70, word 0 gives its bits 60 to 63 and word 1 its bits 0 to 6.
        const int lo = std::max(x0 - w * 64, 0), hi = std::min(x1 - w * 64, 63);
        // Bit 63 has a case of its own because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t upTo = hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1;
        return upTo & ~((std::uint64_t{1} << lo) - 1);
    }

    // The order of these members matters: they are initialised as declared, and the constructor
    // works out each extent from the scale and the sizes above it.
    double scale_;
    int width_, height_, words_;
    std::vector<std::uint64_t> bits_;
};

// Builds the shapes of one drawing; the scale turns pixel sizes into units.
class Layout {
public:
    // Fixes the scale, the axes and the point positions that all later steps read. The data and
    // the canvas are held by reference, and the factor table looks into the data's splits, so both
    // must outlive the layout.
    Layout(const GraphData& data, const GraphCanvas& canvas, const GraphSpan& span)
        : d_(data),
          canvas_(canvas),
          span_(span),
          factors_(data.splits),
          room_(canvas.widthPx, canvas.heightPx) {
        // The negated comparisons stop NaN as well as 0 and negative sizes before anything is
        // divided by them.
        if (!(canvas.widthPx > 0) || !(canvas.heightPx > 0) || !(span.Width() > 0) || !(span.Height() > 0))
            ThrowDivisionByZero();
        full_ = IsFullSpan(d_, span_);
        out_.originX = span_.left;
        out_.originY = span_.top;
        out_.unitsPerPxX = span_.Width() / canvas.widthPx;
        out_.unitsPerPxY = span_.Height() / canvas.heightPx;
        // The axes stand where they stand on the whole plot: a zoomed view
        // keeps the plot's proportion of margin.
        marginX_ = full_ ? static_cast<double>(d_.MarginX) : d_.MarginX / d_.PlotWidth * span_.Width();
        // On a plot 112 high with a margin of 6, a view 56 high gets a margin of 3.
        marginY_ = full_ ? static_cast<double>(d_.MarginY) : d_.MarginY / d_.PlotHeight * span_.Height();
        axisX_ = span_.left + marginX_;
        axisY_ = span_.bottom - marginY_;
        right_ = span_.right - marginX_;
        // A space's width between two labels, so that they never run together.
        gapPx_ = canvas.textHeightPx / 4;
        // Equal dates are allowed. NaN is ruled out because it compares false with everything and
        // would break the binary search in FactorAt.
        splitsOrdered_ = std::is_sorted(d_.splits.begin(), d_.splits.end(),
                                        [](const GraphSplit& a, const GraphSplit& b) { return a.SplitDate < b.SplitDate; }) &&
                         std::none_of(d_.splits.begin(), d_.splits.end(),
                                      [](const GraphSplit& s) { return std::isnan(s.SplitDate); });
        const std::size_t n = d_.points.size();
        out_.shapes.reserve(2 * n + 4 * d_.splits.size() + 64);
        out_.targets.reserve(n / 2 + 8);
        x_.resize(n);
        y_.resize(n);
        // Worked out once, since the labels, the joining line and the marks all read these
        // positions.
        for (std::size_t i = 0; i < n; ++i) {
            x_[i] = d_.PointX(i);
            y_[i] = d_.PointY(i);
        }
    }

    // The order of the steps is both the painting order and the order of claims on label room:
    // axis labels first, then grants, then splits, then exercise counts. It can run only once on a
    // layout, because it moves the drawing and the label texts out.
    GraphDrawing Run() {
        Axes();
        // Taken right after the axes, so that it separates their shapes from those that a zoomed
        // view clips.
        out_.axisShapes = out_.shapes.size();
        if (!full_) {
            out_.clipped = true;
            // In plot units: right of the price axis and above the date axis. Lines that are laid
            // out over the whole plot's height rely on it in a zoomed view.
            out_.clip = {axisX_, span_.top, span_.right, axisY_};
        }
        // Must come before Marks and Splits, which read the labels that it prepares.
        ReserveGrantAndSplitLabels();
        JoiningLine();
        Marks();
        Splits();
        return std::move(out_);
    }

private:
    struct Label {
        double x = 0, y = 0;
        std::string text;
        bool kept = false;
    };

    // Without a measuring function a text has width 0, and its box is then only as wide as the
    // gap.
    double TextWidthPx(std::string_view text) const { return canvas_.textWidthPx ? canvas_.textWidthPx(text) : 0; }
    double TextWidth(std::string_view text) const { return TextWidthPx(text) * out_.unitsPerPxX; }
    double Px(double x) const { return out_.ToPixelX(x); }
    double Py(double y) const { return out_.ToPixelY(y); }

    // The point is the text's upper left corner. The gap is added on the right side alone, which
    // is enough to part two labels on a line: a text 16 pixels high gets 4 pixels.
    LabelRoom::Box BoxOf(double x, double y, double widthPx) const {
        const double left = Px(x), top = Py(y);
        return {left, top, left + widthPx + gapPx_, top + canvas_.textHeightPx};
    }
    bool OnCanvas(const LabelRoom::Box& b) const {
        return b.right > 0 && b.left < canvas_.widthPx && b.bottom > 0 && b.top < canvas_.heightPx;
    }
    // Whether a text of that width at (x, y) shows: on the canvas and clear of
    // every label kept before it.
    bool Fits(double x, double y, double widthPx) {
        // A true answer also takes the room, so ask once for each label, in order of importance.
        // The canvas test comes first because Take accepts a box that lies off the canvas.
        const LabelRoom::Box box = BoxOf(x, y, widthPx);
        return OnCanvas(box) && room_.Take(box);
    }

    // The point is the index of the data point that the line belongs to, or -1 for none.
    void Line(double x1, double y1, double x2, double y2, std::uint32_t colour = kGraphBlack,
              int point = -1, GraphLineStyle style = GraphLineStyle::Solid) {
        GraphShape& s = out_.shapes.emplace_back();
        s.kind = GraphShapeKind::Line;
        s.x1 = x1;
        s.y1 = y1;
        s.x2 = x2;
        s.y2 = y2;
        s.colour = colour;
        s.style = style;
        s.point = point;
    }

    void Text(double x, double y, std::string text, std::uint32_t colour = kGraphBlack, int point = -1) {
        GraphShape& s = out_.shapes.emplace_back();
        s.kind = GraphShapeKind::Text;
        s.x1 = x;
        s.y1 = y;
        s.text = std::move(text);
        s.colour = colour;
        s.point = point;
    }

    // The radius is in pixels, so a disc keeps its size when the view is zoomed.
    void Disc(double x, double y, std::uint32_t colour, int point) {
        GraphShape& s = out_.shapes.emplace_back();
        s.kind = GraphShapeKind::Disc;
        s.x1 = x;
        s.y1 = y;
        s.radiusPx = kExerciseRadiusPx;
        s.colour = colour;
        s.point = point;
    }

    // The target is a segment without length; FindClickedPoint takes the radius off the distance
    // to it. A disc that cannot touch the canvas gets no target.
    void Dot(int point, double x, double y, double radiusPx) {
        const double px = Px(x), py = Py(y);
        if (px < -radiusPx - 1 || px > canvas_.widthPx + radiusPx + 1 || py < -radiusPx - 1 ||
            py > canvas_.heightPx + radiusPx + 1)
            return;
        const auto fx = static_cast<float>(px), fy = static_cast<float>(py);
        out_.targets.push_back({point, fx, fy, fx, fy, static_cast<float>(radiusPx)});
    }
    // Both ends may lie off the canvas while the line still crosses it, so the ends are not tested
    // here as Dot tests its centre.
    void Segment(int point, double x1, double y1, double x2, double y2) {
        out_.targets.push_back({point, static_cast<float>(Px(x1)), static_cast<float>(Py(y1)),
                                static_cast<float>(Px(x2)), static_cast<float>(Py(y2)), 0});
    }

    // The price of a height on the plot.
    double PriceAt(double y) const { return static_cast<double>(d_.PlotHeight) - d_.MarginY - y; }

    void Axes() {
        Line(axisX_, span_.top, axisX_, span_.bottom);
        Line(span_.left, axisY_, span_.right + marginX_, axisY_);

        // The whole plot's ticks run from 0 to GraphMaxPrice; a zoomed view's
        // from the price at its axis to the price at its top margin.
        const double lowPrice = full_ ? 0.0 : PriceAt(axisY_);
        // The zoomed top is the price at the view's top margin, matching the place of the topmost
        // tick.
        const double highPrice = full_ ? d_.GraphMaxPrice.ToDouble() : PriceAt(span_.top + marginY_);
        const double step = full_ ? static_cast<double>((d_.PlotHeight - 2 * d_.MarginY) / 10)
                                  : (span_.Height() - 2 * marginY_) / 10;
        // Eleven ticks from the date axis upwards, so that the lowest label claims its room first.
        // With prices from 20 to 30, k = 10 reads 20, k = 5 reads 25 and k = 0 reads 30.
        for (int k = 10; k >= 0; --k) {
            const double y = full_ ? static_cast<double>(static_cast<float>(k * step)) + marginY_
                                   : span_.top + marginY_ + k * step;
            Line(axisX_, y, axisX_ - marginX_ / 2, y);
            std::string label = k == 10 && full_ ? std::string("0")
                                                 : FormatAmount(full_ ? highPrice / 10 * (10 - k)
                                                                      : lowPrice + (highPrice - lowPrice) / 10 * (10 - k));
            const double x = span_.left + 0.1 * marginX_;
            if (Fits(x, y, TextWidthPx(label))) Text(x, y, std::move(label));
        }

        // The years: the year at the price axis, then each January 1 up to the
        // last date shown. The Januaries come first, so that a first year
        // that starts just before one gives way to it.
        const DateSerial lastShown = full_ ? d_.GraphLastDate : std::min<double>(d_.GraphLastDate, DateAt(right_));
        const DateSerial firstShown = std::floor(DateAt(axisX_));
        // Held to 100 to 9999 so that the dates built from it in the loop stay within four-digit
        // years; at 9999 the loop does not run at all.
        const int firstYear = std::clamp(YMDFromDateSerial(firstShown).year, 100, 9999);
        std::vector<Label> years;
        for (int year = firstYear + 1; year <= 9999; ++year) {
            const DateSerial jan1 = DateSerialFromYMD(year, 1, 1);
            // The tick is drawn for each January up to here, even where its label then finds no
            // room.
            if (jan1 > lastShown) break;
            const double x = d_.XOf(jan1);
            Line(x, axisY_, x, axisY_ + 0.4 * marginY_);
            years.push_back({x, axisY_, std::to_string(year)});
        }
        std::string firstLabel = std::to_string(firstYear);
        // Room is claimed here for all the year labels before one of them is drawn; the texts are
        // added below from the kept flags.
        const bool firstFits = [&] {
            for (Label& l : years) l.kept = Fits(l.x, l.y, TextWidthPx(l.text));
            return Fits(axisX_, axisY_, TextWidthPx(firstLabel));
        }();
        if (firstFits) Text(axisX_, axisY_, std::move(firstLabel));
        for (Label& l : years)
            if (l.kept) Text(l.x, l.y, std::move(l.text));
    }

    // The first date stands one whole-plot margin in from the plot's left edge, in a zoomed view
    // too, because x is measured on the whole plot.
    double DateAt(double x) const { return x - d_.MarginX + d_.GraphFirstDate; }

    // The grants' and the splits' labels take their room before the
    // exercises' many counts.
    void ReserveGrantAndSplitLabels() {
        // Runs from the latest point to the earliest, so later grants get their room first. Marks
        // must walk the same way, because it matches these labels to the grants by counting.
        for (std::size_t i = d_.points.size(); i-- > 0;) {
            const GraphPoint& p = d_.points[i];
            if (p.PointKind != TransKind::Grant) continue;
            Label l;
            l.text = "Grant: " + p.PointText.Shown();
            const double wPx = TextWidthPx(l.text);
            const double w = wPx * out_.unitsPerPxX;
            l.x = x_[i] + marginX_;
            // A label that would run past the right margin is moved left so that it ends two
            // margins short of the view's edge.
            if (l.x + w > right_) l.x = span_.right - w - 2.0 * marginX_;
            l.y = y_[i];
            l.kept = Fits(l.x, l.y, wPx);
            // Stored even when it was not kept; otherwise the count in Marks would slip and later
            // grants would get the wrong labels.
            grantLabels_.emplace_back(i, std::move(l));
        }
        // One margin above the date axis. Splits uses the same height when it draws the texts.
        const double labelY = axisY_ - marginY_;
        for (const GraphSplit& s : d_.splits) {
            const double x = d_.XOf(s.SplitDate);
            std::string before = PlainNumber(s.SplitOld);
            std::string after = PlainNumber(s.SplitNew);
            const double wBefore = TextWidthPx(before);
            // The old number starts 1.3 of its own widths left of the split's line, which leaves
            // 0.3 as a gap: a text 20 pixels wide starts 26 pixels to the left.
            const double beforeX = x - 1.3 * wBefore * out_.unitsPerPxX;
            // The two numbers of a split show together or not at all.
            const bool kept = Fits(beforeX, labelY, Px(x) - Px(beforeX) + TextWidthPx(after));
            // One entry for each split, in the list's order, because Splits looks them up by
            // index.
            splitLabels_.push_back({kept, std::move(before), std::move(after), beforeX});
        }
    }

    // The black line from the latest point to the earliest, in pixels: of
    // the vertices in one column, the first, the lowest, the highest and the
    // last draw what all of them draw.
    void JoiningLine() {
        // Thins the points to at most four for a pixel column, so that the number of lines depends
        // on the canvas width rather than on the length of the chain.
        const std::size_t n = d_.points.size();
        if (n < 2) return;
        std::vector<std::size_t> kept;
        kept.reserve(std::min<std::size_t>(n, static_cast<std::size_t>(canvas_.widthPx) * 4 + 8));
        auto columnOf = [&](std::size_t i) {
            // Points left of the canvas all fall in column -1 and those right of it in one column
            // at the far edge, so long stretches outside the view are thinned as well.
            return std::clamp(std::floor(Px(x_[i])), -1.0, std::floor(canvas_.widthPx));
        };
        std::size_t i = n;
        while (i-- > 0) {
            const double column = columnOf(i);
            std::size_t first = i, last = i, low = i, high = i;
            while (i > 0 && columnOf(i - 1) == column) {
                --i;
                last = i;
                // Heights grow downwards, so the greater y is the lower point.
                if (y_[i] > y_[low]) low = i;
                if (y_[i] < y_[high]) high = i;
            }
            // In drawing order, which runs from the latest down.
            std::size_t run[4] = {first, low, high, last};
            // Descending indexes are the drawing order, and equal ones are passed over below. For
            // points 9 to 5 with the lowest at 9 and the highest at 7, the run is 9, 9, 7, 5 and
            // keeps 9, 7 and 5.
            std::sort(run, run + 4, std::greater<>());
            for (std::size_t k = 0; k < 4; ++k)
                if (k == 0 || run[k] != run[k - 1]) kept.push_back(run[k]);
            if (i == 0) break;
        }
        for (std::size_t k = 1; k < kept.size(); ++k) {
            const std::size_t a = kept[k - 1], b = kept[k];
            // The line is tied to the later of its two points. It gets no click target.
            Line(x_[a], y_[a], x_[b], y_[b], kGraphBlack, static_cast<int>(a));
        }
    }

    // Walks from latest to earliest, so the marks of earlier points are painted over those of
    // later ones.
    void Marks() {
        std::size_t grant = 0;
        for (std::size_t i = d_.points.size(); i-- > 0;) {
            const GraphPoint& p = d_.points[i];
            if (p.PointKind == TransKind::Grant)
                GrantMark(i, grantLabels_[grant++].second);
            else if (p.PointKind == TransKind::Exercise)
                ExerciseMark(i);
        }
    }

    void GrantMark(std::size_t i, Label& label) {
        const GraphPoint& p = d_.points[i];
        const int point = static_cast<int>(i);
        const std::uint32_t c = GrantColour(p.PointGrant);
        const double x = x_[i];
        const double y = y_[i];
        // A grant still open at the graph's last date ends there with a level line. One that
        // expires earlier also gets an upright line at its final date.
        if (p.PointFinalDate >= d_.GraphLastDate) {
            const double end = d_.XOf(d_.GraphLastDate);
            Line(x, y, end, y, c, point);
            Segment(point, x, y, end, y);
        } else {
            const double fx = d_.XOf(p.PointFinalDate);
            // The whole plot's axis height, not the view's: in a zoomed view the line runs beyond
            // what shows and the clip cuts it.
            const double fullAxisY = static_cast<double>(d_.PlotHeight) - d_.MarginY;
            Line(fx, d_.MarginY, fx, fullAxisY, c, point);
            Line(x, y, fx, y, c, point);
            Segment(point, fx, d_.MarginY, fx, fullAxisY);
            Segment(point, x, y, fx, y);
        }
        if (label.kept) Text(label.x, label.y, std::move(label.text), c, point);
    }

    void ExerciseMark(std::size_t i) {
        const GraphPoint& p = d_.points[i];
        const int point = static_cast<int>(i);
        const std::uint32_t c = GrantColour(p.PointGrant);
        const double x = x_[i];
        double y = y_[i];
        // Exercises of one date are stacked: each next one stands a text height and 2 pixels above
        // the one drawn before it, 16 pixels for a text of 14, whatever its own price. Only the
        // exercise drawn just before is compared.
        if (lastExercise_ && lastExercise_->date == p.PointDate)
            y = lastExercise_->y - (canvas_.textHeightPx + 2) * out_.unitsPerPxY;
        // Recorded before the canvas test below, so that a stack keeps its places when its lowest
        // discs are out of view.
        lastExercise_ = DrawnExercise{p.PointDate, y};
        const double px = Px(x), py = Py(y);
        const double reach = kExerciseRadiusPx + 1;
        if (px < -reach || px > canvas_.widthPx + reach || py < -reach || py > canvas_.heightPx + reach) {
            // Off the canvas: nothing of it shows, its label included.
            return;
        }
        Disc(x, y, c, point);
        Dot(point, x, y, kExerciseRadiusPx);
        const float factor = FactorAt(p.PointDate);
        // Tested before the search for room, so that for a disc on the canvas the error does not
        // depend on how crowded the graph is.
        if (factor == 0) ThrowDivisionByZero();
        // Most counts of a crowded graph have no room: the label, at x or moved
        // left to end there, covers the space after x, which is then taken.
        if (!room_.FreeForLowBox(BoxOf(x, y, 0))) return;
        const CountText& label = CountLabel(p.PointCount, factor);
        const double w = label.widthPx * out_.unitsPerPxX;
        // A count that would pass the right margin is put to the left of the exercise and ends at
        // x.
        const double tx = x + w > right_ ? x - w : x;
        // The text is copied here, because the label stays in the cache for other exercises with
        // the same count.
        if (Fits(tx, y, label.widthPx)) Text(tx, y, label.text, c, point);
    }

    // The split factor of a date, kept for the dates between the same two
    // splits, which share it.
    float FactorAt(DateSerial date) {
        // The range leaves out its start and includes its end, as a split still counts on its own
        // date. With splits at 100 and 200, the dates 101 to 200 share one factor and 201 needs
        // another.
        if (!(date > factorFrom_ && date <= factorTo_)) {
            factor_ = factors_.At(date);
            // An empty range, which no date can meet. With splits out of order it stays that way,
            // and the table is asked each time.
            factorFrom_ = factorTo_ = date;
            if (splitsOrdered_) {
                const auto at = std::lower_bound(d_.splits.begin(), d_.splits.end(), date,
                                                 [](const GraphSplit& s, DateSerial d) { return s.SplitDate < d; });
                factorTo_ = at == d_.splits.end() ? std::numeric_limits<double>::infinity() : at->SplitDate;
                // Infinite ends stand for no split before or none from this date on, so all dates
                // on that side share the factor.
                factorFrom_ = at == d_.splits.begin() ? -std::numeric_limits<double>::infinity() : (at - 1)->SplitDate;
            }
        }
        return factor_;
    }

    struct CountText {
        std::string text;
        double widthPx = 0;
    };

    // The count restated for the later splits, and its width; accounts
    // repeat a few counts between few splits, so each is made once.
    const CountText& CountLabel(std::int32_t count, float factor) {
        // The count fills the high 32 bits and the bit pattern of the factor the low ones, so two
        // entries are the same only when both parts match exactly.
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(count)) << 32) | std::bit_cast<std::uint32_t>(factor);
        // The returned reference stays good while the map grows, since an unordered_map does not
        // move its elements.
        auto [at, added] = counts_.try_emplace(key);
        if (added) {
            at->second.text = RestatedCount(count, factor);
            at->second.widthPx = TextWidthPx(at->second.text);
        }
        return at->second;
    }

    void Splits() {
        const double top = d_.MarginY;
        const double bottom = static_cast<double>(d_.PlotHeight) - d_.MarginY;
        const double labelY = axisY_ - marginY_;
        for (std::size_t k = 0; k < d_.splits.size(); ++k) {
            const double x = d_.XOf(d_.splits[k].SplitDate);
            // The line is drawn even when its two numbers found no room. It spans the whole plot's
            // height and relies on the clip in a zoomed view.
            Line(x, top, x, bottom, kGraphBlack, -1, GraphLineStyle::DashDot);
            SplitLabel& l = splitLabels_[k];
            if (!l.kept) continue;
            Text(l.beforeX, labelY, std::move(l.before));
            Text(x, labelY, std::move(l.after));
        }
    }

    struct DrawnExercise {
        DateSerial date;
        double y;
    };
    struct SplitLabel {
        bool kept;
        std::string before, after;
        double beforeX;
    };

    const GraphData& d_;
    const GraphCanvas& canvas_;
    GraphSpan span_;
    SplitFactorTable factors_;
    LabelRoom room_;
    GraphDrawing out_;
    bool full_ = true;
    double marginX_ = 0, marginY_ = 0;
    double axisX_ = 0, axisY_ = 0, right_ = 0;
    double gapPx_ = 0;
    std::vector<double> x_, y_;
    // Latest grant first, with the index of its point.
    std::vector<std::pair<std::size_t, Label>> grantLabels_;
    std::vector<SplitLabel> splitLabels_;
    std::unordered_map<std::uint64_t, CountText> counts_;
    bool splitsOrdered_ = false;
    // Together with the two dates below, the last answer of FactorAt. Equal ends make the range
    // empty, so the first call has to look the factor up.
    float factor_ = 1;
    double factorFrom_ = 0, factorTo_ = 0;
    std::optional<DrawnExercise> lastExercise_;
};

}  // namespace

double GraphData::YOf(Currency price) const {
    // Price 0 lies one margin above the bottom and higher prices have a smaller y: on a plot 112
    // high with a margin of 6, price 0 is at 106 and price 100 at 6. Going through Currency keeps
    // the height at the precision of a price.
    return Currency::FromDouble(static_cast<double>(PlotHeight) - price.ToDouble() - MarginY)
        .ToDouble();
}

namespace {

// The walk itself: every split dated on or after date, in list order.
float WalkSplitFactor(std::span<const GraphSplit> splits, DateSerial date) {
    // Prices are multiplied by this factor and counts divided by it. With one 2-for-1 split on day
    // 50, dates up to and including 50 get 0.5 and day 51 gets 1.
    float factor = 1;
    for (const GraphSplit& s : splits)
        if (s.SplitDate >= date) factor = calc::ScaleSingle(factor, s.SplitOld, s.SplitNew);
    return factor;
}

bool SplitsInDateOrder(std::span<const GraphSplit> splits) {
    return std::none_of(splits.begin(), splits.end(),
                        [](const GraphSplit& s) { return std::isnan(s.SplitDate); }) &&
           std::is_sorted(splits.begin(), splits.end(), [](const GraphSplit& a, const GraphSplit& b) {
               return a.SplitDate < b.SplitDate;
           });
}

// The two lists run in step with the splits, so position i in both belongs to split i.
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

float SplitFactorAt(const GraphData& data, std::size_t i) {
    // Walks the whole split list on each call, which suits a single lookup; SplitFactorTable is
    // there for many. An index past the points throws std::out_of_range.
    return WalkSplitFactor(data.splits, data.points.at(i).PointDate);
}

// Keeps a view of the splits, not a copy: the list must outlive the table and stay unchanged.
SplitFactorTable::SplitFactorTable(std::span<const GraphSplit> splits)
    : splits_(splits), ordered_(SplitsInDateOrder(splits)) {
    // The products serve only the binary search in At. Splits out of order are walked each time
    // instead.
    if (ordered_) products_ = ProductsOf(splits);
}

float SplitFactorTable::At(DateSerial date) {
    // A NaN date has to take the walk, where it matches no split. The search below would stop at
    // the first split for it and count them all.
    if (!ordered_ || std::isnan(date)) return WalkSplitFactor(splits_, date);
    // In date order the splits on or after date are those from the first one
    // not earlier than it to the last.
    const int first = static_cast<int>(
        std::lower_bound(splits_.begin(), splits_.end(), date,
                         [](const GraphSplit& s, DateSerial d) { return s.SplitDate < d; }) -
        splits_.begin());
    // For a date after the last split, first equals the count and the range is empty.
    return products_.Forward(calc::SplitRunProducts::Step::BeforeOverAfter, first,
                             products_.Count());
}

namespace {

// Gathers the points and splits from the chain's records in date order.
class GraphBuilder {
public:
    void Add(std::int32_t recNo, const TransactionFields& r) {
        // The first record gives the first date and each later one moves the last date on, so the
        // records must come in date order. Kinds that draw nothing, such as tax changes, still
        // widen the dates shown.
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
            p.PointPrice = r.OptionPrice;
            // A grant is placed at its grant date, while the other kinds stand at their
            // transaction date.
            p.PointDate = r.GrantDate;
            p.PointFinalDate = r.FinalExerciseDate;
        } else {
            p.PointPrice = r.MarketPrice;
            p.PointDate = r.TransDate;
            p.PointCount = r.Kind == TransKind::Exercise ? r.NumExercised : 0;
        }
    }

    void Reserve(std::size_t records) { d_.points.reserve(records); }

    // Restates the prices first, since the highest of them sets the vertical margin and height,
    // and those in turn set the click tolerance. The gathered data is moved out, so the builder is
    // spent afterwards.
    GraphData Finish(double loadedHeightPx) {
        if (!(loadedHeightPx > 0)) ThrowDivisionByZero();
        GraphData d = std::move(d_);
        SplitFactorTable factors(d.splits);
        for (GraphPoint& p : d.points) {
            // Brings all prices to the shares of the latest split: 80 before a 2-for-1 split
            // becomes 40.
            p.PointPrice = MulRate(p.PointPrice, factors.At(p.PointDate));
            d.GraphMaxPrice = std::max(d.GraphMaxPrice, p.PointPrice);
        }
        // Without points, or with prices of 0 throughout, the plot would have no height to divide
        // by.
        if (d.GraphMaxPrice <= Currency()) d.GraphMaxPrice = Currency::FromWhole(1);

        const std::int32_t days = ToLong(d.GraphLastDate - d.GraphFirstDate);
        // A chain within a single day would have no width; it is shown as a year.
        d.Days = days > 0 ? days : 365;
        // For 1000 days and a highest price of 100, the margins are 40 and 6, the plot is 1080
        // wide and 112 high, and a loaded height of 326 pixels gives a tolerance of (112 + 540) /
        // 326 = 2.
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
    // Finish makes the same test; asking here spares the walk through the chain.
    if (!(loadedHeightPx > 0)) ThrowDivisionByZero();
    GraphBuilder builder;
    builder.Reserve(chain.size());
    for (const ChainRecord& c : chain) builder.Add(c.recNo, c.record);
    return builder.Finish(loadedHeightPx);
}

std::optional<GraphData> BuildGraphData(Session& session, double loadedHeightPx) {
    GraphBuilder builder;
    builder.Reserve(static_cast<std::size_t>(std::max(session.work.HighRecord, 0)));
    // When the read fails, the points gathered so far are dropped with the builder.
    if (!ForEachChainRecord(session, [&](std::int32_t recNo, const TransactionFields& r) { builder.Add(recNo, r); }))
        return std::nullopt;
    return builder.Finish(loadedHeightPx);
}

std::uint32_t PaletteColour(int index) {
    return index >= 0 && index < 16 ? kPalette[index] : kGraphBlack;
}

// The remainder of a negative number is negative in C++, hence the second step: 0 gives 4, 11
// gives 0 and -5 gives 14. Grant numbers 15 apart share a colour.
int GrantColourIndex(int g) { return ((g + 4) % 15 + 15) % 15; }

std::uint32_t GrantColour(int g) { return PaletteColour(GrantColourIndex(g)); }

GraphDrawing LayoutGraph(const GraphData& data, const GraphCanvas& canvas) {
    return LayoutGraph(data, canvas, FullSpan(data));
}

GraphDrawing LayoutGraph(const GraphData& data, const GraphCanvas& canvas, const GraphSpan& span) {
    return Layout(data, canvas, span).Run();
}

// The graph as text: one line for each point in the data's order, with the splits merged in by
// date. Counts and prices are restated for later splits, just as they are drawn, and a factor of 0
// raises the same error.
std::string GraphAccessibleText(const GraphData& data) {
    std::string out;
    out.reserve(data.points.size() * 40);
    auto line = [&out](std::initializer_list<std::string_view> parts) {
        for (const std::string_view part : parts) out += part;
        out += '\n';
    };
    SplitFactorTable factors(data.splits);
    std::size_t split = 0;
    // The split index only moves forward, so each split is written at most once and a later call
    // carries on where the last one stopped.
    auto splitsUpTo = [&](DateSerial date) {
        for (; split < data.splits.size() && data.splits[split].SplitDate <= date; ++split) {
            const GraphSplit& s = data.splits[split];
            line({"Split ", FormatDate(s.SplitDate), ": ", PlainNumber(s.SplitNew), " for ", PlainNumber(s.SplitOld)});
        }
    };
    for (const GraphPoint& p : data.points) {
        // The day is taken off so that a split on a point's own date comes after the point, in
        // keeping with the factor, which still counts that split. With a split on day 50, a point
        // of day 50 comes before it and one of day 51 after it.
        splitsUpTo(p.PointDate - 1);
        if (p.PointKind == TransKind::Grant)
            line({"Grant: ", p.PointText.Shown(), ", ", FormatDate(p.PointDate), ", ", FormatAmount(p.PointPrice),
                  ", until ", FormatDate(p.PointFinalDate)});
        else if (p.PointKind == TransKind::Exercise)
            line({"Exercise ", FormatDate(p.PointDate), ": ", RestatedCount(p.PointCount, factors.At(p.PointDate)),
                  " at ", FormatAmount(p.PointPrice)});
        else
            line({"Price ", FormatDate(p.PointDate), ": ", FormatAmount(p.PointPrice)});
    }
    // Writes the splits on or after the last point's date.
    splitsUpTo(std::numeric_limits<double>::infinity());
    return out;
}

GraphSpan FullSpan(const GraphData& data) { return {0, 0, data.PlotWidth, data.PlotHeight}; }

bool IsFullSpan(const GraphData& data, const GraphSpan& span) {
    const GraphSpan full = FullSpan(data);
    // A view that reaches beyond the plot on all sides counts as whole too.
    return span.left <= full.left && span.top <= full.top && span.right >= full.right &&
           span.bottom >= full.bottom;
}

namespace {

// A length of a span at least the narrowest and at most the whole, and its
// start such that the part between its margins (each the given fraction of
// the length) stays within the whole's own margins.
void FitSpan(double& start, double& length, double minimum, double whole, double margin, double fraction) {
    // The minimum is capped at the whole because std::clamp needs its bounds in order, and a short
    // plot can be smaller than the narrowest view.
    length = std::clamp(length, std::min(minimum, whole), whole);
    // With a whole of 1080, a margin of 40 and a length of 540, the view's own margin is 20. The
    // start may then run from 20, where its axis falls on 40, to 520.
    const double first = margin - fraction * length;
    const double last = whole - margin + fraction * length - length;
    // The inner max keeps the bounds in order when rounding leaves last just below first, as it
    // can at full length.
    start = std::clamp(start, first, std::max(first, last));
}

// The span kept to the plot's dates and prices: its axes never show a day
// before the first or a price below 0.
GraphSpan Fitted(const GraphData& data, GraphSpan s) {
    double w = s.Width(), h = s.Height();
    FitSpan(s.left, w, kMinZoomDays, data.PlotWidth, data.MarginX, data.MarginX / data.PlotWidth);
    FitSpan(s.top, h, kMinZoomPrice, data.PlotHeight, data.MarginY, data.MarginY / data.PlotHeight);
    // Returns the exact whole, so that rounding in the starts cannot make IsFullSpan miss it. With
    // only one direction at full length, the view remains a zoomed one.
    if (w >= data.PlotWidth && h >= data.PlotHeight) return FullSpan(data);
    return {s.left, s.top, s.left + w, s.top + h};
}

}  // namespace

// Keeps the given view when the pointer, the steps or the view itself cannot be used in the
// calculation. Positive and negative steps scale by inverse factors, and both directions scale
// alike until a limit holds one of them.
GraphSpan ZoomAt(const GraphData& data, const GraphSpan& span, double x, double y, double steps) {
    if (!std::isfinite(steps) || !std::isfinite(x) || !std::isfinite(y) || !(span.Width() > 0) ||
        !(span.Height() > 0))
        return span;
    const double scale = std::pow(kZoomStep, -std::clamp(steps, -50.0, 50.0));
    double w = span.Width() * scale, h = span.Height() * scale;
    // The sizes are limited before the corner is worked out, since the corner that holds the
    // pointer's place depends on the final size.
    w = std::clamp(w, std::min(kMinZoomDays, static_cast<double>(data.PlotWidth)), static_cast<double>(data.PlotWidth));
    h = std::clamp(h, std::min(kMinZoomPrice, static_cast<double>(data.PlotHeight)), static_cast<double>(data.PlotHeight));
    // The point under the pointer stays under it.
    const double fx = (x - span.left) / span.Width();
    const double fy = (y - span.top) / span.Height();
    // With a view from 0 to 1000 and the pointer at 250, the fraction is 0.25; a new width of 500
    // starts at 125 and has 250 at the same quarter. Fitted may still shift the view at the plot's
    // edges.
    const double left = x - fx * w, top = y - fy * h;
    return Fitted(data, {left, top, left + w, top + h});
}

GraphSpan ZoomToRectangle(const GraphData& data, double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return FullSpan(data);
    // The rectangle fills the view between the axes and the far margins.
    const double fx = data.MarginX / data.PlotWidth, fy = data.MarginY / data.PlotHeight;
    // The view is made wider than the rectangle to leave room for its own margins: with a margin
    // of 40 in 1080, 500 days need 500 / 0.9259 = 540. The lower bound turns a rectangle without
    // width into the narrowest view.
    const double w = std::max(std::fabs(x2 - x1), kMinZoomDays * (1 - 2 * fx)) / (1 - 2 * fx);
    const double h = std::max(std::fabs(y2 - y1), kMinZoomPrice * (1 - 2 * fy)) / (1 - 2 * fy);
    // The midpoint and the absolute lengths make the result the same whichever corner the drag
    // began in.
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    return Fitted(data, {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2});
}

bool IsZoomRectangle(double dxPx, double dyPx, double dragDistancePx) {
    // Enough movement in one direction will do, so a flat drag counts too.
    return std::max(std::fabs(dxPx), std::fabs(dyPx)) >= dragDistancePx;
}

double ClickTolerancePx(double dotsPerInch) {
    constexpr double kTolerancePx = 4;
    // 4 pixels at 96 dots per inch and 8 at 192. A lower or non-finite resolution keeps the 4.
    return kTolerancePx * std::max(1.0, std::isfinite(dotsPerInch) ? dotsPerInch / 96 : 1.0);
}

namespace {

// Projects the point onto the line and holds the foot between the two ends. For a segment from (0,
// 0) to (10, 0) and the point (13, 4), u is 1.3, held to 1, and the distance is 5. A segment
// without length is measured from its start.
double DistanceToSegment(const GraphTarget& t, double x, double y) {
    const double dx = double(t.x2) - t.x1, dy = double(t.y2) - t.y1;
    const double length2 = dx * dx + dy * dy;
    double u = length2 > 0 ? ((x - t.x1) * dx + (y - t.y1) * dy) / length2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(x - (t.x1 + u * dx), y - (t.y1 + u * dy));
}

}  // namespace

// Returns an index into the data's points, or nothing when no mark lies within the tolerance.
// Recorded prices are measured from the data, since they have no targets; grants and exercises are
// measured through the drawing's targets.
std::optional<std::size_t> FindClickedPoint(const GraphData& data, const GraphDrawing& drawing, double xPx,
                                            double yPx, double tolerancePx) {
    std::optional<std::size_t> best;
    double bestDistance = 0;
    if (!(drawing.unitsPerPxX > 0) || !(drawing.unitsPerPxY > 0)) return best;
    // The recorded prices first: anything drawn at the same distance is over them.
    for (std::size_t i = 0; i < data.points.size(); ++i) {
        if (data.points[i].PointKind != TransKind::Price) continue;
        const double distance =
            std::hypot(drawing.ToPixelX(data.PointX(i)) - xPx, drawing.ToPixelY(data.PointY(i)) - yPx);
        // Among prices at the same distance the later point wins.
        if (distance <= tolerancePx && (!best || distance <= bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    for (const GraphTarget& t : drawing.targets) {
        // Measured to the disc's edge: a click inside it has distance 0 and so beats a price that
        // is merely close.
        const double distance = std::max(0.0, DistanceToSegment(t, xPx, yPx) - t.radiusPx);
        if (!(distance <= tolerancePx)) continue;
        // Later targets are painted over earlier ones: they win a tie.
        if (!best || distance <= bestDistance) {
            best = static_cast<std::size_t>(t.point);
            bestDistance = distance;
        }
    }
    return best;
}

GraphFramePlace InitialFramePlace(const GraphData& data, double w, double h) {
    // The lower right corner: one margin from the plot's right edge and one margin above the date
    // axis.
    return {static_cast<double>(data.PlotWidth) - w - data.MarginX,
            static_cast<double>(data.PlotHeight) - h - 2.0 * data.MarginY};
}

// The point is the centre of the dropped frame. On a plot 1080 wide with a margin of 40, a frame
// 200 wide dropped at 500 gets its left edge at 400; at 50 it would cross the left edge and goes
// to 40, and at 1000 it would cross the right edge and goes to 840. Height is handled separately
// in the same way.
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
