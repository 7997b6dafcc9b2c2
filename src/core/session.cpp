#include "session.h"
#include "session_files.h"
#include "model/messages.h"

namespace vestora {

// The file layer is still alive here: members go only after this body, and a
// test's own file system is declared before its Session.
Session::~Session() { DiscardWorkFile(*this); }

void Session::SetToday(DateSerial today) {
    startup.Today = today;
    startup.TodayYMD = YMDFromDateSerial(today);
    startup.DefaultEntryDate = today;
}

// The messages' forms that take the session ask through its prompt.
Answer ReportUnknown(Session& session, std::string_view description) {
    return ReportUnknown(session.prompt(), description);
}

std::optional<DateSerial> ParseDate(Session& session, std::string_view text, DateParseResult* outSelection) {
    return ParseDate(session.prompt(), text, outSelection);
}

Answer FormErrorMessage(Session& session, const CalcError& error) { return FormErrorMessage(session.prompt(), error); }

Answer FormErrorMessage(Session& session, const std::exception& error) {
    return FormErrorMessage(session.prompt(), error);
}

}  // namespace vestora
