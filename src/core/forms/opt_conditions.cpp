#include "forms/opt_conditions.h"

#include "forms/record_texts.h"
#include "model/text_encoding.h"
#include "session.h"
#include "storage/account_file.h"

#include <cmath>
#include <functional>
#include <limits>

namespace vestora {

namespace {

bool Blank(std::string_view text) { return TrimRight(TrimLeft(text)).empty(); }

// Message 2 ("This field requires a value: ") with the box's name.
GrantCheck Requires(Session& session, GrantBox box, const char* name,
                    GrantEnter how = GrantEnter::SelectText) {
    ShowMessage(session, 2, Style::Exclamation, name);
    GrantCheck c;
    c.failing = box;
    c.how = how;
    return c;
}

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
        ShowMessage(session, 1, Style::Exclamation, suffix);
        return Refused(box);
    }
    if (value < 1 && ShowMessage(session, 5, Style::Exclamation + Style::YesNo, suffix) != Answer::Yes)
        return Refused(box);
    return std::nullopt;
}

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

// A value as the box stores it; the overflow report when it does not fit.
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

std::int32_t CountOf(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max()))
        ThrowOverflow();
    return static_cast<std::int32_t>(rounded);
}

float SingleOf(double value) {
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) ThrowOverflow();
    return static_cast<float>(value);
}

}  // namespace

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

GrantTexts NewGrantTexts(DateSerial today) {
    GrantTexts t;
    t.DateGranted = FormatDateNoZeros(today);
    return t;
}

GrantTexts GrantTextsOf(const TransactionFields& grant) {
    GrantTexts t;
    t.Description = TrimRight(Cp1252ToUtf8(grant.Description.Raw()));
    t.DateGranted = FormatDate(grant.GrantDate);
    t.DropDead = FormatDate(grant.FinalExerciseDate);
    t.NumOpt = std::to_string(grant.Quantity);
    t.OptPrice = FormatPrice(grant.OptionPrice);
    t.InitVestWait = PlainNumber(grant.InitialWait);
    t.InitVestPercent = RateText(grant.InitialPercent);
    t.VestSchedPercent = RateText(grant.VestingRate);
    t.VestSchedPeriod = PlainNumber(grant.VestingPeriod);
    return t;
}

GrantEnter GrantPercentEnter(Session& session, std::string_view text) {
    const double value = LeadingNumber(text);
    if (value > 100) {
        ShowMessage(session, 1, Style::Exclamation);
        return GrantEnter::SelectText;
    }
    if (value < 1 && ShowMessage(session, 5, Style::Exclamation + Style::YesNo) != Answer::Yes)
        return GrantEnter::SelectText;
    return GrantEnter::MoveOn;
}

GrantEnter GrantPeriodEnter(Session& session, std::string_view text) {
    if (text.empty()) {
        ShowMessage(session, 2, Style::Exclamation, "month(s)");
        return GrantEnter::CaretToStart;
    }
    if (LeadingNumber(text) == 0) {
        ShowMessage(session, 39, Style::Exclamation, " month(s)");
        return GrantEnter::SelectText;
    }
    return GrantEnter::MoveOn;
}

GrantCheck ValidateGrantFields(Session& session, const GrantTexts& texts) {
    if (Blank(texts.Description)) return Requires(session, GrantBox::Description, "Description");
    GrantCheck ok;
    TransactionFields& f = ok.fields;
    if (auto refused = CheckDate(session, GrantBox::DateGranted, texts.DateGranted, f.GrantDate)) return *refused;
    if (auto refused = CheckDate(session, GrantBox::DropDead, texts.DropDead, f.FinalExerciseDate)) return *refused;
    if (!(f.FinalExerciseDate > f.GrantDate)) {
        ShowMessage(session, 37, Style::Exclamation);
        return Refused(GrantBox::DropDead);
    }
    if (texts.NumOpt.empty()) return Requires(session, GrantBox::NumOpt, "Number of options");
    if (texts.OptPrice.empty()) return Requires(session, GrantBox::OptPrice, "Price of options");
    if (texts.InitVestWait.empty()) return Requires(session, GrantBox::InitVestWait, "Initial vesting wait");
    if (auto refused = CheckPercent(session, GrantBox::InitVestPercent, texts.InitVestPercent,
                                    "Initial percentage vested"))
        return *refused;
    if (auto refused = CheckPercent(session, GrantBox::VestSchedPercent, texts.VestSchedPercent,
                                    "Vesting schedule -- percent"))
        return *refused;
    if (texts.VestSchedPeriod.empty())
        return Requires(session, GrantBox::VestSchedPeriod, "month(s)", GrantEnter::CaretToStart);
    if (LeadingNumber(texts.VestSchedPeriod) == 0) {
        ShowMessage(session, 39, Style::Exclamation, " month(s)");
        return Refused(GrantBox::VestSchedPeriod);
    }

    // The values as stored; one that does not fit is refused at its box.
    const auto stored = Utf8ToCp1252(TrimRight(texts.Description));
    if (!stored) {
        FormErrorMessage(session, CalcError(CalcError::Kind::Other, "The description holds a character that cannot be stored."));
        return Refused(GrantBox::Description);
    }
    f.Kind = TransKind::Grant;
    f.TransDate = f.GrantDate;
    f.Description = *stored;
    struct Conversion {
        GrantBox box;
        std::function<void()> convert;
    };
    const Conversion conversions[] = {
        {GrantBox::NumOpt, [&] { f.Quantity = CountOf(LeadingNumber(texts.NumOpt)); }},
        {GrantBox::OptPrice, [&] { f.OptionPrice = Currency::FromDouble(LeadingNumber(texts.OptPrice)); }},
        {GrantBox::InitVestWait, [&] { f.InitialWait = SingleOf(LeadingNumber(texts.InitVestWait)); }},
        {GrantBox::InitVestPercent, [&] { f.InitialPercent = SingleOf(LeadingNumber(texts.InitVestPercent) / 100); }},
        {GrantBox::VestSchedPercent, [&] { f.VestingRate = SingleOf(LeadingNumber(texts.VestSchedPercent) / 100); }},
        {GrantBox::VestSchedPeriod, [&] { f.VestingPeriod = SingleOf(LeadingNumber(texts.VestSchedPeriod)); }},
    };
    for (const Conversion& c : conversions)
        if (!Fits(session, c.convert)) return Refused(c.box);
    ok.ok = true;
    return ok;
}

std::int16_t GrantAdd(Session& session, const GrantTexts& texts, GrantCheck& check) {
    check = ValidateGrantFields(session, texts);
    if (!check.ok) return 0;
    Transaction t;
    static_cast<TransactionFields&>(t) = check.fields;
    return AddTransaction(session, t);
}

bool GrantAccept(Session& session, std::int16_t slot, const GrantTexts& texts, GrantCheck& check) {
    check = ValidateGrantFields(session, texts);
    if (!check.ok) return false;
    return ModifyTransaction(session, slot, check.fields);
}

bool GrantDelete(Session& session, std::int16_t slot) {
    const Account& a = session.account;
    if (slot > 0 && slot < static_cast<int>(a.Transactions.size()) &&
        a.Transactions[static_cast<std::size_t>(slot)].NextInGrant != 0) {
        ShowMessage(session, 13, Style::Exclamation);
        return false;
    }
    return DeleteGrant(session, slot);
}

}  // namespace vestora
