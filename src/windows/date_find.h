// The DateFind dialog: shown modally through RunModal over the core's rules.
#pragma once

class QWidget;

namespace vestora {
class Session;
}

namespace vestora::windows {

// Shows the dialog; true when it was closed with OK and its value taken.
// A dialog that changes what the main window shows refreshes it through the
// session's main view.
bool ShowDateFind(Session& session, QWidget* parent);

}  // namespace vestora::windows
