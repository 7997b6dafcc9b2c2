/*
 * Converts between the broker window's texts and a stored broker record, and carries out the
 * window's Add, Accept and Delete. Add and Accept both go through ValidateBrokerFields first, and
 * only a result with ok set passes its fields on to the helpers that change the account. Nothing
 * is kept here between calls: the caller owns the texts and the BrokerCheck, which also tells it
 * the box to select after a refusal.
 */
#include "forms/brkr_info.h"

#include "calc/calc_support.h"
#include "forms/record_texts.h"
#include "forms/transaction_window.h"
#include "model/messages.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"

namespace vestora {

BrokerTexts BrokerTextsOf(const TransactionFields& record) {
    BrokerTexts t;
    t.BrEventDate = FormatDate(record.TransDate);
    t.BrokerName = record.BrokerName.Shown();
    t.BrFlatRate = PlainNumber(record.BrokerFlat);
    t.BrComm = PlainNumber(record.BrokerPerShare);
    return t;
}

// Boxes are converted in window order and the first failure ends the work, so after a refusal
// check.fields is only partly filled and must not be stored.
BrokerCheck ValidateBrokerFields(Session& session, const BrokerTexts& texts) {
    BrokerCheck check;
    DateParseResult& selection = check.dateSelection;
    const std::optional<DateSerial> date = ParseDate(session, texts.BrEventDate, &selection);
    if (!selection.ok()) {
        check.failing = BrokerBox::BrEventDate;
        return check;
    }
    TransactionFields& f = check.fields;
    f.Kind = TransKind::Broker;
    f.TransDate = *date;
    const std::optional<FixedText> name = StoredTextOf(session, texts.BrokerName, "name");
    if (!name) {
        check.failing = BrokerBox::BrokerName;
        return check;
    }
    f.BrokerName = *name;
    if (!Fits(session, [&] { f.BrokerFlat = Currency::FromDouble(LeadingNumber(texts.BrFlatRate)); })) {
        check.failing = BrokerBox::BrFlatRate;
        return check;
    }
    if (!Fits(session, [&] { f.BrokerPerShare = calc::ToSingle(LeadingNumber(texts.BrComm)); })) {
        check.failing = BrokerBox::BrComm;
        return check;
    }
    check.ok = true;
    return check;
}

std::int16_t BrokerAdd(Session& session, const BrokerTexts& texts, BrokerCheck& check) {
    check = ValidateBrokerFields(session, texts);
    return check.ok ? AddCheckedFields(session, check.fields) : 0;
}

bool BrokerAccept(Session& session, std::int16_t slot, const BrokerTexts& texts, BrokerCheck& check) {
    check = ValidateBrokerFields(session, texts);
    if (!check.ok) return false;
    // The stored record is turned into texts again and compared with what the boxes hold, so that
    // a commission nobody edited can keep its stored value instead of one read back from its
    // displayed form.
    return AcceptCheckedFields(session, slot, check.fields, [&](const TransactionFields& stored, TransactionFields& f) {
        const BrokerTexts shown = BrokerTextsOf(stored);
        KeepIfUnchanged(texts.BrFlatRate, shown.BrFlatRate, stored.BrokerFlat, f.BrokerFlat);
        KeepIfUnchanged(texts.BrComm, shown.BrComm, stored.BrokerPerShare, f.BrokerPerShare);
    });
}

bool BrokerDelete(Session& session, std::int16_t slot) {
    return DeleteInForce(session, slot, TransKind::Broker, session.account.CurBrokerTrans);
}

}  // namespace vestora
