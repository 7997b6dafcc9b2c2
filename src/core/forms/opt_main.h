// What the menu-and-button window decides besides its figures: which of its
// controls and menu commands are shown and usable with or without an account,
// which commands wait for windows not built yet, and how a caption reads once
// its access-key marks are gone.
#pragma once

#include "forms/main_figures.h"

#include <string>
#include <string_view>
#include <vector>

namespace vestora {

struct OptMainControlState {
    bool visible = true;
    bool enabled = true;

    friend bool operator==(const OptMainControlState&, const OptMainControlState&) = default;
};

// The state of the control or menu item (or whole menu) named name, by its
// object name, after EnableAccountCommands (accountCommands true) or
// DisableAccountCommands:
// - shown and enabled only with an account: the nine buttons, FileSave,
//   FileSaveAs, FilePrint, ViewMenu, TransactMenu, PasswordChange,
//   PasswordRemove; FileSep1 is shown only with an account;
// - enabled only with an account: CurrPrice, CurrPriceLabel, EnterLabel, and
//   the commands of the windows built so far (ViewGrant, ViewBrowse,
//   ViewSummary, ViewGraph, ViewPlanExplorer and the items of the Transaction
//   menu);
// - every other name is always shown and enabled.
// Whatever is hidden is disabled too, so that no shortcut of it fires.
OptMainControlState OptMainCommandState(std::string_view name, bool accountCommands);

// Every name whose state is not simply "shown and enabled", in menu and
// window order: the names the window sets in EnableAccountCommands and
// DisableAccountCommands.
const std::vector<std::string_view>& OptMainRuledNames();

// A caption as it reads on the screen and to a screen reader: "&&" becomes
// "&" and the "&" that marks an access key is dropped.
std::string PlainCaption(std::string_view caption);

// The grant line's name as the window shows it literally (no access key):
// the description's "&" kept (the figures hold it as UTF-8 already).
std::string ShownGrantName(const MainFigures& figures);

}  // namespace vestora
