// vestora-cli's planning commands run as a program on the sample account
// built for a fixed today: methods, goal, grid and calendar, their files,
// their refusals and usage errors, and their figures against the tool's own
// plan and status commands for the same entries.
#include "sample_account.h"
#include "session.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vestora {
namespace {

namespace fs = std::filesystem;

// The same day as the one SetUp builds the sample for; the two must change together, since the
// figures depend on it.
constexpr const char* kToday = "06/15/2025";

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "name: value" lines as a map.
std::map<std::string, std::string> Fields(const std::string& out) {
    std::map<std::string, std::string> fields;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first ": ", so later colons stay in the value. A line with an empty value,
        // such as "additional_tax:", has none and is left out; asking for it with at then throws
        // and fails the test.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

// A new fixture is made for each test, so each has its own folder and sample account, and the
// checks in TearDown follow every test, those of refused commands included.
class CliPlan : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp());
        testing::ScriptedPrompt prompt;
        Session session(prompt);
        session.work.WorkFileDir = tmp().string();
        const DateSerial today = DateSerialFromYMD(2025, 6, 15);
        session.SetToday(today);
        ASSERT_TRUE(sample::WriteSampleAccount(session, today, sample().string()));
        // Read back right after the sample is written, as the measure for TearDown.
        before_ = ReadText(sample());
    }

    // The account is never written, no backup is made, no work file is left.
    void TearDown() override {
        EXPECT_EQ(ReadText(sample()), before_);
        EXPECT_FALSE(fs::exists(dir_.path() / "SAMPLDAT.BAK"));
        for (const auto& entry : fs::directory_iterator(tmp())) ADD_FAILURE() << "left behind: " << entry.path();
    }

    fs::path tmp() const { return dir_.path() / "tmp"; }
    fs::path sample() const { return dir_.path() / "SAMPLDAT.KVT"; }

    // Runs in the sample's folder, so relative names in args, also those of output files, land
    // there. The fixed --today is put in front; a test that passed its own would give the option
    // twice, which is a usage error.
    testing::ToolResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--today", kToday});
        testing::ToolResult r = testing::RunToEnd(VESTORA_CLI, args, dir_.path().string(), tmp().string());
        EXPECT_TRUE(r.ended) << "vestora-cli did not end in time";
        return r;
    }

    testing::TempDir dir_;
    std::string before_;
};

// Each method's gross, withholding, estimate and net are what plan shows
// for the same grant, date, prices and numbers.
TEST_F(CliPlan, MethodsShowThePlanFiguresOfEachWayOfSelling) {
    const std::vector<std::string> entries = {"--date", "06/15/2025", "--price", "14.50", "--fmv", "15"};
    std::vector<std::string> args = {"methods", "SAMPLDAT.KVT", "--grant", "2", "--exercise", "1200"};
    args.insert(args.end(), entries.begin(), entries.end());
    const testing::ToolResult methods = Run(args);
    ASSERT_EQ(methods.status, 0) << methods.err;
    EXPECT_EQ(methods.err, "");
    const auto m = Fields(methods.out);
    EXPECT_EQ(m.at("exercise"), "1200");
    EXPECT_EQ(m.at("same_day_sale.sold"), "1200");
    EXPECT_EQ(m.at("exercise_and_hold.sold"), "0");
    EXPECT_EQ(m.at("sell_to_cover.covered"), "yes");
    // The number sold is taken from the methods output and handed to plan as --sell, so the two
    // sell-to-cover counts need not be worked out here. plan is the reference for the money, and
    // what methods calls kept is keep there.
    for (const char* method : {"same_day_sale", "sell_to_cover", "sell_to_cover_tax", "exercise_and_hold"}) {
        SCOPED_TRACE(method);
        const std::string prefix = std::string(method) + ".";
        std::vector<std::string> plan = {"plan", "SAMPLDAT.KVT"};
        plan.insert(plan.end(), entries.begin(), entries.end());
        plan.insert(plan.end(), {"--grant", "2", "--exercise", "1200", "--sell", m.at(prefix + "sold")});
        const testing::ToolResult shown = Run(plan);
        ASSERT_EQ(shown.status, 0) << shown.err;
        const auto p = Fields(shown.out);
        EXPECT_EQ(m.at(prefix + "gross"), p.at("gross"));
        EXPECT_EQ(m.at(prefix + "withheld"), p.at("withheld"));
        EXPECT_EQ(m.at(prefix + "additional_tax"), p.at("additional_tax"));
        EXPECT_EQ(m.at(prefix + "net"), p.at("net"));
        EXPECT_EQ(m.at(prefix + "kept"), p.at("keep"));
    }
}

// The grid's cells are what status shows at the same date and price.
TEST_F(CliPlan, GridCellsAreWhatStatusShows) {
    // For each choice of grant the grid has two dates and two prices, and each of its four cells
    // is compared with a status run of its own.
    for (const char* grant : {"all", "2"}) {
        SCOPED_TRACE(grant);
        const testing::ToolResult grid =
            Run({"grid", "SAMPLDAT.KVT", "--grant", grant, "--date", "06/15/2025", "--date", "12/01/2025",
                 "--price", "9.5", "--price", "16.25", "--json"});
        ASSERT_EQ(grid.status, 0) << grid.err;
        for (const char* date : {"06/15/2025", "12/01/2025"})
            for (const char* price : {"9.5", "16.25"}) {
                SCOPED_TRACE(std::string(date) + " " + price);
                const testing::ToolResult status =
                    Run({"status", "SAMPLDAT.KVT", "--date", date, "--price", price, "--grant", grant});
                ASSERT_EQ(status.status, 0) << status.err;
                const auto s = Fields(status.out);
                // The cell is put together as JSON text from what status printed, so the test also
                // fixes the order of the grid's keys. The price comes from status too, since the
                // printed form can differ from the typed one: 20 is printed as 20.00.
                const std::string cell = "\"date\": \"" + std::string(date) + "\", \"price\": \"" +
                                         s.at("price") + "\", \"exercisable\": \"" + s.at("exercisable") +
                                         "\", \"gross\": \"" + s.at("gross") + "\"";
                EXPECT_NE(grid.out.find(cell), std::string::npos) << grid.out;
                EXPECT_NE(grid.out.find(cell + ", \"withholding\": \"" + s.at("withholding")), std::string::npos);
            }
    }
}

TEST_F(CliPlan, GridWritesItsCsv) {
    const testing::ToolResult grid = Run({"grid", "SAMPLDAT.KVT", "--steps", "1", "--step", "20", "--csv", "grid.csv"});
    ASSERT_EQ(grid.status, 0) << grid.err;
    const std::string csv = ReadText(dir_.path() / "grid.csv");
    // One step of 20 gives one price on each side of the middle, hence the columns -20%, price and
    // +20%.
    EXPECT_TRUE(csv.starts_with("\"Date\",\"Options exercisable\",\"Projected price\",\"Price -20%\",\"Price\",\"Price +20%\"\r\n"))
        << csv;
    // No --date is given, and the grid still has a row for today.
    EXPECT_NE(csv.find("\r\n\"06/15/2025\","), std::string::npos);
}

TEST_F(CliPlan, GoalSaysHowManyOptionsReachTheTargetOrTheMost) {
    const testing::ToolResult reached =
        Run({"goal", "SAMPLDAT.KVT", "--price", "15", "--target", "5000", "--order", "price"});
    ASSERT_EQ(reached.status, 0) << reached.err;
    auto g = Fields(reached.out);
    EXPECT_EQ(g.at("reached"), "yes");
    EXPECT_EQ(g.at("target"), "5000.00");
    // The first part holds the whole number, so one part alone reaches the target.
    EXPECT_EQ(g.at("part1.exercise"), g.at("exercise"));

    // A target out of reach is an answer and not an error: status 0, reached no, and the most that
    // can be had. Even all 8,700 options exercisable on this day would gross only (15 - 3.333) x
    // 7,500 + (15 - 13.333) x 1,200 = 89,502.90.
    const testing::ToolResult most =
        Run({"goal", "SAMPLDAT.KVT", "--price", "15", "--target", "99999999", "--method", "sell-to-cover", "--json"});
    ASSERT_EQ(most.status, 0) << most.err;
    EXPECT_TRUE(most.out.starts_with("{")) << most.out;
    EXPECT_NE(most.out.find("\"reached\": \"no\""), std::string::npos);
    EXPECT_NE(most.out.find("\"most\": "), std::string::npos);
}

TEST_F(CliPlan, CalendarListsNextEventsFirstAndWritesCsvAndIcs) {
    const testing::ToolResult cal =
        Run({"calendar", "SAMPLDAT.KVT", "--remind", "3", "--csv", "cal.csv", "--ics", "cal.ics"});
    ASSERT_EQ(cal.status, 0) << cal.err;
    std::istringstream lines(cal.out);
    std::string first;
    std::getline(lines, first);
    EXPECT_NE(first.find("when=next"), std::string::npos) << first;
    const std::string ics = ReadText(dir_.path() / "cal.ics");
    EXPECT_TRUE(ics.starts_with("BEGIN:VCALENDAR\r\n"));
    // --remind 3 becomes an alarm three days before the event.
    EXPECT_NE(ics.find("TRIGGER:-P3D\r\n"), std::string::npos);
    EXPECT_TRUE(ReadText(dir_.path() / "cal.csv").starts_with("\"Date\",\"Grant\""));
}

// The years of the account's exercises, as list shows them.
std::vector<std::string> ExerciseYears(const std::string& listed) {
    std::vector<std::string> years;
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(" exercise ");
        if (at == std::string::npos) continue;
        const std::string year = line.substr(at + 16, 4);
        if (years.empty() || years.back() != year) years.push_back(year);
    }
    return years;
}

// Where the tax-year report and the summary of the same year give a figure,
// it is the same; the notes say what the figures are for.
TEST_F(CliPlan, TaxYearTotalsAreTheSummaryOfTheYear) {
    const testing::ToolResult listed = Run({"list", "SAMPLDAT.KVT"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> years = ExerciseYears(listed.out);
    ASSERT_FALSE(years.empty()) << listed.out;
    for (const std::string& year : years) {
        SCOPED_TRACE(year);
        const testing::ToolResult report = Run({"taxyear", "SAMPLDAT.KVT", "--year", year});
        const testing::ToolResult summary = Run({"summary", "SAMPLDAT.KVT", "--year", year});
        ASSERT_EQ(report.status, 0) << report.err;
        ASSERT_EQ(summary.status, 0) << summary.err;
        const auto t = Fields(report.out);
        const auto s = Fields(summary.out);
        EXPECT_NE(t.at("exercises"), "0");
        EXPECT_EQ(t.at("note"), "These figures are for checking a tax return, not tax advice.");
        EXPECT_EQ(t.at("total.exercised"), s.at("options_exercised"));
        EXPECT_EQ(t.at("total.sold"), s.at("options_sold"));
        EXPECT_EQ(t.at("total.kept"), s.at("options_kept"));
        for (const char* rate : {"fed", "state", "city", "other", "total"})
            EXPECT_EQ(t.at(std::string("total.") + rate + "_withheld"),
                      s.at(std::string(rate == std::string("fed") ? "federal" : rate) + "_withheld"));
        EXPECT_EQ(t.at("total.broker_fees"), s.at("broker_fees"));
    }
    const testing::ToolResult none = Run({"taxyear", "SAMPLDAT.KVT", "--year", "1990", "--csv", "ty.csv"});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(Fields(none.out).at("exercises"), "0");
    EXPECT_TRUE(ReadText(dir_.path() / "ty.csv").starts_with("\"Tax year 1990\"\r\n")) << ReadText(dir_.path() / "ty.csv");
}

// Without --price the lots are valued at the price status shows for the date.
TEST_F(CliPlan, LotsAreValuedAtTheDateAndPrice) {
    const testing::ToolResult status = Run({"status", "SAMPLDAT.KVT", "--date", "12/01/2025"});
    const testing::ToolResult lots = Run({"lots", "SAMPLDAT.KVT", "--date", "12/01/2025", "--csv", "lots.csv"});
    ASSERT_EQ(lots.status, 0) << lots.err;
    const auto l = Fields(lots.out);
    EXPECT_EQ(l.at("price"), Fields(status.out).at("price"));
    EXPECT_NE(l.at("lots"), "0");
    EXPECT_NE(l.at("note").find("not a record of the account"), std::string::npos);
    EXPECT_TRUE(l.at("lot1.holding") == "Short" || l.at("lot1.holding") == "Long");
    EXPECT_TRUE(ReadText(dir_.path() / "lots.csv").starts_with("\"Kept shares at 12/01/2025"));

    const testing::ToolResult priced = Run({"lots", "SAMPLDAT.KVT", "--date", "12/01/2025", "--price", "20", "--json"});
    ASSERT_EQ(priced.status, 0) << priced.err;
    EXPECT_NE(priced.out.find("\"price\": \"20.00\""), std::string::npos) << priced.out;
}

// Each growth rate gives, at each date, the price status projects at that
// rate and its net return.
TEST_F(CliPlan, GridGrowthScenariosAreWhatStatusShowsAtEachRate) {
    const testing::ToolResult grid =
        Run({"grid", "SAMPLDAT.KVT", "--date", "06/15/2027", "--growth", "2", "--growth", "8", "--growth", "15"});
    ASSERT_EQ(grid.status, 0) << grid.err;
    for (const char* rate : {"2", "8", "15"}) {
        SCOPED_TRACE(rate);
        const testing::ToolResult status = Run({"status", "SAMPLDAT.KVT", "--growth", rate, "--date", "06/15/2027"});
        ASSERT_EQ(status.status, 0) << status.err;
        const auto s = Fields(status.out);
        const std::string line = "06/15/2027 " + s.at("price") + " growth=" + rate + " exercisable=" +
                                 s.at("exercisable") + " gross=" + s.at("gross");
        EXPECT_NE(grid.out.find(line), std::string::npos) << line << "\n" << grid.out;
    }
}

TEST_F(CliPlan, RefusedEntriesExitOneWithAMessageAndNoFigures) {
    struct Case { std::vector<std::string> args; std::string message; };
    // What is refused here depends on the account, the date, the range of a price or the disk, and
    // gives status 1; a command line wrong in itself gives 2, as in the next test. Standard output
    // must stay empty even where only the folder of the file to write is absent.
    const std::vector<Case> cases = {
        {{"methods", "SAMPLDAT.KVT", "--price", "15", "--grant", "2", "--exercise", "999999"},
         "the number to exercise must be 1 to"},
        {{"methods", "SAMPLDAT.KVT", "--price", "15", "--grant", "9", "--exercise", "1"}, "the account has no grant 9"},
        {{"methods", "SAMPLDAT.KVT", "--price", "0", "--grant", "2", "--exercise", "1"}, "--price must be above 0"},
        {{"goal", "SAMPLDAT.KVT", "--price", "15", "--target", "100", "--date", "13/45/2025"}, ""},
        {{"calendar", "SAMPLDAT.KVT", "--grant", "7"}, "the account has no grant 7"},
        {{"grid", "SAMPLDAT.KVT", "--price", "0"}, "--price must be above 0"},
        {{"grid", "SAMPLDAT.KVT", "--csv", "no-such-folder/grid.csv"}, ""},
        {{"calendar", "SAMPLDAT.KVT", "--ics", "no-such-folder/cal.ics"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const testing::ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(CliPlan, UsageErrorsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"goal", "SAMPLDAT.KVT", "--price", "15"},
        {"methods", "SAMPLDAT.KVT", "--price", "15", "--grant", "2"},
        {"goal", "SAMPLDAT.KVT", "--price", "15", "--target", "10", "--order", "newest"},
        {"goal", "SAMPLDAT.KVT", "--price", "15", "--target", "1O"},
        {"calendar", "SAMPLDAT.KVT", "--remind", "400"},
        {"grid", "SAMPLDAT.KVT", "--price", "10", "--step", "5"},
        {"grid", "SAMPLDAT.KVT", "--steps", "0"},
        {"grid", "SAMPLDAT.KVT", "--grant", "1", "--grant", "2"},
        {"methods", "SAMPLDAT.KVT", "--price", "15", "--grant", "2", "--exercise", "1", "--grant", "3"},
        {"goal", "SAMPLDAT.KVT", "--price", "15", "--target", "10", "--target", "20"},
        {"grid", "SAMPLDAT.KVT", "--step", "25", "--steps", "4"},
        {"grid", "SAMPLDAT.KVT", "--step", "0"},
        {"calendar", "SAMPLDAT.KVT", "--ics", "SAMPLDAT.KVT"},
        {"calendar", "SAMPLDAT.KVT", "--csv", "SAMPLDAT.BAK"},
        {"methods", "SAMPLDAT.KVT", "--price", "15", "--grant", "all", "--exercise", "1"},
        {"taxyear", "SAMPLDAT.KVT"},
        {"taxyear", "SAMPLDAT.KVT", "--year", "93"},
        {"taxyear", "SAMPLDAT.KVT", "--year", "2024", "--year", "2025"},
        {"lots", "SAMPLDAT.KVT", "--date", "01/01/2025", "--date", "01/02/2025"},
        {"lots", "SAMPLDAT.KVT", "--price", "1x"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const testing::ToolResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

}  // namespace
}  // namespace vestora
