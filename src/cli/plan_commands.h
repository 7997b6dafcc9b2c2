// The planning commands: methods side by side, goal seek, the grid of net
// returns, the vesting calendar, the tax-year report and the kept lots; their options and the checks of their
// form, which the command line's parser calls for these commands.
#pragma once

#include "arguments.h"
#include "commands.h"

#include <optional>
#include <vector>

namespace vestora::cli {

bool IsPlanCommand(Command command);
// The options a planning command takes.
std::vector<const char*> PlanCommandOptions(Command command);
// The form of one option's value, as the box it stands for takes it.
std::optional<UsageError> CheckPlanValue(const Option& option);
// Options given once, and those a command needs.
std::optional<UsageError> CheckPlanOptions(Command command, const std::vector<Option>& options);

int RunMethods(Context& c);
int RunGoal(Context& c);
int RunGrid(Context& c);
int RunCalendar(Context& c);
int RunTaxYear(Context& c);
int RunLots(Context& c);

}  // namespace vestora::cli
