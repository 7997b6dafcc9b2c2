// Start-up of the program: the settings file, the clock, the first window.
#pragma once

#include "startup_rules.h"

#include <QSettings>
#include <QString>

#include <string>

class QApplication;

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

// Runs the program with the argument string and the settings file: the
// menu-and-button window opens the start file, if any, while it loads, is
// centred and shown, and the program ends when it closes. A failure during
// start-up shows message 41 and ends the program (result 1).
int StartProgram(QApplication& app, const std::string& commandLine, SettingsStore& settings);

}  // namespace vestora::app
