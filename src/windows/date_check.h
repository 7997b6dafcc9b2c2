// The date boxes' check in the windows: the core's date rule, a refusal told
// through the session's prompt.
#pragma once

#include "model/messages.h"
#include "widgets/date_box.h"

namespace vestora::windows {

inline widgets::DateCheck DateCheckOf(Session& session) {
    return [&session](const std::string& text, DateParseResult& result) { return ParseDate(session, text, &result); };
}

}  // namespace vestora::windows
