/*
 * Runs the account storage code on real files in temporary folders and checks that the work file,
 * its in-memory index and the account agree. Record 1 of a work file is the header; the others are
 * chained by date and then kind, or wait on a free list. Tests change the account through a
 * WorkFileFixture and compare the three with Consistent or WorkFileMatchesIndex. A
 * FaultyFileSystem makes chosen calls fail, and ScriptedPrompt answers the error boxes, so answers
 * are queued before the operation runs. Refused and failed operations on transactions must leave
 * account, index and record bytes as they were.
 */
#include "storage/account_file.h"
#include "storage/account_io.h"

#include "storage/disk_errors.h"
#include "storage/record_codec.h"
#include "session.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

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

using testing::Bytes;
using testing::ReadFileBytes;
using testing::SameAccount;
using testing::SameWorkState;
using testing::ScriptedPrompt;
using testing::TempDir;
using testing::WorkFileFixture;
using testing::WriteFileBytes;

constexpr DateSerial kDay = 40000;  // a date in 2009
// Small offsets show the order of dates at a glance: Day(5) is serial 40005 and comes before
// Day(10).
DateSerial Day(int n) { return kDay + n; }

const char* const kIoErrorText = "Internal disk error.";
// Opens the text of two sorts of box: system errors that the disk error box does not know, and
// calls refused because of what the caller passed.
const std::string kUnknownText = "Unknown error. Save your work.\r\n";

// The system's wording differs between platforms, so it is fetched when the test runs.
std::string Unknown(int err) { return kUnknownText + std::generic_category().message(err); }

// Reads the record through the session, so a test sees what the file holds and not what the index
// remembers. EXPECT is used because the ASSERT macros return without a value and cannot stand in a
// function that returns one; after a failed read the caller still gets a record.
StoredTransaction RecordAt(Session& session, std::int32_t r) {
    StoredTransaction s;
    EXPECT_TRUE(ReadRecord(session, r, s));
    return s;
}

// ---- Work-file life ----------------------------------------------------------------------

TEST(WorkFileLifeTest, CreatedPrivateWithThePrefixInItsFolder) {
    struct Row {
        const char* name;
        bool ownFolder;  // false: the system's temporary directory
    };
    const Row rows[] = {{"own folder", true}, {"temporary directory", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ScriptedPrompt prompt;
        Session session(prompt);
        // Left unset, WorkFileDir makes CreateWorkFile use the system's temporary directory.
        if (row.ownFolder) session.work.WorkFileDir = dir.path().string();
        ASSERT_TRUE(CreateWorkFile(session));
        const std::filesystem::path path(session.work.WorkFileName);
        const std::filesystem::path folder =
            row.ownFolder ? dir.path() : std::filesystem::temp_directory_path();
        // Both sides are resolved first, because a temporary directory may be reached through a
        // symbolic link and then the plain paths would differ.
        EXPECT_EQ(std::filesystem::canonical(path.parent_path()), std::filesystem::canonical(folder));
        // Searching backwards from position 0 can match just at the start, so this tests the
        // prefix. The next check asks for more than its five letters, the part that tells work
        // files apart.
        EXPECT_EQ(path.filename().string().rfind("KVTRA", 0), 0u) << path;
        EXPECT_GT(path.filename().string().size(), 5u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits; what is left must be read and write for the owner and
        // nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // CreateWorkFile makes the file and no more. The header record comes later, from
        // NewAccount or from a copied account file.
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(session.work.WorkFileOpen);

        DiscardWorkFile(session);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(session.work.WorkFileOpen);
        DiscardWorkFile(session);  // nothing left to discard: harmless
        EXPECT_TRUE(prompt.shown.empty());
    }
}

TEST(WorkFileLifeTest, EachWorkFileIsNewAndTheOldOneGoes) {
    TempDir dir;
    ScriptedPrompt prompt;
    Session session(prompt);
    session.work.WorkFileDir = dir.path().string();
    ASSERT_TRUE(CreateWorkFile(session));
    // Copied, since the second CreateWorkFile puts the new name in the same field.
    const std::string first = session.work.WorkFileName;
    ASSERT_TRUE(CreateWorkFile(session));
    EXPECT_NE(session.work.WorkFileName, first);
    EXPECT_FALSE(std::filesystem::exists(first));
    // Counting the names in the folder also catches a work file left under some third name.
    EXPECT_EQ(dir.Names().size(), 1u);
}

// The session's own end must remove the file, without a call to DiscardWorkFile. The prompt and
// both file systems are declared outside the inner block so that they outlive the session, which
// still needs them while it is destroyed.
TEST(WorkFileLifeTest, EndOfSessionDeletesTheWorkFile) {
    TempDir dir;
    ScriptedPrompt prompt;
    PosixFileSystem disk;
    FaultyFileSystem faulty(disk);
    std::string name;
    {
        Session session(prompt);
        session.SetFileSystem(faulty);
        session.work.WorkFileDir = dir.path().string();
        ASSERT_TRUE(NewAccount(session));
        name = session.work.WorkFileName;
        ASSERT_TRUE(std::filesystem::exists(name));
    }
    EXPECT_FALSE(std::filesystem::exists(name));
    // The deletion has to go through the file system set on the session, and just once.
    EXPECT_EQ(faulty.Calls(IoOp::Unlink), 1);
    EXPECT_TRUE(dir.Names().empty());
}

// A failed open can show two boxes. The first is the disk error box, where Retry repeats the open;
// after Cancel, a second box says that there is no work file. An error the first box does not know
// goes straight to the second.
TEST(WorkFileLifeTest, FailureToCreateIsReported) {
    struct Row {
        const char* name;
        int err;                 // 0: the folder is missing
        std::vector<Answer> answers;
        std::vector<std::string> texts;
        bool created;
    };
    const Row rows[] = {
        {"disk full, cancelled", ENOSPC, {Answer::Cancel, Answer::Ok},
         {"Disk is full. Continue?", "Unable to open temporary workfile."}, false},
        {"disk full, retried", ENOSPC, {Answer::Retry}, {"Disk is full. Continue?"}, true},
        {"missing folder", 0, {Answer::Ok, Answer::Ok},
         {"That path doesn't exist.", "Unable to open temporary workfile."}, false},
        {"an error the box does not know", EXDEV, {Answer::Ok}, {"Unable to open temporary workfile."}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ScriptedPrompt prompt;
        PosixFileSystem disk;
        FaultyFileSystem faulty(disk);
        Session session(prompt);
        session.SetFileSystem(faulty);
        session.work.WorkFileDir = row.err ? dir.path().string() : dir / "missing";
        // Just the first open fails. After Retry the second open succeeds, which is why that row
        // ends with a work file.
        if (row.err) faulty.FailCall(IoOp::Open, 1, row.err);
        for (Answer a : row.answers) prompt.Answering(a);
        EXPECT_EQ(CreateWorkFile(session), row.created);
        ASSERT_EQ(prompt.shown.size(), row.texts.size());
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            EXPECT_EQ(prompt.shown[i].text, row.texts[i]);
            // Only bits 4 to 6 are compared, so boxes that differ in their other style bits can
            // share the check.
            EXPECT_EQ(prompt.shown[i].style & 0x70, 48);
        }
        EXPECT_EQ(session.work.WorkFileOpen, row.created);
        // A failed creation must not leave an empty file in the folder.
        EXPECT_EQ(dir.Names().size(), row.created ? 1u : 0u);
    }
}

// Comparing the whole file shows that a new account is one record long. HighRecord counts the
// header, while FirstRecord is 0 because no transaction is chained yet.
TEST(WorkFileLifeTest, NewAccountWritesTheHeaderAtRecordOne) {
    WorkFileFixture f;
    const RecordBytes header = EncodeRecord(ToStored(MakeNewAccountHeader()));
    EXPECT_EQ(ReadFileBytes(f.work().WorkFileName), Bytes(header.begin(), header.end()));
    EXPECT_EQ(f.work().HighRecord, 1);
    EXPECT_EQ(f.work().FirstRecord, 0);
    // An empty chain gives -1. A chain whose dates are all earlier gives 0, as the
    // FindRecordAtOrAfter test shows.
    EXPECT_EQ(FindRecordAtOrAfter(f.session, kDay), -1);
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
}

// The header's GrantNo field holds the number of grants, so adding a grant writes two places: its
// own record and record 1. The count is read back from the file after each add, which shows that
// it is not put off until a save.
TEST(WorkFileLifeTest, EachGrantRewritesTheHeaderCount) {
    WorkFileFixture f;
    for (int g = 1; g <= 3; ++g) {
        ASSERT_NE(f.Grant(Day(10 * g)), 0);
        EXPECT_EQ(RecordAt(f.session, 1).GrantNo, g);
        EXPECT_EQ(f.account().GrantCount(), g);
        EXPECT_EQ(f.account().CurrentGrant, g);
    }
    EXPECT_TRUE(f.account().HasGrants);
    EXPECT_EQ(f.account().TransCount, 3);
    EXPECT_TRUE(f.Consistent());
}

// A missing file is an ordinary result that the caller handles, so it brings no box. A missing
// folder or a disk error does. In the failing rows the handle must stay kNoFile, so a caller can
// tell that there is nothing to close.
TEST(WorkFileLifeTest, OpenDataFileShowsTheBoxAndGivesUp) {
    struct Row {
        const char* name;
        int err;  // 0: no injected failure
        const char* file;
        std::vector<Answer> answers;
        std::vector<std::string> texts;
        bool opened;
    };
    const Row rows[] = {
        {"missing file: no box, the caller reports", 0, "missing.kvt", {}, {}, false},
        {"missing folder", 0, "nowhere/a.kvt", {Answer::Ok}, {"That path doesn't exist."}, false},
        {"i/o error cancelled", EIO, "a.kvt", {Answer::Cancel}, {kIoErrorText}, false},
        {"i/o error retried", EIO, "a.kvt", {Answer::Retry}, {kIoErrorText}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // The contents do not matter here, since the file is opened and closed but not read.
        WriteFileBytes(dir / "a.kvt", Bytes(222, 0));
        ScriptedPrompt prompt;
        PosixFileSystem disk;
        FaultyFileSystem faulty(disk);
        Session session(prompt);
        session.SetFileSystem(faulty);
        if (row.err) faulty.FailCall(IoOp::Open, 1, row.err);
        for (Answer a : row.answers) prompt.Answering(a);
        FileHandle file = kNoFile;
        EXPECT_EQ(OpenDataFile(session, dir / row.file, OpenMode::Read, file), row.opened);
        ASSERT_EQ(prompt.shown.size(), row.texts.size());
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            EXPECT_EQ(prompt.shown[i].text, row.texts[i]);
            EXPECT_EQ(prompt.shown[i].title, "Disk Errors");
        }
        EXPECT_EQ(file != kNoFile, row.opened);
        if (file != kNoFile) {
            EXPECT_EQ(disk.Close(file), 0);
        }
    }
}

// ---- The chain's order ---------------------------------------------------------------

TEST(WorkFileChainTest, SameDateRecordsFollowTheirKinds) {
    struct Row {
        const char* name;
        std::vector<std::int16_t> entered;  // kinds added on one date, in this order
    };
    // The row names give the numbers: tax 1, broker 2, split 3, price 4, exercise 5 and grant 6.
    // On one date the lower number comes first, so a grant stands behind an exercise of its own
    // date.
    const Row rows[] = {
        {"ascending", {1, 2, 3, 4, 5, 6}},
        {"descending", {6, 5, 4, 3, 2, 1}},
        {"grant, exercise, split, tax", {6, 5, 3, 1}},
        {"exercise, tax, grant, split", {5, 1, 6, 3}},
        {"price, grant, broker, exercise, tax", {4, 6, 2, 5, 1}},
        {"split, price, exercise", {3, 4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        ASSERT_NE(f.Grant(Day(0)), 0);  // the exercises' grant, on an earlier date
        for (std::int16_t kind : row.entered) {
            // Prices have their own add function, because AddTransaction refuses that kind.
            if (kind == TransKind::Price) {
                ASSERT_NE(f.Price(Day(5)), 0);
            } else {
                // An exercise must name an existing grant, here number 1. The other kinds belong
                // to none and pass 0.
                ASSERT_NE(f.Add(kind, Day(5), kind == TransKind::Exercise ? 1 : 0), 0);
            }
        }
        std::vector<std::int16_t> expected = row.entered;
        std::sort(expected.begin(), expected.end());
        // The first grant is on an earlier date and so leads whatever its kind: entering {3, 4, 5}
        // must give the chain {6, 3, 4, 5}.
        expected.insert(expected.begin(), TransKind::Grant);
        EXPECT_EQ(f.ChainKinds(), expected);
        EXPECT_TRUE(f.Consistent());
    }
}

TEST(WorkFileChainTest, LaterRecordOfTheSameKindAndDateStandsInFront) {
    struct Row {
        const char* name;
        std::int16_t kind;
    };
    const Row rows[] = {{"exercises", TransKind::Exercise}, {"taxes", TransKind::Tax}, {"prices", TransKind::Price}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        ASSERT_NE(f.Grant(Day(0)), 0);
        std::vector<std::int32_t> added;
        // Among equals the newest comes first. The grant takes record 2 and the three adds take 3,
        // 4 and 5, so the chain after the grant must read 5, 4, 3.
        for (int i = 0; i < 3; ++i) {
            if (row.kind == TransKind::Price) {
                added.push_back(f.Price(Day(5), 10 + i));
            } else {
                const std::int16_t slot = f.Add(row.kind, Day(5), row.kind == TransKind::Exercise ? 1 : 0);
                // Add returns a slot and Price a record number; the chain is compared by record
                // number, so the slot is looked up.
                added.push_back(f.T(slot).RecordNo);
            }
        }
        const std::vector<std::int32_t> chain = f.ChainRecords();
        EXPECT_EQ(std::vector<std::int32_t>(chain.begin() + 1, chain.end()),
                  (std::vector<std::int32_t>{added[2], added[1], added[0]}));
        EXPECT_TRUE(f.Consistent());
    }
}

// An add behind the last date links to LastRecord. If a change that moves a record left LastRecord
// wrong, the new record would hang on the wrong neighbour and cut others out of the chain.
TEST(WorkFileChainTest, AddingAfterEveryOtherRightAfterAChangeEndsTheChain) {
    struct Row {
        const char* name;
        DateSerial changedTo;  // the first tax record's new date
    };
    const Row rows[] = {{"changed in place", Day(10)}, {"moved to the end", Day(25)}, {"moved to the front", Day(1)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        const std::int16_t first = f.Tax(Day(10));
        ASSERT_NE(f.Tax(Day(20)), 0);
        ASSERT_NE(f.Price(Day(15)), 0);
        // A copy with new values is handed over. Changing the account's own entry first would
        // leave ModifyTransaction nothing to compare or restore.
        TransactionFields changed = f.T(first);
        changed.TransDate = row.changedTo;
        changed.FedWithheld = 0.3f;
        ASSERT_TRUE(ModifyTransaction(f.session, first, changed));
        const std::int16_t last = f.Tax(Day(30));
        ASSERT_NE(last, 0);
        const std::int32_t r = f.T(last).RecordNo;
        EXPECT_EQ(f.work().LastRecord, r);
        EXPECT_EQ(RecordAt(f.session, r).NextRecord, 0);
        // The new record is last in the chain, so [-2] is the one before it. In the "moved to the
        // end" row the chain is 4, 3, 2, 5: the changed tax keeps record 2 and is the neighbour.
        // In the other rows it is record 3.
        EXPECT_EQ(RecordAt(f.session, r).PrevRecord, f.ChainRecords().end()[-2]);
        EXPECT_EQ(f.work().CurRecordNo, r);
        EXPECT_TRUE(f.Consistent());
    }
}

// Freed records form a stack. In the last row taxes 0, 4 and 2 free records 2, 6 and 4, so the
// next adds get 4, then 6, then 2. With the list empty the file grows by record 7.
TEST(WorkFileChainTest, DeletedRecordNumbersAreReusedLaterFreedFirst) {
    struct Row {
        const char* name;
        std::vector<int> deleted;                // which of the five taxes, 0-based, in order
        std::vector<std::int32_t> reused;        // record numbers the next adds get
    };
    // The five taxes are records 2 to 6.
    const Row rows[] = {
        {"one deletion", {2}, {4, 7}},
        {"two deletions", {1, 3}, {5, 3, 7}},
        {"three deletions", {0, 4, 2}, {4, 6, 2, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        std::vector<std::int16_t> slots;
        for (int i = 0; i < 5; ++i) slots.push_back(f.Tax(Day(10 * (i + 1))));
        for (int i : row.deleted) ASSERT_TRUE(DeleteTransaction(f.session, slots[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(f.Consistent());
        for (std::int32_t expected : row.reused) {
            // The date plays no part in which record is taken; one date for the adds shows that
            // place in the file and place in the chain are separate.
            const std::int16_t slot = f.Tax(Day(25));
            ASSERT_NE(slot, 0);
            EXPECT_EQ(f.T(slot).RecordNo, expected);
        }
        EXPECT_TRUE(f.Consistent());
    }
}

// CurRecordNo becomes the freed record's old next record, even if another record was current. With
// no next record it goes to the previous one if the freed record was current, and to 0 if not. So
// freeing 4 gives 3 when 4 was current, but 0 when 2 was.
TEST(WorkFileChainTest, FreedRecordIsBlankAndMovesCurRecordNo) {
    struct Row {
        const char* name;
        std::int32_t freed;  // of the chain 2, 3, 4; 1 is the header
        std::int32_t cur;    // CurRecordNo before
        std::int32_t curAfter;
    };
    const Row rows[] = {
        {"middle record that is current", 3, 3, 4},
        {"last record that is current", 4, 4, 3},
        {"last record, another current", 4, 2, 0},
        {"first record, another current", 2, 4, 3},
        {"middle record, another current", 3, 2, 4},
        {"the header is never freed", 1, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(f.Price(Day(i)), i + 1);
        const StoredTransaction header = RecordAt(f.session, 1);
        if (row.freed >= 2) {
            // Freeing blanks the record, so it must leave the chain first or its neighbours would
            // point to a blank. The header is not in the chain and skips this.
            ASSERT_TRUE(UnlinkRecord(f.session, row.freed));
        }
        // Set after the unlinking, so that the result below comes from FreeStoredRecord alone.
        f.work().CurRecordNo = row.cur;
        ASSERT_TRUE(FreeStoredRecord(f.session, row.freed));
        EXPECT_EQ(f.work().CurRecordNo, row.curAfter);
        if (row.freed < 2) {
            // Freeing record 1 succeeds but does nothing: the header keeps its contents and does
            // not join the free list.
            EXPECT_EQ(RecordAt(f.session, 1), header);
            EXPECT_EQ(f.work().FreeRecordHead, 0);
            continue;
        }
        StoredTransaction blank;
        // A blank record carries -1 as its slot, which cannot be mistaken for a real one. Its next
        // link is 0 here because the free list was empty before.
        blank.Slot = -1;
        EXPECT_EQ(RecordAt(f.session, row.freed), blank);
        EXPECT_EQ(f.work().FreeRecordHead, row.freed);
        EXPECT_TRUE(WorkFileMatchesIndex(f.session));
        EXPECT_EQ(AllocRecord(f.session), row.freed);
    }
}

TEST(WorkFileChainTest, TheFreeListChainsThroughNextRecord) {
    WorkFileFixture f;
    for (int i = 1; i <= 4; ++i) ASSERT_NE(f.Price(Day(i)), 0);
    // Each freed record takes the old head as its next record: after 3, 5 and 2 the list runs 2,
    // 5, 3 and ends with 0. The one price left, record 4, is the whole chain.
    for (std::int32_t r : {3, 5, 2}) ASSERT_TRUE(DeleteRecordedPrice(f.session, r));
    EXPECT_EQ(f.work().FreeRecordHead, 2);
    EXPECT_EQ(RecordAt(f.session, 2).NextRecord, 5);
    EXPECT_EQ(RecordAt(f.session, 5).NextRecord, 3);
    EXPECT_EQ(RecordAt(f.session, 3).NextRecord, 0);
    EXPECT_EQ(f.ChainRecords(), std::vector<std::int32_t>{4});
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
}

// ---- Searches ---------------------------------------------------------------------------

TEST(StoredSearchTest, WalksTheChainForTheKind) {
    WorkFileFixture f;
    // In date order: G 5, T1 10, B 10, S 20, P1 20, E 30, T2 40, P2 50.
    std::map<std::string, StoredFind> at;
    // A find is a record number with a slot. Prices take no slot, so theirs is -1.
    auto slotFind = [&](std::int16_t slot) { return StoredFind{f.T(slot).RecordNo, slot}; };
    // The adds are out of date order, so record numbers do not rise along the chain. A search that
    // went by record number would find the wrong ones.
    at["G"] = slotFind(f.Grant(Day(5)));
    at["T2"] = slotFind(f.Tax(Day(40)));
    at["T1"] = slotFind(f.Tax(Day(10)));
    at["B"] = slotFind(f.Add(TransKind::Broker, Day(10)));
    at["P1"] = {f.Price(Day(20)), -1};
    at["S"] = slotFind(f.Add(TransKind::Split, Day(20)));
    at["E"] = slotFind(f.Exercise(1, Day(30)));
    at["P2"] = {f.Price(Day(50)), -1};
    at["none"] = {};

    // The values also index the names array below, so both must keep the same order.
    enum Search { Latest, FirstAfter, LastBefore };
    struct Row {
        Search search;
        int day;
        int kind;
        const char* expected;
    };
    // FindLatestStored includes the day asked for, while the other two leave it out. On day 20 the
    // split stands before the price, so the latest of any kind is P1, the first after is E and the
    // last before is B.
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
            case Latest: found = FindLatestStored(f.session, Day(row.day), row.kind); break;
            case FirstAfter: found = FindFirstStoredAfter(f.session, Day(row.day), row.kind); break;
            case LastBefore: found = FindLastStoredBefore(f.session, Day(row.day), row.kind); break;
        }
        EXPECT_EQ(found, at[row.expected]) << "expected " << row.expected << ", got record " << found.RecordNo;
    }
}

TEST(StoredSearchTest, FindRecordAtOrAfter) {
    WorkFileFixture f;
    EXPECT_EQ(FindRecordAtOrAfter(f.session, Day(0)), -1);
    const std::int32_t p10 = f.Price(Day(10));
    const std::int32_t p20 = f.Price(Day(20));
    struct Row {
        int day;
        std::int32_t expected;
    };
    // A day between two records gives the later one: 11 gives the price on day 20. Day 21 is past
    // both and gives 0, which is no record number.
    const Row rows[] = {{0, p10}, {10, p10}, {11, p20}, {20, p20}, {21, 0}};
    for (const Row& row : rows) EXPECT_EQ(FindRecordAtOrAfter(f.session, Day(row.day)), row.expected) << row.day;
}

// ---- Whole operations ---------------------------------------------------------------------

TEST(WholeOperationTest, ModifyKeepsKindSlotRecordAndGrant) {
    // The caller may pass any kind, slot, record number and grant number; ModifyTransaction keeps
    // the stored ones. Otherwise a careless copy of the fields could tie a transaction to
    // another's record or grant.
    WorkFileFixture f;
    ASSERT_NE(f.Grant(Day(0)), 0);
    const std::int16_t ex = f.Exercise(1, Day(10), 50);
    TransactionFields changed = f.T(ex);
    changed.Kind = TransKind::Tax;
    changed.Slot = 99;
    changed.RecordNo = 99;
    changed.GrantNo = 7;
    changed.NumExercised = 70;
    changed.TransDate = Day(20);
    ASSERT_TRUE(ModifyTransaction(f.session, ex, changed));
    EXPECT_EQ(f.T(ex).Kind, TransKind::Exercise);
    EXPECT_EQ(f.T(ex).Slot, ex);
    // The header is record 1 and the grant record 2, so the exercise has 3. It keeps that record
    // though its date moved, since a move changes the links and not the place in the file.
    EXPECT_EQ(f.T(ex).RecordNo, 3);
    EXPECT_EQ(f.T(ex).GrantNo, 1);
    EXPECT_EQ(f.T(ex).NumExercised, 70);
    EXPECT_EQ(f.T(ex).TransDate, Day(20));
    // Position 1 of a grant's index is the grant itself, so its first exercise is at 2.
    EXPECT_EQ(f.account().GrantIndex(1, 2), ex);
    EXPECT_TRUE(f.account().AccountChanged);
    EXPECT_TRUE(f.Consistent());
}

TEST(WholeOperationTest, CountsAndCurrentRecords) {
    WorkFileFixture f;
    EXPECT_FALSE(f.account().AccountChanged);
    const std::int16_t g = f.Grant(Day(0));
    const std::int16_t tax = f.Tax(Day(5));
    const std::int32_t price = f.Price(Day(6));
    const std::int16_t ex = f.Exercise(1, Day(7));
    // The account's TransCount leaves out the tax but counts the price, so deleting the tax below
    // keeps it at 3. Deleting the price and the exercise then brings it to 1.
    EXPECT_EQ(f.account().TransCount, 3);  // the grant, the price and the exercise
    EXPECT_EQ(f.account().CurrentTrans, ex);
    EXPECT_EQ(f.work().CurRecordNo, f.T(ex).RecordNo);
    f.account().CurTaxTrans = tax;
    ASSERT_TRUE(DeleteTransaction(f.session, tax));
    // A current tax that has been deleted must be cleared, because its slot can go to the next
    // transaction added.
    EXPECT_EQ(f.account().CurTaxTrans, 0);
    EXPECT_EQ(f.account().TransCount, 3);
    ASSERT_TRUE(DeleteRecordedPrice(f.session, price));
    ASSERT_TRUE(DeleteTransaction(f.session, ex));
    EXPECT_EQ(f.account().TransCount, 1);
    // The date list holds slots, so prices are not in it.
    EXPECT_EQ(f.DateList(), std::vector<std::int16_t>{g});
    EXPECT_TRUE(f.Consistent());
}

TEST(WholeOperationTest, CallerFaultsAreRefusedWithAReason) {
    struct Row {
        const char* name;
        std::function<bool(WorkFileFixture&)> op;  // true when the call refused
        const char* reason;
    };
    // The rows rely on the setup below: the grant has slot 1 and record 2, slot 40 is free, 0 is
    // not a slot, and record 2 is not a price.
    const Row rows[] = {
        {"adding a price through AddTransaction",
         [](WorkFileFixture& f) { return f.Add(TransKind::Price, Day(1)) == 0; },
         "This kind of transaction cannot be added here."},
        {"an exercise of no grant", [](WorkFileFixture& f) { return f.Exercise(2, Day(1)) == 0; },
         "The exercise names no grant of this account."},
        {"a date that is not a number",
         [](WorkFileFixture& f) { return f.Tax(std::numeric_limits<double>::quiet_NaN()) == 0; },
         "A value of this transaction is not a finite number."},
        // What the reader refuses is never stored, so that every account
        // that takes its adds and changes can be saved and read again.
        {"a price dated part of a day",
         [](WorkFileFixture& f) { return f.Price(45000.5) == 0; },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"a tax record in the year 10000",
         [](WorkFileFixture& f) { return f.Tax(DateSerialFromYMD(10000, 1, 1)) == 0; },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"a split before the year 100",
         [](WorkFileFixture& f) { return f.Add(TransKind::Split, DateSerialFromYMD(99, 12, 31)) == 0; },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"a grant whose final exercise date is past 9999",
         [](WorkFileFixture& f) {
             Transaction t = f.account().Transactions[1];
             // The last day of 9999 is serial 2958465, so 3000000 is past the range, yet still a
             // finite whole number. That way the range check refuses it and not an earlier one.
             t.FinalExerciseDate = 3e6;
             return AddTransaction(f.session, t) == 0;
         },
         "The grant date or the final exercise date is not a whole day of the years 100 to 9999."},
        {"changing a grant's date to part of a day",
         [](WorkFileFixture& f) {
             // Starting from the valid grant leaves one bad value, so the reason shown can come
             // from that value alone.
             TransactionFields t = f.account().Transactions[1];
             t.TransDate = Day(0) + 0.5;
             return !ModifyTransaction(f.session, 1, t);
         },
         "The date of this transaction is not a whole day of the years 100 to 9999."},
        {"changing a grant's rate to infinity",
         [](WorkFileFixture& f) {
             TransactionFields t = f.account().Transactions[1];
             t.VestingRate = std::numeric_limits<float>::infinity();
             return !ModifyTransaction(f.session, 1, t);
         },
         "A value of this transaction is not a finite number."},
        {"changing a free slot",
         [](WorkFileFixture& f) { return !ModifyTransaction(f.session, 40, TransactionFields{}); },
         "There is no transaction to change."},
        {"deleting a free slot", [](WorkFileFixture& f) { return !DeleteTransaction(f.session, 0); },
         "There is no transaction to delete."},
        {"deleting a price that is not one",
         [](WorkFileFixture& f) { return !DeleteRecordedPrice(f.session, 2); },
         "The work file does not hold this transaction."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        ASSERT_NE(f.Grant(Day(0)), 0);
        // Full copies taken after the setup. A refusal must come before the first change, or undo
        // it, since account, index and bytes are compared with these below.
        const Account before = f.account();
        const WorkFileState work = f.work();
        const Bytes bytes = f.RecordBytes();
        f.prompt.Answering(Answer::Ok);
        EXPECT_TRUE(row.op(f));
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, kUnknownText + row.reason);
        EXPECT_TRUE(SameAccount(f.account(), before));
        EXPECT_TRUE(SameWorkState(f.work(), work));
        EXPECT_EQ(f.RecordBytes(), bytes);
    }
}

// 12/30/1899 is serial 0 and a day like any other: it is added, saved and
// read back; and after a refused add the account still saves.
TEST(WholeOperationTest, TheDayOfSerialZeroIsADate) {
    WorkFileFixture f;
    // This date lies before serial 0 and so has a negative serial, which shows that the sign of a
    // date plays no part either.
    ASSERT_NE(f.Grant(DateSerialFromYMD(1899, 1, 1)), 0);
    ASSERT_NE(f.Price(0.0), 0);
    ASSERT_NE(f.Tax(0.0), 0);
    f.prompt.Answering(Answer::Ok);
    // Half a day past serial 0 is refused with a box, and the account must still compact into an
    // image that the reader accepts.
    EXPECT_EQ(f.Price(0.5), 0);
    EXPECT_EQ(f.prompt.shown.size(), 1u);
    std::vector<unsigned char> image;
    ASSERT_TRUE(CompactRecords(f.session, image));
    const AccountImageCheck check = ValidateAccountImage(image);
    EXPECT_TRUE(check.Ok()) << check.Reason;
    EXPECT_EQ(check.PriceCount, 1);
    // In the image check, TransCount covers the grant and the tax, and PriceCount has the price.
    // The account's own TransCount counts differently: it takes in prices and leaves out taxes.
    EXPECT_EQ(check.TransCount, 2);
}

TEST(WholeOperationTest, AFullAccountRefusesCleanly) {
    WorkFileFixture f;
    ASSERT_NE(f.Grant(Day(0)), 0);
    // One date for all, so that each add links at the front of its kind.
    for (int i = 1; i < kMaxSlots; ++i) ASSERT_NE(f.Tax(Day(1)), 0) << i;
    ASSERT_EQ(f.account().SlotsAllocated, kMaxSlots);

    struct Row {
        const char* name;
        std::function<bool(WorkFileFixture&)> add;  // true when it added
    };
    const Row rows[] = {
        {"tax", [](WorkFileFixture& f) { return f.Tax(Day(2)) != 0; }},
        {"grant", [](WorkFileFixture& f) { return f.Grant(Day(2)) != 0; }},
        {"exercise", [](WorkFileFixture& f) { return f.Exercise(1, Day(2)) != 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Account before = f.account();
        const WorkFileState work = f.work();
        // The size shows that no record was added for the refused transaction: the slot limit has
        // to be checked before the file is extended.
        const std::uint64_t size = std::filesystem::file_size(f.work().WorkFileName);
        f.prompt.shown.clear();
        f.prompt.Answering(Answer::Ok);
        EXPECT_FALSE(row.add(f));
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, kAccountFullText);
        EXPECT_EQ(f.prompt.shown[0].style, 48);
        EXPECT_EQ(f.prompt.shown[0].title, "VESTORA");
        EXPECT_TRUE(SameAccount(f.account(), before));
        EXPECT_TRUE(SameWorkState(f.work(), work));
        EXPECT_EQ(std::filesystem::file_size(f.work().WorkFileName), size);
    }
    // Prices need no slot; a deleted transaction's slot serves the next add.
    EXPECT_NE(f.Price(Day(3)), 0);
    // The grant is first in date order, so position 5 is one of the taxes. The grant itself must
    // stay, as slots of other kinds may depend on its number.
    const std::int16_t freed = f.DateList()[5];
    ASSERT_TRUE(DeleteTransaction(f.session, freed));
    // Add returns the slot it used. With the account full but for this one, it must be the slot
    // just freed.
    EXPECT_EQ(f.Tax(Day(4)), freed);
    EXPECT_TRUE(f.Consistent());
}

TEST(WholeOperationTest, TooManyPricesAreRefusedCleanly) {
    WorkFileFixture f;
    // 32767 is the largest signed 16-bit number. Prices take no slot, so this limit stands apart
    // from kMaxSlots.
    for (int i = 0; i < 32767; ++i) ASSERT_NE(f.Price(Day(1)), 0) << i;
    const Account before = f.account();
    const WorkFileState work = f.work();
    f.prompt.Answering(Answer::Ok);
    EXPECT_EQ(f.Price(Day(2)), 0);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, kAccountFullText);
    EXPECT_TRUE(SameAccount(f.account(), before));
    EXPECT_TRUE(SameWorkState(f.work(), work));
    // The refusal is of prices only.
    EXPECT_NE(f.Tax(Day(2)), 0);
    // The first record in the chain is a price of day 1, since the tax is on day 2. Deleting it
    // brings the count below the limit, so the next price is taken again.
    ASSERT_TRUE(DeleteRecordedPrice(f.session, f.work().FirstRecord));
    EXPECT_NE(f.Price(Day(2)), 0);
}

// ---- Disk failures in the whole operations --------------------------------------------------------

// A small account: grant 1 on day 10 with an exercise on day 20, taxes on days
// 5 and 40, a split on day 30, a price on day 25, and one freed record.
struct Built {
    // These are slots, while the price below is known by its record number.
    std::int16_t grant = 0, tax1 = 0, exercise = 0, split = 0, tax2 = 0;
    std::int32_t price = 0;
};

// The records are 2 grant, 3 first tax, 4 exercise, 5 split, 6 price and 7 second tax; the chain
// by date is 3, 2, 4, 6, 5, 7. The tests run the same operation on several accounts built here, so
// the steps must stay the same from run to run.
Built Build(WorkFileFixture& f) {
    Built b;
    b.grant = f.Grant(Day(10));
    b.tax1 = f.Tax(Day(5));
    b.exercise = f.Exercise(1, Day(20));
    b.split = f.Add(TransKind::Split, Day(30));
    b.price = f.Price(Day(25));
    b.tax2 = f.Tax(Day(40));
    // Takes record 8 and frees it at once, so the free list is not empty and the next add has to
    // take a record from it.
    const std::int16_t gone = f.Tax(Day(35));
    EXPECT_TRUE(DeleteTransaction(f.session, gone));
    f.prompt.shown.clear();
    return b;
}

TransactionFields Changed(const Transaction& t, DateSerial date) {
    TransactionFields c = t;
    c.TransDate = date;
    // A grant holds its date twice, and both are checked; they are changed together.
    if (t.Kind == TransKind::Grant) c.GrantDate = date;
    // The small changes make the stored bytes differ even where the date stays, so an update that
    // was lost or half undone shows in the comparison.
    c.FedWithheld += 0.01f;
    c.NumExercised += 1;
    return c;
}

struct OperationRow {
    const char* name;
    // Returns true when the operation was done. It gets the fixture on each call, so one row can
    // run on many fresh accounts.
    std::function<bool(WorkFileFixture&, const Built&)> op;
    // Run before the operation, unfailed.
    std::function<void(WorkFileFixture&)> prepare = [](WorkFileFixture&) {};
};

// Shared by the failure test and the retry test, so a row added here is tried with a failure at
// each of its steps and with a retry. An operation must need the file at least once, as both tests
// demand it.
const std::vector<OperationRow>& Operations() {
    static const std::vector<OperationRow> rows = {
        {"add a tax in the middle, into the freed record",
         [](WorkFileFixture& f, const Built&) { return f.Tax(Day(15)) != 0; }},
        {"add a tax past the highest record",
         [](WorkFileFixture& f, const Built&) { return f.Tax(Day(50)) != 0; },
         [](WorkFileFixture& f) { EXPECT_NE(f.Tax(Day(15)), 0); }},
        {"add a tax at the front", [](WorkFileFixture& f, const Built&) { return f.Tax(Day(1)) != 0; }},
        {"add a grant", [](WorkFileFixture& f, const Built&) { return f.Grant(Day(12)) != 0; }},
        {"add an exercise", [](WorkFileFixture& f, const Built&) { return f.Exercise(1, Day(22)) != 0; }},
        {"modify in place",
         [](WorkFileFixture& f, const Built& b) {
             // Day 5 is the tax's own date: the record is rewritten and its links stay.
             return ModifyTransaction(f.session, b.tax1, Changed(f.T(b.tax1), Day(5)));
         }},
        {"modify, moving to the end",
         [](WorkFileFixture& f, const Built& b) {
             // Day 60 is past the second tax on day 40, so the first record of the chain becomes
             // its last and both ends change.
             return ModifyTransaction(f.session, b.tax1, Changed(f.T(b.tax1), Day(60)));
         }},
        {"modify an exercise, moving it",
         [](WorkFileFixture& f, const Built& b) {
             // From day 20 to day 32 the exercise passes the price on day 25 and the split on day
             // 30.
             return ModifyTransaction(f.session, b.exercise, Changed(f.T(b.exercise), Day(32)));
         }},
        {"modify a grant's date",
         [](WorkFileFixture& f, const Built& b) {
             // Day 3 puts the grant ahead of the tax on day 5, so it becomes the first record.
             return ModifyTransaction(f.session, b.grant, Changed(f.T(b.grant), Day(3)));
         }},
        {"delete the first", [](WorkFileFixture& f, const Built& b) { return DeleteTransaction(f.session, b.tax1); }},
        {"delete in the middle",
         [](WorkFileFixture& f, const Built& b) { return DeleteTransaction(f.session, b.split); }},
        {"delete the last", [](WorkFileFixture& f, const Built& b) { return DeleteTransaction(f.session, b.tax2); }},
        {"delete a grant, renumbering a later one and its exercise",
         [](WorkFileFixture& f, const Built&) { return DeleteGrant(f.session, f.account().GrantIndex(2, 1)); },
         [](WorkFileFixture& f) {
             // With the grant from Build these are grants 2 and 3, and the exercise belongs to
             // grant 3. Deleting grant 2 must then rewrite that grant and that exercise with
             // number 2, as well as the header's count, which gives many steps to fail at.
             EXPECT_NE(f.Grant(Day(8)), 0);
             EXPECT_NE(f.Grant(Day(12)), 0);
             EXPECT_NE(f.Exercise(3, Day(24)), 0);
         }},
        {"add a price",
         [](WorkFileFixture& f, const Built&) { return f.Price(Day(26)) != 0; }},
        {"modify a price, moving it",
         [](WorkFileFixture& f, const Built& b) {
             // Day 2 is before the other dates, so the price moves to the front of the chain.
             return ModifyRecordedPrice(f.session, b.price, Day(2), Currency::FromDouble(12.5));
         }},
        {"delete a price",
         [](WorkFileFixture& f, const Built& b) { return DeleteRecordedPrice(f.session, b.price); }},
    };
    return rows;
}

// For each operation and error, step 1 is made to fail, then step 2 on a fresh account, and so on
// until the operation ends before the failing step is reached. So each point where it can break
// off is tried without the test knowing how many there are.
TEST(WorkFileFailureTest, AFailureAtEveryStepChangesNothing) {
    struct ErrorRow {
        const char* name;
        int err;
        std::optional<Answer> answer;  // none: the box does not know the error
        std::string text;
        const char* title;
    };
    const ErrorRow errors[] = {
        {"i/o error, cancelled", EIO, Answer::Cancel, kIoErrorText, "Disk Errors"},
        {"disk full, cancelled", ENOSPC, Answer::Cancel, "Disk is full. Continue?", "Disk Errors"},
        {"unknown error", EXDEV, std::nullopt, Unknown(EXDEV), "VESTORA"},
    };
    for (const OperationRow& row : Operations()) {
        for (const ErrorRow& error : errors) {
            SCOPED_TRACE(std::string(row.name) + ", " + error.name);
            int step = 1;
            for (;; ++step) {
                SCOPED_TRACE("failing step " + std::to_string(step));
                WorkFileFixture f;
                const Built b = Build(f);
                row.prepare(f);
                const Account before = f.account();
                const WorkFileState work = f.work();
                const Bytes bytes = f.RecordBytes();
                // Building the account used the file too. The count starts again here so that step
                // 1 is the operation's own first step.
                f.faulty.Reset();
                f.faulty.FailStep(step, error.err);
                // An error the box does not know gets a box that is merely acknowledged, so OK is
                // queued for it.
                f.prompt.Answering(error.answer.value_or(Answer::Ok));
                const bool done = row.op(f, b);
                // No failure happened, so the operation has fewer steps than the number asked for.
                // It must have succeeded, and the search ends.
                if (f.faulty.Failures() == 0) {
                    EXPECT_TRUE(done);
                    break;
                }
                EXPECT_FALSE(done);
                ASSERT_EQ(f.prompt.shown.size(), 1u);
                EXPECT_EQ(f.prompt.shown[0].text, error.text);
                EXPECT_EQ(f.prompt.shown[0].title, error.title);
                EXPECT_TRUE(SameAccount(f.account(), before));
                EXPECT_TRUE(SameWorkState(f.work(), work));
                EXPECT_EQ(f.RecordBytes(), bytes);
                EXPECT_TRUE(f.Consistent());
                // The account goes on working after the failure.
                EXPECT_NE(f.Tax(Day(45)), 0);
                EXPECT_TRUE(f.Consistent());
                // Ends the loop if failures keep coming, for instance in an operation that goes on
                // without end.
                if (step > 40) {
                    ADD_FAILURE() << "no end of steps";
                    break;
                }
            }
            // Ending at step 1 would mean that nothing failed and so nothing was tested.
            EXPECT_GT(step, 1) << "the operation touched no file";
        }
    }
}

// First an undisturbed run counts the steps, then each step fails once and is retried. The outcome
// must equal the undisturbed run in account, index and bytes, so a retry may neither skip the step
// nor apply it twice.
TEST(WorkFileFailureTest, RetryRepeatsTheFailedStep) {
    for (const OperationRow& row : Operations()) {
        SCOPED_TRACE(row.name);
        WorkFileFixture reference;
        const Built rb = Build(reference);
        row.prepare(reference);
        reference.faulty.Reset();
        ASSERT_TRUE(row.op(reference, rb));
        const int steps = reference.faulty.Steps();
        ASSERT_GT(steps, 0);
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE("failing step " + std::to_string(step));
            WorkFileFixture f;
            const Built b = Build(f);
            row.prepare(f);
            f.faulty.Reset();
            f.faulty.FailStep(step, EIO);
            f.prompt.Answering(Answer::Retry);
            EXPECT_TRUE(row.op(f, b));
            ASSERT_EQ(f.prompt.shown.size(), 1u);
            EXPECT_EQ(f.prompt.shown[0].text, kIoErrorText);
            // The one extra step is the failed one done again. A larger count would mean that the
            // operation started over.
            EXPECT_EQ(f.faulty.Steps(), steps + 1);
            EXPECT_TRUE(SameAccount(f.account(), reference.account()));
            EXPECT_TRUE(SameWorkState(f.work(), reference.work()));
            EXPECT_EQ(f.RecordBytes(), reference.RecordBytes());
            EXPECT_TRUE(f.Consistent());
        }
    }
}

TEST(WorkFileFailureTest, AnAcknowledgedErrorIsNotRetried) {
    // A box with only OK cannot be answered with Retry: the add ends.
    WorkFileFixture f;
    const Account before = f.account();
    f.faulty.FailCall(IoOp::Write, 1, EACCES, 100);
    f.prompt.Answering(Answer::Ok);
    EXPECT_EQ(f.Tax(Day(1)), 0);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "Can't open your file for that type of access.");
    EXPECT_TRUE(SameAccount(f.account(), before));
}

// ---- Whole-file reads and copies ----------------------------------------------------------------

// The work file's chain as a saved account file: the header, then the chained
// records numbered from 2 with their links in record order.
Bytes SavedImage(WorkFileFixture& f) {
    // Built apart from the program's own compacting code, so the tests have an independent idea of
    // what a saved file looks like.
    Bytes image;
    const RecordBytes header = EncodeRecord(RecordAt(f.session, 1));
    image.insert(image.end(), header.begin(), header.end());
    std::vector<StoredTransaction> chain = f.Chain();
    const auto n = static_cast<std::int32_t>(chain.size());
    for (std::int32_t i = 0; i < n; ++i) {
        StoredTransaction s = chain[static_cast<std::size_t>(i)];
        // Record 1 is the header, so entry i becomes record i + 2, with neighbours i + 1 and i +
        // 3. Three entries become records 2, 3 and 4, with previous links 0, 2, 3 and next links
        // 3, 4, 0.
        s.RecordNo = i + 2;
        s.PrevRecord = i == 0 ? 0 : i + 1;
        s.NextRecord = i == n - 1 ? 0 : i + 3;
        const RecordBytes bytes = EncodeRecord(s);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return image;
}

TEST(WholeFileTest, ReadStoredChainReadsInLargeBlocks) {
    WorkFileFixture f;
    ASSERT_NE(f.Grant(Day(0)), 0);
    // The dates start again after 300 prices, so the chain jumps about in the file. Reading along
    // the links would cost thousands of reads.
    for (int i = 0; i < 5000; ++i) ASSERT_NE(f.Price(Day(1 + i % 300), i), 0);
    f.faulty.Reset();
    const std::vector<StoredTransaction> chain = f.Chain();
    ASSERT_EQ(chain.size(), 5001u);
    // Header and chain make 5002 records, and two reads must be enough for them. The reader
    // therefore has to take the file in large pieces and put the records in chain order in memory.
    EXPECT_LE(f.faulty.Calls(IoOp::Read), 2);
    for (std::size_t i = 1; i < chain.size(); ++i) EXPECT_LE(chain[i - 1].TransDate, chain[i].TransDate);
    EXPECT_EQ(chain.front().Kind, TransKind::Grant);
}

// When the target is the session's work file, CopyRecords also builds the chain. It takes the
// order of the records in the file as the order of the chain and writes the links anew, so the
// three rows must end with the same bytes.
TEST(WholeFileTest, CopyIntoTheWorkFileBuildsTheChain) {
    struct Row {
        const char* name;
        bool foreignLinks;    // links and record numbers zeroed, as another program might leave them
        std::size_t trailing; // bytes of a piece shorter than a record
    };
    const Row rows[] = {
        {"a saved file", false, 0},
        {"a trailing piece", false, 100},
        {"links not in record order", true, 0},
    };
    WorkFileFixture source;
    ASSERT_NE(source.Grant(Day(0)), 0);
    ASSERT_NE(source.Exercise(1, Day(3)), 0);
    for (int i = 0; i < 4500; ++i) ASSERT_NE(source.Price(Day(1 + i % 7), i), 0);
    ASSERT_NE(source.Tax(Day(2)), 0);
    const Bytes image = SavedImage(source);
    // The header, a grant, an exercise, 4500 prices and a tax: 4504 records.
    const std::size_t records = image.size() / kRecordSize;

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes file = image;
        if (row.foreignLinks) {
            // Starts at 1 to leave the header as it is. The loops below zero the four bytes of
            // each of the three fields.
            for (std::size_t r = 1; r < records; ++r)
                for (std::size_t at : {RecordOffset::RecordNo, RecordOffset::NextRecord, RecordOffset::PrevRecord})
                    for (int i = 0; i < 4; ++i) file[r * kRecordSize + at + static_cast<std::size_t>(i)] = 0;
        }
        file.insert(file.end(), row.trailing, 0x5a);
        WorkFileFixture f;
        const std::string path = f.dir / "account.kvt";
        WriteFileBytes(path, file);
        // Replaces the fixture's work file with an empty one, so the copied header lands in record
        // 1.
        ASSERT_TRUE(CreateWorkFile(f.session));
        FileHandle from = kNoFile;
        ASSERT_TRUE(OpenDataFile(f.session, path, OpenMode::Read, from));
        f.faulty.Reset();
        ASSERT_TRUE(CopyRecords(f.session, from, path, f.work().WorkFile, f.work().WorkFileName));
        // Two reads and two writes for 4504 records. The links are put right in memory before the
        // writing, since mending them afterwards would take more writes.
        EXPECT_EQ(f.faulty.Calls(IoOp::Read), 2);
        EXPECT_EQ(f.faulty.Calls(IoOp::Write), 2);
        ASSERT_EQ(f.session.files().Close(from), 0);

        // The expected file is the clean image in each row: a trailing piece shorter than a record
        // is dropped, and zeroed links and record numbers are filled in.
        EXPECT_EQ(ReadFileBytes(f.work().WorkFileName), image);
        EXPECT_EQ(f.work().HighRecord, static_cast<std::int32_t>(records));
        EXPECT_EQ(f.work().CurRecordNo, static_cast<std::int32_t>(records));
        EXPECT_EQ(f.work().PriceRecords, 4500);
        EXPECT_TRUE(WorkFileMatchesIndex(f.session));
        EXPECT_EQ(f.ChainKinds(), source.ChainKinds());
    }
}

TEST(WholeFileTest, CopyBetweenOtherFilesIsExact) {
    WorkFileFixture f;
    ASSERT_NE(f.Tax(Day(1)), 0);
    const std::string from = f.dir / "from.kvt";
    const std::string to = f.dir / "to.kvt";
    Bytes bytes(5000 * kRecordSize + 17);
    // Seven times the position, cut to a byte, repeats after 256 bytes, so blocks written in the
    // wrong place would usually show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    WriteFileBytes(from, bytes);
    FileHandle in = kNoFile, out = kNoFile;
    ASSERT_TRUE(OpenDataFile(f.session, from, OpenMode::Read, in));
    ASSERT_TRUE(OpenDataFile(f.session, to, OpenMode::CreateTruncate, out));
    const WorkFileState work = f.work();
    ASSERT_TRUE(CopyRecords(f.session, in, from, out, to));
    ASSERT_EQ(f.session.files().Close(in), 0);
    ASSERT_EQ(f.session.files().Close(out), 0);
    // The 17 bytes past the last whole record are not copied.
    bytes.resize(5000 * kRecordSize);
    EXPECT_EQ(ReadFileBytes(to), bytes);
    EXPECT_TRUE(SameWorkState(f.work(), work));  // the work file's chain is not touched
}

// A copy that fails has already begun to replace the work file's contents, so the old chain cannot
// be kept. The index is left empty, without even a header, and not half filled.
TEST(WholeFileTest, AFailedCopyLeavesNoChain) {
    WorkFileFixture source;
    ASSERT_NE(source.Tax(Day(1)), 0);
    const Bytes image = SavedImage(source);
    struct Row {
        const char* name;
        IoOp op;
    };
    // The size is asked for as well as read and written, and its failure has to end the copy in
    // the same way.
    const Row rows[] = {{"read", IoOp::Read}, {"write", IoOp::Write}, {"size", IoOp::Size}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        const std::string path = f.dir / "account.kvt";
        WriteFileBytes(path, image);
        ASSERT_TRUE(CreateWorkFile(f.session));
        FileHandle from = kNoFile;
        ASSERT_TRUE(OpenDataFile(f.session, path, OpenMode::Read, from));
        f.faulty.Reset();
        f.faulty.FailCall(row.op, 1, EIO);
        f.prompt.Answering(Answer::Cancel);
        EXPECT_FALSE(CopyRecords(f.session, from, path, f.work().WorkFile, f.work().WorkFileName));
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, kIoErrorText);
        EXPECT_EQ(f.work().HighRecord, 0);
        EXPECT_EQ(f.work().FirstRecord, 0);
        ASSERT_EQ(f.session.files().Close(from), 0);
    }
}

TEST(WholeFileTest, IndexWorkFileFollowsRecordOrderAndPutsLinksRight) {
    WorkFileFixture source;
    ASSERT_NE(source.Grant(Day(0)), 0);
    // Entered from the latest date to the earliest, so the chain runs against the order of entry.
    // SavedImage then lays the records out in date order, which IndexWorkFile relies on.
    for (int i = 0; i < 6; ++i) ASSERT_NE(source.Tax(Day(6 - i)), 0);
    const Bytes image = SavedImage(source);
    Bytes scrambled = image;
    // The image has 8 records, the header, a grant and six taxes, so 9 is past the end. The right
    // value is 4.
    scrambled[2 * kRecordSize + RecordOffset::NextRecord] = 9;  // record 3 names a record past the end

    WorkFileFixture f;
    ASSERT_TRUE(CreateWorkFile(f.session));
    // Written past the session, which knows nothing of these records until IndexWorkFile reads
    // them.
    WriteFileBytes(f.work().WorkFileName, scrambled);
    ASSERT_TRUE(IndexWorkFile(f.session));
    // The bytes equal the clean image again, so the bad link was corrected in the file and not
    // just in the index.
    EXPECT_EQ(ReadFileBytes(f.work().WorkFileName), image);
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
    EXPECT_EQ(f.ChainKinds(), source.ChainKinds());
    // The chain works on from there.
    ASSERT_NE(f.Price(Day(3)), 0);
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
}

TEST(WholeFileTest, WorkFileMatchesIndexSeesEveryDisagreement) {
    struct Row {
        const char* name;
        std::size_t record;  // 1-based
        std::size_t offset;
        unsigned char value;
        bool truncate = false;
        bool matches = false;
    };
    // The offsets point into one record, and each value differs from what is there: record 3 links
    // to 4 and 2, record 4 is a tax of kind 1, record 2 has slot 1. Record 5 is alone on the free
    // list, so its link is 0. The description is not indexed, so that change must pass.
    const Row rows[] = {
        {"a next link", 3, RecordOffset::NextRecord, 7},
        {"a previous link", 3, RecordOffset::PrevRecord, 7},
        {"a kind", 4, RecordOffset::Kind, 2},
        {"a date", 2, RecordOffset::TransDate + 7, 0x41},
        {"a slot", 2, RecordOffset::Slot, 9},
        {"a freed record's free link", 5, RecordOffset::NextRecord, 3},
        {"a file cut short", 0, 0, 0, true},
        {"a text the index does not keep", 2, RecordOffset::Description, 'x', false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        for (int i = 0; i < 4; ++i) ASSERT_NE(f.Tax(Day(i)), 0);
        ASSERT_TRUE(DeleteTransaction(f.session, 4));  // record 5 is free
        // The match must hold before the change, or a later mismatch would prove nothing.
        ASSERT_TRUE(WorkFileMatchesIndex(f.session));
        Bytes bytes = ReadFileBytes(f.work().WorkFileName);
        if (row.truncate) {
            // One byte less is enough: the length is checked too, though the records before the
            // last are whole.
            bytes.resize(bytes.size() - 1);
        } else {
            bytes[(row.record - 1) * kRecordSize + row.offset] = row.value;
        }
        WriteFileBytes(f.work().WorkFileName, bytes);
        EXPECT_EQ(WorkFileMatchesIndex(f.session), row.matches);
    }
}

// ---- Many operations ---------------------------------------------------------------------------

TEST(WorkFileChainTest, ManyRandomOperationsKeepFileIndexAndMemoryTogether) {
    // Fixed seeds repeat the same operations in each run, so a failure can be found again from the
    // seed and the operation number in the message.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WorkFileFixture f;
        std::mt19937 random(seed);
        // The argument must be above 0, as it is a divisor. mt19937 gives the same numbers with
        // each standard library, which the library's distributions do not promise.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        // Record numbers of the prices still in the account. A deleted one must leave the list,
        // because its number can be given to a record of another kind.
        std::vector<std::int32_t> prices;
        // Grants are not deleted below, so this one keeps the list of live slots from being empty
        // and gives the exercises a grant to name.
        ASSERT_NE(f.Grant(Day(pick(20))), 0);
        for (int i = 0; i < 400; ++i) {
            const DateSerial date = Day(pick(30));  // few dates, so many records share one
            const std::vector<std::int16_t> live = f.DateList();
            std::int16_t some = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
            switch (pick(9)) {
                case 0: ASSERT_NE(f.Tax(date), 0); break;
                case 1: ASSERT_NE(f.Add(TransKind::Broker, date), 0); break;
                case 2: ASSERT_NE(f.Add(TransKind::Split, date), 0); break;
                case 3: ASSERT_NE(f.Grant(date), 0); break;
                case 4: ASSERT_NE(f.Exercise(static_cast<std::int16_t>(1 + pick(f.account().GrantCount())), date), 0); break;
                case 5: prices.push_back(f.Price(date, pick(100))); ASSERT_NE(prices.back(), 0); break;
                case 6:
                    // Half of the changes keep the date, so both rewriting in place and moving are
                    // tried.
                    ASSERT_TRUE(ModifyTransaction(f.session, some,
                                                  Changed(f.T(some), pick(2) ? date : f.T(some).TransDate)));
                    break;
                case 7:
                    if (f.T(some).Kind == TransKind::Grant) break;  // grants go with their renumbering
                    ASSERT_TRUE(DeleteTransaction(f.session, some));
                    break;
                case 8:
                    if (prices.empty()) break;
                    const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(prices.size())));
                    if (pick(2)) {
                        // The price keeps its record number when its date moves, so the list needs
                        // no change.
                        ASSERT_TRUE(ModifyRecordedPrice(f.session, prices[at], date, Currency::FromDouble(1)));
                    } else {
                        ASSERT_TRUE(DeleteRecordedPrice(f.session, prices[at]));
                        prices.erase(prices.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                    break;
            }
            // Checked after each operation, so a failure names the one that broke the agreement
            // and not a later one that met it.
            ASSERT_TRUE(f.Consistent()) << "after operation " << i;
        }
        EXPECT_TRUE(f.prompt.shown.empty());
    }
}

// The in-memory copy keeps each record's market price and whether a recorded
// price is plain, through every change; WorkFileMatchesIndex holds it to
// what the file says.
TEST(WorkRecordEntryTest, PricesAndPlainnessFollowTheFile) {
    WorkFileFixture f;
    const std::int16_t g = f.Grant(Day(1));
    ASSERT_NE(g, 0);
    const std::int32_t r = f.Price(Day(5), 12.5);
    ASSERT_NE(r, 0);
    // Returns a copy of the entry as it is now. A reference kept across an operation could be left
    // dangling when the vector grows.
    auto entry = [&f](std::int32_t rec) { return f.work().Records[static_cast<std::size_t>(rec)]; };
    EXPECT_TRUE(entry(r).PlainPrice);
    EXPECT_EQ(entry(r).MarketPrice, Currency::FromDouble(12.5));
    // A plain price has nothing besides what the entry keeps, so the whole record can be rebuilt
    // from the entry without reading the file.
    EXPECT_EQ(PlainPriceRecord(r, entry(r)), f.Chain().back());

    ASSERT_TRUE(ModifyRecordedPrice(f.session, r, Day(6), Currency::FromDouble(13.25)));
    EXPECT_TRUE(entry(r).PlainPrice);
    EXPECT_EQ(entry(r).MarketPrice, Currency::FromDouble(13.25));
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));

    struct Case {
        const char* name;
        std::function<void(StoredTransaction&)> change;
        bool plain;
    };
    // Each case alters one field, and a single unusual field is enough to make the price not
    // plain. Negative zero equals zero when compared as a number but has other bits, so it could
    // not be rebuilt exactly.
    const Case cases[] = {
        {"as recorded", [](StoredTransaction&) {}, true},
        {"a note in its description", [](StoredTransaction& s) { s.Description = "note"; }, false},
        {"a NUL description", [](StoredTransaction& s) { s.Description = FixedText::Zeros(); }, false},
        {"a quantity", [](StoredTransaction& s) { s.Quantity = 1; }, false},
        {"a negative zero rate", [](StoredTransaction& s) { s.FedWithheld = -0.0f; }, false},
        {"a broker name", [](StoredTransaction& s) { s.BrokerName = "b"; }, false},
        {"a split", [](StoredTransaction& s) { s.SplitAfter = 2; }, false},
        {"another record number", [](StoredTransaction& s) { s.RecordNo += 100; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record still has the change from the case before, so the fields that the cases touch
        // are first put back to those of a plain price.
        StoredTransaction s = f.Chain().back();
        s.Description = FixedText();
        s.Quantity = 0;
        s.FedWithheld = 0;
        s.BrokerName = FixedText();
        s.SplitAfter = 0;
        s.RecordNo = r;
        c.change(s);
        ASSERT_TRUE(RewriteStoredRecord(f.session, r, s));
        EXPECT_EQ(entry(r).PlainPrice, c.plain);
        // The entry computed from the record alone must agree with the one that the rewrite
        // stored.
        EXPECT_EQ(WorkEntryOf(r, s).PlainPrice, c.plain);
        EXPECT_TRUE(WorkFileMatchesIndex(f.session));
    }
    // A grant is never a plain price, whatever its fields.
    const std::int32_t grantRec = f.account().Transactions[static_cast<std::size_t>(g)].RecordNo;
    EXPECT_FALSE(entry(grantRec).PlainPrice);

    ASSERT_TRUE(DeleteRecordedPrice(f.session, r));
    // Once freed, the entry must forget the price. The blank record in the file has none, and the
    // comparison below would find a leftover.
    EXPECT_FALSE(entry(r).PlainPrice);
    EXPECT_EQ(entry(r).MarketPrice, Currency());
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
}

TEST(WorkRecordEntryTest, AMismatchedPriceOrPlainnessIsFound) {
    struct Case {
        const char* name;
        std::function<void(WorkRecordEntry&)> change;
    };
    const Case cases[] = {
        {"the price", [](WorkRecordEntry& e) { e.MarketPrice = e.MarketPrice + Currency::FromRaw(1); }},
        {"plainness", [](WorkRecordEntry& e) { e.PlainPrice = !e.PlainPrice; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFileFixture f;
        ASSERT_NE(f.Grant(Day(1)), 0);
        const std::int32_t r = f.Price(Day(5), 7);
        ASSERT_TRUE(WorkFileMatchesIndex(f.session));
        // Changes the memory only, while the file stays right. The two must then disagree, even
        // for the smallest step of a price.
        c.change(f.session.work.Records[static_cast<std::size_t>(r)]);
        EXPECT_FALSE(WorkFileMatchesIndex(f.session));
    }
}

// An account file's prices come into the copy as the file holds them.
TEST(WorkRecordEntryTest, IndexingAFileKeepsItsPrices) {
    WorkFileFixture f;
    ASSERT_NE(f.Grant(Day(1)), 0);
    const std::int32_t plain = f.Price(Day(3), 9.5);
    const std::int32_t noted = f.Price(Day(4), 8.25);
    // The noted price is on the latest date, so it is the last in the chain.
    StoredTransaction s = f.Chain().back();
    s.Description = "note";
    ASSERT_TRUE(RewriteStoredRecord(f.session, noted, s));
    // Copied, because IndexWorkFile builds the entries again from the file. The records already
    // lie in date order, so each keeps its number and can be compared by it.
    const std::vector<WorkRecordEntry> before = f.work().Records;
    ASSERT_TRUE(IndexWorkFile(f.session));
    ASSERT_TRUE(WorkFileMatchesIndex(f.session));
    const auto& after = f.work().Records;
    for (const std::int32_t r : {plain, noted}) {
        const auto i = static_cast<std::size_t>(r);
        EXPECT_EQ(after[i].MarketPrice, before[i].MarketPrice);
        EXPECT_EQ(after[i].PlainPrice, before[i].PlainPrice);
    }
    EXPECT_TRUE(after[static_cast<std::size_t>(plain)].PlainPrice);
    EXPECT_FALSE(after[static_cast<std::size_t>(noted)].PlainPrice);
}

// Grant numbers run without gaps, so deleting one moves the later grants down by one, and their
// exercises with them. Slots do not change, which is why the test can go on using g3 and e3.
TEST(DeleteGrant, LaterGrantsAndTheirExercisesTakeTheNumberOneLower) {
    WorkFileFixture f;
    const std::int16_t g1 = f.Grant(Day(10));
    const std::int16_t g2 = f.Grant(Day(11));
    const std::int16_t g3 = f.Grant(Day(12));
    const std::int16_t e3 = f.Exercise(3, Day(30), 40);
    const std::int16_t e1 = f.Exercise(1, Day(31), 10);
    Account& a = f.account();

    // An exercise names its grant by number; without the grant, e1 would belong to whichever grant
    // took number 1.
    EXPECT_FALSE(DeleteGrant(f.session, g1)) << "a grant with an exercise stays";
    EXPECT_EQ(a.GrantCount(), 3);

    ASSERT_TRUE(DeleteGrant(f.session, g2));
    EXPECT_EQ(a.GrantCount(), 2);
    EXPECT_EQ(f.T(g1).GrantNo, 1);
    EXPECT_EQ(f.T(g3).GrantNo, 2);
    EXPECT_EQ(f.T(e3).GrantNo, 2) << "the exercise follows its grant";
    EXPECT_EQ(f.T(e1).GrantNo, 1);
    // The grant index has to follow the new numbers too: number 2 now leads to the slot of the
    // former grant 3.
    EXPECT_EQ(a.GrantIndex(2, 1), g3);
    EXPECT_EQ(a.TransCount, 4);
    EXPECT_TRUE(f.Consistent()) << "the work file says the same";
    StoredTransaction header;
    ASSERT_TRUE(ReadRecord(f.session, 1, header));
    EXPECT_EQ(header.GrantNo, 2) << "the header holds the new grant count";

    // Each exercise goes before its grant, because a grant that still has one is refused. After g1
    // is gone, g3 and e3 have number 1.
    ASSERT_TRUE(DeleteTransaction(f.session, e1));
    ASSERT_TRUE(DeleteGrant(f.session, g1));
    ASSERT_TRUE(DeleteTransaction(f.session, e3));
    ASSERT_TRUE(DeleteGrant(f.session, g3));
    EXPECT_FALSE(a.HasGrants) << "the last grant gone";
    EXPECT_EQ(a.GrantCount(), 0);
    EXPECT_TRUE(f.Consistent());
}

}  // namespace
}  // namespace vestora
