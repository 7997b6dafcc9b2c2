/*
 * Tests the file password from its stored bytes up to the dialogs that set, check, change and
 * remove it. A scripted prompt plays the user: a test queues typed entries and OK answers before
 * the call that uses them, then compares the messages, captions and state that result.
 * PasswordArea carries the stored form and PasswordState the flags beside it; removing a password
 * changes only the flags, and the area follows when PasswordAreaForSave runs. The tables of dialog
 * cases build a new prompt, session and state for each row, so that no row inherits entries or
 * flags from the one before.
 */
#include "forms/passwd.h"

#include "model/captions.h"
#include "model/messages.h"
#include "session.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vestora {
namespace {

using testing::ScriptedPrompt;

constexpr int kInfo = 64;  // information icon, OK
constexpr int kWarn = 48;  // exclamation icon, OK

// The two sentences are parted by a carriage return alone, and the comparisons are exact, so a
// line feed here would fail every test that expects the rule.
const std::string kLengthRule =
    "Minimum number of characters: 8\rMaximum number of characters: 18";
const std::string kNoMatch = "Passwords don't match.";
const std::string kTooMany = "Too many unsuccessful tries.";
const std::string kCheckCaption = "Type the file password and then press Enter.";

// Also records the length limit and the step of every request.
class RecordingPrompt : public ScriptedPrompt {
public:
    // The request is recorded before it is passed on, so a cancelled or refused entry leaves its
    // limit and step too. That keeps maxLengths in line with passwordCaptions, which the dialog
    // test reads by the same index.
    bool AskPassword(const PasswordRequest& request, std::string& password) override {
        maxLengths.push_back(request.maxLength);
        steps.push_back(request.step);
        return ScriptedPrompt::AskPassword(request, password);
    }
    std::vector<int> maxLengths;
    std::vector<PasswordStep> steps;
};

// The title is not a field because ExpectShown demands the same one for every message.
struct Shown {
    std::string text;
    int style;
};

// The size is asserted first because the loop indexes both lists. A fatal failure here only leaves
// this helper; the calling test carries on with its remaining checks.
void ExpectShown(const ScriptedPrompt& prompt, const std::vector<Shown>& expected) {
    ASSERT_EQ(prompt.shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(prompt.shown[i].text, expected[i].text) << "message " << i;
        EXPECT_EQ(prompt.shown[i].style, expected[i].style) << "message " << i;
        EXPECT_EQ(prompt.shown[i].title, "VESTORA") << "message " << i;
    }
}

// The count is of pieces, not bytes: a two-byte character repeated 7 times gives 14 bytes but 7
// characters, which is the difference the length tests depend on.
std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Gives an area with recognisable contents, so that a test can tell an area left alone from one
// that was emptied or given a new password. It is not the stored form of any password a test
// knows.
PasswordArea Filled(unsigned char byte) {
    PasswordArea area;
    area.fill(byte);
    return area;
}

// ---- The stored form ----------------------------------------------------------

TEST(PasswordAreaTest, OnlyAnAllNulAreaMeansNoPassword) {
    EXPECT_FALSE(HasPasswordArea(PasswordArea{}));
    // Every position is tried with the lowest bit, the highest bit and all bits set, so a check
    // that skipped a byte or looked at only some of its bits would be caught.
    for (std::size_t pos = 0; pos < kPasswordAreaSize; ++pos) {
        for (unsigned char byte : {0x01, 0x80, 0xFF}) {
            PasswordArea area{};
            area[pos] = byte;
            EXPECT_TRUE(HasPasswordArea(area)) << "byte " << int(byte) << " at " << pos;
        }
    }
}

TEST(PasswordAreaTest, StoredFormIsSaltedHashNeverThePassword) {
    // Eighteen characters, the longest password the length rule allows.
    const std::string password = "abcdefghijklmnopqr";
    const PasswordArea a = MakePasswordArea(password);
    const PasswordArea b = MakePasswordArea(password);

    // The layout these tests rely on: byte 0 is the format, bytes 1 to 8 are the salt, and the
    // hash runs from byte 9 to the end.
    EXPECT_EQ(a[0], kPasswordFormatArgon2id);
    EXPECT_TRUE(HasPasswordArea(a));
    // A random salt: the same password never gives the same area twice.
    EXPECT_NE(std::vector<unsigned char>(a.begin() + 1, a.begin() + 9),
              std::vector<unsigned char>(b.begin() + 1, b.begin() + 9));
    // The hash must differ as well; equal hashes under different salts would mean that the salt is
    // stored but not used.
    EXPECT_NE(std::vector<unsigned char>(a.begin() + 9, a.end()),
              std::vector<unsigned char>(b.begin() + 9, b.end()));
    // No run of the password's characters is kept.
    const std::string stored(a.begin(), a.end());
    // Four characters are enough to look for: that a random salt and hash hold this very run by
    // chance is too unlikely to matter.
    EXPECT_EQ(stored.find("abcd"), std::string::npos);

    // Both areas accept the password although their bytes differ, because the check takes the salt
    // from the area it is given. Two areas can therefore not be compared to learn whether their
    // passwords are equal.
    EXPECT_TRUE(CheckPassword(a, password));
    EXPECT_TRUE(CheckPassword(b, password));
}

TEST(PasswordAreaTest, AcceptsOnlyTheSamePassword) {
    const std::string password = "Tr0ub4dor&3";
    // One area serves all the cases. Each wrong entry is a near miss, so a check that ignored
    // case, compared a prefix or stopped at a NUL would accept at least one of them.
    const PasswordArea area = MakePasswordArea(password);
    struct Case {
        const char* name;
        std::string typed;
        bool accepted;
    } cases[] = {
        {"same", password, true},
        {"one character differs", "Tr0ub4dor&4", false},
        {"case differs", "tr0ub4dor&3", false},
        {"one character shorter", "Tr0ub4dor&", false},
        {"one character longer", "Tr0ub4dor&33", false},
        {"trailing NUL", std::string(password) + '\0', false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckPassword(area, c.typed), c.accepted) << c.name;
}

TEST(PasswordAreaTest, NonAsciiPasswordsRoundTrip) {
    // The rule counts characters, so a permitted password can take 54 bytes. Dropping the last
    // character, three bytes, must still be noticed, which shows that the end of a long entry is
    // not cut off before hashing.
    const std::string password = Repeat("\xE2\x82\xAC", 18);  // 18 euro signs, 54 bytes
    const PasswordArea area = MakePasswordArea(password);
    EXPECT_TRUE(CheckPassword(area, password));
    EXPECT_FALSE(CheckPassword(area, Repeat("\xE2\x82\xAC", 17)));
}

TEST(PasswordAreaTest, EveryPartOfTheAreaTakesPartInTheCheck) {
    const std::string password = "correct horse";
    const PasswordArea area = MakePasswordArea(password);

    // Byte 4 lies in the salt and byte 17 in the hash. One flipped bit in either is enough to
    // refuse the right password.
    PasswordArea otherSalt = area;
    otherSalt[4] ^= 0x01;
    EXPECT_FALSE(CheckPassword(otherSalt, password));

    PasswordArea otherHash = area;
    otherHash[17] ^= 0x80;
    EXPECT_FALSE(CheckPassword(otherHash, password));

    // An unknown format byte never matches, however the rest looks.
    for (unsigned char format : {0x00, 0x02, 0xFF}) {
        // Salt and hash stay valid here, so only the format byte can cause the refusal. The area
        // still counts as holding a password: an unfamiliar format must not open the file as if it
        // had none.
        PasswordArea unknown = area;
        unknown[0] = format;
        EXPECT_TRUE(HasPasswordArea(unknown));
        EXPECT_FALSE(CheckPassword(unknown, password)) << "format " << int(format);
    }
    // An empty area does not match even an empty entry. Whether a file has a password at all has
    // to be settled with HasPasswordArea before anything is checked.
    EXPECT_FALSE(CheckPassword(PasswordArea{}, ""));
}

// ---- The dialog's rules -----------------------------------------------------------

// The kB of locked memory in the mapping that holds address, from the
// kernel's own account of the process (/proc/self/smaps).
long LockedKilobytesAround(const void* address) {
    // The address is compared as a number and is not read through, so the function may also be
    // asked about a buffer that has been freed.
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        // A mapping starts with a line such as "7f10a000-7f10c000 rw-p ...". Requiring only hex
        // digits before the first dash, and the first space after it, keeps the field lines below
        // it from being taken for a new mapping.
        const std::size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find(' ') > dash &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const std::uintptr_t begin = std::stoull(line.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(line.substr(dash + 1, line.find(' ') - dash - 1), nullptr, 16);
            // The end address is the first one past the mapping, so it does not belong to it. The
            // flag then holds for the field lines that follow, until the next mapping line sets it
            // anew.
            inside = begin <= at && at < end;
        } else if (inside && line.starts_with("Locked:")) {
            // Seven characters skip the label; stol passes over the padding and stops at the unit,
            // so "Locked:       4 kB" gives 4.
            return std::stol(line.substr(7));
        }
    }
    // Reached when no mapping holds the address or the file cannot be read. Being below any real
    // amount, it fails a test for locked memory and passes one that expects less than before.
    return -1;
}

TEST(SecretTextTest, KeepsTheTypedPasswordInLockedMemoryAndWipesIt) {
    // Both are declared outside the block because the last check compares the state after
    // SecretText is destroyed with the state while it lived.
    long lockedWhileHeld = 0;
    const char* buffer = nullptr;
    {
        SecretText secret;
        secret.text = "typed password";
        // The address is taken after the assignment, which could have moved the text had the
        // buffer been too small.
        buffer = secret.text.data();
        EXPECT_TRUE(secret.Locked());
        lockedWhileHeld = LockedKilobytesAround(buffer);
        EXPECT_GT(lockedWhileHeld, 0) << "the buffer's pages are locked";
        secret.Wipe();
        EXPECT_TRUE(secret.text.empty());
        // The same address shows that the characters were overwritten where they stood, not left
        // behind in a buffer that was given up.
        EXPECT_EQ(secret.text.data(), buffer) << "wiped in place";
        // The string is empty by now, so its former bytes are read through the saved pointer: 14
        // of them, the length of "typed password".
        EXPECT_EQ(std::string(buffer, 14), std::string(14, '\0'));
    }
    // Only a drop is asked for, not zero. If the memory went back to the system the mapping is
    // gone and the result is -1, which also passes.
    EXPECT_LT(LockedKilobytesAround(buffer), lockedWhileHeld) << "unlocked once done";
}

TEST(PasswordRulesTest, LengthIsEightToEighteenCharacters) {
    // The cases stand on both sides of each limit: 7 and 8, 18 and 19. The non-ASCII ones would
    // come out differently if bytes were counted, as 7 characters in 14 bytes would then pass.
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {"", false},
        {"abcdefg", false},
        {"abcdefgh", true},
        {"abcdefghijklmnopqr", true},
        {"abcdefghijklmnopqrs", false},
        {Repeat("\xC3\xA4", 7), false},       // 7 characters in 14 bytes
        {Repeat("\xC3\xA4", 8), true},        // 8 characters in 16 bytes
        {Repeat("\xE2\x82\xAC", 18), true},   // 18 characters in 54 bytes
        {Repeat("\xE2\x82\xAC", 19), false},  // 19 characters
    };
    for (const Case& c : cases) {
        ScriptedPrompt prompt;
        // An OK is queued only where a message is expected, since only a refusal shows a box.
        if (!c.accepted) prompt.Answering(Answer::Ok);
        Session session{prompt};
        EXPECT_EQ(PasswordLengthAccepted(session, c.text), c.accepted) << c.text;
        if (c.accepted)
            ExpectShown(prompt, {});
        else
            ExpectShown(prompt, {{kLengthRule, kInfo}});
    }
}

TEST(PasswordRulesTest, NineteenthCharacterIsRefused) {
    ScriptedPrompt prompt;
    Session session{prompt};
    // The text passed is what the box holds before the new key. With 17 characters there is room
    // for one more; with 18 the key would make the nineteenth and is refused with the length rule.
    EXPECT_TRUE(PasswordKeyAccepted(session, ""));
    EXPECT_TRUE(PasswordKeyAccepted(session, Repeat("x", 17)));
    EXPECT_TRUE(PasswordKeyAccepted(session, Repeat("\xC3\xA4", 17)));  // 34 bytes, 17 characters
    ExpectShown(prompt, {});

    prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    EXPECT_FALSE(PasswordKeyAccepted(session, Repeat("x", 18)));
    EXPECT_FALSE(PasswordKeyAccepted(session, Repeat("\xC3\xA4", 18)));
    ExpectShown(prompt, {{kLengthRule, kInfo}, {kLengthRule, kInfo}});
}

TEST(PasswordRulesTest, EntriesMustMatchExactly) {
    ScriptedPrompt prompt;
    Session session{prompt};
    EXPECT_TRUE(PasswordEntriesMatch(session, "abcdefgh", "abcdefgh"));
    ExpectShown(prompt, {});

    prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    // One entry differs only in case and the other only by a trailing space, so the comparison
    // neither folds case nor trims.
    EXPECT_FALSE(PasswordEntriesMatch(session, "abcdefgh", "abcdefgH"));
    EXPECT_FALSE(PasswordEntriesMatch(session, "abcdefgh", "abcdefgh "));
    ExpectShown(prompt, {{kNoMatch, kInfo}, {kNoMatch, kInfo}});
}

// ---- Setting a password -------------------------------------------------------------

struct Typed {
    // With cancel left out, the entry is confirmed, so {"abcdefgh"} in a table means typed and
    // accepted with Enter.
    std::string text;
    bool cancel = false;
};
const Typed kCancel{"", true};

// One run of the dialog for a new password: what the user types, and what must be shown, asked and
// stored as a result.
struct SetCase {
    const char* name;
    std::vector<Typed> typed;
    std::vector<int> messages;       // numbers shown, in order, all information boxes
    std::vector<const char*> asked;  // the caption of each request
    bool set;                        // a password was set: the last entry
};

// The two captions tell the boxes apart, so the list of captions shows the path that the dialog
// took.
const char* const kSet = kSetPasswordInfo;
const char* const kVerify = kVerifyPasswordLabel;

// Either mistake leads back to the first box. Nineteen characters give message 24 and the first
// box again before any verify box; a differing second entry gives message 25 and then also the
// first box, so both entries have to be typed anew. A cancel ends the dialog at either box without
// a message.
const SetCase kSetCases[] = {
    {"eight characters", {{"abcdefgh"}, {"abcdefgh"}}, {}, {kSet, kVerify}, true},
    {"eighteen characters",
     {{"abcdefghijklmnopqr"}, {"abcdefghijklmnopqr"}}, {}, {kSet, kVerify}, true},
    {"seven characters, then cancel", {{"abcdefg"}, kCancel}, {24}, {kSet, kSet}, false},
    {"nineteen, then eighteen",
     {{"abcdefghijklmnopqrs"}, {"abcdefghijklmnopqr"}, {"abcdefghijklmnopqr"}},
     {24}, {kSet, kSet, kVerify}, true},
    {"verify differs, then cancel",
     {{"password1"}, {"password2"}, kCancel}, {25}, {kSet, kVerify, kSet}, false},
    {"verify differs in case, then cancel",
     {{"Password1"}, {"password1"}, kCancel}, {25}, {kSet, kVerify, kSet}, false},
    {"cancel at the first box", {kCancel}, {}, {kSet}, false},
    {"cancel at the verify box", {{"password1"}, kCancel}, {}, {kSet, kVerify}, false},
};

TEST(SetPasswordTest, DialogThroughThePrompt) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.name);
        RecordingPrompt prompt;
        for (const Typed& t : c.typed) prompt.TypingPassword(t.text, t.cancel);
        std::vector<Shown> expected;
        for (int number : c.messages) {
            prompt.Answering(Answer::Ok);
            // The text of message 24 stops where the maximum belongs, so the 18 is appended to
            // give the full length rule. Message 25 is used as it stands.
            expected.push_back({MessageText(number) + (number == 24 ? "18" : ""), kInfo});
        }
        Session session{prompt};
        PasswordState state;
        // Starts in the other mode, so that the check further down proves the dialog set it.
        state.PasswordMode = kPasswordModeCheck;
        const PasswordArea before = Filled(0x5A);
        PasswordArea area = before;

        EXPECT_EQ(AskNewPassword(session, state, area), c.set);

        EXPECT_TRUE(prompt.ScriptDone());
        ExpectShown(prompt, expected);
        EXPECT_EQ(prompt.passwordCaptions, std::vector<std::string>(c.asked.begin(), c.asked.end()));
        // Only the first box limits the length to 18. The verify box takes any length, so a longer
        // second entry is reported as a mismatch and not stopped while it is typed.
        for (std::size_t i = 0; i < prompt.maxLengths.size(); ++i)
            EXPECT_EQ(prompt.maxLengths[i], prompt.passwordCaptions[i] == kSet ? 18 : kAnyPasswordLength);
        EXPECT_EQ(state.PasswordMode, kPasswordModeSet);
        EXPECT_EQ(state.HasPassword, c.set);
        // The last entry typed is the one that must open the area. After a cancel the area keeps
        // its bytes exactly, even if a valid first entry had been given.
        if (c.set)
            EXPECT_TRUE(CheckPassword(area, c.typed.back().text));
        else
            EXPECT_EQ(area, before);
    }
}

// ---- The check on opening -----------------------------------------------------------

struct OpenCase {
    // One attempt to open a file: the entries typed, the messages they bring in order, and whether
    // the file opens.
    const char* name;
    std::vector<Typed> typed;
    std::vector<Shown> shown;
    bool opened;
};

TEST(OpenPasswordTest, ThreeTries) {
    const std::string password = "open sesame!";
    const PasswordArea area = MakePasswordArea(password);
    const OpenCase cases[] = {
        {"right at once", {{password}}, {}, true},
        {"right at the third try",
         {{"open sesame"}, {"Open sesame!"}, {password}}, {{kNoMatch, kInfo}, {kNoMatch, kInfo}}, true},
        {"three wrong",
         {{"open sesame!!"}, {"OPEN SESAME!"}, {"open sesamf!"}},
         {{kNoMatch, kInfo}, {kNoMatch, kInfo}, {kTooMany, kWarn}}, false},
        {"three empty", {{""}, {""}, {""}},
         {{kNoMatch, kInfo}, {kNoMatch, kInfo}, {kTooMany, kWarn}}, false},
        {"cancel at once", {kCancel}, {}, false},
        {"wrong, then cancel", {{"sesame"}, kCancel}, {{kNoMatch, kInfo}}, false},
    };
    // The first and second wrong entries bring the mismatch message. The third brings only the
    // final warning, with no mismatch message before it and no fourth request. An empty entry uses
    // up a try like any other, while a cancel ends the matter at once without a message of its
    // own.
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        for (const Typed& t : c.typed) prompt.TypingPassword(t.text, t.cancel);
        for (std::size_t i = 0; i < c.shown.size(); ++i) prompt.Answering(Answer::Ok);
        Session session{prompt};
        PasswordState state;
        // Set to the opposite of the expected result, so that the flag has to be written both when
        // the file opens and when it does not.
        state.PasswordAccepted = !c.opened;

        EXPECT_EQ(RequestPasswordOnOpen(session, state, area), c.opened);

        EXPECT_TRUE(prompt.ScriptDone());
        ExpectShown(prompt, c.shown);
        EXPECT_EQ(prompt.passwordCaptions, std::vector<std::string>(c.typed.size(), kCheckCaption));
        EXPECT_EQ(CaptionText(4), kCheckCaption);
        EXPECT_EQ(state.PasswordMode, kPasswordModeCheck);
        EXPECT_EQ(state.PasswordAccepted, c.opened);
        // This flag tells whether the file has a password, not whether it was given, so it is set
        // after a refusal too.
        EXPECT_TRUE(state.HasPassword);
    }
}

TEST(OpenPasswordTest, NoPasswordAsksNothing) {
    ScriptedPrompt prompt;  // any question would fail the test
    Session session{prompt};
    PasswordState state;
    // Both flags start out wrong for a file without a password, so they must be corrected and not
    // merely left alone.
    state.HasPassword = true;
    state.PasswordAccepted = false;
    EXPECT_TRUE(RequestPasswordOnOpen(session, state, PasswordArea{}));
    EXPECT_FALSE(state.HasPassword);
    EXPECT_TRUE(state.PasswordAccepted);
    // The form without a state follows the same rule; with no entry queued it could not pass if it
    // asked.
    EXPECT_TRUE(RequestPasswordOnOpen(session, PasswordArea{}));
}

TEST(OpenPasswordTest, OneStrayByteAsksAndNeverMatches) {
    // The positions are the format byte, the first byte of the salt, the first byte of the hash
    // and one further into it. A damaged area must lock the file and not be taken for one without
    // a password.
    for (std::size_t pos : {0u, 1u, 9u, 17u}) {
        SCOPED_TRACE(pos);
        PasswordArea area{};
        area[pos] = 0xFF;
        ScriptedPrompt prompt;
        prompt.TypingPassword("").TypingPassword("abcdefgh").TypingPassword(std::string(18, '\xFF'));
        prompt.Answering(Answer::Ok).Answering(Answer::Ok).Answering(Answer::Ok);
        Session session{prompt};
        EXPECT_FALSE(RequestPasswordOnOpen(session, area));
        ExpectShown(prompt, {{kNoMatch, kInfo}, {kNoMatch, kInfo}, {kTooMany, kWarn}});
    }
}

TEST(OpenPasswordTest, CheckOneTryAtATime) {
    const PasswordArea area = MakePasswordArea("abcdefgh");
    ScriptedPrompt prompt;
    prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    Session session{prompt};
    // The caller owns the count and passes it to each call. A right entry is counted as well: the
    // wrong one makes it 1, the right one 2.
    int tries = 0;
    EXPECT_EQ(CheckPasswordTry(session, area, "abcdefgH", tries), PasswordTry::Again);
    EXPECT_EQ(CheckPasswordTry(session, area, "abcdefgh", tries), PasswordTry::Accepted);
    EXPECT_EQ(tries, 2);
    ExpectShown(prompt, {{kNoMatch, kInfo}});
}

// ---- The Password menu and saving -----------------------------------------------------

TEST(PasswordCommandsTest, RequestOnSaveToggles) {
    PasswordState state;
    // The return value is the new setting, not the previous one. Only the request changes; whether
    // the file has a password is left as it was.
    EXPECT_TRUE(PasswordUse(state));
    EXPECT_TRUE(state.RequestPassword);
    EXPECT_FALSE(PasswordUse(state));
    EXPECT_FALSE(state.RequestPassword);
    EXPECT_FALSE(state.HasPassword);
}

TEST(PasswordCommandsTest, ChangeReplacesThePassword) {
    ScriptedPrompt prompt;
    // Two entries are enough, the new password and its repetition: the change does not ask for the
    // old one.
    prompt.TypingPassword("new password").TypingPassword("new password");
    Session session{prompt};
    PasswordState state;
    state.HasPassword = true;
    PasswordArea area = MakePasswordArea("old password");

    EXPECT_TRUE(PasswordChange(session, state, area));
    EXPECT_TRUE(state.HasPassword);
    EXPECT_TRUE(CheckPassword(area, "new password"));
    EXPECT_FALSE(CheckPassword(area, "old password"));
}

TEST(PasswordCommandsTest, ChangeCancelledKeepsTheAreaAndTheState) {
    // Both starting values are tried, because a cancel must leave the flag alone and not set it to
    // a fixed value.
    for (const bool had : {true, false}) {
        ScriptedPrompt prompt;
        prompt.TypingPassword("", true);
        Session session{prompt};
        PasswordState state;
        state.HasPassword = had;
        const PasswordArea before = Filled(0x33);
        PasswordArea area = before;

        EXPECT_FALSE(PasswordChange(session, state, area));
        EXPECT_EQ(state.HasPassword, had);
        EXPECT_EQ(area, before);
        ExpectShown(prompt, {});
    }
}

TEST(PasswordCommandsTest, DeleteThenCancelledChangeSavesNoPassword) {
    ScriptedPrompt prompt;
    prompt.TypingPassword("", true);
    Session session{prompt};
    PasswordState state;
    state.HasPassword = true;
    PasswordArea area = Filled(0x33);

    // Removing clears the flag while the area still holds its bytes. The cancelled change must not
    // bring the flag back, or the save would keep the old area and the deleted password with it.
    PasswordRemove(state);
    EXPECT_FALSE(PasswordChange(session, state, area));
    PasswordAreaForSave(session, state, area);
    EXPECT_FALSE(HasPasswordArea(area));
}

TEST(PasswordCommandsTest, RemoveEmptiesTheAreaAtTheNextSave) {
    ScriptedPrompt prompt;
    Session session{prompt};
    PasswordState state;
    state.HasPassword = true;
    const PasswordArea before = Filled(0x77);
    PasswordArea area = before;

    PasswordRemove(state);
    EXPECT_FALSE(state.HasPassword);
    // The area is untouched until the save, so the bytes in it say nothing about a removal that is
    // still pending; the flag does.
    EXPECT_EQ(area, before);

    // With neither a password nor a request for one, the save overwrites the area with NULs, and
    // an area of NULs opens without a question.
    PasswordAreaForSave(session, state, area);
    EXPECT_EQ(area, PasswordArea{});
    EXPECT_TRUE(RequestPasswordOnOpen(session, area));  // opens without a question
}

// One save: the two flags before it, the entries typed if the dialog comes up, and what must
// become of the flag and the area.
struct SaveCase {
    const char* name;
    bool requestPassword;
    bool hasPassword;
    std::vector<Typed> typed;
    bool hasPasswordAfter;
    enum { Kept, Emptied, NewPassword } area;
};

TEST(PasswordCommandsTest, Saving) {
    const SaveCase cases[] = {
        {"no request, no password", false, false, {}, false, SaveCase::Emptied},
        {"no request, a password", false, true, {}, true, SaveCase::Kept},
        {"request, a password already", true, true, {}, true, SaveCase::Kept},
        {"request, dialog closed", true, false, {kCancel}, false, SaveCase::Emptied},
        {"request, dialog completed", true, false, {{"saved pass"}, {"saved pass"}}, true,
         SaveCase::NewPassword},
    };
    // The dialog comes up only when a password is requested and there is none yet. Closing it does
    // not stop the save: the file is then stored with an emptied area. With a password already
    // set, the area is kept byte for byte, whether or not one is requested.
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        for (const Typed& t : c.typed) prompt.TypingPassword(t.text, t.cancel);
        Session session{prompt};
        PasswordState state;
        state.RequestPassword = c.requestPassword;
        state.HasPassword = c.hasPassword;
        const PasswordArea before = Filled(0x21);
        PasswordArea area = before;

        PasswordAreaForSave(session, state, area);

        EXPECT_TRUE(prompt.ScriptDone());
        ExpectShown(prompt, {});
        EXPECT_EQ(state.HasPassword, c.hasPasswordAfter);
        // The request outlives the save, so a dialog that was closed leaves it set for the next
        // one.
        EXPECT_EQ(state.RequestPassword, c.requestPassword);
        switch (c.area) {
            case SaveCase::Kept: EXPECT_EQ(area, before); break;
            case SaveCase::Emptied: EXPECT_EQ(area, PasswordArea{}); break;
            case SaveCase::NewPassword: EXPECT_TRUE(CheckPassword(area, "saved pass")); break;
        }
    }
}

}  // namespace
}  // namespace vestora

namespace vestora {
namespace {

TEST(PasswordStepsTest, EachRequestSaysWhichEntryItIs) {
    RecordingPrompt prompt;
    Session session(prompt);
    // Five characters are too few, so the first entry is refused and the first box comes up again.
    // That is why the step New is recorded twice before Verify.
    prompt.TypingPassword("short").Answering(Answer::Ok);
    prompt.TypingPassword("eightchr").TypingPassword("eightchr");
    PasswordArea area{};
    ASSERT_TRUE(AskNewPassword(session, session.password, area));
    EXPECT_EQ(prompt.steps, (std::vector<PasswordStep>{PasswordStep::New, PasswordStep::New,
                                                       PasswordStep::Verify}));
    EXPECT_EQ(prompt.maxLengths, (std::vector<int>{18, 18, kAnyPasswordLength}));

    // The recorder still holds the three earlier steps, so only the last one is looked at for the
    // check on opening.
    prompt.TypingPassword("eightchr");
    EXPECT_TRUE(RequestPasswordOnOpen(session, area));
    EXPECT_EQ(prompt.steps.back(), PasswordStep::Check);
    EXPECT_TRUE(prompt.ScriptDone());
}

TEST(PasswordStepsTest, LengthRuleThroughThePromptAlone) {
    ScriptedPrompt prompt;
    prompt.Answering(Answer::Ok);
    // Needs a prompt but no session, and must show the same text, style and title as the refusals
    // inside the dialogs.
    ShowPasswordLengthRule(prompt);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, kLengthRule);
    EXPECT_EQ(prompt.shown[0].style, kInfo);
    EXPECT_EQ(prompt.shown[0].title, "VESTORA");
    EXPECT_EQ(PasswordLengthRuleText(), kLengthRule);
}

TEST(PasswordStepsTest, WipeOverwritesTheWholeBuffer) {
    std::string text = "a password of some length";
    // Reserving more than the 25 characters in use leaves spare room behind the text, where
    // remains of an earlier, longer text could stand. The wipe has to cover that too.
    text.reserve(100);
    const char* buffer = text.data();
    const std::size_t capacity = text.capacity();
    WipeText(text);
    EXPECT_TRUE(text.empty());
    // This has to be fatal: had the string moved to another buffer, the loop would read memory it
    // no longer owns.
    ASSERT_EQ(text.data(), buffer);
    // Runs to the capacity noted before the wipe, not to the length, which is 0 by now.
    for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(buffer[i], '\0') << i;
}

}  // namespace
}  // namespace vestora
