/*
 * Composes the export text from the transaction chain and works out the money figures that follow
 * each exercise in it. Both ExportText forms hand the records one by one to an ExportComposer,
 * which appends a line for each kind it knows and keeps a running copy of the rates. Tax and
 * broker records change that copy and exercises read it, so the records must arrive in chain
 * order. The figure functions keep no state, which lets other callers use them alone. WriteExport
 * has the complete text in memory before it passes it on to be written.
 */
#include "reports/export.h"

#include "storage/account_file.h"
#include "reports/report_support.h"
#include "calc/calc_support.h"
#include "calc/returns.h"
#include "session.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vestora {

namespace {

// Rates are held as fractions and exported as percentages: 0.25 becomes 25.
float Percent(float fraction) { return calc::CheckedSingle(fraction * 100.0f); }

// A rate difference taken in single precision, as the rates are kept.
float RateLess(float a, float b) { return calc::CheckedSingle(a - b); }

// Appends the block that follows an exercise's own line. Its lines do not follow the 27 titles:
// they have headings of their own, and start with an empty cell so that the block stands one
// column in.
void AppendReturnsBlock(std::string& out, const ExerciseFigures& f) {
    CsvLine(out).End();
    CsvLine(out).Empty().Text("Gross Return").Text("Fair mkt. return").End();
    CsvLine(out).Empty().Number(f.GrossReturn).Number(f.FairMarketReturn).End();
    CsvLine(out)
               .Empty()
               .Text("Fed. withhold.")
               .Text("Est. fed. taxes")
               .Text("State withhold.")
               .Text("Est. state taxes")
               .Text("City withhold.")
               .Text("Est. city taxes")
               // Named like its neighbours.
               .Text("Other withhold.")
               .Text("Est. other taxes")
               .End();
    // The numbers follow the headings above pair by pair, withheld before estimated, for federal,
    // state, city and other. A change to one order needs the same change in the other.
    CsvLine(out)
               .Empty()
               .Number(f.FedWithheld)
               .Number(f.FedEstimated)
               .Number(f.StateWithheld)
               .Number(f.StateEstimated)
               .Number(f.CityWithheld)
               .Number(f.CityEstimated)
               .Number(f.OtherWithheld)
               .Number(f.OtherEstimated)
               .End();
    CsvLine(out)
               .Empty()
               .Text("Total taxes withheld")
               .Text("Est. total taxes")
               .Text("Broker fees")
               .End();
    CsvLine(out)
               .Empty()
               .Number(f.TotalWithheld)
               .Number(f.TotalEstimated)
               .Number(f.BrokerFees)
               .End();
    CsvLine(out).Empty().Text("Net return").End();
    CsvLine(out).Empty().Number(f.NetReturn).End();
    CsvLine(out).End();
}

}  // namespace

// The order here is what the Empty counts in ExportComposer::Add are reckoned against: a title
// added or moved shifts the cells of the record kinds that reach past it. The list is built on the
// first call and shared by later ones.
const std::vector<std::string>& ExportTitles() {
    static const std::vector<std::string> titles = {
        "Type",          "Date",           "Name",             "Quantity",
        "Option Price",  "Market Price",   "Final exer. date", "Initial wait",
        "Initial percent", "Vesting rate", "Vesting period",   "Fair mkt. val.",
        "Num. exer.",    "Num. kept",      "Fed. tax",         "State tax",
        "City tax",      "Other tax",      "Fed. tax (est.)",  "State tax (est.)",
        "City tax (est.)", "Other tax (est.)", "Broker",       "Broker flat rate",
        "Broker rate/share", "Before split", "After split",
    };
    return titles;
}

// With a gross of 1000, a gain of 1200, withheld rates of 0.20 federal and 0.05 state, and
// estimated rates of 0.30 and 0.07, 200 and 50 are withheld. The state estimate is about 1200 *
// 0.02 = 24, and the federal one about (1200 - 50 - 24) * 0.30 - 200 = 137.80.
ExerciseFigures ExerciseTaxes(Currency gross, Currency gain, const RatesRecord& rates) {
    ExerciseFigures f;
    if (gross > Currency()) {
        f.FedWithheld = MulRate(gross, rates.FedWithheld);
        f.StateWithheld = MulRate(gross, rates.StateWithheld);
        f.CityWithheld = MulRate(gross, rates.CityWithheld);
        f.OtherWithheld = MulRate(gross, rates.OtherWithheld);
    }
    f.TotalWithheld = f.FedWithheld + f.StateWithheld + f.CityWithheld + f.OtherWithheld;

    // A tax record without estimated rates estimates nothing, as the main
    // window shows no additional tax for it, rather than handing the whole
    // withholding back as a negative estimate.
    if (rates.TotalEstimated != 0) {
        // These three come before the federal estimate because its base subtracts them. Each
        // applies the difference of the two rates to the gain, so an estimated rate below the
        // withheld one gives a negative figure.
        f.StateEstimated = MulRate(gain, RateLess(rates.StateEstimated, rates.StateWithheld));
        f.CityEstimated = MulRate(gain, RateLess(rates.CityEstimated, rates.CityWithheld));
        f.OtherEstimated = MulRate(gain, RateLess(rates.OtherEstimated, rates.OtherWithheld));
        // The federal base is the gain less every state, city and other tax.
        f.FedEstimated = MulRate(gain - f.StateWithheld - f.StateEstimated - f.CityWithheld -
                                     f.CityEstimated - f.OtherWithheld - f.OtherEstimated,
                                 rates.FedEstimated) -
                         f.FedWithheld;
    }
    f.TotalEstimated = f.FedEstimated + f.StateEstimated + f.CityEstimated + f.OtherEstimated;
    return f;
}

// A grant number without a grant record gives a price of 0 rather than an error, and the exercise
// is then figured as if its options cost nothing.
Currency ExerciseOptionPrice(const Account& account, const TransactionFields& x) {
    const Transaction* grant = calc::GrantRecord(account, x.GrantNo);
    if (!grant) return Currency();
    return MulRate(grant->OptionPrice, PriceSplitFactor(account, x.TransDate, x.GrantNo));
}

ExerciseFigures ComputeExerciseFigures(const Account& account, const TransactionFields& x,
                                       const RatesRecord& rates) {
    return ComputeExerciseFigures(x, ExerciseOptionPrice(account, x), rates);
}

// For 100 options exercised at an option price of 10, with 40 kept, a market price of 30 and no
// fair market value, 60 are sold. The gross is 30 * 60 - 10 * 100 = 800 and the spread is (30 -
// 10) * 100 = 2000.
ExerciseFigures ComputeExerciseFigures(const TransactionFields& x, Currency p, const RatesRecord& rates) {

    const std::int64_t exercised = x.NumExercised;
    // Taken in 64 bits, as are the products below. Sold shares bring in the market price and bear
    // the fee per share, while the option price is due on all the exercised ones.
    const std::int64_t sold = exercised - x.NumKept;

    const Currency gross = x.MarketPrice * sold - p * exercised;
    // A fair market value of 0 means none was recorded: valuing the shares at
    // nothing would turn the estimates into refunds, so the sale price stands in.
    const Currency spreadPrice = x.FairMarketValue > Currency() ? x.FairMarketValue
                                                                : x.MarketPrice;
    const Currency spread = (spreadPrice - p) * exercised;

    // This replaces the whole record, so the figures that are not taxes have to be set after it.
    ExerciseFigures f = ExerciseTaxes(gross, spread, rates);
    f.GrossReturn = gross;
    // The gain at exercise on which the estimates rest.
    f.FairMarketReturn = spread;
    f.BrokerFees = ExerciseBrokerFees(rates, sold);
    f.NetReturn = f.GrossReturn - f.TotalWithheld - f.TotalEstimated - f.BrokerFees;
    return f;
}

namespace {

// Composes the export record by record, in chain order. The rates start as
// those in force at the selected date, and the account's own rates in force
// are never touched.
class ExportComposer {
public:
    // Copies the starting rates and writes the title line and the empty line at once, so a chain
    // without records still exports those two. The account is kept by reference and must outlive
    // the composer.
    ExportComposer(const Account& account, DateSerial ratesAt, std::size_t records)
        : account_(account), rates_(SelectRatesAt(account, ratesAt).Rates) {
        // Room for a typical account's lines, so that the text of a large one
        // is not copied again and again as it grows.
        out_.reserve(512 + records * kBytesPerRecord);
        CsvLine titles(out_);
        for (const std::string& title : ExportTitles()) titles.Text(title);
        titles.End();
        CsvLine(out_).End();
    }

    // Appends one record's line with its cells under the titles of ExportTitles. Trailing columns
    // that a kind does not use are left off.
    void Add(const TransactionFields& r) {
        switch (r.Kind) {
            case TransKind::Tax:
                // Type and date fill columns 1 and 2; the 12 empty cells cover 3 to 14, which puts
                // the federal tax in column 15.
                CsvLine(out_)
                            .Text("Tax Change")
                            .Date(r.TransDate)
                            .Empty(12)
                            .Number(Percent(r.FedWithheld))
                            .Number(Percent(r.StateWithheld))
                            .Number(Percent(r.CityWithheld))
                            .Number(Percent(r.OtherWithheld))
                            .Number(Percent(r.FedEstimated))
                            .Number(Percent(r.StateEstimated))
                            .Number(Percent(r.CityEstimated))
                            .Number(Percent(r.OtherEstimated))
                            .End();
                // Takes effect for the exercises added after this one; those already written keep
                // the figures of the earlier rates, even on the same date.
                CopyTaxRates(rates_, r);
                break;
            case TransKind::Broker:
                // The 20 empty cells cover columns 3 to 22, so the broker's name falls in column
                // 23.
                CsvLine(out_)
                            .Text("Broker Change")
                            .Date(r.TransDate)
                            .Empty(20)
                            .Text(r.BrokerName.Shown())
                            .Number(calc::ToSingle(r.BrokerFlat.ToDouble()))
                            .Number(r.BrokerPerShare)
                            .End();
                CopyBrokerRates(rates_, r);
                break;
            case TransKind::Split:
                // The 23 empty cells cover columns 3 to 25, which leaves the last two for the
                // counts before and after the split.
                CsvLine(out_)
                            .Text("StockSplit")
                            .Date(r.TransDate)
                            .Empty(23)
                            .Number(r.SplitBefore)
                            .Number(r.SplitAfter)
                            .End();
                break;
            case TransKind::Price:
                // The three empty cells pass over name, quantity and option price, so the price
                // stands in column 6, where an exercise has its market price too.
                CsvLine(out_)
                            .Text("Price Record")
                            .Date(r.TransDate)
                            .Empty(3)
                            .Number(r.MarketPrice)
                            .End();
                break;
            case TransKind::Exercise: {
                // Worked out once and used twice, so the price on the line and the one behind the
                // returns block cannot differ.
                const Currency price = ExerciseOptionPrice(account_, r);
                CsvLine(out_)
                            .Text("Exercise Options")
                            .Date(r.TransDate)
                            .Text(GrantName(r.GrantNo))
                            .Empty()
                            .Number(price)
                            .Number(r.MarketPrice)
                            .Empty(5)
                            .Number(r.FairMarketValue)
                            .Number(r.NumExercised)
                            .Number(r.NumKept)
                            .End();
                AppendReturnsBlock(out_, ComputeExerciseFigures(r, price, rates_));
                break;
            }
            case TransKind::Grant:
                CsvLine(out_)
                            .Text("Grant of Options")
                            .Date(r.TransDate)
                            .Text(r.Description.Shown())
                            .Number(r.Quantity)
                            .Number(r.OptionPrice)
                            .Empty()
                            .Date(r.FinalExerciseDate)
                            .Number(r.InitialWait)
                            .Number(Percent(r.InitialPercent))
                            .Number(Percent(r.VestingRate))
                            .Number(r.VestingPeriod)
                            .End();
                break;
            // Other kinds leave no line and do not touch the rates.
            default:
                break;
        }
    }

    // Moves the text out, so it is the last call on a composer.
    std::string Finish() { return std::move(out_); }

private:
    // An exercise's line and returns block.
    static constexpr std::size_t kBytesPerRecord = 600;

    // A grant's name as shown, made once for all its exercises.
    const std::string& GrantName(std::int16_t grantNo) {
        // A negative number would turn into a huge index in the conversion below.
        if (grantNo < 0) return empty_;
        const auto g = static_cast<std::size_t>(grantNo);
        // Growing the list can move the names in it, so a reference returned earlier may not
        // outlive the next call. Add uses it up within one statement.
        if (g >= grantNames_.size()) grantNames_.resize(g + 1);
        std::optional<std::string>& name = grantNames_[g];
        // An empty optional means not looked up yet, while an empty string means looked up and not
        // found. That keeps a missing grant from being searched for again at each of its
        // exercises.
        if (!name) {
            const Transaction* grant = calc::GrantRecord(account_, grantNo);
            name = grant ? grant->Description.Shown() : std::string();
        }
        return *name;
    }

    const Account& account_;
    RatesRecord rates_;
    std::string out_;
    std::vector<std::optional<std::string>> grantNames_;
    const std::string empty_;
};

}  // namespace

std::string ExportText(const Account& account, DateSerial ratesAt, std::span<const StoredTransaction> chain) {
    ExportComposer composer(account, ratesAt, chain.size());
    for (const StoredTransaction& r : chain) {
        StopPoint();
        composer.Add(r);
    }
    return composer.Finish();
}

std::optional<std::string> ExportText(Session& session) {
    const WorkFileState& w = session.work;
    if (!w.WorkFileOpen || w.WorkFile == kNoFile) return std::nullopt;
    // HighRecord serves only to reserve room. It is raised to 0 first, since a negative number
    // would become an enormous size.
    ExportComposer composer(session.account, session.selection.Date,
                            static_cast<std::size_t>(std::max(w.HighRecord, 0)));
    // A failed read drops the lines composed so far, so a caller never gets part of an export.
    if (!ForEachChainRecord(session, [&](std::int32_t, const TransactionFields& r) { composer.Add(r); }))
        return std::nullopt;
    return composer.Finish();
}

// Without a text it returns before the file layer is asked for anything, which leaves path as it
// was.
bool WriteExport(Session& session, FileSystem& fs, const std::string& path) {
    const std::optional<std::string> text = ExportText(session);
    if (!text) return false;
    return WriteReportFile(session, fs, path, *text);
}

}  // namespace vestora
