/*
 * Finds the dates on which grants vest and expire and turns them into sorted events, a plain list
 * of dates, a comma-separated table or an iCalendar text. ForEachVestingDate derives the dates
 * from a grant's terms and serves both VestingCalendar and ComingVestingDates. VestingCalendar
 * then adds the counts, marks the past and next events and sorts; ComingVestingDates keeps dates
 * alone. CalendarCsv and CalendarIcs write the events in the order given and take the counts from
 * them.
 */
#include "planning/vesting_calendar.h"

#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "calc/stop_point.h"
#include "calc/vesting.h"
#include "reports/report_support.h"

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace vestora {

namespace {

std::vector<int> ChosenGrants(const Account& account, const std::vector<int>& grants) {
    if (!grants.empty()) return grants;
    std::vector<int> all;
    for (int g = 1; g <= account.GrantCount(); ++g) all.push_back(g);
    return all;
}

// The first date on which `months` whole months have passed since the grant
// date, as MonthsElapsed counts them: the same day of the month, or the first
// of the next month when that month is too short.
DateSerial MonthsAfter(DateSerial grantDate, int months) {
    const YMD g = YMDFromDateSerial(grantDate);
    // Months are counted from year 0 so that a carry into the next year falls out of the division:
    // November 2023 plus 3 gives 24289, which is year 2024, remainder 1, so February.
    const int index = g.year * 12 + (g.month - 1) + months;
    const int year = index / 12;
    const int month = index % 12 + 1;
    if (year > 9999) return 0;
    // 31 January 2023 plus 1 month gives 1 March 2023, since February has no day 31.
    if (g.day <= DaysInMonth(year, month)) return DateSerialFromYMD(year, month, g.day);
    return month == 12 ? DateSerialFromYMD(year + 1, 1, 1) : DateSerialFromYMD(year, month + 1, 1);
}

// Calls visit(date) for each date on which the vested fraction of the grant
// steps up, up to its final exercise date, as VestedShares reads the terms.
template <class Visit>
void ForEachVestingDate(const Transaction& grant, Visit&& visit) {
    const double wait = grant.InitialWait;
    const double period = grant.VestingPeriod;
    // A wait that is not finite could not be cast to int below. 120000 months are 10000 years, so
    // a longer wait ends past the last year MonthsAfter handles.
    if (!std::isfinite(wait) || !std::isfinite(period) || wait > 120000) return;
    int m = std::max(0, static_cast<int>(std::ceil(wait)));
    for (int step = 0;; ++step) {
        if (step > 0) {
            // Without a positive period and rate nothing vests after the first date, and the
            // divisions below need a period above 0. With a wait of 12 and a period of 3, steps 1
            // and 2 fall at months 15 and 18; with a wait of 0 and a period of 1.5, at months 2
            // and 3. The two loops correct the estimate where rounding in the product and in the
            // division disagree.
            if (period <= 0 || grant.VestingRate <= 0) return;
            // The first whole month at which the count of periods reaches step.
            m = std::max(m + 1, static_cast<int>(std::ceil(wait + step * period)));
            while (std::floor((m - wait) / period) < step) ++m;
            while (m - 1 > wait && std::floor((m - 1 - wait) / period) >= step) --m;
        }
        const DateSerial date = MonthsAfter(grant.GrantDate, m);
        if (date == 0 || date > grant.FinalExerciseDate) return;
        visit(date);
        // Tested after the visit, so the date that completes the grant is still reported: 0.25 at
        // first and 0.25 a period end after four dates. Single precision lets a sum a hair below 1
        // count as full.
        const double fraction = grant.InitialPercent + static_cast<double>(step) * grant.VestingRate;
        if (calc::ToSingle(fraction) >= 1.0f) return;
    }
}

int Part(const CalendarEvent& e) { return e.Next ? 0 : e.Past ? 2 : 1; }

}  // namespace

std::vector<CalendarEvent> VestingCalendar(const Account& account, const std::vector<int>& grants,
                                           DateSerial today) {
    const calc::DateListIndex& index = calc::IndexForFigures(account);
    std::vector<CalendarEvent> events;
    for (int g : ChosenGrants(account, grants)) {
        StopPoint();
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant) continue;
        // Shown() has its trailing blanks cut already.
        const std::string name = grant->Description.Shown();
        // Marks where this grant's events start, so that the pass below flags the next event
        // within this grant alone.
        const std::size_t first = events.size();
        ForEachVestingDate(*grant, [&](DateSerial date) {
            const std::int32_t vested = VestedShares(account, index, g, g, date);
            // From date to date the factor covers a split on that day alone. With 100 vested the
            // day before, a 2-for-1 split and 250 vested now, 250 - 200 = 50 options vest; without
            // the factor the split would show as 150.
            const float split = ShareSplitFactor(account, index, date, date);
            const std::int32_t before =
                RoundToLong(static_cast<double>(VestedShares(account, index, g, g, date - 1)) * split);
            if (vested - before <= 0) return;
            events.push_back({g, name, CalendarEventKind::Vesting, date, vested - before,
                              ExercisableShares(account, index, g, g, date)});
        });
        const DateSerial final = grant->FinalExerciseDate;
        // Added after the vesting dates, none of which is later than this date, so the grant's
        // events stand in date order and the first one not past is the next.
        events.push_back({g, name, CalendarEventKind::Expiry, final, 0,
                          ExercisableShares(account, index, g, g, final)});
        bool next = false;
        for (std::size_t i = first; i < events.size(); ++i) {
            CalendarEvent& e = events[i];
            e.Past = e.Date < today;
            if (!e.Past && !next) e.Next = next = true;
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
        return std::tuple(Part(a), a.Date, a.Grant, a.Kind) < std::tuple(Part(b), b.Date, b.Grant, b.Kind);
    });
    return events;
}

std::vector<DateSerial> ComingVestingDates(const Account& account, const std::vector<int>& grants,
                                           DateSerial today) {
    std::vector<DateSerial> dates;
    for (int g : ChosenGrants(account, grants)) {
        StopPoint();
        const Transaction* grant = calc::GrantRecord(account, g);
        if (!grant) continue;
        ForEachVestingDate(*grant, [&](DateSerial date) {
            if (date > today) dates.push_back(date);
        });
    }
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    return dates;
}

std::string CalendarCsv(const std::vector<CalendarEvent>& events) {
    std::string out = CsvLine()
                          .Text("Date")
                          .Text("Grant")
                          .Text("Description")
                          .Text("Event")
                          .Text("Options vesting")
                          .Text("Options exercisable")
                          .Text("Options expiring")
                          .str();
    for (const CalendarEvent& e : events) {
        CsvLine line;
        line.Date(e.Date).Number(static_cast<std::int32_t>(e.Grant)).Text(e.GrantName);
        // Each branch fills the last three columns, with empty cells where a count does not apply,
        // so that lines keep the width of the title.
        if (e.Kind == CalendarEventKind::Vesting)
            line.Text("Vesting").Number(e.Vesting).Number(e.Exercisable).Empty();
        else
            line.Text("Expiry").Empty(2).Number(e.Exercisable);
        out += line.str();
    }
    return out;
}

// ---- iCalendar --------------------------------------------------------------------------

namespace {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

template <class T>
T* Made(T* made) {
    if (!made) throw CalcError(CalcError::Kind::OutOfMemory, "the calendar could not be built");
    return made;
}

icaltimetype DayOf(DateSerial date) {
    const YMD d = YMDFromDateSerial(date);
    icaltimetype t = icaltime_null_date();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    return t;
}

std::string Digits(DateSerial date) {
    const YMD d = YMDFromDateSerial(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    return text;
}

void Add(icalcomponent* to, icalproperty* property) { icalcomponent_add_property(to, Made(property)); }

}  // namespace

std::string CalendarIcs(const std::vector<CalendarEvent>& events, int remindDays,
                        DateSerial today) {
    // Owns the whole tree: freeing it frees the components and properties attached, also when a
    // later step throws.
    Component calendar(Made(icalcomponent_new_vcalendar()));
    Add(calendar.get(), icalproperty_new_version("2.0"));
    Add(calendar.get(), icalproperty_new_prodid("-//Vestora//Vestora vesting calendar//EN"));
    Add(calendar.get(), icalproperty_new_calscale("GREGORIAN"));

    const YMD day = YMDFromDateSerial(today);
    icaltimetype stamp = icaltime_null_time();
    stamp.year = day.year;
    stamp.month = day.month;
    stamp.day = day.day;
    // DTSTAMP has to be a UTC date and time; the time of day stays at midnight, so the stamp
    // depends on today alone.
    stamp.zone = icaltimezone_get_utc_timezone();

    for (const CalendarEvent& e : events) {
        const bool vesting = e.Kind == CalendarEventKind::Vesting;
        const std::string& grant = e.GrantName;
        const std::string summary =
            vesting ? std::to_string(e.Vesting) + " options of " + grant + " vest"
                    : std::to_string(e.Exercisable) + " options of " + grant + " expire";
        const std::string description =
            vesting ? "Grant " + std::to_string(e.Grant) + ": " + std::to_string(e.Exercisable) +
                          " options exercisable after this date."
                    : "Grant " + std::to_string(e.Grant) +
                          ": final exercise date. Options not exercised by then expire.";
        // One stable name per event, so that a calendar given a newer file
        // replaces its events rather than adding them twice.
        const std::string uid = "vestora-grant" + std::to_string(e.Grant) +
                                (vesting ? "-vest-" : "-expiry-") + Digits(e.Date) + "@vestora";

        icalcomponent* event = Made(icalcomponent_new_vevent());
        // Attached at once, so that the calendar frees it if a later Add throws.
        icalcomponent_add_component(calendar.get(), event);
        Add(event, icalproperty_new_uid(uid.c_str()));
        Add(event, icalproperty_new_dtstamp(stamp));
        Add(event, icalproperty_new_dtstart(DayOf(e.Date)));
        // DTEND is exclusive: an event on 7 March ends on 8 March.
        Add(event, icalproperty_new_dtend(DayOf(e.Date + 1)));
        Add(event, icalproperty_new_summary(summary.c_str()));
        Add(event, icalproperty_new_description(description.c_str()));
        Add(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        if (remindDays > 0) {
            icalcomponent* alarm = Made(icalcomponent_new_valarm());
            icalcomponent_add_component(event, alarm);
            Add(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icaltriggertype trigger;
            // A null time tells libical to write the duration instead; 7 days give -604800
            // seconds, counted from the start of the event.
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(-remindDays * 86400);
            Add(alarm, icalproperty_new_trigger(trigger));
            Add(alarm, icalproperty_new_description(summary.c_str()));
        }
    }
    char* text = Made(icalcomponent_as_ical_string_r(calendar.get()));
    // The buffer belongs to the caller in the _r form, so it is copied and then freed.
    std::string out(text);
    icalmemory_free_buffer(text);
    return out;
}

}  // namespace vestora
