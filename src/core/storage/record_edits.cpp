#include "storage/record_edits.h"
#include "model/selection.h"
#include "storage/chain_edit.h"
#include "storage/password.h"
#include "storage/record_codec.h"
#include "storage/work_file.h"

#include <optional>
#include <vector>

namespace vestora {

namespace {

// Undoes an AllocTrans exactly, for an add that the work file refused.
class SlotReservation {
public:
    explicit SlotReservation(Account& a)
        : a_(a), freeTrans_(a.FreeTrans), slotsAllocated_(a.SlotsAllocated), size_(a.Transactions.size()) {
        if (a.IsSlot(a.FreeTrans)) freeSlot_ = a.Transactions[static_cast<std::size_t>(a.FreeTrans)];
        const auto grown = static_cast<std::size_t>(a.SlotsAllocated) + 1;
        if (grown < size_) grownSlot_ = a.Transactions[grown];
        slot_ = AllocTrans(a);
    }

    std::int16_t slot() const { return slot_; }

    void Undo() {
        if (slot_ == 0) return;
        if (freeSlot_ && slot_ == freeTrans_ && slot_ <= slotsAllocated_) {
            a_.Transactions[static_cast<std::size_t>(slot_)] = *freeSlot_;
        } else {
            a_.Transactions.resize(size_);
            if (grownSlot_ && static_cast<std::size_t>(slot_) < size_)
                a_.Transactions[static_cast<std::size_t>(slot_)] = *grownSlot_;
        }
        a_.FreeTrans = freeTrans_;
        a_.SlotsAllocated = slotsAllocated_;
        slot_ = 0;
    }

private:
    Account& a_;
    std::int16_t freeTrans_;
    std::int16_t slotsAllocated_;
    std::size_t size_;
    std::optional<Transaction> freeSlot_;   // the free-list head as it was
    std::optional<Transaction> grownSlot_;  // the element past the slots, when there is one
    std::int16_t slot_ = 0;
};

// A caller's fault, told with message 41 and the reason.
FileFailure Fault(const char* reason) { return Refusal(FileStep::Check, kFollowUnknown, reason); }

FileFailure AccountFull() { return Refusal(FileStep::Full); }

// What an add or a change gives for a record the reader would refuse: a
// caller's fault (the windows check their entries first), told with the
// reason so that nothing unsavable is ever stored. Done when the record may
// be stored.
FileResult RefuseRecord(const TransactionFields& record) {
    switch (CheckRecordFields(record)) {
        case RecordFault::None: return {};
        case RecordFault::Kind: return Fault("This kind of transaction cannot be added here.");
        case RecordFault::NotFinite: return Fault("A value of this transaction is not a finite number.");
        case RecordFault::Date:
            return Fault("The date of this transaction is not a whole day of the years 100 to 9999.");
        case RecordFault::GrantDates:
            return Fault("The grant date or the final exercise date is not a whole day of the "
                         "years 100 to 9999.");
        case RecordFault::GrantNumber: return Fault("This transaction has no grant number.");
        case RecordFault::StrayGrantNumber: return Fault("Only grants and exercises carry a grant number.");
    }
    return {};
}

bool SlotInUse(const Account& a, std::int16_t slot) {
    return a.IsSlot(slot) && a.Transactions[static_cast<std::size_t>(slot)].Kind != TransKind::Free;
}

// The work-file record of the transaction at slot, when the chain holds it
// where the account says; otherwise the mismatch is the failure.
FileResult RecordOfSlot(const Account& a, const ChainEdit& edit, std::int16_t slot, std::int32_t& r) {
    const Transaction& t = a.Transactions[static_cast<std::size_t>(slot)];
    r = t.RecordNo;
    if (!edit.IsChained(r) || edit.Get(r).Kind != t.Kind) {
        r = 0;
        return Fault("The work file does not hold this transaction.");
    }
    return {};
}

FileResult OpenAndChained(const WorkFileState& w, const ChainEdit& edit, std::int32_t r, std::int16_t kind) {
    if (!WorkFileUsable(w)) return Fault("No work file is open.");
    if (!edit.IsChained(r) || edit.Get(r).Kind != kind) return Fault("The work file does not hold this transaction.");
    return {};
}

// Plans taking chained record r off the chain onto the free list; its bytes
// are read first, for the undo.
FileResult PlanFreeing(FileContext& c, ChainEdit& edit, std::int32_t r) {
    RecordBytes old{};
    if (FileResult read = ReadRecordBytes(c, r, old); !read) return read;
    edit.Unlink(r);
    edit.Free(r, old);
    return {};
}

// The record of the transaction at slot, planned off the chain.
FileResult PlanFreeingSlot(FileContext& c, ChainEdit& edit, std::int16_t slot) {
    std::int32_t r = 0;
    if (FileResult found = RecordOfSlot(c.account, edit, slot, r); !found) return found;
    return PlanFreeing(c, edit, r);
}

// The in-memory side of a deletion the work file has taken: the slot leaves
// the lists and is freed, and nothing current names it any longer.
void ForgetSlot(Account& a, std::int16_t slot) {
    if (a.CurTaxTrans == slot) a.CurTaxTrans = 0;
    if (a.CurBrokerTrans == slot) a.CurBrokerTrans = 0;
    UnlinkTrans(a, slot);
    ReleaseTrans(a, slot);
}

}  // namespace

FileResult NewAccount(FileContext& c) {
    Account& a = c.account;
    ResetTransactions(a);
    ResetGrants(a);
    c.selection.Grant = 0;
    c.selection.HasGrants = false;
    a.TransCount = 0;
    a.AccountChanged = false;
    a.Header() = MakeNewAccountHeader();
    c.password.HasPassword = false;
    if (FileResult made = CreateWorkFile(c); !made) return made;
    if (FileResult written = WriteRecord(c, 0, 1); !written) {
        DiscardWorkFile(c);
        return written;
    }
    return {};
}

// The in-memory account changes only once the work file has taken the
// record; until then the slot is merely reserved and is given back exactly as
// it was when the work file refuses.
FileResult AddTransaction(FileContext& c, const Transaction& t, std::int16_t& added) {
    added = 0;
    Account& a = c.account;
    WorkFileState& w = c.work;
    const std::int16_t kind = t.Kind;
    if (kind != TransKind::Tax && kind != TransKind::Broker && kind != TransKind::Split &&
        kind != TransKind::Exercise && kind != TransKind::Grant)
        return Fault("This kind of transaction cannot be added here.");
    if (!WorkFileUsable(w)) return Fault("No work file is open.");
    if (kind == TransKind::Exercise &&
        (t.GrantNo < 1 || t.GrantNo > a.GrantCount() || !a.GrantIndex.HasRow(t.GrantNo)))
        return Fault("The exercise names no grant of this account.");
    if (kind == TransKind::Grant && a.GrantCount() >= kMaxGrants) return AccountFull();
    const std::int16_t grantNo =
        kind == TransKind::Grant ? static_cast<std::int16_t>(a.GrantCount() + 1)
                                 : (kind == TransKind::Exercise ? t.GrantNo : std::int16_t{0});
    TransactionFields candidate = t;
    candidate.GrantNo = grantNo;
    if (FileResult refused = RefuseRecord(candidate); !refused) return refused;

    SlotReservation reservation(a);
    const std::int16_t slot = reservation.slot();
    if (slot == 0) return AccountFull();

    ChainEdit edit(w);
    // The header goes first: it carries the new grant count, and a work file
    // that has none yet gets it at record 1 before any transaction.
    if (kind == TransKind::Grant || edit.High() < 1) {
        StoredTransaction header = ToStored(a.Header());
        if (kind == TransKind::Grant) header.GrantNo = grantNo;
        edit.SetOffChain(1, header);
    }
    const std::int32_t r = edit.Alloc();
    if (r == 0) {
        reservation.Undo();
        return AccountFull();
    }
    StoredTransaction s;
    static_cast<TransactionFields&>(s) = t;
    s.Slot = slot;
    s.RecordNo = r;
    s.GrantNo = grantNo;
    edit.SetContent(r, s);
    edit.Link(r, edit.FindAtOrAfter(s.TransDate));
    edit.SetCur(r);
    if (FileResult committed = edit.Commit(c); !committed) {
        reservation.Undo();
        return committed;
    }

    if (kind == TransKind::Grant) {
        AddGrantNumber(a);
        a.CurrentGrant = grantNo;
        c.selection.HasGrants = true;
    }
    Transaction& n = a.Transactions[static_cast<std::size_t>(slot)];
    LoadStoredFields(n, s);
    InsertTrans(a, slot, FindTransAtOrAfter(a, n.TransDate));
    a.CurrentTrans = slot;
    a.AccountChanged = true;
    if (kind == TransKind::Exercise || kind == TransKind::Grant) ++a.TransCount;
    added = slot;
    return {};
}

namespace {
// A change to the transaction at slot needs an open work file and a slot in
// use; otherwise the caller's fault is the failure (missing names the change).
FileResult ChangeableSlot(FileContext& c, std::int16_t slot, const char* missing) {
    if (!WorkFileUsable(c.work)) return Fault("No work file is open.");
    if (!SlotInUse(c.account, slot)) return Fault(missing);
    return {};
}
}  // namespace

// The stored record is rewritten (and moved when its date changed) first; the
// in-memory record follows only when the work file has taken it.
FileResult ModifyTransaction(FileContext& c, std::int16_t slot, const TransactionFields& t) {
    Account& a = c.account;
    if (FileResult changeable = ChangeableSlot(c, slot, "There is no transaction to change."); !changeable)
        return changeable;
    ChainEdit edit(c.work);
    std::int32_t r = 0;
    if (FileResult found = RecordOfSlot(a, edit, slot, r); !found) return found;
    const Transaction& cur = a.Transactions[static_cast<std::size_t>(slot)];

    StoredTransaction s;
    static_cast<TransactionFields&>(s) = t;
    s.Kind = cur.Kind;
    s.Slot = cur.Slot;
    s.RecordNo = cur.RecordNo;
    s.GrantNo = cur.GrantNo;
    if (FileResult refused = RefuseRecord(s); !refused) return refused;
    // A record whose date stays keeps its place among its equals, in memory
    // and in the work file alike.
    const bool moved = s.TransDate != cur.TransDate;
    edit.SetContent(r, s);
    if (moved) {
        edit.Unlink(r);
        edit.Link(r, edit.FindAtOrAfter(s.TransDate));
    }
    edit.SetCur(r);
    if (FileResult committed = edit.Commit(c); !committed) return committed;

    SetTransFields(a, slot, s);
    if (moved) MoveTrans(a, slot, s.TransDate, {});
    a.CurrentTrans = slot;
    a.AccountChanged = true;
    return {};
}

// Taking the record out of the chain and blanking it onto the free list is
// one change of the work file: a failure at any write undoes the others, and
// the in-memory account is touched only after all of them.
FileResult DeleteTransaction(FileContext& c, std::int16_t slot) {
    Account& a = c.account;
    if (FileResult changeable = ChangeableSlot(c, slot, "There is no transaction to delete."); !changeable)
        return changeable;
    ChainEdit edit(c.work);
    if (FileResult planned = PlanFreeingSlot(c, edit, slot); !planned) return planned;
    if (FileResult committed = edit.Commit(c); !committed) return committed;

    const std::int16_t kind = a.Transactions[static_cast<std::size_t>(slot)].Kind;
    ForgetSlot(a, slot);
    a.AccountChanged = true;
    if (kind == TransKind::Exercise || kind == TransKind::Grant) --a.TransCount;
    return {};
}

FileResult DeleteGrant(FileContext& c, std::int16_t slot) {
    Account& a = c.account;
    if (FileResult changeable = ChangeableSlot(c, slot, "There is no grant to delete."); !changeable)
        return changeable;
    if (a.Transactions[static_cast<std::size_t>(slot)].Kind != TransKind::Grant)
        return Fault("There is no grant to delete.");
    const Transaction& grant = a.Transactions[static_cast<std::size_t>(slot)];
    // Still holding exercises: refused without a word, the windows say why.
    if (grant.NextInGrant != 0) return Refusal(FileStep::Check);
    const std::int16_t g = grant.GrantNo;

    ChainEdit edit(c.work);
    if (FileResult planned = PlanFreeingSlot(c, edit, slot); !planned) return planned;
    // The later grants' records, renumbered on disk in the same change.
    std::vector<std::int16_t> renumbered;
    for (std::size_t s = 1; s < a.Transactions.size(); ++s) {
        const Transaction& t = a.Transactions[s];
        if ((t.Kind != TransKind::Grant && t.Kind != TransKind::Exercise) || t.GrantNo <= g) continue;
        if (static_cast<std::int16_t>(s) == slot) continue;
        StoredTransaction stored = ToStored(t);
        --stored.GrantNo;
        std::int32_t rec = 0;
        if (FileResult found = RecordOfSlot(a, edit, static_cast<std::int16_t>(s), rec); !found) return found;
        edit.SetContent(rec, stored);  // its links stay
        renumbered.push_back(static_cast<std::int16_t>(s));
    }
    StoredTransaction header = ToStored(a.Header());
    header.GrantNo = static_cast<std::int16_t>(a.GrantCount() - 1);
    edit.SetOffChain(1, header);
    if (FileResult committed = edit.Commit(c); !committed) return committed;

    ForgetSlot(a, slot);
    RemoveGrantNumber(a, g);
    // With the last grant gone no grant is selected.
    if (a.GrantCount() == 0) {
        c.selection.Grant = 0;
        c.selection.HasGrants = false;
    }
    for (std::int16_t s : renumbered) --a.Transactions[static_cast<std::size_t>(s)].GrantNo;
    a.AccountChanged = true;
    --a.TransCount;
    return {};
}

FileResult AddRecordedPrice(FileContext& c, DateSerial date, Currency price, std::int32_t& added) {
    added = 0;
    Account& a = c.account;
    if (!WorkFileUsable(c.work)) return Fault("No work file is open.");
    StoredTransaction s;
    s.Kind = TransKind::Price;
    s.Slot = -1;
    s.TransDate = date;
    s.MarketPrice = price;
    if (FileResult refused = RefuseRecord(s); !refused) return refused;
    if (c.work.PriceRecords >= kMaxPriceRecords) return AccountFull();
    ChainEdit edit(c.work);
    if (edit.High() < 1) edit.SetOffChain(1, ToStored(a.Header()));
    const std::int32_t r = edit.Alloc();
    if (r == 0) return AccountFull();
    s.RecordNo = r;
    edit.SetContent(r, s);
    edit.Link(r, edit.FindAtOrAfter(date));
    edit.SetCur(r);
    if (FileResult committed = edit.Commit(c); !committed) return committed;
    ++a.TransCount;
    a.AccountChanged = true;
    added = r;
    return {};
}

FileResult ModifyRecordedPrice(FileContext& c, std::int32_t r, DateSerial date, Currency price) {
    ChainEdit edit(c.work);
    if (FileResult chained = OpenAndChained(c.work, edit, r, TransKind::Price); !chained) return chained;
    RecordBytes old{};
    if (FileResult read = ReadRecordBytes(c, r, old); !read) return read;
    StoredTransaction s = DecodeRecord(old);
    const bool moved = s.TransDate != date;
    s.TransDate = date;
    s.MarketPrice = price;
    if (FileResult refused = RefuseRecord(s); !refused) return refused;
    edit.SetContent(r, s, old);
    if (moved) {
        edit.Unlink(r);
        edit.Link(r, edit.FindAtOrAfter(date));
    }
    edit.SetCur(r);
    if (FileResult committed = edit.Commit(c); !committed) return committed;
    c.account.AccountChanged = true;
    return {};
}

FileResult DeleteRecordedPrice(FileContext& c, std::int32_t r) {
    ChainEdit edit(c.work);
    if (FileResult chained = OpenAndChained(c.work, edit, r, TransKind::Price); !chained) return chained;
    if (FileResult planned = PlanFreeing(c, edit, r); !planned) return planned;
    if (FileResult committed = edit.Commit(c); !committed) return committed;
    --c.account.TransCount;
    c.account.AccountChanged = true;
    return {};
}

}  // namespace vestora
