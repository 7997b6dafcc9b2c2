/*
 * Checks the calendar of vesting and expiry dates: its counts across splits and exercises, its
 * order around a given day, and its CSV and iCalendar texts. The tests build an account, call
 * VestingCalendar with a list of grants (empty for all of them) and a date for today, and pass the
 * events on to the text writers where needed. The order of the events depends on that date, while
 * the counts are those of each event's own date. The last test writes files for a separate script
 * and is skipped unless that script asks for them.
 */
#include "planning/vesting_calendar.h"

#include "forms/main_figures.h"
#include "core/reports/report_test_support.h"
#include "support/account_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;

using Kind = CalendarEventKind;

// 1000 options from 01/01/2020, a quarter a year from 01/01/2021, the final
// exercise date 01/01/2030.
std::int16_t YearlyGrant(AccountBuilder& b, const char* name = "Yearly") {
    // The quarter a year comes from the builder's defaults, so a change to those moves the dates
    // and counts expected below.
    return b.Grant({.Description = name, .GrantDate = Date(1, 1, 2020),
                    .FinalExerciseDate = Date(1, 1, 2030), .Quantity = 1000, .OptionPrice = 10});
}

struct Expected {
    DateSerial date;
    Kind kind;
    // For an expiry nothing vests, and exercisable is what would be left to expire.
    std::int32_t vesting, exercisable;
};

// A wrong number of events ends this helper before the loop can read past the end, but the calling
// test goes on. Dates are compared as text so that a failure shows them readably.
void ExpectEvents(const std::vector<CalendarEvent>& events, const std::vector<Expected>& expected) {
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FormatDate(events[i].Date), FormatDate(expected[i].date));
        EXPECT_EQ(events[i].Kind, expected[i].kind);
        EXPECT_EQ(events[i].Vesting, expected[i].vesting);
        EXPECT_EQ(events[i].Exercisable, expected[i].exercisable);
    }
}

// A 2-for-1 split between the first two vesting dates: the first counts stand
// as they were, every later count is in shares after the split (250 options
// vesting become 500); a split on a vesting date itself is restated too.
TEST(VestingCalendar, ASplitBetweenVestingDatesRestatesTheLaterCounts) {
    // Both splits must give the same list. On 01/01/2022 the 250 options already vested have
    // become 500, and another 500 vest, which makes 1000.
    for (DateSerial split : {Date(6, 1, 2021), Date(1, 1, 2022)}) {
        SCOPED_TRACE(FormatDate(split));
        AccountBuilder b;
        YearlyGrant(b);
        b.Split(split, 1, 2);
        ExpectEvents(VestingCalendar(b.account, {}, Date(1, 1, 2020)),
                     {{Date(1, 1, 2021), Kind::Vesting, 250, 250},
                      {Date(1, 1, 2022), Kind::Vesting, 500, 1000},
                      {Date(1, 1, 2023), Kind::Vesting, 500, 1500},
                      {Date(1, 1, 2024), Kind::Vesting, 500, 2000},
                      {Date(1, 1, 2030), Kind::Expiry, 0, 2000}});
    }
}

// The counts are those status shows for the grant at each event's date.
TEST(VestingCalendar, CountsAreWhatStatusShows) {
    AccountBuilder b;
    YearlyGrant(b);
    b.Grant({.Description = "Half-yearly", .GrantDate = Date(1, 31, 2020),
             .FinalExerciseDate = Date(7, 31, 2023), .Quantity = 600, .OptionPrice = 4,
             .InitialPercent = 0.1f, .InitialWait = 1, .VestingRate = 0.15f, .VestingPeriod = 6});
    // Of the 250 options vested, 150 are left, and the 3-for-2 split below turns fractions of
    // shares into a possible difference between calendar and status.
    b.Exercise(1, Date(3, 1, 2021), 100);
    b.Split(Date(2, 15, 2022), 2, 3);
    const std::vector<CalendarEvent> events = VestingCalendar(b.account, {}, Date(1, 1, 2020));
    // Keeps the loop from passing on an empty or short list; the two grants together have well
    // over eight events.
    ASSERT_GT(events.size(), 8u);
    for (const CalendarEvent& e : events) {
        SCOPED_TRACE(FormatDate(e.Date));
        // Date and grant are set anew for each event because the list goes by date and mixes the
        // grants.
        b.selection.Date = e.Date;
        b.selection.Grant = static_cast<std::int16_t>(e.Grant);
        MainFigures shown;
        ShowStatus(b.account, b.selection, 2, shown);
        EXPECT_EQ(std::to_string(e.Exercisable), shown.NumExercisable);
    }
}

// A grant dated on the 31st vests on the 31st, or on the 1st of the month
// after in a shorter month, as whole months count: one month after 01/31 is
// 03/01, three months after it 05/01.
TEST(VestingCalendar, MonthEndsVestOnTheFirstDayTheMonthsHavePassed) {
    AccountBuilder b;
    b.Grant({.GrantDate = Date(1, 31, 2021), .FinalExerciseDate = Date(1, 31, 2030),
             .Quantity = 300, .InitialPercent = 0.5f, .InitialWait = 1, .VestingRate = 0.5f,
             .VestingPeriod = 2});
    // February and April have no 31st, so both vestings move to the next month. The final exercise
    // date is taken as it stands.
    ExpectEvents(VestingCalendar(b.account, {}, Date(1, 1, 2021)),
                 {{Date(3, 1, 2021), Kind::Vesting, 150, 150},
                  {Date(5, 1, 2021), Kind::Vesting, 150, 300},
                  {Date(1, 31, 2030), Kind::Expiry, 0, 300}});
}

// Each grant's next event first in date order, then the later ones, then the
// past ones; the expiry counts what is left unexercised.
TEST(VestingCalendar, TheNextEventsOfAllGrantsComeFirst) {
    AccountBuilder b;
    YearlyGrant(b, "First");
    b.Grant({.Description = "Second", .GrantDate = Date(7, 1, 2021),
             .FinalExerciseDate = Date(7, 1, 2025), .Quantity = 100, .OptionPrice = 3,
             .InitialPercent = 1, .InitialWait = 6});
    b.Exercise(1, Date(2, 1, 2022), 300);
    // On 03/01/2022 grant 2 has already vested in full on 01/01/2022, so its next event is its
    // expiry in 2025, which comes ahead of grant 1's vesting in 2024.
    const std::vector<CalendarEvent> events = VestingCalendar(b.account, {}, Date(3, 1, 2022));
    std::vector<std::pair<std::string, int>> order;
    for (const CalendarEvent& e : events) order.emplace_back(FormatDate(e.Date), e.Grant);
    // Past events are in date order as well, and two on the same day go by grant number.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, int>>{
                         {"01/01/2023", 1}, {"07/01/2025", 2},  // next
                         {"01/01/2024", 1}, {"01/01/2030", 1},  // later
                         {"01/01/2021", 1}, {"01/01/2022", 1}, {"01/01/2022", 2}}));  // past
    EXPECT_TRUE(events[0].Next && events[1].Next && !events[2].Next);
    EXPECT_TRUE(events[4].Past);
    EXPECT_EQ(events[1].Kind, Kind::Expiry);
    EXPECT_EQ(events[1].Exercisable, 100);
    EXPECT_EQ(events[3].Exercisable, 700);  // 1000 less the 300 exercised
    // Naming grant 2 leaves its one vesting and its expiry.
    EXPECT_EQ(VestingCalendar(b.account, {2}, Date(3, 1, 2022)).size(), 2u);
}

TEST(CalendarCsv, OneLinePerEventInTheCalendarsOrder) {
    AccountBuilder b;
    // The quotes and the comma in the description would break the line into wrong cells if they
    // were not quoted in the CSV.
    b.Grant({.Description = "Plan \"A\", 2020", .GrantDate = Date(1, 1, 2020),
             .FinalExerciseDate = Date(1, 1, 2026), .Quantity = 100, .InitialPercent = 1});
    const testing::CsvRead read = testing::ReadCsv(CalendarCsv(VestingCalendar(b.account, {}, Date(1, 1, 2020))));
    EXPECT_TRUE(read.ok);
    // A count that does not apply stays blank instead of 0: a vesting has nothing expiring, and an
    // expiry shows its 100 options in the last column alone.
    EXPECT_EQ(read.rows, (std::vector<std::vector<std::string>>{
                             {"Date", "Grant", "Description", "Event", "Options vesting",
                              "Options exercisable", "Options expiring"},
                             {"01/01/2021", "1", "Plan \"A\", 2020", "Vesting", "100", "100", ""},
                             {"01/01/2026", "1", "Plan \"A\", 2020", "Expiry", "", "", "100"}}));
}

TEST(CalendarIcs, OneEventPerDateWithItsReminder) {
    AccountBuilder b;
    YearlyGrant(b);
    // The 3 is the number of days the reminder comes before the event, and the last date becomes
    // the time stamp, which keeps the text the same on every run.
    const std::string ics = CalendarIcs(VestingCalendar(b.account, {}, Date(1, 1, 2020)), 3, Date(1, 1, 2020));
    EXPECT_TRUE(ics.starts_with("BEGIN:VCALENDAR\r\n"));
    EXPECT_NE(ics.find("DTSTART;VALUE=DATE:20210101\r\n"), std::string::npos);
    EXPECT_NE(ics.find("TRIGGER:-P3D\r\n"), std::string::npos);
    EXPECT_NE(ics.find("DTSTAMP:20200101T000000Z\r\n"), std::string::npos);
    std::size_t events = 0;
    // Each search starts one past the last match, so no event is counted twice. Four vestings and
    // the expiry make five.
    for (std::size_t at = ics.find("BEGIN:VEVENT"); at != std::string::npos; at = ics.find("BEGIN:VEVENT", at + 1))
        ++events;
    EXPECT_EQ(events, 5u);
    // With 0 days there is no alarm block at all, not an alarm on the day itself.
    const std::string silent = CalendarIcs(VestingCalendar(b.account, {}, Date(1, 1, 2020)), 0, Date(1, 1, 2020));
    EXPECT_EQ(silent.find("VALARM"), std::string::npos);
}

// Writes a calendar for tests/core/planning/ics_readback.py, beside the events
// it must hold, when VESTORA_ICS_READBACK_DIR names a folder.
TEST(IcsReadBack, Calendar) {
    const char* dir = std::getenv("VESTORA_ICS_READBACK_DIR");
    // An unset variable and an empty one both skip the test, so an ordinary run writes no files.
    if (!dir || !*dir) GTEST_SKIP() << "run by ics_readback.py";
    AccountBuilder b;
    // The name holds an accented letter as a single byte, while the expected summaries below hold
    // it in UTF-8, so the export has to convert it. The semicolon and comma have a meaning in
    // iCalendar text and must be escaped there.
    YearlyGrant(b, "Caf\xe9 plan; 2020, A");
    b.Split(Date(6, 1, 2021), 1, 2);
    const std::vector<CalendarEvent> events = VestingCalendar(b.account, {}, Date(3, 1, 2022));
    const std::filesystem::path folder(dir);
    // The stream is a temporary, so the file is closed at the end of this statement. Binary mode
    // keeps the line ends as CalendarIcs made them.
    std::ofstream(folder / "calendar.ics", std::ios::binary) << CalendarIcs(events, 5, Date(3, 1, 2022));
    std::ofstream json(folder / "calendar.events.json", std::ios::binary);
    // The JSON is put together by hand, which works because the name has no quotes or backslashes
    // to escape.
    json << "{\"remind_days\": 5, \"events\": [";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CalendarEvent& e = events[i];
        const YMD d = YMDFromDateSerial(e.Date);
        // The summary counts the options vesting for a vesting and those still exercisable for an
        // expiry, where Vesting is 0.
        const bool vesting = e.Kind == Kind::Vesting;
        json << (i ? ", " : "") << "{\"date\": [" << d.year << ", " << d.month << ", " << d.day
             << "], \"summary\": \""
             << (vesting ? std::to_string(e.Vesting) + " options of Caf\xc3\xa9 plan; 2020, A vest"
                         : std::to_string(e.Exercisable) + " options of Caf\xc3\xa9 plan; 2020, A expire")
             << "\"}";
    }
    json << "]}";
}

}  // namespace
}  // namespace vestora
