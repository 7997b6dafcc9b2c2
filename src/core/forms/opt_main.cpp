/*
 * Looks a control or menu name up in fixed lists to decide whether it is shown and usable, and
 * turns captions into plain text. The state lookup and the list of ruled names read the same three
 * arrays, so a name added to one of them reaches both. The only thing kept between calls is that
 * list, built on first use.
 */
#include "forms/opt_main.h"

#include "model/text_encoding.h"

#include <algorithm>
#include <array>

namespace vestora {

namespace {

// The size is written out: an entry too many does not compile, while a size set too large leaves
// empty names that match an empty name.
constexpr std::array<std::string_view, 16> kShownWithAccount = {
    "ButtonWhatIf",   "ButtonOptIncl",    "ButtonSetDate",   "ButtonSetGrow",
    "ButtonRecordPrice", "ButtonViewTax", "ButtonViewBroker", "ButtonViewGrant",
    "ButtonViewGraph", "FileSave",        "FileSaveAs",      "FilePrint",
    "ViewMenu",       "TransactMenu",     "PasswordChange",  "PasswordRemove",
};
constexpr std::array<std::string_view, 1> kShownOnlyWithAccount = {"FileSep1"};
constexpr std::array<std::string_view, 26> kEnabledWithAccount = {
    "CurrPrice",         "CurrPriceLabel",      "EnterLabel",          "ViewGrant",
    "ViewBrowse",        "ViewSummary",         "ViewGraph",           "ViewPlanExplorer",
    "TransactOptNew",    "TransactOptDelete",   "TransactOptModify",   "TransactPriceAdd",
    "TransactPriceModify", "TransactPriceDelete", "TransactExerAdd",   "TransactExerDelete",
    "TransactExerModify", "TransactTaxAdd",     "TransactTaxDelete",   "TransactTaxModify",
    "TransactBrkrAdd",   "TransactBrkrDelete",  "TransactBrkrModify",  "TransactSplitAdd",
    "TransactSplitDelete", "TransactSplitModify",
};

template <std::size_t N>
bool In(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

OptMainControlState OptMainCommandState(std::string_view name, bool accountCommands) {
    OptMainControlState state;
    // A name found in no list keeps the defaults, so a misspelt one comes out shown and enabled.
    if (In(kShownWithAccount, name)) state = {accountCommands, accountCommands};
    else if (In(kShownOnlyWithAccount, name)) state.visible = accountCommands;
    else if (In(kEnabledWithAccount, name)) state.enabled = accountCommands;
    // FileSep1 without an account has only visible cleared above; this clears enabled too.
    state.enabled = state.enabled && state.visible;
    return state;
}

const std::vector<std::string_view>& OptMainRuledNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        auto add = [&all](std::string_view n) {
            // A name standing in two lists would keep its first position only.
            if (std::find(all.begin(), all.end(), n) == all.end()) all.push_back(n);
        };
        for (auto n : kEnabledWithAccount) add(n);
        for (auto n : kShownWithAccount) add(n);
        for (auto n : kShownOnlyWithAccount) add(n);
        return all;
    }();
    return names;
}

std::string PlainCaption(std::string_view caption) {
    std::string out;
    out.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 == caption.size()) break;
            // Skipping the mark copies the next character unexamined: "Save && E&xit" gives "Save
            // & Exit". A lone mark at the end is dropped.
            ++i;
        }
        out += caption[i];
    }
    return out;
}

std::string ShownGrantName(const MainFigures& figures) {
    return PlainCaption(figures.CurrentGrantName);
}

}  // namespace vestora
