// What a save replaces: the file a link leads to, with its access kept, never
// anything but a regular file; and what it leaves while it writes: no name
// until the new file is complete, and nothing of a killed save after the next.
#include "storage/file_layer.h"

#include "reports/report_support.h"
#include "storage/disk_errors.h"
#include "session.h"
#include "session_files.h"
#include "disk_error_box.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace vestora {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::ScriptedPrompt;
using testing::TempDir;
using testing::WriteFileBytes;

// Saves over real files in temporary folders and then reads the folder back: the contents, the
// kind of file, its permission bits and group, and the names left there. A save that should work
// must leave kNew in the real file; a refused one must report its error number, show one message
// and leave the folder's names as they were. Each case makes its own folder, prompt and session,
// so nothing carries over from one to the next. The tests of the unfinished file look into the
// folder from inside the save, through a disk that calls back before writes and syncs.
const Bytes kOld(999, 0x11);
// Differs from kOld in both length and byte, so a file cut short or holding a mix of the two
// equals neither.
const Bytes kNew(150'000, 0x22);  // several writes

// Passes every call on to the disk; before each write and sync it runs look,
// so that a test can see the folder while the new file is being written.
class WatchedDisk final : public ForwardingFileSystem {
public:
    WatchedDisk() : ForwardingFileSystem(disk_) {}
    // Does nothing until a test sets it, since calling an empty std::function would throw.
    std::function<void()> look = [] {};
    bool nameless = true;  // false: a file system without nameless files

    // Looking before passing the call on shows the folder as the previous step of the save left
    // it.
    int WriteAt(FileHandle f, std::uint64_t o, std::span<const unsigned char> d) override {
        look();
        return ForwardingFileSystem::WriteAt(f, o, d);
    }
    int Write(FileHandle f, std::span<const unsigned char> d) override {
        look();
        return ForwardingFileSystem::Write(f, d);
    }
    int SyncFile(FileHandle f) override {
        look();
        return ForwardingFileSystem::SyncFile(f);
    }
    int MakeNamelessFile(const std::string& d, FileHandle& f) override {
        // EOPNOTSUPP is what open gives for O_TMPFILE on a file system that lacks it, so the save
        // meets the same refusal as on such a disk.
        return nameless ? ForwardingFileSystem::MakeNamelessFile(d, f) : EOPNOTSUPP;
    }

private:
    // Made after the base, which only keeps its address until a call.
    PosixFileSystem disk_;
};

// Support depends on the file system under the folder, so the folder is asked by making such a
// file. It never gets a name, so closing it is all the clean-up needed. An open that fails for
// another reason also counts as no support.
bool NamelessFilesIn(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Uses lstat, which does not follow a link, so that a test can tell a link from the file it leads
// to. If the call fails, the failure is recorded and the zeroed status returned matches no file
// type.
struct stat LinkStatus(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// ---- Links --------------------------------------------------------------------------------

TEST(SafeReplaceLinkTest, ALinkReplacesTheFileItLeadsToAndStays) {
    struct Row {
        const char* name;
        // Names are relative to the temporary folder. A target that starts with @ becomes an
        // absolute path in that folder, whose name is known only at run time; other targets are
        // stored as written.
        std::vector<std::pair<std::string, std::string>> links;  // name, what it holds, made in order
        std::string saved;   // the name the save is given
        std::string real;    // the file that must hold the new contents
        bool realExists = true;
    };
    // A relative target counts from the folder its link is in. In the chain, acct.kvt leads to
    // real/mid.kvt, whose target acct.kvt means real/acct.kvt; taken from the top folder it would
    // lead back to the first link.
    const Row rows[] = {
        {"relative link", {{"acct.kvt", "real/acct.kvt"}}, "acct.kvt", "real/acct.kvt"},
        {"absolute link", {{"acct.kvt", "@real/acct.kvt"}}, "acct.kvt", "real/acct.kvt"},
        {"chain of links", {{"real/mid.kvt", "acct.kvt"}, {"acct.kvt", "real/mid.kvt"}}, "acct.kvt",
         "real/acct.kvt"},
        {"link from another folder with ..", {{"other/acct.kvt", "../real/acct.kvt"}}, "other/acct.kvt",
         "real/acct.kvt"},
        {"link to a name not yet taken", {{"acct.kvt", "real/fresh.kvt"}}, "acct.kvt", "real/fresh.kvt", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::create_directory(dir.path() / "real");
        fs::create_directory(dir.path() / "other");
        // Without the real file the link leads nowhere yet, and the save has to create the file at
        // that place instead of putting it where the link is.
        if (row.realExists) WriteFileBytes(dir / row.real, kOld);
        for (const auto& [name, target] : row.links) {
            const std::string to = target.front() == '@' ? dir / target.substr(1) : target;
            fs::create_symlink(to, dir / name);
        }
        ScriptedPrompt prompt;
        Session session(prompt);
        PosixFileSystem disk;

        ASSERT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), disk, dir / row.saved, kNew).ok());
        EXPECT_TRUE(ReadFileBytes(dir / row.real) == kNew);
        EXPECT_TRUE(S_ISREG(LinkStatus(dir / row.real).st_mode));
        for (const auto& [name, target] : row.links) {
            EXPECT_TRUE(S_ISLNK(LinkStatus(dir / name).st_mode)) << name << " is no longer a link";
            const std::string to = target.front() == '@' ? dir / target.substr(1) : target;
            // The text of the link must be unchanged too: a link made anew with the resolved path
            // would lead to the same file but fail here.
            EXPECT_EQ(fs::read_symlink(dir / name).string(), to);
        }
        // The new file was written beside the real one and nothing is left.
        std::vector<std::string> expected = {fs::path(row.real).filename().string()};
        // A link that itself lies in real is expected there beside the file. Only the chain has
        // one, which makes its list acct.kvt and mid.kvt.
        for (const auto& link : row.links)
            if (fs::path(link.first).parent_path() == "real") expected.push_back("mid.kvt");
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path() / "real")) names.push_back(e.path().filename());
        // A directory iterator gives names in no set order, so both lists are sorted before they
        // are compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected);
        EXPECT_TRUE(prompt.shown.empty());
    }
}

// Each link leads to the other, so there is no file at the end to replace. The save must give up
// with an error, and must not break the loop by replacing one of the links.
TEST(SafeReplaceLinkTest, ALoopOfLinksIsRefused) {
    TempDir dir;
    fs::create_symlink("b.kvt", dir / "a.kvt");
    fs::create_symlink("a.kvt", dir / "b.kvt");
    ScriptedPrompt prompt;
    prompt.Answering(Answer::Ok);
    Session session(prompt);
    PosixFileSystem disk;
    int number = 0;
    const FileResult result = SafeReplaceFile(SessionFiles(session).retry(), disk, dir / "a.kvt", kNew);
    EXPECT_FALSE(result.ok());
    number = result.failure().message;
    EXPECT_EQ(number, kErrPathNotFound);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "That path doesn't exist.");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.kvt", "b.kvt"}));
    EXPECT_TRUE(S_ISLNK(LinkStatus(dir / "a.kvt").st_mode));
}

TEST(SafeReplaceLinkTest, AReportWrittenThroughALinkReplacesTheFileItLeadsTo) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    testing::WriteFileBytes(dir / "real/export.csv", kOld);
    // Set outright, because the mode of a newly made file depends on the umask and the check after
    // the report needs a known one.
    ASSERT_EQ(::chmod((dir / "real/export.csv").c_str(), 0644), 0);
    fs::create_symlink("real/export.csv", dir / "export.csv");
    ScriptedPrompt prompt;
    Session session(prompt);
    PosixFileSystem disk;
    ASSERT_TRUE(WriteReportFile(session, disk, dir / "export.csv", "a,b\r\n"));
    EXPECT_TRUE(S_ISLNK(LinkStatus(dir / "export.csv").st_mode));
    EXPECT_TRUE(ReadFileBytes(dir / "real/export.csv") == (Bytes{'a', ',', 'b', '\r', '\n'}));
    // The mask drops the file type from st_mode and keeps the permission bits with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(LinkStatus(dir / "real/export.csv").st_mode & 07777, 0644u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"export.csv", "real"}));
}

// ---- Access ----------------------------------------------------------------------------------

TEST(SafeReplaceAccessTest, TheNewFileKeepsThePermissionBitsOfTheOld) {
    struct Row {
        mode_t mode;
        FileAccess access;
        mode_t expected;
    };
    // The row with 0664 shows that the bits are really carried over: under a common umask of 022,
    // a file merely created with that mode would end up as 0644.
    const Row rows[] = {
        {0640, FileAccess::Keep, 0640},    // shared with a group
        {0664, FileAccess::Keep, 0664},
        {0600, FileAccess::Keep, 0600},
        {0644, FileAccess::Private, 0600}, // the program's own copies stay private
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::oct << row.mode);
        TempDir dir;
        const std::string path = dir / "acct.kvt";
        WriteFileBytes(path, kOld);
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        ScriptedPrompt prompt;
        Session session(prompt);
        PosixFileSystem disk;
        ASSERT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), disk, path, kNew, row.access).ok());
        EXPECT_TRUE(ReadFileBytes(path) == kNew);
        EXPECT_EQ(LinkStatus(path).st_mode & 07777, row.expected);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
    }
}

// A file nobody may write is not replaced, even in a folder the user may
// write: the save is refused as the folder's would be.
TEST(SafeReplaceAccessTest, AFileMarkedReadOnlyIsNotReplaced) {
    // None of these modes has a write bit. A rename over the file needs write access to the folder
    // only, so the system would let it through, and the refusal has to come from the save.
    for (const mode_t mode : {0400, 0444, 0555}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        TempDir dir;
        const std::string path = dir / "acct.kvt";
        WriteFileBytes(path, kOld);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ScriptedPrompt prompt;
        prompt.Answering(Answer::Ok);
        Session session(prompt);
        PosixFileSystem disk;
        const FileResult result = SafeReplaceFile(SessionFiles(session).retry(), disk, path, kNew);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure().message, kErrBadFileMode);
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "Can't open your file for that type of access.");
        EXPECT_TRUE(ReadFileBytes(path) == kOld);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
    }
}

// A group the file may be given that is not the user's own: any group for
// the superuser, else one of the user's other groups.
std::optional<gid_t> OtherGroup() {
    // The superuser may give a file to any group number, whether or not a group of that number is
    // set up.
    if (::geteuid() == 0) return gid_t{4242};
    // Called with size 0, getgroups only returns the number of groups. Its -1 on failure is raised
    // to 0, so it can't become a huge vector size.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    // The list may include the effective group, which is passed over: a new file usually gets that
    // group anyway, so it would prove nothing.
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<std::size_t>(i)] != ::getegid()) return groups[static_cast<std::size_t>(i)];
    return std::nullopt;
}

TEST(SafeReplaceAccessTest, TheNewFileKeepsTheGroupWhereTheUserMayGiveIt) {
    const std::optional<gid_t> group = OtherGroup();
    if (!group) GTEST_SKIP() << "this user belongs to one group only";
    TempDir dir;
    const std::string path = dir / "acct.kvt";
    WriteFileBytes(path, kOld);
    // An owner of -1 leaves the owner as it is; only the group changes.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), *group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    ScriptedPrompt prompt;
    Session session(prompt);
    PosixFileSystem disk;
    ASSERT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), disk, path, kNew).ok());
    const struct stat st = LinkStatus(path);
    EXPECT_EQ(st.st_gid, *group);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// ---- What is never replaced ----------------------------------------------------------------

TEST(SafeReplaceTargetTest, AnythingButARegularFileIsRefusedAndLeftAsItIs) {
    struct Row {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        // The type expected of the special file itself after the save, also where the save was
        // given a link to it.
        mode_t kind;
        bool throughLink = false;
    };
    const Row rows[] = {
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
        {"link to a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO, true},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, S_IFDIR},
        {"socket",
         [](const std::string& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The path must be shorter than sun_path, so that one of the zero bytes the address
             // began with is left to end it.
             if (s < 0 || p.size() >= sizeof address.sun_path) return false;
             p.copy(address.sun_path, p.size());
             const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             // The name that bind made stays in the folder after the socket is closed, so the save
             // still finds a socket there.
             return bound;
         },
         S_IFSOCK},
        // A device like /dev/null, made where only the superuser may.
        {"character device",
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, S_IFCHR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string special = dir / "special";
        if (!row.make(special)) {
            std::printf("skipped: %s cannot be made here\n", row.name);
            // Goes on to the next kind; GTEST_SKIP would return from the test and leave the
            // remaining rows untried.
            continue;
        }
        std::string path = special;
        if (row.throughLink) {
            path = dir / "acct.kvt";
            fs::create_symlink("special", path);
        }
        // Taken after the special file and any link are made, so an equal list after the save
        // means that no temporary file stayed behind.
        const std::vector<std::string> names = dir.Names();
        ScriptedPrompt prompt;
        prompt.Answering(Answer::Ok);
        Session session(prompt);
        PosixFileSystem disk;
        int number = 0;

        const FileResult result = SafeReplaceFile(SessionFiles(session).retry(), disk, path, kNew);
        EXPECT_FALSE(result.ok());
        number = result.failure().message;
        EXPECT_EQ(number, kErrBadFileMode);
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, "Can't open your file for that type of access.");
        EXPECT_EQ(prompt.shown[0].title, kDiskErrorsTitle);
        EXPECT_EQ(LinkStatus(special).st_mode & S_IFMT, row.kind);
        EXPECT_EQ(dir.Names(), names);
    }
}

// ---- The new file while it is written ----------------------------------------------------------------

TEST(SafeReplaceTempTest, TheNewFileHasNoNameUntilItIsComplete) {
    TempDir dir;
    if (!NamelessFilesIn(dir.path())) GTEST_SKIP() << "the temporary folder has no nameless files";
    const std::string path = dir / "acct.kvt";
    WriteFileBytes(path, kOld);
    WatchedDisk disk;
    int looks = 0;
    // Only the old name may show at each look, although the new file is already being written in
    // these calls.
    disk.look = [&] {
        ++looks;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
    };
    ScriptedPrompt prompt;
    Session session(prompt);
    ASSERT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), disk, path, kNew).ok());
    // Guards against a test that passes because look never ran: the new contents take several
    // writes, and the sync adds another look.
    EXPECT_GT(looks, 3);
    EXPECT_TRUE(ReadFileBytes(path) == kNew);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
}

TEST(SafeReplaceTempTest, WithoutNamelessFilesTheNewFileHasARecognisableNameAndIsLocked) {
    TempDir dir;
    const std::string path = dir / "acct.kvt";
    WriteFileBytes(path, kOld);
    WatchedDisk disk;
    disk.nameless = false;
    int looks = 0;
    disk.look = [&] {
        ++looks;
        const std::vector<std::string> names = dir.Names();
        // In a lambda, a failed ASSERT returns from this look only. It still marks the test as
        // failed, and it keeps names[1] from being read when there is no second name.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "acct.kvt");
        EXPECT_TRUE(IsSaveTempName(names[1], "acct.kvt")) << names[1];
        // Another save of the file would see it in use.
        const int fd = ::open((dir / names[1]).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A flock lock belongs to the open file, not to the process, so this second open conflicts
        // with the save's own lock even within one process. LOCK_NB makes the call fail at once;
        // without it the test would wait for itself forever.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    };
    ScriptedPrompt prompt;
    Session session(prompt);
    ASSERT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), disk, path, kNew).ok());
    EXPECT_GT(looks, 3);
    EXPECT_TRUE(ReadFileBytes(path) == kNew);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"acct.kvt"});
}

TEST(SafeReplaceTempTest, TheNamesOfTheSaveTempAreThoseOfItsFileOnly) {
    struct Row {
        const char* name;
        bool is;
    };
    // The name must be the file's whole name, then .new. and exactly six letters or digits. Ab3xY
    // has five, Ab3xY90 has seven, and Ab3-Y9 has the right length but a character that is not
    // allowed.
    const Row rows[] = {
        {"acct.kvt.new.Ab3xY9", true}, {"acct.kvt.new.000000", true}, {"acct.kvt.new.Ab3xY", false},
        {"acct.kvt.new.Ab3xY90", false}, {"acct.kvt.new.Ab3-Y9", false}, {"acct.kvt.old.Ab3xY9", false},
        {"xacct.kvt.new.Ab3xY9", false}, {"acct.kvt", false}, {"other.kvt.new.Ab3xY9", false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsSaveTempName(row.name, "acct.kvt"), row.is) << row.name;
}

TEST(SafeReplaceTempTest, ASaveRemovesWhatKilledSavesOfItsFileLeft) {
    TempDir dir;
    const std::string path = dir / "acct.kvt";
    WriteFileBytes(path, kOld);
    // Left by killed saves of this file: removed.
    WriteFileBytes(dir / "acct.kvt.new.Ab3xY9", Bytes(100, 1));
    // This one holds the complete new contents, yet it goes as well: a finished file that was
    // never renamed is still a leftover.
    WriteFileBytes(dir / "acct.kvt.new.zz0000", Bytes(kNew));
    // Being written by another save at this moment (its lock held): kept.
    WriteFileBytes(dir / "acct.kvt.new.Busy00", Bytes(10, 2));
    // Stays open until the save is over, because closing the descriptor would give up the lock and
    // make the file look abandoned.
    const int busy = ::open((dir / "acct.kvt.new.Busy00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);
    // Not the new file of a save of this file: kept.
    WriteFileBytes(dir / "other.kvt.new.Ab3xY9", Bytes(10, 3));
    // One character short of the pattern, so it can't be taken for a temporary file of a save.
    WriteFileBytes(dir / "acct.kvt.new.Ab3xY", Bytes(10, 4));
    // The folder and the link have names that fit the pattern exactly, so only their kind can keep
    // them from being removed.
    fs::create_directory(dir.path() / "acct.kvt.new.Dir000");
    fs::create_symlink("other.kvt.new.Ab3xY9", dir / "acct.kvt.new.Link00");

    ScriptedPrompt prompt;
    Session session(prompt);
    PosixFileSystem disk;
    ASSERT_TRUE(SafeReplaceFile(SessionFiles(session).retry(), disk, path, kNew).ok());
    ::close(busy);
    EXPECT_TRUE(ReadFileBytes(path) == kNew);
    // Of the names that fit the pattern, just the two unlocked regular files are gone, those
    // ending in Ab3xY9 and zz0000.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"acct.kvt", "acct.kvt.new.Ab3xY", "acct.kvt.new.Busy00",
                                                     "acct.kvt.new.Dir000", "acct.kvt.new.Link00",
                                                     "other.kvt.new.Ab3xY9"}));
    // The clean-up is silent: neither the files removed nor the busy one left in place brings up a
    // message.
    EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace vestora
