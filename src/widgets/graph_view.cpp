/*
 * Turns a graph and a span of it into a layout, then an image, and turns mouse input back into a
 * new span. data_ and span_ are the inputs; drawing_ and image_ are derived from them and emptied
 * when an input changes, so the next paint rebuilds them through EnsureImage and drawing(). The
 * disc images and digit glyphs outlive a change of span, because zooming alters neither. The mouse
 * and wheel handlers need the layout that a paint or a call of drawing() has left, since it
 * converts pixels to plot units. Render takes a path of its own, with a fresh layout for its
 * painter, and leaves the kept state alone.
 */
#include "widgets/graph_view.h"

#include "model/text_encoding.h"
#include "model/values.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <array>
#include <memory>

namespace vestora::widgets {

// Red is in the lowest byte and the top byte is ignored: 0x000080FF gives red 255, green 128, blue
// 0.
QColor GraphColour(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

GraphView::GraphView(QWidget* parent) : QWidget(parent) {
    // Every paint covers the whole area (the kept image, or white): no
    // background is filled first.
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

// The old span belongs to the old plot, so it goes as well. A zoom that ends this way is not
// reported through onSpanChanged; only ChangeSpan reports.
void GraphView::SetData(GraphData data) {
    data_ = std::move(data);
    span_.reset();
    Invalidate();
}

void GraphView::ClearData() {
    data_.reset();
    span_.reset();
    Invalidate();
}

// Without data there is nothing to measure a span against, and the call does nothing. The disc
// images and digit glyphs stay, as they depend on colour, radius and font but not on the span.
void GraphView::SetSpan(const GraphSpan& span) {
    if (!data_) return;
    // The whole plot is stored as no span at all, which lets zoomed() simply ask whether there is
    // one; the layouts then take FullSpan of the data.
    span_ = IsFullSpan(*data_, span) ? std::nullopt : std::optional<GraphSpan>(span);
    drawing_.reset();
    image_ = QImage();
    update();
}

// With no data the empty span passed here is never used: SetSpan returns at once, and ChangeSpan
// finds nothing changed and stays silent.
void GraphView::ShowFullView() { ChangeSpan(data_ ? FullSpan(*data_) : GraphSpan{}); }

bool GraphView::zoomed() const { return span_.has_value(); }

// Sets the span for the handlers and reports it only if it really differs. Turning the wheel
// outwards at full view, for instance, has no span before and none after, and no report follows.
// Comparing zoomed() as well tells a stored span that equals GraphSpan{} from no span.
void GraphView::ChangeSpan(const GraphSpan& span) {
    const bool was = zoomed();
    const GraphSpan before = span_.value_or(GraphSpan{});
    SetSpan(span);
    const GraphSpan after = span_.value_or(GraphSpan{});
    const bool same = was == zoomed() && before.left == after.left && before.top == after.top &&
                      before.right == after.right && before.bottom == after.bottom;
    if (!same && onSpanChanged) onSpanChanged();
}

// Drops everything derived from the data or the font. EnsureImage judges an existing image by its
// pixel size alone, so a change that alters the picture must empty image_ here or do it itself, as
// SetSpan does.
void GraphView::Invalidate() {
    drawing_.reset();
    image_ = QImage();
    discs_.clear();
    digitFont_.reset();
    digitGlyphs_ = {};
    update();
}

// Packs the area's size and a way to measure text for the layout. Metrics are taken for the given
// device, because the same font has other pixel sizes on a printer than on the screen.
GraphCanvas GraphView::CanvasFor(const QSizeF& size, const QFont& font, QPaintDevice* device) {
    const QFontMetricsF metrics(font, device);
    GraphCanvas canvas;
    canvas.widthPx = size.width();
    canvas.heightPx = size.height();
    canvas.textHeightPx = metrics.height();
    // Most labels are counts: a text of digits is as wide as its digits,
    // each measured once; other texts are measured whole.
    auto digits = std::make_shared<std::array<double, 128>>();
    // -1 marks a character not measured yet.
    digits->fill(-1);
    // The widths are behind a shared pointer, so copies of this function share one table, which
    // lives as long as they do. "-12.5" adds five stored widths; "1,000" stops at the comma, drops
    // the sum so far and is measured whole. Only digits, point and minus index the table, which
    // keeps the index below 128.
    canvas.textWidthPx = [metrics, digits](std::string_view text) {
        double width = 0;
        for (const char ch : text) {
            const bool plain = (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
            if (!plain) return metrics.horizontalAdvance(QString::fromStdString(Cp1252ToUtf8(text)));
            double& w = (*digits)[static_cast<unsigned char>(ch)];
            if (w < 0) w = metrics.horizontalAdvance(QLatin1Char(ch));
            width += w;
        }
        return width;
    };
    return canvas;
}

// The reference holds only until the layout is dropped, which SetSpan, Invalidate and a resize do.
// If the layout throws, drawing_ stays empty and the next call tries again.
const GraphDrawing& GraphView::drawing() {
    if (!drawing_) {
        drawing_ = data_ ? LayoutGraph(*data_, CanvasFor(size(), font(), this), span_.value_or(FullSpan(*data_)))
                         : GraphDrawing{};
        // Measured with the same font as the layout, because PaintOnScreenImage adds it to the top
        // of each text to find the baseline.
        ascent_ = QFontMetricsF(font(), this).ascent();
    }
    return *drawing_;
}

// The clip rectangle comes in plot units and leaves in pixels; no value means that the painters
// set no clip.
std::optional<QRectF> GraphView::ClipOf(const GraphDrawing& d) {
    if (!d.clipped) return std::nullopt;
    return QRectF(QPointF(d.ToPixelX(d.clip.left), d.ToPixelY(d.clip.top)),
                  QPointF(d.ToPixelX(d.clip.right), d.ToPixelY(d.clip.bottom)));
}

// Keeps the order of the shapes, since later ones cover earlier ones; only neighbouring lines with
// the same pen are merged. clipFrom therefore counts entries of the result, not shapes: with four
// axis lines of one pen followed by discs, axisShapes is 4 but clipFrom is 1.
std::vector<GraphView::Prepared> GraphView::Prepare(const GraphDrawing& d, double ascent, std::size_t& clipFrom) {
    std::vector<Prepared> out;
    clipFrom = 0;
    // Written as a negated comparison so that a scale that is not a number is turned away along
    // with zero and negative ones.
    if (!(d.unitsPerPxX > 0) || !(d.unitsPerPxY > 0)) return out;
    out.reserve(d.shapes.size());
    for (std::size_t index = 0; index < d.shapes.size(); ++index) {
        const GraphShape& s = d.shapes[index];
        // The axes and the clipped shapes never share a batch.
        if (index == d.axisShapes) clipFrom = out.size();
        const bool batchStart = index == d.axisShapes;
        const QColor colour = GraphColour(s.colour);
        const QPointF at(d.ToPixelX(s.x1), d.ToPixelY(s.y1));
        switch (s.kind) {
            case GraphShapeKind::Line: {
                const bool dashDot = s.style == GraphLineStyle::DashDot;
                if (batchStart || out.empty() || out.back().kind != Prepared::Kind::Lines ||
                    out.back().colour != colour || out.back().dashDot != dashDot) {
                    Prepared p;
                    p.kind = Prepared::Kind::Lines;
                    p.colour = colour;
                    p.dashDot = dashDot;
                    out.push_back(std::move(p));
                }
                out.back().lines.append(QLineF(at, QPointF(d.ToPixelX(s.x2), d.ToPixelY(s.y2))));
                break;
            }
            case GraphShapeKind::Disc: {
                Prepared p;
                p.kind = Prepared::Kind::Disc;
                p.colour = colour;
                p.at = at;
                p.radius = s.radiusPx;
                out.push_back(std::move(p));
                break;
            }
            case GraphShapeKind::Text: {
                Prepared p;
                p.kind = Prepared::Kind::Text;
                p.colour = colour;
                p.at = QPointF(at.x(), at.y() + ascent);  // the layout gives the top left
                p.text = QString::fromStdString(Cp1252ToUtf8(s.text));
                out.push_back(std::move(p));
                break;
            }
        }
    }
    // With no shape after the axes the loop never met that index. The end of the list is then the
    // right answer: PaintPrepared never reaches it and sets no clip.
    if (d.axisShapes >= d.shapes.size()) clipFrom = out.size();
    return out;
}

// Changes the painter's pen, brush, hints and clip without putting them back; Render saves and
// restores around the call. The clip is set once, on reaching clipFrom, and holds for the rest of
// the shapes.
void GraphView::PaintPrepared(QPainter& painter, const std::vector<Prepared>& shapes, std::size_t clipFrom,
                              const std::optional<QRectF>& clip) {
    // A pixel of the screen, on a printer of many dots per inch: lines and
    // discs keep the width they have on the screen.
    const double dot = std::max(1.0, painter.device()->logicalDpiX() / 96.0);
    QPen pen;
    // A cosmetic pen keeps its width in device pixels whatever the painter's transformation, so
    // the width below is final. At 600 dpi dot is 6.25, and a disc of radius 3 gets a radius of
    // 18.75; below 96 dpi dot stays 1.
    pen.setCosmetic(true);
    pen.setWidthF(dot);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Prepared& p = shapes[i];
        if (clip && i == clipFrom) painter.setClipRect(*clip);
        switch (p.kind) {
            case Prepared::Kind::Lines:
                // Plain lines on whole pixels, so they stay one sharp pixel wide.
                painter.setRenderHint(QPainter::Antialiasing, false);
                pen.setColor(p.colour);
                pen.setStyle(p.dashDot ? Qt::DashDotLine : Qt::SolidLine);
                painter.setPen(pen);
                painter.drawLines(p.lines);
                break;
            case Prepared::Kind::Disc:
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(Qt::NoPen);
                painter.setBrush(p.colour);
                painter.drawEllipse(p.at, p.radius * dot, p.radius * dot);
                break;
            case Prepared::Kind::Text:
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(p.colour);
                painter.drawText(p.at, p.text);
                break;
        }
    }
}

// Draws each kind of disc once and hands out the kept image afterwards. The reference survives
// later additions, because an unordered_map does not move its values when it grows; clearing
// discs_ in Invalidate ends it.
const QImage& GraphView::DiscSprite(const QColor& colour, double radius, qreal ratio) {
    // The radius counts in 64ths of a pixel in the low 16 bits, below the colour: 2.5 becomes 160.
    // Radii under 1024 do not reach the colour's bits.
    const quint64 key = (static_cast<quint64>(colour.rgb()) << 16) ^ static_cast<quint64>(radius * 64);
    auto [at, added] = discs_.try_emplace(key);
    if (added) {
        // Centred on a whole device pixel, so that it is copied, never resampled.
        const int half = static_cast<int>(std::ceil(radius * ratio)) + 1;
        // The side is odd, so that there is a middle pixel to centre on, and the added pixel
        // leaves room for the smoothed edge. Radius 3 at ratio 1.5 gives half 6, a side of 13 and
        // a centre at 6.5.
        QImage sprite(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(half + 0.5, half + 0.5), radius * ratio, radius * ratio);
        at->second = std::move(sprite);
    }
    return at->second;
}

// Needs drawing_ and ascent_, which EnsureImage makes sure of by calling drawing() first. Shapes
// are painted in layout order; lines may wait to be drawn together, but whatever paints something
// else flushes them first, so that the overlaps come out the same.
void GraphView::PaintOnScreenImage(QPainter& painter) {
    const GraphDrawing& d = *drawing_;
    if (!(d.unitsPerPxX > 0) || !(d.unitsPerPxY > 0)) return;
    const qreal ratio = image_.devicePixelRatio();
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidth(1);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const std::optional<QRectF> clip = ClipOf(d);

    // Lines of one pen are drawn together; those along an axis, most of the
    // graph's pixels, as one-pixel rectangles, which cost far less.
    QVector<QLineF> lines;
    QColor lineColour;
    bool lineDashDot = false;
    // Reads the colour and style by reference, so it has to run before these are changed for the
    // next line.
    auto flush = [&] {
        if (lines.isEmpty()) return;
        pen.setColor(lineColour);
        pen.setStyle(lineDashDot ? Qt::DashDotLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLines(lines);
        lines.clear();
    };
    // One device pixel in the painter's units. onDevice moves a coordinate to the nearest device
    // pixel: at ratio 1.5, 10.2 is 15.3 device pixels, becomes 15 and returns as 10.
    const double dot = 1 / ratio;
    auto onDevice = [ratio](double v) { return std::floor(v * ratio + 0.5) / ratio; };
    // The image last used, kept with its colour and radius, saves a look into the map for every
    // disc of a run. The starting radius of -1 matches no real disc.
    const QImage* sprite = nullptr;
    std::uint32_t spriteColour = 0;
    double spriteRadius = -1;
    for (std::size_t i = 0; i < d.shapes.size(); ++i) {
        const GraphShape& s = d.shapes[i];
        // Waiting axis lines must be drawn before the clip is set, or they would be cut off with
        // the plot.
        if (i == d.axisShapes && clip) {
            flush();
            painter.setClipRect(*clip);
        }
        switch (s.kind) {
            case GraphShapeKind::Line: {
                const QColor colour = GraphColour(s.colour);
                const bool dashDot = s.style == GraphLineStyle::DashDot;
                const QPointF a(d.ToPixelX(s.x1), d.ToPixelY(s.y1));
                const QPointF b(d.ToPixelX(s.x2), d.ToPixelY(s.y2));
                // Within one column (or row) of pixels a line is a rectangle
                // one pixel wide.
                if (!dashDot && std::fabs(a.x() - b.x()) * ratio < 1) {
                    flush();
                    // The added dot includes the last pixel: from y 10 to y 20 at ratio 1 the
                    // rectangle is 11 high, and a line whose ends coincide still shows as one
                    // pixel. Dash-dot lines do not come here, as a filled rectangle would lose
                    // their gaps.
                    const double top = onDevice(std::min(a.y(), b.y())), bottom = onDevice(std::max(a.y(), b.y()));
                    painter.fillRect(QRectF(onDevice((a.x() + b.x()) / 2), top, dot, bottom - top + dot), colour);
                    break;
                }
                if (!dashDot && std::fabs(a.y() - b.y()) * ratio < 1) {
                    flush();
                    const double left = onDevice(std::min(a.x(), b.x())), right = onDevice(std::max(a.x(), b.x()));
                    painter.fillRect(QRectF(left, onDevice((a.y() + b.y()) / 2), right - left + dot, dot), colour);
                    break;
                }
                if (!lines.isEmpty() && (colour != lineColour || dashDot != lineDashDot)) flush();
                lineColour = colour;
                lineDashDot = dashDot;
                lines.append(QLineF(a, b));
                break;
            }
            case GraphShapeKind::Disc: {
                flush();
                if (!sprite || s.colour != spriteColour || s.radiusPx != spriteRadius) {
                    sprite = &DiscSprite(GraphColour(s.colour), s.radiusPx, ratio);
                    spriteColour = s.colour;
                    spriteRadius = s.radiusPx;
                }
                // The middle pixel of the sprite goes on the device pixel that holds the disc's
                // centre: at ratio 1, x 40.7 with half 4 puts the corner at 36 and the middle at
                // 40.
                const int half = sprite->width() / 2;
                const QPoint corner(static_cast<int>(std::floor(d.ToPixelX(s.x1) * ratio)) - half,
                                    static_cast<int>(std::floor(d.ToPixelY(s.y1) * ratio)) - half);
                // The corner and the sprite are in device pixels but the painter works in logical
                // ones, so at any other ratio both are divided by it.
                if (ratio == 1)
                    painter.drawImage(corner, *sprite);
                else
                    painter.drawImage(QRectF(QPointF(corner) / ratio, QSizeF(sprite->size()) / ratio), *sprite);
                break;
            }
            case GraphShapeKind::Text: {
                flush();
                painter.setPen(GraphColour(s.colour));
                // The layout gives the top left corner; the pen, the baseline.
                const QPointF at(d.ToPixelX(s.x1), d.ToPixelY(s.y1) + ascent_);
                if (!DrawNumber(painter, at, s.text))
                    painter.drawText(at, QString::fromStdString(Cp1252ToUtf8(s.text)));
                break;
            }
        }
    }
    flush();
}

// Returns false before anything is drawn, so the caller can draw the whole text the ordinary way
// without a part appearing twice.
bool GraphView::DrawNumber(QPainter& painter, const QPointF& at, std::string_view text) {
    // The counts are most of the texts: their glyphs are known, and laying
    // them out again for every label is the most of drawing them.
    if (text.empty() || text.size() > 32) return false;
    // Loaded once and kept until Invalidate, which a change of font calls.
    if (!digitFont_) {
        digitFont_.emplace(QRawFont::fromFont(font()));
        if (digitFont_->isValid()) {
            const QVector<quint32> glyphs = digitFont_->glyphIndexesForString(QString::fromLatin1(kDigits));
            const QVector<QPointF> advances = digitFont_->advancesForGlyphIndexes(glyphs);
            // The table is filled only if the font gave one glyph for each of the 12 characters;
            // the 1 taken off is the terminating zero of kDigits. Otherwise the indexes stay 0.
            if (glyphs.size() == static_cast<int>(std::size(kDigits)) - 1 && advances.size() == glyphs.size())
                for (int k = 0; k < glyphs.size(); ++k) digitGlyphs_[static_cast<std::size_t>(k)] = {glyphs[k], advances[k].x()};
        }
    }
    // Glyph 0 is a font's sign for a missing character, and also what an unfilled entry holds;
    // both mean that the text must be drawn as text.
    if (!digitFont_->isValid() || digitGlyphs_[0].index == 0) return false;
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    glyphs.reserve(static_cast<int>(text.size()));
    positions.reserve(static_cast<int>(text.size()));
    double x = 0;
    for (const char ch : text) {
        const char* found = std::strchr(kDigits, ch);
        // strchr also finds the terminating zero, so a zero character would give 12, one past the
        // end of digitGlyphs_.
        if (ch == 0 || !found) return false;
        const DigitGlyph& g = digitGlyphs_[static_cast<std::size_t>(found - kDigits)];
        if (g.index == 0) return false;
        glyphs.append(g.index);
        positions.append(QPointF(x, 0));
        // Each glyph starts where the advances of those before it end, without kerning, which
        // matches the summed widths of CanvasFor.
        x += g.advance;
    }
    QGlyphRun run;
    run.setRawFont(*digitFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(at, run);
    return true;
}

// Makes the image if there is none or its pixel size is no longer right, such as when the ratio
// changes: 400 by 300 at 1.5 needs 600 by 450. It returns true or throws, and paintEvent catches.
bool GraphView::EnsureImage() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!image_.isNull() && image_.size() == pixels) return true;
    drawing();
    image_ = QImage(pixels, QImage::Format_RGB32);
    if (image_.isNull()) throw CalcError(CalcError::Kind::OutOfMemory);
    // Set before the painter is opened, so that painting uses the widget's logical coordinates on
    // the finer image.
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::white);
    QPainter painter(&image_);
    painter.setFont(font());
    PaintOnScreenImage(painter);
    return true;
}

// Lays the graph out anew because text measures differently on another device and the size is the
// caller's. A zoomed view is rendered zoomed. Exceptions from the layout reach the caller.
void GraphView::Render(QPainter& painter, const QSizeF& size) const {
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (!data_) return;
    painter.setFont(font());
    const GraphDrawing d =
        LayoutGraph(*data_, CanvasFor(size, font(), painter.device()), span_.value_or(FullSpan(*data_)));
    std::size_t clipFrom = 0;
    const std::vector<Prepared> shapes = Prepare(d, QFontMetricsF(font(), painter.device()).ascent(), clipFrom);
    painter.save();
    PaintPrepared(painter, shapes, clipFrom, ClipOf(d));
    painter.restore();
}

void GraphView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!data_) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    // Nothing may leave an event handler: a failure is reported once.
    try {
        EnsureImage();
    } catch (const std::exception& error) {
        // Without data the next paint just fills white, so the same failure is not met and
        // reported again at every repaint. onFailure comes last, when the state is already empty.
        data_.reset();
        drawing_.reset();
        image_ = QImage();
        painter.fillRect(event->rect(), Qt::white);
        if (onFailure) onFailure(error);
        return;
    }
    const qreal ratio = image_.devicePixelRatio();
    const QRect r = event->rect();
    // The target is in logical pixels, the source in those of the image: at ratio 2 the area 50 by
    // 20 at (10, 10) is copied from 100 by 40 at (20, 20).
    painter.drawImage(r, image_, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

void GraphView::mousePressEvent(QMouseEvent* event) {
    // Before the first layout a position has no meaning in the plot, so the press is dropped.
    if (!data_ || !drawing_) return;
    if (event->button() == Qt::RightButton) {
        // A rectangle to zoom into, or a click when it is let go where it was pressed.
        zoomFrom_ = event->position().toPoint();
        return;
    }
    if (onClick) onClick(event->position());
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
    if (!zoomFrom_) return;
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - *zoomFrom_;
    // The same test as on release, so the band is visible just when letting go would zoom, and
    // hides again if the pointer returns to its start.
    if (!IsZoomRectangle(moved.x(), moved.y(), QApplication::startDragDistance())) {
        if (band_) band_->hide();
        return;
    }
    // Made at the first drag and reused; as a child of this widget it is deleted with it.
    if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, this);
    band_->setGeometry(QRect(*zoomFrom_, at).normalized());
    band_->show();
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
    if (!zoomFrom_ || event->button() != Qt::RightButton) return;
    const QPoint from = *zoomFrom_;
    // Cleared before the other checks, so the drag ends even if the data went away while the
    // button was down.
    zoomFrom_.reset();
    if (band_) band_->hide();
    if (!data_ || !drawing_) return;
    const QPointF at = event->position();
    if (!IsZoomRectangle(at.x() - from.x(), at.y() - from.y(), QApplication::startDragDistance())) {
        if (onClick) onClick(QPointF(from));
        return;
    }
    const GraphDrawing& d = *drawing_;
    // d refers to the layout that ChangeSpan drops. The conversions are arguments, finished before
    // the call, and d must not be used after it; the same holds in wheelEvent.
    ChangeSpan(ZoomToRectangle(*data_, d.FromPixelX(from.x()), d.FromPixelY(from.y()), d.FromPixelX(at.x()),
                               d.FromPixelY(at.y())));
}

void GraphView::wheelEvent(QWheelEvent* event) {
    // While a zoom rectangle is being dragged the wheel is ignored, as a new span would move the
    // plot under the corner already pressed.
    if (!data_ || !drawing_ || zoomFrom_) return;
    // A usual wheel notch is 120; finer devices send less, so 60 is half a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const GraphDrawing& d = *drawing_;
    const QPointF at = event->position();
    ChangeSpan(ZoomAt(*data_, span_.value_or(FullSpan(*data_)), d.FromPixelX(at.x()), d.FromPixelY(at.y()), steps));
    event->accept();
}

void GraphView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drawing_.reset();
    // Dropped before onResized runs, so a callback that asks for drawing() gets the layout for the
    // new size.
    image_ = QImage();
    if (onResized) onResized();
}

void GraphView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) Invalidate();
}

}  // namespace vestora::widgets
