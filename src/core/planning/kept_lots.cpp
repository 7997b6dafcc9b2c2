/*
 * Turns the exercises that kept shares into lots with a cost, a value, a gain and a holding
 * period, and writes them out as a table. ComputeKeptLots walks the account's records along their
 * date chain, builds one lot per fitting exercise and adds it to the totals in the same pass. The
 * text side only formats that result: titles, lot cells and total cells share one column order, so
 * a column added to one list has to be added to the other two.
 */
#include "planning/kept_lots.h"

#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "calc/stop_point.h"
#include "calc/vesting.h"
#include "reports/report_support.h"

namespace vestora {

DateSerial LongTermFrom(DateSerial acquired) {
    const YMD d = YMDFromDateSerial(acquired);
    // From 29 February 2020 the anniversary is 28 February 2021 and the result 1 March 2021; from
    // 15 March 2023 the result is 16 March 2024.
    const int day = d.month == 2 && d.day == 29 && !IsLeapYear(d.year + 1) ? 28 : d.day;
    return DateSerialFromYMD(d.year + 1, d.month, day) + 1;
}

KeptLots ComputeKeptLots(const Account& account, DateSerial date, Currency price) {
    KeptLots out;
    out.Date = date;
    out.Price = price;
    const calc::DateListIndex& index = calc::IndexFor(account);
    // The chain is followed for at most this many records, so links that form a loop cannot keep
    // it running. Stopping at the first later date relies on the chain being in date order.
    int steps = calc::WalkLimit(account);
    for (const Transaction* t = calc::SlotRecord(account, account.FirstTrans); t && steps-- > 0 && t->TransDate <= date;
         t = calc::SlotRecord(account, t->NextByDate)) {
        StopPoint();
        if (t->Kind != TransKind::Exercise || t->NumKept <= 0) continue;
        KeptLot lot;
        const Transaction* grant = calc::GrantRecord(account, t->GrantNo);
        lot.Grant = t->GrantNo;
        lot.GrantName = grant ? grant->Description.Shown() : std::string();
        lot.Acquired = t->TransDate;
        const float factor = ShareSplitFactor(account, index, t->TransDate, date);
        lot.Shares = factor == 1.0f ? t->NumKept : ToLong(static_cast<double>(factor) * t->NumKept);
        const Currency basis = t->FairMarketValue > Currency() ? t->FairMarketValue : t->MarketPrice;
        // The basis is a price per share as of the exercise, so it multiplies the count before
        // splits. 100 shares kept at 30 cost 3000; after a factor of 2 they are 200 shares at 15,
        // still 3000 in all.
        lot.Cost = basis * t->NumKept;
        lot.CostPerShare = lot.Shares > 0 ? Currency::FromDouble(lot.Cost.ToDouble() / lot.Shares) : Currency();
        lot.Value = price * lot.Shares;
        lot.Gain = lot.Value - lot.Cost;
        lot.LongFrom = LongTermFrom(lot.Acquired);
        lot.LongTerm = date >= lot.LongFrom;
        std::int32_t shares;
        if (__builtin_add_overflow(out.Shares, lot.Shares, &shares)) ThrowOverflow();
        out.Shares = shares;
        out.Cost += lot.Cost;
        out.Value += lot.Value;
        out.Gain += lot.Gain;
        out.Lots.push_back(std::move(lot));
    }
    return out;
}

const std::vector<std::string>& KeptLotTitles() {
    static const std::vector<std::string> titles = {"Grant", "Acquired", "Shares", "Cost per share", "Cost",
                                                    "Value", "Gain",     "Holding", "Long from"};
    return titles;
}

std::vector<std::string> KeptLotCells(const KeptLot& lot) {
    return {lot.GrantName,           FormatDate(lot.Acquired), std::to_string(lot.Shares),
            FormatPrice(lot.CostPerShare), FormatAmount(lot.Cost), FormatAmount(lot.Value),
            FormatAmount(lot.Gain),  lot.LongTerm ? "Long" : "Short", FormatDate(lot.LongFrom)};
}

std::vector<std::string> KeptLotTotalCells(const KeptLots& lots) {
    return {"Total", "", std::to_string(lots.Shares), "", FormatAmount(lots.Cost), FormatAmount(lots.Value),
            FormatAmount(lots.Gain), "", ""};
}

std::string KeptLotsCsv(const KeptLots& lots) {
    std::string out =
        CsvLine().Text("Kept shares at " + FormatDate(lots.Date) + ", price " + FormatPrice(lots.Price)).str();
    out += CsvLine().Text(kKeptSharesNote).str();
    out += CsvLine().str();
    CsvLine titles;
    for (const std::string& t : KeptLotTitles()) titles.Text(t);
    out += titles.str();
    for (const KeptLot& lot : lots.Lots) out += CsvReportRow(KeptLotCells(lot));
    out += CsvReportRow(KeptLotTotalCells(lots));
    return out;
}

bool WriteKeptLotsFile(Session& session, FileSystem& fs, const std::string& path, const KeptLots& lots) {
    return WriteReportFile(session, fs, path, KeptLotsCsv(lots));
}

}  // namespace vestora
