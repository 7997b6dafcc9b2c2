// The shares kept from exercises, as lots: each exercise that kept shares is
// a lot acquired on its date at the value the income was taxed on, valued at
// a date and a price, with its holding period. The account records no sale
// of kept shares: a lot stands as long as the account holds the exercise.
#pragma once

#include "model/account.h"
#include "model/values.h"
#include "storage/file_layer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vestora {

class Session;

// The note shown wherever lots are.
inline constexpr const char* kKeptSharesNote =
    "A later sale of kept shares is not a record of the account: every lot is shown as still held.";

struct KeptLot {
    std::int16_t Grant = 0;
    std::string GrantName;  // as shown, trailing blanks removed
    DateSerial Acquired = 0;
    // The kept shares restated by the splits from the acquisition to the
    // valuation date, as the figures restate counts.
    std::int32_t Shares = 0;
    // The fair market value at exercise (the sale price when none was
    // recorded) of the shares kept; per share in today's shares.
    Currency CostPerShare;
    Currency Cost;
    Currency Value;  // Shares x the price
    Currency Gain;   // Value - Cost
    // Long once held more than one year: from the day after the anniversary
    // of the acquisition (28 February's for 29 February in other years).
    bool LongTerm = false;
    DateSerial LongFrom = 0;

    friend bool operator==(const KeptLot&, const KeptLot&) = default;
};

struct KeptLots {
    DateSerial Date = 0;
    Currency Price;
    std::vector<KeptLot> Lots;  // in date order
    std::int32_t Shares = 0;
    Currency Cost, Value, Gain;
};

// The first day a lot acquired on acquired is held long-term.
DateSerial LongTermFrom(DateSerial acquired);

// The lots of every exercise dated on or before date that kept shares,
// valued at price. Only reads the account. Throws CalcError on overflow.
KeptLots ComputeKeptLots(const Account& account, DateSerial date, Currency price);

const std::vector<std::string>& KeptLotTitles();
// "Short" or "Long" for the holding column.
std::vector<std::string> KeptLotCells(const KeptLot& lot);
std::vector<std::string> KeptLotTotalCells(const KeptLots& lots);

// A heading with the date and price, the note, an empty line, the titles,
// one line per lot and the totals line, CR LF ends.
std::string KeptLotsCsv(const KeptLots& lots);
bool WriteKeptLotsFile(Session& session, FileSystem& fs, const std::string& path, const KeptLots& lots);

}  // namespace vestora
