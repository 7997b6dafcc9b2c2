// Figures (labels that show a value) as a screen reader hears them: the
// caption and the value together, whatever the value becomes later.
#pragma once

#include <QString>

class QLabel;

namespace vestora::widgets {

// The figure is read as "caption value"; an empty figure as its caption and
// "blank", never as the title of the frame around it.
void ReadAsFigure(QLabel* figure, const QString& caption);

// What a screen reader hears for a figure with this caption and value.
QString FigureReading(const QString& caption, const QString& value);

// Makes the accessibility tree use the figures' reading; once per program,
// after the application object exists and before any window is made.
void InstallFigureAccessibility();

}  // namespace vestora::widgets
