// What the six transaction windows share: their modes, the numbered button
// set and its arrangement per mode, the choice of the transaction to modify or
// delete, stepping to the next or previous transaction, and the browse walk.
// The windows lay the buttons out and show themselves; every decision is here.
#pragma once

#include "model/account.h"
#include "model/messages.h"
#include "model/values.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

class Session;

enum FormModeValue : int {
    ModeNew = 0,
    ModeModify = 1,
    ModeDelete = 2,
    ModeView = 3,
    ModeSelect = 4,
    ModeAdjust = 5,
};

// The buttons of the set, by index.
namespace FormButton {
inline constexpr int Add = 0;
inline constexpr int Cancel = 1;
inline constexpr int Help = 2;
inline constexpr int Delete = 3;
inline constexpr int Accept = 4;
inline constexpr int Next = 5;
inline constexpr int Prev = 6;
inline constexpr int Exit = 7;
inline constexpr int Automod = 8;
inline constexpr int Count = 9;
}  // namespace FormButton

// The state the transaction windows and their callers share.
struct TransactionFormState {
    bool FormEditable = true;
    bool FormCancelled = false;
    bool BrowseExited = false;
    int DefaultButton = FormButton::Add;
    // What the re-check of later exercises accounts for: 0 a split deleted,
    // 1 a split modified, 2 a split added, 3 anything else.
    int ChangeKind = 3;
    DateSerial ChangedSplitDate = 0;
    float SavedSplitBefore = 0;
    float SavedSplitAfter = 0;
    std::int32_t AdjustVested = 0;
    // Split factors per grant (index 1 to the grant count) for the exercise
    // being adjusted, gathered by the re-check for Automod.
    std::vector<float> QtyAdjust, PriceAdjust;
    // While browsing: the kinds (bit 1 << kind) that have a window to show;
    // stepping in ModeView passes over records of the others.
    unsigned BrowsableKinds = 0x7E;
};

// One button as a mode arranges it: its caption and its row in the window's
// button column (rows may be left empty, as the arrangement keeps a button
// where it stood). Buttons not listed are hidden and disabled.
struct ArrangedButton {
    int index = 0;
    std::string caption;
    int row = 0;

    friend bool operator==(const ArrangedButton&, const ArrangedButton&) = default;
};

struct ButtonArrangement {
    std::vector<ArrangedButton> shown;  // in tab order, which is also row order
    int defaultButton = FormButton::Add;
};

// The arrangement of the button set for a mode. addCaption is the window's own
// caption of button 0 ("&Add", "&Add All", "R&ecord").
ButtonArrangement ArrangeButtons(int mode, const std::string& addCaption);

// The notice a read-only window gives for a typed key, which it then drops
// (message 36, a warning).
void ShowReadOnlyNotice(Session& session);

// View Tax Info and View Broker Info (kind Tax or Broker), whose window opens
// in ModeSelect: the records in force at the selected date become the account's,
// whatever the figures last used. True when a record of kind is in force, to
// be shown; otherwise message 11 (tax) or 12 (broker) has been shown.
bool OpenInForceView(Session& session, int kind);

// What a transaction window shows or changes: a slot of the account, and the
// work-file record (for a recorded price, the record alone: its slot is 0).
struct FoundTransaction {
    std::int16_t slot = 0;
    std::int32_t record = 0;

    bool found() const { return record != 0; }
    friend bool operator==(const FoundTransaction&, const FoundTransaction&) = default;
};

// The transaction of a kind to modify or delete: the current transaction when
// it has the kind, else the latest of the kind on or before the selected date, else
// the first after it. None shows the kind's message (a warning) and gives
// nothing. CurrentTrans is left as it was; the caller makes the answer current.
FoundTransaction FindTransOfKind(Session& session, int kind);

// Next and Prev: the neighbouring record of any kind (TransKind::Any), the
// next or previous recorded price (kind 4), or the first transaction of the
// kind dated after (the last dated before) the current transaction's date.
// A record found becomes the current work-file record and, unless it is a
// recorded price, its slot CurrentTrans; true is returned. Otherwise message
// 32 or 33 (information) is shown and nothing moves. mode is the window's:
// in ModeView any kind steps over the records that have no window.
bool NextOfKind(Session& session, int kind, int mode);
bool PrevOfKind(Session& session, int kind, int mode);

// A box read into the field it stores: convert() stores the value; one that
// does not fit its field gets the overflow report, and false.
template <typename Convert>
bool Fits(Session& session, Convert convert) {
    try {
        convert();
        return true;
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
        return false;
    }
}

// A box's text as a stored text, without trailing blanks; a character that
// Windows-1252 cannot hold gets the report "The <what> holds a character
// that cannot be stored.", and nothing.
std::optional<FixedText> StoredTextOf(Session& session, std::string_view text, const std::string& what);

// The record operations that the kinds' Add, Accept and Delete share, after
// their checks. Add: the checked fields become a new record; its slot, or 0
// when the account or the work file refused (already reported).
std::int16_t AddCheckedFields(Session& session, const TransactionFields& fields);
// Accept: the checked fields replace the record at slot, keep(stored, fields)
// first putting back each stored value whose box still shows it.
bool AcceptCheckedFields(Session& session, std::int16_t slot, TransactionFields& fields,
                         const std::function<void(const TransactionFields& stored, TransactionFields& fields)>& keep);
// Delete of a kind that has a record in force (tax, broker): afterwards
// inForce is the latest record of the kind dated on or before the selected date
// (0 when none).
bool DeleteInForce(Session& session, std::int16_t slot, int kind, std::int16_t& inForce);

// The browse walk from the first record of the date chain; show(kind, mode)
// shows the window of the current record's kind modally in mode (ModeView) (its Next and Prev move
// the current record, its Exit sets BrowseExited). Records of a kind that has
// no window (hasWindow false) are passed over. The walk ends at Exit, or at
// once when no record has a window; CurRecordNo and CurrentTrans are then
// put back as they were. startRecord, when not 0, is where the walk begins (a
// point clicked on the graph) instead of the first record.
void BrowseTransactions(Session& session, const std::function<bool(int kind)>& hasWindow,
                        const std::function<void(int kind, int mode)>& show, std::int32_t startRecord = 0);

}  // namespace vestora
