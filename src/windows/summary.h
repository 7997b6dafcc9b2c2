// The Summary window, "Summary of Exercised Options": shows the core's
// summary (reports/summary.h) for all grants or one, all years or one, and
// prints itself or writes its figures to a file. Shown modally through
// RunModal; it changes neither the account nor its selections.
#pragma once

#include <functional>

class QWidget;

namespace vestora {
class Session;
}

namespace vestora::windows {

// Opens a full help topic (the Help button). Without one the button does
// nothing.
using HelpHook = std::function<void(int topic)>;

// The Help button's topic; the controls' pop-up topics are in the form.
inline constexpr int kSummaryHelpTopic = 609;

// View > Summary Info: the window is shown until Exit, Escape or the close box.
void ShowSummary(Session& session, QWidget* parent, HelpHook help = {});

}  // namespace vestora::windows
