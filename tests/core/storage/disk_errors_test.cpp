/*
 * Checks the two halves of disk-error handling: a platform errno is turned into an error number,
 * and that number selects the box to show and the result its answer maps to. The expected texts,
 * styles and results sit in constant tables, and the first test tries every box with every answer
 * through a Session that talks to a scripted prompt. Numbers without a box must pass silently,
 * because the errno mapping also produces such numbers, 53 and 75 among them.
 */
#include "storage/disk_errors.h"

#include "session.h"
#include "session_files.h"
#include "disk_error_box.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::ScriptedPrompt;
using testing::TempDir;

constexpr int kOk = 48;           // exclamation, OK
constexpr int kRetryCancel = 53;  // exclamation, Retry and Cancel

struct BoxCase {
    int number;
    const char* text;
    int style;
};

constexpr BoxCase kBoxes[] = {
    {68, "That device appears unavailable.", kRetryCancel},
    {71, "Insert a disk in the drive and close the door.", kOk},
    {57, "Internal disk error.", kRetryCancel},
    {61, "Disk is full. Continue?", kRetryCancel},
    {64, "That filename is illegal.", kOk},
    {52, "That filename is illegal.", kOk},
    {76, "That path doesn't exist.", kOk},
    {54, "Can't open your file for that type of access.", kOk},
    {55, "That file is already open.", kOk},
    {62, "That file has a nonstandard end-of-file marker, or an attempt was made to read "
         "beyond the end-of-file marker.",
     kOk},
};

struct AnswerCase {
    Answer answer;
    int result;
};

// Ok and Retry share 0, Cancel and Abort share 2, and Yes, No and None fall to 3, the same result
// that a number without a box gives.
constexpr AnswerCase kAnswers[] = {
    {Answer::Ok, 0},     {Answer::Retry, 0}, {Answer::Ignore, 1}, {Answer::Cancel, 2},
    {Answer::Abort, 2},  {Answer::Yes, 3},   {Answer::No, 3},     {Answer::None, 3},
};

TEST(DiskErrorChoiceTest, ShowsEachErrorsTextAndStyleAndMapsEveryAnswer) {
    for (const BoxCase& box : kBoxes) {
        for (const AnswerCase& a : kAnswers) {
            SCOPED_TRACE(::testing::Message() << "error " << box.number << ", answer "
                                              << static_cast<int>(a.answer));
            // A fresh prompt for each pair keeps shown at one entry, so index 0 belongs to this
            // call.
            ScriptedPrompt prompt;
            prompt.Answering(a.answer);
            Session session(prompt);
            EXPECT_EQ(DiskErrorChoice(session, box.number), a.result);
            ASSERT_EQ(prompt.shown.size(), 1u);
            EXPECT_EQ(prompt.shown[0].text, box.text);
            EXPECT_EQ(prompt.shown[0].style, box.style);
            EXPECT_EQ(prompt.shown[0].title, "Disk Errors");
        }
        // Retry is offered exactly where the box has that button: 61 with style 53 gives true, 71
        // with style 48 gives false.
        EXPECT_EQ(DiskErrorOffersRetry(box.number), box.style == kRetryCancel) << box.number;
    }
}

TEST(DiskErrorChoiceTest, NumberOutsideTheTableShowsNothingAndReturnsUnknown) {
    // 0, 7, 53, 58, 67 and 75 are numbers the errno mapping really returns; -68 checks that the
    // sign of a known number counts.
    for (int number : {0, 7, 53, 58, 63, 67, 75, -68, 100000}) {
        ScriptedPrompt prompt;  // no answer queued: any box fails the test
        Session session(prompt);
        EXPECT_EQ(DiskErrorChoice(session, number), 3) << number;
        EXPECT_TRUE(prompt.shown.empty()) << number;
        EXPECT_EQ(FindDiskError(number), nullptr) << number;
        EXPECT_FALSE(DiskErrorOffersRetry(number)) << number;
    }
}

TEST(DiskErrorFromErrnoTest, MapsPlatformFailuresToFileErrorNumbers) {
    TempDir dir;
    const std::string missingFile = dir / "absent.kvt";
    const std::string inMissingFolder = dir / "no-such-folder/absent.kvt";

    struct Case {
        int err;
        std::string path;
        int number;
    };
    // Only ENOENT is tried with different paths: it gives 76 when the folder is missing and 53
    // when just the file is, and a bare name with no folder counts as the latter.
    const std::vector<Case> cases = {
        {0, "", 0},
        {ENXIO, "", 68},           {ENODEV, "", 68},         {ESTALE, "", 68},
        {ENOMEDIUM, "", 71},
        {EIO, "", 57},
        {ENOSPC, "", 61},          {EDQUOT, "", 61},         {EFBIG, "", 61},
        {ENAMETOOLONG, "", 64},    {EILSEQ, "", 64},         {EINVAL, "", 64},
        {EBADF, "", 52},
        {ENOTDIR, "", 76},         {ELOOP, "", 76},
        {ENOENT, inMissingFolder, 76},
        {ENOENT, missingFile, 53},
        {ENOENT, "absent-in-the-current-folder.kvt", 53},
        {EACCES, "", 54},          {EPERM, "", 54},          {EROFS, "", 54},
        {EISDIR, "", 54},
        {EBUSY, "", 55},           {ETXTBSY, "", 55},
        {EEXIST, "", 58},          {EMFILE, "", 67},         {ENOMEM, "", 7},
        {EXDEV, "", 75},           {EAGAIN, "", 75},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskErrorFromErrno(c.err, c.path), c.number) << "errno " << c.err << " " << c.path;
    // No errno row above gives 62, so the number for a short read is checked as a constant of its
    // own.
    EXPECT_EQ(kErrShortRead, 62);
}

}  // namespace
}  // namespace vestora
