#include "session.h"

namespace vestora {

void Session::SetToday(DateSerial today) {
    startup.Today = today;
    startup.TodayYMD = YMDFromDateSerial(today);
    startup.DefaultEntryDate = today;
}

}  // namespace vestora
