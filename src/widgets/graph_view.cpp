/*
 * Turns graph data into a layout, the layout into a list of pixel shapes, and the shapes into an
 * image that painting copies to the screen. The stages are made on demand: paintEvent calls
 * EnsureImage, which calls drawing(), which fills drawing_, ascent_ and prepared_ together. New
 * data, a font change or a resize drops these results, and the next use builds them again. Render
 * takes a separate path for pictures and printers: it lays out afresh for the painter's device and
 * leaves the cached state alone.
 */
#include "widgets/graph_view.h"

#include "model/text_encoding.h"
#include "model/values.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <memory>

namespace vestora::widgets {

// The lowest byte is red: 0x00336699 gives red 0x99 (153), green 0x66 (102) and blue 0x33 (51).
// The top byte is ignored.
QColor GraphColour(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

GraphView::GraphView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    // Qt no longer erases the widget before a paint event, so paintEvent has to cover the whole
    // exposed rectangle itself, with white or with the image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void GraphView::SetData(GraphData data) {
    data_ = std::move(data);
    Invalidate();
}

// A pointer obtained from data() before this call must not be used after it, since the graph it
// points to is destroyed here.
void GraphView::ClearData() {
    data_.reset();
    Invalidate();
}

// Drops what was derived from the data and the font, but not data_ itself. The layout, the
// prepared shapes and the image have to go together, or the screen would show one graph while
// clicks were converted with the scale of another.
void GraphView::Invalidate() {
    drawing_.reset();
    prepared_.clear();
    image_ = QImage();
    texts_.clear();
    discs_.clear();
    update();
}

GraphCanvas GraphView::CanvasFor(const QSizeF& size, const QFont& font, QPaintDevice* device) {
    const QFontMetricsF metrics(font, device);
    GraphCanvas canvas;
    canvas.widthPx = size.width();
    canvas.heightPx = size.height();
    canvas.textHeightPx = metrics.height();
    // Most labels are counts that repeat: each text is measured once.
    auto widths = std::make_shared<std::unordered_map<std::string, double>>();
    // The function holds its own copy of the metrics and a shared pointer to the widths, so it
    // stays usable after CanvasFor returns, and copies of it share one cache.
    canvas.textWidthPx = [metrics, widths](std::string_view text) {
        // The 0.0 only holds the place: a text seen for the first time is measured on the next
        // line, a repeated one is found with its width already set.
        auto [at, added] = widths->try_emplace(std::string(text), 0.0);
        if (added) at->second = metrics.horizontalAdvance(QString::fromStdString(Cp1252ToUtf8(text)));
        return at->second;
    };
    return canvas;
}

// If LayoutGraph throws, drawing_ stays empty and the next call tries again. Without data the
// result is an empty drawing, not an error. The reference holds until the next invalidation or
// resize.
const GraphDrawing& GraphView::drawing() {
    if (!drawing_) {
        drawing_ = data_ ? LayoutGraph(*data_, CanvasFor(size(), font(), this)) : GraphDrawing{};
        ascent_ = QFontMetricsF(font(), this).ascent();
        prepared_ = Prepare(*drawing_, ascent_);
    }
    return *drawing_;
}

std::vector<GraphView::Prepared> GraphView::Prepare(const GraphDrawing& d, double ascent) {
    std::vector<Prepared> out;
    // Written as a negated comparison so that a NaN scale ends here too, as zero and negative ones
    // do. The result is then an empty list and a blank picture.
    if (!(d.unitsPerPxX > 0) || !(d.unitsPerPxY > 0)) return out;
    // A shape adds at most one entry, so this is enough room for the whole list.
    out.reserve(d.shapes.size());
    for (const GraphShape& s : d.shapes) {
        const QColor colour = GraphColour(s.colour);
        // The first point serves all three kinds: the start of a line, the centre of a disc, the
        // top left of a text.
        const QPointF at(d.ToPixelX(s.x1), d.ToPixelY(s.y1));
        switch (s.kind) {
            case GraphShapeKind::Line: {
                const bool dashDot = s.style == GraphLineStyle::DashDot;
                // A line joins the last entry only if that entry holds lines of the same colour
                // and style. Looking no further back keeps the painting order: two red lines, a
                // disc and a third red line give three entries, so the last line still covers the
                // disc.
                if (out.empty() || out.back().kind != Prepared::Kind::Lines || out.back().colour != colour ||
                    out.back().dashDot != dashDot) {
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
                // QPainter::drawText takes the baseline, not the top: a text laid out at y 40 with
                // an ascent of 11 is drawn at 51.
                p.at = QPointF(at.x(), at.y() + ascent);  // the layout gives the top left
                p.text = QString::fromStdString(Cp1252ToUtf8(s.text));
                out.push_back(std::move(p));
                break;
            }
        }
    }
    return out;
}

void GraphView::PaintPrepared(QPainter& painter, const std::vector<Prepared>& shapes) {
    // A pixel of the screen, on a printer of many dots per inch: lines and
    // discs keep the width they have on the screen.
    const double dot = std::max(1.0, painter.device()->logicalDpiX() / 96.0);
    QPen pen;
    // A cosmetic pen has its width in device pixels, so a transform on the painter does not scale
    // it a second time.
    pen.setCosmetic(true);
    pen.setWidthF(dot);
    for (const Prepared& p : shapes) {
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
                // The radius grows with the resolution as the pen does: at 600 dpi dot is 6.25,
                // and a radius of 4 becomes 25.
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

// Draws a disc once per colour and radius and returns the stored picture afterwards. The reference
// stays good while others are added, because an unordered_map does not move its elements when it
// grows.
const QImage& GraphView::DiscSprite(const QColor& colour, double radius, qreal ratio) {
    // The radius enters the key in 64ths of a pixel, cut to a whole number: 3.5 gives 224. The
    // colour sits above it, shifted by 16 bits.
    const quint64 key = (static_cast<quint64>(colour.rgb()) << 16) ^ static_cast<quint64>(radius * 64);
    auto [at, added] = discs_.try_emplace(key);
    if (added) {
        // One pixel is left free on each side for the smoothed edge: a radius of 4 gives a side of
        // 10, or 20 image pixels at a ratio of 2.
        const double side = 2 * radius + 2;
        QImage sprite((QSizeF(side, side) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        sprite.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents, so the area around the disc must be cleared before
        // drawing.
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(side / 2, side / 2), radius, radius);
        at->second = std::move(sprite);
    }
    return at->second;
}

// Needs prepared_ and ascent_ as drawing() leaves them, and image_ already allocated, since the
// sprites take their pixel ratio from it.
void GraphView::PaintOnScreenImage(QPainter& painter) {
    const qreal ratio = image_.devicePixelRatio();
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidth(1);
    // Set once for the whole pass: the discs come as sprites that are already smoothed, and the
    // lines must stay unsmoothed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Prepared& p : prepared_) {
        switch (p.kind) {
            case Prepared::Kind::Lines:
                pen.setColor(p.colour);
                pen.setStyle(p.dashDot ? Qt::DashDotLine : Qt::SolidLine);
                painter.setPen(pen);
                painter.drawLines(p.lines);
                break;
            case Prepared::Kind::Disc: {
                const QImage& sprite = DiscSprite(p.colour, p.radius, ratio);
                // Half the side of the sprite, its free border included, so that the disc's centre
                // lands on p.at.
                const double half = p.radius + 1;
                painter.drawImage(QPointF(p.at.x() - half, p.at.y() - half), sprite);
                break;
            }
            case Prepared::Kind::Text: {
                auto [at, added] = texts_.try_emplace(p.text);
                if (added) {
                    at->second.setText(p.text);
                    at->second.setTextFormat(Qt::PlainText);
                    at->second.setPerformanceHint(QStaticText::AggressiveCaching);
                }
                painter.setPen(p.colour);
                // drawStaticText places the top left, so the ascent that Prepare added for
                // drawText is taken off again.
                painter.drawStaticText(QPointF(p.at.x(), p.at.y() - ascent_), at->second);
                break;
            }
        }
    }
}

bool GraphView::EnsureImage() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Comparing sizes in image pixels also catches a move to a screen of another scale: a 300 by
    // 200 widget needs 300 by 200 pixels at ratio 1 and 450 by 300 at 1.5.
    if (!image_.isNull() && image_.size() == pixels) return true;
    // Fills prepared_ and ascent_, which PaintOnScreenImage reads below; the returned drawing
    // itself is not needed here.
    drawing();
    image_ = QImage(pixels, QImage::Format_RGB32);
    // QImage reports a failed allocation by being null, not by throwing, so it is turned into an
    // exception for paintEvent to catch.
    if (image_.isNull()) throw CalcError(CalcError::Kind::OutOfMemory);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::white);
    QPainter painter(&image_);
    painter.setFont(font());
    PaintOnScreenImage(painter);
    return true;
}

// The background is painted even when there is no data, so the caller gets a white page and not an
// untouched one.
void GraphView::Render(QPainter& painter, const QSizeF& size) const {
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (!data_) return;
    painter.setFont(font());
    const GraphDrawing d = LayoutGraph(*data_, CanvasFor(size, font(), painter.device()));
    PaintPrepared(painter, Prepare(d, QFontMetricsF(font(), painter.device()).ascent()));
}

// Not const, because drawing() may have to make the layout first. The same holds for ToPixels, and
// both can therefore throw what the layout throws.
QPointF GraphView::ToUnits(const QPointF& px) {
    const GraphDrawing& d = drawing();
    return {d.FromPixelX(px.x()), d.FromPixelY(px.y())};
}

QPointF GraphView::ToPixels(double x, double y) {
    const GraphDrawing& d = drawing();
    return {d.ToPixelX(x), d.ToPixelY(y)};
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
        // With the data gone, the next paint event takes the white path above, so the same failure
        // is not tried and reported again at each repaint.
        data_.reset();
        drawing_.reset();
        image_ = QImage();
        painter.fillRect(event->rect(), Qt::white);
        if (onFailure) onFailure(error);
        return;
    }
    const qreal ratio = image_.devicePixelRatio();
    const QRect r = event->rect();
    // Only the exposed part is copied. The source rectangle counts image pixels: at ratio 1.5 a
    // rectangle at 10, 20 of 100 by 40 is read from 15, 30 at 150 by 60.
    painter.drawImage(r, image_, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

void GraphView::mousePressEvent(QMouseEvent* event) {
    // Tests drawing_ and does not call drawing(), so a press before the first layout is ignored
    // and no layout is started from this handler.
    if (!data_ || !onClick || !drawing_) return;
    const QPointF at(drawing_->FromPixelX(event->position().x()), drawing_->FromPixelY(event->position().y()));
    onClick(at.x(), at.y());
}

void GraphView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The measured texts and disc sprites do not depend on the widget's size and are kept. The
    // rest is dropped before onResized runs, so a callback that asks for the layout gets one for
    // the new size.
    drawing_.reset();
    prepared_.clear();
    image_ = QImage();
    if (onResized) onResized();
}

void GraphView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Text widths, the ascent and the cached static texts all belong to the old font.
    if (event->type() == QEvent::FontChange) Invalidate();
}

}  // namespace vestora::widgets
