// The summary of exercised options: what the exercises of all grants or one
// grant, in all years or one calendar year, brought in counts, returns, taxes
// withheld and estimated, broker fees and net return; the texts the window
// shows; and the comma-separated file of those texts.
#pragma once

#include "calc/date_list_index.h"
#include "model/account.h"
#include "model/values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

// The figures being summed. Counts are in shares as they stand after every
// split in the account (see ComputeSummary).
struct SummaryRow {
    std::int32_t SumExercised = 0;
    std::int32_t SumSold = 0;
    std::int32_t SumKept = 0;
    Currency SumGross;
    Currency SpareAmount1;
    Currency SumFedWithheld;
    Currency SumFedAdditional;
    Currency SpareAmount2;
    Currency SumStateWithheld;
    Currency SumStateAdditional;
    Currency SumCityWithheld;
    Currency SumCityAdditional;
    Currency SumOtherWithheld;
    Currency SumOtherAdditional;
    Currency SumTotalWithheld;
    Currency SumTotalAdditional;
    Currency SumBrokerFees;
    Currency SumNet;

    friend bool operator==(const SummaryRow&, const SummaryRow&) = default;
};

// The texts of the window's figure labels, named after the labels.
struct SummaryFigures {
    std::string OptExer, OptKept, OptSold, GrossRet;
    std::string FedTaxWith, FedEst, StateTaxWith, StateTaxEst;
    std::string CityTaxWith, CityTaxEst, OtherTaxWith, OtherTaxEst;
    std::string TotalTaxWith, TotalTaxEst, BrokerFees, NetRet;

    friend bool operator==(const SummaryFigures&, const SummaryFigures&) = default;
};

// Bits of SummaryMode.
inline constexpr std::int16_t kSummaryAllGrants = 1;
inline constexpr std::int16_t kSummaryAllYears = 2;

// What is summed and what the sum came to: the options of the summary and
// its heading and figure texts.
struct SummaryState {
    std::int16_t SummaryMode = kSummaryAllGrants | kSummaryAllYears;
    std::int16_t SummaryGrant = 0;  // list position + 1; 0 while none is chosen
    std::string SummaryYear;        // as listed; empty while none is chosen
    SummaryRow SummaryTotals;
    RatesRecord SummaryRates;
    // The period summed; none for all years of an account without transactions.
    std::optional<DateSerial> PeriodStart;
    std::optional<DateSerial> PeriodEnd;

    // The heading, GrantLabel ForLabel YearLabel. GrantLabel is the label's
    // caption, each "&" of a grant's name doubled; GrantName is the name as
    // the person reads it, which is what the summary file writes: its first
    // 15 characters (not UTF-8 bytes), without trailing blanks.
    std::string GrantLabel = "All grants";
    std::string GrantName = "All grants";
    std::string ForLabel = "for";
    std::string YearLabel = "all years";
    SummaryFigures Figures;
};

// Sets every field of SummaryTotals to 0.
void ClearSummary(SummaryState& state);

// Kind 1 copies the four withheld and four estimated rates of the tax record
// in slot into rates and sets both totals; kind 2 copies the broker name and
// commissions of the broker record in slot. A slot that holds no record of the
// kind copies zeros (and a blank name). The reserved fields are not copied.
void LoadSummaryRates(const Account& account, RatesRecord& rates, int kind, int slot);

// Computes SummaryTotals for SummaryMode, SummaryGrant and SummaryYear and
// sets the heading and the figure texts from them. The tax and broker records
// in force for each exercise are the latest of each kind on or before it,
// also when dated before the period.
//
// Counts: an exercise's options are recorded in shares of its own date. Each
// exercise's exercised and kept counts are restated in shares after every
// split in the account dated on or after the exercise (the basis the graph
// shows), rounded to whole shares, halves to the even number, and then summed;
// with no split the counts are plain sums. Sold is exercised less kept.
//
// A mode that needs a grant (modes 0 and 2) or a year (modes 0 and 1) not
// chosen yet computes nothing, shows nothing new and returns false: the
// heading and figures of the last computation stay, as they do after
// "Select grant" is clicked, until a choice is made in the list.
// Throws CalcError on overflow; the shown texts are then unchanged.
bool ComputeSummary(const Account& account, SummaryState& state);

// What exercise x adds to row under the rates in force for it, its counts
// restated through the splits up to lastDate: one step of ComputeSummary's
// walk, which the tax-year report takes too, so that the two agree. Throws
// CalcError on overflow.
void AddSummaryExercise(const Account& account, const calc::DateListIndex& index, const Transaction& x,
                        const RatesRecord& rates, DateSerial lastDate, SummaryRow& row);

// The items of YearList: every year from the first transaction's to the last
// one's, as four-digit texts in increasing order.
std::vector<std::string> SummaryYears(const Account& account);
// The items of GrantList: each grant's description without trailing blanks.
std::vector<std::string> SummaryGrantNames(const Account& account);

// The twenty lines of the summary file, each with its CR LF: the heading as
// the window shows it (a grant's name with a single "&", not the doubled form
// the label's caption holds), an empty line, then titles and the figure texts
// as the window shows them, each item a text in double quotes (a double quote
// inside doubled). A heading that a spreadsheet would take as a formula gets
// a leading single quote (CsvLine); the figures never do.
std::string SummaryFileText(const SummaryState& state);

}  // namespace vestora
