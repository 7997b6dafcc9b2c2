/*
 * Sums the exercises of a grant selection and a period in one walk of the account's date list,
 * carrying the latest tax and broker rates along. ComputeSummary checks the choices, walks, and
 * then stores totals, heading and formatted figures in the state; AddExercise does the arithmetic
 * for one exercise, and the tax-year report reaches the same arithmetic through
 * AddSummaryExercise. SummaryFileText computes nothing itself: it writes the texts that the last
 * successful ComputeSummary left in the state.
 */
#include "reports/summary.h"

#include "reports/report_support.h"
#include "calc/calc_support.h"
#include "calc/stop_point.h"
#include "model/messages.h"
#include "calc/returns.h"
#include "calc/vesting.h"

#include <cctype>

namespace vestora {

namespace {

using calc::SlotRecord;

// The year of a listed item, or 0 for a text that is not a year of 100 to 9999.
int ListedYear(std::string_view text) {
    // Four digits at most keep the sum below far from overflow.
    if (text.empty() || text.size() > 4) return 0;
    int year = 0;
    for (char c : text) {
        // The cast matters because isdigit is undefined for a negative char, which a byte of
        // non-ASCII text can be.
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        year = year * 10 + (c - '0');
    }
    // Four digits are not enough by themselves: "0099" comes to 99 and is refused.
    return year >= 100 && year <= 9999 ? year : 0;
}

// A share count restated in today's shares (after every split dated on or
// after the exercise, the basis the graph draws), halves to even.
std::int32_t Restated(float factor, std::int32_t count) {
    // A factor of 2 turns 150 into 300; a factor of 1.5 turns 3 into 4.5, which rounds to the even
    // 4.
    return factor == 1.0f ? count : ToLong(static_cast<double>(factor) * count);
}

// Signed overflow is undefined in plain C++, so the sum is checked as it is made and a total
// beyond 32 bits throws instead of wrapping.
std::int32_t AddCount(std::int32_t a, std::int32_t b) {
    std::int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) ThrowOverflow();
    return sum;
}

// b × estimated − b × withheld in floating point, or 0 when nothing is estimated.
Currency Additional(Currency b, float estimated, float withheld) {
    // Written as a negation so that a rate that is not a number also gives 0. The result may be
    // negative: 1000 at 0.25 estimated and 0.5 withheld gives 250 - 500 = -250, which lowers the
    // additional tax.
    if (!(estimated > 0)) return Currency();
    const double base = b.ToDouble();
    // A result that is not finite is refused by the conversion itself.
    return Currency::FromDouble(base * estimated - base * withheld);
}

// A walk of many exercises gives shareFactors, the share factors to lastDate
// found once.
void AddExercise(const Account& account, const calc::DateListIndex& index, const Transaction& x,
                 const RatesRecord& rates, DateSerial lastDate, SummaryRow& row,
                 const ShareFactorsTo* shareFactors = nullptr) {
    // An exercise whose grant is not found is still counted, with an option price of 0.
    const Transaction* grant = calc::GrantRecord(account, x.GrantNo);
    const Currency optionPrice = grant ? grant->OptionPrice : Currency();
    const float priceFactor = PriceSplitFactor(account, index, x.TransDate, x.GrantNo);
    // Widened to 64 bits so that the subtraction and the products below do not start from 32-bit
    // arithmetic.
    const std::int64_t exercised = x.NumExercised;
    const std::int64_t sold = exercised - x.NumKept;

    const Currency p = MulRate(optionPrice, priceFactor);
    // The factor is applied to the whole cost and not to one share's price, so that a rounding in
    // p is not multiplied by the number of shares.
    const Currency cost = MulRate(optionPrice * exercised, priceFactor);
    // The cost covers the kept shares too, while only the sold ones bring money in. For 100
    // exercised at 10, 40 kept and a market price of 25, gross is 25 × 60 - 1000 = 500; with 80
    // kept it is 500 - 1000 = -500.
    const Currency gross = x.MarketPrice * sold - cost;
    // Both spreads run over the exercised shares, kept ones included. In the example above s is
    // (25 - 10) × 100 = 1500, and a fair market value of 28 makes f 1800.
    const Currency s = (x.MarketPrice - p) * exercised;
    const Currency f = (x.FairMarketValue - p) * exercised;

    // Withholding rests on s, the spread to the market price, even where the estimates below use
    // the larger f.
    const Currency stateW = MulRate(s, rates.StateWithheld);
    const Currency cityW = MulRate(s, rates.CityWithheld);
    const Currency otherW = MulRate(s, rates.OtherWithheld);
    const Currency fedW = MulRate(s, rates.FedWithheld);

    // Estimated taxes rest on the larger spread. A fair market value of 0 makes f minus p times
    // the count, so s is then the base for any market price above 0.
    const Currency b = f > s ? f : s;
    const Currency stateA = Additional(b, rates.StateEstimated, rates.StateWithheld);
    const Currency cityA = Additional(b, rates.CityEstimated, rates.CityWithheld);
    const Currency otherA = Additional(b, rates.OtherEstimated, rates.OtherWithheld);
    // State, city and other taxes come off the federal base, so their amounts have to be known
    // first. With b 1000, 50 of state tax withheld, no other local tax, a federal estimated rate
    // of 0.25 and 200 withheld, this is 950 × 0.25 - 200 = 37.50.
    const Currency fedA =
        rates.FedEstimated > 0
            ? MulRate(b - stateA - stateW - cityA - cityW - otherA - otherW, rates.FedEstimated) -
                  fedW
            : Currency();

    // An overflow from here on can leave row partly added to, so a caller should sum into a row
    // that it drops when this throws, as ComputeSummary does.
    row.SumGross += gross;
    row.SumStateWithheld += stateW;
    row.SumCityWithheld += cityW;
    row.SumOtherWithheld += otherW;
    row.SumFedWithheld += fedW;
    row.SumTotalWithheld += fedW + stateW + cityW + otherW;
    row.SumStateAdditional += stateA;
    row.SumCityAdditional += cityA;
    row.SumOtherAdditional += otherA;
    row.SumFedAdditional += fedA;
    row.SumTotalAdditional += fedA + stateA + cityA + otherA;
    row.SumBrokerFees += ExerciseBrokerFees(rates, sold);

    // Factors passed in must have been built for this same lastDate, or the two branches would
    // restate counts on different bases.
    const float shareFactor = shareFactors ? shareFactors->From(x.TransDate)
                                           : ShareSplitFactor(account, index, x.TransDate, lastDate);
    row.SumExercised = AddCount(row.SumExercised, Restated(shareFactor, x.NumExercised));
    row.SumKept = AddCount(row.SumKept, Restated(shareFactor, x.NumKept));
    std::int32_t sumSold;
    // Sold is taken from the two rounded sums and not rounded itself, so that sold plus kept
    // equals exercised. With a factor of 1.5, 5 exercised become 8 and 3 kept become 4, leaving 4
    // sold; restating the 2 sold directly would give 3.
    if (__builtin_sub_overflow(row.SumExercised, row.SumKept, &sumSold)) ThrowOverflow();
    row.SumSold = sumSold;
    // Taken afresh from the running sums, so the row is consistent after each exercise. A negative
    // additional tax raises the net.
    row.SumNet = row.SumGross - row.SumTotalWithheld - row.SumTotalAdditional - row.SumBrokerFees;
}

SummaryFigures FiguresOf(const SummaryRow& row) {
    SummaryFigures f;
    f.OptExer = std::to_string(row.SumExercised);
    f.OptKept = std::to_string(row.SumKept);
    f.OptSold = std::to_string(row.SumSold);
    f.GrossRet = FormatAmount(row.SumGross);
    f.FedTaxWith = FormatAmount(row.SumFedWithheld);
    f.FedEst = FormatAmount(row.SumFedAdditional);
    f.StateTaxWith = FormatAmount(row.SumStateWithheld);
    f.StateTaxEst = FormatAmount(row.SumStateAdditional);
    f.CityTaxWith = FormatAmount(row.SumCityWithheld);
    f.CityTaxEst = FormatAmount(row.SumCityAdditional);
    f.OtherTaxWith = FormatAmount(row.SumOtherWithheld);
    f.OtherTaxEst = FormatAmount(row.SumOtherAdditional);
    f.TotalTaxWith = FormatAmount(row.SumTotalWithheld);
    f.TotalTaxEst = FormatAmount(row.SumTotalAdditional);
    f.BrokerFees = FormatAmount(row.SumBrokerFees);
    f.NetRet = FormatAmount(row.SumNet);
    return f;
}

}  // namespace

void AddSummaryExercise(const Account& account, const calc::DateListIndex& index, const Transaction& x,
                        const RatesRecord& rates, DateSerial lastDate, SummaryRow& row) {
    // Without prepared factors the share factor is looked up in each call, which gives a caller
    // with single exercises nothing to set up.
    AddExercise(account, index, x, rates, lastDate, row);
}

void ClearSummary(SummaryState& state) { state.SummaryTotals = SummaryRow(); }

void LoadSummaryRates(const Account& account, RatesRecord& rates, int kind, int slot) {
    const Transaction* t = SlotRecord(account, slot);
    const TransactionFields none;
    // A slot of the wrong kind falls back to the blank record, so the copy replaces the rates in
    // force instead of leaving the previous record's standing.
    const TransactionFields& record = t && t->Kind == kind ? *t : none;
    if (kind == TransKind::Tax) CopyTaxRates(rates, record);
    else if (kind == TransKind::Broker) CopyBrokerRates(rates, record);
}

bool ComputeSummary(const Account& account, SummaryState& state) {
    const bool allGrants = (state.SummaryMode & kSummaryAllGrants) != 0;
    const bool allYears = (state.SummaryMode & kSummaryAllYears) != 0;

    const Transaction* grant = nullptr;
    if (!allGrants) {
        // The refusals here and below come before the first write to state, which is what keeps
        // the last heading and figures in place.
        if (state.SummaryGrant < 1 || state.SummaryGrant > account.GrantCount()) return false;
        grant = calc::GrantRecord(account, state.SummaryGrant);
        if (!grant) return false;
    }
    const int year = allYears ? 0 : ListedYear(state.SummaryYear);
    if (!allYears && year == 0) return false;

    const Transaction* first = SlotRecord(account, account.FirstTrans);
    const Transaction* last = SlotRecord(account, account.LastTrans);
    // All years of an account without transactions is no period at all.
    std::optional<DateSerial> start;
    std::optional<DateSerial> end;
    if (!allYears) {
        start = DateSerialFromYMD(year, 1, 1);
        end = DateSerialFromYMD(year, 12, 31);
    } else if (first && last) {
        start = first->TransDate;
        end = last->TransDate;
    }
    // Counts are restated through every split up to the last transaction, so
    // that exercises before and after a split add up in today's shares.
    // A walk has a period, and so this date.
    const std::optional<DateSerial> lastDate = last ? std::optional<DateSerial>(last->TransDate) : end;

    // The account does not change during the walk: one index serves it.
    const calc::DateListIndex& index = calc::IndexFor(account);
    SummaryRow row;
    RatesRecord rates;
    // Empty only when lastDate is; end is empty then too and the walk does not start, so the
    // dereferences inside it have a value.
    const std::optional<ShareFactorsTo> shareFactors =
        lastDate ? std::optional<ShareFactorsTo>(std::in_place, account, index, *lastDate) : std::nullopt;
    // The step limit ends the walk even if damaged links run in a circle.
    int steps = calc::WalkLimit(account);
    // The walk starts at the first transaction and not at the period's start, so that earlier
    // rates are loaded: a tax record of 2018 still governs an exercise of March 2020 if no later
    // one comes between. Stopping at the first date past the end relies on the list being in date
    // order.
    for (const Transaction* t = end ? first : nullptr; t && steps-- > 0 && t->TransDate <= *end;
         t = SlotRecord(account, t->NextByDate)) {
        StopPoint();
        if (t->Kind == TransKind::Tax || t->Kind == TransKind::Broker) {
            LoadSummaryRates(account, rates, t->Kind, t->Slot);
        } else if (t->Kind == TransKind::Exercise && t->TransDate >= *start &&
                   (allGrants || t->GrantNo == state.SummaryGrant)) {
            AddExercise(account, index, *t, rates, *lastDate, row, &*shareFactors);
        }
    }

    // Totals and rates were gathered in locals, so an overflow thrown during the walk leaves state
    // untouched.
    state.SummaryTotals = row;
    state.SummaryRates = rates;
    state.PeriodStart = start;
    state.PeriodEnd = end;
    // grant is null only for all grants here, since a missing grant has already returned false.
    state.GrantName = allGrants ? std::string("All grants")
                                : grant->Description.ShownPrefix(15);
    state.GrantLabel = allGrants ? state.GrantName : LabelText(state.GrantName);
    state.ForLabel = "for";
    state.YearLabel = allYears ? std::string("all years") : state.SummaryYear;
    state.Figures = FiguresOf(row);
    return true;
}

std::vector<std::string> SummaryYears(const Account& account) {
    std::vector<std::string> years;
    const Transaction* first = SlotRecord(account, account.FirstTrans);
    const Transaction* last = SlotRecord(account, account.LastTrans);
    if (!first || !last) return years;
    const int to = YMDFromDateSerial(last->TransDate).year;
    // Years without a transaction are listed too: a first one in 2018 and a last one in 2021 give
    // four items.
    for (int y = YMDFromDateSerial(first->TransDate).year; y <= to; ++y)
        years.push_back(std::to_string(y));
    return years;
}

std::vector<std::string> SummaryGrantNames(const Account& account) {
    std::vector<std::string> names;
    for (int g = 1; g <= account.GrantCount(); ++g) {
        const Transaction* grant = calc::GrantRecord(account, g);
        // A grant without a record keeps its place with an empty name, because SummaryGrant is the
        // list position plus 1 and a gap would shift the later grants.
        names.push_back(grant ? grant->Description.Shown() : std::string());
    }
    return names;
}

std::string SummaryFileText(const SummaryState& state) {
    const SummaryFigures& f = state.Figures;
    std::string out;
    out += CsvLine()
               .Text(state.GrantName + " " + state.ForLabel + " " + state.YearLabel)
               .str();
    // A line without cells is only its CR LF.
    out += CsvLine().str();
    out += CsvLine().Text("Options Exercised").Text("Options Kept").Text("Options Sold").str();
    // The figures follow the order of the titles one line above, here and in the pairs below;
    // nothing but that order ties them together.
    out += CsvLine().FigureText(f.OptExer).FigureText(f.OptKept).FigureText(f.OptSold).str();
    out += CsvLine().Text("Gross Return").str();
    out += CsvLine().FigureText(f.GrossRet).str();
    out += CsvLine().Text("Fed. Tax Withheld").Text("Est. Fed. Tax").str();
    out += CsvLine().FigureText(f.FedTaxWith).FigureText(f.FedEst).str();
    out += CsvLine().Text("State Tax Withheld").Text("Est. State Tax").str();
    out += CsvLine().FigureText(f.StateTaxWith).FigureText(f.StateTaxEst).str();
    out += CsvLine().Text("City Tax Withheld").Text("Est. City Tax").str();
    out += CsvLine().FigureText(f.CityTaxWith).FigureText(f.CityTaxEst).str();
    out += CsvLine().Text("Other Tax Withheld").Text("Est. Other Tax").str();
    out += CsvLine().FigureText(f.OtherTaxWith).FigureText(f.OtherTaxEst).str();
    out += CsvLine().Text("Total Tax Withheld").Text("Est. Total Tax").str();
    out += CsvLine().FigureText(f.TotalTaxWith).FigureText(f.TotalTaxEst).str();
    out += CsvLine().Text("Broker Fees").str();
    out += CsvLine().FigureText(f.BrokerFees).str();
    out += CsvLine().Text("Net Return").str();
    out += CsvLine().FigureText(f.NetRet).str();
    return out;
}

}  // namespace vestora
