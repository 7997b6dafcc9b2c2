#include "storage/record_edits.h"

#include "model/messages.h"
#include "prompt.h"
#include "session.h"
#include "storage/chain_edit.h"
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

void ShowAccountFull(Session& session) {
    session.messages.MsgAnswer = session.prompt().Show(kAccountFullText, Style::Exclamation, kProgramTitle);
}

// What an add or a change shows for a record the reader would refuse: a
// caller's fault (the windows check their entries first), reported with the
// reason so that nothing unsavable is ever stored. False when the record may
// be stored.
bool RefuseRecord(Session& session, const TransactionFields& record) {
    switch (CheckRecordFields(record)) {
        case RecordFault::None: return false;
        case RecordFault::Kind: ReportUnknown(session, "This kind of transaction cannot be added here."); break;
        case RecordFault::NotFinite:
            ReportUnknown(session, "A value of this transaction is not a finite number.");
            break;
        case RecordFault::Date:
            ReportUnknown(session, "The date of this transaction is not a whole day of the years 100 to 9999.");
            break;
        case RecordFault::GrantDates:
            ReportUnknown(session, "The grant date or the final exercise date is not a whole day of the "
                                        "years 100 to 9999.");
            break;
        case RecordFault::GrantNumber: ReportUnknown(session, "This transaction has no grant number."); break;
        case RecordFault::StrayGrantNumber:
            ReportUnknown(session, "Only grants and exercises carry a grant number.");
            break;
    }
    return true;
}

bool SlotInUse(const Account& a, std::int16_t slot) {
    return a.IsSlot(slot) && a.Transactions[static_cast<std::size_t>(slot)].Kind != TransKind::Free;
}

// The work-file record of the transaction at slot, when the chain holds it
// where the account says; otherwise the mismatch is reported and 0 returned.
std::int32_t RecordOfSlot(Session& session, const ChainEdit& edit, std::int16_t slot) {
    const Transaction& t = session.account.Transactions[static_cast<std::size_t>(slot)];
    const std::int32_t r = t.RecordNo;
    if (!edit.IsChained(r) || edit.Get(r).Kind != t.Kind) {
        ReportUnknown(session, "The work file does not hold this transaction.");
        return 0;
    }
    return r;
}

bool OpenAndChained(Session& session, const ChainEdit& edit, std::int32_t r, std::int16_t kind) {
    if (!WorkFileUsable(session)) {
        ReportUnknown(session, "No work file is open.");
        return false;
    }
    if (!edit.IsChained(r) || edit.Get(r).Kind != kind) {
        ReportUnknown(session, "The work file does not hold this transaction.");
        return false;
    }
    return true;
}

// Plans taking chained record r (0: none, already reported) off the chain
// onto the free list; its bytes are read first, for the undo.
bool PlanFreeing(Session& session, ChainEdit& edit, std::int32_t r) {
    if (r == 0) return false;
    RecordBytes old{};
    if (!ReadRecordBytes(session, r, old)) return false;
    edit.Unlink(r);
    edit.Free(r, old);
    return true;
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

bool NewAccount(Session& session) {
    Account& a = session.account;
    ResetTransactions(a);
    ResetGrants(a);
    a.SelectedGrant = 0;
    a.HasGrants = false;
    a.TransCount = 0;
    a.AccountChanged = false;
    a.Header() = MakeNewAccountHeader();
    session.password.HasPassword = false;
    if (!CreateWorkFile(session)) return false;
    if (!WriteRecord(session, 0, 1)) {
        DiscardWorkFile(session);
        return false;
    }
    return true;
}

// The in-memory account changes only once the work file has taken the
// record; until then the slot is merely reserved and is given back exactly as
// it was when the work file refuses.
std::int16_t AddTransaction(Session& session, const Transaction& t) {
    Account& a = session.account;
    WorkFileState& w = session.work;
    const std::int16_t kind = t.Kind;
    if (kind != TransKind::Tax && kind != TransKind::Broker && kind != TransKind::Split &&
        kind != TransKind::Exercise && kind != TransKind::Grant) {
        ReportUnknown(session, "This kind of transaction cannot be added here.");
        return 0;
    }
    if (!WorkFileUsable(session)) {
        ReportUnknown(session, "No work file is open.");
        return 0;
    }
    if (kind == TransKind::Exercise &&
        (t.GrantNo < 1 || t.GrantNo > a.GrantCount() || !a.GrantIndex.HasRow(t.GrantNo))) {
        ReportUnknown(session, "The exercise names no grant of this account.");
        return 0;
    }
    if (kind == TransKind::Grant && a.GrantCount() >= kMaxGrants) {
        ShowAccountFull(session);
        return 0;
    }
    const std::int16_t grantNo =
        kind == TransKind::Grant ? static_cast<std::int16_t>(a.GrantCount() + 1)
                                 : (kind == TransKind::Exercise ? t.GrantNo : std::int16_t{0});
    TransactionFields candidate = t;
    candidate.GrantNo = grantNo;
    if (RefuseRecord(session, candidate)) return 0;

    SlotReservation reservation(a);
    const std::int16_t slot = reservation.slot();
    if (slot == 0) {
        ShowAccountFull(session);
        return 0;
    }

    ChainEdit edit(w);
    // The header goes first: it carries the new grant count, and a work file
    // that has none yet gets it at record 1 before any transaction.
    if (kind == TransKind::Grant || edit.High() < 1) {
        StoredTransaction header = ToStored(a.Header());
        if (kind == TransKind::Grant) header.GrantNo = grantNo;
        header.NextRecord = header.PrevRecord = 0;
        edit.SetContent(1, header);
        edit.SetLinks(1, 0, 0);
    }
    const std::int32_t r = edit.Alloc();
    if (r == 0) {
        reservation.Undo();
        ShowAccountFull(session);
        return 0;
    }
    StoredTransaction s;
    static_cast<TransactionFields&>(s) = t;
    s.Slot = slot;
    s.RecordNo = r;
    s.GrantNo = grantNo;
    edit.SetContent(r, s);
    edit.Link(r, edit.FindAtOrAfter(s.TransDate));
    edit.SetCur(r);
    if (!edit.Commit(session)) {
        reservation.Undo();
        return 0;
    }

    if (kind == TransKind::Grant) {
        AddGrantNumber(a);
        a.CurrentGrant = grantNo;
        a.HasGrants = true;
    }
    Transaction& n = a.Transactions[static_cast<std::size_t>(slot)];
    LoadStoredFields(n, s);
    InsertTrans(a, slot, FindTransAtOrAfter(a, n.TransDate));
    a.CurrentTrans = slot;
    a.AccountChanged = true;
    if (kind == TransKind::Exercise || kind == TransKind::Grant) ++a.TransCount;
    return slot;
}

namespace {
// A change to the transaction at slot needs an open work file and a slot in
// use; otherwise the caller's fault is reported (missing names the change).
bool ChangeableSlot(Session& session, std::int16_t slot, const char* missing) {
    if (!WorkFileUsable(session)) {
        ReportUnknown(session, "No work file is open.");
        return false;
    }
    if (!SlotInUse(session.account, slot)) {
        ReportUnknown(session, missing);
        return false;
    }
    return true;
}
}  // namespace

// The stored record is rewritten (and moved when its date changed) first; the
// in-memory record follows only when the work file has taken it.
bool ModifyTransaction(Session& session, std::int16_t slot, const TransactionFields& t) {
    Account& a = session.account;
    if (!ChangeableSlot(session, slot, "There is no transaction to change.")) return false;
    ChainEdit edit(session.work);
    const std::int32_t r = RecordOfSlot(session, edit, slot);
    if (r == 0) return false;
    const Transaction& cur = a.Transactions[static_cast<std::size_t>(slot)];

    StoredTransaction s;
    static_cast<TransactionFields&>(s) = t;
    s.Kind = cur.Kind;
    s.Slot = cur.Slot;
    s.RecordNo = cur.RecordNo;
    s.GrantNo = cur.GrantNo;
    if (RefuseRecord(session, s)) return false;
    // A record whose date stays keeps its place among its equals, in memory
    // and in the work file alike.
    const bool moved = s.TransDate != cur.TransDate;
    edit.SetContent(r, s);
    if (moved) {
        edit.Unlink(r);
        edit.Link(r, edit.FindAtOrAfter(s.TransDate));
    }
    edit.SetCur(r);
    if (!edit.Commit(session)) return false;

    Transaction& m = a.Transactions[static_cast<std::size_t>(slot)];
    LoadStoredFields(m, s);
    if (moved) MoveTrans(a, slot, s.TransDate, {});
    a.CurrentTrans = slot;
    a.AccountChanged = true;
    return true;
}

// Taking the record out of the chain and blanking it onto the free list is
// one change of the work file: a failure at any write undoes the others, and
// the in-memory account is touched only after all of them.
bool DeleteTransaction(Session& session, std::int16_t slot) {
    Account& a = session.account;
    if (!ChangeableSlot(session, slot, "There is no transaction to delete.")) return false;
    ChainEdit edit(session.work);
    if (!PlanFreeing(session, edit, RecordOfSlot(session, edit, slot))) return false;
    if (!edit.Commit(session)) return false;

    const std::int16_t kind = a.Transactions[static_cast<std::size_t>(slot)].Kind;
    ForgetSlot(a, slot);
    a.AccountChanged = true;
    if (kind == TransKind::Exercise || kind == TransKind::Grant) --a.TransCount;
    return true;
}

bool DeleteGrant(Session& session, std::int16_t slot) {
    Account& a = session.account;
    if (!ChangeableSlot(session, slot, "There is no grant to delete.")) return false;
    if (a.Transactions[static_cast<std::size_t>(slot)].Kind != TransKind::Grant) {
        ReportUnknown(session, "There is no grant to delete.");
        return false;
    }
    const Transaction& grant = a.Transactions[static_cast<std::size_t>(slot)];
    if (grant.NextInGrant != 0) return false;
    const std::int16_t g = grant.GrantNo;

    ChainEdit edit(session.work);
    if (!PlanFreeing(session, edit, RecordOfSlot(session, edit, slot))) return false;
    // The later grants' records, renumbered on disk in the same change.
    std::vector<std::int16_t> renumbered;
    for (std::size_t s = 1; s < a.Transactions.size(); ++s) {
        const Transaction& t = a.Transactions[s];
        if ((t.Kind != TransKind::Grant && t.Kind != TransKind::Exercise) || t.GrantNo <= g) continue;
        if (static_cast<std::int16_t>(s) == slot) continue;
        StoredTransaction stored = ToStored(t);
        --stored.GrantNo;
        const std::int32_t rec = RecordOfSlot(session, edit, static_cast<std::int16_t>(s));
        if (rec == 0) return false;
        edit.SetContent(rec, stored);  // its links stay
        renumbered.push_back(static_cast<std::int16_t>(s));
    }
    StoredTransaction header = ToStored(a.Header());
    header.GrantNo = static_cast<std::int16_t>(a.GrantCount() - 1);
    header.NextRecord = header.PrevRecord = 0;
    edit.SetContent(1, header);
    edit.SetLinks(1, 0, 0);
    if (!edit.Commit(session)) return false;

    ForgetSlot(a, slot);
    RemoveGrantNumber(a, g);
    for (std::int16_t s : renumbered) --a.Transactions[static_cast<std::size_t>(s)].GrantNo;
    a.AccountChanged = true;
    --a.TransCount;
    return true;
}

std::int32_t AddRecordedPrice(Session& session, DateSerial date, Currency price) {
    Account& a = session.account;
    if (!WorkFileUsable(session)) {
        ReportUnknown(session, "No work file is open.");
        return 0;
    }
    StoredTransaction s;
    s.Kind = TransKind::Price;
    s.Slot = -1;
    s.TransDate = date;
    s.MarketPrice = price;
    if (RefuseRecord(session, s)) return 0;
    if (session.work.PriceRecords >= kMaxPriceRecords) {
        ShowAccountFull(session);
        return 0;
    }
    ChainEdit edit(session.work);
    if (edit.High() < 1) {
        StoredTransaction header = ToStored(a.Header());
        header.NextRecord = header.PrevRecord = 0;
        edit.SetContent(1, header);
        edit.SetLinks(1, 0, 0);
    }
    const std::int32_t r = edit.Alloc();
    if (r == 0) {
        ShowAccountFull(session);
        return 0;
    }
    s.RecordNo = r;
    edit.SetContent(r, s);
    edit.Link(r, edit.FindAtOrAfter(date));
    edit.SetCur(r);
    if (!edit.Commit(session)) return 0;
    ++a.TransCount;
    a.AccountChanged = true;
    return r;
}

bool ModifyRecordedPrice(Session& session, std::int32_t r, DateSerial date, Currency price) {
    ChainEdit edit(session.work);
    if (!OpenAndChained(session, edit, r, TransKind::Price)) return false;
    RecordBytes old{};
    if (!ReadRecordBytes(session, r, old)) return false;
    StoredTransaction s = DecodeRecord(old);
    const bool moved = s.TransDate != date;
    s.TransDate = date;
    s.MarketPrice = price;
    if (RefuseRecord(session, s)) return false;
    edit.SetContent(r, s, old);
    if (moved) {
        edit.Unlink(r);
        edit.Link(r, edit.FindAtOrAfter(date));
    }
    edit.SetCur(r);
    if (!edit.Commit(session)) return false;
    session.account.AccountChanged = true;
    return true;
}

bool DeleteRecordedPrice(Session& session, std::int32_t r) {
    ChainEdit edit(session.work);
    if (!OpenAndChained(session, edit, r, TransKind::Price)) return false;
    if (!PlanFreeing(session, edit, r)) return false;
    if (!edit.Commit(session)) return false;
    --session.account.TransCount;
    session.account.AccountChanged = true;
    return true;
}

}  // namespace vestora
