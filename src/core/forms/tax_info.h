// What the tax window decides: the texts a tax record is shown with, the
// window's own estimated column (compact or expanded), the rate checks on
// Enter and on leaving a box, the checks of Add and Accept, and the rates a
// record stores.
#pragma once

#include "forms/transaction_window.h"
#include "model/account.h"
#include "model/messages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestora {

class Session;

// The two layouts, in twips: window width, frame width, the button column's
// left edge (the frame's width plus 345).
struct TaxLayout {
    int windowWidth;
    int frameWidth;
    int buttonsLeft;
};
inline constexpr TaxLayout kTaxCompact{5400, 3735, 4080};
inline constexpr TaxLayout kTaxExpanded{6360, 4695, 5040};

// Rows of the two columns: federal, state, city, other.
inline constexpr int kTaxRows = 4;

struct TaxTexts {
    std::string EventDate;
    std::array<std::string, kTaxRows> Withheld;   // FedWith, StateWith, CityWith, OtherWith
    std::array<std::string, kTaxRows> Estimated;  // FedWithEst, ...

    friend bool operator==(const TaxTexts&, const TaxTexts&) = default;
};

// A record shown: its date as mm/dd/yyyy (dateLabel: as m/dd/yyyy, for the
// read-only label) and its rates in percent in the plain number form. Throws
// CalcError when a rate overflows once multiplied.
TaxTexts TaxTextsOf(const TransactionFields& record, bool dateLabel = false);

// The estimated column opens for a record when any of its estimated rates is
// not 0 (a record with only a state estimate still shows it).
bool TaxEstimatesShownFor(const TransactionFields& record);

// The sum of the numeric values of a column's four boxes (an empty box counts
// 0), in the plain number form: "0" for an empty column.
std::string TaxTotalText(const std::array<std::string, kTaxRows>& column);

// The tax window's own button: Est. Taxes, button 8 of the set.
inline constexpr int kEstTaxesButton = FormButton::Automod;
inline constexpr const char* kEstTaxesCaption = "&Est. Taxes";

// The button set of the tax window for a mode: the shared arrangement, with
// Est. Taxes below Cancel in New and Modify and the buttons under it one row
// further down (New: Add, Cancel, Est. Taxes, Help; Modify: Accept, Cancel,
// Est. Taxes, Next, Prev, Help).
ButtonArrangement TaxButtonArrangement(int mode);

// The check of a rate box on Enter or on leaving it (the window skips it when
// the focus goes to Cancel or the window is read-only): above 100 gives
// message 1; above 0 and below 1 asks message 5 (Yes/No, question).
enum class TaxRateAnswer {
    Accepted,
    AboveHundred,  // refused: the text is selected, the focus stays where it went
    BelowOne,      // not wanted: the box takes the focus back, its text selected
};
TaxRateAnswer CheckTaxRate(Session& session, std::string_view text);

// The box refused by Add or Accept and how.
struct TaxCheck {
    bool ok = false;
    bool dateBox = false;  // the date box holds no valid date (already reported)
    DateParseResult dateSelection;  // then: what to select in it
    bool estimated = false;  // the failing box is in the estimated column
    int row = 0;             // its row, 0 federal to 3 other
    TransactionFields fields;  // when ok: the record as stored
};

// The checks of Add and Accept, in order: the date (ParseDate's message); every
// rate box above 100 (message 1, the box selected; the rate is never stored);
// with the column shown, each estimated rate below its withheld rate asks
// message 7 with the row's name (No refuses with that box). When all pass,
// fields holds the record: each withheld rate from its box (empty stores 0);
// with the column shown each estimated rate from its box, where an empty box
// stores its row's withheld rate; without it the estimated rates of base are
// kept (0 for a new record).
TaxCheck ValidateTaxFields(Session& session, const TaxTexts& texts, bool estimatesShown,
                           const TransactionFields& base = {});

// Add and Accept after the checks; 0 or false when a check failed (check tells
// which box) or the work file refused (already reported). A failure inside the
// checks is reported with FormErrorMessage and refuses with the federal
// withheld box: nothing is stored.
std::int16_t TaxAdd(Session& session, const TaxTexts& texts, bool estimatesShown, TaxCheck& check);
bool TaxAccept(Session& session, std::int16_t slot, const TaxTexts& texts, bool estimatesShown, TaxCheck& check);

// Delete: no question; afterwards CurTaxTrans is the latest tax record dated on
// or before the selected date (0 when none).
bool TaxDelete(Session& session, std::int16_t slot);

}  // namespace vestora
