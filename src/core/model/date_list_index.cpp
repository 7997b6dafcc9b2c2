#include "model/date_list_index.h"

#include "model/calc_support.h"

#include <algorithm>
#include <bit>

namespace vestora {

namespace {

// Above this many splits the products are not kept (their table grows with
// the square of the count); each factor is then multiplied out on demand from
// the index's own compact copy of the splits, still without a list walk.
constexpr int kMaxTabledSplits = 512;

// The first index in [0, n) at which pred turns false, pred holding on a prefix.
template <typename Pred>
int FirstFalse(int n, Pred pred) {
    int lo = 0;
    int hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (pred(mid)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

std::shared_ptr<const Account::CalcIndex> Account::CalcIndex::Build(const Account& a) {
    auto index = std::make_shared<CalcIndex>();
    CalcIndex& ix = *index;
    ix.stamp_ = StampOf(a);
    const std::size_t size = a.Transactions.size();
    ix.splitsThrough_.assign(size, -1);

    // The walks of the calculations and of FindTransAtOrAfter agree on a list
    // whose links all name slots 1 to SlotsAllocated; that list, in date order
    // and linked the same way backward, is what every look-up below assumes.
    bool sound = true;
    std::int16_t prev = 0;
    int slot = a.FirstTrans;
    const Transaction* before = nullptr;
    while (slot != 0) {
        if (slot < 1 || slot > a.SlotsAllocated || static_cast<std::size_t>(slot) >= size ||
            ix.splitsThrough_[static_cast<std::size_t>(slot)] != -1) {
            sound = false;  // a link to no slot, or a cycle
            break;
        }
        const Transaction& t = a.Transactions[static_cast<std::size_t>(slot)];
        if (t.PrevByDate != prev || (before && !(t.TransDate >= before->TransDate)) ||
            t.TransDate != t.TransDate) {
            sound = false;  // not linked back, out of date order, or no date at all
            break;
        }
        switch (t.Kind) {
            case TransKind::Split:
                ix.splitDate_.push_back(t.TransDate);
                ix.splitSlot_.push_back(static_cast<std::int16_t>(slot));
                ix.splitBefore_.push_back(t.SplitBefore);
                ix.splitAfter_.push_back(t.SplitAfter);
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
        ix.splitsThrough_[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(ix.SplitCount());
        prev = static_cast<std::int16_t>(slot);
        before = &t;
        slot = t.NextByDate;
    }
    if (sound && a.LastTrans != prev) sound = false;
    ix.sound_ = sound;
    if (!sound) {
        ix.splitsThrough_.clear();
        ix.splitDate_.clear();
        ix.splitSlot_.clear();
        ix.splitBefore_.clear();
        ix.splitAfter_.clear();
        ix.taxDate_.clear();
        ix.taxSlot_.clear();
        ix.brokerDate_.clear();
        ix.brokerSlot_.clear();
    }
    const int splits = ix.SplitCount();
    if (splits <= kMaxTabledSplits) {
        ix.rows_[static_cast<int>(Fold::Share)].resize(static_cast<std::size_t>(splits) + 1);
        ix.rows_[static_cast<int>(Fold::PriceForward)].resize(static_cast<std::size_t>(splits) + 1);
        ix.rows_[static_cast<int>(Fold::PriceBackward)].resize(static_cast<std::size_t>(splits) + 1);
    }
    return index;
}

bool Account::CalcIndex::SplitsUnchanged(const Account& a) const {
    for (std::size_t k = 0; k < splitSlot_.size(); ++k) {
        const Transaction* t = calc::SlotRecord(a, splitSlot_[k]);
        if (!t || t->Kind != TransKind::Split || !SameBits(t->TransDate, splitDate_[k]) ||
            !SameBits(t->SplitBefore, splitBefore_[k]) || !SameBits(t->SplitAfter, splitAfter_[k]))
            return false;
    }
    return true;
}

// The walk's own steps, split by split in its order.
float Account::CalcIndex::Direct(Fold fold, int lo, int hi) const {
    float f = 1;
    switch (fold) {
        case Fold::Share:
            for (int k = lo; k < hi; ++k) f = calc::ScaleSingle(f, splitAfter_[k], splitBefore_[k]);
            break;
        case Fold::PriceForward:
            for (int k = lo; k < hi; ++k) f = calc::ScaleSingle(f, splitBefore_[k], splitAfter_[k]);
            break;
        case Fold::PriceBackward:
            for (int k = hi - 1; k >= lo; --k) f = calc::ScaleSingle(f, splitAfter_[k], splitBefore_[k]);
            break;
    }
    return f;
}

const Account::CalcIndex::FoldRow& Account::CalcIndex::Fill(Fold fold, std::size_t first) const {
    FoldRow& row = rows_[static_cast<int>(fold)][first];
    const int start = static_cast<int>(first);
    const int splits = SplitCount();
    row.values.clear();
    row.values.push_back(1);
    float f = 1;
    try {
        if (fold == Fold::PriceBackward) {
            for (int k = start - 1; k >= 0; --k) {
                f = calc::ScaleSingle(f, splitAfter_[k], splitBefore_[k]);
                row.values.push_back(f);
            }
        } else {
            const bool share = fold == Fold::Share;
            for (int k = start; k < splits; ++k) {
                f = share ? calc::ScaleSingle(f, splitAfter_[k], splitBefore_[k])
                          : calc::ScaleSingle(f, splitBefore_[k], splitAfter_[k]);
                row.values.push_back(f);
            }
        }
    } catch (const CalcError& error) {
        row.failAt = row.values.size();
        row.failKind = error.kind();
    }
    row.filled = true;
    return row;
}

std::int16_t Account::CalcIndex::TaxInForce(DateSerial date) const {
    const int n = FirstFalse(static_cast<int>(taxDate_.size()), [&](int k) { return taxDate_[k] <= date; });
    return n > 0 ? taxSlot_[static_cast<std::size_t>(n - 1)] : 0;
}

std::int16_t Account::CalcIndex::BrokerInForce(DateSerial date) const {
    const int n =
        FirstFalse(static_cast<int>(brokerDate_.size()), [&](int k) { return brokerDate_[k] <= date; });
    return n > 0 ? brokerSlot_[static_cast<std::size_t>(n - 1)] : 0;
}

namespace calc {

const DateListIndex& IndexForFigures(const Account& account) {
    const DateListIndex& index = IndexFor(account);
    if (index.SplitsUnchanged(account)) return index;
    account.CalcCache = DateListIndex::Build(account);
    return *account.CalcCache;
}

}  // namespace calc

}  // namespace vestora
