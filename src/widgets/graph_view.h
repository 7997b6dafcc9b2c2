// The drawing of the transaction graph: paints with QPainter, on the widget
// itself, the shapes the core lays out (reports/graph.h) for its size and
// font, so text keeps its point size and lines stay sharp at any scale. The
// drawing is kept as an image at the screen's own resolution until the size,
// the font or the data change: covering and uncovering only copy it back. An
// image that cannot be allocated is reported through onFailure as lack of
// memory. The wheel zooms in and out at the pointer, and a rectangle dragged
// with the right button zooms into it; the core decides the spans.
#pragma once

#include "reports/graph.h"

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;
class QRubberBand;

namespace vestora::widgets {

// A palette value 0x00BBGGRR as a colour.
QColor GraphColour(std::uint32_t bgr);

class GraphView : public QWidget {
public:
    explicit GraphView(QWidget* parent = nullptr);

    void SetData(GraphData data);
    void ClearData();
    const GraphData* data() const { return data_ ? &*data_ : nullptr; }

    // The part of the plot shown; the whole plot after SetData.
    void SetSpan(const GraphSpan& span);
    void ShowFullView();
    bool zoomed() const;

    // The layout for the widget's present size and font, made when needed.
    const GraphDrawing& drawing();

    // Paints the graph laid out for size (in the painter's device pixels),
    // measuring text on the painter's device: for pictures and printing.
    void Render(QPainter& painter, const QSizeF& size) const;

    // A click of any mouse button on the drawing, in pixels: a press, or for
    // the right button a release near where it was pressed.
    std::function<void(const QPointF& px)> onClick;
    // The span shown changed (zoomed, or back to the whole plot).
    std::function<void()> onSpanChanged;
    // The widget changed size (the layout follows on the next use).
    std::function<void()> onResized;
    // Laying out for the screen failed (the drawing is then left empty).
    std::function<void(const std::exception& error)> onFailure;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The shapes in pixels, consecutive lines of one pen batched.
    struct Prepared {
        enum class Kind { Lines, Disc, Text };
        Kind kind = Kind::Lines;
        QColor colour;
        bool dashDot = false;
        QVector<QLineF> lines;
        QPointF at;
        double radius = 0;
        QString text;
    };
    // The shapes in pixels; clipFrom is the first of them a zoomed view clips.
    static std::vector<Prepared> Prepare(const GraphDrawing& drawing, double ascent, std::size_t& clipFrom);
    static std::optional<QRectF> ClipOf(const GraphDrawing& drawing);
    // Vector shapes for pictures and printers.
    static void PaintPrepared(QPainter& painter, const std::vector<Prepared>& shapes, std::size_t clipFrom,
                              const std::optional<QRectF>& clip);
    // The same on the screen's image, straight from the shapes.
    void PaintOnScreenImage(QPainter& painter);
    const QImage& DiscSprite(const QColor& colour, double radius, qreal ratio);
    // Draws a text of digits, points and minus signs from the font's glyphs;
    // false for any other text, which is drawn as text.
    bool DrawNumber(QPainter& painter, const QPointF& at, std::string_view text);
    static GraphCanvas CanvasFor(const QSizeF& size, const QFont& font, QPaintDevice* device);
    bool EnsureImage();

    void Invalidate();
    void ChangeSpan(const GraphSpan& span);

    std::optional<GraphData> data_;
    std::optional<GraphSpan> span_;
    std::optional<QPoint> zoomFrom_;
    QRubberBand* band_ = nullptr;
    std::optional<GraphDrawing> drawing_;
    QImage image_;
    double ascent_ = 0;
    std::unordered_map<quint64, QImage> discs_;
    static constexpr char kDigits[] = "0123456789.-";
    struct DigitGlyph {
        quint32 index = 0;
        double advance = 0;
    };
    std::optional<QRawFont> digitFont_;
    std::array<DigitGlyph, sizeof(kDigits) - 1> digitGlyphs_{};
};

}  // namespace vestora::widgets
