#include "windows/select_date.h"

namespace vestora::windows {

// Built with the dialog's own work; until then it does nothing.
bool ShowSelectDate(Session&, QWidget*) { return false; }

}  // namespace vestora::windows
