/*
 * Converts between the core's units, styles and colours and Qt's, and shows text that the core has
 * broken into lines. PrintBox hands its text to the core's box together with a QtFontMetrics for
 * its current font; the core records the lines and their positions, and Printed() then updates
 * height, accessible name and screen. Painting only replays the recorded lines.
 */
#include "widgets/print_box.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vestora::widgets {

QFont FontFor(const TextStyle& style, const QFont& family) {
    QFont font(family);
    font.setPointSizeF(style.PointSize);
    font.setBold(style.Bold);
    font.setItalic(style.Italic);
    return font;
}

// Never below 1: a 9.9-point font gives 1.2, while a 7-point font leaves the layout at its design
// size.
double FontScale() {
    const double size = QApplication::font().pointSizeF();
    return size > kDesignPointSize ? size / kDesignPointSize : 1.0;
}

// Adding 0.5 rounds to the nearest pixel for distances that are not negative: 1500 twips at scale
// 1 are 100 pixels at 96 dpi and 150 at 144.
int Twips(double twips, double scale) {
    // 1440 twips an inch: 15 a pixel at 96 dpi, fewer at a higher font resolution.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? std::max(96.0, screen->logicalDotsPerInchY()) : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 * scale + 0.5);
}

QColor ColourOf(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

std::uint32_t BgrOf(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) | (static_cast<std::uint32_t>(colour.green()) << 8) |
           (static_cast<std::uint32_t>(colour.blue()) << 16);
}

double QtFontMetrics::TextWidth(std::string_view text, const TextStyle& style) const {
    return QFontMetricsF(FontFor(style, family_))
        .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

double QtFontMetrics::LineHeight(const TextStyle& style) const {
    return QFontMetricsF(FontFor(style, family_)).lineSpacing();
}

PrintBox::PrintBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    box_.Style.PointSize = font().pointSizeF();
}

void PrintBox::PrintWrapped(const std::string& text) {
    // Taken anew at each call, so text wraps to the present width; lines printed earlier keep
    // their breaks.
    box_.InnerWidth = width();
    vestora::PrintWrapped(box_, QtFontMetrics(font()), text);
    Printed();
}

// Fonts differ from the ones the boxes were measured for: a box grows
// downwards rather than cut off what was printed into it.
void PrintBox::Printed() {
    // Rounded up so that the last line is not cut. The box only grows here, and Clear leaves the
    // height as it is.
    if (box_.CurrentY > height()) resize(width(), static_cast<int>(std::ceil(box_.CurrentY)));
    setAccessibleName(PrintedText());
    update();
}

void PrintBox::PrintLine(const std::string& text) {
    box_.PrintLine(text, QtFontMetrics(font()));
    Printed();
}

void PrintBox::Clear() {
    box_.Clear();
    setAccessibleName(QString());
    update();
}

QString PrintBox::PrintedText() const {
    QStringList lines;
    for (const PrintedLine& line : box_.Lines) lines.append(QString::fromUtf8(line.Text).trimmed());
    return lines.join(QLatin1Char('\n'));
}

void PrintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const PrintedLine& line : box_.Lines) {
        const QFont font = FontFor(line.Style, this->font());
        painter.setFont(font);
        painter.setPen(ColourOf(line.Style.Colour));
        // Top is the line's upper edge but drawText wants the baseline, hence the ascent of that
        // line's own font.
        painter.drawText(QPointF(0, line.Top + QFontMetricsF(font).ascent()), QString::fromUtf8(line.Text));
    }
}

}  // namespace vestora::widgets
