/*
 * Runs the opening and saving of account files against real temporary folders. FileImage builds
 * files record by record, sound or damaged, and Env holds a session whose file calls pass through
 * a fault injector, then a logger, then the disk. The failure tests first let an operation succeed
 * to learn its steps, then repeat it in a fresh Env for one step after another with that step
 * failing or throwing, and compare files, session and work file with their earlier state. Answers
 * to message boxes and password questions are queued before the call that asks for them.
 */
#include "storage/account_io.h"

#include "storage/account_file.h"
#include "storage/disk_errors.h"
#include "storage/file_layer.h"
#include "forms/passwd.h"
#include "model/account.h"
#include "storage/record_codec.h"
#include "session.h"
#include "session_files.h"
#include "disk_error_box.h"
#include "support/child_process.h"
#include "support/scripted_prompt.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vestora {
namespace {

using testing::Bytes;
using testing::OpName;
using testing::ReadFileBytes;
using testing::SameAccount;
using testing::SameWorkState;
using testing::ScriptedPrompt;
using testing::TempDir;
using testing::WriteFileBytes;

// A box style is the sum of a symbol and a set of buttons, so comparing the one number checks
// both.
constexpr int kWarn = Style::Exclamation + Style::OkOnly;
constexpr int kRetryCancel = Style::Exclamation + Style::RetryCancel;
const std::string kNotValid = "This is not a valid file.";
const std::string kCheckCaption = "Type the file password and then press Enter.";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes month, day, year, while DateSerialFromYMD takes the year first. The tests' dates follow
// the order of this helper: D(2, 15, 2021) is 15 February 2021.
DateSerial D(int month, int day, int year) { return DateSerialFromYMD(year, month, day); }
Currency Money(double value) { return Currency::FromDouble(value); }

// ---- Files built record by record ------------------------------------------------------

// The 30 bytes of a header description: text (which may hold NULs), then NULs.
FixedText Field(std::string_view bytes) {
    // Starting from zeros leaves NULs behind a short text, and the min below keeps a long one
    // inside the field. "KVTRA;1.001" has 11 characters, so with 19 more it fills all 30 bytes and
    // no NUL is left, which the header check uses as a case of its own.
    FixedText t = FixedText::Zeros();
    std::memcpy(t.bytes().data(), bytes.data(), std::min(bytes.size(), FixedText::kLength));
    return t;
}

// Builds a record with plausible values for its kind, so that a test changes just the field it is
// about. RecordNo, Slot and the links are not set here, because FileImage::Encode or the session
// numbers the records. A grant added through a session may keep grantNo 0, while one put into a
// FileImage needs its number.
StoredTransaction Rec(std::int16_t kind, DateSerial date, std::int16_t grantNo = 0) {
    StoredTransaction s;
    s.Kind = kind;
    s.TransDate = date;
    s.GrantNo = grantNo;
    switch (kind) {
        case TransKind::Tax: s.FedWithheld = 0.2f; s.StateWithheld = 0.05f; break;
        case TransKind::Broker: s.BrokerName = "Broker"; s.BrokerFlat = Money(15); break;
        case TransKind::Split: s.SplitBefore = 1; s.SplitAfter = 2; break;
        case TransKind::Price: s.MarketPrice = Money(30); break;
        case TransKind::Exercise: s.NumExercised = 100; s.MarketPrice = Money(25); break;
        case TransKind::Grant:
            s.Description = "Grant";
            s.Quantity = 1000;
            s.OptionPrice = Money(10);
            s.GrantDate = date;
            // Counts in days: 3650 days after 1 February 2020 is 29 January 2030, as the leap days
            // take it a little short of ten years.
            s.FinalExerciseDate = date + 3650;
            s.InitialPercent = 0.25f;
            s.InitialWait = 12;
            s.VestingRate = 0.25f;
            s.VestingPeriod = 12;
            break;
        default: break;
    }
    return s;
}

// An account file as a list of records, encoded the way a save numbers them.
struct FileImage {
    // Encode writes the header just as it stands and does not bring its counts up to date. A test
    // that cares about GrantNo and Quantity sets them itself, and others leave them at a new
    // account's values, which the reader accepts.
    StoredTransaction header = ToStored(MakeNewAccountHeader());
    std::vector<StoredTransaction> records;

    // The header is record 1, so records[0] becomes record 2. Recorded prices and other records
    // have separate slot counters. In StandardFile the price is record 4 with slot 1, and the
    // exercise after it is record 5 with slot 3, previous record 4 and next record 6. The first
    // record's PrevRecord and the last one's NextRecord are 0.
    Bytes Encode() const {
        Bytes out((records.size() + 1) * kRecordSize);
        EncodeRecord(header, std::span<std::uint8_t, kRecordSize>(out.data(), kRecordSize));
        std::int16_t prices = 0;
        std::int16_t others = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Numbers a copy, so that the list itself stays as the test wrote it and can be
            // changed and encoded again.
            StoredTransaction s = records[i];
            const auto recNo = static_cast<std::int32_t>(i + 2);
            s.RecordNo = recNo;
            s.Slot = s.Kind == TransKind::Price ? ++prices : ++others;
            s.PrevRecord = i == 0 ? 0 : recNo - 1;
            s.NextRecord = i + 1 == records.size() ? 0 : recNo + 1;
            EncodeRecord(s, std::span<std::uint8_t, kRecordSize>(out.data() + (i + 1) * kRecordSize, kRecordSize));
        }
        return out;
    }
};

// Two grants, an exercise, a recorded price and one record of each other kind.
FileImage StandardFile() {
    // The damage tests below reach these records by position: 0 tax, 1 first grant, 2 price, 3
    // exercise, 4 broker, 5 second grant, 6 split. Another order here would aim their changes at
    // the wrong kinds. The header's Quantity is 6 for seven records, because a recorded price is
    // not counted in it, and GrantNo is the number of grants.
    FileImage f;
    f.header.GrantNo = 2;
    f.header.Quantity = 6;
    f.records = {
        Rec(TransKind::Tax, D(1, 1, 2020)),      Rec(TransKind::Grant, D(2, 1, 2020), 1),
        Rec(TransKind::Price, D(3, 1, 2020)),    Rec(TransKind::Exercise, D(4, 1, 2021), 1),
        Rec(TransKind::Broker, D(5, 1, 2021)),   Rec(TransKind::Grant, D(6, 1, 2021), 2),
        Rec(TransKind::Split, D(7, 1, 2021)),
    };
    return f;
}

// Record numbers start at 1, so record 1 is read from byte 0. Nothing here checks the length: the
// caller must know that recNo is at least 1 and that the bytes reach to the end of that record.
StoredTransaction DecodeAt(const Bytes& bytes, std::size_t recNo) {
    return DecodeRecord(std::span<const std::uint8_t, kRecordSize>(bytes.data() + (recNo - 1) * kRecordSize, kRecordSize));
}

// ---- A file layer that remembers the class of every call -------------------------------------

class LoggingFileSystem final : public ForwardingFileSystem {
public:
    explicit LoggingFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}
    // Holds one entry for each call noted below, in the order they ended, whether they succeeded
    // or not. steps[n - 1] in the failure tests therefore names the class of step n.
    std::vector<IoOp> log;
    int opened = 0;  // files opened, and handles closed
    int closed = 0;

    using F = ForwardingFileSystem;
    int Open(const std::string& p, OpenMode m, FileHandle& f) override {
        return Opened(Note(IoOp::Open, F::Open(p, m, f)));
    }
    // Counts as an Open because it hands out an open handle. The backup's temporary file is
    // thereby the second Open of an opening, which is what the backup rows rely on when they fail
    // call 2 of that class.
    int MakeTempFile(const std::string& d, const std::string& pre, FileHandle& f, std::string& p) override {
        return Opened(Note(IoOp::Open, F::MakeTempFile(d, pre, f, p)));
    }
    int ReadAt(FileHandle f, std::uint64_t o, std::span<unsigned char> b, std::size_t& got) override {
        return Note(IoOp::Read, F::ReadAt(f, o, b, got));
    }
    int WriteAt(FileHandle f, std::uint64_t o, std::span<const unsigned char> d) override {
        return Note(IoOp::Write, F::WriteAt(f, o, d));
    }
    int Write(FileHandle f, std::span<const unsigned char> d) override { return Note(IoOp::Write, F::Write(f, d)); }
    int Flush(FileHandle f) override { return Note(IoOp::Flush, F::Flush(f)); }
    int SyncFile(FileHandle f) override { return Note(IoOp::SyncFile, F::SyncFile(f)); }
    int SyncDir(const std::string& d) override { return Note(IoOp::SyncDir, F::SyncDir(d)); }
    int FileSize(FileHandle f, std::uint64_t& s) override { return Note(IoOp::Size, F::FileSize(f, s)); }
    int Rename(const std::string& a, const std::string& b) override { return Note(IoOp::Rename, F::Rename(a, b)); }
    int Unlink(const std::string& p) override { return Note(IoOp::Unlink, F::Unlink(p)); }
    int Close(FileHandle f) override {
        ++closed;  // released even when the call fails
        return Note(IoOp::Close, F::Close(f));
    }
    // Exists, Status, SetAccess, TryLock and ListFolder are not logged, as
    // the FaultyFileSystem does not count them, so that step n of the log is
    // the nth counted call.
    int MakeNamelessFile(const std::string& d, FileHandle& f) override {
        return Opened(Note(IoOp::Open, F::MakeNamelessFile(d, f)));
    }
    // Gives a name to a file that is open already, so it is noted in the class of Rename and does
    // not go through Opened: the handle was counted when MakeNamelessFile made it.
    int LinkFile(FileHandle f, const std::string& d, const std::string& pre, std::string& p) override {
        return Note(IoOp::Rename, F::LinkFile(f, d, pre, p));
    }

private:
    // Counts a handle just when the call succeeded, as a failed opening gives nothing to close.
    // Comparing opened with closed then tells whether an operation left a handle behind.
    int Opened(int result) {
        if (result == 0) ++opened;
        return result;
    }
    int Note(IoOp op, int result) {
        log.push_back(op);
        return result;
    }
};

// ---- The fixture -------------------------------------------------------------------------

// A session whose files go through a fault-injecting layer; account files in
// one folder, work files in another, so that each folder's listing says what
// an operation left behind.
class Env {
public:
    // The layers are chained by reference: the session calls faulty, faulty calls log, and log
    // calls disk. Members are built in the order of their declaration and not of this list, so
    // disk, log and faulty must stay declared in that order below.
    Env() : log(disk), faulty(log), session(prompt) {
        session.SetFileSystem(faulty);
        session.work.WorkFileDir = work.path().string();
        // A fixed today makes the results that depend on it repeatable, among them the price
        // projected to 1 June 2024 and the choice of the tax rates in force.
        session.SetToday(D(6, 1, 2024));
    }
    // The body runs before any member is destroyed, so the session still has its file layer and
    // its folders when the work file is closed and removed.
    ~Env() { DiscardWorkFile(session); }

    std::string Path(const std::string& name) const { return dir / name; }
    // The work files, without the notes beside them.
    std::vector<std::string> WorkFiles() const {
        // Leaves out names ending in ".note", so that a listing of one name means one work file,
        // whatever notes lie beside it.
        std::vector<std::string> names;
        for (const std::string& n : work.Names())
            if (!n.ends_with(".note")) names.push_back(n);
        return names;
    }
    std::vector<std::string> Files() const { return dir.Names(); }

    // A new account through the core's own operations.
    void New() { ASSERT_TRUE(NewAccount(session)); }
    // Adds the transaction as a window would and gives its slot, which the tests keep to change or
    // delete it later. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value; after a failure the caller goes on with a slot that is not valid.
    std::int16_t Add(const StoredTransaction& s) {
        Transaction t;
        // Copies the fields that both types share. The list links of the Transaction in memory are
        // not part of a stored record, and AddTransaction has to make them.
        static_cast<TransactionFields&>(t) = s;
        const std::int16_t slot = AddTransaction(session, t);
        EXPECT_GT(slot, 0);
        return slot;
    }
    // Gives a record number and not a slot: a recorded price lives in the work file and takes no
    // place in the account's Transactions.
    std::int32_t Price(DateSerial date, double price) {
        const std::int32_t r = AddRecordedPrice(session, date, Money(price));
        EXPECT_GT(r, 0);
        return r;
    }

    bool Open(const std::string& path) { return ReadAccount(session, path); }
    bool Save(const std::string& path) { return WriteAccount(session, path); }

    // Opens an image written under name; fails the test when it does not open.
    void OpenImage(const Bytes& bytes, const std::string& name = "acct.kvt") {
        // Any file of that name is replaced. The ASSERT below leaves this helper alone and not the
        // calling test, so after a failed opening the test goes on and reports further
        // differences.
        WriteFileBytes(Path(name), bytes);
        ASSERT_TRUE(Open(Path(name)));
    }

    // The in-memory date list, as slots.
    std::vector<std::int16_t> DateList() const {
        // Follows NextByDate from FirstTrans until slot 0, which is the header's and ends the
        // list. The size limit ends the walk even when damaged links form a ring; such a result is
        // too long or repeats slots, so it fails the comparison instead of hanging the test.
        std::vector<std::int16_t> slots;
        const Account& a = session.account;
        for (std::int16_t s = a.FirstTrans; s != 0 && slots.size() < a.Transactions.size();
             s = a.Transactions[static_cast<std::size_t>(s)].NextByDate)
            slots.push_back(s);
        return slots;
    }

    // Destroyed from the last to the first: the session goes before the layers and the prompt it
    // refers to, and the two folders go last, when no member can hold a file in them any more.
    TempDir dir;
    TempDir work;
    ScriptedPrompt prompt;
    PosixFileSystem disk;
    LoggingFileSystem log;
    FaultyFileSystem faulty;
    Session session;
};

// Checks that one box was shown and no second one, with its text, buttons and title. The ASSERT on
// the count protects the reads of shown[0] but leaves just this helper, so the caller continues
// with its other checks.
void ExpectOnlyMessage(const ScriptedPrompt& prompt, const std::string& text, int style = kWarn,
                       const std::string& title = kProgramTitle) {
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, text);
    EXPECT_EQ(prompt.shown[0].style, style);
    EXPECT_EQ(prompt.shown[0].title, title);
}

// The state of a session that holds no account: what ResetTransactions and
// ResetGrants leave, and no work file.
::testing::AssertionResult NoAccount(const Env& env) {
    // A default Account is the measure of an empty one. The selected grant must be 0 here, whereas
    // an opened account with no grant selected has -1, so the two states can be told apart.
    const Account empty;
    if (!SameAccount(env.session.account, empty)) return SameAccount(env.session.account, empty);
    if (env.session.selection.Grant != 0) return ::testing::AssertionFailure() << "a grant is selected";
    if (env.session.work.WorkFileOpen) return ::testing::AssertionFailure() << "a work file is open";
    if (!env.work.Names().empty()) return ::testing::AssertionFailure() << "a work file or its note was left behind";
    // The counts run from the start of the Env, and an open work file holds a handle of its own.
    // They can be equal only after the work file has been closed, which is why that is checked
    // first.
    if (env.log.opened != env.log.closed)
        return ::testing::AssertionFailure() << env.log.opened << " files opened but " << env.log.closed
                                             << " closed";
    return ::testing::AssertionSuccess();
}

// ---- The header check ----------------------------------------------------------------------

TEST(AccountIoTest, HeaderCheck) {
    // Opens means without any question. AsksPassword is a valid file whose question is cancelled
    // in this test, so the opening fails without a message.
    enum class Outcome { Opens, NotValid, AsksPassword };
    struct Row {
        std::string name;
        FixedText description;
        Outcome outcome;
    };
    // The first 12 bytes are the signature area, which "KVTRA;1.001" and its NUL fill exactly, and
    // the other 18 are the password area. A version text may run past byte 12:
    // "KVTRA;1.000000000000" has 20 characters and reaches into the password area, yet it counts
    // as text and not as a password because its NUL comes later.
    std::vector<Row> rows = {
        {"version 1.001", Field("KVTRA;1.001"), Outcome::Opens},
        {"version 1.00", Field("KVTRA;1.00"), Outcome::Opens},
        {"no version number", Field("KVTRA;"), Outcome::Opens},
        // The NUL then stands inside the 18 bytes a hash would use.
        {"long version text", Field("KVTRA;1.000000000000"), Outcome::Opens},
        {"version 1.002", Field("KVTRA;1.002"), Outcome::NotValid},
        {"version 2", Field("KVTRA;2"), Outcome::NotValid},
        {"lower-case signature", Field("kvtra;1.001"), Outcome::NotValid},
        {"signature followed by a blank", Field("KVTRA ;1.001"), Outcome::NotValid},
        {"no semicolon", Field("KVTRA 1.001"), Outcome::NotValid},
        {"no NUL", Field("KVTRA;1.001" + std::string(19, 'x')), Outcome::NotValid},
        {"NUL before the semicolon", Field(std::string_view("KVTRA\0;1.001", 12)), Outcome::NotValid},
        // Version 1.00 leaves one byte between its NUL and the 18-byte area.
        {"password byte in front of the area", Field(std::string_view("KVTRA;1.00\0x", 12)), Outcome::AsksPassword},
    };
    // Puts a single byte other than NUL at each place of the password area in turn, 0xFF at even
    // places and 0x01 at odd ones. One such byte anywhere must mean a password, so a test of the
    // first byte alone would let the other 17 rows through as unprotected.
    for (int i = 0; i < static_cast<int>(kPasswordAreaSize); ++i) {
        FixedText d = Field("KVTRA;1.001");
        d.bytes()[kSignatureAreaSize + static_cast<std::size_t>(i)] = (i % 2) ? '\x01' : '\xFF';
        rows.push_back({"password byte " + std::to_string(i), d, Outcome::AsksPassword});
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Env env;
        FileImage f;
        f.header.Description = row.description;
        f.records = {Rec(TransKind::Tax, D(1, 1, 2020))};
        const Bytes bytes = f.Encode();
        WriteFileBytes(env.Path("acct.kvt"), bytes);
        // The second argument cancels the question. A row that should open gets no answer queued,
        // and its checks below require that neither a box nor a question appeared.
        if (row.outcome == Outcome::AsksPassword) env.prompt.TypingPassword("", true);
        if (row.outcome == Outcome::NotValid) env.prompt.Answering(Answer::Ok);

        const bool opened = env.Open(env.Path("acct.kvt"));
        const AccountImageCheck check = ValidateAccountImage(bytes);
        // The check judges the bytes alone. A protected file is valid to it and just reported as
        // having a password, although the opening in this test fails.
        EXPECT_EQ(check.Ok(), row.outcome != Outcome::NotValid) << check.Reason;
        EXPECT_EQ(opened, row.outcome == Outcome::Opens);
        EXPECT_EQ(check.HasPassword, row.outcome == Outcome::AsksPassword);
        switch (row.outcome) {
            case Outcome::Opens:
                EXPECT_TRUE(env.prompt.shown.empty());
                EXPECT_TRUE(env.prompt.passwordCaptions.empty());
                EXPECT_EQ(env.session.account.SlotsAllocated, 1);
                EXPECT_FALSE(env.session.password.HasPassword);
                break;
            case Outcome::NotValid:
                ExpectOnlyMessage(env.prompt, kNotValid + "\r\n" + env.Path("acct.kvt"));
                EXPECT_TRUE(env.prompt.passwordCaptions.empty());
                EXPECT_TRUE(NoAccount(env));
                break;
            case Outcome::AsksPassword:
                // Cancelling the question refuses the file without a message.
                EXPECT_EQ(env.prompt.passwordCaptions, std::vector<std::string>{kCheckCaption});
                EXPECT_TRUE(env.prompt.shown.empty());
                EXPECT_TRUE(NoAccount(env));
                EXPECT_FALSE(env.session.password.HasPassword);
                break;
        }
        if (row.outcome != Outcome::Opens) {
            // A refused file gets no backup and is left as it was.
            EXPECT_EQ(env.Files(), std::vector<std::string>{"acct.kvt"});
            EXPECT_EQ(ReadFileBytes(env.Path("acct.kvt")), bytes);
        }
    }
}

// ---- Files the reader refuses -------------------------------------------------------------

TEST(AccountIoTest, DamagedFilesAreRefusedWholly) {
    struct Row {
        std::string name;
        std::function<Bytes()> make;
        std::string reason;  // a part of the reason ValidateAccountImage gives
    };
    // Gives back a maker that starts from a fresh StandardFile each time it is called, so the
    // damage of one row cannot reach the next. The change is captured by value because the maker
    // is called long after this parameter has gone.
    auto with = [](std::function<void(FileImage&)> change) {
        return [change] {
            FileImage f = StandardFile();
            change(f);
            return f.Encode();
        };
    };
    // Repeats one record with one date, which keeps the date order valid and leaves the number of
    // records as the fault. One record above the limit is enough for each of the two rows that use
    // it.
    auto manyRecords = [](std::int16_t kind, int count) {
        return [kind, count] {
            FileImage f;
            f.records.assign(static_cast<std::size_t>(count), Rec(kind, D(1, 1, 2020)));
            return f.Encode();
        };
    };
    // Most rows change one field of StandardFile. Some cases follow from its dates and numbers:
    // swapping records 4 and 5 puts June 2021 before May 2021, and grant number 3 on the second
    // grant makes the highest number 3 with two grant records. Records of one date must stand in
    // ascending order of kind, so a split dated like the grant before it is refused.
    const std::vector<Row> rows = {
        {"empty file", [] { return Bytes{}; }, "no header record"},
        {"shorter than one record", [] { Bytes b = FileImage().Encode(); b.resize(kRecordSize - 1); return b; },
         "no header record"},
        {"kind 0", with([](FileImage& f) { f.records[2].Kind = 0; }), "kind 0 is not"},
        {"kind 7", with([](FileImage& f) { f.records[2].Kind = 7; }), "kind 7 is not"},
        {"kind 16", with([](FileImage& f) { f.records[6].Kind = TransKind::Any; }), "kind 16 is not"},
        {"negative kind", with([](FileImage& f) { f.records[0].Kind = -1; }), "kind -1 is not"},
        {"NaN rate", with([](FileImage& f) { f.records[0].FedWithheld = std::nanf(""); }), "not finite"},
        {"infinite per-share fee", with([](FileImage& f) { f.records[4].BrokerPerShare = INFINITY; }),
         "not finite"},
        {"NaN split ratio", with([](FileImage& f) { f.records[6].SplitAfter = std::nanf(""); }), "not finite"},
        {"infinite date", with([](FileImage& f) { f.records[6].TransDate = kInf; }), "not finite"},
        {"NaN final date", with([](FileImage& f) { f.records[1].FinalExerciseDate = kNaN; }), "not finite"},
        {"NaN growth rate in the header", with([](FileImage& f) { f.header.InitialPercent = std::nanf(""); }),
         "header holds a number that is not finite"},
        {"date after the year 9999", with([](FileImage& f) { f.records[6].TransDate = D(1, 1, 10000); }),
         "not a day of the years 100 to 9999"},
        {"date with a time of day", with([](FileImage& f) { f.records[6].TransDate += 0.5; }),
         "not a day of the years 100 to 9999"},
        {"grant date out of range", with([](FileImage& f) { f.records[1].FinalExerciseDate = 1e12; }),
         "a date of the grant"},
        {"records out of date order", with([](FileImage& f) { std::swap(f.records[4], f.records[5]); }),
         "not in date order"},
        {"higher kind first on one date",
         with([](FileImage& f) { f.records[6].TransDate = f.records[5].TransDate; }),  // a grant, then a split
         "not in date order"},
        {"grant number 0 on a grant", with([](FileImage& f) { f.records[5].GrantNo = 0; }), "out of range"},
        {"negative grant number on an exercise", with([](FileImage& f) { f.records[3].GrantNo = -2; }),
         "out of range"},
        {"grant numbers with a gap", with([](FileImage& f) { f.records[5].GrantNo = 3; }),
         "grant 3 but only 2 grant records"},
        {"two grants with one number", with([](FileImage& f) { f.records[5].GrantNo = 1; }),
         "a second grant record for grant 1"},
        {"exercise of a grant that has no record", with([](FileImage& f) { f.records[3].GrantNo = 3; }),
         "an exercise of grant 3"},
        {"grant number on a tax record", with([](FileImage& f) { f.records[0].GrantNo = 1; }),
         "only grants and exercises"},
        {"grant number on a recorded price", with([](FileImage& f) { f.records[2].GrantNo = 2; }),
         "only grants and exercises"},
        {"more transactions than slots", manyRecords(TransKind::Tax, kMaxSlots + 1), "more transactions"},
        {"more recorded prices than an account holds", manyRecords(TransKind::Price, kMaxPriceRecords + 1),
         "more recorded prices"},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Env env;
        const Bytes bytes = row.make();
        // Three bytes that no opening would write, so that a backup made from a refused file would
        // show at once.
        const Bytes oldBackup = {1, 2, 3};
        WriteFileBytes(env.Path("acct.kvt"), bytes);
        WriteFileBytes(env.Path("acct.BAK"), oldBackup);
        env.prompt.Answering(Answer::Ok);

        const AccountImageCheck check = ValidateAccountImage(bytes);
        // The reason comes from the check alone. The box below shows the general text and the
        // path, without the reason.
        EXPECT_NE(check.Reason.find(row.reason), std::string::npos) << check.Reason;

        EXPECT_FALSE(env.Open(env.Path("acct.kvt")));
        ExpectOnlyMessage(env.prompt, kNotValid + "\r\n" + env.Path("acct.kvt"));
        EXPECT_TRUE(NoAccount(env));
        EXPECT_EQ(env.Files(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
        EXPECT_EQ(ReadFileBytes(env.Path("acct.BAK")), oldBackup);
    }
}

TEST(AccountIoTest, FileLongerThanAnyAccountIsRefusedUnread) {
    Env env;
    const std::string path = env.Path("huge.kvt");
    WriteFileBytes(path, StandardFile().Encode());
    std::filesystem::resize_file(path, kMaxAccountFileBytes + 1);  // sparse: costs no disk
    env.prompt.Answering(Answer::Ok);

    EXPECT_FALSE(env.Open(path));
    ExpectOnlyMessage(env.prompt, kNotValid + "\r\n" + path);
    // The size alone decides, before any byte is read, so a huge file does not first have to fit
    // into memory.
    EXPECT_EQ(env.faulty.Calls(IoOp::Read), 0);
    EXPECT_TRUE(NoAccount(env));

    // One record too many, all of it zeros. Such an image has no signature either, so finding this
    // reason shows that the number of records is checked before the header's contents.
    Bytes image(static_cast<std::size_t>(kMaxFileRecords + 1) * kRecordSize);
    EXPECT_NE(ValidateAccountImage(image).Reason.find("more records than an account can"), std::string::npos);
}

TEST(AccountIoTest, MissingFileIsNotCreated) {
    Env env;
    env.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(env.Open(env.Path("none.kvt")));
    // A file that cannot be opened is named by its last part after a lone carriage return. A file
    // that was read and found not valid is shown with its full path after a carriage return and
    // line feed. The two texts must not be mixed up in new tests.
    ExpectOnlyMessage(env.prompt, kNotValid + "\rnone.kvt");
    EXPECT_TRUE(env.Files().empty());
    EXPECT_TRUE(NoAccount(env));
}

// ---- What the reader does not trust: sized and numbered from the records --------------------------

TEST(AccountIoTest, CountsAndLinksComeFromTheRecords) {
    // The header change is made before Encode and the byte change after it, because Encode sets
    // the record numbers, slots and links itself and would overwrite a change made earlier. An
    // empty function leaves its stage out.
    struct Row {
        std::string name;
        std::function<void(FileImage&)> header;
        std::function<void(Bytes&)> bytes;
    };
    // Decodes one record in place, changes its two links and encodes it back over the same bytes.
    // The other fields survive, so the links are the sole difference from a sound file.
    auto links = [](Bytes& b, std::size_t recNo, std::int32_t next, std::int32_t prev) {
        StoredTransaction s = DecodeAt(b, recNo);
        s.NextRecord = next;
        s.PrevRecord = prev;
        EncodeRecord(s, std::span<std::uint8_t, kRecordSize>(b.data() + (recNo - 1) * kRecordSize, kRecordSize));
    };
    // In the cycle, record 4 names 2 as its next and record 2 names 4, so a reader that followed
    // the stored links would not come to an end. The other link row points at records 999999 and
    // -7, outside the file. The reader has to take the order from the places of the records.
    const std::vector<Row> rows = {
        {"header grant count smaller", [](FileImage& f) { f.header.GrantNo = 1; }, {}},
        {"header grant count 0", [](FileImage& f) { f.header.GrantNo = 0; }, {}},
        {"header grant count larger", [](FileImage& f) { f.header.GrantNo = 9; }, {}},
        {"header grant count negative", [](FileImage& f) { f.header.GrantNo = -5; }, {}},
        {"header record count smaller", [](FileImage& f) { f.header.Quantity = 2; }, {}},
        {"header record count huge", [](FileImage& f) { f.header.Quantity = 2'000'000'000; }, {}},
        {"header record count negative", [](FileImage& f) { f.header.Quantity = -1; }, {}},
        {"header links set", [](FileImage& f) { f.header.NextRecord = 5; f.header.PrevRecord = 1; }, {}},
        {"a cycle of links", {}, [links](Bytes& b) { links(b, 4, 2, 5); links(b, 2, 4, 4); }},
        {"links out of range", {}, [links](Bytes& b) { links(b, 3, 999999, -7); links(b, 8, 9, 0); }},
        {"record numbers and slots all wrong", {},
         [](Bytes& b) {
             // Starts at record 2 to leave the header alone, and gives every transaction the same
             // record number and slot.
             for (std::size_t r = 2; r <= b.size() / kRecordSize; ++r) {
                 StoredTransaction s = DecodeAt(b, r);
                 s.RecordNo = -1;
                 s.Slot = 32767;
                 EncodeRecord(s, std::span<std::uint8_t, kRecordSize>(b.data() + (r - 1) * kRecordSize, kRecordSize));
             }
         }},
    };

    // What a sound copy of the same records opens and saves as.
    Env reference;
    // The measure is an opened and saved copy and not the image itself, because an opening puts
    // computed values such as the current price into the header, which the next save then writes.
    reference.OpenImage(StandardFile().Encode());
    ASSERT_TRUE(reference.Save(reference.Path("saved.kvt")));
    const Bytes canonical = ReadFileBytes(reference.Path("saved.kvt"));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Env env;
        FileImage f = StandardFile();
        if (row.header) row.header(f);
        Bytes bytes = f.Encode();
        if (row.bytes) row.bytes(bytes);
        // A row is of use only when the check lets it through; a file refused here would tell
        // nothing about how the counts and links are made anew.
        ASSERT_TRUE(ValidateAccountImage(bytes).Ok()) << ValidateAccountImage(bytes).Reason;
        env.OpenImage(bytes);

        const Account& a = env.session.account;
        EXPECT_EQ(a.GrantCount(), 2);
        EXPECT_EQ(a.GrantIndex.Rows(), 2);
        EXPECT_EQ(a.Header().Quantity, 6);
        // Slot 0 holds the header and slots 1 to 6 the transactions. The recorded price is the
        // seventh record of the file but has no slot in memory.
        EXPECT_EQ(a.Transactions.size(), 7u);
        EXPECT_TRUE(GrantListsComplete(a));
        EXPECT_EQ(env.DateList(), (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_TRUE(WorkFileMatchesIndex(env.session));
        std::vector<StoredTransaction> chain;
        // Reads the records back from the work file by their links. The chain has seven entries
        // because the price belongs to it, and the numbers must run from 2 to 8 without a gap,
        // whatever the file said.
        ASSERT_TRUE(ReadStoredChain(env.session, chain));
        ASSERT_EQ(chain.size(), 7u);
        for (std::size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(chain[i].RecordNo, static_cast<std::int32_t>(i + 2));
        // The backup is the file as it was.
        EXPECT_EQ(ReadFileBytes(env.Path("acct.BAK")), bytes);

        ASSERT_TRUE(env.Save(env.Path("saved.kvt")));
        EXPECT_EQ(ReadFileBytes(env.Path("saved.kvt")), canonical);
        EXPECT_TRUE(env.prompt.shown.empty());
    }
}

// ---- What a save writes ------------------------------------------------------------------------

TEST(AccountIoTest, ThreeTransactionsMakeAFileOf888Bytes) {
    Env env;
    env.New();
    // The grant is added before the tax record, which has an earlier date, so the saved order must
    // come from the dates. The grant carries number 0 here and is given number 1 when it is added,
    // which the exercise below already refers to.
    env.Add(Rec(TransKind::Grant, D(2,1, 2020)));
    env.Add(Rec(TransKind::Tax, D(1, 1, 2020)));
    env.Add(Rec(TransKind::Exercise, D(3, 1, 2021), 1));
    ASSERT_TRUE(env.Save(env.Path("three.kvt")));

    const Bytes bytes = ReadFileBytes(env.Path("three.kvt"));
    // Four records of 222 bytes, the header and three transactions.
    ASSERT_EQ(bytes.size(), 888u);
    struct Expected {
        std::int32_t recordNo, prev, next;
        std::int16_t kind;
    };
    const Expected expected[] = {{2, 0, 3, TransKind::Tax}, {3, 2, 4, TransKind::Grant}, {4, 3, 0, TransKind::Exercise}};
    for (const Expected& e : expected) {
        const StoredTransaction s = DecodeAt(bytes, static_cast<std::size_t>(e.recordNo));
        EXPECT_EQ(s.RecordNo, e.recordNo);
        EXPECT_EQ(s.PrevRecord, e.prev);
        EXPECT_EQ(s.NextRecord, e.next);
        EXPECT_EQ(s.Kind, e.kind);
    }
    const StoredTransaction header = DecodeAt(bytes, 1);
    // Counts the three transactions added. GrantNo below is the number of grants, here 1.
    EXPECT_EQ(header.Quantity, 3);
    EXPECT_EQ(header.GrantNo, 1);
    EXPECT_EQ(std::string(header.Description.Raw().substr(0, kSignatureAreaSize)), std::string("KVTRA;1.001\0", 12));
    EXPECT_FALSE(env.session.account.AccountChanged);
    EXPECT_TRUE(env.prompt.shown.empty());
}

TEST(AccountIoTest, SingleTransactionHasBothLinksZero) {
    Env env;
    env.New();
    env.Add(Rec(TransKind::Split, D(7, 1, 2021)));
    ASSERT_TRUE(env.Save(env.Path("one.kvt")));
    const Bytes bytes = ReadFileBytes(env.Path("one.kvt"));
    ASSERT_EQ(bytes.size(), 2 * kRecordSize);
    const StoredTransaction s = DecodeAt(bytes, 2);
    EXPECT_EQ(s.NextRecord, 0);
    EXPECT_EQ(s.PrevRecord, 0);
    EXPECT_EQ(s.RecordNo, 2);
    // The slot is counted from 1, while the record number starts at 2 behind the header.
    EXPECT_EQ(s.Slot, 1);
}

TEST(AccountIoTest, PricesAndOtherRecordsAreCountedApart) {
    Env env;
    env.New();
    env.Add(Rec(TransKind::Tax, D(1, 1, 2020)));
    env.Price(D(2, 1, 2020), 11);
    env.Add(Rec(TransKind::Grant, D(3, 1, 2020)));
    env.Price(D(4, 1, 2020), 12);
    env.Add(Rec(TransKind::Exercise, D(5, 1, 2020), 1));
    ASSERT_TRUE(env.Save(env.Path("slots.kvt")));
    const Bytes bytes = ReadFileBytes(env.Path("slots.kvt"));
    ASSERT_EQ(bytes.size(), 6 * kRecordSize);

    const std::int16_t kinds[] = {TransKind::Tax, TransKind::Price, TransKind::Grant, TransKind::Price,
                                  TransKind::Exercise};
    // Slots in the order of the file: tax 1, price 1, grant 2, price 2, exercise 3. Two records
    // may share a slot number, but not two of the same group.
    const std::int16_t slots[] = {1, 1, 2, 2, 3};
    for (std::size_t i = 0; i < 5; ++i) {
        const StoredTransaction s = DecodeAt(bytes, i + 2);
        EXPECT_EQ(s.Kind, kinds[i]) << "record " << i + 2;
        EXPECT_EQ(s.Slot, slots[i]) << "record " << i + 2;
    }

    Env reopened;
    reopened.OpenImage(bytes);
    const Account& a = reopened.session.account;
    ASSERT_EQ(reopened.DateList(), (std::vector<std::int16_t>{1, 2, 3}));
    const std::int16_t loadedKinds[] = {TransKind::Tax, TransKind::Grant, TransKind::Exercise};
    // Records 3 and 5 are the prices, so the three loaded transactions keep record numbers with
    // gaps although their slots run 1, 2, 3. Slot and record number cannot be used for each other.
    const std::int32_t loadedRecords[] = {2, 4, 6};
    for (std::int16_t slot = 1; slot <= 3; ++slot) {
        const Transaction& t = a.Transactions[static_cast<std::size_t>(slot)];
        EXPECT_EQ(t.Slot, slot);
        EXPECT_EQ(t.Kind, loadedKinds[slot - 1]);
        EXPECT_EQ(t.RecordNo, loadedRecords[slot - 1]);
    }
    EXPECT_EQ(a.TransCount, 4);  // two prices, the grant and the exercise
}

// ---- Opening: the pieces of a file ------------------------------------------------------------------

TEST(AccountIoTest, TrailingPieceIsIgnored) {
    const Bytes whole = StandardFile().Encode();
    Env clean;
    clean.OpenImage(whole);

    // The smallest piece, one in the middle and the largest that is still short of a record. One
    // more byte than the last would make another whole record, which would be read and judged.
    for (std::size_t extra : {std::size_t{1}, std::size_t{100}, kRecordSize - 1}) {
        SCOPED_TRACE(extra);
        Env env;
        Bytes bytes = whole;
        bytes.resize(whole.size() + extra, 0x5A);
        env.OpenImage(bytes);
        EXPECT_TRUE(SameAccount(env.session.account, clean.session.account));
        EXPECT_TRUE(testing::SameSelection(env.session.selection, clean.session.selection));
        EXPECT_TRUE(SameWorkState(env.session.work, clean.session.work));
        // Right after an opening the work file holds the header and records byte for byte as in
        // the account file, without the piece at the end.
        EXPECT_EQ(ReadFileBytes(env.session.work.WorkFileName), whole);
        EXPECT_EQ(ReadFileBytes(env.Path("acct.BAK")), whole);
    }
}

TEST(AccountIoTest, HeaderOnlyFileOpensEmpty) {
    Env env;
    env.OpenImage(FileImage().Encode());
    const Account& a = env.session.account;
    EXPECT_EQ(a.Transactions.size(), 1u);
    EXPECT_EQ(a.FirstTrans, 0);
    EXPECT_EQ(a.LastTrans, 0);
    EXPECT_EQ(a.SlotsAllocated, 0);
    // An open account in which no grant is selected has -1, in contrast to the 0 of a session
    // without an account.
    EXPECT_EQ(env.session.selection.Grant, -1);
    EXPECT_EQ(a.TransCount, 0);
    // A reference and not a copy, so that the check after the first added transaction sees the new
    // state.
    const WorkFileState& w = env.session.work;
    EXPECT_EQ(w.FirstRecord, 0);
    EXPECT_EQ(w.LastRecord, 0);
    EXPECT_EQ(w.CurRecordNo, 0);
    // The header takes record 1 even when nothing follows it, so the next free number is 2.
    EXPECT_EQ(w.HighRecord, 1);
    EXPECT_TRUE(WorkFileMatchesIndex(env.session));

    // The header stays at record 1 when the first transaction comes.
    env.Add(Rec(TransKind::Tax, D(1, 1, 2020)));
    EXPECT_EQ(w.FirstRecord, 2);
    ASSERT_TRUE(env.Save(env.Path("after.kvt")));
    const Bytes saved = ReadFileBytes(env.Path("after.kvt"));
    ASSERT_EQ(saved.size(), 2 * kRecordSize);
    EXPECT_TRUE(ValidateAccountImage(saved).Ok());
}

TEST(AccountIoTest, OpeningSetsTheAccountsState) {
    FileImage f;
    // The account's growth rate is kept in the header's InitialPercent, a field that holds the
    // first vesting share in a grant record. It reappears as the selection's GrowthRate.
    f.header.InitialPercent = 0.1f;
    f.records = {
        Rec(TransKind::Tax, D(1, 1, 2020)),
        // An exercise dated on its grant's date stands before the grant record.
        Rec(TransKind::Exercise, D(2, 1, 2020), 1),
        Rec(TransKind::Grant, D(2, 1, 2020), 1),
        Rec(TransKind::Grant, D(3, 1, 2020), 2),
        Rec(TransKind::Exercise, D(4, 1, 2021), 1),
        Rec(TransKind::Broker, D(5, 1, 2021)),
    };
    // The day is chosen for its distance from today: 29 February 2024 lies between, so 2 June 2023
    // to 1 June 2024 is exactly 365 days. At 10 percent the price of 20 then becomes 22.
    StoredTransaction price = Rec(TransKind::Price, D(6, 2, 2023));
    price.MarketPrice = Money(20);
    f.records.push_back(price);
    f.records.push_back(Rec(TransKind::Tax, D(1, 1, 2025)));  // after today: not in force

    Env env;
    env.OpenImage(f.Encode());
    const Account& a = env.session.account;

    // Grant 1's list: the grant record, then its exercises in date order.
    EXPECT_EQ(a.GrantIndex(1, 1), 3);
    EXPECT_EQ(a.GrantIndex(1, 2), 5);
    EXPECT_EQ(a.Transactions[3].NextInGrant, 2);
    EXPECT_EQ(a.Transactions[2].PrevInGrant, 3);
    EXPECT_EQ(a.Transactions[2].NextInGrant, 5);
    EXPECT_EQ(a.Transactions[5].PrevInGrant, 2);
    EXPECT_EQ(a.GrantIndex(2, 1), 4);
    EXPECT_EQ(a.GrantIndex(2, 2), 4);
    EXPECT_EQ(env.DateList(), (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7}));

    const Selection& selected = env.session.selection;
    EXPECT_EQ(selected.Date, D(6, 1, 2024));
    EXPECT_EQ(FormatDate(selected.Date), "06/01/2024");
    EXPECT_EQ(selected.GrowthRate, 0.1f);
    EXPECT_EQ(selected.BasePrice, Money(20));
    EXPECT_EQ(selected.BasePriceDate, D(6, 2, 2023));
    EXPECT_EQ(selected.Price, Money(22));  // one 365-day year at 10 %
    EXPECT_EQ(a.Header().MarketPrice, selected.Price);
    EXPECT_EQ(env.session.work.LatestPrice, selected.Price);
    EXPECT_EQ(selected.Grant, -1);
    EXPECT_EQ(a.CurrentGrant, 1);  // the grant of the last grant or exercise read
    // Two grants, two exercises and one recorded price. Tax and broker records are not counted
    // here, so this differs from SlotsAllocated, which is 7 for the records other than the price.
    EXPECT_EQ(a.TransCount, 5);
    EXPECT_EQ(a.SlotsAllocated, 7);
    EXPECT_EQ(a.CurrentTrans, 7);
    // The tax record of 2025 in slot 7 lies after today, so the one of 2020 gives the rates in
    // force, while CurrentTrans is still the last slot.
    EXPECT_EQ(a.CurTaxTrans, 1);
    EXPECT_EQ(a.CurBrokerTrans, 6);
    EXPECT_EQ(a.CurrentRates.FedWithheld, 0.2f);
    EXPECT_EQ(a.CurrentRates.BrokerFlat, Money(15));
    EXPECT_TRUE(selected.HasGrants);
    EXPECT_FALSE(a.AccountChanged);
    EXPECT_FALSE(env.session.password.HasPassword);

    const WorkFileState& w = env.session.work;
    EXPECT_EQ(w.FirstRecord, 2);
    // Eight records follow the header, so the last one is record 9, and it is also the highest in
    // use since no record is free.
    EXPECT_EQ(w.LastRecord, 9);
    EXPECT_EQ(w.CurRecordNo, 9);
    EXPECT_EQ(w.HighRecord, 9);
    EXPECT_EQ(w.FreeRecordHead, 0);
    EXPECT_TRUE(WorkFileMatchesIndex(env.session));
    EXPECT_TRUE(env.prompt.shown.empty());
}

TEST(AccountIoTest, LatestPricedRecordDecidesThePrice) {
    struct Row {
        std::string name;
        std::vector<StoredTransaction> records;
        Currency price;
    };
    StoredTransaction sale = Rec(TransKind::Exercise, D(3, 1, 2021), 1);
    sale.MarketPrice = Money(17.5);
    // The last record that can carry a price decides, and there is no search further back. In the
    // third row the later grant gives 0 although the sale before it had 17.5.
    const std::vector<Row> rows = {
        {"no priced record", {Rec(TransKind::Tax, D(1, 1, 2020))}, Money(0)},
        {"an exercise's sale price", {Rec(TransKind::Grant, D(2, 1, 2020), 1), sale}, Money(17.5)},
        {"a grant last counts as no price",
         {Rec(TransKind::Grant, D(2, 1, 2020), 1), sale, Rec(TransKind::Grant, D(4, 1, 2021), 2)}, Money(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileImage f;
        f.records = row.records;
        Env env;
        env.OpenImage(f.Encode());
        EXPECT_EQ(env.session.selection.Price, row.price);
    }
}

TEST(AccountIoTest, ProjectionThatFailsIsReportedAndTheAccountOpens) {
    FileImage f;
    f.header.InitialPercent = 1e30f;  // four years of it leave the float range
    f.records = {Rec(TransKind::Price, D(1, 1, 2020))};
    Env env;
    // Answers the one box about the projection. OpenImage itself requires that the opening
    // succeeds, so a refusal would fail there.
    env.prompt.Answering(Answer::Ok);
    env.OpenImage(f.Encode());
    ASSERT_EQ(env.prompt.shown.size(), 1u);
    EXPECT_EQ(env.session.selection.Price, Money(30));  // the price as recorded
    EXPECT_TRUE(env.session.work.WorkFileOpen);
}

// ---- The backup --------------------------------------------------------------------------------------

TEST(AccountIoTest, BackupPathFor) {
    // The part after the last "." of the file's name is replaced, so "acct.v2.kvt" keeps its
    // "acct.v2". A name that ends in ".BAK" gives itself, which an opening must notice before it
    // writes a backup over the file it has just read.
    const std::pair<std::string, std::string> rows[] = {
        {"/home/me/acct.kvt", "/home/me/acct.BAK"},
        {"acct.kvt", "acct.BAK"},
        {"acct", "acct.BAK"},
        {"/data.d/acct.v2.kvt", "/data.d/acct.v2.BAK"},
        {"/home/me/a.one.kvt", "/home/me/a.one.BAK"},
        {"/home/me/a.two.kvt", "/home/me/a.two.BAK"},
        {"/home/me/ACCT.BAK", "/home/me/ACCT.BAK"},
        {"/home/me/.x.kvt", "/home/me/.x.BAK"},
        // A hidden file with no other "." keeps its whole name.
        {"/home/me/.kvt", "/home/me/.kvt.BAK"},
        {"/home/me/name.", "/home/me/name.BAK"},
    };
    for (const auto& [path, backup] : rows) EXPECT_EQ(BackupPathFor(path), backup) << path;
}

TEST(AccountIoTest, BackupIsTheFilesRecordsAndReplacesAnOldOne) {
    Env env;
    Bytes bytes = StandardFile().Encode();
    // Copied before the extra byte is added, so it holds the whole records and nothing else.
    const Bytes records = bytes;
    bytes.push_back(0x42);  // a trailing piece is not part of the account
    env.OpenImage(bytes);
    EXPECT_EQ(ReadFileBytes(env.Path("acct.BAK")), records);
    EXPECT_EQ(ReadFileBytes(env.Path("acct.kvt")), bytes);
    // Closes the first work file, so that the second opening starts without one.
    DiscardWorkFile(env.session);
    // The old backup is made longer than the new one, 5000 bytes against 1776, so that writing
    // over it without cutting it off would leave a tail that the comparison shows.
    WriteFileBytes(env.Path("acct.BAK"), Bytes(5000, 0x77));
    WriteFileBytes(env.Path("acct.kvt"), records);
    env.OpenImage(records);
    EXPECT_EQ(ReadFileBytes(env.Path("acct.BAK")), records);
    EXPECT_EQ(env.Files(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
    struct stat st {};
    ASSERT_EQ(::stat(env.Path("acct.BAK").c_str(), &st), 0);
    // The backup holds the same data as the account, and no other user may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AccountIoTest, FileNamedAsItsOwnBackupIsLeftAlone) {
    Env env;
    const Bytes bytes = StandardFile().Encode();
    WriteFileBytes(env.Path("ACCT.BAK"), bytes);
    // The inode tells what the bytes cannot: a copy put in place by a rename would have the same
    // contents but another inode.
    struct stat before {};
    ASSERT_EQ(::stat(env.Path("ACCT.BAK").c_str(), &before), 0);

    ASSERT_TRUE(env.Open(env.Path("ACCT.BAK")));
    struct stat after {};
    ASSERT_EQ(::stat(env.Path("ACCT.BAK").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // never replaced
    EXPECT_EQ(ReadFileBytes(env.Path("ACCT.BAK")), bytes);
    EXPECT_EQ(env.Files(), std::vector<std::string>{"ACCT.BAK"});
    EXPECT_EQ(env.session.account.SlotsAllocated, 6);
}

const std::string kNoBackup = "The account is open, but no backup copy of the file could be made (acct.BAK).";
constexpr int kInfo = Style::Information + Style::OkOnly;

// A folder the user may not write fails where the backup's temporary file is
// made; a full disk, a device error or a failure the box does not know fail
// later. Each time the account opens, the old backup stays as it was, and the
// person is told once, in place of a disk-error box and a refusal.
TEST(AccountIoTest, BackupThatCannotBeWrittenIsSaidOnceAndTheAccountOpens) {
    struct Row {
        const char* name;
        IoOp op;
        int nth;  // counted from the start of the opening
        int err;
        bool oldBackup;
    };
    // The opening reads the account file first and makes the backup next, before the work file.
    // Open 1 is therefore the account file and Open 2 the backup's temporary file, and the first
    // Write, SyncFile and Rename belong to the backup. A change in that order would move these
    // failures to other files.
    const Row rows[] = {
        {"folder not writable, no backup yet", IoOp::Open, 2, EACCES, false},
        {"folder not writable, an old backup", IoOp::Open, 2, EACCES, true},
        {"read-only file system", IoOp::Open, 2, EROFS, true},
        {"disk full at the rename", IoOp::Rename, 1, ENOSPC, true},
        {"device error while writing", IoOp::Write, 1, EIO, true},
        {"a failure the box does not know", IoOp::SyncFile, 1, EXDEV, true},
    };
    const Bytes oldBackup(300, 0x11);
    const Bytes bytes = StandardFile().Encode();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Env env;
        if (row.oldBackup) WriteFileBytes(env.Path("acct.BAK"), oldBackup);
        WriteFileBytes(env.Path("acct.kvt"), bytes);
        // Set after the files are written, just before the opening whose calls it counts.
        env.faulty.FailCall(row.op, row.nth, row.err);
        env.prompt.Answering(Answer::Ok);

        ASSERT_TRUE(env.Open(env.Path("acct.kvt")));
        // One failure means that the backup was tried once and not again. The single queued answer
        // is then for the notice and not for a Retry or Cancel.
        EXPECT_EQ(env.faulty.Failures(), 1);
        ExpectOnlyMessage(env.prompt, kNoBackup, kInfo);
        EXPECT_EQ(env.session.account.SlotsAllocated, 6);
        EXPECT_TRUE(WorkFileMatchesIndex(env.session));
        EXPECT_EQ(ReadFileBytes(env.Path("acct.kvt")), bytes);
        if (row.oldBackup) {
            EXPECT_EQ(ReadFileBytes(env.Path("acct.BAK")), oldBackup);
            // No third name, so the temporary file of the failed backup was removed as well.
            EXPECT_EQ(env.Files(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
        } else {
            EXPECT_EQ(env.Files(), std::vector<std::string>{"acct.kvt"});
        }
    }

    // A real folder the user may not write (the superuser may write any).
    if (::geteuid() != 0) {
        Env env;
        WriteFileBytes(env.Path("acct.kvt"), bytes);
        // The folder may still be listed and its files read, so the account itself opens and just
        // the creation of the temporary file is refused.
        ASSERT_EQ(::chmod(env.dir.path().c_str(), 0555), 0);
        env.prompt.Answering(Answer::Ok);
        // The result is kept and judged after the folder's mode is back at 0755, because the
        // temporary folder can be emptied only while it may be written.
        const bool opened = env.Open(env.Path("acct.kvt"));
        ::chmod(env.dir.path().c_str(), 0755);
        EXPECT_TRUE(opened);
        ExpectOnlyMessage(env.prompt, kNoBackup, kInfo);
        EXPECT_EQ(env.Files(), std::vector<std::string>{"acct.kvt"});
    }
}

TEST(AccountIoTest, AnOpeningThatAsksForNoBackupWritesNothing) {
    Env env;
    const Bytes bytes = StandardFile().Encode();
    WriteFileBytes(env.Path("acct.kvt"), bytes);
    // Without the backup, the account's folder is read from and nothing is made in it. The work
    // file goes to its own folder as usual.
    ASSERT_TRUE(ReadAccount(env.session, env.Path("acct.kvt"), {.MakeBackup = false}));
    EXPECT_EQ(env.Files(), std::vector<std::string>{"acct.kvt"});
    // The work file's note alone is put in place.
    EXPECT_EQ(env.faulty.Calls(IoOp::Rename), 1);
    EXPECT_TRUE(env.prompt.shown.empty());
    EXPECT_EQ(env.session.account.SlotsAllocated, 6);
    EXPECT_EQ(ReadFileBytes(env.session.work.WorkFileName), bytes);
}

// "a.one.kvt" and "a.two.kvt" once shared "a.BAK": opening one replaced the
// other's backup.
TEST(AccountIoTest, AccountsThatShareAStemKeepTheirOwnBackups) {
    Env env;
    const Bytes one = StandardFile().Encode();
    FileImage f = StandardFile();
    // One record fewer makes the second image differ from the first, so a backup taken from the
    // other account would be noticed.
    f.records.pop_back();
    const Bytes two = f.Encode();
    const std::pair<std::string, std::string> files[] = {
        {"a.one.kvt", "a.one.BAK"}, {"a.two.kvt", "a.two.BAK"}, {".x.kvt", ".x.BAK"}, {".kvt", ".kvt.BAK"}};
    // The images alternate, so the two names that share the stem "a" get different contents, and
    // so do the two hidden files.
    for (std::size_t i = 0; i < std::size(files); ++i) WriteFileBytes(env.Path(files[i].first), i % 2 ? two : one);
    // All four are opened one after another in one session. Each opening takes the place of the
    // account before it, while the backups made so far must stay.
    for (const auto& [name, backup] : files) ASSERT_TRUE(env.Open(env.Path(name))) << name;
    for (std::size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(ReadFileBytes(env.Path(files[i].second)), i % 2 ? two : one) << files[i].second;
    // Four accounts and four backups, so no two names led to the same backup.
    EXPECT_EQ(env.Files().size(), 8u);
    EXPECT_TRUE(env.prompt.shown.empty());
}

// ---- What is not a regular file ------------------------------------------------------------------

// A FIFO once held the opening for ever, so each case runs in a child that
// is killed when it does not end.
TEST(AccountIoTest, WhatIsNotARegularFileIsRefusedWithItsName) {
    for (const testing::SpecialFile& special : testing::SpecialFiles()) {
        const std::string name = special.kind + ".kvt";
        SCOPED_TRACE(name);
        // The exit code tells which check failed, from 2 to 7, and the note carries the detail
        // back to the parent. In "return note = text, code" the comma operator sets the note first
        // and then returns the code. The checks cannot use the test macros here, since their
        // results would stay in the child process.
        const testing::ChildOutcome child = testing::RunInChild([&](std::string& note) {
            Env env;
            const std::string path = env.Path(name);
            if (!special.make(path)) return note = "cannot make the file", 2;
            env.prompt.Answering(Answer::Ok);
            if (env.Open(path)) return note = "opened", 3;
            if (env.prompt.shown.size() != 1) return note = std::to_string(env.prompt.shown.size()) + " messages", 4;
            if (env.prompt.shown[0].text != kNotValid + "\r" + name) return note = env.prompt.shown[0].text, 5;
            if (const auto none = NoAccount(env); !none) return note = none.message(), 6;
            if (env.Files() != std::vector<std::string>{name}) return note = "a file was made", 7;
            return 0;
        });
        EXPECT_TRUE(child.ended) << "the opening hung";
        EXPECT_EQ(child.exitCode, 0) << child.note;
    }
}

// ---- Passwords ---------------------------------------------------------------------------------------

TEST(AccountIoTest, PasswordSetOnSaveIsAskedOnOpen) {
    Env env;
    env.New();
    env.Add(Rec(TransKind::Tax, D(1, 1, 2020)));
    // Makes the next save ask for a new password. It is asked for twice, which is why two equal
    // texts are queued below.
    env.session.password.RequestPassword = true;
    env.prompt.TypingPassword("correct horse").TypingPassword("correct horse");
    ASSERT_TRUE(env.Save(env.Path("locked.kvt")));
    EXPECT_TRUE(env.session.password.HasPassword);
    const Bytes bytes = ReadFileBytes(env.Path("locked.kvt"));
    const PasswordArea area = ReadPasswordArea(DecodeAt(bytes, 1).Description);
    // The first byte of the password area names the format of what follows.
    EXPECT_EQ(area[0], kPasswordFormatArgon2id);
    EXPECT_TRUE(ValidateAccountImage(bytes).HasPassword);

    Env other;
    // Queued in the order of the dialogue: the wrong password, the box that reports it, then the
    // right one. The box needs an answer of its own between the two passwords.
    other.prompt.TypingPassword("wrong horse!").Answering(Answer::Ok).TypingPassword("correct horse");
    other.OpenImage(bytes, "locked.kvt");
    ASSERT_EQ(other.prompt.shown.size(), 1u);
    EXPECT_EQ(other.prompt.shown[0].text, "Passwords don't match.");
    EXPECT_TRUE(other.session.password.HasPassword);
    EXPECT_TRUE(other.session.password.PasswordAccepted);
    EXPECT_EQ(other.session.account.SlotsAllocated, 1);

    // Saved again without a new question, the area stays as it was.
    ASSERT_TRUE(other.Save(other.Path("again.kvt")));
    // The area is carried over from the opened file byte for byte and not made anew, so the old
    // password still opens the copy.
    EXPECT_EQ(ReadPasswordArea(DecodeAt(ReadFileBytes(other.Path("again.kvt")), 1).Description), area);
}

// A protected header: the signature area, then an area of a format no hash
// has, so that no password opens it.
FixedText LockedDescription() {
    FixedText d = Field("KVTRA;1.001");
    d.bytes()[kSignatureAreaSize] = '\x7F';
    return d;
}

TEST(AccountIoTest, ThreeWrongPasswordsKeepTheFileShut) {
    FileImage f;
    f.header.Description = LockedDescription();
    Env env;
    const Bytes bytes = f.Encode();
    WriteFileBytes(env.Path("acct.kvt"), bytes);
    // Each wrong password brings a box that needs an answer. The third box has another text and
    // ends the opening, so a fourth password is not asked for.
    env.prompt.TypingPassword("password-1").Answering(Answer::Ok)
        .TypingPassword("password-2").Answering(Answer::Ok)
        .TypingPassword("password-3").Answering(Answer::Ok);
    EXPECT_FALSE(env.Open(env.Path("acct.kvt")));
    ASSERT_EQ(env.prompt.shown.size(), 3u);
    EXPECT_EQ(env.prompt.shown[2].text, "Too many unsuccessful tries.");
    EXPECT_TRUE(NoAccount(env));
    // No backup was made, as the password comes before anything is written.
    EXPECT_EQ(env.Files(), std::vector<std::string>{"acct.kvt"});
}

// What ended an opening at the password says which refusal the person saw
// last, so that a caller needs no count of the messages shown.
TEST(AccountIoTest, APasswordNotGivenEndsAtItsOwnStep) {
    struct Row {
        const char* name;
        int wrong;  // wrong passwords typed before the end
        bool cancel;
        int followUp;
    };
    // The number of boxes equals the number of wrong passwords in each row, since a cancel shows
    // none. followUp tells the three endings apart: 0 for a cancel at once, 25 for a cancel after
    // a wrong one, 26 for too many tries.
    const Row rows[] = {
        {"cancelled at once", 0, true, 0},
        {"cancelled after a wrong one", 1, true, 25},
        {"three wrong ones", 3, false, 26},
    };
    FileImage f;
    f.header.Description = LockedDescription();
    const Bytes bytes = f.Encode();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Env env;
        WriteFileBytes(env.Path("acct.kvt"), bytes);
        for (int i = 0; i < row.wrong; ++i) env.prompt.TypingPassword("password-" + std::to_string(i)).Answering(Answer::Ok);
        if (row.cancel) env.prompt.TypingPassword("", true);
        const FileResult opened = ReadAccountResult(env.session, env.Path("acct.kvt"));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.failure().step, FileStep::Password);
        EXPECT_EQ(opened.failure().followUp, row.followUp);
        // No file operation failed, so there is no errno to report.
        EXPECT_EQ(opened.failure().errorNumber, 0);
        EXPECT_EQ(env.prompt.shown.size(), static_cast<std::size_t>(row.wrong));
        EXPECT_TRUE(NoAccount(env));
    }
}

TEST(AccountIoTest, DeletedPasswordIsEmptiedBySave) {
    // An account whose password is removed saves 18 NULs.
    Env open;
    open.OpenImage(StandardFile().Encode());
    // As after opening a protected file.
    open.session.password.HasPassword = true;
    Transaction& h = open.session.account.Header();
    // Any bytes other than NUL will do for the area of a protected file. They are put straight
    // into the header in memory, as no protected file is opened here.
    PasswordArea area;
    area.fill(0x33);
    WritePasswordArea(h.Description, area);
    // Is given just the password state and not the header, whose area still holds the bytes from
    // above. Emptying it is left to the save, and that is what this test looks at.
    PasswordRemove(open.session.password);
    ASSERT_TRUE(open.Save(open.Path("free.kvt")));
    EXPECT_FALSE(HasPasswordArea(ReadPasswordArea(DecodeAt(ReadFileBytes(open.Path("free.kvt")), 1).Description)));
}

// ---- A round trip --------------------------------------------------------------------------------------

TEST(AccountIoTest, SaveOpenSaveGivesTheSameBytes) {
    Env env;
    env.New();
    env.Add(Rec(TransKind::Tax, D(1, 1, 2020)));
    env.Add(Rec(TransKind::Grant, D(2, 1, 2020)));
    // The slots of the transactions that are changed or deleted further down are kept; the others
    // are not needed again.
    const std::int16_t secondGrant = env.Add(Rec(TransKind::Grant, D(3, 1, 2020)));
    env.Add(Rec(TransKind::Exercise, D(3, 1, 2021), 1));
    const std::int16_t later = env.Add(Rec(TransKind::Exercise, D(4, 1, 2021), 2));
    env.Add(Rec(TransKind::Broker, D(1, 1, 2021)));
    const std::int16_t gone = env.Add(Rec(TransKind::Split, D(5, 1, 2021)));
    env.Price(D(6, 1, 2021), 31);
    env.Price(D(1, 1, 2020), 12);  // same date as the tax record, after it
    env.Add(Rec(TransKind::Split, D(6, 1, 2022)));

    // A copy of the fields alone. The change goes through ModifyTransaction, which has to move the
    // transaction within the date list: from 1 April 2021 to a day before the exercise of 1 March.
    TransactionFields moved = env.session.account.Transactions[static_cast<std::size_t>(later)];
    moved.TransDate = D(2, 15, 2021);  // before grant 1's exercise
    moved.NumExercised = 7;
    ASSERT_TRUE(ModifyTransaction(env.session, later, moved));
    TransactionFields renamed = env.session.account.Transactions[static_cast<std::size_t>(secondGrant)];
    renamed.Description = "Second grant";
    ASSERT_TRUE(ModifyTransaction(env.session, secondGrant, renamed));
    ASSERT_TRUE(DeleteTransaction(env.session, gone));
    // Set in the selection, from which the save takes it into the header. The reopened account
    // must give the same rate.
    env.session.selection.GrowthRate = 0.05f;
    ASSERT_TRUE(env.session.account.AccountChanged);

    ASSERT_TRUE(env.Save(env.Path("first.kvt")));
    const Bytes first = ReadFileBytes(env.Path("first.kvt"));
    ASSERT_TRUE(ValidateAccountImage(first).Ok()) << ValidateAccountImage(first).Reason;
    // Eight transactions besides the prices were added and one was deleted, and with two prices
    // and the header that makes ten records.
    EXPECT_EQ(first.size(), 10 * kRecordSize);  // the deleted split is dropped

    Env reopened;
    reopened.OpenImage(first, "first.kvt");
    ASSERT_TRUE(reopened.Save(reopened.Path("second.kvt")));
    const Bytes secondBytes = ReadFileBytes(reopened.Path("second.kvt"));

    // Opening puts the price projected to today into the header, as the
    // format defines; every other byte is the same.
    ASSERT_EQ(secondBytes.size(), first.size());
    Bytes masked = secondBytes;
    // An offset within a record, used here as an offset within the file, which is right because
    // the header is the first record. The price takes 8 bytes.
    const std::size_t priceAt = RecordOffset::MarketPrice;
    std::copy(first.begin() + static_cast<std::ptrdiff_t>(priceAt),
              first.begin() + static_cast<std::ptrdiff_t>(priceAt + 8),
              masked.begin() + static_cast<std::ptrdiff_t>(priceAt));
    EXPECT_EQ(masked, first);
    EXPECT_EQ(DecodeAt(secondBytes, 1).MarketPrice, reopened.session.selection.Price);

    // The second file already holds the price projected to today, and today is the same in each
    // Env, so from here on a round trip changes no byte at all and nothing is masked.
    Env third;
    third.OpenImage(secondBytes, "second.kvt");
    ASSERT_TRUE(third.Save(third.Path("third.kvt")));
    EXPECT_EQ(ReadFileBytes(third.Path("third.kvt")), secondBytes);

    // The account read back is the account that was saved.
    const Account& a = env.session.account;
    const Account& b = reopened.session.account;
    const std::vector<std::int16_t> listA = env.DateList();
    const std::vector<std::int16_t> listB = reopened.DateList();
    ASSERT_EQ(listA.size(), listB.size());
    for (std::size_t i = 0; i < listA.size(); ++i) {
        TransactionFields x = a.Transactions[static_cast<std::size_t>(listA[i])];
        TransactionFields y = b.Transactions[static_cast<std::size_t>(listB[i])];
        // Slots and record numbers depend on the history of the session. The first one had a
        // deletion and a move, while the reopened one is numbered from the file, so they are set
        // to 0 before the comparison.
        x.Slot = y.Slot = 0;
        x.RecordNo = y.RecordNo = 0;
        EXPECT_TRUE(x == y) << "transaction " << i;
    }
    EXPECT_EQ(reopened.session.selection.GrowthRate, 0.05f);
    EXPECT_EQ(b.GrantCount(), 2);
    EXPECT_EQ(b.TransCount, a.TransCount);
}

// ---- Reading a whole file ------------------------------------------------------------------------------

// The opening and vestora-cli's check read a file alike; unasked, a failed
// step shows nothing, and either way the failure gives its errno for the
// caller to say.
TEST(AccountIoTest, WholeFileReadAskedOrNot) {
    const Bytes file = StandardFile().Encode();
    for (const bool ask : {true, false}) {
        SCOPED_TRACE(ask ? "asked" : "not asked");
        for (const IoOp op : {IoOp::Size, IoOp::Read}) {
            Env env;
            WriteFileBytes(env.Path("acct.kvt"), file);
            env.faulty.FailCall(op, 1, EIO);
            // Queued in both cases but used just when the reader asks. Unasked, the failure must
            // come back without a box.
            env.prompt.Answering(Answer::Cancel);
            std::vector<unsigned char> image;
            const WholeFileRead read = ReadWholeAccountFile(env.session, env.Path("acct.kvt"), image, ask);
            // Outcome names the step that failed, and the errno in Result is the one injected. A
            // caller that asked for silence has both to make its own message from.
            EXPECT_EQ(read.Outcome, op == IoOp::Size ? WholeFileRead::SizeFailed : WholeFileRead::ReadFailed);
            ASSERT_FALSE(read.Result.ok());
            EXPECT_EQ(read.Result.failure().errorNumber, EIO);
            EXPECT_EQ(env.prompt.shown.size(), ask ? 1u : 0u);
            // The reader must close the file after a failure too, not just on its way to a good
            // result.
            EXPECT_EQ(env.log.opened, env.log.closed) << "the file was left open";
        }
        Env env;
        WriteFileBytes(env.Path("acct.kvt"), file);
        std::vector<unsigned char> image;
        const WholeFileRead read = ReadWholeAccountFile(env.session, env.Path("acct.kvt"), image, ask);
        EXPECT_EQ(read.Outcome, WholeFileRead::Read);
        EXPECT_EQ(read.Size, file.size());
        EXPECT_EQ(Bytes(image.begin(), image.end()), file);
        EXPECT_TRUE(env.prompt.shown.empty());
    }
}

// ---- A save that fails -------------------------------------------------------------------------------

// An opened account with one change not yet saved.
struct ChangedAccount {
    explicit ChangedAccount(const Bytes& old) {
        env.OpenImage(old);
        env.Add(Rec(TransKind::Tax, D(8, 1, 2021)));
        // Counting starts anew here, so that step 1 is the first call of the operation under test
        // and not one of the opening or the added record. The log is emptied for the same reason,
        // since its entries are matched with those steps.
        env.faulty.Reset();
        env.log.log.clear();
        // Taken after the added record, so the copies hold the state with the change not yet
        // saved. A test that alters the session after this point must refresh the copy concerned,
        // or Unchanged reports its own preparation as a difference.
        before = env.session.account;
        selectedBefore = env.session.selection;
        password = env.session.password;
        work = env.session.work;
        workBytes = ReadFileBytes(env.session.work.WorkFileName);
    }

    ::testing::AssertionResult Unchanged() {
        // Compares the session with the copies made by the constructor, and the work file with its
        // bytes at that time. The account file is not part of it; each test compares that itself.
        if (auto same = SameAccount(env.session.account, before); !same) return same;
        if (auto same = testing::SameSelection(env.session.selection, selectedBefore); !same) return same;
        if (!(env.session.account.Header() == before.Header()))
            return ::testing::AssertionFailure() << "the header differs";
        if (env.session.password.HasPassword != password.HasPassword)
            return ::testing::AssertionFailure() << "the password state differs";
        if (auto same = SameWorkState(env.session.work, work); !same) return same;
        if (ReadFileBytes(env.session.work.WorkFileName) != workBytes)
            return ::testing::AssertionFailure() << "the work file differs";
        return ::testing::AssertionSuccess();
    }

    Env env;
    Account before;
    Selection selectedBefore;
    PasswordState password;
    WorkFileState work;
    Bytes workBytes;
};

TEST(AccountIoTest, SaveFailingAtEveryStepKeepsTheOldFile) {
    const Bytes old = StandardFile().Encode();

    // A save that goes through, to learn its steps and the file it writes.
    std::vector<IoOp> steps;
    Bytes saved;
    {
        ChangedAccount c(old);
        ASSERT_TRUE(c.env.Save(c.env.Path("acct.kvt")));
        // The log now holds the save's calls alone, so its length is the number of steps to try.
        steps = c.env.log.log;
        saved = ReadFileBytes(c.env.Path("acct.kvt"));
        // If the saved file equalled the old one, the checks below could not tell a save that went
        // through from one that did not.
        ASSERT_NE(saved, old);
    }
    // Guards the loop: with an empty log it would pass without having tried a single step.
    ASSERT_GE(steps.size(), 8u);

    struct Error {
        int err;
        const char* text;
    };
    const Error errors[] = {{ENOSPC, "Disk is full. Continue?"}, {EIO, "Internal disk error."}};
    for (const Error& error : errors) {
        for (std::size_t n = 1; n <= steps.size(); ++n) {
            const IoOp op = steps[n - 1];
            SCOPED_TRACE(std::string(error.text) + " at step " + std::to_string(n) + " (" + OpName(op) + ")");

            // Cancel: nothing is lost and nothing is left.
            {
                ChangedAccount c(old);
                // FailStep counts the calls of all classes together, while FailCall counts within
                // one class. Each pass uses a new account, so the earlier steps run as they did
                // when the log was taken.
                c.env.faulty.FailStep(static_cast<int>(n), error.err);
                c.env.prompt.Answering(Answer::Cancel);
                EXPECT_FALSE(c.env.Save(c.env.Path("acct.kvt")));
                // Both errors are known to the box, which offers Retry and Cancel under the title
                // for disk errors.
                ExpectOnlyMessage(c.env.prompt, error.text, kRetryCancel, kDiskErrorsTitle);
                EXPECT_EQ(c.env.Files(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
                if (op == IoOp::SyncDir) {
                    // The rename is done: the file is the complete new one,
                    // but not known to be on the disk, so it stays unsaved.
                    EXPECT_EQ(ReadFileBytes(c.env.Path("acct.kvt")), saved);
                } else {
                    EXPECT_EQ(ReadFileBytes(c.env.Path("acct.kvt")), old);
                }
                EXPECT_TRUE(c.Unchanged());
                EXPECT_TRUE(c.env.session.account.AccountChanged);
            }
            // Retry: the save goes through.
            {
                // Just the one step fails, so the second attempt goes through after a single box.
                // The file must equal that of an undisturbed save, and the first attempt must
                // leave no temporary file.
                ChangedAccount c(old);
                c.env.faulty.FailStep(static_cast<int>(n), error.err);
                c.env.prompt.Answering(Answer::Retry);
                EXPECT_TRUE(c.env.Save(c.env.Path("acct.kvt")));
                EXPECT_EQ(c.env.prompt.shown.size(), 1u);
                EXPECT_EQ(ReadFileBytes(c.env.Path("acct.kvt")), saved);
                EXPECT_EQ(c.env.Files(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
                EXPECT_FALSE(c.env.session.account.AccountChanged);
                EXPECT_TRUE(WorkFileMatchesIndex(c.env.session));
            }
        }
    }

    // A failure the box does not know ends the save with a message.
    {
        ChangedAccount c(old);
        // The rename is the step that puts the new file in place, so a failure there is the last
        // moment at which the old file is still untouched.
        c.env.faulty.FailCall(IoOp::Rename, 1, EXDEV);
        c.env.prompt.Answering(Answer::Ok);
        EXPECT_FALSE(c.env.Save(c.env.Path("acct.kvt")));
        ExpectOnlyMessage(c.env.prompt, kNotValid + "\racct.kvt");
        EXPECT_EQ(ReadFileBytes(c.env.Path("acct.kvt")), old);
        EXPECT_TRUE(c.Unchanged());
    }
}

TEST(AccountIoTest, PasswordSetDuringAFailedSaveIsAskedAgain) {
    ChangedAccount c(StandardFile().Encode());
    c.env.session.password.RequestPassword = true;
    // The copy is refreshed because the request was set after the constructor took it.
    c.password = c.env.session.password;
    // Two entries of the new password, then the Cancel for the disk error. The password is asked
    // for before the rename fails, so the session has taken it in by then and must give it up
    // again.
    c.env.prompt.TypingPassword("new password").TypingPassword("new password").Answering(Answer::Cancel);
    c.env.faulty.FailCall(IoOp::Rename, 1, EIO);
    EXPECT_FALSE(c.env.Save(c.env.Path("acct.kvt")));
    EXPECT_TRUE(c.Unchanged());
    EXPECT_FALSE(c.env.session.password.HasPassword);

    c.env.prompt.TypingPassword("other password").TypingPassword("other password");
    EXPECT_TRUE(c.env.Save(c.env.Path("acct.kvt")));
    // Two entries for each of the two saves: the request outlived the failed one.
    EXPECT_EQ(c.env.prompt.passwordCaptions.size(), 4u);
    EXPECT_TRUE(c.env.session.password.HasPassword);
}

TEST(AccountIoTest, SaveIntoAMissingFolderShowsWhy) {
    ChangedAccount c(StandardFile().Encode());
    c.env.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(c.env.Save(c.env.Path("no such folder/acct.kvt")));
    // This box has just an OK button, as opposed to the Retry and Cancel of a disk error, but the
    // same title.
    ExpectOnlyMessage(c.env.prompt, "That path doesn't exist.", kWarn, kDiskErrorsTitle);
    EXPECT_TRUE(c.Unchanged());
}

TEST(AccountIoTest, AccountTheReaderWouldRefuseIsNotSaved) {
    const Bytes old = StandardFile().Encode();
    ChangedAccount c(old);
    // A date no window lets through, and no add or change either: written
    // into the work file beneath them, so that the check has something to find.
    const std::int16_t slot = c.env.Add(Rec(TransKind::Split, D(1, 1, 9999)));
    // Added with the year 9999, the split is the last in date order and stays the last with the
    // year 12000. The order remains right and the date's range is the one thing wrong. Memory and
    // work file are both changed, so that they still agree with each other.
    Transaction& split = c.env.session.account.Transactions[static_cast<std::size_t>(slot)];
    split.TransDate = D(1, 1, 12000);
    ASSERT_TRUE(RewriteRecord(c.env.session, split.RecordNo, slot));
    // The changes above are part of the preparation, so the copies are taken again; otherwise
    // Unchanged would report them.
    c.before = c.env.session.account;
    c.work = c.env.session.work;
    c.workBytes = ReadFileBytes(c.env.session.work.WorkFileName);
    c.env.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(c.env.Save(c.env.Path("acct.kvt")));
    ASSERT_EQ(c.env.prompt.shown.size(), 1u);
    // A result of 0 means that the text begins with these words. What follows is the reason, which
    // is left open here.
    EXPECT_EQ(c.env.prompt.shown[0].text.rfind("Unknown error. Save your work.\r\nThe account cannot be saved: ", 0), 0u)
        << c.env.prompt.shown[0].text;
    EXPECT_EQ(ReadFileBytes(c.env.Path("acct.kvt")), old);
    EXPECT_TRUE(c.Unchanged());
}

TEST(AccountIoTest, SaveWithoutAnAccountIsRefused) {
    Env env;
    env.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(env.Save(env.Path("acct.kvt")));
    ExpectOnlyMessage(env.prompt, "Unknown error. Save your work.\r\nNo account is open.");
    EXPECT_TRUE(env.Files().empty());
}

// ---- An open that fails -------------------------------------------------------------------------------

TEST(AccountIoTest, OpenFailingAtEveryStepLeavesNoAccount) {
    const Bytes bytes = StandardFile().Encode();
    const Bytes oldBackup(50, 0x42);
    std::vector<IoOp> steps;
    std::size_t withoutBackup = 0;
    {
        Env env;
        WriteFileBytes(env.Path("acct.BAK"), oldBackup);
        env.OpenImage(bytes);
        steps = env.log.log;
    }
    {
        Env env;
        WriteFileBytes(env.Path("acct.kvt"), bytes);
        // The same opening without its backup, to learn how many steps the backup takes. What is
        // left when this number is taken from the full one belongs to the backup.
        ASSERT_TRUE(ReadAccount(env.session, env.Path("acct.kvt"), {.MakeBackup = false}));
        withoutBackup = env.log.log.size();
    }
    // The account file is opened, measured, read and closed before anything
    // else; the backup's steps follow.
    ASSERT_GE(steps.size(), 4u);
    ASSERT_EQ(steps[3], IoOp::Close);
    ASSERT_GT(steps.size(), withoutBackup);
    const std::size_t firstBackupStep = 5;
    // The backup's steps come directly after the first four. If a full opening had 20 steps and
    // one without a backup 12, the backup would have 8, from step 5 to step 4 + 20 - 12 = 12.
    const std::size_t lastBackupStep = 4 + steps.size() - withoutBackup;

    for (std::size_t n = 1; n <= steps.size(); ++n) {
        const IoOp op = steps[n - 1];
        SCOPED_TRACE("step " + std::to_string(n) + " (" + OpName(op) + ")");
        Env env;
        WriteFileBytes(env.Path("acct.BAK"), oldBackup);
        WriteFileBytes(env.Path("acct.kvt"), bytes);
        env.faulty.FailStep(static_cast<int>(n), EIO);
        // Enough answers for an opening that shows more than one box. The checks look at the first
        // box, or require a single one where the backup failed.
        for (int i = 0; i < 3; ++i) env.prompt.Answering(Answer::Cancel);

        const bool opened = env.Open(env.Path("acct.kvt"));
        EXPECT_EQ(ReadFileBytes(env.Path("acct.kvt")), bytes);
        EXPECT_EQ(env.Files(), (std::vector<std::string>{"acct.BAK", "acct.kvt"}));
        const Bytes backup = ReadFileBytes(env.Path("acct.BAK"));
        // Depending on the step, the backup is still the old one or already the new one, but it
        // must be one of them as a whole and not a mixture or a part.
        EXPECT_TRUE(backup == oldBackup || backup == bytes);
        if (n == 4) {
            // Closing a file that was only read loses nothing.
            EXPECT_TRUE(opened);
            EXPECT_TRUE(env.prompt.shown.empty());
            continue;
        }
        if (n >= firstBackupStep && n <= lastBackupStep) {
            // A backup that fails never stops the opening.
            EXPECT_TRUE(opened);
            ExpectOnlyMessage(env.prompt, kNoBackup, kInfo);
            EXPECT_TRUE(WorkFileMatchesIndex(env.session));
            continue;
        }
        EXPECT_FALSE(opened);
        ASSERT_FALSE(env.prompt.shown.empty());
        EXPECT_EQ(env.prompt.shown[0].text, "Internal disk error.");
        EXPECT_TRUE(NoAccount(env));
    }
}

// ---- The account open before an opening ------------------------------------------------------

// What a session holds, to be compared after an operation that must leave it
// as it was.
struct SessionSnapshot {
    // Takes copies of the session's parts, the list of work files and the bytes of the open work
    // file. Without an open work file the bytes stay empty, and Same leaves out both checks that
    // need one.
    explicit SessionSnapshot(Env& env)
        : account(env.session.account), selection(env.session.selection), password(env.session.password),
          work(env.session.work),
          workFiles(env.WorkFiles()) {
        if (work.WorkFileOpen) workBytes = ReadFileBytes(work.WorkFileName);
    }

    ::testing::AssertionResult Same(Env& env) const {
        if (auto same = SameAccount(env.session.account, account); !same) return same;
        if (auto same = testing::SameSelection(env.session.selection, selection); !same) return same;
        if (!(env.session.account.Header() == account.Header()))
            return ::testing::AssertionFailure() << "the header differs";
        if (env.session.password.HasPassword != password.HasPassword ||
            env.session.password.PasswordAccepted != password.PasswordAccepted)
            return ::testing::AssertionFailure() << "the password state differs";
        if (auto same = SameWorkState(env.session.work, work); !same) return same;
        // The name is compared besides the contents, because a new work file with equal bytes
        // would still mean that the previous one was replaced.
        if (env.session.work.WorkFileName != work.WorkFileName)
            return ::testing::AssertionFailure() << "another work file";
        if (env.WorkFiles() != workFiles) return ::testing::AssertionFailure() << "the work files' folder differs";
        if (work.WorkFileOpen && ReadFileBytes(work.WorkFileName) != workBytes)
            return ::testing::AssertionFailure() << "the work file differs";
        // Checks the session against itself and not against the copy: the work file must still fit
        // the index in memory.
        if (work.WorkFileOpen && !WorkFileMatchesIndex(env.session))
            return ::testing::AssertionFailure() << "the work file and its index disagree";
        return ::testing::AssertionSuccess();
    }

    Account account;
    Selection selection;
    PasswordState password;
    WorkFileState work;
    std::vector<std::string> workFiles;
    Bytes workBytes;
};

// An opening that fails from its work file on, with an account already open,
// used to leave no account at all; now the account open before stays, with
// its own work file.
TEST(AccountIoTest, OpeningThatFailsKeepsTheAccountOpenBefore) {
    const Bytes first = StandardFile().Encode();
    FileImage f = StandardFile();
    f.records.pop_back();
    const Bytes second = f.Encode();
    int steps = 0;
    {
        Env env;
        env.OpenImage(first, "first.kvt");
        WriteFileBytes(env.Path("second.kvt"), second);
        // Leaves the first opening out of the count, so the steps are those of the second opening
        // alone.
        env.faulty.Reset();
        ASSERT_TRUE(ReadAccount(env.session, env.Path("second.kvt"), {.MakeBackup = false}));
        steps = env.faulty.Steps();
        EXPECT_EQ(env.WorkFiles().size(), 1u);  // the first account's work file went
        const std::vector<IoOp>& log = env.log.log;
        ASSERT_GE(log.size(), 2u);
        // The previous work file loses its name before its handle is closed. These two calls are
        // the end of the opening, which the limit of the loop below depends on.
        EXPECT_EQ(log[log.size() - 2], IoOp::Unlink);
        EXPECT_EQ(log.back(), IoOp::Close);
    }
    // The file is read and closed in the first four steps, and the last three
    // remove the previous work file and its note once the new account is in
    // place; the failures that matter here come between.
    for (int n = 5; n <= steps - 3; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        Env env;
        env.OpenImage(first, "first.kvt");
        // A change that is not saved, which would be lost for good if the failed opening let go of
        // the first account.
        env.Add(Rec(TransKind::Tax, D(8, 1, 2021)));
        WriteFileBytes(env.Path("second.kvt"), second);
        const SessionSnapshot before(env);
        // Comes after the preparation, so step n counts from the start of the second opening as it
        // did in the run above.
        env.faulty.Reset();
        env.faulty.FailStep(n, EIO);
        for (int i = 0; i < 3; ++i) env.prompt.Answering(Answer::Cancel);
        EXPECT_FALSE(ReadAccount(env.session, env.Path("second.kvt"), {.MakeBackup = false}));
        EXPECT_TRUE(before.Same(env));
        EXPECT_TRUE(env.session.account.AccountChanged);
    }
}

// ---- Memory that runs out ---------------------------------------------------------------------

// std::bad_alloc at any call of the file layer, with no account open or with
// one: the exception comes out and the session is as it was.
TEST(AccountIoTest, OpeningThatRunsOutOfMemoryLeavesTheSessionAsItWas) {
    const Bytes first = StandardFile().Encode();
    FileImage f = StandardFile();
    f.records.pop_back();
    // With its last split gone, the file has five transactions besides the price. The slots
    // counted after a good opening are the same five.
    f.header.Quantity = 5;
    const Bytes second = f.Encode();
    for (const bool accountOpen : {false, true}) {
        SCOPED_TRACE(accountOpen ? "an account open" : "no account open");
        // Brings each Env to the same starting point and ends with a Reset, so that step numbers
        // learnt in one Env hold in the next.
        auto prepare = [&](Env& env) {
            if (accountOpen) {
                env.OpenImage(first, "first.kvt");
                env.Add(Rec(TransKind::Tax, D(8, 1, 2021)));
            }
            WriteFileBytes(env.Path("second.kvt"), second);
            env.faulty.Reset();
        };
        int steps = 0;
        int backupSteps = 0;
        {
            Env env;
            prepare(env);
            ASSERT_TRUE(ReadAccount(env.session, env.Path("second.kvt"), {.MakeBackup = false}));
            // Holds the steps without a backup as a negative number until the full count is added
            // below. With 12 and 20 steps that gives -12 + 20 = 8 for the backup.
            backupSteps = -env.faulty.Steps();
        }
        {
            Env env;
            prepare(env);
            ASSERT_TRUE(env.Open(env.Path("second.kvt")));
            steps = env.faulty.Steps();
            backupSteps += steps;
        }
        for (int n = 1; n <= steps; ++n) {
            SCOPED_TRACE("step " + std::to_string(n));
            Env env;
            prepare(env);
            const SessionSnapshot before(env);
            // The counts so far are kept, because with an account open its files were counted as
            // well. The differences below then concern this opening alone.
            const int opened = env.log.opened;
            const int closed = env.log.closed;
            env.faulty.ThrowStep(n);
            bool threw = false;
            try {
                (void)env.Open(env.Path("second.kvt"));
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            EXPECT_TRUE(env.prompt.shown.empty());
            EXPECT_EQ(ReadFileBytes(env.Path("second.kvt")), second);
            // Holds just with an account open. Without one there is no previous work file to
            // close, so the last step is an ordinary one and must let the exception out.
            if (accountOpen && n == steps) {
                // The previous work file's handle is closed once the new
                // account is in place; a Close releases it even when it
                // fails, so the opening is complete.
                EXPECT_FALSE(threw);
                EXPECT_EQ(env.session.account.SlotsAllocated, 5);
                // The new work file stays open, the previous one is closed.
                EXPECT_EQ(env.log.opened - opened, env.log.closed - closed);
                EXPECT_EQ(env.WorkFiles().size(), 1u);
                continue;
            }
            EXPECT_TRUE(threw);
            EXPECT_TRUE(before.Same(env));
            // The backup's own temporary file is the replacing routine's to
            // remove; the opening's files are all closed.
            if (n < 5 || n > 4 + backupSteps) {
                EXPECT_EQ(env.log.opened - opened, env.log.closed - closed) << "a file was left open";
            }

            // The session goes on: the same file opens at the next try.
            env.faulty.Reset();
            ASSERT_TRUE(env.Open(env.Path("second.kvt")));
            EXPECT_EQ(env.session.account.SlotsAllocated, 5);
            EXPECT_EQ(env.WorkFiles().size(), 1u);
        }
    }
}

// A save takes its header from memory and leaves the work file alone; the
// note written after it puts the saved header at record 1, so that changes
// recovered from the work file carry it (a password set in this save among
// them).
TEST(AccountIoTest, SaveLeavesTheWorkFileAndTheNoteBringsItsHeader) {
    const Bytes old = StandardFile().Encode();
    ChangedAccount c(old);
    // Changed after the work file was written, so the saved header and the one in the work file
    // differ until the note is rewritten.
    c.env.session.selection.GrowthRate = 0.25f;
    const std::string path = c.env.Path("acct.kvt");
    ASSERT_TRUE(c.env.Save(path));
    EXPECT_EQ(ReadFileBytes(c.env.session.work.WorkFileName), c.workBytes);
    EXPECT_TRUE(WorkFileMatchesIndex(c.env.session));

    const Bytes saved = ReadFileBytes(path);
    ASSERT_TRUE(RewriteWorkNote(c.env.session, path));
    StoredTransaction header;
    ASSERT_TRUE(ReadRecord(c.env.session, 1, header));
    // Both headers are encoded again and compared as bytes, which covers every stored field and
    // not just the rate checked below.
    EXPECT_TRUE(EncodeRecord(header) == EncodeRecord(DecodeAt(saved, 1)));
    EXPECT_EQ(header.InitialPercent, 0.25f);
    EXPECT_TRUE(WorkFileMatchesIndex(c.env.session));
}

TEST(AccountIoTest, SaveThatRunsOutOfMemoryLeavesTheWorkFileAlone) {
    const Bytes old = StandardFile().Encode();
    int steps = 0;
    int writes = 0;
    Bytes saved;
    {
        ChangedAccount c(old);
        ASSERT_TRUE(c.env.Save(c.env.Path("acct.kvt")));
        steps = c.env.faulty.Steps();
        // The number of writes in a good save, used at the end to catch any write beyond it.
        writes = c.env.faulty.Calls(IoOp::Write);
        saved = ReadFileBytes(c.env.Path("acct.kvt"));
    }
    // The header written before the compaction differs from the one in the
    // work file, so that a header left behind shows.
    {
        ChangedAccount c(old);
        StoredTransaction header;
        ASSERT_TRUE(ReadRecord(c.env.session, 1, header));
        // The saved header counts seven transactions, the six of the opened file and the added tax
        // record, while record 1 of the work file has not been told of the seventh.
        EXPECT_NE(DecodeAt(saved, 1).Quantity, header.Quantity);
    }
    for (int n = 1; n <= steps; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        ChangedAccount c(old);
        c.env.faulty.ThrowStep(n);
        bool threw = false;
        try {
            (void)c.env.Save(c.env.Path("acct.kvt"));
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
        EXPECT_TRUE(c.Unchanged());
        EXPECT_TRUE(c.env.session.account.AccountChanged);
        EXPECT_TRUE(WorkFileMatchesIndex(c.env.session));
        // At the last step the rename has been made already, so the new file may be in place
        // although the exception came out and the account still counts as changed.
        const Bytes now = ReadFileBytes(c.env.Path("acct.kvt"));
        // Only the folder's sync comes after the rename.
        EXPECT_TRUE(now == old || (n == steps && now == saved));
        EXPECT_TRUE(c.env.prompt.shown.empty());
    }

    // A save that fails writes nothing after its failure: the work file never
    // held the new header, so nothing is put back, and memory that would run
    // out at the next write is never asked for.
    ChangedAccount c(old);
    c.env.faulty.FailCall(IoOp::Rename, 1, EIO);
    // Set one write beyond those of a good save, so a write after the failed rename would throw
    // and end the test. That the save just returns false shows that none was made.
    c.env.faulty.ThrowCall(IoOp::Write, writes + 1);
    c.env.prompt.Answering(Answer::Cancel);
    EXPECT_FALSE(c.env.Save(c.env.Path("acct.kvt")));
    EXPECT_EQ(c.env.faulty.Failures(), 1);
    EXPECT_TRUE(c.Unchanged());
    EXPECT_EQ(ReadFileBytes(c.env.Path("acct.kvt")), old);
}

}  // namespace
}  // namespace vestora
