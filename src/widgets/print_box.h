// A picture box printed into with the core's PrintWrapped: it keeps what was
// printed (each line in its own font and colour) and paints it on demand.
#pragma once

#include "forms/print_wrapped.h"

#include <QFont>
#include <QWidget>

namespace vestora::widgets {

// The windows drawn in twips were designed for an 8.25-point font; with a
// larger font everything grows in proportion, so that the text still fits.
inline constexpr double kDesignPointSize = 8.25;
double FontScale();
// Twips (1/1440 inch, 15 to a pixel at 96 dpi) to pixels at the scale.
int Twips(double twips, double scale);

// A style's font: the widget's family at the style's size, bold and italic.
QFont FontFor(const TextStyle& style, const QFont& family);
QColor ColourOf(std::uint32_t bgr);
std::uint32_t BgrOf(const QColor& colour);

// Measures text in Qt's fonts, in pixels.
class QtFontMetrics : public FontMetrics {
public:
    explicit QtFontMetrics(QFont family) : family_(std::move(family)) {}
    double TextWidth(std::string_view text, const TextStyle& style) const override;
    double LineHeight(const TextStyle& style) const override;

private:
    QFont family_;
};

class PrintBox : public QWidget {
    Q_OBJECT
public:
    explicit PrintBox(QWidget* parent = nullptr);

    void SetStyle(const TextStyle& style) { box_.Style = style; }
    const TextStyle& Style() const { return box_.Style; }
    // Moves the drawing position down by a distance in pixels.
    void MoveDown(double pixels) { box_.MoveDown(pixels); }
    // PrintWrapped into this box; the accessible text follows what was printed.
    void PrintWrapped(const std::string& text);
    // Prints the text as one line, unwrapped.
    void PrintLine(const std::string& text);
    void Clear();

    const vestora::PrintBox& Lines() const { return box_; }
    // Every printed line, joined by new lines.
    QString PrintedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Printed();

    vestora::PrintBox box_;
};

}  // namespace vestora::widgets
