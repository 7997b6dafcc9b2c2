// The DateFind dialog: shown modally through RunModal over the core's rules.
#pragma once

class QWidget;

namespace vestora {
class Session;
}

namespace vestora::windows {

// Shows the dialog. True when "Find Date" took a valid date: the selected date
// then hold the date to look up. False when the person
// cancelled (Cancel, Escape or the close box): nothing changed, and the
// caller stops as it would on FormCancelled. Nothing is refreshed: the caller
// goes on to find its transaction.
bool ShowDateFind(Session& session, QWidget* parent);

}  // namespace vestora::windows
