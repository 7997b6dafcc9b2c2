/*
 * Decides which front end starts and prepares the session for it. ParseCommandLine reads the
 * arguments, and ChooseFrontEnd follows them when they name a front end directly; otherwise it
 * goes by the stored settings or asks the person. UseInterfacePermanently stores the settings that
 * ChooseFrontEnd reads at a later start, and SwitchArguments builds arguments in the form
 * ParseCommandLine understands. StartSession only records the start file and the date; it opens
 * nothing.
 */
#include "startup_rules.h"

#include "model/captions.h"

#include <cctype>
#include <ctime>

namespace vestora {

CommandLine ParseCommandLine(std::string_view arguments) {
    CommandLine c;
    if (arguments.empty()) return c;
    if (arguments.front() == '-') {
        c.direct = true;
        // "-s /a/b" gives Tasks with the file "/a/b"; "-m", another letter or a lone "-" gives
        // Menus.
        c.frontEnd = arguments.size() >= 2 && arguments[1] == 's' ? FrontEnd::Tasks : FrontEnd::Menus;
        if (arguments.size() > 2) c.startFile = TrimLeft(arguments.substr(2));
    } else {
        c.startFile = std::string(arguments);
    }
    c.haveStartFile = !c.startFile.empty();
    return c;
}

// def is returned only when the key is not stored. Text without leading digits counts as 0, and
// reading stops at the first other character: " -12ab" gives -12 and "ab" gives 0.
int ReadProfileInt(SettingsStore& settings, const std::string& key, int def) {
    const std::optional<std::string> text = settings.ReadText(key);
    if (!text) return def;
    std::size_t i = 0;
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i]))) ++i;
    bool negative = false;
    if (i < text->size() && ((*text)[i] == '-' || (*text)[i] == '+')) negative = (*text)[i++] == '-';
    long long value = 0;
    for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i) {
        value = value * 10 + ((*text)[i] - '0');
        // Clamping after each digit keeps the next multiplication within long long and the result
        // within int: 99999999999 gives 2147483647.
        if (value > 2147483647LL) value = 2147483647LL;  // saturate like the profile reader
    }
    return static_cast<int>(negative ? -value : value);
}

void WriteProfileInt(SettingsStore& settings, const std::string& key, int value) {
    settings.WriteText(key, std::to_string(value));
}

namespace {
// Returns the value from before the mark, so 0 tells the caller that this is the first use.
int ReadAndMarkFirstUse(SettingsStore& settings) {
    const int firstUse = ReadProfileInt(settings, kKeyFirstUse, 0);
    if (firstUse == 0) WriteProfileInt(settings, kKeyFirstUse, 1);
    return firstUse;
}
}  // namespace

StartChoice ChooseFrontEnd(Session& session, SettingsStore& settings, const CommandLine& command) {
    StartChoice choice;
    if (command.direct) {
        choice.frontEnd = command.frontEnd;
        // The first-use message belongs to the menu window only.
        if (choice.frontEnd == FrontEnd::Menus) choice.firstUse = ReadAndMarkFirstUse(settings);
    } else {
        choice.firstUse = ReadAndMarkFirstUse(settings);
        // A missing setting counts as 1 and asks. UseInterfacePermanently stores 2, which ends the
        // question.
        if (ReadProfileInt(settings, kKeyInterfaceChoice, 1) == 1) {
            const Answer a = session.prompt().Show(CaptionText(62), Style::Question + Style::YesNo,
                                                   kProgramTitle);
            // An answer other than Yes means the menus.
            choice.frontEnd = a == Answer::Yes ? FrontEnd::Tasks : FrontEnd::Menus;
        } else {
            choice.frontEnd =
                ReadProfileInt(settings, kKeyInterfaceType, 0) == 1 ? FrontEnd::Tasks : FrontEnd::Menus;
        }
    }
    session.startup.MenusActive = choice.frontEnd == FrontEnd::Menus;
    return choice;
}

void UseInterfacePermanently(SettingsStore& settings, bool menusActive) {
    WriteProfileInt(settings, kKeyInterfaceType, menusActive ? 0 : 1);
    WriteProfileInt(settings, kKeyInterfaceChoice, 2);
}

std::vector<std::string> SwitchArguments(bool menusActive, const StartupState& startup, const FileState& file) {
    std::vector<std::string> args{menusActive ? "-s" : "-m"};
    // The two parts are joined as they are, so SavedPath must end with its own "/". An open
    // account without a saved name adds no argument.
    if (startup.AccountOpen && !file.SavedName.empty()) args.push_back(file.SavedPath + file.SavedName);
    return args;
}

DateSerial ClockToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 stand for January 2026. The day is
    // that of the local time zone.
    return DateSerialFromYMD(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// MenusActive is not touched here, so the choice ChooseFrontEnd stored is kept.
void StartSession(Session& session, const CommandLine& command, DateSerial today,
                  const std::string& startDir) {
    session.startup.StartDir = startDir;
    session.startup.StartFile = command.startFile;
    session.startup.HaveStartFile = command.haveStartFile;
    session.SetToday(today);
    session.selection.Date = today;
    session.startup.AccountUntitled = false;
    session.startup.AccountOpen = false;
}

}  // namespace vestora
