// The session's history of changes to the open account, for Undo and Redo.
//
// A change is what one command of the windows does to the account: an add,
// a change or a delete of a record with the re-check's adjustments that
// follow it, or a password change. Each is kept as a step: the writes the
// work file took (the bytes before and after each), the slots of the
// in-memory account and the entries of the work file's chain that differ,
// and the lists' heads and counters before and after. Undo writes the old
// bytes back and puts the old state in place; Redo does the reverse. The
// selected date, the price and the growth are not part of the account's
// records and stay as they are.
//
// The history lives as long as the open account: opening, a new account and
// closing clear it. Undoing or redoing to the state of the last save makes
// the account unchanged again.
#pragma once

#include "model/account.h"
#include "model/selection.h"
#include "storage/file_failure.h"
#include "storage/work_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vestora {

class Session;

// What one step held that the record lists and the chain do not.
struct AccountHeads {
    GrantIndexTable GrantIndex;
    std::int16_t SlotsAllocated = 0, FreeTrans = 0, FirstTrans = 0, LastTrans = 0, CurrentTrans = 0,
                 CurrentGrant = 0;
    std::int32_t TransCount = 0;
    bool HasGrants = false;  // the selection's flag, which follows the grants
    std::size_t Slots = 0;
    std::int32_t FirstRecord = 0, LastRecord = 0, CurRecordNo = 0, HighRecord = 0, FreeRecordHead = 0,
                 PriceRecords = 0;
    std::size_t Entries = 0;
    bool HasPassword = false;
};

struct ChangeStep {
    std::string Name;  // "Add Exercise"
    std::vector<JournalWrite> Writes;
    struct Slot {
        std::size_t slot = 0;
        Transaction before, after;  // a slot beyond the other side's count is blank there
    };
    struct Entry {
        std::size_t record = 0;
        WorkRecordEntry before, after;
    };
    std::vector<Slot> Slots;
    std::vector<Entry> Entries;
    AccountHeads Before, After;
};

class ChangeHistory {
public:
    // The most steps kept; the oldest goes first.
    static constexpr std::size_t kMostSteps = 200;

    // Starts a step named name: the state as it stands is kept aside and the
    // work file's writes are recorded until End. A step begun inside another
    // is part of it.
    void Begin(const Account& account, const Selection& selection, WorkFileState& work,
               const PasswordState& password, std::string name);
    // Ends the step: when anything differs from its start it becomes the
    // step to undo (the steps that were undone are gone), else it is dropped.
    // True when a step was kept.
    bool End(Account& account, const Selection& selection, WorkFileState& work, const PasswordState& password);
    bool InStep() const { return depth_ > 0; }

    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < steps_.size(); }
    // The name of the step Undo or Redo would take; empty when none.
    std::string UndoName() const { return CanUndo() ? steps_[position_ - 1].Name : std::string(); }
    std::string RedoName() const { return CanRedo() ? steps_[position_].Name : std::string(); }

    // The state of the account as it stands is the one saved.
    void MarkSaved();
    // Forgets every step (an account opened, a new one, the account closed).
    void Clear();

    // Undoes or redoes one step: the work file first, written through the
    // file steps (a failure puts back what was written and leaves everything
    // as it was), then the account, the chain and the password state.
    // AccountChanged is false exactly when the state is the saved one. A
    // failure with nothing changed when there is no step.
    FileResult Undo(FileContext& c);
    FileResult Redo(FileContext& c);

    std::size_t Steps() const { return steps_.size(); }
    std::size_t Position() const { return position_; }

private:
    FileResult Apply(FileContext& c, const ChangeStep& step, bool forward);
    // Forgets the steps when the work file changed outside them.
    void Check(WorkFileState& work);

    std::vector<ChangeStep> steps_;
    std::size_t position_ = 0;  // the steps before it are done
    // The position of the saved state; none once that state cannot come back.
    std::optional<std::size_t> saved_ = 0;

    int depth_ = 0;
    std::string name_;
    Account before_;
    std::vector<WorkRecordEntry> entriesBefore_;
    AccountHeads headsBefore_;
};

// The name of a step of a transaction window: "Add", "Modify" or "Delete"
// for mode ModeNew, ModeModify or ModeDelete, and the kind: "Add Exercise",
// "Delete Stock Split". Empty for another mode or kind.
std::string ChangeName(int kind, int mode);

// ---- On a session: the commands of the windows ------------------------------------

// While it lives, what is done to the session's account is one step named
// name (Begin and End), also when the command ends by an exception.
class ChangeScope {
public:
    ChangeScope(Session& session, std::string name);
    ~ChangeScope();
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    Session& session_;
};

// "Undo Add Exercise" and "Redo Add Exercise", or "Undo" and "Redo" alone
// when there is nothing to undo or redo.
std::string UndoText(const Session& session);
std::string RedoText(const Session& session);

// Undo and Redo with the disk-error box, then the main window refreshed.
// False when there was nothing to do or the work file failed (shown by then).
bool UndoChange(Session& session);
bool RedoChange(Session& session);

}  // namespace vestora
