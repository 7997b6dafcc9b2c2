// vestora-cli run as a program: on the sample account (built here for a fixed
// today, and as the build wrote it) and on small accounts built through the
// core's own operations. The figures expected are worked by hand from the
// rules of vesting, returns, growth, the exercise plan, the summary and the
// export; each case says how.
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "forms/passwd.h"
#include "storage/record_codec.h"
#include "support/account_builder.h"
#include "sample_account.h"
#include "session.h"
#include "session_files.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vestora {
namespace {

namespace fs = std::filesystem;
using testing::Date;
using testing::ScriptedPrompt;
using testing::TaxRates;
using testing::TempDir;

// ---- Running the tool ------------------------------------------------------------

struct ToolRun {
    // Stays -1 for a tool ended by a signal, so such a run matches no status that a test expects.
    int status = -1;
    std::string out;
    std::string err;
};

// The limit for a whole run, not for one read. The terminal and interrupt tests use it for their
// own loops as well.
constexpr int kTimeoutMs = 60000;

// Runs vestora-cli with args in folder cwd, the text in on its standard
// input (not a terminal) and TMPDIR set to tmp. A run that does not end in
// time is killed and fails the test: nothing may make the tool hang.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd, const std::string& tmp,
            const std::string& in = "") {
    testing::ToolProcess tool = testing::StartTool(VESTORA_CLI, args, cwd, tmp);
    EXPECT_GE(tool.pid, 0);
    // The tool may end before it reads its input, on a usage error for instance. Writing to the
    // closed pipe would then kill the test program; with the signal ignored, write just fails, and
    // its result is not needed.
    signal(SIGPIPE, SIG_IGN);
    // The input is written before any output is read. This works because the texts here are a few
    // short lines that fit in the pipe; a much longer one could leave both sides waiting.
    if (!in.empty()) (void)!write(tool.in, in.data(), in.size());
    // Closing the pipe tells the tool that no more passwords will come. The tests of a missing
    // password rest on this end of input.
    close(tool.in);

    ToolRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    // Both outputs are gathered before waitpid, since a tool that fills a pipe nobody reads would
    // not end.
    if (!testing::CollectOutput(tool, run.out, run.err, deadline)) ADD_FAILURE() << "vestora-cli did not end in time";
    int wstatus = 0;
    waitpid(tool.pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}

std::string ReadText(const fs::path& p) {
    // A file that does not exist reads as an empty string. Binary mode keeps each byte, so the CR
    // LF line ends of the CSV files can be compared.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Accounts built for the tests -------------------------------------------------

// A session for building a file: a new account with its work file in dir.
struct Builder {
    ScriptedPrompt prompt;
    Session session{prompt};
    explicit Builder(const fs::path& dir) {
        session.work.WorkFileDir = dir.string();
        EXPECT_TRUE(NewAccount(session));
    }
    ~Builder() { DiscardWorkFile(session); }
    void Add(const TransactionFields& fields) {
        Transaction t;
        static_cast<TransactionFields&>(t) = fields;
        EXPECT_GT(AddTransaction(session, t), 0);
    }
    void Save(const fs::path& path) { EXPECT_TRUE(WriteAccount(session, path.string())); }
};

// "Solo": 100 options at 10.00 granted 01/01/1995, all vested at once, final
// exercise date 01/01/2005; all 100 exercised and sold at 20.00 on
// 01/02/1995; 20 % federal withholding from 01/01/1996; a price of 25.00
// recorded on 03/01/1996.
void BuildSolo(Builder& b) {
    b.Add(testing::GrantFields({.Description = "Solo", .GrantDate = Date(1, 1, 1995),
                                .FinalExerciseDate = Date(1, 1, 2005), .Quantity = 100, .OptionPrice = 10,
                                .InitialPercent = 1, .InitialWait = 0, .VestingRate = 0, .VestingPeriod = 12}));
    b.Add(testing::ExerciseFields(1, Date(1, 2, 1995), 100, 0, 20, 20));
    b.Add(testing::TaxFields(Date(1, 1, 1996), TaxRates{.FedWithheld = 20}));
    EXPECT_GT(AddRecordedPrice(b.session, Date(3, 1, 1996), testing::Money(25)), 0);
}

constexpr const char* kPassword = "correct horse";

// Each test gets a fresh folder with four files: the sample, solo.kvt, the same account with a
// password, and a text that is no account. tmp is the work folder of the builders as well as of
// the tool.
class CliRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp());
        {
            // Each account is built in a block of its own, so its session has ended before the
            // next one begins and before the tool runs.
            ScriptedPrompt prompt;
            Session session(prompt);
            session.work.WorkFileDir = tmp().string();
            session.SetToday(Date(6, 15, 2025));
            ASSERT_TRUE(sample::WriteSampleAccount(session, Date(6, 15, 2025), sample().string()));
        }
        {
            Builder b(tmp());
            BuildSolo(b);
            b.Save(solo());
        }
        {
            Builder b(tmp());
            BuildSolo(b);
            PasswordArea area = MakePasswordArea(kPassword);
            // The password area goes into the header's description. The area and the HasPassword
            // flag must both be in place before Save, as the file is written from this session.
            WritePasswordArea(b.session.account.Header().Description, area);
            b.session.password.HasPassword = true;
            b.Save(locked());
        }
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // the tool reads it.
        std::ofstream(dir_ / "junk.kvt") << "This is not an account file.";
    }

    // Every run leaves the account files as they were and no work file.
    void TearDown() override {
        // Only the temporary folder is looked at here. Whether the account's bytes stay the same
        // is compared in RefusalsGiveTheirMessageAndStatus and TheAccountFileIsNeverWritten.
        for (const auto& entry : fs::directory_iterator(tmp()))
            ADD_FAILURE() << "left behind: " << entry.path();
    }

    fs::path dir() const { return dir_.path(); }
    fs::path tmp() const { return dir_.path() / "tmp"; }
    fs::path sample() const { return dir_.path() / "SAMPLDAT.KVT"; }
    fs::path solo() const { return dir_.path() / "solo.kvt"; }
    fs::path locked() const { return dir_.path() / "locked.kvt"; }

    ToolRun Tool(std::vector<std::string> args, const std::string& in = "") {
        // Puts the sample's day in front of args. A test that needs another day, or none, calls
        // RunTool itself, since a second --today is a usage error.
        args.insert(args.begin(), {"--today", "06/15/2025"});
        return RunTool(args, dir().string(), tmp().string(), in);
    }

    TempDir dir_;
};

std::string Lines(std::initializer_list<const char*> lines, const char* end = "\n") {
    std::string s;
    // The end follows each line, the last one included, and an empty string gives a blank line.
    for (const char* line : lines) s += std::string(line) + end;
    return s;
}

// ---- The sample account --------------------------------------------------------------
//
// With today 06/15/2025 every sample date is the first of a month: the
// early grant 06/01/2014 (1,000 at 2.00, expired 06/01/2024), the hire grant
// 06/01/2020 (4,000 at 10.00), the performance grant 12/01/2022 (2,000 at
// 20.00); 2-for-1 on 06/01/2021, 3-for-2 on 12/01/2023; tax rates 28/5 %
// from 06/01/2015, and 25/5/1 % withheld with 33/6/1.5 % estimated from
// 06/01/2022; brokers 25.00 + 0.02 from 04/01/2016 and 9.95 + 0.01 from
// 02/01/2022; the last price 11.80 on 05/01/2025 and a growth rate of 8 %.
//
// Today: the hire grant is fully vested, 4,000 x 2 x 1.5 = 12,000, less
// 1,000 x 1.5 + 3,000 exercised = 7,500; the performance grant is 30 months
// in, 20 % + 4 x 10 % = 60 % of 2,000 x 1.5 = 1,800, less 600 = 1,200.
// The option prices after the splits are 10 x 1/2 x 2/3 = 3.333 and
// 20 x 2/3 = 13.333. The price is 11.80 x (1 + 0.08 x 45/365) = 11.9164.

struct StatusCase {
    const char* name;
    std::vector<std::string> options;
    std::string expected;
};

TEST_F(CliRun, StatusOfTheSample) {
    // In each case the net is the gross less withholding and additional tax: 62,675.58 -
    // 18,586.2461 - 5,246.1439 = 38,843.19. The performance grant lies below its option price
    // today and lowers the gross of all grants by 1,699.92; it is not counted as 0. Without
    // estimated rates the additional tax is printed empty, not as 0.00. A price shows a third
    // decimal only when it has one: 11.916, but 20.00.
    const StatusCase cases[] = {
        // Gross (11.9164 - 3.333) x 7,500 + (11.9164 - 13.333) x 1,200 = 62,675.58.
        // Withheld: broker 9.95 + 87.00; state 5 % 3,133.779; city 1 % 626.7558;
        // federal 25 % of the rest 14,728.7613: 18,586.2461. Estimated: state 6 %
        // 3,760.5347, city 1.5 % 940.1337, federal 33 % of the rest 19,131.7216,
        // 23,832.39 less the withholding: 5,246.1439.
        {"today, all grants", {},
         Lines({"date: 06/15/2025", "grant: All grants", "exercisable: 8700", "price: 11.916",
                "gross: 62675.58", "withholding: 18586.25", "additional_tax: 5246.14",
                "net: 38843.19"})},
        // (20 - 13.333) x 1,200 = 8,000.40; broker 9.95 + 12.00; state 400.02,
        // city 80.004, federal 25 % of 7,520.376 = 1,880.094: 2,382.068.
        // Estimated 480.024 + 120.006 + 33 % of 7,400.37 = 2,442.1222, less the
        // withholding: 660.0842.
        {"one grant at a typed price", {"--grant", "3", "--price", "20"},
         Lines({"date: 06/15/2025", "grant: Performance grant", "exercisable: 1200",
                "price: 20.00", "gross: 8000.40", "withholding: 2382.07",
                "additional_tax: 660.08", "net: 4958.25"})},
        // On 06/01/2018 the early grant is 48 months in: 50 % + 3 x 25 % caps at
        // 1,000, less 600 exercised = 400 at 2.00: gross 1,600. Broker 25 + 8;
        // state 5 % 80; federal 28 % of 1,520 = 425.60. No estimates then.
        {"an earlier date without estimates", {"--date", "06/01/2018", "--price", "6", "--grant", "1"},
         Lines({"date: 06/01/2018", "grant: Early grant", "exercisable: 400", "price: 6.00",
                "gross: 1600.00", "withholding: 538.60", "additional_tax:", "net: 1061.40"})},
        // Back to all grants after one: the same as today's figures.
        {"a grant and back to all", {"--grant", "2", "--grant", "all"},
         Lines({"date: 06/15/2025", "grant: All grants", "exercisable: 8700", "price: 11.916",
                "gross: 62675.58", "withholding: 18586.25", "additional_tax: 5246.14",
                "net: 38843.19"})},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"status", "SAMPLDAT.KVT"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliRun, StatusGrowthRatesAskAndAreAnswered) {
    // 150 %: 11.80 x (1 + 1.5 x 45/365) = 13.9822, after the question.
    ToolRun r = Tool({"status", "SAMPLDAT.KVT", "--growth", "150", "--grant", "3"});
    // The automatic Yes lets the run go on with the rate. Question and answer go to standard
    // error, so standard output holds nothing but the figures.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("price: 13.982\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Do you want a growth rate greater than 100%?\n150%\n(answered Yes)\n");

    // 0 %: the price stays 11.80.
    r = Tool({"status", "SAMPLDAT.KVT", "--growth", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("price: 11.80\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Do you want a growth rate less than 1%?\n0%\n(answered Yes)\n");

    // A minus passes the command line's check of --growth, so -100 is refused only later, by the
    // rule for growth rates: status 1 and its message, not status 2 and the usage text.
    r = Tool({"status", "SAMPLDAT.KVT", "--growth", "-100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot have a negative growth rate greater than or equal to 100%.\n-100%\n");
}

TEST_F(CliRun, StatusJson) {
    const ToolRun r = Tool({"status", "--json", "SAMPLDAT.KVT", "--grant", "3", "--price", "20"});
    EXPECT_EQ(r.status, 0) << r.err;
    // These are the values of the text form for the same entries. Numbers are JSON strings too,
    // which keeps the two decimals of 20.00.
    EXPECT_EQ(r.out,
              "{\"date\": \"06/15/2025\", \"grant\": \"Performance grant\", \"exercisable\": "
              "\"1200\", \"price\": \"20.00\", \"gross\": \"8000.40\", \"withholding\": "
              "\"2382.07\", \"additional_tax\": \"660.08\", \"net\": \"4958.25\"}\n");
}

// The what-if analysis on 06/15/2025 at 20.00 with today's rates.
// Performance grant, 1,000 exercised and 600 sold: proceeds 12,000 less cost
// 13,333 = -1,333, nothing withheld; the gain 1,000 x 6.667 = 6,667: state
// 1 % = 66.67, city 0.5 % = 33.335, federal 33 % of 6,566.995 = 2,167.1084;
// additional 2,267.1134.
// Hire grant, 500 exercised and sold: gross 10,000 - 1,666.50 = 8,333.50;
// withheld 25 % + 5 % + 1 % = 2,083.375 + 416.675 + 83.335; the gain is the
// gross: state 83.335, city 41.6675, federal 33 % of 7,708.4875 = 2,543.801
// less 2,083.375; additional 585.4285.
TEST_F(CliRun, PlanOfTheSample) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string expected;
    };
    // Lines without all_ show the last group given, the all_ lines the sum over the groups;
    // all_exercisable counts the whole account even when one grant is planned. Sums are rounded
    // once, at the end: the nets -3,600.1134 and 5,164.6865 make 1,564.5731, printed as 1564.57,
    // though the rounded nets would add up to 1564.58. A higher fair market value raises only the
    // tax; the gross stays -1333.00.
    const Case cases[] = {
        {"one grant", {"--grant", "3", "--exercise", "1000", "--sell", "600"},
         Lines({"grant_exercisable: 1200", "grant_price: 13.333", "keep: 400", "gross: -1333.00",
                "withheld: 0.00", "additional_tax: 2267.11", "net: -3600.11",
                "all_exercisable: 8700", "all_exercise: 1000", "all_sell: 600", "all_keep: 400",
                "all_gross: -1333.00", "all_withheld: 0.00", "all_additional_tax: 2267.11",
                "all_net: -3600.11"})},
        {"two grants", {"--grant", "3", "--exercise", "1000", "--sell", "600", "--grant", "2",
                        "--exercise", "500", "--sell", "500"},
         Lines({"grant_exercisable: 7500", "grant_price: 3.333", "keep: 0", "gross: 8333.50",
                "withheld: 2583.39", "additional_tax: 585.43", "net: 5164.69",
                "all_exercisable: 8700", "all_exercise: 1500", "all_sell: 1100", "all_keep: 400",
                "all_gross: 7000.50", "all_withheld: 2583.39", "all_additional_tax: 2852.54",
                "all_net: 1564.57"})},
        // A fair market value of 25 makes the gain 1,000 x 11.667 = 11,667:
        // state 116.67, city 58.335, federal 33 % of 11,491.995 = 3,792.3585.
        {"a fair market value above the sale price",
         {"--fmv", "25", "--grant", "3", "--exercise", "1000", "--sell", "600"},
         Lines({"grant_exercisable: 1200", "grant_price: 13.333", "keep: 400", "gross: -1333.00",
                "withheld: 0.00", "additional_tax: 3967.36", "net: -5300.36",
                "all_exercisable: 8700", "all_exercise: 1000", "all_sell: 600", "all_keep: 400",
                "all_gross: -1333.00", "all_withheld: 0.00", "all_additional_tax: 3967.36",
                "all_net: -5300.36"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"plan", "SAMPLDAT.KVT", "--date", "06/15/2025", "--price", "20"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliRun, PlanEntriesTheWindowRefuses) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* message;
    };
    // Several cases lie one step beyond a limit: 1,201 where 1,200 are exercisable, 11 sold of 10,
    // the day before the grant of 12/01/2022. In the case with two grants the first group is in
    // order, as 01/01/2021 comes after its grant date, but the second refuses the whole plan and
    // nothing is printed for either.
    const Case cases[] = {
        {"more than exercisable", {"--date", "06/15/2025", "--grant", "3", "--exercise", "1201", "--sell", "0"},
         "You are trying to exercise more shares than is possible.\n"},
        {"selling more than exercising", {"--date", "06/15/2025", "--grant", "3", "--exercise", "10", "--sell", "11"},
         "You are trying to sell more than you are exercising.\n"},
        {"before the grant date", {"--date", "11/30/2022", "--grant", "3", "--exercise", "1", "--sell", "1"},
         "You are trying to exercise options before the grant date.\n"},
        {"before the second grant's date",
         {"--date", "01/01/2021", "--grant", "2", "--exercise", "0", "--sell", "0", "--grant", "3",
          "--exercise", "1", "--sell", "1"},
         "You are trying to exercise options before the grant date.\n"},
        {"an invalid date", {"--date", "2/30/2024", "--grant", "3", "--exercise", "1", "--sell", "1"},
         "This date is invalid:  Day\n"},
        {"a grant that does not exist", {"--date", "06/15/2025", "--grant", "7", "--exercise", "1", "--sell", "1"},
         "vestora-cli: the account has no grant 7: its grants are 1 to 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"plan", "SAMPLDAT.KVT", "--price", "20"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The whole text is compared, so the prefix counts too: the messages of the plan's own
        // rules come without one, and the one about a grant that does not exist begins with the
        // tool's name.
        EXPECT_EQ(r.err, c.message);
    }
}

// One exercise counted, in shares after the later splits (x 2 x 1.5).
// 2017: the early grant's 600 exercised, 100 kept, at 6.00 with 2.00 options:
// gross 500 x 6 - 1,200 = 1,800; withheld on the spread 2,400: 28 % 672 and
// 5 % 120; no estimates; broker 25 + 500 x 0.02 = 35; net 973.
// 2022: the hire grant's 1,000 exercised, 400 kept, at 15.00 (fair market
// 15.75) with 5.00 options: gross 9,000 - 5,000 = 4,000; withheld on the
// spread 10,000: 2,500 + 500 + 100; estimated on the fair-market spread
// 10,750: state 1 % 107.50, city 0.5 % 53.75, federal 33 % of 9,988.75 =
// 3,296.2876 less 2,500; broker 9.95 + 6.00; net -73.4876.
TEST_F(CliRun, SummaryOfTheSample) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string expected;
    };
    // Share counts are scaled by the splits after the exercise, money is not. The 600 of 2017 come
    // before both splits: 600 x 2 x 1.5 = 1,800. The 1,000 of 2022 come after the 2-for-1 of 2021,
    // so only the 3-for-2 counts: 1,000 x 1.5 = 1,500. 2019 has no exercise but lies within the
    // account's years, so it gives zeros with status 0.
    const Case cases[] = {
        {"one year", {"--year", "2017"},
         Lines({"heading: All grants for 2017", "options_exercised: 1800", "options_kept: 300",
                "options_sold: 1500", "gross_return: 1800.00", "federal_withheld: 672.00",
                "federal_additional: 0.00", "state_withheld: 120.00", "state_additional: 0.00",
                "city_withheld: 0.00", "city_additional: 0.00", "other_withheld: 0.00",
                "other_additional: 0.00", "total_withheld: 792.00", "total_additional: 0.00",
                "broker_fees: 35.00", "net_return: 973.00"})},
        {"one grant in one year", {"--grant", "2", "--year", "2022"},
         Lines({"heading: Hire grant for 2022", "options_exercised: 1500", "options_kept: 600",
                "options_sold: 900", "gross_return: 4000.00", "federal_withheld: 2500.00",
                "federal_additional: 796.29", "state_withheld: 500.00",
                "state_additional: 107.50", "city_withheld: 100.00", "city_additional: 53.75",
                "other_withheld: 0.00", "other_additional: 0.00", "total_withheld: 3100.00",
                "total_additional: 957.54", "broker_fees: 15.95", "net_return: -73.49"})},
        {"a year without exercises", {"--year", "2019"},
         Lines({"heading: All grants for 2019", "options_exercised: 0", "options_kept: 0",
                "options_sold: 0", "gross_return: 0.00", "federal_withheld: 0.00",
                "federal_additional: 0.00", "state_withheld: 0.00", "state_additional: 0.00",
                "city_withheld: 0.00", "city_additional: 0.00", "other_withheld: 0.00",
                "other_additional: 0.00", "total_withheld: 0.00", "total_additional: 0.00",
                "broker_fees: 0.00", "net_return: 0.00"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"summary", "SAMPLDAT.KVT"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliRun, SummaryFileAndRefusedChoices) {
    ToolRun r = Tool({"summary", "SAMPLDAT.KVT", "--grant", "2", "--year", "2022", "--csv", "sum.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The same figures as the printed summary of this choice, as rows of captions each followed by
    // its row of values, with CR LF ends and a blank line after the heading.
    EXPECT_EQ(ReadText(dir() / "sum.csv"),
              Lines({"\"Hire grant for 2022\"", "", "\"Options Exercised\",\"Options Kept\",\"Options Sold\"",
                     "\"1500\",\"600\",\"900\"", "\"Gross Return\"", "\"4000.00\"",
                     "\"Fed. Tax Withheld\",\"Est. Fed. Tax\"", "\"2500.00\",\"796.29\"",
                     "\"State Tax Withheld\",\"Est. State Tax\"", "\"500.00\",\"107.50\"",
                     "\"City Tax Withheld\",\"Est. City Tax\"", "\"100.00\",\"53.75\"",
                     "\"Other Tax Withheld\",\"Est. Other Tax\"", "\"0.00\",\"0.00\"",
                     "\"Total Tax Withheld\",\"Est. Total Tax\"", "\"3100.00\",\"957.54\"",
                     "\"Broker Fees\"", "\"15.95\"", "\"Net Return\"", "\"-73.49\""},
                    "\r\n"));

    // 2030 has four digits, so the command line takes it and the account refuses it: status 1,
    // with the years that it does have.
    r = Tool({"summary", "SAMPLDAT.KVT", "--year", "2030"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vestora-cli: the account has no year 2030: its years are 2014 to 2024\n");
    r = Tool({"summary", "SAMPLDAT.KVT", "--grant", "4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vestora-cli: the account has no grant 4: its grants are 1 to 3\n");
}

TEST_F(CliRun, CheckAndListTheSample) {
    ToolRun r = Tool({"check", "SAMPLDAT.KVT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "valid\n");
    r = Tool({"check", "SAMPLDAT.KVT", "--json"});
    // The 24 records are 14 transactions, 9 prices and the header record.
    EXPECT_EQ(r.out, "{\"valid\": true, \"records\": 24, \"transactions\": 14, \"prices\": 9, "
                     "\"grants\": 3, \"password\": false}\n");
    r = Tool({"list", "SAMPLDAT.KVT"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expectedStart = Lines({
        "2 grant 06/01/2014 grant=1 description=\"Early grant\" quantity=1000 option_price=2.00 "
        "final_exercise_date=06/01/2024 initial_wait=12 initial_percent=50 vesting_rate=25 "
        "vesting_period=12",
        "3 tax 06/01/2015 fed_withheld=28 state_withheld=5 city_withheld=0 other_withheld=0 "
        "fed_estimated=0 state_estimated=0 city_estimated=0 other_estimated=0",
        "4 price 06/01/2015 price=3.50",
        "5 broker 04/01/2016 broker=\"Discount Brokers\" flat=25.00 per_share=0.02",
        "6 exercise 02/01/2017 grant=1 exercised=600 kept=100 sold=500 sale_price=6.00 fmv=6.00",
    });
    // Only the start is compared word for word; the number of lines and the last record, checked
    // below, stand for the rest.
    EXPECT_EQ(r.out.substr(0, expectedStart.size()), expectedStart);
    // Records 2 to 24, one line each; the header is not listed.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 23);
    EXPECT_NE(r.out.find("\n24 price 05/01/2025 price=11.80\n"), std::string::npos);
}

// ---- Small accounts --------------------------------------------------------------------------

// The exercise of "Solo" dated before its tax record: the rates at the start
// of the export are those in force at the selected date. Gross 100 x 20 -
// 100 x 10 = 1,000 = the spread; with 20 % federal 200 withheld, nothing
// estimated (no estimated rate), and a net of 800.
TEST_F(CliRun, ExportUsesTheRatesAtTheSelectedDate) {
    const std::string head =
        "\"Type\",\"Date\",\"Name\",\"Quantity\",\"Option Price\",\"Market Price\","
        "\"Final exer. date\",\"Initial wait\",\"Initial percent\",\"Vesting rate\","
        "\"Vesting period\",\"Fair mkt. val.\",\"Num. exer.\",\"Num. kept\",\"Fed. tax\","
        "\"State tax\",\"City tax\",\"Other tax\",\"Fed. tax (est.)\",\"State tax (est.)\","
        "\"City tax (est.)\",\"Other tax (est.)\",\"Broker\",\"Broker flat rate\","
        "\"Broker rate/share\",\"Before split\",\"After split\"";
    const auto expected = [&](const char* withheld, const char* totals, const char* net) {
        return Lines({head.c_str(), "",
                      "\"Grant of Options\",\"01/01/1995\",\"Solo\",100,10,\"\",\"01/01/2005\",0,100,0,12",
                      "\"Exercise Options\",\"01/02/1995\",\"Solo\",\"\",10,20,\"\",\"\",\"\",\"\",\"\",20,100,0",
                      "", "\"\",\"Gross Return\",\"Fair mkt. return\"", "\"\",1000,1000",
                      "\"\",\"Fed. withhold.\",\"Est. fed. taxes\",\"State withhold.\",\"Est. state taxes\","
                      "\"City withhold.\",\"Est. city taxes\",\"Other withhold.\",\"Est. other taxes\"",
                      withheld, "\"\",\"Total taxes withheld\",\"Est. total taxes\",\"Broker fees\"",
                      totals, "\"\",\"Net return\"", net, "",
                      "\"Tax Change\",\"01/01/1996\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",20,0,0,0,0,0,0,0",
                      "\"Price Record\",\"03/01/1996\",\"\",\"\",\"\",25"},
                     "\r\n");
    };
    ToolRun r = Tool({"export", "solo.kvt", "before.csv", "--date", "12/01/1995"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "written: " + (dir() / "before.csv").string() + "\n");
    EXPECT_EQ(ReadText(dir() / "before.csv"),
              expected("\"\",0,0,0,0,0,0,0,0", "\"\",0,0,0", "\"\",1000"));
    r = Tool({"export", "solo.kvt", "after.csv", "--date", "06/01/1996"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir() / "after.csv"),
              expected("\"\",200,0,0,0,0,0,0,0", "\"\",200,0,0", "\"\",800"));
    // An output that exists already is replaced: the tool asks no question.
    r = Tool({"export", "solo.kvt", "before.csv", "--date", "06/01/1996"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadText(dir() / "before.csv"), ReadText(dir() / "after.csv"));
}

TEST_F(CliRun, ListOfASmallAccount) {
    ToolRun r = Tool({"list", "solo"});  // the Open command adds ".kvt"
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              Lines({"2 grant 01/01/1995 grant=1 description=\"Solo\" quantity=100 option_price=10.00 "
                     "final_exercise_date=01/01/2005 initial_wait=0 initial_percent=100 "
                     "vesting_rate=0 vesting_period=12",
                     "3 exercise 01/02/1995 grant=1 exercised=100 kept=0 sold=100 "
                     "sale_price=20.00 fmv=20.00",
                     "4 tax 01/01/1996 fed_withheld=20 state_withheld=0 city_withheld=0 "
                     "other_withheld=0 fed_estimated=0 state_estimated=0 city_estimated=0 "
                     "other_estimated=0",
                     "5 price 03/01/1996 price=25.00"}));
    r = Tool({"list", "solo.kvt", "--json"});
    // In JSON each value has its name, record and kind included, and record numbers, dates and
    // prices are all strings. The end is compared as well, since the list closes on a line of its
    // own.
    EXPECT_TRUE(r.out.starts_with("{\"records\": [\n  {\"record\": \"2\", \"kind\": \"grant\", "
                                  "\"date\": \"01/01/1995\", \"grant\": \"1\", \"description\": "
                                  "\"Solo\", "))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("{\"record\": \"5\", \"kind\": \"price\", \"date\": "
                                "\"03/01/1996\", \"price\": \"25.00\"}\n]}\n"))
        << r.out;
}

// Stored text is Windows-1252: every output of the tool is UTF-8, and the
// JSON is valid (each stored byte above 127 becomes its character).
TEST_F(CliRun, StoredTextIsPrintedInUtf8) {
    {
        Builder b(tmp());
        BuildSolo(b);
        Transaction grant = b.session.account.Transactions[1];
        ASSERT_EQ(grant.Kind, TransKind::Grant);
        grant.Description = "Caf\xe9 \x80 \x93Q\x94 \x81";
        ASSERT_TRUE(ModifyTransaction(b.session, 1, grant));
        b.Add(testing::BrokerFields(Date(1, 1, 1996), 0, 0, "Cr\xe9" "dit \xc9lys\xe9" "e"));
        b.Save(dir() / "texts.kvt");
    }
    ToolRun r = Tool({"list", "texts.kvt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("description=\"Caf\u00e9 \u20ac \u201cQ\u201d \\u0081\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("broker=\"Cr\u00e9dit \u00c9lys\u00e9e\""), std::string::npos) << r.out;
    r = Tool({"list", "texts.kvt", "--json"});
    EXPECT_NE(r.out.find("\"description\": \"Caf\u00e9 \u20ac \u201cQ\u201d \\u0081\""), std::string::npos) << r.out;
    r = Tool({"status", "texts.kvt", "--grant", "1"});
    EXPECT_NE(r.out.find("grant: Caf\u00e9 \u20ac \u201cQ\u201d \\u0081\n"), std::string::npos) << r.out;
    r = Tool({"summary", "texts.kvt", "--grant", "1", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\"heading\": \"Caf\u00e9 \u20ac \u201cQ\u201d \\u0081 for all years\"")) << r.out;
    r = Tool({"export", "texts.kvt", "texts.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadText(dir() / "texts.csv").find("\"Cr\u00e9dit \u00c9lys\u00e9e\""), std::string::npos);
}

// ---- Refusals ------------------------------------------------------------------------------

TEST_F(CliRun, RefusalsGiveTheirMessageAndStatus) {
    // Messages name the full path, so the expected texts are built from this run's folder. For
    // "nothere" the .kvt is added before the file is looked for.
    const std::string junk = (dir() / "junk.kvt").string();
    const std::string missing = (dir() / "nothere.kvt").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string in;
        int status;
        std::string err;  // exact, or the start of it when startsWith
        bool startsWith = false;
    };
    // Status 1 is for what a file, a password or a date refuses, status 2 for a command line that
    // is wrong in itself; an output path equal to the account or its backup counts as the latter.
    // The password is asked for three times at most, and the last refusal has its own text. With
    // no input at all the tool asks once and then says that none was given.
    const Case cases[] = {
        {"a missing file", {"status", "nothere"}, "", 1,
         "This file doesn't exist. Choose File, then New to create a new file.\n\n" + missing + "\n"},
        {"a missing file to check", {"check", "nothere.kvt"}, "", 1,
         "This file doesn't exist. Choose File, then New to create a new file.\n\n" + missing + "\n"},
        {"a file that is not an account", {"status", "junk.kvt"}, "", 1,
         "This is not a valid file.\n" + junk + "\n"},
        {"a folder", {"list", "tmp/"}, "", 1,
         "This file doesn't exist. Choose File, then New to create a new file.\n\n[null string]\n"},
        {"a wrong password three times", {"status", "locked.kvt"}, "one\ntwo\nthree\n", 1,
         "Type the file password and then press Enter.\nPasswords don't match.\n"
         "Type the file password and then press Enter.\nPasswords don't match.\n"
         "Type the file password and then press Enter.\nToo many unsuccessful tries.\n"},
        {"no password at all", {"status", "locked.kvt"}, "", 1,
         "Type the file password and then press Enter.\nvestora-cli: no password was given; " +
             locked().string() + " is not opened\n"},
        {"a malformed today", {"--today", "13/1/2025", "check", "solo.kvt"}, "", 1,
         "This date is invalid:  Month\n"},
        {"a malformed date", {"status", "solo.kvt", "--date", "1/1/93"}, "", 1,
         "Year must be between 100 and 9999.\n"},
        {"dashes in a date", {"export", "solo.kvt", "x.csv", "--date", "1-1-1995"}, "", 1,
         "This date is invalid:  Use / to separate - [m]m/[d]d/yyyy\n"},
        {"an unknown option", {"status", "solo.kvt", "--frobnicate"}, "", 2,
         "vestora-cli: unknown option --frobnicate for status\n\nusage: vestora-cli", true},
        {"an unknown command", {"show", "solo.kvt"}, "", 2,
         "vestora-cli: unknown command show\n\nusage: vestora-cli", true},
        {"the export over the account", {"export", "solo.kvt", "solo.kvt"}, "", 2,
         "vestora-cli: the output file must not be the account file or its backup\n", true},
        {"the summary over the backup", {"summary", "solo.kvt", "--csv", "solo.BAK"}, "", 2,
         "vestora-cli: the output file must not be the account file or its backup\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // A case with its own --today must not get a second one: that would be a usage error and
        // hide the message under test.
        if (args[0] != "--today") args.insert(args.begin(), {"--today", "06/15/2025"});
        // Read before each run and compared after it, so that a change to the account is reported
        // under the case that made it, the export aimed at the account itself included.
        const std::string solo = ReadText(this->solo());
        const ToolRun r = RunTool(args, dir().string(), tmp().string(), c.in);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // In these cases more text follows, such as the long usage text, and only the start
        // matters here.
        if (c.startsWith) EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        else EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ReadText(this->solo()), solo);
    }
    // A refused password leaves no backup either.
    EXPECT_FALSE(fs::exists(dir() / "locked.BAK"));
}

// Any message of refusal or failure ends the tool with status 1 and no
// figures, also when the account itself opened.
TEST_F(CliRun, AFailureShownMeansStatusOneAndNoFigures) {
    // RunTool is called directly because Tool would add a second --today.
    ToolRun r = RunTool({"--today", "12/31/9999", "status", "SAMPLDAT.KVT"}, dir().string(), tmp().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("A value on this form is too large.\n")) << r.err;
    EXPECT_NE(r.err.find("vestora-cli: the figures of " + sample().string() + " at 12/31/9999 cannot be computed\n"),
              std::string::npos) << r.err;
    // check fails too, although the file itself is valid on an ordinary day, because it also tries
    // the figures at today.
    for (const char* command : {"list", "summary", "check"}) {
        SCOPED_TRACE(command);
        r = RunTool({"--today", "12/31/9999", command, "SAMPLDAT.KVT"}, dir().string(), tmp().string());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
    }
    r = RunTool({"--today", "12/31/9999", "export", "SAMPLDAT.KVT", "late.csv"}, dir().string(), tmp().string());
    EXPECT_EQ(r.status, 1);
    // A failed export must leave no file, not even a part of one that could be taken for a result.
    EXPECT_FALSE(fs::exists(dir() / "late.csv"));
}

// The listing prints every stored amount as stored: 11.888 and 12.3456, not
// rounded to the windows' old formats.
TEST_F(CliRun, ListPrintsAmountsAsStored) {
    {
        Builder b(tmp());
        BuildSolo(b);
        b.Add(testing::ExerciseFields(1, Date(1, 3, 1995), 0, 0, 12.3456, 11.888));
        b.Save(dir() / "amounts.kvt");
    }
    ToolRun r = Tool({"list", "amounts.kvt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sale_price=12.3456 fmv=11.888"), std::string::npos) << r.out;
}

// 12/30/1899 is serial 0, a date like any other: as today, and as the date
// of an account's records. An account without a priced record has no price
// to project, whatever its growth rate.
TEST_F(CliRun, TheDayOfSerialZeroAndAnAccountWithoutPrices) {
    ToolRun r = RunTool({"--today", "12/30/1899", "status", "solo.kvt"}, dir().string(), tmp().string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("date: 12/30/1899\n")) << r.out;
    {
        Builder b(tmp());
        b.Add(testing::TaxFields(0, TaxRates{.FedWithheld = 25}));
        b.session.selection.GrowthRate = 5;  // 500 % a year
        b.Save(dir() / "rates.kvt");
    }
    r = Tool({"status", "rates.kvt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("price:\n"), std::string::npos) << "no priced record: no price\n" << r.out;
    r = Tool({"list", "rates.kvt"});
    EXPECT_TRUE(r.out.starts_with("2 tax 12/30/1899 fed_withheld=25 ")) << r.out;
}

TEST_F(CliRun, AnOptionValueIsReadWhole) {
    // A reader that stopped at the second point would take this as 1.5 and print figures for a
    // price nobody typed. The parser's own test covers the message; this one shows that the
    // program turns it into status 2 with nothing on standard output.
    const ToolRun r = Tool({"status", "SAMPLDAT.KVT", "--price", "1.5.5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("vestora-cli: --price takes a number, not 1.5.5\n")) << r.err;
}

TEST_F(CliRun, OneWrongPasswordThenTheEndOfTheInputSaysTheFileIsNotOpened) {
    // After one refusal the tool asks again and meets the end of the input. Its text then says "no
    // other password", while a run that got no password at all says "no password".
    const ToolRun r = Tool({"status", "locked.kvt"}, "wrong\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Type the file password and then press Enter.\nPasswords don't match.\n"
                     "Type the file password and then press Enter.\n"
                     "vestora-cli: no other password was given; " + locked().string() + " is not opened\n");
}

// check: a file the reader refuses gets the program's message and the reason;
// a file it takes must also give its figures at today.
TEST_F(CliRun, CheckGivesTheReasonAndTriesTheFigures) {
    ToolRun r = Tool({"check", "junk.kvt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "This is not a valid file.\n" + (dir() / "junk.kvt").string() +
                         "\nthe file holds no header record\n");
    r = Tool({"check", "junk.kvt", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");

    // Valid files whose figures cannot be computed: a split of 0 for 0 before
    // today, a grant vesting every 0 months after its wait.
    {
        Builder b(tmp());
        BuildSolo(b);
        b.Add(testing::SplitFields(Date(6, 1, 1996), 0, 0));  // 0 for 0
        b.Save(dir() / "zerosplit.kvt");
    }
    {
        Builder b(tmp());
        BuildSolo(b);
        b.Add(testing::GrantFields({.Description = "Never vests", .GrantDate = Date(1, 1, 2020),
                                    .FinalExerciseDate = Date(1, 1, 2030), .Quantity = 100, .OptionPrice = 5,
                                    .InitialPercent = 0.25f, .InitialWait = 12, .VestingRate = 0.25f,
                                    .VestingPeriod = 0}));
        b.Save(dir() / "zeroperiod.kvt");
    }
    r = Tool({"check", "zerosplit.kvt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "A value on this form is causing division by zero.\n"
                     "vestora-cli: the file is valid, but its price and rates fail at record 6, "
                     "the split of 06/01/1996 (at 06/15/2025)\n");
    r = Tool({"check", "zeroperiod.kvt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "A value on this form is causing division by zero.\n"
                     "vestora-cli: the file is valid, but the figures of all grants fail at record 6, "
                     "the grant of 01/01/2020 (at 06/15/2025)\n");

    // A protected file is opened with its password for its figures.
    r = Tool({"check", "locked.kvt", "--json"}, std::string(kPassword) + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"valid\": true, \"records\": 5, \"transactions\": 3, \"prices\": 1, "
                     "\"grants\": 1, \"password\": true}\n");
}

TEST_F(CliRun, TheRightPasswordAtTheLastTryOpens) {
    // Three tries are allowed and the third must still open the file; a third wrong password ends
    // the run, as the refusals test shows.
    const ToolRun r = Tool({"list", "locked.kvt"}, std::string("wrong\nalso wrong\n") + kPassword + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("5 price 03/01/1996 price=25.00\n"), std::string::npos);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 5);  // three captions, two refusals
    EXPECT_EQ(r.err.find(kPassword), std::string::npos);
}

// On a terminal the password is asked without echo.
TEST_F(CliRun, APasswordOnATerminalIsNotEchoed) {
    int master = -1;
    int status = 0;
    // locked is the child's process id here and hides the fixture's function of that name. The
    // child has the new terminal as its input and both its outputs, so seen collects all it prints
    // and any echo.
    const pid_t locked = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(locked, 0);
    if (locked == 0) {
        // After the fork the child only sets itself up and starts the tool; _exit leaves without
        // running the test program's own clean-up. 126 and 127 tell a failed set-up or start from
        // the statuses of the tool.
        if (chdir(dir().c_str()) != 0) _exit(126);
        setenv("TMPDIR", tmp().c_str(), 1);
        execl(VESTORA_CLI, VESTORA_CLI, "--today", "06/15/2025", "list", "locked.kvt",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        // left shrinks towards one deadline for the whole run, so output that keeps trickling in
        // cannot stretch it. After the kill the loop ends, and waitpid below still collects the
        // child.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            kill(locked, SIGKILL);
            ADD_FAILURE() << "no end in time; seen: " << seen;
            break;
        }
        char buffer[512];
        const ssize_t got = read(master, buffer, sizeof buffer);
        // On Linux this read fails with an error where a pipe would return 0, hence the test for
        // both.
        if (got <= 0) break;  // the terminal's other end closed
        seen.append(buffer, static_cast<std::size_t>(got));
        // Typed only once the terminal says the echo is off, as a person
        // would see no echo of it; the prompt must not come before that.
        if (!answered && seen.find("Password: ") != std::string::npos) {
            termios now{};
            // Both ends of the terminal share one set of settings, so what the tool changed on its
            // side can be read from master.
            ASSERT_EQ(tcgetattr(master, &now), 0);
            EXPECT_EQ(now.c_lflag & ECHO, 0u) << "the prompt was shown with the echo on";
            // If the echo is still on, the failure is already reported; typing waits until it is
            // off, so that the password does not show up in seen for that reason alone.
            while ((now.c_lflag & ECHO) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ASSERT_EQ(tcgetattr(master, &now), 0);
            }
            const std::string line = std::string(kPassword) + "\n";
            ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            // The prompt's text stays in seen, so without this each later read would send the
            // password again.
            answered = true;
        }
    }
    close(master);
    waitpid(locked, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_TRUE(answered) << seen;
    EXPECT_NE(seen.find("Type the file password and then press Enter."), std::string::npos);
    EXPECT_EQ(seen.find(kPassword), std::string::npos) << seen;
    EXPECT_NE(seen.find("5 price 03/01/1996 price=25.00"), std::string::npos) << seen;
}

// Ctrl+C while the password is awaited ends the tool at once, cleanly.
TEST_F(CliRun, AnInterruptWhileWaitingForThePasswordEndsTheTool) {
    // Nothing is written to inPipe, and the test holds its writing end open until the tool has
    // ended. The end of the input therefore cannot be what ends the wait; that is left to the
    // signal.
    int inPipe[2], errPipe[2];
    ASSERT_EQ(pipe(inPipe), 0);
    ASSERT_EQ(pipe(errPipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(errPipe[1], 2);
        // After dup2 the tool needs only descriptors 0 and 2. A copy of inPipe's writing end left
        // in it would keep its own input open.
        for (int fd : {inPipe[0], inPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (chdir(dir().c_str()) != 0) _exit(126);
        setenv("TMPDIR", tmp().c_str(), 1);
        execl(VESTORA_CLI, VESTORA_CLI, "status", "locked.kvt", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(inPipe[0]);
    // If the test kept this end, it would hold the pipe open itself and not see its end when the
    // tool stops early.
    close(errPipe[1]);
    std::string err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    // The caption shows that the tool has started and reached the password; a signal sent earlier
    // would test its start instead. Each poll lasts a second at most, so the deadline is looked at
    // again even when nothing arrives.
    while (err.find("press Enter.") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{errPipe[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buffer[256];
        const ssize_t got = read(errPipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        err.append(buffer, static_cast<std::size_t>(got));
    }
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(inPipe[1]);
    close(errPipe[0]);
    // The tool must catch the signal and exit by itself. 130 is the shell's usual number for an
    // end by SIGINT: 128 + 2.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(fs::exists(dir() / "locked.BAK"));
}

TEST_F(CliRun, TheAccountFileIsNeverWritten) {
    // The bytes are compared after each command, so a change is reported under the command that
    // made it. The entries include a growth rate and prices, which count for the run only, and
    // files written beside the account.
    const std::string before = ReadText(sample());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"status", "SAMPLDAT.KVT", "--growth", "12", "--price", "30"},
                                               {"plan", "SAMPLDAT.KVT", "--date", "06/15/2025", "--price", "20",
                                                "--grant", "2", "--exercise", "10", "--sell", "5"},
                                               {"export", "SAMPLDAT.KVT", "e.csv"},
                                               {"summary", "SAMPLDAT.KVT", "--csv", "s.csv"},
                                               {"list", "SAMPLDAT.KVT"},
                                               {"check", "SAMPLDAT.KVT"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadText(sample()), before);
    }
    // Nor any backup of it: a query writes no file beside the account.
    EXPECT_FALSE(fs::exists(dir() / "SAMPLDAT.BAK"));
}

// The tool changes nothing, so its work file stays in memory: nothing is
// ever made in the temporary directory, not even for a moment.
TEST_F(CliRun, TheWorkFileNeverReachesTheDisk) {
    // The watch starts after SetUp has built the accounts, so the builders' own work files are not
    // reported. Close-on-exec keeps the descriptor out of the tool.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // These events report a file made in the folder or moved into it even if it is gone before the
    // run ends, which TearDown, looking only at the end, could not see. The CSV files go to the
    // folder above and are not watched.
    ASSERT_GE(inotify_add_watch(watch, tmp().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"status", "SAMPLDAT.KVT"},
                                               {"list", "solo.kvt"},
                                               {"summary", "SAMPLDAT.KVT", "--csv", "s.csv"},
                                               {"export", "solo.kvt", "e.csv"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The buffer is read as inotify_event, so it needs that type's alignment. It is read after
        // each command, so that an event is reported under the command that caused it.
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        // A failed read is the good result here: a non-blocking watch without events has nothing
        // to return.
        EXPECT_LT(got, 0) << "a file was made in the temporary directory: "
                          << (got > 0 ? reinterpret_cast<inotify_event*>(events)->name : "");
    }
    close(watch);
}

// ---- The sample account as the build wrote it ---------------------------------------------

TEST(BuiltSample, IsValidAndOpens) {
    TempDir dir;
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directories(tmp);
    // The tool gets a copy, so the sample that the build made stays as it is.
    fs::copy_file(VESTORA_BUILT_SAMPLE, dir.path() / "SAMPLDAT.KVT");
    // No --today is given here, so the tool works at its own day. The checks keep to what does not
    // change with it: that the file is valid, the names of fields, and the number exercised.
    ToolRun r = RunTool({"check", "SAMPLDAT.KVT"}, dir.path().string(), tmp.string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "valid\n");
    r = RunTool({"status", "SAMPLDAT.KVT", "--json"}, dir.path().string(), tmp.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"grant\": \"All grants\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"additional_tax\": \""), std::string::npos) << r.out;
    r = RunTool({"summary", "SAMPLDAT.KVT"}, dir.path().string(), tmp.string());
    EXPECT_EQ(r.status, 0) << r.err;
    // In shares after the splits: 1,000 x 1.5 + 3,000 of the hire grant, 600 of the performance
    // grant and 1,000 x 3 of the early grant, together 8,100.
    EXPECT_NE(r.out.find("options_exercised: 8100\n"), std::string::npos) << r.out;
    // This test has no fixture whose TearDown would look at the work folder, so it does so itself.
    EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace vestora
