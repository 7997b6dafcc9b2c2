/*
 * Tests how a typed file name becomes a full path and whether an operation may use it. Four of the
 * tests work on text alone: splitting off the folder, adding a default extension, stripping one
 * and taking the last part of a path. The check by operation then looks at real files and may put
 * a question through a session with a scripted prompt, and the last test decides whether two paths
 * lead to one file. The helpers do not treat full stops alike, so their tables are best read side
 * by side.
 */
#include "storage/file_names.h"

#include "forms/file_commands.h"
#include "session.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace vestora {
namespace {

using testing::ScriptedPrompt;
using testing::TempDir;

TEST(ParseGivenName, FolderNameAndExtension) {
    struct Case { const char* text; const char* path; const char* name; };
    // A full stop anywhere in the text suppresses the extension, so "sample." stays as typed and
    // "v1.2/plan" gets none because of its folder. A text that ends in a slash has no name, and
    // none is made up for it.
    const Case cases[] = {
        {"sample", "/start/", "sample.kvt"},
        {"sample.", "/start/", "sample."},
        {"SAMPLDAT.KVT", "/start/", "SAMPLDAT.KVT"},
        {"accounts/mine", "accounts/", "mine.kvt"},
        {"/home/me/plan.kvt", "/home/me/", "plan.kvt"},
        {"/plan", "/", "plan.kvt"},
        {"v1.2/plan", "v1.2/", "plan"},  // the whole text holds a "."
        {"accounts/", "accounts/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The start folder is given without a closing slash and comes back with one. It is used
        // only when the text has no folder of its own.
        const GivenName g = ParseGivenName(c.text, "/start");
        EXPECT_EQ(g.FilePath, c.path);
        EXPECT_EQ(g.FileName, c.name);
        EXPECT_EQ(g.Full(), std::string(c.path) + c.name);
    }
    // A start folder that already ends in a slash gets no second one, and the third argument takes
    // the place of the default extension.
    EXPECT_EQ(ParseGivenName("out", "/start/", kExportExtension).Full(), "/start/out.csv");
    // With no start folder the name stays relative; a slash put before it would make it point to
    // the root.
    EXPECT_EQ(ParseGivenName("plan", "").Full(), "plan.kvt");
}

TEST(StripExtension, UpToTheLastFullStop) {
    // Only the last full stop counts, and not when it is the first character. In "..kvt" the last
    // one is at index 1, so the stem is ".".
    const std::pair<const char*, const char*> rows[] = {
        {"SAMPLDAT.KVT", "SAMPLDAT"},
        {"a.b.c", "a.b"},
        {"a.one.kvt", "a.one"},
        {"a.two.kvt", "a.two"},
        {"plain", "plain"},
        {"name.", "name"},
        // A hidden file: its leading "." starts no extension.
        {".x.kvt", ".x"},
        {".kvt", ".kvt"},
        {"..kvt", "."},
        {"", ""},
    };
    for (const auto& [name, stem] : rows) EXPECT_EQ(StripExtension(name), stem) << name;
}

TEST(FileNameOf, TheTextAfterTheLastSlash) {
    // A path that ends in a slash gives an empty name, not the name of its last folder.
    const std::pair<const char*, const char*> rows[] = {
        {"/home/ann/acct.kvt", "acct.kvt"},
        {"acct.kvt", "acct.kvt"},
        {"/acct.kvt", "acct.kvt"},
        {"a/b/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : rows) EXPECT_EQ(FileNameOf(path), name) << path;
}

TEST(WithDefaultExtension, OnlyANameWithoutAFullStopTakesIt) {
    // Here only the part after the last slash is examined, unlike ParseGivenName. A leading full
    // stop does count, so ".plan" stays without an extension although StripExtension would find
    // none in it.
    const std::pair<const char*, const char*> rows[] = {
        {"/home/ann/plan", "/home/ann/plan.ics"},
        {"/home/ann/plan.ics", "/home/ann/plan.ics"},
        {"/home/ann/plan.txt", "/home/ann/plan.txt"},
        {"/home/a.b/plan", "/home/a.b/plan.ics"},  // a full stop in a folder is none of the name's
        {"/home/ann/.plan", "/home/ann/.plan"},
        {"plan", "plan.ics"},
    };
    for (const auto& [path, shown] : rows) EXPECT_EQ(WithDefaultExtension(path, ".ics"), shown) << path;
}

TEST(CheckFileName, MessagesByOperation) {
    TempDir dir;
    { std::ofstream(dir / "there.kvt") << "x"; }
    // The folder has no closing slash, yet the messages expect one between folder and name, so
    // CheckFileName has to supply it.
    const std::string path = dir.path().string();
    struct Case {
        const char* name;
        const char* file;
        FileOp op;
        // Without a value no answer is queued, and the check must finish without showing a box.
        std::optional<Answer> answer;
        std::string message;  // empty: none
        int style;
        NameCheck result;
    };
    const std::string missing = path + "/missing.kvt";
    const std::string there = path + "/there.kvt";
    // Open needs a file that exists. SaveAs and Print ask before they overwrite one and take
    // Cancel as a refusal, while Save replaces it without a question. An empty name is refused
    // with "[null string]" in place of the path.
    const Case cases[] = {
        {"empty name", "", FileOp::Open, Answer::Ok,
         "This file doesn't exist. Choose File, then New to create a new file.\r\n\r\n"
         "[null string]", 48, NameCheck::Refused},
        {"open a missing file", "missing.kvt", FileOp::Open, Answer::Ok,
         "This file doesn't exist. Choose File, then New to create a new file.\r\n\r\n" + missing,
         48, NameCheck::Refused},
        {"open an existing file", "there.kvt", FileOp::Open, std::nullopt, "", 0, NameCheck::Accepted},
        {"save as onto a file, OK", "there.kvt", FileOp::SaveAs, Answer::Ok,
         "This file already exists.  Choose OK to overwrite the file or Cancel to keep the "
         "existing file: " + there, 65, NameCheck::Accepted},
        {"save as onto a file, Cancel", "there.kvt", FileOp::SaveAs, Answer::Cancel,
         "This file already exists.  Choose OK to overwrite the file or Cancel to keep the "
         "existing file: " + there, 65, NameCheck::Refused},
        {"save as a new name", "missing.kvt", FileOp::SaveAs, std::nullopt, "", 0, NameCheck::Accepted},
        {"save replaces", "there.kvt", FileOp::Save, std::nullopt, "", 0, NameCheck::Accepted},
        {"print onto any file, OK", "there.kvt", FileOp::Print, Answer::Ok,
         "This file already exists.  Choose OK to overwrite the file or Cancel to keep the "
         "existing file: " + there, 65, NameCheck::Accepted},
        {"print onto any file, Cancel", "there.kvt", FileOp::Print, Answer::Cancel,
         "This file already exists.  Choose OK to overwrite the file or Cancel to keep the "
         "existing file: " + there, 65, NameCheck::Refused},
        {"print to a new name", "missing.kvt", FileOp::Print, std::nullopt, "", 0, NameCheck::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        if (c.answer) prompt.Answering(*c.answer);
        Session session(prompt);
        EXPECT_EQ(CheckFileName(session, c.file, path, c.op), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(prompt.shown.empty());
        } else {
            ASSERT_EQ(prompt.shown.size(), 1u);
            EXPECT_EQ(prompt.shown[0].text, c.message);
            EXPECT_EQ(prompt.shown[0].style, c.style);
        }
    }
}

TEST(SameFile, NamesThatLeadToOneFile) {
    TempDir dir;
    const std::string d = dir.path().string();
    { std::ofstream(dir / "plan.kvt") << "x"; }
    { std::ofstream(dir / "other.kvt") << "y"; }
    // Must exist for the paths through sub/.. to work, since the system resolves ".." only from a
    // real folder.
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "plan.kvt", dir / "link.kvt");
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    // A file that is not made yet has no identity on disk to compare, so those rows depend on
    // resolving the folder and then comparing the names.
    const Case cases[] = {
        {"one name", d + "/plan.kvt", d + "/plan.kvt", true},
        {"through ..", d + "/sub/../plan.kvt", d + "/plan.kvt", true},
        {"through a link", d + "/link.kvt", d + "/plan.kvt", true},
        {"a file not made yet, through ..", d + "/sub/../new.csv", d + "/new.csv", true},
        {"another file", d + "/other.kvt", d + "/plan.kvt", false},
        {"not made yet, elsewhere", d + "/sub/new.csv", d + "/new.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked both ways round, because the link or the unresolved path may be either argument
        // and the result must not depend on the order.
        EXPECT_EQ(SameFile(c.a, c.b), c.same);
        EXPECT_EQ(SameFile(c.b, c.a), c.same);
    }
}

}  // namespace
}  // namespace vestora
