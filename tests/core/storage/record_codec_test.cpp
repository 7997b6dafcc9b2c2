/*
 * Checks how a transaction record is turned into its fixed-size byte image and back, and how the
 * header record carries a signature and a password area. One table of numeric fields drives the
 * layout tests: each entry gives a field's place in the bytes and a function that reads the same
 * field from the decoded record, so the two views can be compared as plain integers. Hand-written
 * byte strings then pin the layout independently of that table. The header tests build a header in
 * memory, encode it, and look at both the raw bytes and the parsed signature area.
 */
#include "storage/record_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vestora {
namespace {

// The bits of a numeric field as an unsigned number, for comparing with bytes.
struct NumericField {
    const char* name;
    std::size_t offset;
    std::size_t size;
    // A plain function pointer is enough, because the lambdas stored here capture nothing.
    std::uint64_t (*bits)(const StoredTransaction&);
};

// Floating-point values are compared by their bits, since a NaN is not equal even to itself.
// Integers go through the unsigned type of their own width first, so a 16-bit -1 gives 0xFFFF and
// not 64 one bits, which would not match the two bytes read from the record.
template <typename T>
std::uint64_t Bits(T v) {
    if constexpr (std::is_same_v<T, float>) return std::bit_cast<std::uint32_t>(v);
    else if constexpr (std::is_same_v<T, double>) return std::bit_cast<std::uint64_t>(v);
    else if constexpr (std::is_same_v<T, Currency>) return static_cast<std::uint64_t>(v.raw());
    else return static_cast<std::make_unsigned_t<T>>(v);
}

// The text, the offset and the field access come from one token, so an entry cannot pair one
// field's offset with another field's value. Only the size is typed by hand; the tiling test below
// checks it.
#define FIELD(name, size) \
    NumericField{#name, RecordOffset::name, size, [](const StoredTransaction& r) { return Bits(r.name); }}

// The two text fields have no numeric value and are left out, so tests that need the whole record
// add them by hand. The sizes here add up to 162 bytes, and two texts of 30 make 222.
const NumericField kNumericFields[] = {
    FIELD(Kind, 2),           FIELD(RecordNo, 4),       FIELD(Slot, 2),
    FIELD(GrantNo, 2),        FIELD(Quantity, 4),       FIELD(OptionPrice, 8),
    FIELD(GrantDate, 8),      FIELD(FinalExerciseDate, 8), FIELD(InitialPercent, 4),
    FIELD(InitialWait, 4),    FIELD(VestingRate, 4),    FIELD(VestingPeriod, 4),
    FIELD(Reserved84, 4),     FIELD(TransDate, 8),      FIELD(MarketPrice, 8),
    FIELD(FairMarketValue, 8), FIELD(NumExercised, 4),  FIELD(NumKept, 4),
    FIELD(FedWithheld, 4),    FIELD(StateWithheld, 4),  FIELD(ReservedRate, 4),
    FIELD(CityWithheld, 4),   FIELD(OtherWithheld, 4),  FIELD(FedEstimated, 4),
    FIELD(StateEstimated, 4), FIELD(ReservedAmount, 8), FIELD(CityEstimated, 4),
    FIELD(OtherEstimated, 4), FIELD(BrokerFlat, 8),     FIELD(BrokerPerShare, 4),
    FIELD(SplitBefore, 4),    FIELD(SplitAfter, 4),     FIELD(NextRecord, 4),
    FIELD(PrevRecord, 4),
};
#undef FIELD

std::uint64_t LittleEndian(const RecordBytes& bytes, std::size_t offset, std::size_t size) {
    std::uint64_t v = 0;
    // Byte i lands at bit 8 * i, so 04 03 02 01 becomes 0x01020304. The byte is widened to 64 bits
    // before the shift, because as an int it could not be shifted by 32 or more for the 8-byte
    // fields.
    for (std::size_t i = 0; i < size; ++i) v |= std::uint64_t{bytes[offset + i]} << (8 * i);
    return v;
}

std::string BytesAt(const RecordBytes& bytes, std::size_t offset, std::size_t size) {
    // The explicit length keeps zero bytes, which would otherwise end the string.
    return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, size);
}

TEST(RecordCodec, TheFieldsTileTheRecordExactly) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const NumericField& f : kNumericFields) spans.push_back({f.offset, f.size});
    spans.push_back({RecordOffset::Description, FixedText::kLength});
    spans.push_back({RecordOffset::BrokerName, FixedText::kLength});
    // Pairs sort by offset first, so the walk below meets the fields in record order whatever
    // order the table has.
    std::sort(spans.begin(), spans.end());
    std::size_t next = 0;
    for (auto [offset, size] : spans) {
        // A gap makes the offset larger than next and an overlap makes it smaller. Kind covers
        // bytes 0 and 1, for example, so the following field must start at 2.
        EXPECT_EQ(offset, next);
        next = offset + size;
    }
    EXPECT_EQ(next, kRecordSize);
}

TEST(RecordCodec, EveryFieldDecodesFromItsOwnBytesAndEncodesBackBitForBit) {
    // Distinct bytes everywhere, so a field read one byte off gets other values;
    // several floats come out as NaNs, whose bits must survive too.
    RecordBytes bytes;
    // 37 is odd, so the pattern repeats only after 256 bytes, which is more than a record holds.
    // Bytes 0 and 1 are 0x0B and 0x30, so Kind must decode to 0x300B; a value that names no kind
    // has to survive the round trip as well.
    for (std::size_t i = 0; i < kRecordSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);

    StoredTransaction r = DecodeRecord(bytes);
    for (const NumericField& f : kNumericFields) {
        EXPECT_EQ(f.bits(r), LittleEndian(bytes, f.offset, f.size)) << f.name;
    }
    EXPECT_EQ(std::string(r.Description.Raw()), BytesAt(bytes, RecordOffset::Description, 30));
    EXPECT_EQ(std::string(r.BrokerName.Raw()), BytesAt(bytes, RecordOffset::BrokerName, 30));
    EXPECT_EQ(EncodeRecord(r), bytes);
}

TEST(RecordCodec, HandCheckedBytes) {
    StoredTransaction r;
    r.Kind = TransKind::Grant;
    r.RecordNo = 0x01020304;
    r.Slot = -1;
    r.Description = "Grant A";
    // The raw value counts ten-thousandths. 125000 is 0x1E848, which gives the bytes 48 E8 01
    // expected below.
    r.OptionPrice = Currency::FromRaw(125000);  // 12.50
    r.TransDate = 1.0;
    r.InitialPercent = 0.5f;
    r.BrokerName = "ACME";
    r.NextRecord = 3;
    r.PrevRecord = -2;
    RecordBytes b = EncodeRecord(r);

    struct Expect { const char* what; std::size_t offset; std::string bytes; };
    // Strings that contain zero bytes are given a length, since a literal would stop at the first
    // zero. The check compares only as many bytes as the expected string has, so a shortened one
    // would pass without testing the rest.
    const Expect expected[] = {
        {"Kind", 0, std::string("\x06\x00", 2)},
        {"RecordNo", 2, "\x04\x03\x02\x01"},
        {"Slot", 6, "\xFF\xFF"},
        {"Description", 8, "Grant A" + std::string(23, ' ')},
        {"OptionPrice", 44, std::string("\x48\xE8\x01\x00\x00\x00\x00\x00", 8)},
        {"InitialPercent", 68, std::string("\x00\x00\x00\x3F", 4)},
        {"TransDate", 88, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)},
        {"BrokerName", 164, "ACME" + std::string(26, ' ')},
        {"NextRecord", 214, std::string("\x03\x00\x00\x00", 4)},
        {"PrevRecord", 218, "\xFE\xFF\xFF\xFF"},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(BytesAt(b, e.offset, e.bytes.size()), e.bytes) << e.what;
    }
    EXPECT_EQ(DecodeRecord(b), r);
}

TEST(RecordCodec, TransactionsAndStoredRecordsShareTheirFields) {
    Transaction t;
    t.Kind = TransKind::Exercise;
    t.NumExercised = 100;
    t.NextByDate = 4;
    StoredTransaction s = ToStored(t);
    EXPECT_EQ(s.NumExercised, 100);
    // The stored link stays 0 although NextByDate is 4: links between slots in memory are not
    // links between records in the file.
    EXPECT_EQ(s.NextRecord, 0);
    s.NumKept = 40;
    s.NextRecord = 9;
    LoadStoredFields(t, s);
    EXPECT_EQ(t.NumKept, 40);
    EXPECT_EQ(t.NextByDate, 4);  // the in-memory links are not touched
}

TEST(RecordCodec, NonFiniteNumbersAreFound) {
    StoredTransaction r;
    EXPECT_TRUE(HasOnlyFiniteNumbers(r));
    r.TransDate = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(HasOnlyFiniteNumbers(r));
    // Put back to a finite value, so that the infinity in the float field is the only thing left
    // to find.
    r.TransDate = 0;
    r.SplitAfter = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(HasOnlyFiniteNumbers(r));
}

// ---- The header --------------------------------------------------------------------------

TEST(RecordHeader, ANewAccountsHeaderHoldsTheSignatureAndNothingElse) {
    Transaction h = MakeNewAccountHeader();
    RecordBytes b = EncodeRecord(ToStored(h));
    EXPECT_EQ(BytesAt(b, 2, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(BytesAt(b, 6, 2), "\xFF\xFF");
    EXPECT_EQ(BytesAt(b, 8, 12), std::string("KVTRA;1.001\0", 12));
    for (std::size_t i = 0; i < kRecordSize; ++i) {
        // Skips the record number's low byte, the slot and the 12 signature bytes, which are
        // checked above. Bytes 3 to 5 are the upper bytes of record number 1 and must be zero, as
        // must the rest of the text field, which is not padded with spaces here.
        if (i >= 2 && i < 20 && i != 3 && i != 4 && i != 5) continue;
        EXPECT_EQ(b[i], 0) << "byte " << i;
    }

    auto area = ParseSignatureArea(h.Description);
    ASSERT_TRUE(area);
    EXPECT_TRUE(SignatureAccepted(*area));
    EXPECT_FALSE(area->HasPassword());
}

TEST(RecordHeader, ThePasswordAreaFollowsTheSignature) {
    Transaction h = MakeNewAccountHeader();
    PasswordArea pw{};
    for (std::size_t i = 0; i < pw.size(); ++i) pw[i] = static_cast<std::uint8_t>(0xA0 + i);
    WritePasswordArea(h.Description, pw);
    RecordBytes b = EncodeRecord(ToStored(h));
    // The text field starts at byte 8 and the signature with its NUL takes 12 bytes, so the
    // password area starts at 20.
    for (std::size_t i = 0; i < pw.size(); ++i) EXPECT_EQ(b[20 + i], pw[i]);
    EXPECT_EQ(ReadPasswordArea(DecodeRecord(b).Description), pw);

    WriteSignatureArea(h.Description);  // rewriting the signature keeps the password
    EXPECT_EQ(ReadPasswordArea(h.Description), pw);
    EXPECT_TRUE(ParseSignatureArea(h.Description)->HasPassword());
}

TEST(RecordHeader, SignatureAreasAsRead) {
    struct Case {
        const char* name;
        std::string field;  // padded with NULs to 30
        bool parses;
        bool accepted;
        bool password;
    };
    auto nul = [](std::string s) { s.push_back('\0'); return s; };
    // The semicolon must come before the first NUL, and a NUL must follow the version, or the area
    // does not parse. An area that parses can still be refused for its signature or for a version
    // above 1.001. In the last row the password byte is at index 11, right after the NUL of the
    // shorter version, so the search for a password cannot start at a fixed index 12.
    const Case cases[] = {
        {"our own", nul("KVTRA;1.001"), true, true, false},
        {"version 1.00", nul("KVTRA;1.00"), true, true, false},
        {"version 1", nul("KVTRA;1"), true, true, false},
        {"no version number", nul("KVTRA;"), true, true, false},
        {"version 1.002", nul("KVTRA;1.002"), true, false, false},
        {"version 2", nul("KVTRA;2"), true, false, false},
        {"lower-case signature", nul("kvtra;1.001"), true, false, false},
        {"no semicolon", nul("KVTRA 1.001"), false, false, false},
        {"NUL before the semicolon", nul("KVTRA") + ";1.001", false, false, false},
        {"no NUL", "KVTRA;1.001" + std::string(19, ' '), false, false, false},
        {"one password byte at the end", nul("KVTRA;1.001") + std::string(17, '\0') + "x", true, true, true},
        {"one password byte after a short version", nul("KVTRA;1.00") + "\x01", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText field = FixedText::Zeros();
        // Shorter cases leave the remaining bytes at the zeros the field started with.
        std::memcpy(field.bytes().data(), c.field.data(), std::min<std::size_t>(c.field.size(), 30));
        auto area = ParseSignatureArea(field);
        ASSERT_EQ(area.has_value(), c.parses);
        if (!area) continue;
        EXPECT_EQ(SignatureAccepted(*area), c.accepted);
        EXPECT_EQ(area->HasPassword(), c.password);
    }
}

TEST(RecordHeader, VersionValues) {
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {"1.001", 1.001}, {"1.00", 1.0}, {"2", 2.0}, {"", 0.0}, {"x1", 0.0},
        {"1.001beta", 1.001}, {"1.0.1", 1.0}, {"0.9", 0.9}, {"12.", 12.0},
    };
    // Only the leading number counts: "1.0.1" gives 1.0, and text that does not start with a
    // number gives 0. The comparison is exact, so the result must be the same double as the
    // literal.
    for (const Case& c : cases) EXPECT_EQ(VersionValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vestora
