/*
 * Turns the words of the command line into an Arguments value or the first UsageError met.
 * ParseArguments walks the words once, finds the command in the table of Commands, and checks an
 * option's name, characters and size as soon as it is read. Rules that need the whole line, such
 * as missing files, repeated options and plan's groups, wait until the walk is over. Commands for
 * which IsPlanCommand holds have their values and option sets checked by the functions of
 * plan_commands.h instead of the rules here.
 */
#include "arguments.h"

#include "forms/exercise_entries.h"
#include "forms/main_figures.h"
#include "forms/exercise_plan.h"
#include "forms/small_dialogs.h"
#include "calc/calc_support.h"
#include "model/values.h"
#include "plan_commands.h"

#include <algorithm>
#include <array>
#include <variant>

namespace vestora::cli {

namespace {

// One row of the command table. The options listed are the only ones the command accepts, apart
// from --json, --today, --help and --version, which ParseArguments handles before it looks here.
struct CommandEntry {
    const char* name;
    Command command;
    int positionals;  // FILE, and OUT for export
    std::vector<const char*> options;
};

// The table is built once and not changed afterwards, so ParseArguments can keep a pointer to a
// row for the rest of its walk.
const std::vector<CommandEntry>& Commands() {
    static const std::vector<CommandEntry> commands = {
        {"status", Command::Status, 1, {"growth", "price", "date", "grant"}},
        {"plan", Command::Plan, 1, {"date", "price", "fmv", "grant", "exercise", "sell"}},
        {"export", Command::Export, 2, {"date"}},
        {"summary", Command::Summary, 1, {"grant", "year", "csv"}},
        {"list", Command::List, 1, {}},
        {"check", Command::Check, 1, {}},
        {"methods", Command::Methods, 1, PlanCommandOptions(Command::Methods)},
        {"goal", Command::Goal, 1, PlanCommandOptions(Command::Goal)},
        {"grid", Command::Grid, 1, PlanCommandOptions(Command::Grid)},
        {"calendar", Command::Calendar, 1, PlanCommandOptions(Command::Calendar)},
        {"taxyear", Command::TaxYear, 1, PlanCommandOptions(Command::TaxYear)},
        {"lots", Command::Lots, 1, PlanCommandOptions(Command::Lots)},
    };
    return commands;
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A grant number as the grants list offers it: 1 and up.
bool IsGrantNumber(std::string_view s) {
    // The order of the tests matters: std::stoi sees only one to five digits, so it can neither
    // throw nor overflow. "00007" passes as 7, while "0" and "123456" are refused.
    return IsDigits(s) && s.size() <= 5 && std::stoi(std::string(s)) >= 1;
}

// A number read whole: digits with at most one decimal point (and, where the
// box takes it, a leading minus), so that "1.5.5" is not taken as 1.5.
bool IsWholeNumber(std::string_view s, bool signedValue) {
    // One minus at most is dropped, so "-5" passes and "--5" fails on the second one.
    if (signedValue && !s.empty() && s.front() == '-') s.remove_prefix(1);
    bool digit = false;
    bool point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    // At least one digit is required: ".5" and "5." pass, but "", "-" and "." do not.
    return digit;
}

// Gives back the first character the box refuses, or nothing when it takes them all. The cast
// keeps bytes above 127, as in UTF-8 text, from reaching the key test as negative numbers.
template <typename Takes>
std::optional<std::string> BadCharacter(std::string_view value, Takes takes) {
    for (char c : value)
        if (!takes(static_cast<unsigned char>(c))) return std::string(1, c);
    return std::nullopt;
}

// The characters the box of an option takes, as typing it would.
std::optional<UsageError> CheckValue(Command command, const Option& o) {
    const std::string opt = "--" + o.name;
    // Catches the form "--price=", where takeValue succeeds with an empty value. Later tests can
    // then count on at least one character.
    if (o.value.empty()) return UsageError{opt + " needs a value"};
    if (IsPlanCommand(command)) return CheckPlanValue(o);
    std::optional<std::string> bad;
    // The same option name stands for two boxes: status checks it against the main window's price
    // box, plan against the sale price of the exercise window. This test must therefore come
    // before the one on the name alone.
    if (o.name == "price" && command == Command::Status) {
        bad = BadCharacter(o.value, [](int c) { return PriceBoxKey(c) == PriceKeyAction::Take; });
    } else if (o.name == "price") {
        bad = BadCharacter(o.value, [](int c) { return ExerciseBoxTakesKey(ExerciseBox::SalePrice, c); });
    } else if (o.name == "fmv") {
        bad = BadCharacter(o.value, [](int c) { return ExerciseBoxTakesKey(ExerciseBox::FMV, c); });
    } else if (o.name == "exercise" || o.name == "sell") {
        bad = BadCharacter(o.value, [](int c) { return ExerciseBoxTakesKey(ExerciseBox::NumToExer, c); });
    } else if (o.name == "growth") {
        bad = BadCharacter(o.value, [](int c) { return GrowthKeyAccepted(c); });
    } else if (o.name == "grant") {
        // The word "all" is a grant only for status; elsewhere it fails as not being a number.
        const bool all = command == Command::Status && o.value == "all";
        if (!all && !IsGrantNumber(o.value))
            return UsageError{opt + " takes " +
                              (command == Command::Status ? "all or a grant number" : "a grant number") +
                              ", not " + o.value};
    } else if (o.name == "year") {
        if (!IsDigits(o.value) || o.value.size() != 4)
            return UsageError{opt + " takes a four-digit year, not " + o.value};
    }
    // Reported ahead of the number test, so a stray character is named by itself. Options with no
    // branch above, such as date and csv, arrive here with bad unset and pass unchecked.
    if (bad) return UsageError{opt + ": the box does not take \"" + *bad + "\" in " + o.value};
    const bool numeric = o.name == "price" || o.name == "fmv" || o.name == "growth" ||
                         o.name == "exercise" || o.name == "sell";
    // Characters that are fine one by one can still make no number, as in "1.2.3". Only growth may
    // carry a minus.
    if (numeric && !IsWholeNumber(o.value, o.name == "growth"))
        return UsageError{opt + " takes a number, not " + o.value};
    return std::nullopt;
}

// A number the command could not hold once read (a price beyond Currency, a
// count beyond a whole number, a rate beyond a float) is the command line's
// fault, said before any file is touched.
std::optional<UsageError> CheckSize(const Option& o) {
    // The converted values are thrown away; all that matters is whether a conversion throws
    // CalcError. Rates are divided by 100 first, so a growth of 12.5 is tested as 0.125. An option
    // with no branch here always passes.
    const auto read = [&]() {
        if (o.name == "price" || o.name == "fmv" || o.name == "target") {
            (void)MoneyFromText(o.value);
        } else if (o.name == "exercise" || o.name == "sell") {
            (void)CountFromText(o.value);
        } else if (o.name == "step" || o.name == "growth") {
            (void)calc::ToSingle(LeadingNumber(o.value) / 100);
        }
    };
    try {
        read();
    } catch (const CalcError&) {
        return UsageError{"--" + o.name + " is too large: " + o.value};
    }
    return std::nullopt;
}

// Options that may be given once; plan's groups of grant, exercise and sell.
std::optional<UsageError> CheckOptions(Command command, const std::vector<Option>& options) {
    if (IsPlanCommand(command)) return CheckPlanOptions(command, options);
    // Status falls to the empty list, so its options may be repeated; they act in the order given.
    const std::vector<const char*> once = [&]() -> std::vector<const char*> {
        switch (command) {
            case Command::Plan: return {"date", "price", "fmv"};
            case Command::Export: return {"date"};
            case Command::Summary: return {"grant", "year", "csv"};
            default: return {};
        }
    }();
    for (const char* name : once)
        if (OptionCount(options, name) > 1) return UsageError{std::string("--") + name + " is given twice"};
    if (command != Command::Plan) return std::nullopt;

    // Only fmv may be missing from a plan. These tests run before the groups are walked, so a line
    // with no --grant at all gets the full pattern in its message.
    if (OptionCount(options, "date") == 0) return UsageError{"plan needs --date"};
    if (OptionCount(options, "price") == 0) return UsageError{"plan needs --price"};
    if (OptionCount(options, "grant") == 0) return UsageError{"plan needs --grant N --exercise X --sell Y"};
    bool inGroup = false;
    int exercise = 0;
    int sell = 0;
    // Judges the group that is open, and passes when none has been opened yet, so the first
    // --grant does not fail on zero counts.
    const auto groupDone = [&]() -> std::optional<UsageError> {
        if (inGroup && (exercise != 1 || sell != 1))
            return UsageError{"each --grant takes one --exercise and one --sell"};
        return std::nullopt;
    };
    // Order decides which grant an entry belongs to. In "--grant 1 --exercise 100 --sell 50
    // --grant 2" the second --grant closes a complete group and resets both counts to 0; the call
    // after the loop then refuses the group of grant 2. Options such as date and price may stand
    // between the entries without ending a group.
    for (const Option& o : options) {
        if (o.name == "grant") {
            if (auto e = groupDone()) return e;
            inGroup = true;
            exercise = sell = 0;
        } else if (o.name == "exercise" || o.name == "sell") {
            // Without an open group the entry would be counted and then wiped by the reset at the
            // next --grant.
            if (!inGroup) return UsageError{"--" + o.name + " comes after its --grant"};
            (o.name == "exercise" ? exercise : sell) += 1;
        }
    }
    // The last group has no --grant after it to close it, so it is judged here.
    return groupDone();
}

}  // namespace

int OptionCount(const std::vector<Option>& options, std::string_view name) {
    return static_cast<int>(std::count_if(options.begin(), options.end(),
                                          [&](const Option& o) { return o.name == name; }));
}

// Later repeats are not seen through this function; a command that accepts an option several times
// has to walk the list itself.
std::optional<std::string> OptionValue(const std::vector<Option>& options, std::string_view name) {
    for (const Option& o : options)
        if (o.name == name) return o.value;
    return std::nullopt;
}

std::optional<std::string> Arguments::Value(std::string_view name) const { return OptionValue(options, name); }

// Stops at the first error, so the order of tests decides which message the user gets. The index i
// is shared with takeValue, which moves it past a value taken from the next argument.
std::variant<Arguments, UsageError> ParseArguments(const std::vector<std::string>& args) {
    Arguments a;
    std::size_t i = 0;
    // Null until the command word is found, so it also tells whether an option or a plain word
    // comes before or after the command.
    const CommandEntry* entry = nullptr;
    std::vector<std::string> positionals;
    bool optionsEnded = false;

    // The value of an option: after "=", or the next argument whatever it
    // looks like, so that a negative growth rate can be given.
    const auto takeValue = [&](const std::string& arg, std::size_t eq,
                               std::string& value) -> std::optional<UsageError> {
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            return std::nullopt;
        }
        // The step forward keeps the loop from reading the value again as an option or a file. In
        // "--growth -5" the "-5" is taken here and never meets the test for unknown options. The
        // caller's arg still refers to the option itself.
        if (i + 1 >= args.size()) return UsageError{arg + " needs a value"};
        value = args[++i];
        return std::nullopt;
    };

    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // From here on a word starting with "-" is plain text, so a file of such a name can be
        // given. Only the first "--" is swallowed; a second one counts as a word.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once without asking for a command or file, but an error earlier on the line
        // has already won.
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            a.help = true;
            return a;
        }
        if (!optionsEnded && arg == "--version") {
            a.version = true;
            return a;
        }
        if (!optionsEnded && arg.size() > 2 && arg.starts_with("--")) {
            const std::size_t eq = arg.find('=');
            // For "--price=12.5" the "=" is at index 7, so five characters from index 2 give
            // "price". Without "=" the rest of the word is the name.
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            // Takes no value and may stand before or after the command; repeating it changes
            // nothing. Written with "=" it is not accepted here and goes on to the tests below.
            if (name == "json" && eq == std::string::npos) {
                a.json = true;
                continue;
            }
            // Handled before the command is required, since the usage line puts it in front. It is
            // kept apart from a.options, so the checks on a command's own options never see it.
            if (name == "today") {
                std::string value;
                if (auto e = takeValue(arg, eq, value)) return *e;
                if (a.today) return UsageError{"--today is given twice"};
                a.today = value;
                continue;
            }
            // The command must come first, because its row decides which options exist. When there
            // is no "=", eq is npos and substr gives the whole word.
            if (!entry) return UsageError{"unknown option " + arg.substr(0, eq)};
            const bool known = std::any_of(entry->options.begin(), entry->options.end(),
                                           [&](const char* o) { return name == o; });
            if (!known) return UsageError{"unknown option " + arg.substr(0, eq) + " for " + entry->name};
            Option o{name, {}};
            // The form is checked before the size, so CheckSize converts only text that CheckValue
            // has accepted. The option joins the list after both pass, which keeps the list in the
            // order typed.
            if (auto e = takeValue(arg, eq, o.value)) return *e;
            if (auto e = CheckValue(entry->command, o)) return *e;
            if (auto e = CheckSize(o)) return *e;
            a.options.push_back(std::move(o));
            continue;
        }
        // A lone "-" is one character long and so passes on as a plain word.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-')
            return UsageError{"unknown option " + arg};
        // The first plain word must be the command; those after it are collected as files and
        // counted after the loop.
        if (!entry) {
            for (const CommandEntry& s : Commands())
                if (arg == s.name) entry = &s;
            if (!entry) return UsageError{"unknown command " + arg};
            a.command = entry->command;
            continue;
        }
        positionals.push_back(arg);
    }

    if (!entry) return UsageError{"no command given"};
    if (positionals.empty()) return UsageError{std::string(entry->name) + " needs FILE"};
    if (entry->positionals == 2 && positionals.size() < 2)
        return UsageError{std::string(entry->name) + " needs FILE and OUT"};
    // The index is in range because there are more words than the row allows. For "list a b" the
    // row allows one, so "b" is the word named.
    if (static_cast<int>(positionals.size()) > entry->positionals)
        return UsageError{"unexpected argument " + positionals[static_cast<std::size_t>(entry->positionals)]};
    a.file = positionals[0];
    if (entry->positionals == 2) a.out = positionals[1];
    // Runs last because repeats and plan's groups can be judged only once the list is complete.
    if (auto e = CheckOptions(a.command, a.options)) return *e;
    return a;
}

// Adjacent literals join into one string with static lifetime, so callers neither copy nor free
// it. The text is not built from the table in Commands, so a command or option changed there must
// be changed here as well.
const char* UsageText() {
    return "usage: vestora-cli [--today MM/DD/YYYY] COMMAND FILE [OPTIONS]\n"
           "       vestora-cli --help | --version\n"
           "\n"
           "commands:\n"
           "  status FILE [--growth PCT] [--price P] [--date D] [--grant all|N]...\n"
           "      what the main window shows; the options act in the order given\n"
           "  plan FILE --date D --price P [--fmv F] --grant N --exercise X --sell Y\n"
           "       [--grant N --exercise X --sell Y]...\n"
           "      what the what-if analysis shows after these entries\n"
           "  export FILE OUT [--date D]\n"
           "      writes the comma-separated export of every transaction to OUT\n"
           "  summary FILE [--grant N] [--year YYYY] [--csv OUT]\n"
           "      the summary of exercised options, and its file with --csv\n"
           "  list FILE      every stored record in date order\n"
           "  check FILE     \"valid\" when the file is read and its figures at today\n"
           "                 computed; else why not, naming the record at fault\n"
           "  methods FILE --price P [--date D] [--fmv F] --grant N --exercise X\n"
           "      same-day sale, sell-to-cover (also with the additional tax) and\n"
           "      exercise-and-hold side by side\n"
           "  goal FILE --price P --target T [--date D] [--fmv F] [--grant N]...\n"
           "       [--order oldest|price|expiry] [--method sell-all|sell-to-cover|sell-to-cover-tax]\n"
           "      the fewest options to exercise whose plan leaves the target\n"
           "  grid FILE [--grant all|N] [--date D]... [--price P]... [--step PCT]\n"
           "       [--steps K] [--growth PCT]... [--csv OUT]\n"
           "      net returns at each date and price, and beside them at each growth\n"
           "      rate given the projected price and its net return; --csv writes the grid\n"
           "  calendar FILE [--grant N]... [--remind DAYS] [--csv OUT] [--ics OUT]\n"
           "      vesting dates and expiries, next events first; as CSV or iCalendar\n"
           "  taxyear FILE --year YYYY [--csv OUT]\n"
           "      every exercise of the year with its income, withholding and the cost\n"
           "      of the shares sold as a broker reports it and adjusted; for checking a\n"
           "      tax return, not tax advice\n"
           "  lots FILE [--date D] [--price P] [--csv OUT]\n"
           "      the shares kept, each exercise a lot, valued at the date and price\n"
           "      (the price the figures project to the date when none is given)"
           "\n"
           "--json after the command prints one JSON object. Dates are typed as\n"
           "MM/DD/YYYY; numbers are read whole. Texts are printed in UTF-8. A password is\n"
           "asked on the terminal, or read one line per try from standard input. FILE is\n"
           "never written to, and no .BAK copy is made.\n"
           "Exit status: 0 done, 1 the file or an entry refused or a failure shown (no\n"
           "figures are printed then), 2 a usage error, 130 interrupted.\n";
}

}  // namespace vestora::cli
