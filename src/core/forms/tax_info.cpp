/*
 * Moves tax records between their stored form, where a rate is a fraction such as 0.05, and the
 * window's texts, where the same rate stands in percent. TaxTextsOf and its helpers give the
 * texts; ValidateTaxFields turns texts back into fields. TaxAdd and TaxAccept both go through
 * GuardedChecks and hand the fields to the shared record operations only when the check is ok. The
 * TaxCheck they fill tells the window which box to go back to.
 */
#include "forms/tax_info.h"

#include "calc/calc_support.h"
#include "forms/record_texts.h"
#include "forms/transaction_window.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"

#include <algorithm>
#include <exception>

namespace vestora {

namespace {

// Indexed by row for the name in message 7, so the order must match the arrays built by WithheldOf
// and EstimatedOf: federal, state, city, other.
constexpr const char* kEstimatedNames[kTaxRows] = {"Estimated federal tax", "Estimated state tax",
                                                   "Estimated city tax", "Estimated other tax"};

std::array<float, kTaxRows> WithheldOf(const TransactionFields& r) {
    return {r.FedWithheld, r.StateWithheld, r.CityWithheld, r.OtherWithheld};
}
std::array<float, kTaxRows> EstimatedOf(const TransactionFields& r) {
    return {r.FedEstimated, r.StateEstimated, r.CityEstimated, r.OtherEstimated};
}
// The inverse of WithheldOf: both must keep the same row order, or an accepted record would have
// its rates swapped.
void SetWithheld(TransactionFields& r, const std::array<float, kTaxRows>& v) {
    r.FedWithheld = v[0];
    r.StateWithheld = v[1];
    r.CityWithheld = v[2];
    r.OtherWithheld = v[3];
}
void SetEstimated(TransactionFields& r, const std::array<float, kTaxRows>& v) {
    r.FedEstimated = v[0];
    r.StateEstimated = v[1];
    r.CityEstimated = v[2];
    r.OtherEstimated = v[3];
}

// A percent text as the stored fraction: "12.5" becomes 0.125. The division comes before the
// narrowing to float.
float Fraction(std::string_view text) { return static_cast<float>(LeadingNumber(text) / 100); }

}  // namespace

// TaxAccept also calls this on the stored record to learn what the boxes showed before editing, so
// the rate texts made here must stay the ones the window displays.
TaxTexts TaxTextsOf(const TransactionFields& record, bool dateLabel) {
    TaxTexts t;
    t.EventDate = dateLabel ? FormatDateShortMonth(record.TransDate) : FormatDate(record.TransDate);
    const auto withheld = WithheldOf(record);
    const auto estimated = EstimatedOf(record);
    for (int i = 0; i < kTaxRows; ++i) {
        t.Withheld[i] = RateText(withheld[i]);
        t.Estimated[i] = RateText(estimated[i]);
    }
    return t;
}

bool TaxEstimatesShownFor(const TransactionFields& record) {
    for (float rate : EstimatedOf(record))
        if (rate != 0) return true;
    return false;
}

// The boxes are added up in double and narrowed once at the end: "5", "2.5", "" and "1" give
// "8.5".
std::string TaxTotalText(const std::array<std::string, kTaxRows>& column) {
    double sum = 0;
    for (const std::string& text : column) sum += LeadingNumber(text);
    return PlainNumber(static_cast<float>(sum));
}

ButtonArrangement TaxButtonArrangement(int mode) {
    ButtonArrangement arrangement = ArrangeButtons(mode, "&Add");
    if (mode != ModeNew && mode != ModeModify) return arrangement;
    auto& shown = arrangement.shown;
    auto cancel = std::find_if(shown.begin(), shown.end(), [](const ArrangedButton& b) { return b.index == FormButton::Cancel; });
    if (cancel == shown.end()) return arrangement;
    // In Modify, Cancel is in row 1, so Est. Taxes gets row 2 and Next, Prev and Help move from 2,
    // 3, 4 to 3, 4, 5. The rows are shifted before the insertion, which would otherwise shift the
    // new button too and leave the iterator invalid.
    const int row = cancel->row + 1;
    for (ArrangedButton& b : shown)
        if (b.row >= row) ++b.row;
    shown.insert(cancel + 1, ArrangedButton{kEstTaxesButton, kEstTaxesCaption, row});
    return arrangement;
}

// An empty box passes unasked. So do 0, 1 and 100 themselves, as the limits are strict: "0.5"
// asks, "100.5" is refused.
TaxRateAnswer CheckTaxRate(Session& session, std::string_view text) {
    if (text.empty()) return TaxRateAnswer::Accepted;
    const double value = LeadingNumber(text);
    if (value > 100) {
        ShowMessage(session.prompt(), 1, Style::Exclamation);
        return TaxRateAnswer::AboveHundred;
    }
    if (value > 0 && value < 1 && ShowMessage(session.prompt(), 5, Style::Question + Style::YesNo) != Answer::Yes)
        return TaxRateAnswer::BelowOne;
    return TaxRateAnswer::Accepted;
}

TaxCheck ValidateTaxFields(Session& session, const TaxTexts& texts, bool estimatesShown,
                           const TransactionFields& base) {
    TaxCheck check;
    DateParseResult& selection = check.dateSelection;
    // The date is dereferenced further down without another test, which relies on ok() meaning
    // that a value was returned.
    const std::optional<DateSerial> date = ParseDate(session, texts.EventDate, &selection);
    if (!selection.ok()) {
        check.dateBox = true;
        return check;
    }
    // A rate above 100 is never stored, whichever column it is in.
    for (int column = 0; column < (estimatesShown ? 2 : 1); ++column) {
        // Column 0 is withheld, column 1 estimated. The second is visited only when shown, so
        // texts left in hidden boxes cannot refuse the record.
        const auto& boxes = column == 0 ? texts.Withheld : texts.Estimated;
        for (int i = 0; i < kTaxRows; ++i) {
            if (LeadingNumber(boxes[i]) > 100) {
                ShowMessage(session.prompt(), 1, Style::Exclamation);
                check.estimated = column == 1;
                check.row = i;
                return check;
            }
        }
    }
    if (estimatesShown) {
        for (int i = 0; i < kTaxRows; ++i) {
            // The question is put only for a lower estimate, row by row; the first answer other
            // than Yes ends the check at that row. An empty estimated box counts as 0 in this
            // comparison.
            if (LeadingNumber(texts.Estimated[i]) < LeadingNumber(texts.Withheld[i]) &&
                ShowMessage(session.prompt(), 7, Style::Question + Style::YesNo, std::string("\r") + kEstimatedNames[i]) !=
                    Answer::Yes) {
                check.estimated = true;
                check.row = i;
                return check;
            }
        }
    }
    TransactionFields& f = check.fields;
    // Starting from base keeps the fields that have no box in this window; kind, date and rates
    // are then overwritten.
    f = base;
    f.Kind = TransKind::Tax;
    f.TransDate = *date;
    std::array<float, kTaxRows> withheld{}, estimated = EstimatedOf(base);
    for (int i = 0; i < kTaxRows; ++i) {
        withheld[i] = Fraction(texts.Withheld[i]);
        // With withheld "5" and an empty estimated box, both rates become 0.05. With the column
        // hidden, estimated keeps what it took from base.
        if (estimatesShown) estimated[i] = texts.Estimated[i].empty() ? withheld[i] : Fraction(texts.Estimated[i]);
    }
    SetWithheld(f, withheld);
    SetEstimated(f, estimated);
    check.ok = true;
    return check;
}

namespace {

// The checks, a failure inside them reported and refused with FedWith.
TaxCheck GuardedChecks(Session& session, const TaxTexts& texts, bool estimatesShown, const TransactionFields& base) {
    try {
        return ValidateTaxFields(session, texts, estimatesShown, base);
    } catch (const CalcError& error) {
        FormErrorMessage(session, error);
    } catch (const std::exception& error) {
        FormErrorMessage(session, error);
    }
    // The default result has ok and dateBox false, estimated false and row 0, which points at the
    // federal withheld box.
    return TaxCheck{};
}

}  // namespace

std::int16_t TaxAdd(Session& session, const TaxTexts& texts, bool estimatesShown, TaxCheck& check) {
    check = GuardedChecks(session, texts, estimatesShown, {});
    return check.ok ? AddCheckedFields(session, check.fields) : 0;
}

bool TaxAccept(Session& session, std::int16_t slot, const TaxTexts& texts, bool estimatesShown, TaxCheck& check) {
    const Transaction* record = calc::SlotRecord(session.account, slot);
    // A copy, so that the checks work on the values as they were stored. A slot without a record
    // gives default fields.
    const TransactionFields base = record ? static_cast<const TransactionFields&>(*record) : TransactionFields{};
    check = GuardedChecks(session, texts, estimatesShown, base);
    if (!check.ok) return false;
    // Reading a shown text back need not give exactly the stored float. Each box is therefore
    // compared with the text of the stored record, so that accepting an untouched box does not
    // alter its rate.
    return AcceptCheckedFields(session, slot, check.fields, [&](const TransactionFields& stored, TransactionFields& f) {
        const TaxTexts shown = TaxTextsOf(stored, false);
        auto withheld = WithheldOf(f);
        auto estimated = EstimatedOf(f);
        const auto storedWithheld = WithheldOf(stored);
        const auto storedEstimated = EstimatedOf(stored);
        for (int i = 0; i < kTaxRows; ++i) {
            KeepIfUnchanged(texts.Withheld[i], shown.Withheld[i], storedWithheld[i], withheld[i]);
            if (estimatesShown)
                KeepIfUnchanged(texts.Estimated[i], shown.Estimated[i], storedEstimated[i], estimated[i]);
        }
        SetWithheld(f, withheld);
        SetEstimated(f, estimated);
    });
}

bool TaxDelete(Session& session, std::int16_t slot) {
    // CurTaxTrans goes by reference: DeleteInForce sets it anew once the record is gone.
    return DeleteInForce(session, slot, TransKind::Tax, session.account.CurTaxTrans);
}

}  // namespace vestora
