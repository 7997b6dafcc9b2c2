/*
 * Carries the decisions the transaction windows share: which buttons a mode shows, which record is
 * worked on, and how edits reach the account. Records are reached by number in the session's work
 * file, either along their next and previous links or by a search on date and kind; number 0
 * stands for none. CurRecordNo and CurrentTrans hold the position that stepping moves and the
 * browse walk restores. The browse walk and stepping in ModeView also share BrowsableKinds, which
 * must be set before either filters records.
 */
#include "forms/transaction_window.h"

#include "calc/calc_support.h"
#include "calc/returns.h"
#include "model/account.h"
#include "model/captions.h"
#include "model/messages.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"

namespace vestora {

namespace {

// Only Add takes its caption from the window; the others come from the caption table. An index
// outside the set gives an empty caption.
std::string ButtonCaption(int index, int mode, const std::string& addCaption) {
    switch (index) {
        case FormButton::Add: return addCaption;
        case FormButton::Cancel: return CaptionText(9);
        case FormButton::Help: return CaptionText(14);
        case FormButton::Delete: return CaptionText(10);
        case FormButton::Accept: return CaptionText(22);
        // Browsing gives Next no access key: Enter is its way.
        case FormButton::Next: return mode == ModeView ? "Next" : CaptionText(13);
        case FormButton::Prev: return CaptionText(12);
        case FormButton::Exit: return CaptionText(15);
        case FormButton::Automod: return CaptionText(16);
    }
    return {};
}

struct Place {
    int index;
    int row;
};

// Rows of the button column per mode. A button that takes another's place
// takes its row and its place in the tab order; Help moves down a row each
// time a mode puts a button where it stood.
std::vector<Place> PlacesFor(int mode) {
    using namespace FormButton;
    // The first place listed becomes the default button, so the order matters as well as the rows.
    // Select and Adjust leave row 1 empty. The default case serves ModeNew and any value not named
    // here.
    switch (mode) {
        case ModeModify: return {{Accept, 0}, {Cancel, 1}, {Next, 2}, {Prev, 3}, {Help, 4}};
        case ModeDelete: return {{Delete, 0}, {Cancel, 1}, {Next, 2}, {Prev, 3}, {Help, 4}};
        case ModeView: return {{Next, 0}, {Prev, 1}, {Exit, 2}, {Help, 3}};
        case ModeSelect: return {{Exit, 0}, {Help, 2}};
        case ModeAdjust: return {{Accept, 0}, {Automod, 2}, {Help, 3}};
        default: return {{Add, 0}, {Cancel, 1}, {Help, 2}};
    }
}

// Gives -1 for a kind without a message, TransKind::Any among them; FindTransOfKind then stays
// silent.
int KindMessage(int kind) {
    switch (kind) {
        case TransKind::Tax: return 11;
        case TransKind::Broker: return 12;
        case TransKind::Split: return 29;
        case TransKind::Price: return 30;
        case TransKind::Exercise: return 28;
        case TransKind::Grant: return 21;
    }
    return -1;
}

bool Browsable(const Session& session, int kind) {
    // The range test comes first because shifting by a negative count or by 32 or more is
    // undefined for a 32-bit unsigned. Kind 1 tests the bit of value 2.
    return kind >= 0 && kind < 32 && (session.forms.BrowsableKinds & (1u << kind)) != 0;
}

const WorkRecordEntry* EntryOf(const Session& session, std::int32_t r) {
    // Number 0 and numbers past the end give null, which is how a walk notices the end of the
    // chain. The pointer is into Records and does not outlive a change of that vector's size.
    if (r <= 0 || r >= static_cast<std::int32_t>(session.work.Records.size())) return nullptr;
    return &session.work.Records[r];
}

// From record r one link at a time in a direction, the first record that
// matches; a walk never takes more steps than there are records.
template <typename Match>
std::int32_t Walk(const Session& session, std::int32_t r, bool forward, Match match) {
    // The starting record itself is not matched, only those after it. The step limit ends the walk
    // even if the links form a ring.
    std::size_t steps = session.work.Records.size();
    for (const WorkRecordEntry* e = EntryOf(session, r); e && steps-- > 0; e = EntryOf(session, r)) {
        r = forward ? e->NextRecord : e->PrevRecord;
        const WorkRecordEntry* next = EntryOf(session, r);
        if (!next) return 0;
        if (match(*next)) return r;
    }
    return 0;
}

bool StepOfKind(Session& session, int kind, int mode, bool forward) {
    const std::int32_t from = session.work.CurRecordNo;
    std::int32_t found = 0;
    if (kind == TransKind::Any) {
        // In ModeView the walk passes over records that have no window.
        found = Walk(session, from, forward, [&](const WorkRecordEntry& e) {
            return mode != ModeView || Browsable(session, e.Kind);
        });
    } else if (kind == TransKind::Price) {
        found = Walk(session, from, forward, [](const WorkRecordEntry& e) { return e.Kind == TransKind::Price; });
    } else {
        const Account& a = session.account;
        const Transaction* current = calc::SlotRecord(a, a.CurrentTrans);
        // The remaining kinds are found by date rather than by link, so the start is the date of
        // CurrentTrans, not CurRecordNo. Without a current transaction the selected date serves.
        const DateSerial date = current ? current->TransDate : session.selection.Date;
        found = (forward ? FindFirstStoredAfter(session.work, date, kind) : FindLastStoredBefore(session.work, date, kind))
                    .RecordNo;
    }
    const WorkRecordEntry* e = EntryOf(session, found);
    // Nothing has been written to the session up to here, so a failed step leaves the position
    // alone.
    if (!e) {
        ShowMessage(session.prompt(), forward ? 32 : 33, Style::Information);
        return false;
    }
    session.work.CurRecordNo = found;
    // A recorded price has no slot in the account, so CurrentTrans stays on the last transaction
    // that had one.
    if (e->Kind != TransKind::Price) session.account.CurrentTrans = e->Slot;
    return true;
}

}  // namespace

ButtonArrangement ArrangeButtons(int mode, const std::string& addCaption) {
    ButtonArrangement arrangement;
    for (const Place& p : PlacesFor(mode))
        arrangement.shown.push_back({p.index, ButtonCaption(p.index, mode, addCaption), p.row});
    // front() needs a list that is not empty; PlacesFor gives at least two places for every mode.
    arrangement.defaultButton = arrangement.shown.front().index;
    return arrangement;
}

void ShowReadOnlyNotice(Session& session) { ShowMessage(session.prompt(), 36, Style::Exclamation); }

FoundTransaction FindTransOfKind(Session& session, int kind) {
    const Account& a = session.account;
    const Transaction* current = calc::SlotRecord(a, a.CurrentTrans);
    // A price skips this shortcut because CurrentTrans refers to an account slot, which prices do
    // not have. For the other kinds it keeps the user's current transaction ahead of the selected
    // date.
    if (kind != TransKind::Price && current && current->Kind == kind) return {a.CurrentTrans, current->RecordNo};
    StoredFind found = FindLatestStored(session.work, session.selection.Date, kind);
    if (found.RecordNo == 0) found = FindFirstStoredAfter(session.work, session.selection.Date, kind);
    if (found.RecordNo == 0) {
        if (const int message = KindMessage(kind); message >= 0) ShowMessage(session.prompt(), message, Style::Exclamation);
        return {};
    }
    return {kind == TransKind::Price ? std::int16_t{0} : found.Slot, found.RecordNo};
}

bool NextOfKind(Session& session, int kind, int mode) { return StepOfKind(session, kind, mode, true); }
bool PrevOfKind(Session& session, int kind, int mode) { return StepOfKind(session, kind, mode, false); }

void BrowseTransactions(Session& session, const std::function<bool(int kind)>& hasWindow,
                        const std::function<void(int kind, int mode)>& show, std::int32_t startRecord) {
    TransactionFormState& forms = session.forms;
    const std::int32_t savedRecord = session.work.CurRecordNo;
    const std::int16_t savedTrans = session.account.CurrentTrans;
    const unsigned savedKinds = forms.BrowsableKinds;
    // The mask is built afresh from hasWindow before anything is filtered: windows for kinds 1 and
    // 3 alone give 2 + 8 = 10.
    forms.BrowsableKinds = 0;
    for (int kind = TransKind::Tax; kind <= TransKind::Grant; ++kind)
        if (hasWindow(kind)) forms.BrowsableKinds |= 1u << kind;
    // An Exit left over from an earlier walk would otherwise end this one before its first window.
    forms.BrowseExited = false;

    // A startRecord that is 0 or out of range falls back to the first record of the chain.
    std::int32_t r = EntryOf(session, startRecord) ? startRecord : session.work.FirstRecord;
    const WorkRecordEntry* e = EntryOf(session, r);
    if (e && !Browsable(session, e->Kind)) {
        session.work.CurRecordNo = r;
        // The search goes forward only, so records before the starting one are not considered.
        // When it finds none, r is 0, e becomes null and no window is shown.
        r = Walk(session, r, true, [&](const WorkRecordEntry& x) { return Browsable(session, x.Kind); });
        e = EntryOf(session, r);
    }
    if (e) {
        session.work.CurRecordNo = r;
        if (e->Kind != TransKind::Price) session.account.CurrentTrans = e->Slot;
        // Each pass shows the window of the record that Next or Prev made
        // current, or the same one again when the window was closed otherwise.
        while (!forms.BrowseExited) {
            // Looked up again on each pass, since Next and Prev inside show change CurRecordNo.
            const WorkRecordEntry* shown = EntryOf(session, session.work.CurRecordNo);
            if (!shown || !Browsable(session, shown->Kind)) break;
            show(shown->Kind, ModeView);
        }
    }
    // BrowseExited is not among the restored values and still tells the caller how the walk ended.
    session.work.CurRecordNo = savedRecord;
    session.account.CurrentTrans = savedTrans;
    forms.BrowsableKinds = savedKinds;
}

bool OpenInForceView(Session& session, int kind) {
    Account& a = session.account;
    session.forms.FormCancelled = false;
    // The rates are applied before the slots are read, so that the answer belongs to the selected
    // date and not to an earlier calculation. Any kind other than Tax is treated as broker.
    ApplyRatesInForce(a, SelectRatesAt(a, session.selection.Date));
    const std::int16_t slot = kind == TransKind::Tax ? a.CurTaxTrans : a.CurBrokerTrans;
    if (slot != 0) return true;
    ShowMessage(session.prompt(), kind == TransKind::Tax ? 11 : 12, Style::Exclamation);
    return false;
}

std::optional<FixedText> StoredTextOf(Session& session, std::string_view text, const std::string& what) {
    std::optional<FixedText> stored = FixedText::FromShown(TrimRight(text));
    if (!stored)
        FormErrorMessage(session,
                         CalcError(CalcError::Kind::Other, "The " + what + " holds a character that cannot be stored."));
    return stored;
}

std::int16_t AddCheckedFields(Session& session, const TransactionFields& fields) {
    Transaction t;
    // Only the TransactionFields part is assigned; the other members of the new Transaction keep
    // their defaults.
    static_cast<TransactionFields&>(t) = fields;
    return AddTransaction(session, t);
}

bool AcceptCheckedFields(Session& session, std::int16_t slot, TransactionFields& fields,
                         const std::function<void(const TransactionFields& stored, TransactionFields& fields)>& keep) {
    // keep has to run before ModifyTransaction, while the old values are still there to be put
    // back. With no record at slot it is skipped, and ModifyTransaction decides the result.
    if (const Transaction* stored = calc::SlotRecord(session.account, slot)) keep(*stored, fields);
    return ModifyTransaction(session, slot, fields);
}

bool DeleteInForce(Session& session, std::int16_t slot, int kind, std::int16_t& inForce) {
    if (!DeleteTransaction(session, slot)) return false;
    // Searched after the deletion, so the deleted record cannot be found again. A refused deletion
    // leaves inForce untouched.
    inForce = FindLatestStored(session.work, session.selection.Date, kind).Slot;
    return true;
}

}  // namespace vestora
