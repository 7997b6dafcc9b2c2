// Start-up of the program: the settings file, the clock, the first window.
#pragma once

#include "startup_rules.h"

#include <QSettings>
#include <QString>

#include <memory>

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

// Runs the program; returns when its last window has closed.
int StartProgram(QApplication& app);

}  // namespace vestora::app
