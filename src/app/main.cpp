#include "app/program_switches.h"
#include "app/startup.h"
#include "widgets/figure_label.h"

#include <QApplication>

int main(int argc, char** argv) {
    // --help and --version are answered before the GUI application, which
    // needs a display.
    if (const std::optional<int> answered = vestora::app::AnswerInformationSwitches(argc, argv))
        return *answered;
    // A scale of 1.5 draws one-pixel frames and lines at half pixels, where
    // they vanish; the whole scale stays whole and the fonts take the rest.
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR_ROUNDING_POLICY"))
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    QApplication app(argc, argv);
    vestora::app::SetProgramIdentity();
    vestora::widgets::InstallFigureAccessibility();
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    vestora::app::IniSettings settings;
    return vestora::app::StartProgram(app, vestora::app::CommandLineText(arguments), settings);
}
