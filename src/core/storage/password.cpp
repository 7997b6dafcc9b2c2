#include "storage/password.h"

#include "model/captions.h"
#include "model/messages.h"
#include "model/values.h"
#include "prompt.h"
#include "session.h"

#include <sodium.h>

#include <algorithm>
#include <string>

namespace vestora {

namespace {

constexpr int kMsgLengthRule = 24;
constexpr int kMsgNoMatch = 25;
constexpr int kMsgTooManyTries = 26;
constexpr int kCaptionCheckPassword = 4;

// One stored format: the hash and the cost it was made with. A new cost gets
// a new format byte, so that files made with an older one still open.
struct HashFormat {
    unsigned char id;
    unsigned long long opslimit;
    std::size_t memlimit;
};

constexpr HashFormat kFormats[] = {
    {kPasswordFormatArgon2id, 3, 64u * 1024u * 1024u},
};

constexpr std::size_t kSaltLength = 8;
constexpr std::size_t kHashLength = 9;
static_assert(1 + kSaltLength + kHashLength == kPasswordAreaSize);

// The area has room for half of libsodium's salt; the other half is fixed.
// Eight random bytes still make every area of the same password different.
constexpr unsigned char kSaltPad[] = {'V', 'e', 's', 't', 'o', 'r', 'a', 0x01};
static_assert(kSaltLength + sizeof kSaltPad == crypto_pwhash_SALTBYTES);
static_assert(kHashLength <= crypto_pwhash_BYTES_MIN);

const HashFormat* FindFormat(unsigned char id) {
    for (const HashFormat& f : kFormats)
        if (f.id == id) return &f;
    return nullptr;
}

void StartSodium() {
    // sodium_init may be called from any thread and more than once; the
    // static only spares the repeated calls.
    static const int started = sodium_init();
    if (started < 0) throw CalcError(CalcError::Kind::Other, "The password library did not start.");
}

// The first kHashLength bytes of the hash of password with the given salt.
void HashPassword(const HashFormat& format, std::string_view password, const unsigned char* salt8,
                  unsigned char* out) {
    unsigned char salt[crypto_pwhash_SALTBYTES];
    std::copy(salt8, salt8 + kSaltLength, salt);
    std::copy(std::begin(kSaltPad), std::end(kSaltPad), salt + kSaltLength);

    unsigned char full[crypto_pwhash_BYTES_MIN];
    const char* text = password.empty() ? "" : password.data();
    if (crypto_pwhash(full, sizeof full, text, password.size(), salt, format.opslimit,
                      format.memlimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_memzero(full, sizeof full);
        // The only failure left with valid parameters is the memory allocation.
        throw CalcError(CalcError::Kind::OutOfMemory);
    }
    std::copy(full, full + kHashLength, out);
    sodium_memzero(full, sizeof full);
}

// A password as the prompt hands it over, wiped when it goes out of scope
// (also on an exception) and before each new entry.
class SecretText {
public:
    SecretText() { text.reserve(64); }  // most entries then fill it without reallocating
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { Wipe(); }

    void Wipe() { WipeText(text); }

    std::string text;
};

bool Ask(Session& session, const char* caption, int maxLength, PasswordStep step,
         SecretText& entry) {
    entry.Wipe();
    return session.prompt().AskPassword(PasswordRequest{caption, maxLength, step}, entry.text);
}

constexpr int kLengthRuleStyle = Style::Information + Style::OkOnly;

void ShowLengthRule(Session& session) {
    ShowMessage(session, kMsgLengthRule, kLengthRuleStyle, std::to_string(kMaxPasswordLength));
}

}  // namespace

// ---- The stored form ----------------------------------------------------------

bool HasPasswordArea(const PasswordArea& area) {
    return std::any_of(area.begin(), area.end(), [](unsigned char b) { return b != 0; });
}

PasswordArea MakePasswordArea(std::string_view password) {
    StartSodium();
    const HashFormat& format = kFormats[0];
    PasswordArea area{};
    area[0] = format.id;
    randombytes_buf(area.data() + 1, kSaltLength);
    HashPassword(format, password, area.data() + 1, area.data() + 1 + kSaltLength);
    return area;
}

bool CheckPassword(const PasswordArea& area, std::string_view password) {
    const HashFormat* format = FindFormat(area[0]);
    if (format == nullptr) return false;
    StartSodium();
    unsigned char hash[kHashLength];
    HashPassword(*format, password, area.data() + 1, hash);
    const bool same = sodium_memcmp(hash, area.data() + 1 + kSaltLength, kHashLength) == 0;
    sodium_memzero(hash, sizeof hash);
    return same;
}

// ---- The dialog's rules -----------------------------------------------------------

std::string PasswordLengthRuleText() {
    return MessageText(kMsgLengthRule) + std::to_string(kMaxPasswordLength);
}

void ShowPasswordLengthRule(Prompt& prompt) {
    prompt.Show(PasswordLengthRuleText(), kLengthRuleStyle, kProgramTitle);
}

int PasswordLength(std::string_view password) {
    // Every byte that does not continue a UTF-8 sequence starts a character.
    return static_cast<int>(std::count_if(password.begin(), password.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool PasswordKeyAccepted(Session& session, std::string_view collected) {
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
    ShowMessage(session, kMsgNoMatch, Style::Information + Style::OkOnly);
    return false;
}

PasswordTry CheckPasswordTry(Session& session, const PasswordArea& area, std::string_view typed,
                             int& tries) {
    ++tries;
    if (CheckPassword(area, typed)) return PasswordTry::Accepted;
    if (tries < kPasswordTries) {
        ShowMessage(session, kMsgNoMatch, Style::Information + Style::OkOnly);
        return PasswordTry::Again;
    }
    ShowMessage(session, kMsgTooManyTries, Style::Exclamation + Style::OkOnly);
    return PasswordTry::Refused;
}

// ---- The dialog through the prompt --------------------------------------------------

bool RequestPasswordOnOpen(Session& session, const PasswordArea& area) {
    if (!HasPasswordArea(area)) return true;
    SecretText typed;
    int tries = 0;
    try {
        for (;;) {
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
    if (!HasPasswordArea(area)) {
        state.HasPassword = false;
        state.PasswordAccepted = true;
        return true;
    }
    state.PasswordMode = kPasswordModeCheck;
    state.PasswordAccepted = RequestPasswordOnOpen(session, area);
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
            if (!PasswordLengthAccepted(session, first.text)) continue;
            if (!Ask(session, kVerifyPasswordLabel, kAnyPasswordLength, PasswordStep::Verify, verify))
                return false;
            if (!PasswordEntriesMatch(session, first.text, verify.text)) continue;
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
    if (state.RequestPassword && !state.HasPassword) AskNewPassword(session, state, area);
    if (!state.HasPassword) area.fill(0);
}

// ---- The Password menu ------------------------------------------------------------------

bool PasswordUse(PasswordState& state) {
    state.RequestPassword = !state.RequestPassword;
    return state.RequestPassword;
}

bool PasswordChange(Session& session, PasswordState& state, PasswordArea& area) {
    // A cancelled change keeps the password state as it was: after "Delete"
    // it must not bring the old password back at the next save.
    const bool set = AskNewPassword(session, state, area);
    if (set) state.HasPassword = true;
    return set;
}

void PasswordRemove(PasswordState& state) { state.HasPassword = false; }

// ---- Wiping ---------------------------------------------------------------------------

void WipeBytes(void* data, std::size_t size) {
    if (size != 0) sodium_memzero(data, size);
}

void WipeText(std::string& text) {
    text.resize(text.capacity());
    WipeBytes(text.data(), text.size());
    text.clear();
}

}  // namespace vestora
