/*
 * Tests the file layer against real temporary folders. The first group replaces a file through
 * SafeReplaceFile while a fault layer fails chosen calls; each failure goes through the session's
 * retry object to a scripted prompt, whose answer repeats the step or ends the save. The second
 * group calls PosixFileSystem directly, and cases that could block for ever run in a child process
 * with a time limit. The request to stop is one flag for the whole process, so a test that sets it
 * here must clear it or leave it behind in a child. The last test checks the exceptions of the
 * fault layer itself.
 */
#include "storage/file_layer.h"

#include "storage/disk_errors.h"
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
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vestora {
namespace {

using testing::Bytes;
using testing::OpName;
using testing::ReadFileBytes;
using testing::ScriptedPrompt;
using testing::TempDir;
using testing::WriteFileBytes;

// Gives the same bytes for the same size and seed, so contents can be compared without being
// stored. With seed 7 the bytes run 7, 38, 69, and at i = 8 the sum 255 wraps to 4. The sequence
// repeats every 251 bytes, which does not divide a block size such as 4096, so a block written at
// the wrong place would show.
Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed) % 251);
    return bytes;
}

// The old file is small, the new one spans several writes, so a failure can
// come in the middle of the new file.
const Bytes kOld = Pattern(999, 7);
const Bytes kNew = Pattern(150'000, 3);

// The styles expected of the boxes: 53 where the failed step can be retried, 48 where the error
// can only be acknowledged.
constexpr int kRetryCancel = 53;
constexpr int kOk = 48;

// Fails the save at step 1, then at step 2 and so on, each time from a fresh start, until a run
// finishes without meeting its fault. The number of steps is thus found by the test and need not
// be kept in line with the implementation.
TEST(SafeReplaceFileTest, FailureAtEveryStepKeepsTheOldFile) {
    struct Row {
        int err;
        std::optional<Answer> answer;  // none: the error has no box
        const char* text;
        int style;
        // The disk-error number expected in the failure, whether or not a box exists for it.
        int number;
    };
    const Row rows[] = {
        {ENOSPC, Answer::Cancel, "Disk is full. Continue?", kRetryCancel, 61},
        {EIO, Answer::Cancel, "Internal disk error.", kRetryCancel, 57},
        // OK only acknowledges: the save must end, not go round for ever.
        {EACCES, Answer::Ok, "Can't open your file for that type of access.", kOk, 54},
        {EMFILE, std::nullopt, "", 0, 67},
    };
    for (const Row& row : rows) {
        // Gathers the kinds of call that were really failed, so that the check after the loop can
        // prove none was left out.
        std::set<IoOp> failedOps;
        int step = 1;
        for (;; ++step) {
            // A new folder for each step, so that a leftover from an earlier run cannot upset the
            // check of the names.
            TempDir dir;
            const std::string path = dir / "acct.kvt";
            WriteFileBytes(path, kOld);
            PosixFileSystem disk;
            FaultyFileSystem faulty(disk);
            // Counts calls of all kinds together, unlike FailCall, which counts the calls of one
            // kind.
            faulty.FailStep(step, row.err);
            ScriptedPrompt prompt;
            if (row.answer) prompt.Answering(*row.answer);
            Session session(prompt);

            int number = -1;
            // The temporary SessionFiles lives until the end of this full expression, so what
            // retry() gives stays usable for the whole call. It must not be kept for a later
            // statement unless the SessionFiles is kept too.
            const FileResult result = SafeReplaceFile(SessionFiles(session).retry(), faulty, path, kNew);
            const bool saved = result.ok();
            number = saved ? 0 : result.failure().message;
            if (faulty.Failures() == 0) {
                // Past the last step: the run with no fault.
                EXPECT_TRUE(saved);
                EXPECT_EQ(number, 0);
                EXPECT_TRUE(ReadFileBytes(path) == kNew);
                EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
                EXPECT_TRUE(prompt.shown.empty());
                break;
            }
            // The first failure is the injected one, so its kind tells how far the save had come.
            const std::optional<IoOp> op = faulty.FirstFailedOp();
            SCOPED_TRACE(::testing::Message() << "errno " << row.err << ", step " << step << " ("
                                              << OpName(op) << ")");
            failedOps.insert(*op);
            EXPECT_FALSE(saved);
            EXPECT_EQ(number, row.number);
            // Only a failure to sync the folder comes after the rename.
            EXPECT_TRUE(ReadFileBytes(path) == (op == IoOp::SyncDir ? kNew : kOld));
            // Whatever step failed, no temporary file may stay beside the account file.
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
            if (row.answer) {
                // One box and one queued answer: both Cancel and OK must end the save without a
                // second question.
                ASSERT_EQ(prompt.shown.size(), 1u);
                EXPECT_EQ(prompt.shown[0].text, row.text);
                EXPECT_EQ(prompt.shown[0].style, row.style);
                EXPECT_EQ(prompt.shown[0].title, "Disk Errors");
            } else {
                EXPECT_TRUE(prompt.shown.empty());
            }
            // The loop ends only with a run that meets no fault. If the save repeated a step
            // without end as the fault moved on, this limit would stop the test.
            ASSERT_LT(step, 100) << "the save never ends";
        }
        const std::set<IoOp> everyStep = {IoOp::Open,     IoOp::Write, IoOp::Flush, IoOp::SyncFile,
                                          IoOp::Close,    IoOp::Rename, IoOp::SyncDir};
        EXPECT_EQ(failedOps, everyStep) << "errno " << row.err;
        // The loop stops one past the last step. If the six other kinds happen once each, w writes
        // stop it at 7 + w, so a value above 9 means at least 3 writes.
        EXPECT_GT(step, 9) << "the new file should take more than one write";
    }
}

// Tells from the number of writes how far back a retry goes: to the failed call alone, or to the
// start of the file's contents.
TEST(SafeReplaceFileTest, RetryRepeatsTheFailedStep) {
    // The writes of a save with no fault, to tell which failures write the
    // file over again.
    int cleanWrites = 0;
    {
        TempDir dir;
        PosixFileSystem disk;
        FaultyFileSystem counting(disk);
        ScriptedPrompt prompt;
        Session session(prompt);
        ASSERT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), counting, dir / "acct.kvt", kNew).ok());
        cleanWrites = counting.Calls(IoOp::Write);
        // The row that fails the second write needs a save of at least two.
        ASSERT_GT(cleanWrites, 1);
    }

    struct Row {
        const char* name;
        IoOp op;
        // Which call of this kind fails first, counted from 1.
        int nth;
        int err;
        // How many calls in a row fail from there on; each one uses up an answer.
        int times;
        std::vector<Answer> answers;
        bool saved;
        int writes;  // writes made, the failed ones included
    };
    // Suppose a clean save takes 3 writes. A failed write is repeated alone, which makes 4 in all,
    // while a failed sync or close writes the contents again, which makes 6. A failed rename or
    // folder sync writes nothing more and stays at 3. In the last row both attempts at the first
    // write fail, so the count is 2 whatever the size.
    const std::vector<Row> rows = {
        {"device gone at create", IoOp::Open, 1, ENXIO, 1, {Answer::Retry}, true, cleanWrites},
        {"disk full mid-file", IoOp::Write, 2, ENOSPC, 1, {Answer::Retry}, true, cleanWrites + 1},
        {"disk full twice", IoOp::Write, 1, ENOSPC, 2, {Answer::Retry, Answer::Retry}, true,
         cleanWrites + 2},
        {"flush", IoOp::Flush, 1, EIO, 1, {Answer::Retry}, true, cleanWrites},
        // After a failed sync the unwritten data may be gone: it is written again.
        {"sync file", IoOp::SyncFile, 1, EIO, 1, {Answer::Retry}, true, 2 * cleanWrites},
        {"close", IoOp::Close, 1, EIO, 1, {Answer::Retry}, true, 2 * cleanWrites},
        {"rename", IoOp::Rename, 1, EIO, 1, {Answer::Retry}, true, cleanWrites},
        {"sync folder", IoOp::SyncDir, 1, EIO, 1, {Answer::Retry}, true, cleanWrites},
        {"retry, then cancel", IoOp::Write, 1, ENOSPC, 2, {Answer::Retry, Answer::Cancel}, false,
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / "acct.kvt";
        WriteFileBytes(path, kOld);
        PosixFileSystem disk;
        FaultyFileSystem faulty(disk);
        faulty.FailCall(row.op, row.nth, row.err, row.times);
        ScriptedPrompt prompt;
        for (Answer a : row.answers) prompt.Answering(a);
        Session session(prompt);

        EXPECT_EQ(SafeReplaceFile(SessionFiles(session).retry(), faulty, path, kNew).ok(), row.saved);
        // Each planned fault must have been met, or the row would pass without testing its retry.
        EXPECT_EQ(faulty.Failures(), row.times);
        EXPECT_EQ(prompt.shown.size(), row.answers.size());
        // No answer may be left over, which would mean that a question was not asked.
        EXPECT_TRUE(prompt.ScriptDone());
        // A save that was given up leaves the old contents, because the new ones only take the
        // name at the rename.
        EXPECT_TRUE(ReadFileBytes(path) == (row.saved ? kNew : kOld));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
        EXPECT_EQ(faulty.Calls(IoOp::Write), row.writes);
    }
}

TEST(SafeReplaceFileTest, RealDiskFailuresAndANewFile) {
    TempDir dir;
    PosixFileSystem disk;

    {  // A name not yet taken: the file is created, private to the user.
        ScriptedPrompt prompt;
        Session session(prompt);
        const std::string path = dir / "fresh.kvt";
        EXPECT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), disk, path, std::string_view("KVTRA;1.001")).ok());
        EXPECT_TRUE(ReadFileBytes(path) == Bytes(std::string_view("KVTRA;1.001").begin(),
                                           std::string_view("KVTRA;1.001").end()));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file-type bits; 0600 leaves reading and writing to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    {  // A folder that does not exist.
        ScriptedPrompt prompt;
        prompt.Answering(Answer::Ok);
        Session session(prompt);
        int number = 0;
        // The folder is not created on the way: the save fails with 76, and the OK answer only
        // acknowledges it.
        const FileResult result = SafeReplaceFile(SessionFiles(session).retry(), disk, dir / "gone/acct.kvt", kNew);
        EXPECT_FALSE(result.ok());
        number = result.failure().message;
        EXPECT_EQ(number, 76);
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "That path doesn't exist.");
    }
    {  // The name is a folder: it is left alone.
        // A folder already holds the name. The text expected is that of error 54, the number
        // EISDIR maps to.
        std::filesystem::create_directory(dir / "folder.kvt");
        ScriptedPrompt prompt;
        prompt.Answering(Answer::Ok);
        Session session(prompt);
        EXPECT_FALSE(SafeReplaceFile(SessionFiles(session).retry(), disk, dir / "folder.kvt", kNew).ok());
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "Can't open your file for that type of access.");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.kvt"));
    }
    // Neither failed save left a temporary file, and no folder named gone was made.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.kvt", "fresh.kvt"}));
}

TEST(PosixFileSystemTest, OpensReadsAndWrites) {
    TempDir dir;
    PosixFileSystem fs;
    const std::string path = dir / "records";
    const Bytes data = Pattern(300, 1);

    // The same ScopedFile is filled again further down, each time only after Close has released
    // the earlier handle.
    ScopedFile file(fs);
    ASSERT_EQ(fs.Open(path, OpenMode::CreateExclusive, file.out()), 0);
    ASSERT_EQ(fs.WriteAt(file.get(), 0, data), 0);
    std::uint64_t size = 0;
    ASSERT_EQ(fs.FileSize(file.get(), size), 0);
    EXPECT_EQ(size, 300u);

    // A read that reaches past the end reports what it got.
    Bytes buffer(222);
    std::size_t got = 0;
    // The file has 300 bytes, so from offset 222 only 78 of the 222 asked for exist. The call
    // still returns 0, so a caller that needs a full record must compare the count and not just
    // the error.
    ASSERT_EQ(fs.ReadAt(file.get(), 222, buffer, got), 0);
    EXPECT_EQ(got, 78u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 78, data.begin() + 222));
    // Starting wholly past the end is no error either: the result is 0 with a count of 0.
    ASSERT_EQ(fs.ReadAt(file.get(), 1000, buffer, got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file.Close(), 0);

    FileHandle other = kNoFile;
    EXPECT_EQ(fs.Open(path, OpenMode::CreateExclusive, other), EEXIST);
    EXPECT_EQ(fs.Open(dir / "absent", OpenMode::Read, other), ENOENT);
    // Both failed opens leave the handle at kNoFile, so nothing needs closing after them.
    EXPECT_EQ(other, kNoFile);

    // Sequential writes follow one another; CreateTruncate empties the file first.
    ASSERT_EQ(fs.Open(path, OpenMode::CreateTruncate, file.out()), 0);
    ASSERT_EQ(fs.Write(file.get(), Bytes{'a', 'b'}), 0);
    ASSERT_EQ(fs.Write(file.get(), Bytes{'c'}), 0);
    EXPECT_EQ(file.Close(), 0);
    // Exactly three bytes remain of a file that held 300, which shows both that it was emptied and
    // that the second write followed the first.
    EXPECT_TRUE(ReadFileBytes(path) == (Bytes{'a', 'b', 'c'}));

    std::string tempPath;
    ScopedFile temp(fs);
    ASSERT_EQ(fs.MakeTempFile(dir.path().string(), "KVTRA", temp.out(), tempPath), 0);
    EXPECT_EQ(std::filesystem::path(tempPath).parent_path(), dir.path());
    // With start position 0, rfind can match only at the beginning, so a result of 0 means the
    // name starts with the prefix.
    EXPECT_EQ(std::filesystem::path(tempPath).filename().string().rfind("KVTRA", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(tempPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(temp.Close(), 0);

    // The rename replaces a file that exists. Nothing was written to the temporary file, so path
    // reads back empty.
    EXPECT_EQ(fs.Rename(tempPath, path), 0);
    EXPECT_TRUE(ReadFileBytes(path).empty());
    EXPECT_FALSE(fs.Exists(tempPath));
    EXPECT_EQ(fs.Unlink(path), 0);
    // Removing a name that is already gone is reported as ENOENT, not passed over as success.
    EXPECT_EQ(fs.Unlink(path), ENOENT);
    EXPECT_EQ(fs.SyncDir(dir.path().string()), 0);
}

// ---- What is not a regular file --------------------------------------------------------------

// A FIFO with no writer once held open() for ever: each case runs in a child
// that is killed when it does not end.
TEST(PosixFileSystemTest, OpenRefusesWhatIsNotARegularFile) {
    // CreateExclusive is not in the list; for a name that is already taken it gives EEXIST, as the
    // test above shows.
    const OpenMode modes[] = {OpenMode::Read, OpenMode::ReadWrite, OpenMode::ReadWriteCreate,
                              OpenMode::CreateTruncate};
    for (const testing::SpecialFile& special : testing::SpecialFiles()) {
        SCOPED_TRACE(special.kind);
        TempDir dir;
        const std::string path = dir / special.kind;
        ASSERT_TRUE(special.make(path));
        struct stat before {};
        // lstat looks at the name itself and does not follow a link. The same mode and inode
        // afterwards mean that no open replaced the object.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const testing::ChildOutcome child = testing::RunInChild([&](std::string& note) {
            PosixFileSystem fs;
            for (const OpenMode mode : modes) {
                FileHandle file = kNoFile;
                const int err = fs.Open(path, mode, file);
                // The error alone is not enough: a handle given out along with it would stay open
                // unnoticed.
                if (err != kErrNotRegularFile || file != kNoFile) {
                    note = "mode " + std::to_string(static_cast<int>(mode)) + " gave " + std::to_string(err);
                    return 1;
                }
            }
            return 0;
        });
        // The child is checked for having ended before its exit code, since a killed child has no
        // result of its own to report.
        EXPECT_TRUE(child.ended) << "the open hung";
        EXPECT_EQ(child.exitCode, 0) << child.note;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // The refusal maps to a number without a box, so it is told as a plain message and no retry is
    // offered.
    EXPECT_EQ(DiskErrorFromErrno(kErrNotRegularFile), kErrPathFileAccess);
    EXPECT_EQ(FindDiskError(DiskErrorFromErrno(kErrNotRegularFile)), nullptr) << "no disk-error box for it";
}

TEST(PosixFileSystemTest, ARegularFileIsOpenedToBlockAsUsual) {
    TempDir dir;
    PosixFileSystem fs;
    WriteFileBytes(dir / "acct.kvt", Pattern(10, 2));
    for (const OpenMode mode : {OpenMode::Read, OpenMode::ReadWrite, OpenMode::CreateTruncate}) {
        ScopedFile file(fs);
        ASSERT_EQ(fs.Open(dir / "acct.kvt", mode, file.out()), 0);
        // The handle must be in blocking mode: with O_NONBLOCK left on, a caller could not count
        // on the usual waiting behaviour. FD_CLOEXEC keeps the descriptor from passing to a
        // program started by exec.
        const int flags = ::fcntl(file.get(), F_GETFL);
        ASSERT_GE(flags, 0);
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(file.get(), F_GETFD) & FD_CLOEXEC, 0);
    }
    // Through a link, the file it names.
    ASSERT_EQ(::symlink((dir / "acct.kvt").c_str(), (dir / "link.kvt").c_str()), 0);
    // The link is followed, so what counts is that its target is a regular file.
    ScopedFile file(fs);
    EXPECT_EQ(fs.Open(dir / "link.kvt", OpenMode::Read, file.out()), 0);
}

// ---- A request to stop ----------------------------------------------------------------------------

// Clears the process's request to stop however a test ends.
struct InterruptRequestCleared {
    ~InterruptRequestCleared() { ClearInterruptRequest(); }
};

TEST(PosixFileSystemTest, APendingInterruptStopsEveryCallThatCouldWait) {
    TempDir dir;
    PosixFileSystem fs;
    WriteFileBytes(dir / "acct.kvt", Pattern(100, 4));
    ScopedFile file(fs);
    // Opened before the request is made, because Open itself is refused afterwards and the calls
    // below need a handle.
    ASSERT_EQ(fs.Open(dir / "acct.kvt", OpenMode::ReadWrite, file.out()), 0);

    // Declared before the request so that the flag is also cleared when an ASSERT leaves the test
    // early; otherwise later tests in this process would get EINTR from their file calls.
    const InterruptRequestCleared cleared;
    RequestInterrupt();
    ASSERT_TRUE(InterruptRequested());
    FileHandle other = kNoFile;
    std::string tempPath;
    Bytes buffer(10);
    std::size_t got = 0;
    EXPECT_EQ(fs.Open(dir / "acct.kvt", OpenMode::Read, other), EINTR);
    EXPECT_EQ(fs.MakeTempFile(dir.path().string(), "x.", other, tempPath), EINTR);
    EXPECT_EQ(other, kNoFile);
    EXPECT_EQ(fs.ReadAt(file.get(), 0, buffer, got), EINTR);
    EXPECT_EQ(fs.WriteAt(file.get(), 0, buffer), EINTR);
    EXPECT_EQ(fs.Write(file.get(), buffer), EINTR);
    EXPECT_EQ(fs.SyncFile(file.get()), EINTR);
    EXPECT_EQ(fs.SyncDir(dir.path().string()), EINTR);
    // Refused before it takes effect: the next line still finds the file under its old name with
    // its contents unchanged.
    EXPECT_EQ(fs.Rename(dir / "acct.kvt", dir / "moved.kvt"), EINTR);
    EXPECT_EQ(ReadFileBytes(dir / "acct.kvt"), Pattern(100, 4));

    // What a program that stops still does: measure, close and remove.
    std::uint64_t size = 0;
    // These calls must keep working while the request is pending, or a program that is stopping
    // could not release and remove its temporary files.
    EXPECT_EQ(fs.FileSize(file.get(), size), 0);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(fs.Unlink(dir / "acct.kvt"), 0);
    EXPECT_TRUE(dir.Names().empty());

    ClearInterruptRequest();
    // The request is not sticky: once it is cleared, a call that was refused above succeeds. The
    // earlier handle was closed, so file can take the new one.
    EXPECT_EQ(fs.MakeTempFile(dir.path().string(), "x.", file.out(), tempPath), 0);
}

// Runs inside a signal handler, so RequestInterrupt may do only what is permitted there: no locks
// and no allocation.
extern "C" void RequestStopOnSignal(int) { RequestInterrupt(); }
// An empty handler is not the same as ignoring the signal: an ignored signal would not disturb the
// blocked write, whereas a handler makes it return EINTR, which is the case to be tested.
extern "C" void IgnoreSignal(int) {}

// A write blocked on a full pipe: a signal that does not ask to stop is
// retried, one that does ends the write with EINTR. The layer once retried
// every EINTR, so the write went back to waiting for ever.
TEST(PosixFileSystemTest, ABlockedCallGivesWayToAnInterrupt) {
    const testing::ChildOutcome child = testing::RunInChild(
        [](std::string& note) {
            struct sigaction action {};
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;  // no restart, as the tool installs its handlers
            action.sa_handler = IgnoreSignal;
            sigaction(SIGUSR1, &action, nullptr);
            action.sa_handler = RequestStopOnSignal;
            sigaction(SIGTERM, &action, nullptr);

            int ends[2];
            // The comma operator stores the note and then yields the exit code, here 2. The
            // different codes and notes tell which step of the child failed.
            if (::pipe(ends) != 0) return note = "no pipe", 2;
            // Fill the pipe, then make its writes wait again.
            ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
            const Bytes chunk(4096, 0x55);
            // Ends when a write returns -1 because the pipe has no room for another chunk. No one
            // reads from the pipe, so the next blocking write of a chunk must wait.
            while (::write(ends[1], chunk.data(), chunk.size()) > 0) {
            }
            ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);

            // The signals are sent to this thread by its id. A signal sent to the process could be
            // handled by the helper thread and leave the write undisturbed.
            const pthread_t writer = ::pthread_self();
            std::thread signals([writer] {
                // Gives the write time to block before the first signal arrives.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::pthread_kill(writer, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::pthread_kill(writer, SIGTERM);
            });
            PosixFileSystem fs;
            const auto start = std::chrono::steady_clock::now();
            const int err = fs.Write(ends[1], chunk);
            const auto waited = std::chrono::steady_clock::now() - start;
            // The thread must be joined before any return below, as destroying a joinable
            // std::thread ends the program.
            signals.join();
            if (err != EINTR) return note = "the write gave " + std::to_string(err), 3;
            // The signals come about 100 and 300 milliseconds after the thread starts. A wait
            // under 250 therefore means the write ended at SIGUSR1, and the margin allows for the
            // clock being started a little after the thread.
            if (waited < std::chrono::milliseconds(250)) return note = "the first signal ended the write", 4;
            return 0;
        },
        std::chrono::seconds(5));
    // A write that is never released is cut off after 5 seconds, so a hang becomes a failed test
    // and does not block the run.
    EXPECT_TRUE(child.ended) << "the write went on waiting";
    EXPECT_EQ(child.exitCode, 0) << child.note;
}

// ---- The fault layer's exceptions ---------------------------------------------------------------

TEST(FaultyFileSystemTest, ThrowsBadAllocInPlaceOfTheNthCall) {
    TempDir dir;
    PosixFileSystem disk;
    FaultyFileSystem faulty(disk);
    WriteFileBytes(dir / "acct.kvt", Pattern(50, 5));
    ScopedFile file(faulty);
    ASSERT_EQ(faulty.Open(dir / "acct.kvt", OpenMode::ReadWrite, file.out()), 0);

    // WriteAt counts as a Write. The fault hits the second one only, so the first and third go
    // through.
    faulty.ThrowCall(IoOp::Write, 2);
    const Bytes data(5, 0x01);
    EXPECT_EQ(faulty.WriteAt(file.get(), 0, data), 0);
    EXPECT_THROW((void)faulty.WriteAt(file.get(), 10, data), std::bad_alloc);
    EXPECT_EQ(faulty.WriteAt(file.get(), 20, data), 0);
    // A call that throws counts as a failure, just like one that returns an error.
    EXPECT_EQ(faulty.Failures(), 1);
    EXPECT_EQ(faulty.FirstFailedOp(), IoOp::Write);
    // The call that threw did nothing.
    const Bytes bytes = ReadFileBytes(dir / "acct.kvt");
    EXPECT_EQ(bytes[0], 0x01);
    // Still the pattern's own byte: (10 * 31 + 5) % 251 is 64, not the 0x01 of the write that
    // threw.
    EXPECT_EQ(bytes[10], Pattern(50, 5)[10]);
    EXPECT_EQ(bytes[20], 0x01);

    // By steps; a Close that throws has closed all the same.
    faulty.Reset();
    // Steps count calls of all kinds since Reset: FileSize is step 1 and Close is step 2.
    faulty.ThrowStep(2);
    std::uint64_t size = 0;
    EXPECT_EQ(faulty.FileSize(file.get(), size), 0);
    // Copied beforehand, because after Close the ScopedFile no longer holds the number to look up.
    const FileHandle handle = file.get();
    EXPECT_THROW((void)file.Close(), std::bad_alloc);
    // The ScopedFile must let go of the handle although Close threw. If it kept it, its destructor
    // would close the same number again, which might by then belong to another file.
    EXPECT_FALSE(file.is_open());
    // F_GETFD fails on a closed descriptor, which shows that the real close took place before the
    // exception.
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
    EXPECT_EQ(faulty.Steps(), 2);
}

}  // namespace
}  // namespace vestora
