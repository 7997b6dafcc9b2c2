// The sample account builds through the windows' own entries and checks on
// any day, and always tells the same story relative to that day.
#include "sample_account.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "session.h"
#include "session_files.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace vestora {
namespace {

using testing::ScriptedPrompt;
using testing::TempDir;

DateSerial Date(int month, int day, int year) { return DateSerialFromYMD(year, month, day); }

TEST(SampleAccount, MonthsBackAreFirstDaysOfMonths) {
    EXPECT_EQ(sample::MonthsBack(Date(6, 15, 2025), 0), Date(6, 1, 2025));
    EXPECT_EQ(sample::MonthsBack(Date(6, 15, 2025), 1), Date(5, 1, 2025));
    EXPECT_EQ(sample::MonthsBack(Date(6, 15, 2025), 6), Date(12, 1, 2024));
    EXPECT_EQ(sample::MonthsBack(Date(1, 31, 2025), 132), Date(1, 1, 2014));
    EXPECT_EQ(sample::MonthsBack(Date(6, 15, 2025), -60), Date(6, 1, 2030));
}

TEST(SampleAccount, IsDatedFromTheSourceDateEpochWhenTheBuildSetsIt) {
    const DateSerial clock = Date(6, 15, 2025);
    struct Case {
        const char* name;
        const char* epoch;
        std::optional<DateSerial> today;
    } cases[] = {
        {"not set", nullptr, clock},
        {"set empty", "", clock},
        {"the epoch", "0", Date(1, 1, 1970)},
        {"the last second of a day", "1767225599", Date(12, 31, 2025)},
        {"the first second of the next", "1767225600", Date(1, 1, 2026)},
        {"a date with a time zone", "2026-01-01", std::nullopt},
        {"negative", "-86400", std::nullopt},
        {"blank after", "86400 ", std::nullopt},
        {"past the year 9999", "999999999999", std::nullopt},
        {"past a long long", "99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sample::SampleToday(c.epoch, clock), c.today);
    }
}

TEST(SampleAccount, BuildsOnAnyDayWithTheSameStory) {
    for (const DateSerial today : {Date(6, 15, 2025), Date(1, 1, 2025), Date(2, 29, 2024),
                                   Date(12, 31, 2030), Date(3, 1, 1999)}) {
        SCOPED_TRACE(FormatDate(today));
        TempDir dir;
        ScriptedPrompt prompt;  // any message would be a refused entry
        Session session(prompt);
        session.work.WorkFileDir = dir.path().string();
        session.SetToday(today);
        ASSERT_TRUE(sample::BuildSampleAccount(session, today));
        Account& a = session.account;
        EXPECT_EQ(a.GrantCount(), 3);
        EXPECT_EQ(a.TransCount, 3 + 5 + 9);  // grants, exercises, recorded prices

        // The early grant has expired; the hire grant is fully vested and the
        // performance grant at 60 %, less what was exercised.
        EXPECT_EQ(ExercisableShares(a, 1, 1, today), 0);
        EXPECT_EQ(ExercisableShares(a, 2, 2, today), 7500);
        EXPECT_EQ(ExercisableShares(a, 3, 3, today), 1200);
        // The rates in force today have estimates; those ten years back do not.
        ApplyRatesInForce(a, SelectRatesAt(a, today));
        EXPECT_TRUE(a.HasEstimates);
        ApplyRatesInForce(a, SelectRatesAt(a, sample::MonthsBack(today, 100)));
        EXPECT_FALSE(a.HasEstimates);
        EXPECT_NE(a.CurBrokerTrans, 0);

        // Saved, it is a valid file that opens again with the growth rate.
        const std::string path = (dir.path() / sample::kSampleFileName).string();
        ASSERT_TRUE(WriteAccount(session, path));
        DiscardWorkFile(session);
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
        const AccountImageCheck check = ValidateAccountImage(bytes);
        EXPECT_TRUE(check.Ok()) << check.Reason;
        EXPECT_EQ(check.RecordCount, 24);
        ASSERT_TRUE(ReadAccount(session, path));
        EXPECT_EQ(session.selection.GrowthRate, 0.08f);
        EXPECT_EQ(session.selection.BasePrice, Currency::FromDouble(11.80));
        EXPECT_EQ(session.selection.BasePriceDate, sample::MonthsBack(today, 1));
        DiscardWorkFile(session);
        EXPECT_TRUE(prompt.shown.empty());
    }
}

}  // namespace
}  // namespace vestora
