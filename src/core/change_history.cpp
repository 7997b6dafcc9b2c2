/*
 * Keeps changes to the open account as steps and replays them in either direction. Begin copies
 * the state and turns on the journal of file writes; End compares the copy with the state as it
 * then stands and stores only what differs. Undo and Redo hand a step to Apply, which writes the
 * work file first and then changes the account in memory. position_ parts the done steps from the
 * undone ones, and comparing it with saved_ tells whether the account counts as changed.
 * ChangeScope pairs Begin with End for the windows' commands.
 */
#include "change_history.h"

#include "session.h"
#include "session_files.h"
#include "storage/file_steps.h"

#include <algorithm>
#include <utility>

namespace vestora {

namespace {

// A field added to AccountHeads must be added here, in SameHeads and in PutHeads, or a change to
// it is lost to Undo.
AccountHeads HeadsOf(const Account& a, const Selection& s, const WorkFileState& w, const PasswordState& p) {
    AccountHeads h;
    h.GrantIndex = a.GrantIndex;
    h.SlotsAllocated = a.SlotsAllocated;
    h.FreeTrans = a.FreeTrans;
    h.FirstTrans = a.FirstTrans;
    h.LastTrans = a.LastTrans;
    h.CurrentTrans = a.CurrentTrans;
    h.CurrentGrant = a.CurrentGrant;
    h.TransCount = a.TransCount;
    h.HasGrants = s.HasGrants;
    h.Slots = a.Transactions.size();
    h.FirstRecord = w.FirstRecord;
    h.LastRecord = w.LastRecord;
    h.CurRecordNo = w.CurRecordNo;
    h.HighRecord = w.HighRecord;
    h.FreeRecordHead = w.FreeRecordHead;
    h.PriceRecords = w.PriceRecords;
    h.Entries = w.Records.size();
    h.HasPassword = p.HasPassword;
    return h;
}

bool SameHeads(const AccountHeads& a, const AccountHeads& b) {
    // Row counts are compared first, so that the loop never reads a row that b lacks.
    if (a.GrantIndex.Rows() != b.GrantIndex.Rows()) return false;
    for (int g = 1; g <= a.GrantIndex.Rows(); ++g)
        if (a.GrantIndex(g, 1) != b.GrantIndex(g, 1) || a.GrantIndex(g, 2) != b.GrantIndex(g, 2)) return false;
    return a.SlotsAllocated == b.SlotsAllocated && a.FreeTrans == b.FreeTrans && a.FirstTrans == b.FirstTrans &&
           a.LastTrans == b.LastTrans && a.CurrentTrans == b.CurrentTrans && a.CurrentGrant == b.CurrentGrant &&
           a.TransCount == b.TransCount && a.HasGrants == b.HasGrants && a.Slots == b.Slots &&
           a.FirstRecord == b.FirstRecord && a.LastRecord == b.LastRecord && a.CurRecordNo == b.CurRecordNo &&
           a.HighRecord == b.HighRecord && a.FreeRecordHead == b.FreeRecordHead &&
           a.PriceRecords == b.PriceRecords && a.Entries == b.Entries && a.HasPassword == b.HasPassword;
}

// Slots and Entries are not put back here: they are list sizes, which Apply sets by resizing
// before it calls this.
void PutHeads(Account& a, Selection& s, WorkFileState& w, PasswordState& p, const AccountHeads& h) {
    a.GrantIndex = h.GrantIndex;
    a.SlotsAllocated = h.SlotsAllocated;
    a.FreeTrans = h.FreeTrans;
    a.FirstTrans = h.FirstTrans;
    a.LastTrans = h.LastTrans;
    a.CurrentTrans = h.CurrentTrans;
    a.CurrentGrant = h.CurrentGrant;
    a.TransCount = h.TransCount;
    s.HasGrants = h.HasGrants;
    w.FirstRecord = h.FirstRecord;
    w.LastRecord = h.LastRecord;
    w.CurRecordNo = h.CurRecordNo;
    w.HighRecord = h.HighRecord;
    w.FreeRecordHead = h.FreeRecordHead;
    w.PriceRecords = h.PriceRecords;
    p.HasPassword = h.HasPassword;
}

// Returns a reference, so blank must be an object that outlives the use of the result, not a
// temporary.
template <class T>
const T& Or(const std::vector<T>& v, std::size_t i, const T& blank) {
    return i < v.size() ? v[i] : blank;
}

}  // namespace

void ChangeHistory::Begin(const Account& account, const Selection& selection, WorkFileState& work,
                          const PasswordState& password, std::string name) {
    // An inner step only raises the count; its name is dropped and its changes fall to the
    // outermost one.
    if (depth_ > 0) {
        ++depth_;
        return;
    }
    // Must come before the fields below are set, because it may call Clear, which resets depth_
    // and the copies.
    Check(work);
    depth_ = 1;
    name_ = std::move(name);
    before_ = account;
    entriesBefore_ = work.Records;
    headsBefore_ = HeadsOf(account, selection, work, password);
    work.Journal.Writes.clear();
    work.Journal.Recording = true;
}

bool ChangeHistory::End(Account& account, const Selection& selection, WorkFileState& work,
                        const PasswordState& password) {
    // Only the outermost End compares and stores.
    if (depth_ > 1) {
        --depth_;
        return false;
    }
    // A step cleared while it ran (the account given up) keeps nothing.
    const bool running = depth_ == 1;
    // Reset before the comparison, which allocates, so that an exception there does not leave the
    // step open or the journal recording.
    depth_ = 0;
    work.Journal.Recording = false;
    if (!running) {
        work.Journal.Writes.clear();
        return false;
    }
    ChangeStep step;
    step.Name = std::move(name_);
    step.Writes = std::move(work.Journal.Writes);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    work.Journal.Writes.clear();
    step.Before = std::move(headsBefore_);
    step.After = HeadsOf(account, selection, work, password);

    const Transaction blankSlot{};
    // Covers the longer of the two lists. If it grew from 10 to 12 slots, slots 10 and 11 are
    // compared with a blank one, and Undo later writes blanks there before cutting the list back
    // to 10.
    const std::size_t slots = std::max(before_.Transactions.size(), account.Transactions.size());
    const TransactionSlots& was = before_.Transactions;
    const TransactionSlots& is = std::as_const(account).Transactions;
    for (std::size_t i = 0; i < slots; ++i) {
        const Transaction& b = i < was.size() ? was[i] : blankSlot;
        const Transaction& a = i < is.size() ? is[i] : blankSlot;
        if (!(a == b)) step.Slots.push_back({i, b, a});
    }
    const WorkRecordEntry blankEntry{};
    const std::size_t entries = std::max(entriesBefore_.size(), work.Records.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const WorkRecordEntry& b = Or(entriesBefore_, i, blankEntry);
        const WorkRecordEntry& a = Or(work.Records, i, blankEntry);
        if (!(a == b)) step.Entries.push_back({i, b, a});
    }
    before_ = Account{};
    entriesBefore_ = {};

    // Returns before the erase below, so a command that changed nothing leaves the steps for Redo
    // in place.
    if (step.Writes.empty() && step.Slots.empty() && step.Entries.empty() && SameHeads(step.Before, step.After))
        return false;
    // With 5 steps and position_ 3, steps 3 and 4 go and the new one makes both numbers 4. A save
    // at position 5 can then no longer be reached, so saved_ becomes empty.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
    if (saved_ && *saved_ > position_) saved_.reset();
    steps_.push_back(std::move(step));
    ++position_;
    // Dropping the oldest step moves every position down by one: a save at 7 is now at 6, and one
    // at 0 is out of reach.
    if (steps_.size() > kMostSteps) {
        steps_.erase(steps_.begin());
        --position_;
        if (saved_) saved_ = *saved_ == 0 ? std::nullopt : std::optional<std::size_t>(*saved_ - 1);
    }
    return true;
}

void ChangeHistory::Check(WorkFileState& work) {
    if (!work.Journal.ChangedOutside) return;
    work.Journal.ChangedOutside = false;
    // Read before Clear, which sets saved_ to 0. The saved mark survives only if the present state
    // is the saved one; an empty saved_ equals no position.
    const std::optional<std::size_t> saved = saved_ == position_ ? std::optional<std::size_t>(0) : std::nullopt;
    Clear();
    saved_ = saved;
}

void ChangeHistory::MarkSaved() { saved_ = position_; }

// Position 0 counts as saved afterwards. With depth_ at 0, a step still running is dropped by its
// End.
void ChangeHistory::Clear() {
    steps_.clear();
    position_ = 0;
    saved_ = 0;
    depth_ = 0;
    before_ = Account{};
    entriesBefore_ = {};
}

// Check runs first because it may empty the history. position_ moves only after Apply succeeds, so
// a failed Undo can be asked for again.
FileResult ChangeHistory::Undo(FileContext& c) {
    Check(c.work);
    if (!CanUndo() || InStep()) return Refusal(FileStep::Check);
    if (FileResult done = Apply(c, steps_[position_ - 1], false); !done) return done;
    --position_;
    c.account.AccountChanged = saved_ != position_;
    return {};
}

FileResult ChangeHistory::Redo(FileContext& c) {
    Check(c.work);
    if (!CanRedo() || InStep()) return Refusal(FileStep::Check);
    // The step to redo is the one at position_ itself, where Undo takes the one before it.
    if (FileResult done = Apply(c, steps_[position_], true); !done) return done;
    ++position_;
    c.account.AccountChanged = saved_ != position_;
    return {};
}

FileResult ChangeHistory::Apply(FileContext& c, const ChangeStep& step, bool forward) {
    // Tested before anything is written, so a refusal here leaves file and memory alone.
    if (!WorkFileUsable(c.work)) return Refusal(FileStep::Check);
    FileSystem& fs = WorkFiles(c);
    const FileHandle file = c.work.WorkFile;
    const std::string& path = c.work.WorkFileName;

    // Forward in the order written, back in reverse; a record the file did
    // not hold before keeps what it holds, past the chain's highest record.
    std::vector<const JournalWrite*> order;
    for (const JournalWrite& j : step.Writes) order.push_back(&j);
    // Writes of one step may overlap. If the same bytes went from A to B and then to C, undoing
    // must write B and then A; in the other order B would remain.
    if (!forward) std::reverse(order.begin(), order.end());
    std::vector<const JournalWrite*> written;
    for (const JournalWrite* j : order) {
        const std::vector<unsigned char>& bytes = forward ? j->after : j->before;
        if (bytes.empty()) continue;
        if (FileResult w = RunFileStep(c.retry, FileStep::Write, path, [&] { return fs.WriteAt(file, j->offset, bytes); });
            !w) {
            // Put back what this step wrote, quietly: the person has been told.
            for (auto it = written.rbegin(); it != written.rend(); ++it) {
                const std::vector<unsigned char>& back = forward ? (*it)->before : (*it)->after;
                if (!back.empty()) (void)fs.WriteAt(file, (*it)->offset, back);
            }
            const std::vector<unsigned char>& back = forward ? j->before : j->after;
            if (!back.empty()) (void)fs.WriteAt(file, j->offset, back);
            return w;
        }
        written.push_back(j);
    }

    Account& a = c.account;
    const AccountHeads& heads = forward ? step.After : step.Before;
    // The list is first made long enough for every slot number stored in the step, then cut or
    // kept at the target's size. Redoing growth from 10 to 12 needs slots 10 and 11 to exist
    // before they are filled. The chain's entries below are handled in the same way.
    a.Transactions.resize(std::max(step.Before.Slots, step.After.Slots));
    for (const ChangeStep::Slot& s : step.Slots) a.Transactions[s.slot] = forward ? s.after : s.before;
    a.Transactions.resize(heads.Slots);
    c.work.Records.resize(std::max(step.Before.Entries, step.After.Entries));
    for (const ChangeStep::Entry& e : step.Entries) c.work.Records[e.record] = forward ? e.after : e.before;
    c.work.Records.resize(heads.Entries);
    PutHeads(a, c.selection, c.work, c.password, heads);
    // Counts up for Undo as well and is not among the heads, so a restored state does not get its
    // old revision number back.
    ++a.Revision;
    Selection& selected = c.selection;
    // A selection that still fits is kept. With grant 3 selected, undoing its addition leaves two
    // grants and sets -1; with no grants left it is 0.
    if (a.GrantCount() == 0) selected.Grant = 0;
    else if (selected.Grant > a.GrantCount() || selected.Grant == 0) selected.Grant = -1;
    return {};
}

std::string ChangeName(int kind, int mode) {
    const char* what = mode == ModeNew      ? "Add"
                       : mode == ModeModify ? "Modify"
                       : mode == ModeDelete ? "Delete"
                                            : nullptr;
    const char* of = nullptr;
    switch (kind) {
        case TransKind::Tax: of = "Tax Information"; break;
        case TransKind::Broker: of = "Broker Information"; break;
        case TransKind::Split: of = "Stock Split"; break;
        case TransKind::Price: of = "Recorded Price"; break;
        case TransKind::Exercise: of = "Exercise"; break;
        case TransKind::Grant: of = "Grant"; break;
        default: break;
    }
    // Both parts must be known. With an empty name the step can still be undone, and UndoText
    // shows plain "Undo".
    return what && of ? std::string(what) + " " + of : std::string();
}

// ---- On a session ---------------------------------------------------------------------

ChangeScope::ChangeScope(Session& session, std::string name) : session_(session) {
    session.history.Begin(session.account, session.selection, session.work, session.password, std::move(name));
}

ChangeScope::~ChangeScope() {
    try {
        // End allocates and may throw, and an exception leaving a destructor would end the
        // program, so it is caught here.
        session_.history.End(session_.account, session_.selection, session_.work, session_.password);
    } catch (...) {
        // Out of memory while the step was kept: no step can be trusted now.
        session_.history.Clear();
        session_.work.Journal = WorkJournal();
    }
    // Only the outermost scope refreshes the display, once its step is kept or dropped.
    if (!session_.history.InStep()) session_.view().ShowUndoState();
}

std::string UndoText(const Session& session) {
    const std::string name = session.history.UndoName();
    return name.empty() ? "Undo" : "Undo " + name;
}

std::string RedoText(const Session& session) {
    const std::string name = session.history.RedoName();
    return name.empty() ? "Redo" : "Redo " + name;
}

namespace {

bool Step(Session& session, bool forward) {
    ChangeHistory& h = session.history;
    // Leaves before Tell is reached, so asking with no step to take is not reported as a file
    // failure.
    if (forward ? !h.CanRedo() : !h.CanUndo()) return false;
    SessionFiles files(session);
    const bool done = files.Tell(forward ? h.Redo(files.context()) : h.Undo(files.context()));
    if (done) session.view().ShowStatus(2);
    // Refreshed after a failure too, since the history may have been emptied on the way.
    session.view().ShowUndoState();
    return done;
}

}  // namespace

bool UndoChange(Session& session) { return Step(session, false); }
bool RedoChange(Session& session) { return Step(session, true); }

}  // namespace vestora
