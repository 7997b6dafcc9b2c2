#include "app/program_switches.h"
#include "app/startup.h"
#include "widgets/figure_label.h"

#include <QApplication>

int main(int argc, char** argv) {
    // --help and --version are answered before the GUI application, which
    // needs a display.
    if (const std::optional<int> answered = vestora::app::AnswerInformationSwitches(argc, argv))
        return *answered;
    QApplication app(argc, argv);
    vestora::app::SetProgramIdentity();
    vestora::widgets::InstallFigureAccessibility();
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    vestora::app::IniSettings settings;
    return vestora::app::StartProgram(app, vestora::app::CommandLineText(arguments), settings);
}
