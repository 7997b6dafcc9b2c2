/*
 * Keeps an account's records linked by date and by grant while they are added, moved, removed and
 * loaded. An edited record passes from AllocTrans through SetTransFields to InsertTrans, and
 * leaves through UnlinkTrans and then ReleaseTrans, in that order because the release wipes its
 * kind and links. A loader instead sizes the grant table, feeds filled slots to AppendLoadedTrans
 * in date order and ends with GrantListsComplete. Slot 0 is the header, so a link of 0 can mean
 * "none", and links are checked against the slot range before they are followed.
 */
#include "model/account.h"

#include "calc/calc_support.h"
#include "model/text_encoding.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vestora {

// ---- FixedText ----------------------------------------------------------------

FixedText::FixedText(std::string_view text) {
    // The blanks go in first, so a short text is padded by whatever the copy leaves untouched:
    // "AB" ends up followed by 28 blanks.
    bytes_.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), kLength), bytes_.begin());
}

FixedText FixedText::Zeros() {
    FixedText t;
    t.bytes_.fill('\0');
    return t;
}

std::optional<FixedText> FixedText::FromShown(std::string_view utf8) {
    const std::optional<std::string> stored = Utf8ToCp1252(utf8);
    // The whole text is converted before the cut, so an unstorable character beyond the thirtieth
    // still gives nullopt.
    if (!stored) return std::nullopt;
    // One stored byte per character: 30 bytes are 30 characters.
    return FixedText(std::string_view(*stored).substr(0, std::min(stored->size(), kLength)));
}

std::string FixedText::Shown() const { return ShownPrefix(kLength); }

std::string FixedText::ShownPrefix(std::size_t n) const {
    // Trimming works on stored bytes, before conversion, so n counts characters. Only the end is
    // trimmed: a NUL or blank in the middle stays.
    std::size_t end = std::min(n, kLength);
    while (end > 0 && (bytes_[end - 1] == ' ' || bytes_[end - 1] == '\0')) --end;
    return Cp1252ToUtf8(std::string_view(bytes_.data(), end));
}

// ---- Records ----------------------------------------------------------------------

StoredTransaction ToStored(const Transaction& t) {
    StoredTransaction s;
    // Assigning through the shared base leaves NextRecord and PrevRecord at 0; slot links would
    // mean nothing as record numbers.
    static_cast<TransactionFields&>(s) = t;
    return s;
}

void LoadStoredFields(Transaction& t, const StoredTransaction& stored) {
    // Slot is among the shared fields, so t takes over the stored Slot along with the rest.
    static_cast<TransactionFields&>(t) = stored;
}

// ---- GrantIndexTable -----------------------------------------------------------------

std::int16_t& GrantIndexTable::operator()(int g, int column) {
    // Rows and columns count from 1: (3, 2) is rows_[2][1]. Callers that may hold a bad grant
    // number ask HasRow first, because this throws.
    if (!HasRow(g) || column < 1 || column > 2) throw std::out_of_range("GrantIndex");
    return rows_[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(column - 1)];
}

std::int16_t GrantIndexTable::operator()(int g, int column) const {
    if (!HasRow(g) || column < 1 || column > 2) throw std::out_of_range("GrantIndex");
    return rows_[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(column - 1)];
}

void GrantIndexTable::Reset(int rows) {
    rows_.assign(static_cast<std::size_t>(std::max(rows, 0)), {0, 0});
}

// With 4 rows, removing row 2 turns rows 3 and 4 into 2 and 3 and leaves a zeroed row 4, which
// AddGrantNumber can use again.
void GrantIndexTable::RemoveRowKeepingSpare(int g) {
    if (!HasRow(g)) return;
    rows_.erase(rows_.begin() + (g - 1));
    rows_.push_back({0, 0});
}

// ---- Account ----------------------------------------------------------------------------

int Account::SpareGrantRows() const {
    return std::max(GrantIndex.Rows() - static_cast<int>(GrantCount()), 0);
}

bool Account::IsSlot(int slot) const {
    // Both bounds count: SlotsAllocated may lag behind the array's size, and a wrong
    // SlotsAllocated must not lead past its end. Slot 0 fails, which is what makes it usable as
    // the empty link.
    return slot >= 1 && slot <= SlotsAllocated &&
           static_cast<std::size_t>(slot) < Transactions.size();
}

namespace {

// Damaged links end a walk: a link that names no slot counts as 0.
std::int16_t Link(const Account& a, std::int16_t slot) { return a.IsSlot(slot) ? slot : 0; }

// No range check here: pass only slots that went through IsSlot, InUse or Link. This non-const
// form also counts as a write in Transactions.
Transaction& At(Account& a, std::int16_t slot) { return a.Transactions[static_cast<std::size_t>(slot)]; }
const Transaction& At(const Account& a, std::int16_t slot) {
    return a.Transactions[static_cast<std::size_t>(slot)];
}

bool InUse(const Account& a, std::int16_t slot) {
    return a.IsSlot(slot) && At(a, slot).Kind != TransKind::Free;
}

// The grant record's slot of grant g, or 0 when g has no row or no record.
std::int16_t GrantHead(const Account& a, int g) {
    return a.GrantIndex.HasRow(g) ? Link(a, a.GrantIndex(g, 1)) : 0;
}

// Links slot into the date list in front of before; returns true when it went
// to the end of the list.
bool LinkByDate(Account& a, std::int16_t slot, std::int16_t before) {
    Transaction& n = At(a, slot);
    // A head that names no record in use is treated as an empty list, which also covers a before
    // of -1.
    if (!InUse(a, a.FirstTrans)) {
        n.PrevByDate = 0;
        n.NextByDate = 0;
        a.FirstTrans = slot;
        a.LastTrans = slot;
        return true;
    }
    // FindTransAtOrAfter gives -1 for an empty list; max turns that into 0, the mark for
    // appending.
    if (before != 0 && (before == slot || !InUse(a, before))) {
        before = std::max<std::int16_t>(FindTransAtOrAfter(a, n.TransDate), 0);
    }
    for (int steps = 0; before != 0 && steps < WalkLimit(a); ++steps) {
        const Transaction& b = At(a, before);
        // Passes records of lower kind on the same date. An exercise (5) meeting a tax record (1),
        // a split (3) and an exercise (5) on its date goes behind the split and in front of the
        // other exercise.
        if (!(n.Kind > b.Kind && n.TransDate == b.TransDate)) break;
        before = Link(a, b.NextByDate);
    }
    // Reached with 0 either from the caller or because the walk above ran off the end of the list.
    if (before == 0) {
        std::int16_t last = Link(a, a.LastTrans);
        n.PrevByDate = last;
        n.NextByDate = 0;
        if (last != 0) At(a, last).NextByDate = slot;
        a.LastTrans = slot;
        return true;
    }
    Transaction& b = At(a, before);
    if (before == a.FirstTrans) {
        n.PrevByDate = 0;
        a.FirstTrans = slot;
    } else {
        // b's old predecessor must be read here, before b.PrevByDate is pointed at the new record.
        std::int16_t prev = Link(a, b.PrevByDate);
        n.PrevByDate = prev;
        if (prev != 0) At(a, prev).NextByDate = slot;
    }
    b.PrevByDate = slot;
    n.NextByDate = before;
    return false;
}

// Puts slot into grant g's list directly behind record after.
void LinkInGrantAfter(Account& a, std::int16_t slot, int g, std::int16_t after) {
    Transaction& n = At(a, slot);
    Transaction& r = At(a, after);
    // Read before r.NextInGrant is overwritten, or the rest of the grant's list would be lost.
    std::int16_t next = Link(a, r.NextInGrant);
    n.PrevInGrant = after;
    n.NextInGrant = next;
    if (next != 0) At(a, next).PrevInGrant = slot;
    r.NextInGrant = slot;
    if (a.GrantIndex(g, 2) == after || next == 0) a.GrantIndex(g, 2) = slot;
}

// An exercise joins its grant's list behind the last record of the grant dated
// before it; when there is none (it bears the grant's own date) it goes
// directly behind the grant record so that it counts as exercised.
void LinkExerciseInGrant(Account& a, std::int16_t slot, bool appended) {
    const Transaction& n = At(a, slot);
    const int g = n.GrantNo;
    std::int16_t after = 0;
    if (appended) {
        // Nothing on the date list comes after an appended record, so the grant's tail is its
        // predecessor and no walk is needed.
        after = Link(a, a.GrantIndex(g, 2));
    } else {
        std::int16_t s = Link(a, a.FirstTrans);
        for (int steps = 0; s != 0 && steps < WalkLimit(a); ++steps) {
            const Transaction& t = At(a, s);
            // Stops at the first record not earlier, leaving in after the grant's last earlier
            // one. With a grant dated 100 and exercises at 120 and 150, a new one at 130 goes
            // behind 120; a new one at 120 goes directly behind the grant, in front of the other
            // 120, as on the date list.
            if (!(t.TransDate < n.TransDate)) break;
            if (s != slot && t.GrantNo == g &&
                (t.Kind == TransKind::Exercise || t.Kind == TransKind::Grant)) {
                after = s;
            }
            s = Link(a, t.NextByDate);
        }
    }
    if (after == 0) after = GrantHead(a, g);
    LinkInGrantAfter(a, slot, g, after);
}

void UnlinkByDate(Account& a, std::int16_t slot) {
    const Transaction& t = At(a, slot);
    std::int16_t next = Link(a, t.NextByDate);
    std::int16_t prev = Link(a, t.PrevByDate);
    // The tail and head move only when they name this slot, so a record with blank links that is
    // not at an end does not disturb them.
    if (next != 0) {
        At(a, next).PrevByDate = prev;
    } else if (a.LastTrans == slot) {
        a.LastTrans = prev;
    }
    if (prev != 0) {
        At(a, prev).NextByDate = next;
    } else if (a.FirstTrans == slot) {
        a.FirstTrans = next;
    }
}

// Maintains the tail in column 2 only. Column 1 goes on naming an unlinked grant record until the
// row is removed or InsertTrans fills it again.
void UnlinkFromGrant(Account& a, std::int16_t slot) {
    const Transaction& t = At(a, slot);
    const int g = t.GrantNo;
    std::int16_t next = Link(a, t.NextInGrant);
    std::int16_t prev = Link(a, t.PrevInGrant);
    if (next != 0) {
        At(a, next).PrevInGrant = prev;
    } else if (a.GrantIndex.HasRow(g) && a.GrantIndex(g, 2) == slot) {
        // Checked against the row itself: a grant being deleted may already
        // have given up its number, and the row then belongs to another grant.
        a.GrantIndex(g, 2) = prev;
    }
    if (prev != 0) At(a, prev).NextInGrant = next;
}

bool OnGrantList(std::int16_t kind) {
    return kind == TransKind::Exercise || kind == TransKind::Grant;
}

}  // namespace

// ---- Operations ----------------------------------------------------------------------------

std::int16_t AllocTrans(Account& a) {
    // A free-list head that holds a record is damage, not a free slot: grow instead.
    if (a.FreeTrans != 0 && (!a.IsSlot(a.FreeTrans) || At(a, a.FreeTrans).Kind != TransKind::Free)) {
        a.FreeTrans = 0;
    }
    if (a.FreeTrans != 0) {
        std::int16_t slot = a.FreeTrans;
        Transaction& t = At(a, slot);
        // Free slots are chained through NextByDate, so the new head has to be taken before the
        // record is cleared.
        a.FreeTrans = Link(a, t.NextByDate);
        t = Transaction{};
        t.Slot = slot;
        ++a.Revision;
        return slot;
    }
    // Tested before adding 1, since 32,767 is the largest value a 16-bit slot can hold.
    if (a.SlotsAllocated >= kMaxSlots) return 0;
    std::int16_t slot = static_cast<std::int16_t>(a.SlotsAllocated + 1);
    // Element 0 is the header, so slot n needs n + 1 elements.
    if (static_cast<std::size_t>(slot) >= a.Transactions.size()) {
        a.Transactions.resize(static_cast<std::size_t>(slot) + 1);
    }
    Transaction& t = At(a, slot);
    t = Transaction{};
    t.Slot = slot;
    a.SlotsAllocated = slot;
    ++a.Revision;
    return slot;
}

void ReleaseTrans(Account& a, std::int16_t slot) {
    if (!a.IsSlot(slot)) return;
    ++a.Revision;
    Transaction& t = At(a, slot);
    // UnlinkTrans left these links in place; they are needed to find a new CurrentTrans and are
    // wiped below.
    std::int16_t next = Link(a, t.NextByDate);
    std::int16_t prev = Link(a, t.PrevByDate);
    if (a.FirstTrans == slot) a.FirstTrans = next;
    if (a.LastTrans == slot) a.LastTrans = prev;
    if (a.CurrentTrans == slot) a.CurrentTrans = next != 0 ? next : prev;

    // Keeping this link lets a walk along a grant's list step on from a slot just released.
    // AllocTrans clears it when the slot is reused.
    std::int16_t keptNextInGrant = t.NextInGrant;
    t = Transaction{};
    t.Slot = slot;
    t.NextInGrant = keptNextInGrant;
    // The last slot released is the first reused: after releasing 4 and then 7, AllocTrans hands
    // out 7, then 4.
    t.NextByDate = a.FreeTrans;
    a.FreeTrans = slot;
}

void InsertTrans(Account& a, std::int16_t slot, std::int16_t before) {
    if (!a.IsSlot(slot)) return;
    ++a.Revision;
    Transaction& n = At(a, slot);
    const int g = n.GrantNo;
    n.PrevInGrant = 0;
    n.NextInGrant = 0;
    // This starts the grant's list afresh with the grant alone, so a grant that already has
    // exercises must not be re-linked through here; MoveTrans goes around it.
    if (n.Kind == TransKind::Grant && a.GrantIndex.HasRow(g)) {
        a.GrantIndex(g, 1) = slot;
        a.GrantIndex(g, 2) = slot;
    }
    // An exercise whose grant has no record yet is linked by date only, with empty grant links.
    const bool joinGrant = n.Kind == TransKind::Exercise && GrantHead(a, g) != 0;
    // The date list comes first: joining the grant needs to know whether the record was appended,
    // and otherwise walks that list.
    bool appended = LinkByDate(a, slot, before);
    if (joinGrant) LinkExerciseInGrant(a, slot, appended);
}

void UnlinkTrans(Account& a, std::int16_t slot) {
    if (!a.IsSlot(slot)) return;
    ++a.Revision;
    UnlinkByDate(a, slot);
    if (OnGrantList(At(a, slot).Kind)) UnlinkFromGrant(a, slot);
}

bool MoveTrans(Account& a, std::int16_t slot, DateSerial newDate, const RewriteRecordFn& rewrite) {
    if (!InUse(a, slot)) return false;
    ++a.Revision;
    Transaction& t = At(a, slot);
    t.TransDate = newDate;
    if (t.Kind == TransKind::Grant) {
        // Only its place by date changes; its exercises stay on its list.
        UnlinkByDate(a, slot);
        LinkByDate(a, slot, std::max<std::int16_t>(FindTransAtOrAfter(a, newDate), 0));
    } else {
        // Unlinking comes before the search, because the record already bears newDate and could
        // otherwise be found as its own successor.
        UnlinkTrans(a, slot);
        InsertTrans(a, slot, FindTransAtOrAfter(a, newDate));
    }
    if (!rewrite) return true;
    // Called last, when the record's new neighbours in memory are settled.
    return rewrite(At(a, slot).RecordNo, slot);
}

std::int16_t FindTransAtOrAfter(const Account& a, DateSerial date) {
    std::int16_t s = Link(a, a.FirstTrans);
    if (s == 0) return -1;
    for (int steps = 0; s != 0 && steps < WalkLimit(a); ++steps) {
        const Transaction& t = At(a, s);
        // With dates 100, 120, 120 and 150, searching for 120 gives the first of the two, and 160
        // gives 0.
        if (!(t.TransDate < date)) return s;
        s = Link(a, t.NextByDate);
    }
    return 0;
}

std::int16_t AddGrantNumber(Account& a) {
    const int count = a.GrantCount();
    // A negative count can only come from a damaged header and is refused like a full table.
    if (count < 0 || count >= kMaxGrants) return 0;
    const int newCount = count + 1;
    // Starting over with one row also drops any entries left from before.
    if (newCount == 1) {
        a.GrantIndex.Reset(1);
    } else if (a.GrantIndex.HasRow(newCount)) {
        a.GrantIndex(newCount, 1) = 0;  // a spare row serves the new grant
        a.GrantIndex(newCount, 2) = 0;
    } else {
        while (a.GrantIndex.Rows() < newCount) a.GrantIndex.AddRow();
    }
    a.Header().GrantNo = static_cast<std::int16_t>(newCount);
    ++a.Revision;
    return static_cast<std::int16_t>(newCount);
}

void RemoveGrantNumber(Account& a, std::int16_t g) {
    const int count = a.GrantCount();
    if (g < 1 || g > count) return;
    const int remaining = count - 1;
    ++a.Revision;
    a.Header().GrantNo = static_cast<std::int16_t>(remaining);
    if (remaining == 0) {
        a.GrantIndex.Clear();
        a.CurrentGrant = 0;
        return;
    }
    a.GrantIndex.RemoveRowKeepingSpare(g);
    // With CurrentGrant 4, removing grant 2 makes it 3, still the same grant. Removing the current
    // grant 3 selects 2, but removing a current grant 1 leaves 1, which now names the former grant
    // 2.
    if (a.CurrentGrant > g) {
        --a.CurrentGrant;
    } else if (a.CurrentGrant == g && g != 1) {
        --a.CurrentGrant;
    }
}

void SetTransFields(Account& a, std::int16_t slot, const TransactionFields& fields) {
    if (!a.IsSlot(slot)) return;
    ++a.Revision;
    // RecordNo and Slot are copied too, so fields must already hold the right ones for this
    // record.
    static_cast<TransactionFields&>(At(a, slot)) = fields;
}

void ResetGrants(Account& a) {
    ++a.Revision;
    a.CurrentGrant = 0;
    // The grant count lives in the header and is not touched here; ResetTransactions zeroes it.
    a.GrantIndex.Clear();
}

void ResetTransactions(Account& a) {
    ++a.Revision;
    // One blank element must remain, because Header and GrantCount read element 0 without a check.
    a.Transactions = std::vector<Transaction>(1);
    a.SlotsAllocated = 0;
    a.FreeTrans = 0;
    a.FirstTrans = 0;
    a.LastTrans = 0;
    a.CurrentTrans = 0;
    a.CurTaxTrans = 0;
    a.CurBrokerTrans = 0;
}

void LoadRatesFrom(const Account& a, int kind, std::int16_t slot, RatesRecord& rates,
                   DateSerial ratesDate) {
    if (kind != TransKind::Tax && kind != TransKind::Broker) return;
    const Transaction none{};
    // The kind is compared because the slot may since have been released or reused; a mismatch
    // loads the zeros of none.
    const Transaction& src = InUse(a, slot) && At(a, slot).Kind == kind ? At(a, slot) : none;

    // Filled as a copy and assigned at the end, so an overflow thrown on the way leaves rates and
    // its date as they were.
    RatesRecord r = rates;
    if (kind == TransKind::Tax) {
        CopyTaxRates(r, src);
        r.ReservedRate = src.ReservedRate;
        r.ReservedAmount = src.ReservedAmount;
    } else {
        CopyBrokerRates(r, src);
    }
    r.RatesDate = ratesDate;
    rates = r;
}

void LoadCurrentRates(Account& a, int kind, DateSerial ratesDate) {
    // Any kind but tax picks the broker slot here, which does no harm: LoadRatesFrom returns at
    // once for kinds other than these two.
    const std::int16_t slot = kind == TransKind::Tax ? a.CurTaxTrans : a.CurBrokerTrans;
    LoadRatesFrom(a, kind, slot, a.CurrentRates, ratesDate);
}

void CopyTaxRates(RatesRecord& rates, const TransactionFields& tax) {
    using calc::CheckedSingle;
    // Both totals are worked out before the first write to rates, so a throw changes nothing.
    // Rates of 20, 5, 1 and 2 total 28, with each partial sum checked.
    const float totalWithheld = CheckedSingle(
        CheckedSingle(CheckedSingle(tax.FedWithheld + tax.StateWithheld) + tax.CityWithheld) +
        tax.OtherWithheld);
    const float totalEstimated = CheckedSingle(
        CheckedSingle(CheckedSingle(tax.FedEstimated + tax.StateEstimated) + tax.CityEstimated) +
        tax.OtherEstimated);
    rates.FedWithheld = tax.FedWithheld;
    rates.StateWithheld = tax.StateWithheld;
    rates.CityWithheld = tax.CityWithheld;
    rates.OtherWithheld = tax.OtherWithheld;
    rates.TotalWithheld = totalWithheld;
    rates.FedEstimated = tax.FedEstimated;
    rates.StateEstimated = tax.StateEstimated;
    rates.CityEstimated = tax.CityEstimated;
    rates.OtherEstimated = tax.OtherEstimated;
    rates.TotalEstimated = totalEstimated;
}

void CopyBrokerRates(RatesRecord& rates, const TransactionFields& broker) {
    rates.BrokerName = broker.BrokerName;
    rates.BrokerFlat = broker.BrokerFlat;
    rates.BrokerPerShare = broker.BrokerPerShare;
}

// ---- Loading ------------------------------------------------------------------------------------

bool AppendLoadedTrans(Account& a, std::int16_t slot) {
    if (!a.IsSlot(slot)) return false;
    Transaction& n = At(a, slot);
    const int g = n.GrantNo;
    // Every refusal happens in this switch, before anything is written. A nonzero column 1 means
    // the grant's record was already read.
    switch (n.Kind) {
        case TransKind::Tax:
        case TransKind::Broker:
        case TransKind::Split:
            if (g != 0) return false;
            break;
        case TransKind::Exercise:
            if (!a.GrantIndex.HasRow(g)) return false;
            break;
        case TransKind::Grant:
            if (!a.GrantIndex.HasRow(g) || a.GrantIndex(g, 1) != 0) return false;
            break;
        default:
            return false;
    }

    ++a.Revision;
    // Dates are not compared here: the list is in order only if the records arrive in order.
    std::int16_t last = Link(a, a.LastTrans);
    n.PrevByDate = last;
    n.NextByDate = 0;
    if (last != 0) {
        At(a, last).NextByDate = slot;
    } else {
        a.FirstTrans = slot;
    }
    a.LastTrans = slot;

    n.NextInGrant = 0;
    n.PrevInGrant = 0;
    if (n.Kind == TransKind::Exercise) {
        // Before its grant record has been read, the exercises wait on a list
        // of their own ending at GrantIndex(g, 2); the grant record then heads it.
        std::int16_t tail = Link(a, a.GrantIndex(g, 2));
        n.PrevInGrant = tail;
        if (tail != 0) At(a, tail).NextInGrant = slot;
        a.GrantIndex(g, 2) = slot;
    } else if (n.Kind == TransKind::Grant) {
        // If exercises in slots 5 and 6 came before their grant in slot 7, column 2 holds 6.
        // Walking back from 6 reaches 5, so the list becomes 7, 5, 6; column 1 is set to 7 and
        // column 2 stays 6.
        std::int16_t waiting = Link(a, a.GrantIndex(g, 2));
        if (waiting != 0) {
            std::int16_t head = waiting;
            for (int steps = 0; steps < WalkLimit(a); ++steps) {
                std::int16_t prev = Link(a, At(a, head).PrevInGrant);
                if (prev == 0) break;
                head = prev;
            }
            n.NextInGrant = head;
            At(a, head).PrevInGrant = slot;
        } else {
            a.GrantIndex(g, 2) = slot;
        }
        a.GrantIndex(g, 1) = slot;
    }
    return true;
}

bool GrantListsComplete(const Account& a) {
    const int count = a.GrantCount();
    if (count < 0 || a.GrantIndex.Rows() < count) return false;
    for (int g = 1; g <= count; ++g) {
        // Exercises whose grant record never came are caught here, since only the grant record
        // fills column 1. The check covers each list's ends, not the links between them.
        std::int16_t head = GrantHead(a, g);
        if (head == 0) return false;
        const Transaction& t = At(a, head);
        if (t.Kind != TransKind::Grant || t.GrantNo != g) return false;
        if (Link(a, a.GrantIndex(g, 2)) == 0) return false;
    }
    return true;
}

}  // namespace vestora
