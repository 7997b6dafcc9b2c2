#include "app/startup.h"

#include "app/main_window.h"
#include "model/captions.h"
#include "model/messages.h"
#include "session.h"
#include "app/qt_prompt.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace vestora::app {

namespace {
QString SettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QDir::separator() +
           QString::fromLatin1(kSettingsFileName);
}

QString Key(const std::string& key) {
    return QString::fromLatin1(kSettingsSection) + QLatin1Char('/') + QString::fromStdString(key);
}
}  // namespace

IniSettings::IniSettings() : IniSettings(SettingsPath()) {}
IniSettings::IniSettings(const QString& path) : settings_(path, QSettings::IniFormat) {}

std::optional<std::string> IniSettings::ReadText(const std::string& key) {
    const QVariant v = settings_.value(Key(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

void IniSettings::WriteText(const std::string& key, const std::string& value) {
    settings_.setValue(Key(key), QString::fromStdString(value));
    settings_.sync();
}

QString ProgramDataDir() {
    // bin/../share/vestora, so that an installed copy and the build tree
    // (build/src/../share/vestora) both find their data; else where the
    // build was told to install it.
    const QDir beside(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vestora"));
    if (beside.exists()) return beside.absolutePath();
    return QStringLiteral(VESTORA_DATA_DIR);
}

int StartProgram(QApplication& app) {
    DialogPrompt prompt;
    Session session(prompt);
    try {
        QStringList args = app.arguments();
        args.removeFirst();
        const CommandLine command = ParseCommandLine(args.join(QLatin1Char(' ')).toStdString());
        StartSession(session, command, ClockToday(), QDir::currentPath().toStdString());
        session.startup.DataDir = ProgramDataDir().toStdString();

        // The task-statement window and the splash arrive with their own work;
        // until then every start opens the menu-and-button window.
        IniSettings settings;
        if (!command.direct || command.frontEnd == FrontEnd::Menus) {
            if (ReadProfileInt(settings, kKeyFirstUse, 0) == 0) WriteProfileInt(settings, kKeyFirstUse, 1);
        }
        session.startup.MenusActive = true;

        MainWindow window(session);
        prompt.setParent(&window);
        window.show();
        return app.exec();
    } catch (const std::exception&) {
        ShowMessage(session, 41, Style::Exclamation, "");
        return 1;
    }
}

}  // namespace vestora::app
