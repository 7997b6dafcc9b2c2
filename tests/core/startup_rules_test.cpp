/*
 * Checks how a command line and stored settings decide which window the program starts in, and how
 * one window hands over to the other. The tables pass ParseCommandLine's result to ChooseFrontEnd,
 * while MapSettings holds the stored values and records the writes, and ScriptedPrompt gives the
 * queued answers and records the questions. SwitchArguments closes the circle, since its result is
 * parsed again as a command line. StartSession is checked last, for the dates, start file and
 * folder it puts into the session.
 */
#include "startup_rules.h"

#include "model/captions.h"
#include "support/map_settings.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

#include <map>

namespace vestora {
namespace {

using testing::ScriptedPrompt;

using testing::MapSettings;

TEST(CommandLine, Table) {
    // A leading "-" makes the start direct. The one character after it picks the window, and what
    // follows the blanks after that is the file, so "-mplan.kvt" gives Menus and "plan.kvt". An
    // unknown letter, or none, gives Menus.
    struct Row { const char* args; bool direct; FrontEnd frontEnd; const char* file; } rows[] = {
        {"", false, FrontEnd::FromSettings, ""},
        {"-m", true, FrontEnd::Menus, ""},
        {"-s", true, FrontEnd::Tasks, ""},
        {"-x", true, FrontEnd::Menus, ""},
        {"-", true, FrontEnd::Menus, ""},
        {"-m /home/a/plan.kvt", true, FrontEnd::Menus, "/home/a/plan.kvt"},
        {"-s    my plan.kvt", true, FrontEnd::Tasks, "my plan.kvt"},
        {"-mplan.kvt", true, FrontEnd::Menus, "plan.kvt"},
        {"-S plan.kvt", true, FrontEnd::Menus, "plan.kvt"},    // only a lower-case s picks tasks
        {"-m   ", true, FrontEnd::Menus, ""},
        {"plan.kvt", false, FrontEnd::FromSettings, "plan.kvt"},
        {" plan.kvt", false, FrontEnd::FromSettings, " plan.kvt"},  // taken whole
        {"my plan -s.kvt", false, FrontEnd::FromSettings, "my plan -s.kvt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args);
        const CommandLine c = ParseCommandLine(r.args);
        EXPECT_EQ(c.direct, r.direct);
        EXPECT_EQ(c.frontEnd, r.frontEnd);
        EXPECT_EQ(c.startFile, r.file);
        EXPECT_EQ(c.haveStartFile, *r.file != '\0');
    }
}

TEST(Settings, IntegersWithDefaults) {
    MapSettings s;
    EXPECT_EQ(ReadProfileInt(s, "FirstUse", 0), 0);
    EXPECT_EQ(ReadProfileInt(s, "InterfaceChoice", 1), 1);
    // A value that is present but holds no number reads as 0 and not as the default: "abc" and ""
    // give 0 although the default is 1, and " 12x" gives 12 from its leading digits.
    s.values = {{"a", "2"}, {"b", " 12x"}, {"c", "abc"}, {"d", ""}, {"e", "-3"}};
    EXPECT_EQ(ReadProfileInt(s, "a", 1), 2);
    EXPECT_EQ(ReadProfileInt(s, "b", 1), 12);
    EXPECT_EQ(ReadProfileInt(s, "c", 1), 0);
    EXPECT_EQ(ReadProfileInt(s, "d", 1), 0);
    EXPECT_EQ(ReadProfileInt(s, "e", 1), -3);
}

struct StartCase {
    const char* name;
    const char* args;
    std::map<std::string, std::string> before;
    std::vector<Answer> answers;   // to the interface question
    FrontEnd frontEnd;
    // Is 0 in the rows that also write FirstUse=1. A direct start of the tasks gives 1 even from
    // empty settings and writes nothing.
    int firstUse;
    std::vector<std::string> writes;
};

TEST(ChooseFrontEnd, Table) {
    // A start that is not direct asks its question in the rows where InterfaceChoice is absent.
    // With a stored 2 or 0 the InterfaceType decides unasked: 1 gives the tasks, 0 and 7 give the
    // menus.
    const StartCase cases[] = {
        {"first start, No", "", {}, {Answer::No}, FrontEnd::Menus, 0, {"FirstUse=1"}},
        {"first start, Yes", "", {}, {Answer::Yes}, FrontEnd::Tasks, 0, {"FirstUse=1"}},
        {"later start asks again", "", {{"FirstUse", "1"}}, {Answer::No}, FrontEnd::Menus, 1, {}},
        {"permanent tasks", "", {{"FirstUse", "1"}, {"InterfaceChoice", "2"}, {"InterfaceType", "1"}},
         {}, FrontEnd::Tasks, 1, {}},
        {"permanent menus", "plan.kvt", {{"FirstUse", "1"}, {"InterfaceChoice", "2"}, {"InterfaceType", "0"}},
         {}, FrontEnd::Menus, 1, {}},
        {"other type value is menus", "", {{"FirstUse", "1"}, {"InterfaceChoice", "0"}, {"InterfaceType", "7"}},
         {}, FrontEnd::Menus, 1, {}},
        {"direct menus, first use", "-m plan.kvt", {}, {}, FrontEnd::Menus, 0, {"FirstUse=1"}},
        {"direct tasks never marks first use", "-s", {}, {}, FrontEnd::Tasks, 1, {}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        for (Answer a : c.answers) prompt.Answering(a);
        Session session(prompt);
        MapSettings settings;
        settings.values = c.before;
        const StartChoice choice = ChooseFrontEnd(session, settings, ParseCommandLine(c.args));
        EXPECT_EQ(choice.frontEnd, c.frontEnd);
        EXPECT_EQ(choice.firstUse, c.firstUse);
        EXPECT_EQ(settings.writes, c.writes);
        EXPECT_EQ(session.startup.MenusActive, c.frontEnd == FrontEnd::Menus);
        // Must stop the test on a mismatch, because the block below reads shown[0]. A count of 0
        // proves that nothing was asked.
        ASSERT_EQ(prompt.shown.size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(prompt.shown[0].text, CaptionText(62));
            EXPECT_EQ(prompt.shown[0].style, 36);
            EXPECT_EQ(prompt.shown[0].title, "VESTORA");
        }
    }
}

TEST(ChooseFrontEnd, UsePermanentlyThenNoQuestion) {
    MapSettings settings;
    settings.values = {{"FirstUse", "1"}};
    UseInterfacePermanently(settings, /*menusActive=*/false);
    // The order counts in this comparison: the type is stored before the choice that brings it
    // into force.
    EXPECT_EQ(settings.writes, (std::vector<std::string>{"InterfaceType=1", "InterfaceChoice=2"}));
    ScriptedPrompt prompt;
    Session session(prompt);
    EXPECT_EQ(ChooseFrontEnd(session, settings, ParseCommandLine("")).frontEnd, FrontEnd::Tasks);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(SwitchInterfaces, ArgumentsNameTheSavedAccountOnlyWhenOneIsOpen) {
    StartupState startup;
    FileState file;
    file.SavedPath = "/a/";
    file.SavedName = "my plan.kvt";
    // The file dialog's last name (a Print to File's) is never passed on.
    file.FilePath = "/elsewhere/";
    file.FileName = "export.csv";
    using Args = std::vector<std::string>;
    EXPECT_EQ(SwitchArguments(true, startup, file), Args{"-s"}) << "no account open";
    startup.AccountOpen = true;
    EXPECT_EQ(SwitchArguments(true, startup, file), (Args{"-s", "/a/my plan.kvt"}));
    EXPECT_EQ(SwitchArguments(false, startup, file), (Args{"-m", "/a/my plan.kvt"}));
    file.SavedName.clear();
    EXPECT_EQ(SwitchArguments(false, startup, file), Args{"-m"}) << "an account without a name";

    // The new instance reads them back as the direct start of the other window.
    file.SavedName = "my plan.kvt";
    const Args args = SwitchArguments(false, startup, file);
    // The blank inside "my plan.kvt" survives the joining, because everything after the option and
    // its blanks is taken as one name.
    const CommandLine back = ParseCommandLine(args[0] + " " + args[1]);
    EXPECT_TRUE(back.direct);
    EXPECT_EQ(back.frontEnd, FrontEnd::Menus);
    EXPECT_EQ(back.startFile, "/a/my plan.kvt");
}

TEST(StartSession, TodayAndStartFile) {
    ScriptedPrompt prompt;
    Session session(prompt);
    // 46378 is the day number of 22 December 2026, which the year, month and day below spell out.
    StartSession(session, ParseCommandLine("plan.kvt"), 46378, "/home/a");
    EXPECT_EQ(session.startup.Today, 46378);
    EXPECT_EQ(session.startup.DefaultEntryDate, 46378);
    EXPECT_EQ(session.selection.Date, 46378);
    EXPECT_EQ(session.startup.TodayYMD.year, 2026);
    EXPECT_EQ(session.startup.TodayYMD.month, 12);
    EXPECT_EQ(session.startup.TodayYMD.day, 22);
    EXPECT_EQ(session.startup.StartFile, "plan.kvt");
    EXPECT_TRUE(session.startup.HaveStartFile);
    EXPECT_EQ(session.startup.StartDir, "/home/a");
}

}  // namespace
}  // namespace vestora
