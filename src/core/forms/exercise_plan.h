// The figures of the exercise and what-if window: options exercisable in the
// selected grant and in all grants, the split-adjusted grant price, the
// numbers to exercise, sell and keep, and the returns of the planned exercise,
// kept per grant so that several grants can be planned in turn.
//
// The window passes in what it has accepted (PlanEntries) and shows the label
// texts that come back (PlanLabels); it computes nothing itself.
#pragma once

#include "model/account.h"
#include "model/values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

struct ExercisePlan {
    std::optional<DateSerial> PlanDate;  // none while the grant is not worked on
    Currency PlanGrantPrice;  // option price adjusted for splits, 3 decimals
    Currency PlanFMV;
    Currency PlanSalePrice;
    Currency PlanGross;
    Currency PlanWithheld;
    Currency PlanAddTax;
    Currency PlanNet;
    std::int32_t PlanExercise = 0;
    std::int32_t PlanSell = 0;
    std::int32_t PlanKeep = 0;

    friend bool operator==(const ExercisePlan&, const ExercisePlan&) = default;
};

// The bits of EntryFlags: what has been entered and accepted.
namespace EntryFlag {
inline constexpr int EnteredDate = 1;
inline constexpr int EnteredGrant = 16;
inline constexpr int EnteredSalePrice = 32;
inline constexpr int EnteredNumExercise = 64;
inline constexpr int EnteredNumSell = 128;
inline constexpr int EnteredFMV = 256;
inline constexpr int AdjustingBit = 512;
inline constexpr int AllEntered = 497;  // every bit but AdjustingBit
}  // namespace EntryFlag

// What the window has accepted.
struct PlanEntries {
    DateSerial ExerciseDate = 0;  // the date last accepted
    std::int16_t PlanGrant = 0;   // the grant chosen; 0 = none yet
    std::string SalePrice;
    std::string FMV;
    std::string NumToExer;
    std::string NumToSell;
    int EntryFlags = 0;
    bool ViewMode = false;  // the window shows a recorded exercise read-only
    // The window changes the recorded exercise CurrentTrans (Modify, Delete):
    // its own options count as exercisable, so that it can keep its number.
    bool Modifying = false;
};

// The texts of the result labels; an empty text is a blank label.
struct PlanLabels {
    std::string ThisGrantLabel = "This Grant";
    std::string GrantPrice;
    std::string NumVested;
    std::string NumToKeep;
    std::string GrossRet;
    std::string AmtWith;
    std::string EstTax;
    std::string NetRet;
    std::string NumVestedAll;
    std::string NumToExerAll;
    std::string NumToSellAll;
    std::string NumToKeepAll;
    std::string GrossRetAll;
    std::string AmtWithAll;
    std::string EstTaxAll;
    std::string NetRetAll;

    friend bool operator==(const PlanLabels&, const PlanLabels&) = default;
};

struct ExercisePlanFigures {
    // Element g belongs to grant g; element 0 holds the totals.
    std::vector<ExercisePlan> ExercisePlans;
    PlanLabels Labels;
};

// The four returns of one grant's planned exercise, as the window shows them:
// gross return (sale proceeds less the exercise cost), withholding on a
// positive gross, the estimated additional tax on the gain at exercise
// (valued at the fair market value when that is above the sale price) and the
// net return. Broker fees are not part of these figures. A fairMarketValue of
// 0 means none was entered. Throws CalcError on overflow.
struct PlanReturns {
    Currency Gross;
    Currency Withheld;
    Currency AddTax;
    Currency Net;

    friend bool operator==(const PlanReturns&, const PlanReturns&) = default;
};
PlanReturns PlanReturnFigures(Currency salePrice, Currency grantPrice, std::int32_t exercise,
                              std::int32_t sell, Currency fairMarketValue,
                              const RatesRecord& rates);

// Fresh figures for an opening window: one zero plan per grant plus the
// totals, labels as designed.
ExercisePlanFigures NewExercisePlanFigures(const Account& account);

// A money box's value: its leading number converted to Currency.
Currency MoneyFromText(std::string_view text);
// A number box's value: its leading number rounded to a whole number, halves
// to the even neighbour.
std::int32_t CountFromText(std::string_view text);

// what = 1 blanks the result labels; what = 2 recomputes and shows what the
// entries allow. Any other value does nothing.
//
// Every operation below reads the tax rates from CurrentRates, which the
// window loads for the exercise date (SelectRatesAt). With AdjustingBit set
// the exercise being adjusted is CurrentTrans. On a CalcError (overflow,
// division by zero) nothing changes: the figures already shown stay.
void Recalculate(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures, int what);

// Options exercisable in all grants at the exercise date.
void ShowAllExercisable(const Account& account, const PlanEntries& entries,
                        ExercisePlanFigures& figures);
// Exercisable count, grant price and description of the chosen grant.
void ShowGrantFigures(const Account& account, const PlanEntries& entries,
                      ExercisePlanFigures& figures);
// Stores the chosen grant's number to exercise and the total.
void SumExercise(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures);
// Stores the chosen grant's numbers to sell and keep and the totals.
void SumSellKeep(const Account& account, const PlanEntries& entries,
                 ExercisePlanFigures& figures);
// Returns of the chosen grant and, once a sale price is entered, of all grants.
void ComputePlanReturns(const Account& account, const PlanEntries& entries,
                        ExercisePlanFigures& figures);

}  // namespace vestora
