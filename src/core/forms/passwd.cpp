#include "forms/passwd.h"

#include "model/captions.h"
#include "model/messages.h"
#include "model/values.h"
#include "prompt.h"
#include "session.h"

#include <string>

namespace vestora {

namespace {

constexpr int kMsgLengthRule = 24;
constexpr int kMsgNoMatch = 25;
constexpr int kMsgTooManyTries = 26;
constexpr int kCaptionCheckPassword = 4;

bool Ask(Session& session, const char* caption, int maxLength, PasswordStep step,
         SecretText& entry) {
    // Wiping first means a repeated question starts empty and the earlier entry does not linger in
    // the buffer.
    entry.Wipe();
    return session.prompt().AskPassword(PasswordRequest{caption, maxLength, step}, entry.text);
}

constexpr int kLengthRuleStyle = Style::Information + Style::OkOnly;

void ShowLengthRule(Session& session) {
    ShowMessage(session.prompt(), kMsgLengthRule, kLengthRuleStyle, std::to_string(kMaxPasswordLength));
}

}  // namespace

std::string PasswordLengthRuleText() {
    return MessageText(kMsgLengthRule) + std::to_string(kMaxPasswordLength);
}

void ShowPasswordLengthRule(Prompt& prompt) {
    prompt.Show(PasswordLengthRuleText(), kLengthRuleStyle, kProgramTitle);
}

bool PasswordKeyAccepted(Session& session, std::string_view collected) {
    // This runs before the character is added: with 17 collected the 18th is accepted, with 18 the
    // next one is refused.
    if (PasswordLength(collected) < kMaxPasswordLength) return true;
    ShowLengthRule(session);
    return false;
}

bool PasswordLengthAccepted(Session& session, std::string_view password) {
    const int n = PasswordLength(password);
    if (n >= kMinPasswordLength && n <= kMaxPasswordLength) return true;
    ShowLengthRule(session);
    return false;
}

bool PasswordEntriesMatch(Session& session, std::string_view password, std::string_view verify) {
    if (password == verify) return true;
    ShowMessage(session.prompt(), kMsgNoMatch, Style::Information + Style::OkOnly);
    return false;
}

PasswordTry CheckPasswordTry(Session& session, const PasswordArea& area, std::string_view typed,
                             int& tries) {
    ++tries;
    if (CheckPassword(area, typed)) return PasswordTry::Accepted;
    if (tries < kPasswordTries) {
        ShowMessage(session.prompt(), kMsgNoMatch, Style::Information + Style::OkOnly);
        return PasswordTry::Again;
    }
    ShowMessage(session.prompt(), kMsgTooManyTries, Style::Exclamation + Style::OkOnly);
    return PasswordTry::Refused;
}

// ---- The dialog through the prompt --------------------------------------------------

bool RequestPasswordOnOpen(Session& session, const PasswordArea& area) {
    int tries = 0;
    return RequestPasswordOnOpen(session, area, tries);
}

bool RequestPasswordOnOpen(Session& session, const PasswordArea& area, int& tries) {
    // Reset before the early return, so a file without a password reports 0 tries whatever the
    // caller passed in.
    tries = 0;
    if (!HasPasswordArea(area)) return true;
    SecretText typed;
    try {
        for (;;) {
            // The caption's temporary string lives until this whole condition has been evaluated,
            // so the pointer stays valid while the prompt is open.
            if (!Ask(session, CaptionText(kCaptionCheckPassword).c_str(), kAnyPasswordLength,
                     PasswordStep::Check, typed))
                return false;
            switch (CheckPasswordTry(session, area, typed.text, tries)) {
                case PasswordTry::Accepted: return true;
                case PasswordTry::Refused: return false;
                case PasswordTry::Again: break;
            }
        }
    } catch (const CalcError& error) {
        // A check that cannot be made refuses the file; the caller closes it.
        FormErrorMessage(session, error);
        return false;
    }
}

bool RequestPasswordOnOpen(Session& session, PasswordState& state, const PasswordArea& area) {
    int tries = 0;
    return RequestPasswordOnOpen(session, state, area, tries);
}

bool RequestPasswordOnOpen(Session& session, PasswordState& state, const PasswordArea& area, int& tries) {
    tries = 0;
    if (!HasPasswordArea(area)) {
        state.HasPassword = false;
        // No password counts as accepted, so callers can test PasswordAccepted alone.
        state.PasswordAccepted = true;
        return true;
    }
    state.PasswordMode = kPasswordModeCheck;
    state.PasswordAccepted = RequestPasswordOnOpen(session, area, tries);
    // HasPassword describes the file, not the outcome: it becomes true even when the check was
    // refused or cancelled.
    state.HasPassword = true;
    return state.PasswordAccepted;
}

bool AskNewPassword(Session& session, PasswordState& state, PasswordArea& area) {
    state.PasswordMode = kPasswordModeSet;
    SecretText first;
    SecretText verify;
    try {
        for (;;) {
            if (!Ask(session, kSetPasswordInfo, kMaxPasswordLength, PasswordStep::New, first))
                return false;
            // A refused length goes back to the first question, so the verify question is asked
            // only for an entry of acceptable length.
            if (!PasswordLengthAccepted(session, first.text)) continue;
            if (!Ask(session, kVerifyPasswordLabel, kAnyPasswordLength, PasswordStep::Verify, verify))
                return false;
            // A mismatch also restarts at the first entry, since either of the two may hold the
            // typing error.
            if (!PasswordEntriesMatch(session, first.text, verify.text)) continue;
            // The area is replaced before HasPassword is set, so the flag never announces a
            // password that the area does not hold yet.
            area = MakePasswordArea(first.text);
            state.HasPassword = true;
            return true;
        }
    } catch (const CalcError& error) {
        // The area keeps its old content: nothing half-made reaches the file.
        FormErrorMessage(session, error);
        return false;
    }
}

void PasswordAreaForSave(Session& session, PasswordState& state, PasswordArea& area) {
    // The result is not needed: a cancelled or failed dialog leaves HasPassword false, which the
    // next line handles.
    if (state.RequestPassword && !state.HasPassword) AskNewPassword(session, state, area);
    // The flag decides, not the area's content. Clearing HasPassword is therefore enough to drop
    // an old password at the next save.
    if (!state.HasPassword) area.fill(0);
}

bool PasswordChange(Session& session, PasswordState& state, PasswordArea& area) {
    // A cancelled change keeps the password state as it was: after "Delete"
    // it must not bring the old password back at the next save.
    const bool set = AskNewPassword(session, state, area);
    if (set) state.HasPassword = true;
    return set;
}

}  // namespace vestora
