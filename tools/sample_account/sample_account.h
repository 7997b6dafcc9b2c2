// The sample account SAMPLDAT.KVT: a history that shows what the program can
// do, built through the core's own operations (the same entries and checks
// the windows apply), with every date counted back from today so that it
// stays meaningful whenever it is built.
#pragma once

#include "model/values.h"

#include <optional>
#include <string>

namespace vestora {
class Session;
}

namespace vestora::sample {

inline constexpr const char* kSampleFileName = "SAMPLDAT.KVT";

// The day the sample counts back from: the day (UTC) of sourceDateEpoch, the
// seconds since 1970 that a reproducible build sets in SOURCE_DATE_EPOCH, so
// that two builds of one commit write the same file; clockToday when it is
// not set (null or empty). Nothing when it is set but is not a plain count of
// seconds within the dates an account holds.
std::optional<DateSerial> SampleToday(const char* sourceDateEpoch, DateSerial clockToday);

// The first day of the month months before today's month (0: this month).
DateSerial MonthsBack(DateSerial today, int months);

// Fills a new account in session (its work file included) with the sample
// history as of today. False, after the prompt has been told why, when any
// step is refused.
bool BuildSampleAccount(Session& session, DateSerial today);

// Builds the sample and saves it at path. The work file is discarded
// afterwards either way.
bool WriteSampleAccount(Session& session, DateSerial today, const std::string& path);

}  // namespace vestora::sample
