// What the broker window decides: the texts a broker record is shown with,
// the checks of Add and Accept and the fields stored.
#pragma once

#include "model/account.h"
#include "model/messages.h"

#include <cstdint>
#include <string>

namespace vestora {

class Session;

struct BrokerTexts {
    std::string BrEventDate, BrokerName, BrFlatRate, BrComm;  // UTF-8

    friend bool operator==(const BrokerTexts&, const BrokerTexts&) = default;
};

// A record shown: the date as mm/dd/yyyy, the name without trailing blanks,
// both commissions in the plain number form (19.95, 0.035).
BrokerTexts BrokerTextsOf(const TransactionFields& record);

enum class BrokerBox { None, BrEventDate, BrokerName, BrFlatRate, BrComm };

struct BrokerCheck {
    bool ok = false;
    BrokerBox failing = BrokerBox::None;  // the box to select
    DateParseResult dateSelection;        // when the date failed: what to select
    TransactionFields fields;             // when ok: the record as stored
};

// The date (ParseDate's message), then the values as stored: the name in
// Windows-1252 (blank when empty), the flat commission to four decimals, the
// commission per share as typed (not divided by 100); an empty box stores 0.
// A commission that does not fit its field gets the overflow report.
BrokerCheck ValidateBrokerFields(Session& session, const BrokerTexts& texts);

std::int16_t BrokerAdd(Session& session, const BrokerTexts& texts, BrokerCheck& check);
bool BrokerAccept(Session& session, std::int16_t slot, const BrokerTexts& texts, BrokerCheck& check);
// Delete: no question; afterwards CurBrokerTrans is the latest broker record
// dated on or before the selected date (0 when none).
bool BrokerDelete(Session& session, std::int16_t slot);

}  // namespace vestora
