/*
 * Checks the texts of a stock split, turns them into a before and an after number, and adds,
 * changes or deletes the split. Add and Accept go through ValidateSplitFields, whose SplitCheck
 * carries either the failing box or the finished fields. Once the account has changed, each
 * operation leaves the split's date in session.forms, and Accept and Delete also the kind of
 * change and the numbers, before the view shows the new status.
 */
#include "forms/stock_split.h"

#include "calc/calc_support.h"
#include "forms/transaction_window.h"
#include "model/messages.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"

namespace vestora {

namespace {

// Message 2 or 39 for a custom box, its name on the next line.
SplitCheck RefuseCustom(Session& session, int message, SplitBox box) {
    ShowMessage(session.prompt(), message, Style::Exclamation,
                box == SplitBox::OrgNum ? "\r(original number of shares)" : "\r(new number of shares)");
    SplitCheck c;
    c.failing = box;
    return c;
}

}  // namespace

SplitType SplitTypeOf(float before, float after) {
    // 2, 3 and 1.5 are exact in binary, so whole numbers in that ratio compare equal: 4 / 2 is 2,
    // while 5 / 2 = 2.5 is Other.
    const float ratio = after / before;
    if (ratio == 2.0f) return SplitType::TwoForOne;
    if (ratio == 3.0f) return SplitType::ThreeForOne;
    if (ratio == 1.5f) return SplitType::ThreeForTwo;
    return SplitType::Other;
}

std::optional<SplitNumbers> StandardSplitNumbers(SplitType type) {
    switch (type) {
        case SplitType::TwoForOne: return SplitNumbers{1, 2};
        case SplitType::ThreeForOne: return SplitNumbers{1, 3};
        case SplitType::ThreeForTwo: return SplitNumbers{2, 3};
        default: return std::nullopt;
    }
}

std::optional<SplitNumbers> StoredSplitNumbers(const TransactionFields& split) {
    // The range is tested before the cast, since converting a float too large for int is
    // undefined; a NaN fails v >= 1. 2.5 is truncated to 2 and fails the comparison.
    const auto whole = [](float v) { return v >= 1 && v <= 32767 && v == static_cast<float>(static_cast<int>(v)); };
    if (!whole(split.SplitBefore) || !whole(split.SplitAfter)) return std::nullopt;
    return SplitNumbers{static_cast<std::int16_t>(split.SplitBefore), static_cast<std::int16_t>(split.SplitAfter)};
}

SplitCheck ValidateSplitFields(Session& session, const SplitTexts& texts, std::optional<SplitNumbers> kept) {
    SplitCheck check;
    DateParseResult& selection = check.dateSelection;
    const std::optional<DateSerial> date = ParseDate(session, texts.SplitDate, &selection);
    if (!selection.ok()) {
        check.failing = SplitBox::SplitDate;
        return check;
    }
    if (texts.type == SplitType::None) {
        ShowMessage(session.prompt(), 2, Style::Exclamation, "SPLIT TYPE");
        check.failing = SplitBox::Type;
        return check;
    }
    SplitNumbers numbers;
    if (auto standard = StandardSplitNumbers(texts.type)) {
        // A stored 2 and 4 stay while the type is still 2 for 1; if the user switches to 3 for 1,
        // the ratio no longer matches and 1 and 3 are stored.
        const bool keep = kept && SplitTypeOf(kept->before, kept->after) == texts.type;
        numbers = keep ? *kept : *standard;
    } else {
        // Emptiness is tested before the text is read as a number, so an empty box is reported as
        // missing and not as 0.
        if (texts.OrgNum.empty()) return RefuseCustom(session, 2, SplitBox::OrgNum);
        if (LeadingNumber(texts.OrgNum) == 0) return RefuseCustom(session, 39, SplitBox::OrgNum);
        if (texts.NewNum.empty()) return RefuseCustom(session, 2, SplitBox::NewNum);
        if (LeadingNumber(texts.NewNum) == 0) return RefuseCustom(session, 39, SplitBox::NewNum);
        for (SplitBox box : {SplitBox::OrgNum, SplitBox::NewNum}) {
            const bool org = box == SplitBox::OrgNum;
            const std::string& text = org ? texts.OrgNum : texts.NewNum;
            if (!Fits(session, [&] { (org ? numbers.before : numbers.after) = ToInteger(LeadingNumber(text)); })) {
                check.failing = box;
                return check;
            }
        }
        // The tests for 0 above saw the unrounded numbers. 0.5 also becomes 0 here, as halves
        // round to even, while 1.5 becomes 2.
        if (numbers.before == 0 || numbers.after == 0)  // 0.4 rounds to 0
            return RefuseCustom(session, 39, numbers.before == 0 ? SplitBox::OrgNum : SplitBox::NewNum);
    }
    TransactionFields& f = check.fields;
    f.Kind = TransKind::Split;
    f.TransDate = *date;
    f.SplitBefore = numbers.before;
    f.SplitAfter = numbers.after;
    // Set last, so every earlier return leaves ok false.
    check.ok = true;
    return check;
}

std::int16_t SplitAdd(Session& session, const SplitTexts& texts, SplitCheck& check) {
    check = ValidateSplitFields(session, texts);
    if (!check.ok) return 0;
    const std::int16_t slot = AddCheckedFields(session, check.fields);
    // Here check.ok is still true: a result of 0 with ok set means that the checks passed but
    // nothing was added.
    if (slot == 0) return 0;
    session.forms.ChangedSplitDate = check.fields.TransDate;
    session.view().ShowStatus(1);
    return slot;
}

bool SplitAccept(Session& session, std::int16_t slot, const SplitTexts& texts, SplitCheck& check) {
    std::optional<SplitNumbers> own;
    // The stored numbers must be read before ModifyTransaction replaces the fields of this slot.
    if (const Transaction* record = calc::SlotRecord(session.account, slot)) own = StoredSplitNumbers(*record);
    check = ValidateSplitFields(session, texts, own);
    if (!check.ok || !ModifyTransaction(session, slot, check.fields)) return false;
    TransactionFormState& forms = session.forms;
    forms.ChangedSplitDate = check.fields.TransDate;
    forms.ChangeKind = 1;
    forms.SavedSplitBefore = check.fields.SplitBefore;
    forms.SavedSplitAfter = check.fields.SplitAfter;
    session.view().ShowStatus(1);
    return true;
}

bool SplitDelete(Session& session, std::int16_t slot) {
    const Transaction* record = calc::SlotRecord(session.account, slot);
    // Without a record there is nothing to note for the re-check, so the forms state keeps its
    // earlier values.
    if (!record) return DeleteTransaction(session, slot);
    // A copy, because the pointer into the account cannot be relied on after the deletion, and the
    // date and numbers are needed then.
    const Transaction split = *record;
    if (!DeleteTransaction(session, slot)) return false;
    TransactionFormState& forms = session.forms;
    forms.ChangedSplitDate = split.TransDate;
    forms.ChangeKind = 0;
    forms.SavedSplitBefore = split.SplitBefore;
    forms.SavedSplitAfter = split.SplitAfter;
    session.view().ShowStatus(1);
    return true;
}

}  // namespace vestora
