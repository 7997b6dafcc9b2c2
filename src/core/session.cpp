#include "session.h"
#include "session_files.h"

namespace vestora {

// The file layer is still alive here: members go only after this body, and a
// test's own file system is declared before its Session.
Session::~Session() { DiscardWorkFile(*this); }

void Session::SetToday(DateSerial today) {
    startup.Today = today;
    startup.TodayYMD = YMDFromDateSerial(today);
    startup.DefaultEntryDate = today;
}

}  // namespace vestora
