#include "app/startup.h"

#include "widgets/center_form.h"
#include "help/help_system.h"
#include "windows/first_message.h"
#include "windows/logo.h"

#include "app/qt_prompt.h"
#include "app/stop_signals.h"
#include "forms/file_commands.h"
#include "widgets/wait_cursor.h"
#include "widgets/first_paint.h"
#include "model/messages.h"
#include "session.h"
#include "windows/opt_main.h"
#include "windows/qa_main.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>

#include <memory>
#include <optional>

namespace vestora::app {

namespace {
QString SettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QDir::separator() +
           QString::fromLatin1(kSettingsFileName);
}

QString Key(const std::string& key) {
    // The slash makes QSettings treat the first part as the section of the INI file.
    return QString::fromLatin1(kSettingsSection) + QLatin1Char('/') + QString::fromStdString(key);
}

}  // namespace

IniSettings::IniSettings() : IniSettings(SettingsPath()) {}
IniSettings::IniSettings(const QString& path) : settings_(path, QSettings::IniFormat) {}

std::optional<std::string> IniSettings::ReadText(const std::string& key) {
    const QVariant v = settings_.value(Key(key));
    // An invalid value means the key is absent, which is kept apart from a key stored with an
    // empty text.
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

void IniSettings::WriteText(const std::string& key, const std::string& value) {
    settings_.setValue(Key(key), QString::fromStdString(value));
    // Written out at once instead of waiting for QSettings to do it later.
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

std::string CommandLineText(const QStringList& arguments) {
    // The bounds between arguments are not kept: x and "y z" give the text x y z.
    return arguments.join(QLatin1Char(' ')).toStdString();
}

MainWindow& MainWindow::operator=(MainWindow&& other) noexcept {
    menus.reset();
    tasks.reset();
    commands = std::move(other.commands);
    menus = std::move(other.menus);
    tasks = std::move(other.tasks);
    return *this;
}

MainWindow::~MainWindow() {
    menus.reset();
    tasks.reset();
}

QWidget* MainWindow::widget() const {
    // At most one of the two is set by OpenMainWindow; with neither set the result is null.
    if (menus) return menus.get();
    return tasks.get();
}

MainWindow OpenMainWindow(Session& session, SettingsStore& settings, const CommandLine& command,
                          const std::function<void(QWidget&)>& adopt) {
    const StartChoice choice = ChooseFrontEnd(session, settings, command);
    MainWindow main;
    main.commands = std::make_unique<MainCommands>(session);
    if (choice.frontEnd == FrontEnd::Tasks) {
        main.tasks = std::make_unique<windows::QAMain>(session, settings, *main.commands);
        adopt(*main.tasks);
        main.tasks->Load();
        widgets::CenterForm(*main.tasks);
        main.tasks->show();
        widgets::AfterFirstPaint(*main.tasks, [commands = main.commands.get()] { commands->WriteBackup(); });
    } else {
        main.menus = std::make_unique<windows::OptMain>(session, settings, *main.commands);
        adopt(*main.menus);
        if (choice.firstUse == 0) windows::ShowFirstMessage(nullptr);
        main.menus->Load();
        widgets::CenterForm(*main.menus);
        main.menus->show();
        widgets::AfterFirstPaint(*main.menus, [commands = main.commands.get()] { commands->WriteBackup(); });
    }
    return main;
}

int StartProgram(QApplication& app, const std::string& commandLine, SettingsStore& settings) {
    DialogPrompt prompt;
    Session session(prompt);
    // Lives as long as the program: every window reaches it for F1 and Help.
    help::HelpSystem help;
    // A logout, a shutdown or Ctrl+C ends the program as Exit does, unasked.
    StopSignals stops([&session](int) { EndWithoutAsking(session); });
    // Destroyed before the session, whose main view it is.
    MainWindow window;
    try {
        std::optional<widgets::WaitCursor> busy(std::in_place);
        const CommandLine command = ParseCommandLine(commandLine);
        StartSession(session, command, ClockToday(), QDir::currentPath().toStdString());
        session.startup.DataDir = ProgramDataDir().toStdString();
        // The splash on a normal start only.
        if (!command.direct) windows::ShowLogo();
        // The pointer is normal again before anything is asked: the front
        // end, the start file's password.
        busy.reset();
        window = OpenMainWindow(session, settings, command, [&prompt](QWidget& w) { prompt.setParent(&w); });
        // The program's icon (the dialogs') once the main window is up.
        const auto setIcon = [&app] { app.setWindowIcon(QIcon(QStringLiteral(":/vestora.svg"))); };
        if (QWidget* shown = window.widget()) widgets::AfterFirstPaint(*shown, setIcon);
        else setIcon();
    } catch (const std::exception&) {
        prompt.setParent(nullptr);
        window = MainWindow{};
        ShowMessage(session.prompt(), 41, Style::Exclamation, "");
        return 1;
    }
    const int result = app.exec();
    prompt.setParent(nullptr);
    return result;
}

}  // namespace vestora::app
