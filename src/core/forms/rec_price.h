// What the record-price window decides: its height per mode, the texts it
// shows a price with, the checks of Record and Accept (with the box to select
// at the first failure), and the record operations of its buttons. A recorded
// price lives only in the work file; the window works on the current
// work-file record (CurRecordNo) outside ModeNew.
#pragma once

#include "model/account.h"
#include "model/messages.h"

#include <cstdint>
#include <string>

namespace vestora {

class Session;

// How much taller than in ModeNew the window stands in a mode, in twips:
// room for the two extra buttons of Modify and Delete, half a row in View.
int RecPriceExtraHeight(int mode);
// The distance between the tops of two buttons of the column in Modify and
// Delete, in twips.
inline constexpr int kRecPriceButtonStep = 480;

enum class PriceBox { ExerDate, SalePrice };

// The texts of the two boxes, as typed or shown (UTF-8).
struct PriceTexts {
    std::string ExerDate, SalePrice;

    friend bool operator==(const PriceTexts&, const PriceTexts&) = default;
};

// A new price: the selected date, and the current price in the price format
// when one is set (else empty).
PriceTexts NewPriceTexts(const Session& session);
// A recorded price shown: the date as mm/dd/yyyy, the price as "#0.00#".
PriceTexts PriceTextsOf(const TransactionFields& record);

struct PriceCheck {
    bool ok = false;
    PriceBox failing = PriceBox::SalePrice;  // the box to select when not ok
    DateParseResult dateSelection;           // for a refused date
    DateSerial date = 0;                     // when ok: what is stored
    Currency price;
};

// Checks in order, stopping at the first failure, whose message has been
// shown: a price beyond the money range gets the overflow report; a price of
// 0 at four decimals (also an empty box) message 27; an invalid date
// ParseDate's message.
PriceCheck ValidatePriceFields(Session& session, const PriceTexts& texts);

// Record: checks, then records the price. The new record number; 0 when a
// check failed or the work file refused (already reported).
std::int32_t PriceRecord(Session& session, const PriceTexts& texts, PriceCheck& check);
// Accept: checks, then changes recorded price r.
bool PriceAccept(Session& session, std::int32_t r, const PriceTexts& texts, PriceCheck& check);
// Delete: recorded price r goes, without a question.
bool PriceDelete(Session& session, std::int32_t r);

// Reads the current work-file record into record; false (the disk error
// already reported) when it could not be read.
bool ReadCurrentRecord(Session& session, StoredTransaction& record);

}  // namespace vestora
