#include "windows/grants_included.h"

namespace vestora::windows {

// Built with the dialog's own work; until then it does nothing.
bool ShowGrantsIncluded(Session&, QWidget*) { return false; }

}  // namespace vestora::windows
