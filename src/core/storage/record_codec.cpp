/*
 * Turns a transaction into its stored 222 bytes and back, checks what one record may hold, and
 * builds and reads the header record's description. EncodeRecord and DecodeRecord walk the same
 * RecordOffset table through RecordWriter and RecordReader and judge nothing, so a caller runs
 * CheckRecordFields on decoded values. The header keeps its signature, version and password bytes
 * inside the fixed-length Description, and the functions for those parts share the two area sizes.
 * No function here keeps state between calls.
 */
#include "storage/record_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vestora {

// Floating-point fields are stored as their raw bits, so these sizes and the IEEE format are part
// of the file format.
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

namespace {

using Writer = RecordWriter;
using Reader = RecordReader;

}  // namespace

// The offsets and widths tile the record without a gap, from Kind at 0 to PrevRecord ending at
// 222, so every byte of out is overwritten and old contents cannot show through. The reserved
// fields are written too, which lets them survive a read and a save.
void EncodeRecord(const StoredTransaction& r, std::span<std::uint8_t, kRecordSize> out) {
    namespace O = RecordOffset;
    Writer w(out);
    w.I16(O::Kind, r.Kind);
    w.I32(O::RecordNo, r.RecordNo);
    w.I16(O::Slot, r.Slot);
    w.Text(O::Description, r.Description);
    w.I16(O::GrantNo, r.GrantNo);
    w.I32(O::Quantity, r.Quantity);
    w.Money(O::OptionPrice, r.OptionPrice);
    w.F64(O::GrantDate, r.GrantDate);
    w.F64(O::FinalExerciseDate, r.FinalExerciseDate);
    w.F32(O::InitialPercent, r.InitialPercent);
    w.F32(O::InitialWait, r.InitialWait);
    w.F32(O::VestingRate, r.VestingRate);
    w.F32(O::VestingPeriod, r.VestingPeriod);
    w.I32(O::Reserved84, r.Reserved84);
    w.F64(O::TransDate, r.TransDate);
    w.Money(O::MarketPrice, r.MarketPrice);
    w.Money(O::FairMarketValue, r.FairMarketValue);
    w.I32(O::NumExercised, r.NumExercised);
    w.I32(O::NumKept, r.NumKept);
    w.F32(O::FedWithheld, r.FedWithheld);
    w.F32(O::StateWithheld, r.StateWithheld);
    w.F32(O::ReservedRate, r.ReservedRate);
    w.F32(O::CityWithheld, r.CityWithheld);
    w.F32(O::OtherWithheld, r.OtherWithheld);
    w.F32(O::FedEstimated, r.FedEstimated);
    w.F32(O::StateEstimated, r.StateEstimated);
    w.Money(O::ReservedAmount, r.ReservedAmount);
    w.F32(O::CityEstimated, r.CityEstimated);
    w.F32(O::OtherEstimated, r.OtherEstimated);
    w.Text(O::BrokerName, r.BrokerName);
    w.Money(O::BrokerFlat, r.BrokerFlat);
    w.F32(O::BrokerPerShare, r.BrokerPerShare);
    w.F32(O::SplitBefore, r.SplitBefore);
    w.F32(O::SplitAfter, r.SplitAfter);
    w.I32(O::NextRecord, r.NextRecord);
    w.I32(O::PrevRecord, r.PrevRecord);
}

RecordBytes EncodeRecord(const StoredTransaction& record) {
    RecordBytes bytes{};
    EncodeRecord(record, std::span<std::uint8_t, kRecordSize>(bytes));
    return bytes;
}

// Must mirror EncodeRecord in offset and width for every field: a field changed in one alone no
// longer survives a round trip. NaN and unknown kinds pass through unchanged.
StoredTransaction DecodeRecord(std::span<const std::uint8_t, kRecordSize> in) {
    namespace O = RecordOffset;
    Reader rd(in);
    StoredTransaction r;
    r.Kind = rd.I16(O::Kind);
    r.RecordNo = rd.I32(O::RecordNo);
    r.Slot = rd.I16(O::Slot);
    r.Description = rd.Text(O::Description);
    r.GrantNo = rd.I16(O::GrantNo);
    r.Quantity = rd.I32(O::Quantity);
    r.OptionPrice = rd.Money(O::OptionPrice);
    r.GrantDate = rd.F64(O::GrantDate);
    r.FinalExerciseDate = rd.F64(O::FinalExerciseDate);
    r.InitialPercent = rd.F32(O::InitialPercent);
    r.InitialWait = rd.F32(O::InitialWait);
    r.VestingRate = rd.F32(O::VestingRate);
    r.VestingPeriod = rd.F32(O::VestingPeriod);
    r.Reserved84 = rd.I32(O::Reserved84);
    r.TransDate = rd.F64(O::TransDate);
    r.MarketPrice = rd.Money(O::MarketPrice);
    r.FairMarketValue = rd.Money(O::FairMarketValue);
    r.NumExercised = rd.I32(O::NumExercised);
    r.NumKept = rd.I32(O::NumKept);
    r.FedWithheld = rd.F32(O::FedWithheld);
    r.StateWithheld = rd.F32(O::StateWithheld);
    r.ReservedRate = rd.F32(O::ReservedRate);
    r.CityWithheld = rd.F32(O::CityWithheld);
    r.OtherWithheld = rd.F32(O::OtherWithheld);
    r.FedEstimated = rd.F32(O::FedEstimated);
    r.StateEstimated = rd.F32(O::StateEstimated);
    r.ReservedAmount = rd.Money(O::ReservedAmount);
    r.CityEstimated = rd.F32(O::CityEstimated);
    r.OtherEstimated = rd.F32(O::OtherEstimated);
    r.BrokerName = rd.Text(O::BrokerName);
    r.BrokerFlat = rd.Money(O::BrokerFlat);
    r.BrokerPerShare = rd.F32(O::BrokerPerShare);
    r.SplitBefore = rd.F32(O::SplitBefore);
    r.SplitAfter = rd.F32(O::SplitAfter);
    r.NextRecord = rd.I32(O::NextRecord);
    r.PrevRecord = rd.I32(O::PrevRecord);
    return r;
}

// The floats widen to double without loss, and NaN or infinity stays so. Money and counts are
// stored as integers and need no test; a new floating-point field must be added to this list.
bool HasOnlyFiniteNumbers(const TransactionFields& f) {
    const double values[] = {
        f.GrantDate,      f.FinalExerciseDate, f.InitialPercent, f.InitialWait,    f.VestingRate,
        f.VestingPeriod,  f.TransDate,         f.FedWithheld,    f.StateWithheld,  f.ReservedRate,
        f.CityWithheld,   f.OtherWithheld,     f.FedEstimated,   f.StateEstimated, f.CityEstimated,
        f.OtherEstimated, f.BrokerPerShare,    f.SplitBefore,    f.SplitAfter,
    };
    return std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); });
}

// Returns the first fault found, so the order decides which one is reported. The finite test comes
// before the date tests, which therefore never see a NaN. An account header, with its Kind of 0,
// gets RecordFault::Kind, so this is for transaction records only.
RecordFault CheckRecordFields(const TransactionFields& r) {
    if (!IsChainKind(r.Kind)) return RecordFault::Kind;
    if (!HasOnlyFiniteNumbers(r)) return RecordFault::NotFinite;
    if (!IsValidDateSerial(r.TransDate)) return RecordFault::Date;
    // On other kinds these two dates may hold any finite number.
    if (r.Kind == TransKind::Grant && (!IsValidDateSerial(r.GrantDate) || !IsValidDateSerial(r.FinalExerciseDate)))
        return RecordFault::GrantDates;
    // An exercise with GrantNo 0 gives GrantNumber; a kind that is neither grant nor exercise with
    // GrantNo 2 gives StrayGrantNumber.
    const bool numbered = r.Kind == TransKind::Grant || r.Kind == TransKind::Exercise;
    if (numbered && r.GrantNo < 1) return RecordFault::GrantNumber;
    if (!numbered && r.GrantNo != 0) return RecordFault::StrayGrantNumber;
    return RecordFault::None;
}

// ---- The header record ---------------------------------------------------------------

Transaction MakeNewAccountHeader() {
    Transaction h;
    h.Kind = 0;
    h.RecordNo = 1;
    h.Slot = -1;
    // Zeroing first leaves the bytes behind the signature area NUL, which means no password.
    h.Description = FixedText::Zeros();
    WriteSignatureArea(h.Description);
    h.BrokerName = FixedText::Zeros();
    return h;
}

// Bytes 0 to 4 take "KVTRA", 5 the ";", 6 to 10 "1.001" and 11 the NUL. A signature or version of
// another length stops the build at the assertions until the area sizes are changed to match.
void WriteSignatureArea(FixedText& description) {
    auto& b = description.bytes();
    std::size_t i = 0;
    for (char c : kFileSignature) b[i++] = c;
    b[i++] = ';';
    for (char c : kFileVersion) b[i++] = c;
    b[i++] = '\0';
    static_assert(kFileSignature.size() + 1 + kFileVersion.size() + 1 == kSignatureAreaSize);
    static_assert(kSignatureAreaSize + kPasswordAreaSize == FixedText::kLength);
}

// Copies from the fixed offset 12 without looking for the NUL, so it relies on a description laid
// out as WriteSignatureArea does.
PasswordArea ReadPasswordArea(const FixedText& description) {
    PasswordArea area{};
    std::memcpy(area.data(), description.bytes().data() + kSignatureAreaSize, kPasswordAreaSize);
    return area;
}

// An area of all NULs clears the password; the signature and version in front stay untouched.
void WritePasswordArea(FixedText& description, const PasswordArea& area) {
    std::memcpy(description.bytes().data() + kSignatureAreaSize, area.data(), kPasswordAreaSize);
}

bool SignatureArea::HasPassword() const {
    return std::any_of(password.begin(), password.end(), [](char c) { return c != '\0'; });
}

// Splits at the separators found, not at fixed offsets. For "KVTRA;1.001" the ";" is at 5 and the
// NUL at 11, so the version is the 5 characters from 6 and the password bytes start at 12. Random
// bytes after that NUL may include ";" or NUL without harm, since only the first of each counts.
std::optional<SignatureArea> ParseSignatureArea(const FixedText& description) {
    std::string_view text = description.Raw();
    std::size_t semicolon = text.find(';');
    std::size_t nul = text.find('\0');
    if (semicolon == std::string_view::npos || nul == std::string_view::npos || nul < semicolon) {
        return std::nullopt;
    }
    SignatureArea area;
    area.signature = std::string(text.substr(0, semicolon));
    area.version = std::string(text.substr(semicolon + 1, nul - semicolon - 1));
    area.password = std::string(text.substr(nul + 1));
    return area;
}

// "1.001b" gives 1.001, "1.2.3" gives 1.2 and ".5" gives 0, because a digit must come first.
double VersionValue(std::string_view version) {
    std::size_t end = 0;
    while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    if (end == 0) return 0;
    if (end < version.size() && version[end] == '.') {
        ++end;
        while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    }
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal sign everywhere.
    auto [ptr, ec] = std::from_chars(version.data(), version.data() + end, value);
    (void)ptr;
    // Too many digits for a double is a version far beyond ours.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::max();
    return value;
}

// Versions compare as decimal numbers, not part by part: 1.01 is later than 1.001 and refused,
// 1.0005 is earlier and accepted. Both texts go through the same conversion, so equal versions
// compare equal despite binary rounding.
bool SignatureAccepted(const SignatureArea& area) {
    return area.signature == kFileSignature && VersionValue(area.version) <= VersionValue(kFileVersion);
}

}  // namespace vestora
