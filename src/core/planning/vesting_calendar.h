// The vesting calendar: for each grant each date on which options vest (the
// end of the initial wait, then each period) with the options vesting then
// and those exercisable after it, and its final exercise date with the
// options that expire unexercised if nothing is done; as a list, as a
// comma-separated file and as an iCalendar file with a reminder before each
// event.
#pragma once

#include "model/account.h"
#include "model/values.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vestora {

enum class CalendarEventKind { Vesting, Expiry };

struct CalendarEvent {
    int Grant = 0;
    std::string GrantName;  // the description as shown (UTF-8), trailing blanks cut
    CalendarEventKind Kind = CalendarEventKind::Vesting;
    DateSerial Date = 0;
    // Vesting: the options vesting on Date and those exercisable after it.
    // Expiry: Exercisable is what expires unexercised. All in shares as they
    // stand after the splits up to Date.
    std::int32_t Vesting = 0;
    std::int32_t Exercisable = 0;
    bool Next = false;  // the grant's first event on or after today
    bool Past = false;  // dated before today

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

// The events of grants (empty: every grant). The next event of every grant
// comes first, in date order, then the later events, then the past ones, each
// part in date order. The counts are VestedShares and ExercisableShares at the
// event's date; the options vesting are the vested count less the count the
// day before, restated for a split on the date itself. Throws CalcError as
// those figures do.
std::vector<CalendarEvent> VestingCalendar(const Account& account, const std::vector<int>& grants,
                                           DateSerial today);

// The vesting dates of grants after today, in order,
// without repeats.
std::vector<DateSerial> ComingVestingDates(const Account& account, const std::vector<int>& grants,
                                           DateSerial today);

// One title line, then one line per event in the calendar's order.
std::string CalendarCsv(const std::vector<CalendarEvent>& events);

// An RFC 5545 calendar: one all-day event per vesting date and per expiry,
// each with a display reminder remindDays days before (none for 0); stamped
// with today. Throws CalcError when the calendar cannot be built.
std::string CalendarIcs(const std::vector<CalendarEvent>& events, int remindDays,
                        DateSerial today);

}  // namespace vestora
