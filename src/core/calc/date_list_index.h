// An index of the date list for the calculations: the splits, tax records and
// broker records in date-list order, where each record stands among the
// splits, and the split factors already multiplied out.
//
// The figures are defined as walks along the date list; on a large account
// each exercise and each grant would walk tens of thousands of records for its
// split factor. On a list that is whole and in date order, every such walk
// counts one run of consecutive splits, so a factor is a look-up: the
// products are formed once, each from its first split onwards in the walk's
// own order and with its own single-precision steps, and give the same bits.
// A list that is not whole, not doubly linked or not in date order gets no
// index (Sound() is false) and the calculations walk it as it is.
//
// Each account owns its index (Account::FiguresIndex), keyed by the
// account's Revision, which the account's own operations raise: it is built
// again on the next use after one, as it is when a list head or the slot
// count no longer match it. It holds the splits' numbers as they were when it
// was built: they are checked again when the records have been reached for
// writing since (a split's numbers changed in place), and always by the range
// figures (IndexForFigures), which also see a write through a reference taken
// before. Not for use by more than one thread at a time: products and the
// last answers are kept as they are asked for.
#pragma once

#include "model/account.h"
#include "calc/split_products.h"
#include "model/values.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vestora::calc {

class DateListIndex {
public:
    // The account's revision, the list heads and the slot array the index
    // describes, and the count of writes to the records it has seen.
    struct Stamp {
        std::uint64_t revision = 0;
        std::int16_t first = 0;
        std::int16_t last = 0;
        std::int16_t slots = 0;
        std::size_t size = 0;
        std::uint64_t writes = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static Stamp StampOf(const Account& a) {
        return Stamp{a.Revision, a.FirstTrans, a.LastTrans, a.SlotsAllocated, a.Transactions.size(),
                     a.Transactions.Writes()};
    }

    // The index of the account's lists as they stand.
    static DateListIndex Build(const Account& account);

    // The list is whole, doubly linked and in date order; otherwise nothing
    // below may be used.
    bool Sound() const { return sound_; }
    const Stamp& stamp() const { return stamp_; }
    // The splits' kinds, dates and numbers still stand in their slots.
    bool SplitsUnchanged(const Account& account) const;
    // For an index whose stamp differs from the account's in the writes only
    // (the same revision):
    // true, taking the account's stamp, when the splits still stand.
    bool StillDescribes(const Account& account);

    // ---- Splits, numbered 0 to SplitCount() - 1 in date-list order ----
    // Each look-up names the split at which a walk starts or ends.
    int SplitCount() const { return static_cast<int>(splitDate_.size()); }
    // The first split placed after the record in slot (where a walk starting
    // at that record meets its first split); -1 for a slot not on the list.
    int SplitsAfterSlot(int slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < splitsThrough_.size()
                   ? splitsThrough_[static_cast<std::size_t>(slot)]
                   : -1;
    }
    // The first split not dated before date (a walk from FindTransAtOrAfter).
    int SplitsBefore(DateSerial date) const {
        return Find(before_, [&](int k) { return splitDate_[k] < date; });
    }
    // The first split dated after date (the end of a walk while records are
    // dated on or before date).
    int SplitsUpTo(DateSerial date) const {
        return Find(upTo_, [&](int k) { return splitDate_[k] <= date; });
    }
    // The end of a walk while records are dated on or before both dates.
    int SplitsUpTo(DateSerial a, DateSerial b) const {
        return Find(upToBoth_, [&](int k) { return splitDate_[k] <= a && splitDate_[k] <= b; });
    }
    // The first split dated after date, all of them for a date that compares
    // with nothing (where a backward walk skipping later records starts).
    int SplitsNotAfter(DateSerial date) const {
        return Find(notAfter_, [&](int k) { return !(splitDate_[k] > date); });
    }
    // The first split dated on or after date (where a backward walk while
    // records are dated on or after date stops).
    int SplitsFrom(DateSerial date) const {
        return Find(from_, [&](int k) { return !(splitDate_[k] >= date); });
    }

    // Splits lo..hi-1 in date order, factor × SplitAfter / SplitBefore each
    // (share counts); 1 when hi <= lo. Throws the CalcError the walk would.
    float ShareFactor(int lo, int hi) const {
        return products_.Forward(SplitRunProducts::Step::AfterOverBefore, lo, hi);
    }
    // The same with factor × SplitBefore / SplitAfter (prices, forward).
    float PriceFactorForward(int lo, int hi) const {
        return products_.Forward(SplitRunProducts::Step::BeforeOverAfter, lo, hi);
    }
    // Splits hi-1 down to lo, factor × SplitAfter / SplitBefore each (prices
    // projected backward).
    float PriceFactorBackward(int lo, int hi) const {
        return products_.Backward(SplitRunProducts::Step::AfterOverBefore, lo, hi);
    }

    // ---- Records in force ----
    // The slot of the latest tax (broker) record dated on or before date, of
    // several on that date the first entered; 0 when there is none.
    std::int16_t TaxInForce(DateSerial date) const;
    std::int16_t BrokerInForce(DateSerial date) const;

private:
    template <typename Pred>
    int Find(int& hint, Pred pred) const {
        return FirstFalse(hint, SplitCount(), pred);
    }
    // The record is split k of the table, with its date and numbers.
    bool SameSplit(const Transaction& t, int k) const;

    Stamp stamp_;
    bool sound_ = false;
    // By slot: the splits placed on the list up to and including the slot's
    // record; -1 for a slot not on the list.
    std::vector<std::int16_t> splitsThrough_;
    std::vector<DateSerial> splitDate_;
    std::vector<std::int16_t> splitSlot_;
    SplitRunProducts products_;
    std::vector<DateSerial> taxDate_;
    std::vector<std::int16_t> taxSlot_;
    std::vector<DateSerial> brokerDate_;
    std::vector<std::int16_t> brokerSlot_;
    // The last answers of the look-ups, tried first.
    mutable int before_ = 0, upTo_ = 0, upToBoth_ = 0, notAfter_ = 0, from_ = 0;
    mutable int taxHint_ = 0, brokerHint_ = 0;
};

// Builds the account's index anew and keeps it with the account.
const DateListIndex& RebuildIndex(const Account& account);
// The account's index checked again after writes to its records, or rebuilt.
const DateListIndex& RefreshIndex(const Account& account);

// The index of the account's current lists, built when they have changed.
// The reference is good while the account lives; after the account's lists
// change it describes them once IndexFor has been asked again.
inline const DateListIndex& IndexFor(const Account& account) {
    const DateListIndex* cached = account.FiguresIndex.Current();
    if (cached && cached->stamp() == DateListIndex::StampOf(account)) [[likely]]
        return *cached;
    return RefreshIndex(account);
}

// The same, also checking the splits' numbers: for the figures over a range
// of grants, which cost many look-ups each.
const DateListIndex& IndexForFigures(const Account& account);

}  // namespace vestora::calc
