// The start-up rules that need no window: the command line, the settings file
// and the choice of the front end.
#pragma once

#include "session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

enum class FrontEnd { FromSettings, Menus, Tasks };

struct CommandLine {
    bool direct = false;               // "-" switch: no splash, no question
    FrontEnd frontEnd = FrontEnd::FromSettings;
    std::string startFile;
    bool haveStartFile = false;
};

// Reads the whole argument string: empty; "-" then "s", "m" or another
// character, then an optional file name with leading blanks removed; or the
// whole string as the start file.
CommandLine ParseCommandLine(std::string_view arguments);

// The settings file "VESTORA.INI", section "Vestora". The program backs it with
// Qt's settings support; tests with a map.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The raw text stored under key, or nothing when the key is absent.
    virtual std::optional<std::string> ReadText(const std::string& key) = 0;
    virtual void WriteText(const std::string& key, const std::string& value) = 0;
};

inline constexpr const char* kSettingsFileName = "VESTORA.INI";
inline constexpr const char* kSettingsSection = "Vestora";
inline constexpr const char* kKeyFirstUse = "FirstUse";
inline constexpr const char* kKeyInterfaceChoice = "InterfaceChoice";
inline constexpr const char* kKeyInterfaceType = "InterfaceType";

// Reads key as an integer as a private profile does: the leading whole number
// of its text (optional sign, digits), 0 for a text without one, def when absent.
int ReadProfileInt(SettingsStore& settings, const std::string& key, int def);
void WriteProfileInt(SettingsStore& settings, const std::string& key, int value);

struct StartChoice {
    FrontEnd frontEnd = FrontEnd::Menus;
    int firstUse = 1;   // the "FirstUse" value read; 0 means show the first-use message
};

// Steps of the start after the splash (normal mode) or directly (direct mode):
// reads and updates "FirstUse", asks the interface question when
// "InterfaceChoice" is 1, or takes "InterfaceType". Sets MenusActive.
StartChoice ChooseFrontEnd(Session& session, SettingsStore& settings, const CommandLine& command);

// "Use Interface Permanently": the current front end becomes the one used at
// every normal start, and the question is not asked again.
void UseInterfacePermanently(SettingsStore& settings, bool menusActive);

// The arguments of the new instance started by "Switch Interfaces": the other
// front end's switch ("-s" from the menu window, "-m" from the task window)
// and, when an account with a name is open, the file it was last saved to or
// opened from (the name in the file dialog may be another's, a Print to File's).
std::vector<std::string> SwitchArguments(bool menusActive, const StartupState& startup, const FileState& file);

// Fills the start-up state: Today and its copies, the start file.
// Today's date from the system clock, in local time, without the time of day.
DateSerial ClockToday();

void StartSession(Session& session, const CommandLine& command, DateSerial today,
                  const std::string& startDir);

}  // namespace vestora
