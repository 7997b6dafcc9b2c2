#include "storage/saved_image.h"

#include "storage/account_io.h"
#include "storage/file_layer.h"
#include "storage/record_codec.h"

#include <algorithm>
#include <span>

namespace vestora {

namespace {

// The whole of a file of at most limit bytes, quietly: nullopt when it cannot be read.
std::optional<std::vector<unsigned char>> ReadQuietly(FileSystem& fs, const std::string& path, std::uint64_t limit) {
    ScopedFile file(fs);
    std::uint64_t size = 0;
    if (fs.Open(path, OpenMode::Read, file.out()) != 0 || fs.FileSize(file.get(), size) != 0 || size > limit)
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (fs.ReadAt(file.get(), 0, bytes, got) != 0) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::optional<std::vector<unsigned char>> SavedImageFromWorkImage(const std::vector<unsigned char>& work) {
    const std::size_t count = work.size() / kRecordSize;
    if (count == 0) return std::nullopt;
    auto decode = [&work](std::size_t r) {
        return DecodeRecord(std::span<const unsigned char, kRecordSize>(work.data() + (r - 1) * kRecordSize,
                                                                        kRecordSize));
    };
    std::vector<StoredTransaction> records(count + 1);
    for (std::size_t r = 1; r <= count; ++r) records[r] = decode(r);
    auto inChain = [&](std::int64_t r) {
        return r >= 2 && r <= static_cast<std::int64_t>(count) && IsChainKind(records[static_cast<std::size_t>(r)].Kind);
    };

    // Each record is walked once: a later head that runs into an earlier
    // chain stops there, so a damaged file costs no more than a sound one.
    std::vector<unsigned char> visited(count + 1, 0);
    std::vector<std::size_t> best;
    for (std::size_t head = 2; head <= count; ++head) {
        if (!inChain(static_cast<std::int64_t>(head)) || records[head].PrevRecord != 0 || visited[head]) continue;
        std::vector<std::size_t> chain;
        for (std::int64_t r = static_cast<std::int64_t>(head); inChain(r) && !visited[static_cast<std::size_t>(r)];
             r = records[static_cast<std::size_t>(r)].NextRecord) {
            visited[static_cast<std::size_t>(r)] = 1;
            chain.push_back(static_cast<std::size_t>(r));
        }
        if (chain.size() > best.size()) best = std::move(chain);
    }

    std::vector<unsigned char> out((best.size() + 1) * kRecordSize);
    auto put = [&out](std::size_t recNo, const StoredTransaction& s) {
        EncodeRecord(s, std::span<unsigned char, kRecordSize>(out.data() + (recNo - 1) * kRecordSize, kRecordSize));
    };
    StoredTransaction header = records[1];
    header.NextRecord = 0;
    header.PrevRecord = 0;
    put(1, header);
    std::int16_t prices = 0;
    std::int16_t others = 0;
    for (std::size_t i = 0; i < best.size(); ++i) {
        StoredTransaction s = records[best[i]];
        const auto recNo = static_cast<std::int32_t>(i + 2);
        s.RecordNo = recNo;
        s.Slot = s.Kind == TransKind::Price ? ++prices : ++others;
        s.PrevRecord = i == 0 ? 0 : recNo - 1;
        s.NextRecord = i + 1 == best.size() ? 0 : recNo + 1;
        put(i + 2, s);
    }
    return out;
}

bool WorkMatchesAccount(FileSystem& fs, const std::string& workPath, const std::string& accountPath) {
    const auto work = ReadQuietly(fs, workPath, 2 * kMaxAccountFileBytes);
    const auto account = ReadQuietly(fs, accountPath, kMaxAccountFileBytes);
    if (!work || !account) return false;
    const std::optional<std::vector<unsigned char>> saved = SavedImageFromWorkImage(*work);
    if (!saved || saved->size() != account->size() || saved->size() < kRecordSize) return false;
    constexpr std::size_t price = RecordOffset::MarketPrice;
    constexpr std::size_t priceEnd = price + 8;
    return std::equal(saved->begin(), saved->begin() + price, account->begin()) &&
           std::equal(saved->begin() + priceEnd, saved->end(), account->begin() + priceEnd);
}

}  // namespace vestora
