// The searches of the stored list.
#include "storage/stored_search.h"
#include "storage/chain_edit.h"
#include "storage/record_edits.h"
#include "storage/account_io.h"

#include "storage/disk_errors.h"
#include "storage/record_codec.h"
#include "session.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"
#include "work_file_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace vestora {
namespace {

using namespace work_file_tests;

// ---- Searches ---------------------------------------------------------------------------

TEST(StoredSearchTest, WalksTheChainForTheKind) {
    // The records are added out of date order, so record numbers do not follow the chain. A search
    // that went by record number instead of by the chain would fail the rows below.
    WorkFileFixture f;
    // In date order: G 5, T1 10, B 10, S 20, P1 20, E 30, T2 40, P2 50.
    std::map<std::string, StoredFind> at;
    // Grants, taxes and the other slotted records are known by their slot, from which the record
    // number is looked up. Recorded prices have no slot: Price returns the record number itself,
    // and the expected slot is -1.
    auto slotFind = [&](std::int16_t slot) { return StoredFind{f.T(slot).RecordNo, slot}; };
    at["G"] = slotFind(f.Grant(Day(5)));
    at["T2"] = slotFind(f.Tax(Day(40)));
    at["T1"] = slotFind(f.Tax(Day(10)));
    at["B"] = slotFind(f.Add(TransKind::Broker, Day(10)));
    // P1 is added before S on the same day, yet stands after it in the chain. So the latest record
    // of any kind on day 20 is P1, not S.
    at["P1"] = {f.Price(Day(20)), -1};
    at["S"] = slotFind(f.Add(TransKind::Split, Day(20)));
    at["E"] = slotFind(f.Exercise(1, Day(30)));
    at["P2"] = {f.Price(Day(50)), -1};
    at["none"] = {};

    // The values also index names below, so the two lists must keep the same order.
    enum Search { Latest, FirstAfter, LastBefore };
    struct Row {
        Search search;
        int day;
        int kind;
        const char* expected;
    };
    // The rows sit on each side of a boundary. Latest includes its day: tax on day 40 gives T2, on
    // day 39 T1. The other two leave their day out: the first tax after day 10 skips T1 and gives
    // T2, and the last tax before day 40 gives T1, while day 41 gives T2.
    const Row rows[] = {
        {Latest, 40, TransKind::Tax, "T2"},
        {Latest, 39, TransKind::Tax, "T1"},
        {Latest, 9, TransKind::Tax, "none"},
        {Latest, 100, TransKind::Price, "P2"},
        {Latest, 49, TransKind::Price, "P1"},
        {Latest, 20, TransKind::Any, "P1"},
        {Latest, 10, TransKind::Any, "B"},
        {Latest, 4, TransKind::Any, "none"},
        {Latest, 30, TransKind::Split, "S"},
        {FirstAfter, 10, TransKind::Tax, "T2"},
        {FirstAfter, 9, TransKind::Tax, "T1"},
        {FirstAfter, 40, TransKind::Tax, "none"},
        {FirstAfter, 0, TransKind::Any, "G"},
        {FirstAfter, 19, TransKind::Price, "P1"},
        {FirstAfter, 20, TransKind::Price, "P2"},
        {FirstAfter, 20, TransKind::Any, "E"},
        {FirstAfter, 4, TransKind::Grant, "G"},
        {LastBefore, 40, TransKind::Tax, "T1"},
        {LastBefore, 41, TransKind::Tax, "T2"},
        {LastBefore, 10, TransKind::Tax, "none"},
        {LastBefore, 51, TransKind::Any, "P2"},
        {LastBefore, 20, TransKind::Any, "B"},
        {LastBefore, 31, TransKind::Exercise, "E"},
        {LastBefore, 5, TransKind::Grant, "none"},
    };
    const char* names[] = {"FindLatestStored", "FindFirstStoredAfter", "FindLastStoredBefore"};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(names[row.search]) + " day " + std::to_string(row.day) + " kind " +
                     std::to_string(row.kind));
        StoredFind found;
        switch (row.search) {
            case Latest: found = FindLatestStored(f.session.work, Day(row.day), row.kind); break;
            case FirstAfter: found = FindFirstStoredAfter(f.session.work, Day(row.day), row.kind); break;
            case LastBefore: found = FindLastStoredBefore(f.session.work, Day(row.day), row.kind); break;
        }
        EXPECT_EQ(found, at[row.expected]) << "expected " << row.expected << ", got record " << found.RecordNo;
    }
}

TEST(StoredSearchTest, FindRecordAtOrAfter) {
    WorkFileFixture f;
    // With no chained record at all the answer is -1, which is not the same as the 0 given when
    // records exist but all are earlier than the day.
    EXPECT_EQ(FindRecordAtOrAfter(f.session.work, Day(0)), -1);
    const std::int32_t p10 = f.Price(Day(10));
    const std::int32_t p20 = f.Price(Day(20));
    struct Row {
        int day;
        std::int32_t expected;
    };
    // The day itself counts: 10 finds the record of day 10, and 11 moves on to day 20. Day 21 is
    // past the last record and gives 0.
    const Row rows[] = {{0, p10}, {10, p10}, {11, p20}, {20, p20}, {21, 0}};
    for (const Row& row : rows) EXPECT_EQ(FindRecordAtOrAfter(f.session.work, Day(row.day)), row.expected) << row.day;
}

}  // namespace
}  // namespace vestora
