#include "app/startup.h"
#include "widgets/figure_label.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vestora"));
    vestora::widgets::InstallFigureAccessibility();
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    vestora::app::IniSettings settings;
    return vestora::app::StartProgram(app, vestora::app::CommandLineText(arguments), settings);
}
