// The password dialog's rules and the questions it asks through the prompt:
// the check made when a file is opened, a new password set in two entries,
// and the Password menu's Change.
#pragma once

#include "storage/password.h"

#include <string_view>

namespace vestora {

class Prompt;
class Session;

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
// The same, counting in tries the passwords that were typed and checked.
bool RequestPasswordOnOpen(Session& session, const PasswordArea& area, int& tries);
bool RequestPasswordOnOpen(Session& session, PasswordState& state, const PasswordArea& area, int& tries);

// The set-mode dialog: asks for a new password, then for it again, until both
// agree or the person cancels. On agreement area holds the new password and
// HasPassword is true; a cancel leaves both as they were. Returns whether a
// password was set.
bool AskNewPassword(Session& session, PasswordState& state, PasswordArea& area);

// What saving does to the password: with "Request File Password on Save" on
// and no password yet, the set-mode dialog is shown; then, when the account
// has no password, area is filled with NULs.
void PasswordAreaForSave(Session& session, PasswordState& state, PasswordArea& area);

// "Change File Password...": the set-mode dialog, after which HasPassword is
// true whatever its outcome. Returns whether a new password was set.
bool PasswordChange(Session& session, PasswordState& state, PasswordArea& area);

}  // namespace vestora
