/*
 * Turns an account's date list into look-up tables and decides when those tables may be used
 * again. Build walks the list once, testing its links and date order as it collects split, tax and
 * broker records, and a list that fails a test yields an index with no tables. A stamp of list
 * heads, sizes and write count guards reuse: IndexFor accepts an equal stamp, RefreshIndex
 * compares the splits when only the write count moved, and Rebuild replaces the contents
 * otherwise. The in-force look-ups then search the date tables, which relies on the ascending
 * order Build has checked.
 */
#include "calc/date_list_index.h"

#include "calc/calc_support.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

namespace vestora {

FiguresIndexCache::FiguresIndexCache() = default;
FiguresIndexCache::~FiguresIndexCache() = default;
// A copy or a moved-to account builds its own index.
FiguresIndexCache::FiguresIndexCache(const FiguresIndexCache&) noexcept {}
FiguresIndexCache::FiguresIndexCache(FiguresIndexCache&&) noexcept {}

// An index that exists is assigned in place, so references handed out earlier keep pointing at the
// same object and see the new contents. stale_ is cleared last: if Build throws, the mark stays as
// it was.
const calc::DateListIndex& FiguresIndexCache::Rebuild(const Account& account) {
    if (index_) {
        *index_ = calc::DateListIndex::Build(account);
    } else {
        index_ = std::make_unique<calc::DateListIndex>(calc::DateListIndex::Build(account));
    }
    stale_ = false;
    return *index_;
}

namespace calc {

namespace {

// Bits are compared instead of values so that a NaN matches itself; with == a split holding one
// would look changed at every check and force a rebuild each time. It also tells 0.0 from -0.0.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

DateListIndex DateListIndex::Build(const Account& a) {
    DateListIndex ix;
    ix.stamp_ = StampOf(a);
    const std::size_t size = a.Transactions.size();
    // The -1 also serves as the "not visited" mark of the walk below. Counts stored there are
    // never negative, so meeting a slot with another value means a cycle, and the walk ends after
    // at most one visit per slot.
    ix.splitsThrough_.assign(size, -1);

    // The walks of the calculations and of FindTransAtOrAfter agree on a list
    // whose links all name slots 1 to SlotsAllocated; that list, in date order
    // and linked the same way backward, is what every look-up below assumes.
    bool sound = true;
    std::vector<float> before;
    std::vector<float> after;
    std::int16_t prev = 0;
    int slot = a.FirstTrans;
    const Transaction* previous = nullptr;
    while (slot != 0) {
        // The range tests must come before the look into splitsThrough_, which they keep within
        // bounds.
        if (slot < 1 || slot > a.SlotsAllocated || static_cast<std::size_t>(slot) >= size ||
            ix.splitsThrough_[static_cast<std::size_t>(slot)] != -1) {
            sound = false;  // a link to no slot, or a cycle
            break;
        }
        const Transaction& t = a.Transactions[static_cast<std::size_t>(slot)];
        // A date that compares with nothing (NaN) is out of order beside any other.
        if (t.PrevByDate != prev || (previous && !(t.TransDate >= previous->TransDate))) {
            sound = false;  // not linked back, or out of date order
            break;
        }
        switch (t.Kind) {
            case TransKind::Split:
                ix.splitDate_.push_back(t.TransDate);
                ix.splitSlot_.push_back(static_cast<std::int16_t>(slot));
                before.push_back(t.SplitBefore);
                after.push_back(t.SplitAfter);
                break;
            case TransKind::Tax:
                ix.taxDate_.push_back(t.TransDate);
                ix.taxSlot_.push_back(static_cast<std::int16_t>(slot));
                break;
            case TransKind::Broker:
                ix.brokerDate_.push_back(t.TransDate);
                ix.brokerSlot_.push_back(static_cast<std::int16_t>(slot));
                break;
            default:
                break;
        }
        // Set after the switch, so a split counts itself. For a list of slots 3 (grant), 5
        // (split), 2 (exercise) the entries are 0, 1, 1: a walk from slot 3 meets split 0 next,
        // one from slot 5 is already past it.
        ix.splitsThrough_[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(ix.SplitCount());
        prev = static_cast<std::int16_t>(slot);
        previous = &t;
        slot = t.NextByDate;
    }
    // For an empty list prev is still 0, so LastTrans must be 0 as well.
    if (sound && a.LastTrans != prev) sound = false;
    if (!sound) {
        // Describes no list: the calculations walk it.
        DateListIndex none;
        // With the stamp kept, the verdict itself is cached: IndexFor finds a match and does not
        // repeat the failed walk at every call.
        none.stamp_ = ix.stamp_;
        return none;
    }
    ix.sound_ = true;
    ix.products_ = SplitRunProducts(std::move(before), std::move(after));
    return ix;
}

bool DateListIndex::SameSplit(const Transaction& t, int k) const {
    return t.Kind == TransKind::Split && SameBits(t.TransDate, splitDate_[static_cast<std::size_t>(k)]) &&
           SameBits(t.SplitBefore, products_.Before(k)) && SameBits(t.SplitAfter, products_.After(k));
}

bool DateListIndex::SplitsUnchanged(const Account& a) const {
    for (std::size_t k = 0; k < splitSlot_.size(); ++k) {
        const Transaction* t = SlotRecord(a, splitSlot_[k]);
        if (!t || !SameSplit(*t, static_cast<int>(k))) return false;
    }
    return true;
}

// Writes are levelled first so that the comparison covers only heads and sizes. If the stamp says
// 7 writes, the account 9, and all else agrees, the splits decide; on success the stamp becomes 9
// and the next IndexFor passes on its quick test.
bool DateListIndex::StillDescribes(const Account& a) {
    Stamp now = StampOf(a);
    Stamp mine = stamp_;
    mine.writes = now.writes;
    if (!(mine == now) || !SplitsUnchanged(a)) return false;
    stamp_ = now;
    return true;
}

// Dates ascend, so those on or before date form a prefix of length n and the last of them is in
// force. With dates 10, 20, 30, asking for 25 gives n = 2 and the second record's slot; asking for
// 5 gives n = 0 and slot 0.
std::int16_t DateListIndex::TaxInForce(DateSerial date) const {
    const int n = FirstFalse(taxHint_, static_cast<int>(taxDate_.size()),
                             [&](int k) { return taxDate_[static_cast<std::size_t>(k)] <= date; });
    return n > 0 ? taxSlot_[static_cast<std::size_t>(n - 1)] : 0;
}

std::int16_t DateListIndex::BrokerInForce(DateSerial date) const {
    const int n = FirstFalse(brokerHint_, static_cast<int>(brokerDate_.size()),
                             [&](int k) { return brokerDate_[static_cast<std::size_t>(k)] <= date; });
    return n > 0 ? brokerSlot_[static_cast<std::size_t>(n - 1)] : 0;
}

const DateListIndex& RebuildIndex(const Account& account) {
    return account.FiguresIndex.Rebuild(account);
}

const DateListIndex& RefreshIndex(const Account& account) {
    DateListIndex* cached = account.FiguresIndex.Current();
    if (cached && cached->StillDescribes(account)) return *cached;
    return RebuildIndex(account);
}

// An equal stamp does not prove the splits' numbers, since a write through a reference held from
// before leaves the count alone. The check costs one pass over the splits per call.
const DateListIndex& IndexForFigures(const Account& account) {
    const DateListIndex& index = IndexFor(account);
    return index.SplitsUnchanged(account) ? index : RebuildIndex(account);
}

}  // namespace calc

}  // namespace vestora
