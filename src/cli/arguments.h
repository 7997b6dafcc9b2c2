// The command line of vestora-cli: the command, the account file, the output
// file and the options in the order given, checked for form before any file
// is touched. Values are kept as typed; dates are read later by the date
// rule so that a malformed one gets the program's own message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vestora::cli {

enum class Command { Status, Plan, Export, Summary, List, Check, Methods, Goal, Grid, Calendar, TaxYear, Lots };

struct Option {
    std::string name;  // without the leading "--"
    std::string value;

    friend bool operator==(const Option&, const Option&) = default;
};

struct Arguments {
    bool help = false;
    bool version = false;
    std::optional<std::string> today;  // as typed
    Command command = Command::Status;
    std::string file;
    std::string out;  // export's OUT
    bool json = false;
    std::vector<Option> options;  // in the order given

    // The value of an option given at most once.
    std::optional<std::string> Value(std::string_view name) const;
};

// How many times option name is given, and the value of its first one.
int OptionCount(const std::vector<Option>& options, std::string_view name);
std::optional<std::string> OptionValue(const std::vector<Option>& options, std::string_view name);

// A usage error: what is wrong, for one line on standard error.
struct UsageError {
    std::string message;
};

// Reads argv[1..]; either the arguments or the usage error.
std::variant<Arguments, UsageError> ParseArguments(const std::vector<std::string>& args);

// The usage text printed with a usage error and for --help.
const char* UsageText();

}  // namespace vestora::cli
