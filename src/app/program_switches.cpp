#include "app/program_switches.h"

#include "vestora_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace vestora::app {

void SetProgramIdentity() {
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
}

std::optional<int> AnswerInformationSwitches(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Calculator and record keeper for employee stock options."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption({QStringLiteral("m"),
                      QStringLiteral("Start in the menu-and-button window, without the splash "
                                     "window or the question which window to use.")});
    parser.addOption({QStringLiteral("s"),
                      QStringLiteral("Start in the task-statement window, without the splash "
                                     "window or the question.")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The account file to open (.kvt is added to a "
                                                "name without an extension)."),
                                 QStringLiteral("[FILE]"));
    // Anything the parser does not know (a file name beginning with "-", Qt's
    // own -platform or -style) is left to the start-up rules.
    if (!parser.parse(arguments)) return std::nullopt;
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (!parser.isSet(help) && !helpAll && !parser.isSet(version)) return std::nullopt;

    // A core application, which needs no display, gives the usage line the
    // program's name as it was called.
    int count = argc;
    QCoreApplication information(count, argv);
    SetProgramIdentity();
    // Qt's own options are listed by Qt alone, which then ends the process.
    if (helpAll) parser.process(information);
    const QString text = parser.isSet(version)
                             ? QStringLiteral("vestora %1\n").arg(QCoreApplication::applicationVersion())
                             : parser.helpText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace vestora::app
