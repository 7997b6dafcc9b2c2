/*
 * Turns the options of the planning commands into requests, has the planning and report functions
 * work them out, and prints the results as fields or records. CheckPlanValue and CheckPlanOptions
 * judge the command line on its form alone, with no account open. The Run functions build on those
 * checks: they convert numbers and read required options without testing them again. Each opens
 * the account before it reads a grant or a date, because the number of grants and the selected
 * date come from the session. A Run function returns 1 at the first refusal and 0 once its figures
 * are printed.
 */
#include "plan_commands.h"

#include "calc/date_list_index.h"
#include "forms/exercise_entries.h"
#include "forms/main_figures.h"
#include "forms/small_dialogs.h"
#include "model/messages.h"
#include "output.h"
#include "planning/exercise_methods.h"
#include "calc/growth.h"
#include "planning/goal_seek.h"
#include "planning/kept_lots.h"
#include "planning/price_grid.h"
#include "planning/vesting_calendar.h"
#include "calc/stop_point.h"
#include "reports/report_support.h"
#include "reports/tax_year.h"
#include "session.h"

#include <algorithm>
#include <span>
#include <string>

namespace vestora::cli {

namespace {

// The upper bound for --steps, itself allowed. CheckPlanOptions also keeps step times steps below
// 100, so 50 steps need a step below 2.
inline constexpr int kMostSteps = 50;
inline constexpr int kMostRemindDays = 366;

// Compares with '0' and '9' directly, so the locale plays no part. An empty text, a sign, a space
// or a decimal point makes it false.
bool Digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number from low to high, typed as digits.
bool WholeIn(std::string_view s, int low, int high) {
    // The tests run left to right: std::stoi throws on text that is no number or does not fit an
    // int, and it is reached only with one to six digits, 999999 at most. Leading zeros count
    // toward the six: "007" is read as 7, but "0000007" is refused.
    return Digits(s) && s.size() <= 6 && std::stoi(std::string(s)) >= low &&
           std::stoi(std::string(s)) <= high;
}

// Gives the name used in the "needs --..." messages. The default stands for Calendar, so a
// planning command added later needs its own case here or it is reported as calendar.
const char* CommandName(Command command) {
    switch (command) {
        case Command::Methods: return "methods";
        case Command::Goal: return "goal";
        case Command::Grid: return "grid";
        case Command::TaxYear: return "taxyear";
        case Command::Lots: return "lots";
        default: return "calendar";
    }
}

// The fallback is read from a fresh GridRequest, so CheckPlanOptions tests the same step that
// RunGrid later computes with.
double StepPercent(const std::vector<Option>& options) {
    const std::optional<std::string> step = OptionValue(options, "step");
    return step ? LeadingNumber(*step) : GridRequest{}.StepPercent;
}

// std::stoi is not guarded here: the value must have passed CheckPlanValue, which lets only 1 to
// kMostSteps through.
int StepCount(const std::vector<Option>& options) {
    const std::optional<std::string> steps = OptionValue(options, "steps");
    return steps ? std::stoi(*steps) : GridRequest{}.Steps;
}

// ---- Reading the entries, refusals on standard error ---------------------------------

bool ReadGrant(Context& c, const std::string& given, int& grant) {
    // Only the upper end is compared with the account; the lower end, 1, is held by
    // CheckPlanValue. The number is stored before the test, so after a refusal grant holds the
    // refused number and must not be used.
    grant = GrantNumber(given);
    if (grant <= c.session.account.GrantCount()) return true;
    NoSuchGrant(c, given);
    return false;
}

// Collects the --grant numbers in the order typed, each once: 3, 1, 3 gives 3, 1. With no --grant
// the list stays empty and still counts as success, so the planning function receives an empty
// list.
bool ReadGrants(Context& c, std::vector<int>& grants) {
    for (const Option& o : c.args.options) {
        StopPoint();
        if (o.name != "grant" || o.value == "all") continue;
        int g = 0;
        if (!ReadGrant(c, o.value, g)) return false;
        if (std::find(grants.begin(), grants.end(), g) == grants.end()) grants.push_back(g);
    }
    return true;
}

// --date, or the selected date the account opens at.
bool ReadDate(Context& c, DateSerial& date) {
    // The selected date is stored first, so an absent --date needs no further step. The session's
    // account must be open by now. This reads a single value; RunGrid, whose --date may repeat,
    // walks the options itself.
    date = c.session.selection.Date;
    const std::optional<std::string> given = c.args.Value("date");
    if (!given) return true;
    const std::optional<DateSerial> parsed = ParseDate(c.session, *given);
    if (!parsed) return false;
    date = *parsed;
    return true;
}

// Tests the converted amount, not the text, and quotes the text as typed in the refusal. RunGrid
// calls this form directly, since its --price may be given several times.
bool ReadPositive(Context& c, const std::string& name, const std::string& given, Currency& value) {
    value = MoneyFromText(given);
    if (value > Currency()) return true;
    Complain(c, "--" + name + " must be above 0, not " + given);
    return false;
}

// An option given once.
bool ReadPositive(Context& c, const std::string& name, Currency& value) {
    // Value is dereferenced untested, so the option must be present: CheckPlanOptions demands
    // price and target where they are required, and RunLots looks for its price first.
    return ReadPositive(c, name, *c.args.Value(name), value);
}

std::string Shares(std::int32_t n) { return std::to_string(n); }

// These keys become the prefixes of the fields that the methods command prints, such as
// "sell_to_cover.net", so changing one renames fields for whoever reads the output.
const char* MethodKey(ExerciseMethod m) {
    switch (m) {
        case ExerciseMethod::SameDaySale: return "same_day_sale";
        case ExerciseMethod::SellToCover: return "sell_to_cover";
        case ExerciseMethod::SellToCoverWithTax: return "sell_to_cover_tax";
        case ExerciseMethod::ExerciseAndHold: break;
    }
    return "exercise_and_hold";
}

// The figures of one method, each name after prefix.
void AddMethodFields(Fields& fields, const std::string& prefix, const MethodFigures& f) {
    // Appends at once, so the order of the calls below is the order of the output. The prefix
    // brings its own dot: "part1." and "net" give "part1.net".
    const auto add = [&](const char* name, std::string value) {
        fields.emplace_back(prefix + name, std::move(value));
    };
    add("sold", Shares(f.Sold));
    add("kept", Shares(f.Kept));
    add("gross", FormatAmount(f.Plan.Gross));
    add("withheld", FormatAmount(f.Plan.Withheld));
    add("additional_tax", FormatAmount(f.Plan.AddTax));
    add("net", FormatAmount(f.Plan.Net));
    add("broker_fees", FormatAmount(f.BrokerFees));
    add("cash_paid", FormatAmount(f.CashPaid));
    add("cash_received", FormatAmount(f.CashReceived));
    add("kept_value", FormatAmount(f.KeptValue));
    // Only the two methods that sell to cover have these fields; for the others the names are
    // absent rather than empty.
    if (f.Method == ExerciseMethod::SellToCover || f.Method == ExerciseMethod::SellToCoverWithTax) {
        add("covered", f.Covered ? "yes" : "no");
        add("shortfall", FormatAmount(f.Shortfall));
    }
}

bool WriteOutput(Context& c, const std::string& path, const std::string& text) {
    return WriteReportFile(c.session, c.session.files(), path, text);
}

// An option that was not given counts as success and leaves path as it was. The callers pass an
// empty string, so an empty path afterwards means that no file was asked for.
bool OutputPathOf(Context& c, const char* name, std::string& path) {
    const std::optional<std::string> given = c.args.Value(name);
    return !given || OutputPath(c, *given, path);
}

}  // namespace

bool IsPlanCommand(Command command) {
    return command == Command::Methods || command == Command::Goal || command == Command::Grid ||
           command == Command::Calendar || command == Command::TaxYear || command == Command::Lots;
}

// CheckPlanOptions walks this list to find options given twice, so an option added here may be
// given only once unless "many" there names it.
std::vector<const char*> PlanCommandOptions(Command command) {
    switch (command) {
        case Command::Methods: return {"date", "price", "fmv", "grant", "exercise"};
        case Command::Goal: return {"date", "price", "fmv", "target", "grant", "order", "method"};
        case Command::Grid: return {"grant", "date", "price", "step", "steps", "growth", "csv"};
        case Command::Calendar: return {"grant", "remind", "csv", "ics"};
        case Command::TaxYear: return {"year", "csv"};
        case Command::Lots: return {"date", "price", "csv"};
        default: return {};
    }
}

// Judges one value by itself; a name that has no test here, such as date, csv or ics, passes. What
// depends on the account or on other options is left to later steps.
std::optional<UsageError> CheckPlanValue(const Option& o) {
    const std::string opt = "--" + o.name;
    // Reports the first character the box refuses. The cast to unsigned char hands bytes above 127
    // on as 128 to 255 instead of negative numbers where char is signed. An empty value has no
    // character to refuse and passes.
    const auto bad = [&](auto takes) -> std::optional<UsageError> {
        for (char ch : o.value)
            if (!takes(static_cast<unsigned char>(ch)))
                return UsageError{opt + ": the box does not take \"" + std::string(1, ch) + "\" in " + o.value};
        return std::nullopt;
    };
    if (o.name == "price" || o.name == "fmv" || o.name == "target")
        return bad([](int ch) { return ExerciseBoxTakesKey(ExerciseBox::SalePrice, ch); });
    if (o.name == "exercise")
        return bad([](int ch) { return ExerciseBoxTakesKey(ExerciseBox::NumToExer, ch); });
    if (o.name == "growth") return bad([](int ch) { return GrowthKeyAccepted(ch); });
    if (o.name == "step") return bad([](int ch) { return ExerciseBoxTakesKey(ExerciseBox::NumToExer, ch); });
    // "all" passes here for every command, because the command is not known at this point;
    // CheckPlanOptions then refuses it outside the grid. The range is one of form only, and
    // ReadGrant compares the number with the account.
    if (o.name == "grant" && o.value != "all" && !WholeIn(o.value, 1, 99999))
        return UsageError{opt + " takes a grant number, not " + o.value};
    // Four digits are not enough by themselves: "0099" is 99 and falls below the lower limit,
    // while "0100" passes as 100.
    if (o.name == "year" && (!Digits(o.value) || o.value.size() != 4 || !WholeIn(o.value, 100, 9999)))
        return UsageError{opt + " takes a four-digit year, not " + o.value};
    if (o.name == "steps" && !WholeIn(o.value, 1, kMostSteps))
        return UsageError{opt + " takes a number of steps from 1 to " + std::to_string(kMostSteps) + ", not " + o.value};
    if (o.name == "remind" && !WholeIn(o.value, 0, kMostRemindDays))
        return UsageError{opt + " takes a number of days from 0 to " + std::to_string(kMostRemindDays) + ", not " + o.value};
    // RunGoal compares with the same words and takes oldest for whatever it does not recognise, so
    // a new word has to be added in both places. The same holds for --method, where the fallback
    // is sell-all.
    if (o.name == "order" && o.value != "oldest" && o.value != "price" && o.value != "expiry")
        return UsageError{opt + " takes oldest, price or expiry, not " + o.value};
    if (o.name == "method" && o.value != "sell-all" && o.value != "sell-to-cover" &&
        o.value != "sell-to-cover-tax")
        return UsageError{opt + " takes sell-all, sell-to-cover or sell-to-cover-tax, not " + o.value};
    return std::nullopt;
}

// Looks at the options together: first repeats, then "all", then what the command needs. The first
// failure is the one reported.
std::optional<UsageError> CheckPlanOptions(Command command, const std::vector<Option>& options) {
    const std::string name = CommandName(command);
    // Dates and prices make the grid's rows and columns; grants are chosen
    // several at a time, except for the one plan of methods.
    const auto many = [&](std::string_view option) {
        // Whether an option may repeat depends on the command: two --date options are fine for the
        // grid and refused for goal, while two --grant options are fine for goal and refused for
        // the grid.
        if (option == "date" || option == "price" || option == "growth") return command == Command::Grid;
        return option == "grant" && command != Command::Methods && command != Command::Grid;
    };
    for (const char* option : PlanCommandOptions(command))
        if (!many(option) && OptionCount(options, option) > 1)
            return UsageError{std::string("--") + option + " is given twice"};
    // Tests presence only; the value's form is the business of CheckPlanValue.
    const auto needs = [&](const char* option) -> std::optional<UsageError> {
        if (OptionCount(options, option) == 0) return UsageError{name + " needs --" + option};
        return std::nullopt;
    };
    for (const Option& o : options)
        if (o.name == "grant" && o.value == "all" && command != Command::Grid)
            return UsageError{"--grant takes a grant number, not all"};
    switch (command) {
        case Command::Methods:
            // RunMethods dereferences these three without testing them, so one dropped from this
            // list would leave it reading an empty optional.
            for (const char* o : {"price", "grant", "exercise"})
                if (auto e = needs(o)) return e;
            break;
        case Command::Goal:
            for (const char* o : {"price", "target"})
                if (auto e = needs(o)) return e;
            break;
        case Command::TaxYear:
            if (auto e = needs("year")) return e;
            break;
        case Command::Grid:
            if (OptionCount(options, "price") > 0 &&
                (OptionCount(options, "step") || OptionCount(options, "steps")))
                return UsageError{"--step and --steps go with no --price: they set the columns around the projected price"};
            // Values left out count with their defaults, so --steps alone is measured against the
            // default step. A step of 10 with 9 steps makes 90 and passes; with 10 steps it makes
            // 100 and is refused.
            if (StepPercent(options) <= 0 || StepPercent(options) * StepCount(options) >= 100)
                return UsageError{"--step must be above 0, and --step times --steps below 100, so that every price is above 0"};
            break;
        default: break;
    }
    return std::nullopt;
}

// ---- methods ----------------------------------------------------------------------------

int RunMethods(Context& c) {
    if (!OpenAccountFile(c)) return 1;
    Account& a = c.session.account;
    PlannedExercise plan;
    // The || stops at the first failure, so the date is not read once the grant is refused.
    if (!ReadGrant(c, *c.args.Value("grant"), plan.Grant) || !ReadDate(c, plan.Date)) return 1;
    if (!ReadPositive(c, "price", plan.SalePrice)) return 1;
    // Without --fmv the plan keeps the value PlannedExercise starts with. Unlike the sale price,
    // this amount does not go through ReadPositive.
    if (const std::optional<std::string> fmv = c.args.Value("fmv")) plan.FairMarketValue = MoneyFromText(*fmv);
    plan.Exercise = CountFromText(*c.args.Value("exercise"));

    const PlanFacts facts = PlanFactsAt(a, calc::IndexForFigures(a), plan.Grant, plan.Date);
    // An empty text means the plan can be carried out. This comes before CompareMethods, so a
    // refused plan prints no figures.
    if (const std::string refusal = PlanRefusal(plan, facts); !refusal.empty()) {
        Complain(c, refusal);
        return 1;
    }
    Fields fields = {{"grant", std::to_string(plan.Grant)},
                     {"date", FormatDate(plan.Date)},
                     {"exercisable", Shares(facts.Exercisable)},
                     {"grant_price", FormatPrice(facts.GrantPrice)},
                     {"sale_price", FormatPrice(plan.SalePrice)},
                     {"exercise", Shares(plan.Exercise)}};
    // The fields of all methods go into one flat list, and in JSON into one object, so the
    // method's key and a dot in front keep names such as "net" apart.
    for (const MethodFigures& f : CompareMethods(plan, facts))
        AddMethodFields(fields, std::string(MethodKey(f.Method)) + ".", f);
    PrintFields(c.out, fields, c.args.json);
    return 0;
}

// ---- goal -------------------------------------------------------------------------------

int RunGoal(Context& c) {
    if (!OpenAccountFile(c)) return 1;
    GoalRequest r;
    // An empty r.Grants, when no --grant was typed, goes to SeekGoal as it is.
    if (!ReadGrants(c, r.Grants) || !ReadDate(c, r.Date)) return 1;
    if (!ReadPositive(c, "price", r.SalePrice) || !ReadPositive(c, "target", r.Target)) return 1;
    if (const std::optional<std::string> fmv = c.args.Value("fmv")) r.FairMarketValue = MoneyFromText(*fmv);
    const std::string order = c.args.Value("order").value_or("oldest");
    // The last branch takes "oldest", which is also the default, so only the other two words need
    // a comparison.
    r.Order = order == "price"    ? GrantOrder::LowestPriceFirst
              : order == "expiry" ? GrantOrder::NearestExpiryFirst
                                  : GrantOrder::OldestFirst;
    const std::string method = c.args.Value("method").value_or("sell-all");
    r.Method = method == "sell-to-cover"       ? ExerciseMethod::SellToCover
               : method == "sell-to-cover-tax" ? ExerciseMethod::SellToCoverWithTax
                                               : ExerciseMethod::SameDaySale;

    const GoalResult goal = SeekGoal(c.session.account, r);
    // A target that is not reached is still an answer: the command prints it and returns 0. The
    // amount is then named "most" instead of "outcome", so a reader of the output should look at
    // "reached" first.
    Fields fields = {{"date", FormatDate(r.Date)},
                     {"sale_price", FormatPrice(r.SalePrice)},
                     {"target", FormatAmount(r.Target)},
                     {"reached", goal.Reached ? "yes" : "no"},
                     {"exercise", Shares(goal.Exercise)},
                     {goal.Reached ? "outcome" : "most", FormatAmount(goal.Outcome)},
                     {"usable_exercisable", Shares(goal.Exercisable)}};
    // Parts are numbered from 1 in the output: goal.Parts[0] gives "part1.grant", "part1.exercise"
    // and so on.
    for (std::size_t i = 0; i < goal.Parts.size(); ++i) {
        const GoalPart& p = goal.Parts[i];
        const std::string prefix = "part" + std::to_string(i + 1) + ".";
        fields.emplace_back(prefix + "grant", std::to_string(p.Grant));
        fields.emplace_back(prefix + "exercise", Shares(p.Exercise));
        AddMethodFields(fields, prefix, p.Figures);
        fields.emplace_back(prefix + "outcome", FormatAmount(p.Figures.Outcome()));
    }
    PrintFields(c.out, fields, c.args.json);
    return 0;
}

// ---- grid -------------------------------------------------------------------------------

int RunGrid(Context& c) {
    std::string csv;
    // The path is settled before the account is opened, so a refused path ends the command early.
    if (!OutputPathOf(c, "csv", csv)) return 1;
    if (!OpenAccountFile(c)) return 1;
    Session& s = c.session;
    GridRequest r;
    r.StepPercent = StepPercent(c.args.options);
    r.Steps = StepCount(c.args.options);
    // Walks the options one by one because dates, prices and growth rates may repeat; each goes
    // into the request in the order typed.
    for (const Option& o : c.args.options) {
        StopPoint();
        // "all" falls through the other branches too and leaves r.Grant as GridRequest sets it,
        // the same as giving no --grant.
        if (o.name == "grant" && o.value != "all") {
            if (!ReadGrant(c, o.value, r.Grant)) return 1;
        } else if (o.name == "date") {
            const std::optional<DateSerial> d = ParseDate(s, o.value);
            if (!d) return 1;
            r.Dates.push_back(*d);
        } else if (o.name == "price") {
            r.Prices.emplace_back();
            if (!ReadPositive(c, "price", o.value, r.Prices.back())) return 1;
        } else if (o.name == "growth") {
            // The first rate is also the growth of the step columns, as one has always been.
            MainFigures figures;
            // An empty GrowthPercents marks the first rate, the only one also set in the session
            // through SetGrowthOk. Later rates are only checked. The push_back must stay after
            // both tests: moved ahead of them, it would make the first rate look like a later one.
            if (r.GrowthPercents.empty() && (!SetGrowthChecks(s, o.value) || !SetGrowthOk(s, o.value, true, figures)))
                return 1;
            if (!r.GrowthPercents.empty() && !SetGrowthChecks(s, o.value)) return 1;
            r.GrowthPercents.push_back(LeadingNumber(o.value));
        }
    }
    // Has to follow the whole loop: the request is complete only then, and the first growth rate
    // has been set in the session whose account and selection are passed here.
    const PriceGrid grid = ComputeGrid(s.account, s.selection, r, s.startup.Today);
    std::vector<ListedRecord> records;
    // Cell k belongs to price k of the same row, so Cells and Prices are read with one index.
    // Three dates with five prices make fifteen records.
    for (const GridRow& row : grid.Rows)
        for (std::size_t k = 0; k < row.Cells.size(); ++k) {
            StopPoint();
            const Returns& cell = row.Cells[k];
            records.push_back({{{"date", FormatDate(row.Date)},
                                {"price", FormatPrice(row.Prices[k])},
                                {"exercisable", Shares(row.Exercisable)},
                                {"gross", FormatAmount(cell.GrossReturn)},
                                {"withholding", FormatAmount(cell.TotalWithholding)},
                                {"additional_tax", FormatAmount(cell.AdditionalTax)},
                                {"net", FormatAmount(cell.NetReturn)}},
                               {}});
        }
    // The growth scenarios follow after the cells of all dates. Their records carry an extra
    // "growth" field, which tells them apart from the cells above.
    for (const GridRow& row : grid.Rows)
        for (const GrowthScenario& g : row.Scenarios)
            records.push_back({{{"date", FormatDate(row.Date)},
                                {"price", FormatPrice(g.Price)},
                                {"growth", PlainNumber(static_cast<float>(g.Percent))},
                                {"exercisable", Shares(row.Exercisable)},
                                {"gross", FormatAmount(g.Cell.GrossReturn)},
                                {"withholding", FormatAmount(g.Cell.TotalWithholding)},
                                {"additional_tax", FormatAmount(g.Cell.AdditionalTax)},
                                {"net", FormatAmount(g.Cell.NetReturn)}},
                               {}});
    // The file first, so that a refused file leaves no figures.
    if (!csv.empty() && !WriteOutput(c, csv, GridCsv(grid))) return 1;
    // The 2 leaves the first two fields, date and price, without their names in plain output, so
    // these two must stay at the front of both kinds of record.
    PrintRecords(c.out, records, 2, c.args.json);
    return 0;
}

// ---- calendar ---------------------------------------------------------------------------

int RunCalendar(Context& c) {
    std::string csv, ics;
    // Both paths are settled before anything is written, so a refused ics path leaves no csv file
    // behind.
    if (!OutputPathOf(c, "csv", csv) || !OutputPathOf(c, "ics", ics)) return 1;
    if (!OpenAccountFile(c)) return 1;
    Session& s = c.session;
    std::vector<int> grants;
    if (!ReadGrants(c, grants)) return 1;
    // Seven days when --remind is absent. The number goes only into the ics file; the listing and
    // the csv do not use it.
    const int remind = std::stoi(c.args.Value("remind").value_or("7"));

    const std::vector<CalendarEvent> events = VestingCalendar(s.account, grants, s.startup.Today);
    std::vector<ListedRecord> records;
    for (const CalendarEvent& e : events) {
        StopPoint();
        const bool vesting = e.Kind == CalendarEventKind::Vesting;
        ListedRecord r;
        r.fields = {{"date", FormatDate(e.Date)},
                    {"event", vesting ? "vesting" : "expiry"},
                    {"grant", std::to_string(e.Grant)},
                    {"description", e.GrantName}};
        // Both kinds of event take their count from Exercisable, but under different names: a
        // vesting shows it as "exercisable" beside the shares vesting, an expiry as "expiring".
        if (vesting) {
            r.fields.emplace_back("vesting", Shares(e.Vesting));
            r.fields.emplace_back("exercisable", Shares(e.Exercisable));
        } else {
            r.fields.emplace_back("expiring", Shares(e.Exercisable));
        }
        // Next is tested before Past, so an event with both set is shown as "next".
        r.fields.emplace_back("when", e.Next ? "next" : e.Past ? "past" : "later");
        // The flags go by position: the fourth belongs to "description", the grant's name. A field
        // put in ahead of it has to move the flag along.
        r.quoted = {false, false, false, true};
        records.push_back(std::move(r));
    }
    // Both files come before the listing, so a failed write leaves no events printed.
    if (!csv.empty() && !WriteOutput(c, csv, CalendarCsv(events))) return 1;
    if (!ics.empty() && !WriteOutput(c, ics, CalendarIcs(events, remind, s.startup.Today))) return 1;
    PrintRecords(c.out, records, 2, c.args.json);
    return 0;
}

namespace {

// A report's row as fields named prefix plus each column's name; the totals
// row leaves out its caption and its empty cells.
void AddCells(Fields& fields, const std::string& prefix, std::span<const char* const> names,
              const std::vector<std::string>& cells) {
    // The totals row is recognised by its prefix alone, so callers must pass exactly "total." for
    // it.
    const bool totals = prefix == "total.";
    // Stops at the shorter of the two lists. For totals, cells of "Total", "" and "120" give one
    // field, named after the third column. Other rows keep their empty cells, so their names stay
    // the same from row to row.
    for (std::size_t i = 0; i < cells.size() && i < names.size(); ++i)
        if (!totals || (i > 0 && !cells[i].empty())) fields.emplace_back(prefix + names[i], cells[i]);
}

}  // namespace

// ---- taxyear ------------------------------------------------------------------------------

int RunTaxYear(Context& c) {
    std::string csv;
    if (!OutputPathOf(c, "csv", csv)) return 1;
    if (!OpenAccountFile(c)) return 1;
    // Neither the dereference nor std::stoi is guarded: CheckPlanOptions demands --year and
    // CheckPlanValue holds it to four digits.
    const TaxYearReport report = ComputeTaxYear(c.session.account, std::stoi(*c.args.Value("year")));
    if (!csv.empty() && !WriteOutput(c, csv, TaxYearCsv(report))) return 1;

    Fields fields = {{"year", std::to_string(report.Year)},
                     {"note", kTaxYearNotice},
                     {"adjustment_note", kTaxYearAdjustmentNote},
                     {"exercises", std::to_string(report.Exercises.size())}};
    // Matched by position with the cells of TaxYearCells and TaxYearTotalCells: a column added or
    // moved there needs the same change here, or values appear under the wrong names.
    static const char* const kNames[] = {
        "grant",          "exercise_date", "exercised",      "sold",          "kept",
        "option_price",   "fmv",           "sale_price",     "income",        "fed_withheld",
        "state_withheld", "city_withheld", "other_withheld", "total_withheld", "proceeds",
        "broker_cost",    "adjusted_cost", "adjustment",     "broker_fees",   "gain"};
    for (std::size_t i = 0; i < report.Exercises.size(); ++i)
        AddCells(fields, "exercise" + std::to_string(i + 1) + ".", kNames, TaxYearCells(report.Exercises[i]));
    AddCells(fields, "total.", kNames, TaxYearTotalCells(report.Totals));
    PrintFields(c.out, fields, c.args.json);
    return 0;
}

// ---- lots ---------------------------------------------------------------------------------

int RunLots(Context& c) {
    std::string csv;
    if (!OutputPathOf(c, "csv", csv)) return 1;
    if (!OpenAccountFile(c)) return 1;
    DateSerial date = 0;
    // The date comes before the price, because without --price the projected price is worked out
    // for that date.
    if (!ReadDate(c, date)) return 1;
    Currency price;
    // The presence test is needed first, since ReadPositive dereferences the option's value.
    if (c.args.Value("price")) {
        if (!ReadPositive(c, "price", price)) return 1;
    } else {
        price = ProjectedPrice(c.session.account, c.session.selection, date);
    }
    const KeptLots lots = ComputeKeptLots(c.session.account, date, price);
    if (!csv.empty() && !WriteOutput(c, csv, KeptLotsCsv(lots))) return 1;

    Fields fields = {{"date", FormatDate(lots.Date)},
                     {"price", FormatPrice(lots.Price)},
                     {"note", kKeptSharesNote},
                     {"lots", std::to_string(lots.Lots.size())}};
    // Goes by position like the names in RunTaxYear, here against the cells of KeptLotCells and
    // KeptLotTotalCells.
    static const char* const kNames[] = {"grant", "acquired", "shares",  "cost_per_share", "cost",
                                         "value", "gain",     "holding", "long_from"};
    for (std::size_t i = 0; i < lots.Lots.size(); ++i)
        AddCells(fields, "lot" + std::to_string(i + 1) + ".", kNames, KeptLotCells(lots.Lots[i]));
    AddCells(fields, "total.", kNames, KeptLotTotalCells(lots));
    PrintFields(c.out, fields, c.args.json);
    return 0;
}

}  // namespace vestora::cli
