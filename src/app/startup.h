// Start-up of the program: the settings file, the clock, the first window.
#pragma once

#include "app/main_commands.h"
#include "startup_rules.h"

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QApplication;
class QWidget;

namespace vestora::windows {
class OptMain;
class QAMain;
}

namespace vestora::app {

// "VESTORA.INI", section "Vestora", in the user's configuration directory.
class IniSettings : public SettingsStore {
public:
    IniSettings();
    explicit IniSettings(const QString& path);
    std::optional<std::string> ReadText(const std::string& key) override;
    void WriteText(const std::string& key, const std::string& value) override;
    QString fileName() const { return settings_.fileName(); }

private:
    QSettings settings_;
};

// The folder of the program's installed data (the sample account).
QString ProgramDataDir();

// The whole argument string of the command line, the arguments joined by
// blanks as the start-up rules read it.
std::string CommandLineText(const QStringList& arguments);

// The main window in use: the menu-and-button window or the task-statement
// window, whichever the start chose, and the commands it runs (which outlive
// it).
struct MainWindow {
    MainWindow() = default;
    MainWindow(MainWindow&&) = default;
    // The window goes before the commands it holds.
    MainWindow& operator=(MainWindow&& other) noexcept;
    ~MainWindow();

    std::unique_ptr<MainCommands> commands;
    std::unique_ptr<windows::OptMain> menus;
    std::unique_ptr<windows::QAMain> tasks;
    QWidget* widget() const;
};

// The start after the splash: which window (the question "Do you want to use
// task statements ..." when the settings ask for it, "FirstUse" written
// before it), then the commands and that window created, handed to adopt (the parent of the
// message boxes), loaded (it opens the start file), centred and shown. The
// first-use message comes with the menu window only. The start file's backup
// copy is written once the window has painted (MainCommands::WriteBackup).
MainWindow OpenMainWindow(Session& session, SettingsStore& settings, const CommandLine& command,
                          const std::function<void(QWidget&)>& adopt);

// Runs the program with the argument string and the settings file: the
// splash on a normal start, then OpenMainWindow, and the program ends when
// the window closes. A failure during start-up shows message 41 and ends the
// program (result 1).
int StartProgram(QApplication& app, const std::string& commandLine, SettingsStore& settings);

}  // namespace vestora::app
