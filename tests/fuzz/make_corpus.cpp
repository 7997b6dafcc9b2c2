// Writes the seed corpus of the account reader's fuzz target, each seed built
// record by record with the core's own encoder:
//   make_corpus DIR           writes every seed into DIR
//   make_corpus --check DIR   fails unless DIR holds exactly these seeds
#include "model/account.h"
#include "storage/record_codec.h"
#include "model/values.h"
#include "seed_files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace vestora;
using Bytes = std::vector<unsigned char>;
using fuzz::Seed;

StoredTransaction Header(std::int16_t grants, std::int32_t records) {
    StoredTransaction h = ToStored(MakeNewAccountHeader());
    h.GrantNo = grants;
    h.Quantity = records;
    return h;
}

StoredTransaction Rec(std::int16_t kind, int year, int month, int day, std::int16_t grantNo = 0) {
    StoredTransaction s;
    s.Kind = kind;
    s.TransDate = DateSerialFromYMD(year, month, day);
    s.GrantNo = grantNo;
    switch (kind) {
        case TransKind::Tax: s.FedWithheld = 0.25f; s.StateEstimated = 0.04f; break;
        case TransKind::Broker: s.BrokerName = "Broker"; s.BrokerFlat = Currency::FromDouble(9.95); s.BrokerPerShare = 0.01f; break;
        case TransKind::Split: s.SplitBefore = 2; s.SplitAfter = 3; break;
        case TransKind::Price: s.MarketPrice = Currency::FromDouble(42.5); break;
        case TransKind::Exercise:
            s.NumExercised = 200;
            s.NumKept = 50;
            s.MarketPrice = Currency::FromDouble(30);
            s.FairMarketValue = Currency::FromDouble(29.5);
            break;
        case TransKind::Grant:
            s.Description = "Grant";
            s.Quantity = 1000;
            s.OptionPrice = Currency::FromDouble(12.25);
            s.GrantDate = s.TransDate;
            s.FinalExerciseDate = s.TransDate + 3652;
            s.InitialPercent = 0.25f;
            s.InitialWait = 12;
            s.VestingRate = 0.0625f;
            s.VestingPeriod = 3;
            break;
        default: break;
    }
    return s;
}

// The records as a save writes them: numbered from 2, each price and each
// other record counted apart in Slot, linked to its neighbours.
Bytes Saved(StoredTransaction header, std::vector<StoredTransaction> records) {
    Bytes out((records.size() + 1) * kRecordSize);
    EncodeRecord(header, std::span<std::uint8_t, kRecordSize>(out.data(), kRecordSize));
    std::int16_t prices = 0, others = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        StoredTransaction& s = records[i];
        const auto recNo = static_cast<std::int32_t>(i + 2);
        s.RecordNo = recNo;
        s.Slot = s.Kind == TransKind::Price ? ++prices : ++others;
        s.PrevRecord = i == 0 ? 0 : recNo - 1;
        s.NextRecord = i + 1 == records.size() ? 0 : recNo + 1;
        EncodeRecord(s, std::span<std::uint8_t, kRecordSize>(out.data() + (i + 1) * kRecordSize, kRecordSize));
    }
    return out;
}

// Sets the links of record recNo of an image.
void Relink(Bytes& bytes, std::size_t recNo, std::int32_t next, std::int32_t prev) {
    const std::span<std::uint8_t, kRecordSize> at(bytes.data() + (recNo - 1) * kRecordSize, kRecordSize);
    StoredTransaction s = DecodeRecord(at);
    s.NextRecord = next;
    s.PrevRecord = prev;
    EncodeRecord(s, at);
}

std::vector<StoredTransaction> Chain3() {
    return {Rec(TransKind::Tax, 2019, 1, 1), Rec(TransKind::Grant, 2019, 3, 15, 1),
            Rec(TransKind::Exercise, 2021, 3, 15, 1)};
}

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    seeds.push_back({"empty", {}});
    seeds.push_back({"header_only", Saved(Header(0, 0), {})});
    seeds.push_back({"one_record", Saved(Header(0, 1), {Rec(TransKind::Tax, 2020, 1, 1)})});
    seeds.push_back({"three_record_chain", Saved(Header(1, 3), Chain3())});

    Bytes cycle = Saved(Header(1, 3), Chain3());
    Relink(cycle, 4, 2, 3);  // the last record leads back to the first
    Relink(cycle, 2, 3, 4);
    seeds.push_back({"cycle", cycle});

    Bytes outOfRange = Saved(Header(1, 3), Chain3());
    Relink(outOfRange, 3, 70000, -3);
    seeds.push_back({"link_out_of_range", outOfRange});

    Bytes truncated = Saved(Header(1, 3), Chain3());
    truncated.resize(3 * kRecordSize + kRecordSize / 2);  // the last record cut in half
    seeds.push_back({"truncated", truncated});

    StoredTransaction nanFee = Rec(TransKind::Broker, 2020, 2, 1);
    nanFee.BrokerPerShare = std::numeric_limits<float>::quiet_NaN();
    seeds.push_back({"nan_amount", Saved(Header(0, 2), {Rec(TransKind::Tax, 2020, 1, 1), nanFee})});

    seeds.push_back({"huge_header_count",
                     Saved(Header(32767, std::numeric_limits<std::int32_t>::max()),
                           {Rec(TransKind::Grant, 2020, 1, 1, 1)})});

    // Beyond the required seeds: every kind, an exercise on its grant's date
    // (read before the grant record), two grants, prices, splits.
    seeds.push_back({"all_kinds",
                     Saved(Header(2, 9),
                           {Rec(TransKind::Tax, 2018, 1, 1), Rec(TransKind::Broker, 2018, 1, 1),
                            Rec(TransKind::Exercise, 2018, 6, 1, 1), Rec(TransKind::Grant, 2018, 6, 1, 1),
                            Rec(TransKind::Price, 2019, 1, 2), Rec(TransKind::Grant, 2019, 7, 1, 2),
                            Rec(TransKind::Split, 2020, 5, 1), Rec(TransKind::Price, 2020, 5, 1),
                            Rec(TransKind::Exercise, 2021, 1, 4, 2), Rec(TransKind::Exercise, 2022, 2, 1, 1),
                            Rec(TransKind::Tax, 2023, 1, 1)})});

    StoredTransaction locked = Header(0, 1);
    locked.Description.bytes()[kSignatureAreaSize] = 1;  // the Argon2id format byte, then salt and hash
    for (std::size_t i = 1; i < kPasswordAreaSize; ++i)
        locked.Description.bytes()[kSignatureAreaSize + i] = static_cast<char>(0x30 + i);
    seeds.push_back({"password_protected", Saved(locked, {Rec(TransKind::Tax, 2020, 1, 1)})});

    StoredTransaction old = Header(0, 1);
    old.Description = FixedText::Zeros();
    const char text[] = "KVTRA;1.00";
    std::copy(text, text + sizeof text - 1, old.Description.bytes().begin());
    seeds.push_back({"version_1_00", Saved(old, {Rec(TransKind::Split, 2020, 1, 1)})});

    // A version text running into the 18 bytes a password hash would use.
    StoredTransaction longVersion = Header(0, 1);
    longVersion.Description = FixedText::Zeros();
    const char longText[] = "KVTRA;1.0000000000000";
    std::copy(longText, longText + sizeof longText - 1, longVersion.Description.bytes().begin());
    seeds.push_back({"long_version", Saved(longVersion, {Rec(TransKind::Tax, 2020, 1, 1)})});
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return vestora::fuzz::WriteOrCheckSeeds(argc, argv, Seeds()); }
