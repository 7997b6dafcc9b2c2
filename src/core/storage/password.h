// File passwords: the stored form in the header's password area, the rules of
// the password dialog, the check made when a file is opened and the three
// commands of the Password menu.
//
// The password only gates the program: the records of a protected file are
// not encrypted. The area never holds the password itself, only a salted
// Argon2id hash of it, so a file cannot give the password away and a password
// that differs in any character is refused.
//
// Password texts are UTF-8; lengths count characters, not bytes.
#pragma once

#include "storage/record_codec.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vestora {

class Prompt;
class Session;

// ---- The stored form ----------------------------------------------------------

// The stored form is PasswordArea (record_codec.h): the kPasswordAreaSize
// bytes of the header record that follow the signature area.

// Layout of a protected area: byte 0 names the hash and its cost (never NUL),
// bytes 1 to 8 are a random salt, bytes 9 to 17 the start of the hash.
inline constexpr unsigned char kPasswordFormatArgon2id = 1;  // 3 passes, 64 MiB

// True when any byte of the area is not NUL: such a file asks for a password.
bool HasPasswordArea(const PasswordArea& area);

// The area for password, with a fresh random salt, so that two areas of the
// same password differ. Takes about a tenth of a second. Throws CalcError
// (out of memory) when the hash cannot get its memory.
PasswordArea MakePasswordArea(std::string_view password);

// True when password is the one stored in area, compared in constant time.
// An area whose format byte is unknown never matches. Throws as
// MakePasswordArea does.
bool CheckPassword(const PasswordArea& area, std::string_view password);

// ---- State ----------------------------------------------------------------------

// What the password dialog is opened for.
inline constexpr int kPasswordModeSet = 0;    // set a new password
inline constexpr int kPasswordModeCheck = 1;  // check the password of a file being opened

struct PasswordState {
    bool HasPassword = false;      // the open account has a file password
    bool RequestPassword = false;  // "Request File Password on Save"; never kept in the settings
    int PasswordMode = kPasswordModeSet;
    bool PasswordAccepted = false;  // result of the check on opening
};

// ---- The dialog's rules -----------------------------------------------------------

inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxPasswordLength = static_cast<int>(kPasswordAreaSize);
inline constexpr int kPasswordTries = 3;
// The limit asked for where every character is accepted (the verify box and
// the check on opening): what a line edit takes at most.
inline constexpr int kAnyPasswordLength = 32767;

// The dialog's texts that are designed into it rather than numbered.
inline constexpr const char* kSetPasswordInfo =
    "Type the password and press Enter. Then verify the password by typing it again and "
    "pressing Enter.";
inline constexpr const char* kVerifyPasswordLabel = "Verify Password:";

// The number of characters of a UTF-8 text.
int PasswordLength(std::string_view password);

// Set mode, typing in the first box: true when one more character may be
// added to collected. Once it holds the maximum, shows message 24 followed by
// the maximum (information box) and returns false.
bool PasswordKeyAccepted(Session& session, std::string_view collected);

// Message 24 followed by the maximum: what the set-mode box shows when an
// entry is too short, or when typing or pasting would make it too long.
std::string PasswordLengthRuleText();
// Shows it in an information box titled as every message is.
void ShowPasswordLengthRule(Prompt& prompt);

// Set mode, Enter in the first box: true when the entry has 8 to 18
// characters; otherwise shows message 24 followed by the maximum
// (information box) and returns false.
bool PasswordLengthAccepted(Session& session, std::string_view password);

// Set mode, Enter in the verify box: true when both entries are the same;
// otherwise shows message 25 (information box) and returns false, and the
// dialog starts again with both boxes empty.
bool PasswordEntriesMatch(Session& session, std::string_view password, std::string_view verify);

// Check mode, Enter in the box: the result of one check.
enum class PasswordTry {
    Accepted,  // the file may be opened
    Again,     // wrong: message 25 was shown; clear the box for another try
    Refused,   // wrong at the last try: message 26 was shown; the file is not opened
};
// Counts one check in tries (checks made since the dialog opened) and shows
// the message the outcome needs.
PasswordTry CheckPasswordTry(Session& session, const PasswordArea& area,
                             std::string_view typed, int& tries);

// ---- The dialog through the prompt --------------------------------------------------

// The check on opening a file whose header holds area. Without a password it
// is true at once, asking nothing. Otherwise it asks with caption 4 up to
// three times; true when the password was right. Cancelling refuses without a
// message.
bool RequestPasswordOnOpen(Session& session, const PasswordArea& area);
// The same, keeping its outcome in state: PasswordMode becomes check mode when
// there is a password, PasswordAccepted the result, and HasPassword whether
// the file has a password. Returns PasswordAccepted.
bool RequestPasswordOnOpen(Session& session, PasswordState& state, const PasswordArea& area);

// The set-mode dialog: asks for a new password, then for it again, until both
// agree or the person cancels. On agreement area holds the new password and
// HasPassword is true; a cancel leaves both as they were. Returns whether a
// password was set.
bool AskNewPassword(Session& session, PasswordState& state, PasswordArea& area);

// What saving does to the password: with "Request File Password on Save" on
// and no password yet, the set-mode dialog is shown; then, when the account
// has no password, area is filled with NULs.
void PasswordAreaForSave(Session& session, PasswordState& state, PasswordArea& area);

// Overwrites every byte a text holds, also beyond its size, then empties it:
// a password copy is wiped this way once it has been used.
void WipeText(std::string& text);
void WipeBytes(void* data, std::size_t size);

// ---- The Password menu ------------------------------------------------------------------
// None of them marks the account as changed; the new state reaches the file
// with the next save.

// "Request File Password on Save": toggles RequestPassword and returns the new
// state, which is also the menu item's check mark.
bool PasswordUse(PasswordState& state);

// "Change File Password...": the set-mode dialog, after which HasPassword is
// true whatever its outcome. Returns whether a new password was set.
bool PasswordChange(Session& session, PasswordState& state, PasswordArea& area);

// "Delete File Password...": HasPassword becomes false without a question; the
// area is emptied by the next save.
void PasswordRemove(PasswordState& state);

}  // namespace vestora
