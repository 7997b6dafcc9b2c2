// The work file: its life, lock and note, its whole-file reads and copies,
// and the in-memory index of its records.
#include "storage/work_file.h"
#include "storage/chain_edit.h"
#include "storage/file_steps.h"
#include "storage/record_edits.h"
#include "storage/account_io.h"

#include "storage/disk_errors.h"
#include "storage/record_codec.h"
#include "session.h"
#include "session_files.h"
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
        if (row.ownFolder) session.work.WorkFileDir = dir.path().string();
        ASSERT_TRUE(CreateWorkFile(session));
        const std::filesystem::path path(session.work.WorkFileName);
        const std::filesystem::path folder =
            row.ownFolder ? dir.path() : std::filesystem::temp_directory_path();
        // Both sides are made canonical because a temporary directory may be reached through a
        // symbolic link. A plain comparison of the two spellings could then fail although they
        // name the same folder.
        EXPECT_EQ(std::filesystem::canonical(path.parent_path()), std::filesystem::canonical(folder));
        // Searching backwards from position 0 can match at index 0 alone, so this is a prefix
        // test. The size check after it makes sure that something follows the five letters, since
        // a bare prefix could not tell two work files apart.
        EXPECT_EQ(path.filename().string().rfind("KVTRA", 0), 0u) << path;
        EXPECT_GT(path.filename().string().size(), 5u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // CreateWorkFile leaves the file empty. The header record comes later, from NewAccount or
        // from the copy of an account file, so code that expects record 1 must not run in between.
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(session.work.WorkFileOpen);

        DiscardWorkFile(session);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(session.work.WorkFileOpen);
        DiscardWorkFile(session);  // nothing left to discard: harmless
        EXPECT_TRUE(prompt.shown.empty());
    }
}

// A session holds one work file at a time, so a second CreateWorkFile removes the first. The
// folder ends with exactly one name, which also shows that creating a work file by itself writes
// no note beside it.
TEST(WorkFileLifeTest, EachWorkFileIsNewAndTheOldOneGoes) {
    TempDir dir;
    ScriptedPrompt prompt;
    Session session(prompt);
    session.work.WorkFileDir = dir.path().string();
    ASSERT_TRUE(CreateWorkFile(session));
    const std::string first = session.work.WorkFileName;
    ASSERT_TRUE(CreateWorkFile(session));
    EXPECT_NE(session.work.WorkFileName, first);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(dir.Names().size(), 1u);
}

TEST(WorkFileLifeTest, EndOfSessionDeletesTheWorkFile) {
    TempDir dir;
    ScriptedPrompt prompt;
    PosixFileSystem disk;
    FaultyFileSystem faulty(disk);
    std::string name;
    {
        // The session lives in an inner scope so that its destructor runs before the checks below.
        // Both file systems and the prompt are declared outside it because the destructor still
        // uses the file system to delete the work file.
        Session session(prompt);
        session.SetFileSystem(faulty);
        session.work.WorkFileDir = dir.path().string();
        ASSERT_TRUE(NewAccount(session));
        name = session.work.WorkFileName;
        ASSERT_TRUE(std::filesystem::exists(name));
    }
    EXPECT_FALSE(std::filesystem::exists(name));
    // One unlink is enough here: a new account has no account file behind it, so there is no note
    // to delete along with the work file.
    EXPECT_EQ(faulty.Calls(IoOp::Unlink), 1);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(WorkFileLifeTest, FailureToCreateIsReported) {
    struct Row {
        const char* name;
        int err;                 // 0: the folder is missing
        std::vector<Answer> answers;
        std::vector<std::string> texts;
        bool created;
    };
    // Each box shown uses up one answer. A cancelled disk-full box is followed by the general
    // report, hence two answers and two texts; after a retry the second open succeeds and nothing
    // more is shown. An error without a text of its own goes straight to the report.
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
        // The fault hits the first open and no later one, which is what lets the retried row
        // succeed. For the missing folder nothing is injected: the real file system refuses the
        // path.
        if (row.err) faulty.FailCall(IoOp::Open, 1, row.err);
        for (Answer a : row.answers) prompt.Answering(a);
        EXPECT_EQ(CreateWorkFile(session), row.created);
        // The count is asserted, not just expected, because the loop indexes shown by the rows of
        // texts and would read past its end if a box were missing.
        ASSERT_EQ(prompt.shown.size(), row.texts.size());
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            EXPECT_EQ(prompt.shown[i].text, row.texts[i]);
            // The mask keeps bits 4 to 6 of the style, and 48 is 0x30, so bits 4 and 5 must be set
            // and bit 6 clear. The bits outside the mask are left free to differ from box to box.
            EXPECT_EQ(prompt.shown[i].style & 0x70, 48);
        }
        EXPECT_EQ(session.work.WorkFileOpen, row.created);
        // A failed creation must leave no stray file. In the missing-folder row this also shows
        // that the absent folder is not created on the way, since it would be counted as a name in
        // dir.
        EXPECT_EQ(dir.Names().size(), row.created ? 1u : 0u);
    }
}

TEST(WorkFileLifeTest, NewAccountWritesTheHeaderAtRecordOne) {
    WorkFileFixture f;
    const RecordBytes header = EncodeRecord(ToStored(MakeNewAccountHeader()));
    // Comparing the whole file with one encoded record proves two things at once: the header's
    // bytes are right, and nothing follows them. HighRecord is therefore 1, while FirstRecord
    // stays 0 because the header is not part of the chain.
    EXPECT_EQ(ReadFileBytes(f.work().WorkFileName), Bytes(header.begin(), header.end()));
    EXPECT_EQ(f.work().HighRecord, 1);
    EXPECT_EQ(f.work().FirstRecord, 0);
    EXPECT_EQ(FindRecordAtOrAfter(f.session.work, kDay), -1);
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
}

TEST(WorkFileLifeTest, EachGrantRewritesTheHeaderCount) {
    WorkFileFixture f;
    for (int g = 1; g <= 3; ++g) {
        ASSERT_NE(f.Grant(Day(10 * g)), 0);
        // In the header record the GrantNo field carries the number of grants, not the number of
        // one grant. It is read back after each step, so a header rewritten just once at the end
        // would fail for g = 1.
        EXPECT_EQ(RecordAt(f.session, 1).GrantNo, g);
        EXPECT_EQ(f.account().GrantCount(), g);
        EXPECT_EQ(f.account().CurrentGrant, g);
    }
    EXPECT_TRUE(f.selection().HasGrants);
    EXPECT_EQ(f.account().TransCount, 3);
    EXPECT_TRUE(f.Consistent());
}

TEST(WorkFileLifeTest, OpenDataFileShowsTheBoxAndGivesUp) {
    struct Row {
        const char* name;
        int err;  // 0: no injected failure
        const char* file;
        std::vector<Answer> answers;
        std::vector<std::string> texts;
        bool opened;
    };
    // A missing file and a missing folder are told apart: the first gives no box and is left to
    // the caller, the second is explained at once. The i/o rows differ only in the answer, and the
    // retry succeeds because the fault is set for the first open alone.
    const Row rows[] = {
        {"missing file: no box, the caller reports", 0, "missing.kvt", {}, {}, false},
        {"missing folder", 0, "nowhere/a.kvt", {Answer::Ok}, {"That path doesn't exist."}, false},
        {"i/o error cancelled", EIO, "a.kvt", {Answer::Cancel}, {kIoErrorText}, false},
        {"i/o error retried", EIO, "a.kvt", {Answer::Retry}, {kIoErrorText}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        WriteFileBytes(dir / "a.kvt", Bytes(222, 0));
        ScriptedPrompt prompt;
        PosixFileSystem disk;
        FaultyFileSystem faulty(disk);
        Session session(prompt);
        session.SetFileSystem(faulty);
        if (row.err) faulty.FailCall(IoOp::Open, 1, row.err);
        for (Answer a : row.answers) prompt.Answering(a);
        FileHandle file = kNoFile;
        EXPECT_EQ(OpenDataFile(SessionFiles(session), dir / row.file, OpenMode::Read, file).ok(), row.opened);
        ASSERT_EQ(prompt.shown.size(), row.texts.size());
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            EXPECT_EQ(prompt.shown[i].text, row.texts[i]);
            EXPECT_EQ(prompt.shown[i].title, "Disk Errors");
        }
        // The handle is checked as well as the result: after a failure it must still be kNoFile,
        // so that callers can use it to decide whether there is something to close.
        EXPECT_EQ(file != kNoFile, row.opened);
        if (file != kNoFile) {
            EXPECT_EQ(disk.Close(file), 0);
        }
    }
}

// ---- Whole-file reads and copies ----------------------------------------------------------------

// The work file's chain as a saved account file: the header, then the chained
// records numbered from 2 with their links in record order.
Bytes SavedImage(WorkFileFixture& f) {
    Bytes image;
    const RecordBytes header = EncodeRecord(RecordAt(f.session, 1));
    image.insert(image.end(), header.begin(), header.end());
    std::vector<StoredTransaction> chain = f.Chain();
    const auto n = static_cast<std::int32_t>(chain.size());
    for (std::int32_t i = 0; i < n; ++i) {
        StoredTransaction s = chain[static_cast<std::size_t>(i)];
        // The header takes record 1, so chain position i becomes record i + 2, and 0 marks either
        // end. With three records, i = 0 gives record 2 with links 0 and 3, i = 1 gives record 3
        // with links 2 and 4, and i = 2 gives record 4 with links 3 and 0.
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
    // Dates repeat after 300 prices, so the price for i = 300 falls on Day(1) again, behind later
    // dates in the file. Record order and date order therefore differ, and the chain has to be
    // followed or sorted to pass the date check below.
    for (int i = 0; i < 5000; ++i) ASSERT_NE(f.Price(Day(1 + i % 300), i), 0);
    // Counting starts afresh here, so the reads made while adding the records do not weigh on the
    // limit of two. Reading record by record would need thousands.
    f.faulty.Reset();
    const std::vector<StoredTransaction> chain = f.Chain();
    ASSERT_EQ(chain.size(), 5001u);
    EXPECT_LE(f.faulty.Calls(IoOp::Read), 2);
    for (std::size_t i = 1; i < chain.size(); ++i) EXPECT_LE(chain[i - 1].TransDate, chain[i].TransDate);
    EXPECT_EQ(chain.front().Kind, TransKind::Grant);
}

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
    // This many prices make the image too large for one block, which is why two reads and two
    // writes are expected further down. With a handful of records the step from one block to the
    // next would go untested.
    for (int i = 0; i < 4500; ++i) ASSERT_NE(source.Price(Day(1 + i % 7), i), 0);
    ASSERT_NE(source.Tax(Day(2)), 0);
    const Bytes image = SavedImage(source);
    const std::size_t records = image.size() / kRecordSize;

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes file = image;
        if (row.foreignLinks) {
            // Counting starts at 1 to leave the header alone. In every other record the four bytes
            // of the number and of both links are cleared, so the copy can get the chain from
            // nothing but the order of the records.
            for (std::size_t r = 1; r < records; ++r)
                for (std::size_t at : {RecordOffset::RecordNo, RecordOffset::NextRecord, RecordOffset::PrevRecord})
                    for (int i = 0; i < 4; ++i) file[r * kRecordSize + at + static_cast<std::size_t>(i)] = 0;
        }
        // These bytes are fewer than a record needs. The copy must drop them, as the finished work
        // file is compared with the image that lacks them.
        file.insert(file.end(), row.trailing, 0x5a);
        WorkFileFixture f;
        const std::string path = f.dir / "account.kvt";
        WriteFileBytes(path, file);
        // The fixture already has a work file with a header in it. A new, empty one is made so
        // that the copied header lands at record 1.
        ASSERT_TRUE(CreateWorkFile(f.session));
        FileHandle from = kNoFile;
        ASSERT_TRUE(OpenDataFile(SessionFiles(f.session), path, OpenMode::Read, from).ok());
        f.faulty.Reset();
        ASSERT_TRUE(CopyRecords(f.session, from, path, f.work().WorkFile, f.work().WorkFileName));
        EXPECT_EQ(f.faulty.Calls(IoOp::Read), 2);
        // Two writes for thousands of records leave no room for a second pass that patches links
        // one by one: they must be right when a block is written, even in the row where the file
        // came with zeros.
        EXPECT_EQ(f.faulty.Calls(IoOp::Write), 2);
        ASSERT_EQ(f.session.files().Close(from), 0);

        EXPECT_EQ(ReadFileBytes(f.work().WorkFileName), image);
        EXPECT_EQ(f.work().HighRecord, static_cast<std::int32_t>(records));
        // The copy ends with the current record at the last one, and HighRecord equals the count
        // of whole records, header included. A trailing piece adds to neither.
        EXPECT_EQ(f.work().CurRecordNo, static_cast<std::int32_t>(records));
        EXPECT_EQ(f.work().PriceRecords, 4500);
        EXPECT_TRUE(WorkFileMatchesIndex(f.session));
        EXPECT_EQ(f.ChainKinds(), source.ChainKinds());
    }
}

// The destination decides what CopyRecords does. Into the work file it renumbers and links;
// between two other files it passes whole records through unchanged, even bytes that make no
// sensible record, as here.
TEST(WholeFileTest, CopyBetweenOtherFilesIsExact) {
    WorkFileFixture f;
    ASSERT_NE(f.Tax(Day(1)), 0);
    const std::string from = f.dir / "from.kvt";
    const std::string to = f.dir / "to.kvt";
    Bytes bytes(5000 * kRecordSize + 17);
    // The pattern i * 7 is cut to a byte, so i = 37 gives 259 - 256 = 3. Neighbouring bytes
    // differ, which makes a shifted or altered stretch show up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    WriteFileBytes(from, bytes);
    FileHandle in = kNoFile, out = kNoFile;
    ASSERT_TRUE(OpenDataFile(SessionFiles(f.session), from, OpenMode::Read, in).ok());
    ASSERT_TRUE(OpenDataFile(SessionFiles(f.session), to, OpenMode::CreateTruncate, out).ok());
    const WorkFileState work = f.work();
    ASSERT_TRUE(CopyRecords(f.session, in, from, out, to));
    ASSERT_EQ(f.session.files().Close(in), 0);
    ASSERT_EQ(f.session.files().Close(out), 0);
    // The 17 bytes beyond the last whole record are not copied, so the expected content is cut to
    // 5000 records before the comparison.
    bytes.resize(5000 * kRecordSize);
    EXPECT_EQ(ReadFileBytes(to), bytes);
    EXPECT_TRUE(SameWorkState(f.work(), work));  // the work file's chain is not touched
}

// A copy may fail while learning the size, reading or writing. In each case one box is shown, and
// after Cancel the state must describe an empty chain, since a half-built one would point at
// records the work file may not hold.
TEST(WholeFileTest, AFailedCopyLeavesNoChain) {
    WorkFileFixture source;
    ASSERT_NE(source.Tax(Day(1)), 0);
    const Bytes image = SavedImage(source);
    struct Row {
        const char* name;
        IoOp op;
    };
    const Row rows[] = {{"read", IoOp::Read}, {"write", IoOp::Write}, {"size", IoOp::Size}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFileFixture f;
        const std::string path = f.dir / "account.kvt";
        WriteFileBytes(path, image);
        ASSERT_TRUE(CreateWorkFile(f.session));
        FileHandle from = kNoFile;
        ASSERT_TRUE(OpenDataFile(SessionFiles(f.session), path, OpenMode::Read, from).ok());
        // The counts restart after the files are opened, so that call 1 of the chosen operation is
        // the first one made by the copy itself.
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
    // The taxes go in from Day(6) down to Day(1), so their record order is the reverse of their
    // dates. SavedImage lays them out in chain order, which makes the image a file whose record
    // order is the right order.
    for (int i = 0; i < 6; ++i) ASSERT_NE(source.Tax(Day(6 - i)), 0);
    const Bytes image = SavedImage(source);
    Bytes scrambled = image;
    scrambled[2 * kRecordSize + RecordOffset::NextRecord] = 9;  // record 3 names a record past the end

    WorkFileFixture f;
    ASSERT_TRUE(CreateWorkFile(f.session));
    // The file is replaced by its path, behind the session's back. Until IndexWorkFile has run,
    // the index in memory still describes the empty file and must not be used.
    WriteFileBytes(f.work().WorkFileName, scrambled);
    ASSERT_TRUE(IndexWorkFile(f.session));
    // The bad link is mended in the file too, not just in the index; otherwise a later read of the
    // file would follow it past the end.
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
    // Each row changes one byte of the file and leaves the index alone. The free list is covered
    // as well as the chain, so damage to a freed record's link counts. The last row is the
    // exception that must still match: a description is not kept in memory and so cannot be
    // compared.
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
        // The header is record 1, so the four taxes sit in records 2 to 5, and transaction 4 is
        // the one in record 5.
        ASSERT_TRUE(DeleteTransaction(f.session, 4));  // record 5 is free
        ASSERT_TRUE(WorkFileMatchesIndex(f.session));
        Bytes bytes = ReadFileBytes(f.work().WorkFileName);
        if (row.truncate) {
            bytes.resize(bytes.size() - 1);
        } else {
            // Record numbers start at 1 but bytes at 0, hence the minus one: record 3 begins at 2
            // * kRecordSize.
            bytes[(row.record - 1) * kRecordSize + row.offset] = row.value;
        }
        WriteFileBytes(f.work().WorkFileName, bytes);
        EXPECT_EQ(WorkFileMatchesIndex(f.session), row.matches);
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
    // The entry is returned by value, so each call shows the state at that moment and an earlier
    // result does not follow later changes. Records is indexed directly by record number.
    auto entry = [&f](std::int32_t rec) { return f.work().Records[static_cast<std::size_t>(rec)]; };
    EXPECT_TRUE(entry(r).PlainPrice);
    EXPECT_EQ(entry(r).MarketPrice, Currency::FromDouble(12.5));
    // This is what plainness promises: the full stored record, links included, can be rebuilt from
    // the entry alone. A record with anything extra in it must not be marked plain, or that extra
    // would be lost in the rebuilding.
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
    // Plainness is judged by the stored form, not by value. Negative zero equals zero in a
    // comparison but has a different bit pattern, and a description of NULs differs from the
    // default text, so both count as not plain.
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
        StoredTransaction s = f.Chain().back();
        // The record read back still carries the previous case's change, because that was written
        // to the file. All fields the cases touch are reset first; otherwise an old quantity could
        // make a later case pass for the wrong reason.
        s.Description = FixedText();
        s.Quantity = 0;
        s.FedWithheld = 0;
        s.BrokerName = FixedText();
        s.SplitAfter = 0;
        s.RecordNo = r;
        c.change(s);
        ASSERT_TRUE(RewriteStoredRecord(f.session, r, s));
        EXPECT_EQ(entry(r).PlainPrice, c.plain);
        // The entry kept by the session and one worked out directly from the record must agree, so
        // the rule for plainness cannot differ between the two ways.
        EXPECT_EQ(WorkEntryOf(r, s).PlainPrice, c.plain);
        EXPECT_TRUE(WorkFileMatchesIndex(f.session));
    }
    // A grant is never a plain price, whatever its fields.
    const std::int32_t grantRec = f.account().Transactions[static_cast<std::size_t>(g)].RecordNo;
    EXPECT_FALSE(entry(grantRec).PlainPrice);

    ASSERT_TRUE(DeleteRecordedPrice(f.session, r));
    // The entry outlives the record: its place in Records remains for the freed record, but with
    // the price cleared and plainness off, so that a stale price cannot be taken for a recorded
    // one.
    EXPECT_FALSE(entry(r).PlainPrice);
    EXPECT_EQ(entry(r).MarketPrice, Currency());
    EXPECT_TRUE(WorkFileMatchesIndex(f.session));
}

TEST(WorkRecordEntryTest, AMismatchedPriceOrPlainnessIsFound) {
    struct Case {
        const char* name;
        std::function<void(WorkRecordEntry&)> change;
    };
    // Here the memory side is altered and the file left alone, the reverse of the test on file
    // bytes. A price off by a single raw unit must already be noticed, so the comparison allows no
    // tolerance.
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
    // The noted price has the latest date, so it is the last in the chain.
    StoredTransaction s = f.Chain().back();
    s.Description = "note";
    ASSERT_TRUE(RewriteStoredRecord(f.session, noted, s));
    // A copy is needed, since IndexWorkFile rebuilds Records in place; a reference would compare
    // the new entries with themselves.
    const std::vector<WorkRecordEntry> before = f.work().Records;
    ASSERT_TRUE(IndexWorkFile(f.session));
    ASSERT_TRUE(WorkFileMatchesIndex(f.session));
    const auto& after = f.work().Records;
    for (const std::int32_t r : {plain, noted}) {
        const auto i = static_cast<std::size_t>(r);
        EXPECT_EQ(after[i].MarketPrice, before[i].MarketPrice);
        EXPECT_EQ(after[i].PlainPrice, before[i].PlainPrice);
    }
    // Equality with the earlier entries would also hold if both were wrong in the same way, so the
    // expected values are stated outright as well.
    EXPECT_TRUE(after[static_cast<std::size_t>(plain)].PlainPrice);
    EXPECT_FALSE(after[static_cast<std::size_t>(noted)].PlainPrice);
}

}  // namespace
}  // namespace vestora
