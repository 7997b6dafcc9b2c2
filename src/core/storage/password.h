// File passwords: the stored form in the header's password area, the state,
// the limits of the password dialog and the Password menu's commands that ask
// nothing. The dialog itself, which asks, is forms/passwd.h.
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

// Overwrites every byte a text holds, also beyond its size, then empties it:
// a password copy is wiped this way once it has been used.
void WipeText(std::string& text);
void WipeBytes(void* data, std::size_t size);

// A typed password while it is used: its buffer is locked in memory, so that
// it is never written to swap, and wiped before each new entry and at the end
// (also on an exception). An entry longer than kLockedSize bytes (never a
// valid password) moves the text out of the locked buffer: it is still wiped,
// only not locked.
class SecretText {
public:
    static constexpr std::size_t kLockedSize = 4096;

    SecretText();
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText();

    void Wipe() { WipeText(text); }
    // Whether the buffer text now uses is the locked one.
    bool Locked() const { return locked_ != nullptr && text.data() == locked_; }

    std::string text;

private:
    char* locked_ = nullptr;
    std::size_t lockedSize_ = 0;
};

// ---- The Password menu ------------------------------------------------------------------
// None of them marks the account as changed; the new state reaches the file
// with the next save.

// "Request File Password on Save": toggles RequestPassword and returns the new
// state, which is also the menu item's check mark.
bool PasswordUse(PasswordState& state);

// "Delete File Password...": HasPassword becomes false without a question; the
// area is emptied by the next save.
void PasswordRemove(PasswordState& state);

}  // namespace vestora
