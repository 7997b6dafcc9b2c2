#include "storage/password.h"

#include "model/values.h"

#include <sodium.h>
#include <sys/mman.h>

#include <algorithm>
#include <string>

namespace vestora {

namespace {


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


int PasswordLength(std::string_view password) {
    // Every byte that does not continue a UTF-8 sequence starts a character.
    return static_cast<int>(std::count_if(password.begin(), password.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// ---- The Password menu ------------------------------------------------------------------

bool PasswordUse(PasswordState& state) {
    state.RequestPassword = !state.RequestPassword;
    return state.RequestPassword;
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

SecretText::SecretText() {
    text.reserve(kLockedSize);
    // Where the system refuses the lock (RLIMIT_MEMLOCK), the text is still
    // wiped; it only may reach swap.
    if (sodium_init() >= 0 && sodium_mlock(text.data(), text.capacity() + 1) == 0) {
        locked_ = text.data();
        lockedSize_ = text.capacity() + 1;
    }
}

SecretText::~SecretText() {
    Wipe();
    if (locked_ == nullptr) return;
    if (Locked()) {
        sodium_munlock(locked_, lockedSize_);  // wipes, then unlocks
    } else {
        // The string has given the locked buffer back to the heap; unlock its
        // pages without writing to it.
        ::munlock(locked_, lockedSize_);
    }
}

}  // namespace vestora
