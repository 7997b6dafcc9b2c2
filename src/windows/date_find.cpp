#include "windows/date_find.h"

namespace vestora::windows {

// Built with the dialog's own work; until then it does nothing.
bool ShowDateFind(Session&, QWidget*) { return false; }

}  // namespace vestora::windows
