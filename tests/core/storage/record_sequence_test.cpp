// The record-level steps used one by one, as a caller outside the whole
// operations would: allocate, write, link, unlink, free.
#include "storage/chain_edit.h"
#include "session_files.h"
#include "storage/record_edits.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

namespace vestora {
namespace {

using testing::WorkFileFixture;

// Takes one price record through its whole life: allocated, written, linked at the place found for
// its date, then unlinked and freed. The work file must be consistent while the record is linked
// and again once it is free.
TEST(RecordSteps, AllocateWriteAndLinkANewRecord) {
    WorkFileFixture f;
    ASSERT_NE(f.Grant(40000), 0);
    // Read before the allocation, because the new record is expected to be exactly one past it.
    const std::int32_t high = f.work().HighRecord;

    StoredTransaction price;
    price.Kind = TransKind::Price;
    price.Slot = -1;
    price.TransDate = 40010;
    price.MarketPrice = Currency::FromDouble(12.5);
    const std::int32_t r = AllocRecord(f.session.work);
    ASSERT_EQ(r, high + 1);
    price.RecordNo = r;
    ASSERT_TRUE(WriteStoredRecord(f.session, price, r)) << "a record just handed out can be written";
    ASSERT_TRUE(LinkRecord(f.session, r, FindRecordAtOrAfter(f.session.work, price.TransDate)));
    EXPECT_TRUE(f.prompt.shown.empty());
    EXPECT_EQ(f.work().LastRecord, r);
    EXPECT_TRUE(f.Consistent());

    // Unlinking comes first, so that the chain doesn't lead to a record on the free list.
    ASSERT_TRUE(UnlinkRecord(f.session, r));
    ASSERT_TRUE(FreeStoredRecord(f.session, r));
    EXPECT_EQ(f.work().FreeRecordHead, r);
    EXPECT_TRUE(f.Consistent());
    EXPECT_EQ(AllocRecord(f.session.work), r) << "the freed record is handed out again";
}

}  // namespace
}  // namespace vestora
