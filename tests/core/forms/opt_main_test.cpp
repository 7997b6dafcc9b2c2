/*
 * Checks how the controls of the main window change when an account is opened, and two helpers
 * that turn label captions into plain text. OptMainCommandState maps a control name and an account
 * flag to a visible and enabled pair, and OptMainRuledNames lists the names that these account
 * rules cover. The two have to agree, so the tests walk the list as well as a fixed table.
 * PlainCaption and ShownGrantName undo the ampersand marks that a label needs.
 */
#include "forms/opt_main.h"

#include "model/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vestora {
namespace {

// Three patterns recur in the table: hidden until there is an account, visible but greyed until
// then, and the same in both states.
TEST(OptMainCommandState, AccountCommandsShowAndEnable) {
    struct Case {
        const char* name;
        // Each pair is written as visible, then enabled, so {true, false} is a control that can be
        // seen but not used. The first pair holds without an account, the second with one.
        OptMainControlState without;
        OptMainControlState with;
    };
    const Case cases[] = {
        {"ButtonSetDate", {false, false}, {true, true}},
        {"ButtonOptIncl", {false, false}, {true, true}},
        {"FileSave", {false, false}, {true, true}},
        {"FileSaveAs", {false, false}, {true, true}},
        {"FilePrint", {false, false}, {true, true}},
        {"ViewMenu", {false, false}, {true, true}},
        {"TransactMenu", {false, false}, {true, true}},
        {"PasswordChange", {false, false}, {true, true}},
        {"PasswordRemove", {false, false}, {true, true}},
        {"FileSep1", {false, false}, {true, true}},
        {"CurrPrice", {true, false}, {true, true}},
        {"CurrPriceLabel", {true, false}, {true, true}},
        {"EnterLabel", {true, false}, {true, true}},
        {"ViewPlanExplorer", {true, false}, {true, true}},
        // Never hidden.
        {"FileOpen", {true, true}, {true, true}},
        {"FileExitProg", {true, true}, {true, true}},
        {"FileSep2", {true, true}, {true, true}},
        {"PasswordUse", {true, true}, {true, true}},
        {"ViewPermFace", {true, true}, {true, true}},
        // Shown with the account, their windows built.
        {"ButtonViewGraph", {false, false}, {true, true}},
        {"ButtonWhatIf", {false, false}, {true, true}},
        // Present always, usable with the account.
        {"ViewSummary", {true, false}, {true, true}},
        // The switch to the other window, with or without an account.
        {"ViewSwitch", {true, true}, {true, true}},
        // New, with or without an account.
        {"FileNew", {true, true}, {true, true}},
        // The tax, broker and split commands, with the Transaction menu.
        {"TransactTaxAdd", {true, false}, {true, true}},
        {"TransactBrkrModify", {true, false}, {true, true}},
        {"TransactSplitDelete", {true, false}, {true, true}},
        {"ButtonViewTax", {false, false}, {true, true}},
        {"ButtonViewBroker", {false, false}, {true, true}},
        // The help, with or without an account.
        {"HelpAbout", {true, true}, {true, true}},
        {"HelpContents", {true, true}, {true, true}},
        {"TransactExerAdd", {true, false}, {true, true}},
        {"TransactExerModify", {true, false}, {true, true}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the two comparisons alone would not tell which
        // control was wrong.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OptMainCommandState(c.name, false), c.without);
        EXPECT_EQ(OptMainCommandState(c.name, true), c.with);
    }
}

// The rule goes one way only: a visible control may be disabled, as CurrPrice is without an
// account, but a hidden one must not stay enabled. It runs over the whole list in both states, so
// a newly added name is covered without a new row.
TEST(OptMainCommandState, WhatIsHiddenIsDisabled) {
    for (bool account : {false, true}) {
        for (std::string_view name : OptMainRuledNames()) {
            const OptMainControlState s = OptMainCommandState(name, account);
            if (!s.visible) {
                EXPECT_FALSE(s.enabled) << name;
            }
        }
    }
}

TEST(OptMainCommandState, RuledNamesAreListedOnce) {
    const auto& names = OptMainRuledNames();
    // Starting the inner loop at i + 1 compares each pair once and keeps a name from being
    // compared with itself.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
    // Everything of the File menu but New, Open, Exit and its second separator
    // changes with the account.
    for (const char* n : {"FileSave", "FileSaveAs", "FileSep1", "FilePrint"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    // These are visible and enabled with and without an account, so no rule may touch them and
    // they must be absent from the list.
    for (const char* n : {"FileNew", "FileOpen", "FileExitProg", "FileSep2", "PasswordUse"})
        EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
}

// A single ampersand marks the access key and goes; a doubled one stands for a real ampersand and
// becomes one. In "&&&x" the first two give "&" and the third only marks the x, so "&x" remains. A
// lone ampersand at the end is dropped too.
TEST(PlainCaption, AccessKeysGoAmpersandsStay) {
    struct Case { const char* caption; const char* plain; };
    const Case cases[] = {
        {"Set &Date", "Set Date"},
        {"Type current stock &price:", "Type current stock price:"},
        {"R&&D bonus", "R&D bonus"},
        {"&&&x", "&x"},
        {"trailing &", "trailing "},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainCaption(c.caption), c.plain) << c.caption;
}

// Two conversions have to be undone together. The byte 0x80 is the euro sign in Windows-1252 and
// must come out as UTF-8, and the ampersand of "R&D" must survive, although a single one in a
// caption would be read as an access key.
TEST(ShownGrantName, StoredTextBecomesUtf8WithItsAmpersand) {
    MainFigures figures;
    // The label caption the grant line makes of the stored "R&D € bonus".
    figures.CurrentGrantName = LabelText(FixedText("R&D \x80 bonus").Shown());
    EXPECT_EQ(ShownGrantName(figures), "R&D \u20ac bonus");
    figures.CurrentGrantName = kAllGrantsText;
    EXPECT_EQ(ShownGrantName(figures), "All grants");
}

}  // namespace
}  // namespace vestora
