// Moving a whole account between an account file and memory: opening reads
// the file, checks it, keeps a backup copy, copies it into a new work file and
// builds the in-memory account; saving compacts the work file's chain into a
// new account file that replaces the old one in one step.
//
// An account file is outside input. Before anything is built the reader checks
// the whole file (ValidateAccountImage), so a refused file leaves no account
// behind and every table is sized from what the file really holds.
#pragma once

#include "model/account.h"
#include "model/values.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vestora {

class Session;

// The signature area of a header written by this program: "KVTRA;1.001" and a NUL.
inline constexpr const char* kFileSignature = "KVTRA";
inline constexpr const char* kFileVersion = "1.001";

// What the checks of a file found. Reason is empty for a file the reader
// accepts, else a short English text saying what is wrong (for `check` and
// for tests; the user sees "This is not a valid file.").
struct AccountImageCheck {
    std::string Reason;
    bool Ok() const { return Reason.empty(); }
    std::int32_t RecordCount = 0;   // whole 222-byte records, header included
    std::int32_t TransCount = 0;    // records of a kind other than 4
    std::int32_t PriceCount = 0;    // recorded prices
    std::int16_t GrantCount = 0;    // grant records
    bool HasPassword = false;       // a non-NUL byte in the password area
};

// Applies every check of the reader to the bytes of an account file: the
// header check, and that every record can be loaded (kinds, grant numbers,
// finite dates and amounts, no more records than the slots allow, each
// exercise's grant present). Never throws; memory bounded by the size of the
// image.
AccountImageCheck ValidateAccountImage(std::span<const unsigned char> image);

// Opens the account file at path as the Open command does (see the comments
// of the .cpp for the order of the steps): header check, password check,
// backup copy, work file, loading, today as the selected date, the price
// projected from the latest priced record, all grants selected, the rates at
// the selected date. On any refusal the message has been shown, every file
// opened is closed, the new work file is deleted and no account is open.
bool ReadAccount(Session& session, const std::string& path);

// Saves the open account to path: the header is brought up to date (the
// signature, the password area, the growth rate and the record count) and
// written at record 1 of the work file, then the work file's chain is
// compacted into a new file that replaces path in one step. A failed save
// leaves path, the work file and the in-memory account as they were.
bool WriteAccount(Session& session, const std::string& path);

// The work file's date chain as the bytes of a saved account file: record 1
// of the work file, then every chained record numbered from 2 in chain order,
// its slot the ordinal among the prices or among the other records. False
// when reading the work file failed (the error shown).
bool CompactRecords(Session& session, std::vector<unsigned char>& image);

// The backup's name: the file's name up to its first "." (the whole name when
// it has none) followed by ".BAK", in the same directory.
std::string BackupPathFor(const std::string& path);

}  // namespace vestora
