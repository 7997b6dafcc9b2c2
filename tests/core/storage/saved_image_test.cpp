#include "storage/saved_image.h"

#include "session.h"
#include "session_files.h"
#include "storage/account_io.h"
#include "storage/record_codec.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::Bytes;

TEST(SavedImage, AWorkFileBecomesTheFileASaveWouldWrite) {
    testing::WorkFileFixture f;
    const DateSerial d = DateSerialFromYMD(2026, 12, 24) - 500;
    f.Grant(d);
    f.Exercise(1, d + 400);
    const std::int16_t tax = f.Tax(d + 100);
    f.Price(d + 200, 12);
    const std::int16_t late = f.Tax(d + 50);
    ASSERT_TRUE(DeleteTransaction(f.session, tax));  // a record on the free list
    TransactionFields moved = f.T(late);
    moved.TransDate = d + 450;  // the chain's order is no longer the records' order
    ASSERT_TRUE(ModifyTransaction(f.session, late, moved));

    const std::optional<std::vector<unsigned char>> image = SavedImageFromWorkImage(f.RecordBytes());
    ASSERT_TRUE(image);
    std::vector<unsigned char> saved;
    ASSERT_TRUE(CompactRecords(f.session, saved));
    EXPECT_EQ(*image, saved);
    EXPECT_TRUE(ValidateAccountImage(*image).Ok());

    // A record written but never linked (a crash between the two) is left out.
    Bytes work = f.RecordBytes();
    StoredTransaction loose = DecodeRecord(std::span<const unsigned char, kRecordSize>(work.data() + kRecordSize, kRecordSize));
    loose.NextRecord = 0;
    loose.PrevRecord = 0;
    const RecordBytes extra = EncodeRecord(loose);
    work.insert(work.end(), extra.begin(), extra.end());
    EXPECT_EQ(SavedImageFromWorkImage(work), saved);

    EXPECT_FALSE(SavedImageFromWorkImage({}));
}

}  // namespace
}  // namespace vestora
