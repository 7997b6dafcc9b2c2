// The Graph window, "Stock Transactions": the account's price history drawn
// from the work file (reports/graph.h) over the whole window, maximised, with
// a movable frame holding Back and Help. A click on a drawn transaction opens
// it read-only; the picture can be saved as PNG or SVG and printed.
#pragma once

#include "windows/summary.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace vestora {
class Session;
}

namespace vestora::windows {

inline constexpr int kGraphHelpTopic = 617;
inline constexpr int kGraphBackTopic = 1267;
inline constexpr int kGraphHelpButtonTopic = 1262;

// Opens the window of the transaction stored in a work-file record
// read-only, with Next and Prev along the date chain and Exit back to the
// graph; it returns when the person exits.
using BrowseRecord = std::function<void(std::int32_t record)>;

// View > Graph and the View Graph button: shows the graph modally and
// maximised until Back or the close box. The graph changes nothing.
void ShowGraph(Session& session, QWidget* parent, BrowseRecord browse, HelpHook help = {});

}  // namespace vestora::windows
