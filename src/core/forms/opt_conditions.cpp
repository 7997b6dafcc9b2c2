#include "forms/opt_conditions.h"

#include "calc/calc_support.h"
#include "forms/record_texts.h"
#include "forms/transaction_window.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"

namespace vestora {

namespace {

bool Blank(std::string_view text) { return TrimRight(TrimLeft(text)).empty(); }

// Message 2 ("This field requires a value: ") with the box's name.
GrantCheck Requires(Session& session, GrantBox box, const char* name,
                    GrantEnter how = GrantEnter::SelectText) {
    ShowMessage(session.prompt(), 2, Style::Exclamation, name);
    GrantCheck c;
    c.failing = box;
    c.how = how;
    return c;
}

// Shows nothing itself, so whatever the person is to read has to be shown before this is returned.
GrantCheck Refused(GrantBox box, GrantEnter how = GrantEnter::SelectText) {
    GrantCheck c;
    c.failing = box;
    c.how = how;
    return c;
}

// The three checks of a percentage box on Add and Accept; nullopt when it
// passes.
std::optional<GrantCheck> CheckPercent(Session& session, GrantBox box, std::string_view text, const char* name) {
    if (text.empty()) return Requires(session, box, name);
    const double value = LeadingNumber(text);
    const std::string suffix = std::string("\r") + name;
    if (value > 100) {
        ShowMessage(session.prompt(), 1, Style::Exclamation, suffix);
        return Refused(box);
    }
    if (value < 1 && ShowMessage(session.prompt(), 5, Style::Exclamation + Style::YesNo, suffix) != Answer::Yes)
        return Refused(box);
    return std::nullopt;
}

// Empty: message 2 with the caret at the start; 0: message 39, since a
// period of 0 would make every figure of the account fail.
std::optional<GrantCheck> CheckPeriod(Session& session, std::string_view text, const char* name) {
    if (text.empty()) return Requires(session, GrantBox::VestSchedPeriod, name, GrantEnter::CaretToStart);
    if (LeadingNumber(text) == 0) {
        // The grant window's box is "month(s)"; the task window's prompt
        // follows on a line of its own, as its percentage refusals do.
        const bool grantWindow = std::string_view(name) == GrantBoxName(GrantBox::VestSchedPeriod);
        ShowMessage(session.prompt(), 39, Style::Exclamation, grantWindow ? std::string(" month(s)") : "\r" + std::string(name));
        return Refused(GrantBox::VestSchedPeriod);
    }
    return std::nullopt;
}

// The parsed date reaches the caller's field only on success. On a failure the parse result
// travels with the refusal, so that the window can select the part of the date that is wrong.
std::optional<GrantCheck> CheckDate(Session& session, GrantBox box, std::string_view text, DateSerial& date) {
    DateParseResult selection;
    const std::optional<DateSerial> parsed = ParseDate(session, text, &selection);
    if (!selection.ok()) {
        GrantCheck c = Refused(box, GrantEnter::SelectDatePart);
        c.dateSelection = selection;
        return c;
    }
    date = *parsed;
    return std::nullopt;
}

}  // namespace

// The reference points into this object and is valid only as long as it lives.
const std::string& GrantTexts::Of(GrantBox box) const {
    switch (box) {
        case GrantBox::Description: return Description;
        case GrantBox::DateGranted: return DateGranted;
        case GrantBox::DropDead: return DropDead;
        case GrantBox::NumOpt: return NumOpt;
        case GrantBox::OptPrice: return OptPrice;
        case GrantBox::InitVestWait: return InitVestWait;
        case GrantBox::InitVestPercent: return InitVestPercent;
        case GrantBox::VestSchedPercent: return VestSchedPercent;
        case GrantBox::VestSchedPeriod: break;
    }
    return VestSchedPeriod;
}

// Only the grant date is proposed. The other texts start empty, and an empty description, number
// or percentage is refused until it is filled in.
GrantTexts NewGrantTexts(DateSerial today) {
    GrantTexts t;
    t.DateGranted = FormatDateNoZeros(today);
    return t;
}

GrantTexts GrantTextsOf(const TransactionFields& grant) {
    GrantTexts t;
    t.Description = grant.Description.Shown();
    t.DateGranted = FormatDate(grant.GrantDate);
    t.DropDead = FormatDate(grant.FinalExerciseDate);
    t.NumOpt = std::to_string(grant.Quantity);
    t.OptPrice = FormatStoredAmount(grant.OptionPrice);
    t.InitVestWait = PlainNumber(grant.InitialWait);
    t.InitVestPercent = RateText(grant.InitialPercent);
    t.VestSchedPercent = RateText(grant.VestingRate);
    t.VestSchedPeriod = PlainNumber(grant.VestingPeriod);
    return t;
}

GrantEnter GrantPercentEnter(Session& session, std::string_view text) {
    const double value = LeadingNumber(text);
    if (value > 100) {
        ShowMessage(session.prompt(), 1, Style::Exclamation);
        return GrantEnter::SelectText;
    }
    if (value < 1 && ShowMessage(session.prompt(), 5, Style::Exclamation + Style::YesNo) != Answer::Yes)
        return GrantEnter::SelectText;
    return GrantEnter::MoveOn;
}

GrantEnter GrantPeriodEnter(Session& session, std::string_view text) {
    // CheckPeriod has already shown its message; only the way back into the box is passed on.
    const std::optional<GrantCheck> refused = CheckPeriod(session, text, GrantBoxName(GrantBox::VestSchedPeriod));
    return refused ? refused->how : GrantEnter::MoveOn;
}

const char* GrantBoxName(GrantBox box) {
    switch (box) {
        case GrantBox::Description: return "Description";
        case GrantBox::NumOpt: return "Number of options";
        case GrantBox::OptPrice: return "Price of options";
        case GrantBox::InitVestWait: return "Initial vesting wait";
        case GrantBox::InitVestPercent: return "Initial percentage vested";
        case GrantBox::VestSchedPercent: return "Vesting schedule -- percent";
        case GrantBox::VestSchedPeriod: return "month(s)";
        // The date boxes have no name because their checks never put one into a message.
        case GrantBox::DateGranted:
        case GrantBox::DropDead: break;
    }
    return "";
}

std::optional<GrantCheck> CheckGrantBox(Session& session, GrantBox box, std::string_view text, const std::string& name,
                                        TransactionFields& f) {
    switch (box) {
        case GrantBox::Description:
            if (Blank(text)) return Requires(session, box, name.c_str());
            return std::nullopt;
        case GrantBox::DateGranted: return CheckDate(session, box, text, f.GrantDate);
        case GrantBox::DropDead:
            if (auto refused = CheckDate(session, box, text, f.FinalExerciseDate)) return refused;
            if (!(f.FinalExerciseDate > f.GrantDate)) {
                ShowMessage(session.prompt(), 37, Style::Exclamation);
                return Refused(box);
            }
            return std::nullopt;
        case GrantBox::NumOpt:
        case GrantBox::OptPrice:
        case GrantBox::InitVestWait:
            if (text.empty()) return Requires(session, box, name.c_str());
            return std::nullopt;
        case GrantBox::InitVestPercent:
        case GrantBox::VestSchedPercent: return CheckPercent(session, box, text, name.c_str());
        case GrantBox::VestSchedPeriod: return CheckPeriod(session, text, name.c_str());
    }
    return std::nullopt;
}

bool StoreGrantBox(Session& session, GrantBox box, std::string_view text, TransactionFields& f) {
    switch (box) {
        case GrantBox::Description: {
            const std::optional<FixedText> stored = StoredTextOf(session, text, "description");
            if (!stored) return false;
            f.Description = *stored;
            return true;
        }
        case GrantBox::DateGranted:
            f.TransDate = f.GrantDate;
            return true;
        case GrantBox::DropDead: return true;
        case GrantBox::NumOpt: return Fits(session, [&] { f.Quantity = ToLong(LeadingNumber(text)); });
        case GrantBox::OptPrice:
            return Fits(session, [&] { f.OptionPrice = Currency::FromDouble(LeadingNumber(text)); });
        case GrantBox::InitVestWait: return Fits(session, [&] { f.InitialWait = calc::ToSingle(LeadingNumber(text)); });
        case GrantBox::InitVestPercent:
            return Fits(session, [&] { f.InitialPercent = calc::ToSingle(LeadingNumber(text) / 100); });
        case GrantBox::VestSchedPercent:
            return Fits(session, [&] { f.VestingRate = calc::ToSingle(LeadingNumber(text) / 100); });
        case GrantBox::VestSchedPeriod: return Fits(session, [&] { f.VestingPeriod = calc::ToSingle(LeadingNumber(text)); });
    }
    return true;
}

// A refusal returns a GrantCheck of its own, so half-filled fields never reach the caller; ok is
// set only after both loops have finished.
GrantCheck ValidateGrantFields(Session& session, const GrantTexts& texts) {
    GrantCheck ok;
    TransactionFields& f = ok.fields;
    // All boxes are checked before any value is converted, so a missing entry in a late box is
    // reported before an overflow in an early one.
    for (GrantBox box : kGrantBoxes)
        if (auto refused = CheckGrantBox(session, box, texts.Of(box), GrantBoxName(box), f)) return *refused;
    // The values as stored; one that does not fit is refused at its box.
    f.Kind = TransKind::Grant;
    for (GrantBox box : kGrantBoxes)
        if (!StoreGrantBox(session, box, texts.Of(box), f)) return Refused(box);
    ok.ok = true;
    return ok;
}

std::int16_t GrantAdd(Session& session, const GrantTexts& texts, GrantCheck& check) {
    check = ValidateGrantFields(session, texts);
    return check.ok ? AddCheckedFields(session, check.fields) : 0;
}

bool GrantAccept(Session& session, std::int16_t slot, const GrantTexts& texts, GrantCheck& check) {
    check = ValidateGrantFields(session, texts);
    if (!check.ok) return false;
    return AcceptCheckedFields(session, slot, check.fields, [&](const TransactionFields& stored, TransactionFields& f) {
        const GrantTexts shown = GrantTextsOf(stored);
        KeepIfUnchanged(texts.NumOpt, shown.NumOpt, stored.Quantity, f.Quantity);
        KeepIfUnchanged(texts.OptPrice, shown.OptPrice, stored.OptionPrice, f.OptionPrice);
        KeepIfUnchanged(texts.InitVestWait, shown.InitVestWait, stored.InitialWait, f.InitialWait);
        KeepIfUnchanged(texts.InitVestPercent, shown.InitVestPercent, stored.InitialPercent, f.InitialPercent);
        KeepIfUnchanged(texts.VestSchedPercent, shown.VestSchedPercent, stored.VestingRate, f.VestingRate);
        KeepIfUnchanged(texts.VestSchedPeriod, shown.VestSchedPeriod, stored.VestingPeriod, f.VestingPeriod);
    });
}

bool GrantDelete(Session& session, std::int16_t slot) {
    if (const Transaction* grant = calc::SlotRecord(session.account, slot); grant && grant->NextInGrant != 0) {
        ShowMessage(session.prompt(), 13, Style::Exclamation);
        return false;
    }
    return DeleteGrant(session, slot);
}

}  // namespace vestora
