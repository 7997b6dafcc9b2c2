// What the program is before it has windows: its identity for the desktop,
// and the switches that only print (--help, --version), answered without a
// display.
#pragma once

#include <optional>

namespace vestora::app {

// The desktop entry's name (org.vestora.Vestora.desktop): docks and task bars
// find the program's name and icon through it; its StartupWMClass is the
// application name.
inline constexpr const char* kDesktopFileName = "org.vestora.Vestora";
inline constexpr const char* kApplicationName = "Vestora";

// The application's name, version and desktop file name; before or after the
// application object exists.
void SetProgramIdentity();

// When argv asks for the usage (-h, --help, --help-all) or the version (-v,
// --version), prints it to standard output and gives the exit status 0;
// otherwise nothing, and the start goes on. Needs no display: it runs before
// the GUI application is created.
std::optional<int> AnswerInformationSwitches(int argc, char** argv);

}  // namespace vestora::app
