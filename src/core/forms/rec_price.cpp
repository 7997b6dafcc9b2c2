/*
 * Moves a recorded price between the window's two text boxes and the work file. Recording and
 * accepting both run ValidatePriceFields first and reach the work file only when check.ok is set.
 * The caller's PriceCheck is overwritten on each of these calls, so it holds the box to select or
 * the values that were passed on. Deleting and reading skip the checks.
 */
#include "forms/rec_price.h"

#include "forms/transaction_window.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"

namespace vestora {

int RecPriceExtraHeight(int mode) {
    switch (mode) {
        case ModeModify:
        // Two buttons at kRecPriceButtonStep each: 2 * 480 = 960.
        case ModeDelete: return 960;
        case ModeView: return 240;
        default: return 0;
    }
}

PriceTexts NewPriceTexts(const Session& session) {
    const Selection& selected = session.selection;
    // A raw price of 0 stands for no price set, so the box starts empty instead of showing a zero
    // that Record would refuse.
    return {FormatDate(selected.Date), selected.Price.raw() != 0 ? FormatPrice(selected.Price) : std::string()};
}

PriceTexts PriceTextsOf(const TransactionFields& record) {
    return {FormatDate(record.TransDate), FormatStoredAmount(record.MarketPrice)};
}

PriceCheck ValidatePriceFields(Session& session, const PriceTexts& texts) {
    PriceCheck check;
    // The early return leaves failing at its default, SalePrice, so a refused price selects the
    // price box without setting it here.
    if (!Fits(session, [&] { check.price = Currency::FromDouble(LeadingNumber(texts.SalePrice)); })) return check;
    // A price that rounds to nothing at four decimals is no price either.
    if (check.price.raw() == 0) {
        ShowMessage(session.prompt(), 27, Style::Information);
        return check;
    }
    const std::optional<DateSerial> date = ParseDate(session, texts.ExerDate, &check.dateSelection);
    if (!date) {
        check.failing = PriceBox::ExerDate;
        return check;
    }
    check.date = *date;
    check.ok = true;
    return check;
}

std::int32_t PriceRecord(Session& session, const PriceTexts& texts, PriceCheck& check) {
    check = ValidatePriceFields(session, texts);
    if (!check.ok) return 0;
    return AddRecordedPrice(session, check.date, check.price);
}

bool PriceAccept(Session& session, std::int32_t r, const PriceTexts& texts, PriceCheck& check) {
    check = ValidatePriceFields(session, texts);
    if (!check.ok) return false;
    return ModifyRecordedPrice(session, r, check.date, check.price);
}

bool PriceDelete(Session& session, std::int32_t r) { return DeleteRecordedPrice(session, r); }

bool ReadCurrentRecord(Session& session, StoredTransaction& record) {
    return ReadRecord(session, session.work.CurRecordNo, record);
}

}  // namespace vestora
