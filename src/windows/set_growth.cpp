#include "windows/set_growth.h"

namespace vestora::windows {

// Built with the dialog's own work; until then it does nothing.
bool ShowSetGrowth(Session&, QWidget*) { return false; }

}  // namespace vestora::windows
