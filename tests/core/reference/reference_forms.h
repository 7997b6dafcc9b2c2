// The plain forms of the searches and figures that read more than the date
// and grant lists: the work file as the disk holds it, the summary, the
// export, the graph and the exercise plan, each walked record by record with
// no index, cache or shortcut. The walks of the date and grant lists
// themselves (vesting, split factors, rates in force, returns, growth) are in
// figure_walks.h. The core may find its records faster; its results must stay
// the same as these, bit for bit.
//
// The arithmetic is the core's (single-precision split factors, Currency
// conversions, the rounding rules), so that a difference can only come from
// a search that visits other records or visits them in another order. Steps
// that search nothing are the core's own functions: the money figures of one
// exercise of the export (ComputeExerciseFigures) and the plan's steps that
// store the typed numbers and compute their returns.
#pragma once

#include "core/reference/figure_walks.h"

#include "storage/account_file.h"
#include "reports/export.h"
#include "reports/graph.h"
#include "reports/report_support.h"
#include "reports/summary.h"
#include "forms/exercise_plan.h"
#include "model/account.h"
#include "model/messages.h"
#include "storage/record_codec.h"
#include "calc/returns.h"
#include "model/values.h"
#include "calc/vesting.h"
#include "session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vestora::reference {

// ---- The work file, read from the disk --------------------------------------------------

// The open work file as its file holds it now: read from the disk whole,
// then taken record by record as a walk asks for them.
class WorkFileOnDisk {
public:
    explicit WorkFileOnDisk(const Session& session) : work_(session.work) {
        std::ifstream in(session.work.WorkFileName, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the work file " + session.work.WorkFileName);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    StoredTransaction Read(std::int32_t recNo) const {
        const std::size_t at = static_cast<std::size_t>(recNo - 1) * kRecordSize;
        if (recNo < 1 || at + kRecordSize > bytes_.size())
            throw std::runtime_error("no work-file record " + std::to_string(recNo));
        return DecodeRecord(std::span<const std::uint8_t, kRecordSize>(
            reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at, kRecordSize));
    }

    std::int32_t First() const { return work_.FirstRecord; }

    // The chain from FirstRecord along NextRecord, with each record's number.
    std::vector<ChainRecord> Chain() const {
        std::vector<ChainRecord> chain;
        for (std::int32_t r = work_.FirstRecord; r != 0;) {
            const StoredTransaction s = Read(r);
            chain.push_back({r, s});
            r = s.NextRecord;
            if (chain.size() > 70000) throw std::runtime_error("the work file's chain does not end");
        }
        return chain;
    }

private:
    const WorkFileState& work_;
    std::vector<char> bytes_;
};

// ---- Rates in force and returns, from the work file ----------------------------------------

// The latest record of kind dated on or before date, walking the work file
// (as read from the disk) from its first record; of several on that date the
// last one met, which is the one entered first.
inline StoredFind FindLatestStored(const WorkFileOnDisk& file, DateSerial date, int kind) {
    StoredFind found;
    for (std::int32_t r = file.First(); r != 0;) {
        const StoredTransaction s = file.Read(r);
        if (s.TransDate > date) break;
        if (s.Kind == kind) found = {r, s.Slot};
        r = s.NextRecord;
    }
    return found;
}

inline void SelectRatesAt(const WorkFileOnDisk& file, Account& a, DateSerial date) {
    a.CurTaxTrans = reference::FindLatestStored(file, date, TransKind::Tax).Slot;
    a.CurBrokerTrans = reference::FindLatestStored(file, date, TransKind::Broker).Slot;
    LoadCurrentRates(a, TransKind::Tax, date);
    LoadCurrentRates(a, TransKind::Broker, date);
    a.HasEstimates = a.CurrentRates.TotalEstimated != 0;
}

// The returns under the rates in force as the work file on the disk gives them.
inline Returns ComputeReturns(const WorkFileOnDisk& file, Account& a, int first, int last,
                              Currency price, DateSerial atDate) {
    reference::SelectRatesAt(file, a, atDate);
    return reference::ReturnsAtCurrentRates(a, first, last, price, atDate);
}

// ---- Exercise plan figures ------------------------------------------------------------------

// Recalculate(2) for a window in view mode, or with every entry made: every
// step the rules list, in their order, the exercisable counts and the grant
// price from the walks of figure_walks.h.
inline void RecalculatePlan(const Account& a, const PlanEntries& e, ExercisePlanFigures& fig) {
    const int n = a.GrantCount();
    const int g = e.PlanGrant;
    const DateSerial d = e.ExerciseDate;
    const bool adjusting = (e.EntryFlags & EntryFlag::AdjustingBit) != 0;
    const std::int32_t back =
        adjusting && At(a, a.CurrentTrans).Kind == TransKind::Exercise ? At(a, a.CurrentTrans).NumExercised : 0;
    PlanLabels& labels = fig.Labels;

    auto showAllExercisable = [&] {
        const double vested = reference::VestedShares(a, 1, n, d);
        const double exercised = reference::ExercisedShares(a, 1, n, d);
        labels.NumVestedAll = std::to_string(ToLong(vested - exercised + back));
    };
    auto showGrantFigures = [&] {
        const double vested = reference::VestedShares(a, g, g, d);
        const double exercised = reference::ExercisedShares(a, g, g, d);
        labels.NumVested = std::to_string(ToLong(vested - exercised + back));
        ExercisePlan& plan = fig.ExercisePlans.at(static_cast<std::size_t>(g));
        plan.PlanGrantPrice = reference::AdjustedOptionPrice(a, d, g);
        labels.GrantPrice = FormatPrice(plan.PlanGrantPrice);
        labels.ThisGrantLabel = LabelText(GrantOf(a, g).Description.Shown());
        plan.PlanDate = d;
    };
    // Storing the numbers and computing the returns from them search
    // nothing: those steps are the core's own.
    auto sumExercise = [&] { vestora::SumExercise(a, e, fig); };
    auto sumSellKeep = [&] { vestora::SumSellKeep(a, e, fig); };
    auto computePlanReturns = [&] { vestora::ComputePlanReturns(a, e, fig); };
    auto sellAndReturns = [&] {
        const ExercisePlan& plan = fig.ExercisePlans.at(static_cast<std::size_t>(g));
        if (plan.PlanExercise >= plan.PlanSell) {
            sumSellKeep();
            sumExercise();
            computePlanReturns();
            return;
        }
        for (std::string* label : {&labels.NumToKeep, &labels.GrossRet, &labels.AmtWith, &labels.EstTax,
                                   &labels.NetRet, &labels.NumToKeepAll, &labels.GrossRetAll,
                                   &labels.AmtWithAll, &labels.EstTaxAll, &labels.NetRetAll})
            label->clear();
    };

    fig.ExercisePlans.at(0).PlanDate = d;
    showAllExercisable();
    if (e.ViewMode) {
        showGrantFigures();
        sumExercise();
        sumSellKeep();
        computePlanReturns();
        return;
    }
    // Every entry made: each step, then the sell-and-returns step once more.
    showGrantFigures();
    sumExercise();
    sellAndReturns();
    sellAndReturns();
}

// ---- Summary --------------------------------------------------------------------------------

inline std::int32_t RestatedCount(float factor, std::int32_t count) {
    return factor == 1.0f ? count : ToLong(static_cast<double>(factor) * count);
}

inline Currency AdditionalAmount(Currency b, float estimated, float withheld) {
    if (!(estimated > 0)) return Currency();
    const double base = b.ToDouble();
    return Currency::FromDouble(base * estimated - base * withheld);
}

// The summary for a grant (0: all grants) and a year (0: all years): the
// date list walked from its head over the period, the rates of each tax and
// broker record met on the way, every counted exercise summed.
inline SummaryState ComputeSummary(const Account& a, int grantNo, int year) {
    SummaryState st;
    st.SummaryMode = static_cast<std::int16_t>((grantNo == 0 ? kSummaryAllGrants : 0) |
                                               (year == 0 ? kSummaryAllYears : 0));
    st.SummaryGrant = static_cast<std::int16_t>(grantNo);
    st.SummaryYear = year == 0 ? std::string() : std::to_string(year);
    const DateSerial firstDate = a.FirstTrans ? At(a, a.FirstTrans).TransDate : 0;
    const DateSerial lastDate = a.LastTrans ? At(a, a.LastTrans).TransDate : 0;
    const DateSerial start = year == 0 ? firstDate : DateSerialFromYMD(year, 1, 1);
    const DateSerial end = year == 0 ? lastDate : DateSerialFromYMD(year, 12, 31);

    SummaryRow row;
    RatesRecord rates;
    for (std::int16_t i = a.FirstTrans; i != 0 && !(At(a, i).TransDate > end); i = At(a, i).NextByDate) {
        const Transaction& x = At(a, i);
        if (x.Kind == TransKind::Tax || x.Kind == TransKind::Broker) {
            LoadSummaryRates(a, rates, x.Kind, i);
            continue;
        }
        if (x.Kind != TransKind::Exercise || x.TransDate < start) continue;
        if (grantNo != 0 && x.GrantNo != grantNo) continue;

        const Currency optionPrice = GrantOf(a, x.GrantNo).OptionPrice;
        const float priceFactor = reference::PriceSplitFactor(a, x.TransDate, x.GrantNo);
        const std::int64_t exercised = x.NumExercised;
        const std::int64_t sold = exercised - x.NumKept;
        const Currency p = MulRate(optionPrice, priceFactor);
        const Currency cost = MulRate(optionPrice * exercised, priceFactor);
        const Currency gross = x.MarketPrice * sold - cost;
        const Currency s = (x.MarketPrice - p) * exercised;
        const Currency f = (x.FairMarketValue - p) * exercised;
        const Currency stateW = MulRate(s, rates.StateWithheld);
        const Currency cityW = MulRate(s, rates.CityWithheld);
        const Currency otherW = MulRate(s, rates.OtherWithheld);
        const Currency fedW = MulRate(s, rates.FedWithheld);
        const Currency b = f > s ? f : s;
        const Currency stateA = AdditionalAmount(b, rates.StateEstimated, rates.StateWithheld);
        const Currency cityA = AdditionalAmount(b, rates.CityEstimated, rates.CityWithheld);
        const Currency otherA = AdditionalAmount(b, rates.OtherEstimated, rates.OtherWithheld);
        const Currency fedA =
            rates.FedEstimated > 0
                ? MulRate(b - stateA - stateW - cityA - cityW - otherA - otherW, rates.FedEstimated) - fedW
                : Currency();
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
        row.SumBrokerFees += rates.BrokerFlat + Currency::FromDouble(static_cast<double>(sold) * rates.BrokerPerShare);
        const float shareFactor = reference::ShareSplitFactor(a, x.TransDate, lastDate);
        row.SumExercised += RestatedCount(shareFactor, x.NumExercised);
        row.SumKept += RestatedCount(shareFactor, x.NumKept);
        row.SumSold = row.SumExercised - row.SumKept;
        row.SumNet = row.SumGross - row.SumTotalWithheld - row.SumTotalAdditional - row.SumBrokerFees;
    }

    st.SummaryTotals = row;
    st.SummaryRates = rates;
    st.PeriodStart = start;
    st.PeriodEnd = end;
    st.GrantName = grantNo == 0 ? std::string("All grants")
                                : TrimRight(GrantOf(a, grantNo).Description.Raw().substr(0, 15));
    st.GrantLabel = grantNo == 0 ? st.GrantName : LabelText(st.GrantName);
    st.YearLabel = year == 0 ? std::string("all years") : st.SummaryYear;
    SummaryFigures& fg = st.Figures;
    fg.OptExer = std::to_string(row.SumExercised);
    fg.OptKept = std::to_string(row.SumKept);
    fg.OptSold = std::to_string(row.SumSold);
    fg.GrossRet = FormatAmount(row.SumGross);
    fg.FedTaxWith = FormatAmount(row.SumFedWithheld);
    fg.FedEst = FormatAmount(row.SumFedAdditional);
    fg.StateTaxWith = FormatAmount(row.SumStateWithheld);
    fg.StateTaxEst = FormatAmount(row.SumStateAdditional);
    fg.CityTaxWith = FormatAmount(row.SumCityWithheld);
    fg.CityTaxEst = FormatAmount(row.SumCityAdditional);
    fg.OtherTaxWith = FormatAmount(row.SumOtherWithheld);
    fg.OtherTaxEst = FormatAmount(row.SumOtherAdditional);
    fg.TotalTaxWith = FormatAmount(row.SumTotalWithheld);
    fg.TotalTaxEst = FormatAmount(row.SumTotalAdditional);
    fg.BrokerFees = FormatAmount(row.SumBrokerFees);
    fg.NetRet = FormatAmount(row.SumNet);
    return st;
}

// ---- Export ------------------------------------------------------------------------------------

inline float Percent(float fraction) { return fraction * 100.0f; }

// The export: the work file read from the disk along its chain, the rates
// starting as those in force at the selected date and replaced by each tax
// and broker record met. The money figures of one exercise, given its rates,
// search nothing but the grant's price factor (compared on its own): they
// are the core's ComputeExerciseFigures.
inline std::string ExportText(const Session& session) {
    Account a = session.account;
    const WorkFileOnDisk file(session);
    const DateSerial selected = session.selection.Date;
    reference::SelectRatesAt(file, a, selected);

    std::string out;
    {
        CsvLine titles;
        for (const std::string& title : ExportTitles()) titles.Text(title);
        out += titles.str();
    }
    out += CsvLine().str();
    for (std::int32_t recNo = file.First(); recNo != 0;) {
        const StoredTransaction r = file.Read(recNo);
        recNo = r.NextRecord;
        switch (r.Kind) {
            case TransKind::Tax:
                out += CsvLine().Text("Tax Change").Date(r.TransDate).Empty(12)
                           .Number(Percent(r.FedWithheld)).Number(Percent(r.StateWithheld))
                           .Number(Percent(r.CityWithheld)).Number(Percent(r.OtherWithheld))
                           .Number(Percent(r.FedEstimated)).Number(Percent(r.StateEstimated))
                           .Number(Percent(r.CityEstimated)).Number(Percent(r.OtherEstimated))
                           .str();
                a.CurTaxTrans = r.Slot;
                LoadCurrentRates(a, TransKind::Tax, selected);
                break;
            case TransKind::Broker:
                out += CsvLine().Text("Broker Change").Date(r.TransDate).Empty(20)
                           .Text(r.BrokerName.Shown())
                           .Number(static_cast<float>(r.BrokerFlat.ToDouble()))
                           .Number(r.BrokerPerShare)
                           .str();
                a.CurBrokerTrans = r.Slot;
                LoadCurrentRates(a, TransKind::Broker, selected);
                break;
            case TransKind::Split:
                out += CsvLine().Text("StockSplit").Date(r.TransDate).Empty(23)
                           .Number(r.SplitBefore).Number(r.SplitAfter).str();
                break;
            case TransKind::Price:
                out += CsvLine().Text("Price Record").Date(r.TransDate).Empty(3).Number(r.MarketPrice).str();
                break;
            case TransKind::Exercise: {
                const Currency p =
                    MulRate(GrantOf(a, r.GrantNo).OptionPrice, reference::PriceSplitFactor(a, r.TransDate, r.GrantNo));
                out += CsvLine().Text("Exercise Options").Date(r.TransDate)
                           .Text(GrantOf(a, r.GrantNo).Description.Shown()).Empty().Number(p)
                           .Number(r.MarketPrice).Empty(5).Number(r.FairMarketValue)
                           .Number(r.NumExercised).Number(r.NumKept)
                           .str();
                const ExerciseFigures f = vestora::ComputeExerciseFigures(a, r, a.CurrentRates);
                out += CsvLine().str();
                out += CsvLine().Empty().Text("Gross Return").Text("Fair mkt. return").str();
                out += CsvLine().Empty().Number(f.GrossReturn).Number(f.FairMarketReturn).str();
                out += CsvLine().Empty().Text("Fed. withhold.").Text("Est. fed. taxes")
                           .Text("State withhold.").Text("Est. state taxes").Text("City withhold.")
                           .Text("Est. city taxes").Text("Other withhold.").Text("Est. other taxes")
                           .str();
                out += CsvLine().Empty().Number(f.FedWithheld).Number(f.FedEstimated)
                           .Number(f.StateWithheld).Number(f.StateEstimated).Number(f.CityWithheld)
                           .Number(f.CityEstimated).Number(f.OtherWithheld).Number(f.OtherEstimated)
                           .str();
                out += CsvLine().Empty().Text("Total taxes withheld").Text("Est. total taxes")
                           .Text("Broker fees").str();
                out += CsvLine().Empty().Number(f.TotalWithheld).Number(f.TotalEstimated)
                           .Number(f.BrokerFees).str();
                out += CsvLine().Empty().Text("Net return").str();
                out += CsvLine().Empty().Number(f.NetReturn).str();
                out += CsvLine().str();
                break;
            }
            case TransKind::Grant:
                out += CsvLine().Text("Grant of Options").Date(r.TransDate).Text(r.Description.Shown())
                           .Number(r.Quantity).Number(r.OptionPrice).Empty().Date(r.FinalExerciseDate)
                           .Number(r.InitialWait).Number(Percent(r.InitialPercent))
                           .Number(Percent(r.VestingRate)).Number(r.VestingPeriod)
                           .str();
                break;
            default:
                break;
        }
    }
    return out;
}

// ---- Graph ----------------------------------------------------------------------------------------

// The graph's tables from the work file read from the disk, each price
// restated by the splits dated on or after its point.
inline GraphData BuildGraphData(const Session& session, double loadedHeightPx) {
    const std::vector<ChainRecord> chain = WorkFileOnDisk(session).Chain();
    GraphData d;
    if (!chain.empty()) {
        d.GraphFirstDate = chain.front().record.TransDate;
        d.GraphLastDate = chain.back().record.TransDate;
    }
    for (const ChainRecord& c : chain) {
        const StoredTransaction& r = c.record;
        if (r.Kind == TransKind::Split) {
            d.splits.push_back({r.SplitBefore, r.SplitAfter, r.TransDate});
        } else if (r.Kind == TransKind::Price || r.Kind == TransKind::Exercise || r.Kind == TransKind::Grant) {
            GraphPoint p;
            p.PointText = r.Description;
            p.PointGrant = r.GrantNo;
            p.PointKind = r.Kind;
            p.PointRecord = c.recNo;
            const bool grant = r.Kind == TransKind::Grant;
            p.PointPrice = grant ? r.OptionPrice : r.MarketPrice;
            p.PointDate = grant ? r.GrantDate : r.TransDate;
            p.PointFinalDate = grant ? r.FinalExerciseDate : 0;
            p.PointCount = r.Kind == TransKind::Exercise ? r.NumExercised : 0;
            d.points.push_back(p);
        }
    }
    for (GraphPoint& p : d.points) {
        float factor = 1;
        for (const GraphSplit& s : d.splits)
            if (s.SplitDate >= p.PointDate) factor = Scale(factor, s.SplitOld, s.SplitNew);
        p.PointPrice = MulRate(p.PointPrice, factor);
        d.GraphMaxPrice = std::max(d.GraphMaxPrice, p.PointPrice);
    }
    if (d.GraphMaxPrice <= Currency()) d.GraphMaxPrice = Currency::FromWhole(1);
    const std::int32_t days = ToLong(d.GraphLastDate - d.GraphFirstDate);
    d.Days = days > 0 ? days : 365;
    d.MarginX = static_cast<float>(0.04 * d.Days);
    d.MarginY = static_cast<float>(0.06 * d.GraphMaxPrice.ToDouble());
    d.PlotHeight = static_cast<float>((d.GraphMaxPrice + Currency::FromDouble(2.0 * d.MarginY)).ToDouble());
    d.PlotWidth = static_cast<float>(d.Days + 2.0 * d.MarginX);
    d.HitTolerance = static_cast<float>((d.PlotHeight + d.PlotWidth / 2.0) / loadedHeightPx);
    return d;
}

}  // namespace vestora::reference
