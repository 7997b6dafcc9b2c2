// The 222-byte stored record, field by field and little-endian whatever the
// host's byte order or struct layout, and the header record's signature and
// password areas.
#pragma once

#include "model/account.h"

#include <array>
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

inline constexpr std::size_t kRecordSize = 222;
using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// The kinds of transaction a record can hold, all of which stand on the date
// chain: 1 to 6.
inline bool IsChainKind(std::int16_t kind) { return kind >= TransKind::Tax && kind <= TransKind::Grant; }

// The most recorded prices an account holds: a stored price's ordinal among
// the prices of a saved file is a 16-bit Slot.
inline constexpr std::int32_t kMaxPriceRecords = 32767;

// Where each field starts in a stored record.
namespace RecordOffset {
inline constexpr std::size_t Kind = 0;
inline constexpr std::size_t RecordNo = 2;
inline constexpr std::size_t Slot = 6;
inline constexpr std::size_t Description = 8;
inline constexpr std::size_t GrantNo = 38;
inline constexpr std::size_t Quantity = 40;
inline constexpr std::size_t OptionPrice = 44;
inline constexpr std::size_t GrantDate = 52;
inline constexpr std::size_t FinalExerciseDate = 60;
inline constexpr std::size_t InitialPercent = 68;
inline constexpr std::size_t InitialWait = 72;
inline constexpr std::size_t VestingRate = 76;
inline constexpr std::size_t VestingPeriod = 80;
inline constexpr std::size_t Reserved84 = 84;
inline constexpr std::size_t TransDate = 88;
inline constexpr std::size_t MarketPrice = 96;
inline constexpr std::size_t FairMarketValue = 104;
inline constexpr std::size_t NumExercised = 112;
inline constexpr std::size_t NumKept = 116;
inline constexpr std::size_t FedWithheld = 120;
inline constexpr std::size_t StateWithheld = 124;
inline constexpr std::size_t ReservedRate = 128;
inline constexpr std::size_t CityWithheld = 132;
inline constexpr std::size_t OtherWithheld = 136;
inline constexpr std::size_t FedEstimated = 140;
inline constexpr std::size_t StateEstimated = 144;
inline constexpr std::size_t ReservedAmount = 148;
inline constexpr std::size_t CityEstimated = 156;
inline constexpr std::size_t OtherEstimated = 160;
inline constexpr std::size_t BrokerName = 164;
inline constexpr std::size_t BrokerFlat = 194;
inline constexpr std::size_t BrokerPerShare = 202;
inline constexpr std::size_t SplitBefore = 206;
inline constexpr std::size_t SplitAfter = 210;
inline constexpr std::size_t NextRecord = 214;
inline constexpr std::size_t PrevRecord = 218;
}  // namespace RecordOffset

// The fields of one record, little-endian. Byte order is spelled out by
// shifts, so the host's own order never matters.
class RecordWriter {
public:
    explicit RecordWriter(std::span<std::uint8_t, kRecordSize> out) : out_(out) {}

    void U16(std::size_t at, std::uint16_t v) { Bytes(at, v, 2); }
    void U32(std::size_t at, std::uint32_t v) { Bytes(at, v, 4); }
    void U64(std::size_t at, std::uint64_t v) { Bytes(at, v, 8); }
    void I16(std::size_t at, std::int16_t v) { U16(at, static_cast<std::uint16_t>(v)); }
    void I32(std::size_t at, std::int32_t v) { U32(at, static_cast<std::uint32_t>(v)); }
    void F32(std::size_t at, float v) { U32(at, std::bit_cast<std::uint32_t>(v)); }
    void F64(std::size_t at, double v) { U64(at, std::bit_cast<std::uint64_t>(v)); }
    void Money(std::size_t at, Currency v) { U64(at, static_cast<std::uint64_t>(v.raw())); }
    void Text(std::size_t at, const FixedText& t) {
        std::memcpy(out_.data() + at, t.bytes().data(), FixedText::kLength);
    }

private:
    void Bytes(std::size_t at, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::span<std::uint8_t, kRecordSize> out_;
};

class RecordReader {
public:
    explicit RecordReader(std::span<const std::uint8_t, kRecordSize> in) : in_(in) {}

    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(Bytes(at, 2)); }
    std::uint32_t U32(std::size_t at) const { return static_cast<std::uint32_t>(Bytes(at, 4)); }
    std::uint64_t U64(std::size_t at) const { return Bytes(at, 8); }
    std::int16_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    float F32(std::size_t at) const { return std::bit_cast<float>(U32(at)); }
    double F64(std::size_t at) const { return std::bit_cast<double>(U64(at)); }
    Currency Money(std::size_t at) const { return Currency::FromRaw(static_cast<std::int64_t>(U64(at))); }
    FixedText Text(std::size_t at) const {
        FixedText t;
        std::memcpy(t.bytes().data(), in_.data() + at, FixedText::kLength);
        return t;
    }

private:
    std::uint64_t Bytes(std::size_t at, int n) const {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t{in_[at + static_cast<std::size_t>(i)]} << (8 * i);
        return v;
    }
    std::span<const std::uint8_t, kRecordSize> in_;
};

// Record recNo (from 1) of an image of whole records.
inline std::span<const std::uint8_t, kRecordSize> RecordIn(std::span<const std::uint8_t> image, std::size_t recNo) {
    return std::span<const std::uint8_t, kRecordSize>(image.data() + (recNo - 1) * kRecordSize, kRecordSize);
}
inline std::span<std::uint8_t, kRecordSize> RecordIn(std::span<std::uint8_t> image, std::size_t recNo) {
    return std::span<std::uint8_t, kRecordSize>(image.data() + (recNo - 1) * kRecordSize, kRecordSize);
}
inline std::span<std::uint8_t, kRecordSize> RecordIn(std::vector<std::uint8_t>& image, std::size_t recNo) {
    return RecordIn(std::span<std::uint8_t>(image), recNo);
}

void EncodeRecord(const StoredTransaction& record, std::span<std::uint8_t, kRecordSize> out);
RecordBytes EncodeRecord(const StoredTransaction& record);
// Every bit pattern decodes; whether the numbers make sense is the reader's
// check (HasOnlyFiniteNumbers).
StoredTransaction DecodeRecord(std::span<const std::uint8_t, kRecordSize> in);

// False when a date, rate or other floating-point field is NaN or infinite.
bool HasOnlyFiniteNumbers(const TransactionFields& fields);

// ---- What a record may hold ------------------------------------------------------------

// The one rule for what a single record may hold, applied by the reader to
// every record of a file and by every add and change before anything is
// written, so that whatever is added can be saved and read again: a kind of
// 1 to 6; only finite numbers; a date that is a whole day of the years 100 to
// 9999 (12/30/1899, serial 0, among them), and for a grant its grant date and
// final exercise date as well; a grant number of 1 or more on a grant or an
// exercise and none on any other kind. What depends on the other records
// (date order, the numbering of the grants, the grant an exercise names) is
// checked where those records are known.
enum class RecordFault {
    None,
    Kind,            // not a kind of 1 to 6
    NotFinite,       // a number is NaN or infinite
    Date,            // the record's date is not a whole day of the years 100 to 9999
    GrantDates,      // a grant's grant date or final exercise date is not
    GrantNumber,     // a grant or an exercise without a grant number of 1 or more
    StrayGrantNumber,  // a grant number on another kind
};
RecordFault CheckRecordFields(const TransactionFields& record);

// ---- The header record --------------------------------------------------------------

inline constexpr std::string_view kFileSignature = "KVTRA";
inline constexpr std::string_view kFileVersion = "1.001";
// "KVTRA;1.001" and a NUL start the header's description; the password area
// fills the rest.
inline constexpr std::size_t kSignatureAreaSize = 12;
inline constexpr std::size_t kPasswordAreaSize = 18;
using PasswordArea = std::array<std::uint8_t, kPasswordAreaSize>;

// Element 0 of a new account: Kind 0, RecordNo 1, Slot -1, the signature area,
// no password, no grants, every other number 0 and the broker name all NULs.
Transaction MakeNewAccountHeader();

// Writes the signature area; the password area is left as it is.
void WriteSignatureArea(FixedText& description);
// The 18 bytes after the signature area as written.
PasswordArea ReadPasswordArea(const FixedText& description);
void WritePasswordArea(FixedText& description, const PasswordArea& area);

// The header's description read as text: up to the first ";" the signature,
// from there to the first NUL the version, after that NUL the password area.
struct SignatureArea {
    std::string signature;
    std::string version;
    std::string password;  // the bytes after the first NUL, NULs included

    // True when any byte of the password area is not NUL.
    bool HasPassword() const;
};

// nullopt when the ";" or the NUL is missing or the NUL comes first.
std::optional<SignatureArea> ParseSignatureArea(const FixedText& description);

// The value of the longest leading decimal number of a version text (digits
// with at most one decimal point); 0 when it starts with none.
double VersionValue(std::string_view version);

// The signature is exactly "KVTRA" and the version is not later than ours.
bool SignatureAccepted(const SignatureArea& area);

}  // namespace vestora
