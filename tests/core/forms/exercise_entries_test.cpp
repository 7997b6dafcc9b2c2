/*
 * Exercises the option exercise window without its user interface: the tests pass box texts to the
 * accept functions and inspect the window state they update. The path is grant, date, sale price,
 * fair market value, number to exercise, number to sell, and each accepted entry sets a flag and
 * recalculates the figures. The boxes show one grant at a time, while the plans keep the values of
 * every grant, indexed by its number from 1. Add All turns the plans into stored transactions.
 * Later tests open a recorded exercise, change, confirm, delete or split-adjust it, and compare
 * the work file with the index in memory.
 */
#include "forms/exercise_entries.h"

#include "storage/account_file.h"
#include "calc/vesting.h"
#include "forms/transaction_window.h"
#include "session.h"
#include "session_files.h"
#include "support/account_builder.h"
#include "support/scripted_prompt.h"
#include "support/work_file_check.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::Money;
using testing::ScriptedPrompt;
using testing::TaxRates;

// Alpha: 1,000 options at 10.00 granted 01/01/1994; Beta: 500 at 4.00 granted
// 01/01/1995; both vested at once. Rates from 01/01/1994: withheld 28 % federal,
// 5 % state, 1 % city; estimated 33 %, 6 %, 1 %.
const TaxRates kRates{.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1,
                      .FedEstimated = 33, .StateEstimated = 6, .CityEstimated = 1};

// Alpha becomes grant number 1 and Beta number 2, while the grant list counts from 0. The selected
// date lies after both grant dates, so 1,500 options are exercisable before a grant is chosen.
AccountBuilder TwoGrants() {
    AccountBuilder b;
    b.Tax(Date(1, 1, 1994), kRates);
    b.Grant({.Description = "Alpha", .GrantDate = Date(1, 1, 1994),
             .FinalExerciseDate = Date(1, 1, 2004), .Quantity = 1000, .OptionPrice = 10,
             .InitialPercent = 1, .InitialWait = 0});
    b.Grant({.Description = "Beta", .GrantDate = Date(1, 1, 1995),
             .FinalExerciseDate = Date(1, 1, 2005), .Quantity = 500, .OptionPrice = 4,
             .InitialPercent = 1, .InitialWait = 0});
    b.selection.Date = Date(3, 1, 1995);
    return b;
}

// Makes a built account and its selection the session's.
void Install(Session& session, AccountBuilder built) {
    // Only the account is moved from; the selection is a separate member and can still be read
    // afterwards.
    session.account = std::move(built.account);
    session.selection = built.selection;
}

// Holds the account in memory alone, which is enough for tests that stop at the boxes. The prompt
// is declared before the session because the session is built on it and members are constructed in
// order of declaration.
struct Fixture {
    ScriptedPrompt prompt;
    Session session{prompt};
    ExerciseWindowState window;
    explicit Fixture(bool whatIf = true) {
        // The account must be in place before the window opens, since opening reads the selected
        // date and price and works out the exercisable totals.
        Install(session, TwoGrants());
        window = OpenExerciseNew(session, whatIf);
    }
    // Grant (0-based), date, sale price, fair market value (empty: the copy),
    // number to exercise and to sell, each accepted with Enter.
    void Plan(int grant, const char* date, const char* sale, const char* fmv,
              const char* exercise, const char* sell) {
        // The order is needed: a date without a grant is sent back to the grant list, and the
        // number to sell is measured against the number to exercise. A failed assertion in here
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(ExerciseGrantChosen(session, window, grant).Accepted);
        ASSERT_TRUE(AcceptExerDate(session, window, date, true).Accepted);
        ASSERT_TRUE(AcceptSalePrice(session, window, sale, true).Accepted);
        // Leaving this box alone keeps the fair market value tied to the sale price; accepting a
        // text of its own sets FmvChanged and cuts that tie.
        if (*fmv) {
            ASSERT_TRUE(AcceptFMV(session, window, fmv, true).Accepted);
        }
        ASSERT_TRUE(AcceptNumToExer(session, window, exercise, true).Accepted);
        ASSERT_TRUE(AcceptNumToSell(session, window, sell, true).Accepted);
    }
};

TEST(OpenExerciseNew, TakesTheSelectedDateAndTheCurrentPrice) {
    struct Case { const char* name; double price; const char* sale; int flags; };
    // A price of zero means that none is known: both price boxes stay empty and their flags unset,
    // so that 0.00 is not taken for an entry. A price of 12.5 fills both boxes with "12.50" and
    // sets both flags.
    const Case cases[] = {{"no price", 0, "", EntryFlag::EnteredDate},
                          {"a price", 12.5, "12.50",
                           EntryFlag::EnteredDate | EntryFlag::EnteredSalePrice |
                               EntryFlag::EnteredFMV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        Session session(prompt);
        Install(session, TwoGrants());
        // Set before the window opens, because the price is picked up at that moment.
        session.selection.Price = Money(c.price);
        const ExerciseWindowState w = OpenExerciseNew(session, true);
        EXPECT_EQ(w.ExerDateText, "03/01/1995");
        EXPECT_EQ(w.Entries.ExerciseDate, Date(3, 1, 1995));
        EXPECT_EQ(w.Entries.EntryFlags, c.flags);
        EXPECT_EQ(w.Entries.SalePrice, c.sale);
        EXPECT_EQ(w.Entries.FMV, c.sale);
        EXPECT_EQ(w.Figures.Labels.NumVestedAll, "1500");
        // Two grants need three plans, since a plan is found by its grant number and those start
        // at 1.
        EXPECT_EQ(w.Figures.ExercisePlans.size(), 3u);
        EXPECT_TRUE(w.WhatIf);
        EXPECT_EQ(ExerciseGrantItems(session.account),
                  (std::vector<std::string>{"Alpha", "Beta"}));
    }
}

// Alpha on 06/01/1995 at 20.00: 100 exercised, 60 sold. Proceeds 1,200, cost
// 1,000, gross 200; withheld 28 %, 5 % and 1 % of 200 = 68; the gain is
// 100 x 10 = 1,000: state 1 % of it = 10, federal 33 % of (1,000 - 10 - 10 - 2)
// = 322.74 less 56 withheld, so 276.74 additional and a net of -144.74.
TEST(ExerciseEntries, OneGrantPlanned) {
    Fixture f;
    f.Plan(0, "6/1/1995", "20", "", "100", "60");
    const PlanLabels& l = f.window.Figures.Labels;
    EXPECT_EQ(l.ThisGrantLabel, "Alpha");
    EXPECT_EQ(l.NumVested, "1000");
    EXPECT_EQ(l.GrantPrice, "10.00");
    EXPECT_EQ(l.NumToKeep, "40");
    EXPECT_EQ(l.GrossRet, "200.00");
    EXPECT_EQ(l.AmtWith, "68.00");
    EXPECT_EQ(l.EstTax, "276.74");
    EXPECT_EQ(l.NetRet, "-144.74");
    // The exercisable total covers both grants although only Alpha has a plan. The other totals
    // equal Alpha's own figures, as Beta adds nothing yet.
    EXPECT_EQ(l.NumVestedAll, "1500");
    EXPECT_EQ(l.NumToExerAll, "100");
    EXPECT_EQ(l.NumToSellAll, "60");
    EXPECT_EQ(l.NumToKeepAll, "40");
    EXPECT_EQ(l.NetRetAll, "-144.74");
    // The copy takes the text as typed, "20", not a formatted "20.00". It also counts as an entry,
    // which is why the flags below are complete although the box was never visited.
    EXPECT_EQ(f.window.Entries.FMV, "20");  // copied from the sale price
    EXPECT_FALSE(f.window.FmvChanged);
    EXPECT_EQ(f.window.Entries.EntryFlags, EntryFlag::AllEntered);
    EXPECT_TRUE(f.prompt.shown.empty());
}

// A fair market value of 25 makes the gain 100 x 15 = 1,500: state 15,
// federal 33 % of 1,473 = 486.09 less 56, additional 445.09; the gross and
// the withholding still come from the sale price.
TEST(ExerciseEntries, AFairMarketValueAboveTheSalePrice) {
    Fixture f;
    f.Plan(0, "6/1/1995", "20", "25", "100", "60");
    const PlanLabels& l = f.window.Figures.Labels;
    EXPECT_TRUE(f.window.FmvChanged);
    EXPECT_EQ(l.GrossRet, "200.00");
    EXPECT_EQ(l.AmtWith, "68.00");
    EXPECT_EQ(l.EstTax, "445.09");
    // Net is gross less withholding less additional tax: 200.00 - 68.00 - 445.09 = -313.09. Only
    // the tax part has moved against the plan without a separate market value.
    EXPECT_EQ(l.NetRet, "-313.09");
    // A later sale price no longer overwrites the changed value.
    ASSERT_TRUE(AcceptSalePrice(f.session, f.window, "21", true).Accepted);
    EXPECT_EQ(f.window.Entries.FMV, "25");
}

// Beta: 500 at 4.00 exercised and sold at 20.00: gross 8,000, withheld 2,720,
// state 80 and federal 33 % of 7,440 = 2,455.2001 less 2,240 additional.
TEST(ExerciseEntries, TwoGrantsAddUpInTheAllGrantsColumn) {
    Fixture f;
    f.Plan(0, "6/1/1995", "20", "", "100", "60");
    // Alpha's plan stays in the totals while the boxes and the single-grant labels move on to
    // Beta.
    f.Plan(1, "6/1/1995", "20", "", "500", "500");
    const PlanLabels& l = f.window.Figures.Labels;
    EXPECT_EQ(l.ThisGrantLabel, "Beta");
    EXPECT_EQ(l.GrantPrice, "4.00");
    EXPECT_EQ(l.NumVested, "500");
    EXPECT_EQ(l.NumToKeep, "0");
    // 500 x 20 is 10,000 in proceeds, less 500 x 4 = 2,000 in cost.
    EXPECT_EQ(l.GrossRet, "8000.00");
    EXPECT_EQ(l.AmtWith, "2720.00");
    // 80 of state tax plus the federal remainder of 215.20. The net below is then 8,000 - 2,720 -
    // 295.20 = 4,984.80.
    EXPECT_EQ(l.EstTax, "295.20");
    EXPECT_EQ(l.NetRet, "4984.80");
    EXPECT_EQ(l.NumToExerAll, "600");
    EXPECT_EQ(l.NumToSellAll, "560");
    EXPECT_EQ(l.NumToKeepAll, "40");
    // Each total is the sum of the two plans: 200 + 8,000 gross, 276.74 + 295.20 in tax, and
    // -144.74 + 4,984.80 = 4,840.06 net.
    EXPECT_EQ(l.GrossRetAll, "8200.00");
    EXPECT_EQ(l.AmtWithAll, "2788.00");
    EXPECT_EQ(l.EstTaxAll, "571.94");
    EXPECT_EQ(l.NetRetAll, "4840.06");
}

TEST(ExerciseEntries, RefusedEntriesShowTheirMessage) {
    struct Case {
        const char* name;
        int step;  // 0 date, 1 number to exercise, 2 number to sell
        const char* text;
        const char* message;
        int style;
        int clearedFlag;
    };
    // Three of the texts lie just one step beyond a limit: the day before Alpha's grant date,
    // 1,001 of 1,000 exercisable, and 101 to sell of 100 exercised. The fourth is no date at all,
    // its month being 13.
    const Case cases[] = {
        {"a date before the grant date", 0, "12/31/1993",
         "You are trying to exercise options before the grant date.", 64,
         EntryFlag::EnteredDate},
        {"an invalid date", 0, "13/1/1995", "This date is invalid:  Month", 48,
         EntryFlag::EnteredDate},
        {"more than exercisable", 1, "1001",
         "You are trying to exercise more shares than is possible.", 48,
         EntryFlag::EnteredNumExercise},
        {"selling more than exercising", 2, "101",
         "You are trying to sell more than you are exercising.", 64, EntryFlag::EnteredNumSell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A complete plan comes first, so that every flag is set and the loss of exactly one can
        // be seen.
        f.Plan(0, "6/1/1995", "20", "", "100", "60");
        f.prompt.Answering(Answer::Ok);
        EntryOutcome o;
        if (c.step == 0) o = AcceptExerDate(f.session, f.window, c.text, true);
        if (c.step == 1) o = AcceptNumToExer(f.session, f.window, c.text, true);
        if (c.step == 2) o = AcceptNumToSell(f.session, f.window, c.text, true);
        EXPECT_FALSE(o.Accepted);
        ASSERT_EQ(f.prompt.shown.size(), 1u);
        EXPECT_EQ(f.prompt.shown[0].text, c.message);
        EXPECT_EQ(f.prompt.shown[0].style, c.style);
        // The refused entry loses its flag. Putting that bit back must then give the full set
        // again, which would fail if the refusal had cleared another entry as well.
        EXPECT_EQ(f.window.Entries.EntryFlags & c.clearedFlag, 0);
        // The other entries stay.
        EXPECT_EQ(f.window.Entries.EntryFlags | c.clearedFlag, EntryFlag::AllEntered);
    }
}

TEST(ExerciseEntries, TheLimitsThemselvesAreAccepted) {
    Fixture f;
    // The grant date itself, all 1,000 options and a sale of everything exercised sit exactly on
    // the three limits, so the checks must refuse only what goes past them.
    f.Plan(0, "1/1/1994", "20", "", "1000", "1000");
    EXPECT_EQ(f.window.Figures.Labels.NumToKeep, "0");
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(ExerciseEntries, ADateWithoutAGrantGoesToTheList) {
    Fixture f;
    // With Enter the user is led to the list without a message; the second call, without Enter,
    // sends the focus to the same place but also explains why.
    EntryOutcome o = AcceptExerDate(f.session, f.window, "6/1/1995", true);
    EXPECT_FALSE(o.Accepted);
    EXPECT_EQ(o.Focus, ExerciseBox::GrantSelect);
    EXPECT_TRUE(f.prompt.shown.empty());
    // The refused date is not taken over: the window keeps the selected date it opened with.
    EXPECT_EQ(f.window.Entries.ExerciseDate, Date(3, 1, 1995));

    f.prompt.Answering(Answer::Ok);
    o = AcceptExerDate(f.session, f.window, "6/1/1995", false);
    EXPECT_EQ(o.Focus, ExerciseBox::GrantSelect);
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "You must first select a grant.");
    EXPECT_EQ(f.prompt.shown[0].style, 48);
}

TEST(ExerciseEntries, KeysOfTheValueBoxes) {
    Fixture f;
    f.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    // Before a grant is chosen a key in either box is swallowed with a message. The two boxes use
    // different message styles, 48 for the sale price and 64 for the number to exercise.
    EXPECT_FALSE(ExerciseBoxKey(f.session, f.window, ExerciseBox::SalePrice, '5'));
    EXPECT_FALSE(ExerciseBoxKey(f.session, f.window, ExerciseBox::NumToExer, '5'));
    ASSERT_EQ(f.prompt.shown.size(), 2u);
    EXPECT_EQ(f.prompt.shown[0].text, "You must first select a grant.");
    EXPECT_EQ(f.prompt.shown[0].style, 48);
    EXPECT_EQ(f.prompt.shown[1].style, 64);

    ASSERT_TRUE(ExerciseGrantChosen(f.session, f.window, 0).Accepted);
    ASSERT_TRUE(AcceptExerDate(f.session, f.window, "6/1/1995", true).Accepted);
    // The price box lets ':' through, the character right after '9', but not a minus sign. The
    // number box below takes digits and refuses ':'.
    EXPECT_TRUE(ExerciseBoxKey(f.session, f.window, ExerciseBox::SalePrice, ':'));
    EXPECT_FALSE(ExerciseBoxKey(f.session, f.window, ExerciseBox::SalePrice, '-'));
    EXPECT_TRUE(ExerciseBoxKey(f.session, f.window, ExerciseBox::NumToExer, '7'));
    EXPECT_FALSE(ExerciseBoxKey(f.session, f.window, ExerciseBox::NumToExer, ':'));
    // The number to sell takes no key until a number to exercise has been accepted, because it has
    // nothing to be measured against. This refusal is silent: the count of messages at the end of
    // the test is still two.
    EXPECT_FALSE(ExerciseBoxKey(f.session, f.window, ExerciseBox::NumToSell, '7'));
    ASSERT_TRUE(AcceptNumToExer(f.session, f.window, "10", true).Accepted);
    EXPECT_TRUE(ExerciseBoxKey(f.session, f.window, ExerciseBox::NumToSell, '7'));

    // A grant with nothing exercisable takes no number to exercise.
    ASSERT_TRUE(ExerciseGrantChosen(f.session, f.window, 1).Accepted);
    // The first accept runs while Beta is fully exercisable. The waiting time is then changed
    // directly in the account, which the window does not notice by itself.
    ASSERT_TRUE(AcceptExerDate(f.session, f.window, "2/1/1995", true).Accepted);
    f.session.account.Transactions[static_cast<std::size_t>(
        f.session.account.GrantIndex(2, 1))].InitialWait = 12;
    // Accepting the same date again recalculates the figures from the changed grant. With a wait
    // of 12 nothing of Beta is exercisable on 02/01/1995, so the number to exercise refuses
    // digits.
    ASSERT_TRUE(AcceptExerDate(f.session, f.window, "2/1/1995", true).Accepted);
    EXPECT_EQ(f.window.Figures.Labels.NumVested, "0");
    EXPECT_FALSE(ExerciseBoxKey(f.session, f.window, ExerciseBox::NumToExer, '1'));
    EXPECT_EQ(f.prompt.shown.size(), 2u);
}

TEST(ExerciseEntries, ChoosingAnotherGrantEmptiesTheNumbers) {
    Fixture f;
    f.Plan(0, "6/1/1995", "20", "", "100", "60");
    ASSERT_TRUE(ExerciseGrantChosen(f.session, f.window, 1).Accepted);
    // The number boxes belong to the grant on show, so both texts and both flags are emptied;
    // otherwise Alpha's 100 and 60 would pass for entries of Beta.
    EXPECT_EQ(f.window.Entries.NumToExer, "");
    EXPECT_EQ(f.window.Entries.NumToSell, "");
    EXPECT_EQ(f.window.Entries.EntryFlags & (EntryFlag::EnteredNumExercise |
                                            EntryFlag::EnteredNumSell),
              0);
    // List position 1 is grant number 2. Alpha's plan, at index 1, still holds its 100, so
    // switching grants loses no planning.
    EXPECT_EQ(f.window.Entries.PlanGrant, 2);
    EXPECT_EQ(f.window.Figures.ExercisePlans[1].PlanExercise, 100);
    // Positions 0 and 1 are the only grants, so 2 is past the end of the list and is refused.
    EXPECT_FALSE(ExerciseGrantChosen(f.session, f.window, 2).Accepted);
}

// ---- Add All -------------------------------------------------------------------------

struct WorkFixture {
    // Backs the session with a real work file in a temporary directory, for tests that store
    // transactions and read them back.
    ScriptedPrompt prompt;
    Session session{prompt};
    testing::TempDir dir;

    WorkFixture() {
        // The directory must be set before the account is created, since the new work file is
        // placed there.
        session.work.WorkFileDir = dir.path().string();
        EXPECT_TRUE(NewAccount(session));
        for (const Transaction& t : TwoGrants().account.Transactions) {
            // Free entries are unused slots of the built account, not transactions, and must not
            // reach the file. The rest go through AddTransaction, so that the file and the index
            // are filled together.
            if (t.Kind == TransKind::Free) continue;
            Transaction copy = t;
            EXPECT_GT(AddTransaction(session, copy), 0);
        }
        session.selection.Date = Date(3, 1, 1995);
    }
    // The body runs before the members are destroyed, so the work file is discarded while the
    // session and the directory still exist.
    ~WorkFixture() { DiscardWorkFile(session); }
};

// Reads the chain from the work file instead of the account in memory, so the tests see what was
// really stored. The result keeps the order of the chain.
std::vector<StoredTransaction> Exercises(Session& session) {
    std::vector<StoredTransaction> chain;
    EXPECT_TRUE(ReadStoredChain(session, chain));
    std::vector<StoredTransaction> out;
    for (const StoredTransaction& s : chain)
        if (s.Kind == TransKind::Exercise) out.push_back(s);
    return out;
}

TEST(ExerciseAddAll, RecordsOneExercisePerPlannedGrant) {
    WorkFixture w;
    ExerciseWindowState window = OpenExerciseNew(w.session, false);
    // Enters a market value different from the sale price, so that a mix-up of the two stored
    // amounts would show. The date varies by grant, because each plan carries its own.
    const auto plan = [&](int grant, const char* date, const char* exercise, const char* sell) {
        ASSERT_TRUE(ExerciseGrantChosen(w.session, window, grant).Accepted);
        ASSERT_TRUE(AcceptExerDate(w.session, window, date, true).Accepted);
        ASSERT_TRUE(AcceptSalePrice(w.session, window, "20", true).Accepted);
        ASSERT_TRUE(AcceptFMV(w.session, window, "21.5", true).Accepted);
        ASSERT_TRUE(AcceptNumToExer(w.session, window, exercise, true).Accepted);
        ASSERT_TRUE(AcceptNumToSell(w.session, window, sell, true).Accepted);
    };
    plan(0, "6/1/1995", "100", "60");
    plan(1, "7/1/1995", "500", "200");
    const std::int32_t countBefore = w.session.account.TransCount;
    ASSERT_TRUE(ExerciseAddAll(w.session, window));
    EXPECT_TRUE(w.prompt.shown.empty());
    EXPECT_TRUE(w.session.account.AccountChanged);
    // One transaction for each planned grant, nothing more.
    EXPECT_EQ(w.session.account.TransCount, countBefore + 2);

    const std::vector<StoredTransaction> x = Exercises(w.session);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].GrantNo, 1);
    EXPECT_EQ(x[0].TransDate, Date(6, 1, 1995));
    EXPECT_EQ(x[0].MarketPrice, Money(20));
    EXPECT_EQ(x[0].FairMarketValue, Money(21.5));
    EXPECT_EQ(x[0].NumExercised, 100);
    // The record stores the shares kept, not those sold: 100 - 60 = 40 here and 500 - 200 = 300
    // for Beta.
    EXPECT_EQ(x[0].NumKept, 40);
    EXPECT_EQ(x[1].GrantNo, 2);
    EXPECT_EQ(x[1].TransDate, Date(7, 1, 1995));
    EXPECT_EQ(x[1].NumExercised, 500);
    EXPECT_EQ(x[1].NumKept, 300);
    // Counts both grants up to and including the given day: 100 from June and the 500 dated
    // 07/01/1995 itself.
    EXPECT_EQ(ExercisedShares(w.session.account, 1, 2, Date(7, 1, 1995)), 600);
    EXPECT_TRUE(WorkFileMatchesIndex(w.session));
}

// A plan dated 12/30/1899, serial 0, is a plan like any other.
TEST(ExerciseAddAll, APlanOnTheDayOfSerialZeroIsRecorded) {
    WorkFixture w;
    // The exercise date must not precede the grant date, so a plan at serial 0 needs a grant from
    // before 12/30/1899. None of the usual two is that old.
    Transaction grant;
    grant.Kind = TransKind::Grant;
    grant.Description = "Old";
    grant.GrantDate = grant.TransDate = Date(1, 1, 1899);
    grant.FinalExerciseDate = Date(1, 1, 1910);
    grant.Quantity = 100;
    grant.OptionPrice = Money(1);
    grant.InitialPercent = 1;
    grant.VestingPeriod = 12;
    ASSERT_GT(AddTransaction(w.session, grant), 0);
    ExerciseWindowState window = OpenExerciseNew(w.session, false);
    // The added grant stands third, at position 2, and is recorded as grant number 3 although its
    // date is the earliest.
    ASSERT_TRUE(ExerciseGrantChosen(w.session, window, 2).Accepted);
    ASSERT_TRUE(AcceptExerDate(w.session, window, "12/30/1899", true).Accepted);
    ASSERT_TRUE(AcceptSalePrice(w.session, window, "20", true).Accepted);
    ASSERT_TRUE(AcceptNumToExer(w.session, window, "10", true).Accepted);
    ASSERT_TRUE(AcceptNumToSell(w.session, window, "10", true).Accepted);
    ASSERT_TRUE(ExerciseAddAll(w.session, window));
    EXPECT_TRUE(w.prompt.shown.empty());
    const std::vector<StoredTransaction> x = Exercises(w.session);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].GrantNo, 3);
    // Zero is the real stored date here. Code that read a zero date as "no plan" would have
    // skipped this grant and left no exercise at all.
    EXPECT_EQ(x[0].TransDate, 0.0);
    EXPECT_EQ(x[0].NumExercised, 10);
}

TEST(ExerciseAddAll, MissingEntriesOrAWhatIfRecordNothing) {
    WorkFixture w;
    ExerciseWindowState window = OpenExerciseNew(w.session, false);
    ASSERT_TRUE(ExerciseGrantChosen(w.session, window, 0).Accepted);
    ASSERT_TRUE(AcceptExerDate(w.session, window, "6/1/1995", true).Accepted);
    ASSERT_TRUE(AcceptSalePrice(w.session, window, "20", true).Accepted);
    ASSERT_TRUE(AcceptNumToExer(w.session, window, "100", true).Accepted);
    // Only the number to sell is missing, yet the message lists all five entries that a plan needs
    // rather than the one left out.
    w.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(ExerciseAddAll(w.session, window));
    ASSERT_EQ(w.prompt.shown.size(), 1u);
    EXPECT_EQ(w.prompt.shown[0].text,
              "You must make appropriate entries for the following:\r\r\t1. Grant\r\t2. Date"
              "\r\t3. Sale price\r\t4. Number of shares to exercise\r\t5. Number of shares "
              "to sell");
    EXPECT_EQ(w.prompt.shown[0].style, 64);

    ASSERT_TRUE(AcceptNumToSell(w.session, window, "50", true).Accepted);
    // The plan is complete by now, so the what-if setting alone stops the recording. It does so
    // without a message: the count stays at one.
    window.WhatIf = true;
    EXPECT_FALSE(ExerciseAddAll(w.session, window));
    EXPECT_EQ(w.prompt.shown.size(), 1u);
    EXPECT_TRUE(Exercises(w.session).empty());
}

// A plan whose number to exercise falls below the number to sell accepted
// before asks for the number to sell again.
TEST(ExerciseEntries, ALowerNumberToExerciseClearsTheNumberToSell) {
    Fixture f;
    f.Plan(0, "6/1/1995", "20", "", "100", "100");
    // 50 is below the 100 already accepted for sale, so that number no longer fits. Its text, its
    // flag and the planned amount must go together, or Add All could still record a sale of 100.
    ASSERT_TRUE(AcceptNumToExer(f.session, f.window, "50", true).Accepted);
    EXPECT_EQ(f.window.Entries.NumToSell, "");
    EXPECT_EQ(f.window.Entries.EntryFlags & EntryFlag::EnteredNumSell, 0);
    EXPECT_EQ(f.window.Figures.ExercisePlans[1].PlanSell, 0);
    // One at or above it keeps it.
    ASSERT_TRUE(AcceptNumToSell(f.session, f.window, "40", true).Accepted);
    // Equal numbers are allowed: 40 to exercise leaves the 40 to sell in place.
    ASSERT_TRUE(AcceptNumToExer(f.session, f.window, "40", true).Accepted);
    EXPECT_EQ(f.window.Entries.NumToSell, "40");
    EXPECT_TRUE(f.prompt.shown.empty());
}

// A plan that holds more to sell than to exercise (the boxes no longer let
// one arise, but a plan kept for another grant is not shown) is refused.
TEST(ExerciseAddAll, APlanSellingMoreThanItExercisesIsRefused) {
    WorkFixture w;
    ExerciseWindowState window = OpenExerciseNew(w.session, false);
    for (int grant : {0, 1}) {
        ASSERT_TRUE(ExerciseGrantChosen(w.session, window, grant).Accepted);
        ASSERT_TRUE(AcceptExerDate(w.session, window, "6/1/1995", true).Accepted);
        ASSERT_TRUE(AcceptSalePrice(w.session, window, "20", true).Accepted);
        ASSERT_TRUE(AcceptNumToExer(w.session, window, "100", true).Accepted);
        ASSERT_TRUE(AcceptNumToSell(w.session, window, "100", true).Accepted);
    }
    // Alpha's plan is altered behind the boxes while Beta is the grant on show. Its 150 to sell
    // against 100 to exercise can only be found by checking the plans themselves.
    window.Figures.ExercisePlans[1].PlanSell = 150;
    // The entries on show are complete, so the refusal that follows cannot come from the check for
    // missing entries.
    ASSERT_EQ(window.Entries.EntryFlags, EntryFlag::AllEntered);
    w.prompt.Answering(Answer::Ok);
    EXPECT_FALSE(ExerciseAddAll(w.session, window));
    ASSERT_EQ(w.prompt.shown.size(), 1u);
    EXPECT_EQ(w.prompt.shown[0].text, "You are trying to sell more than you are exercising.");
    EXPECT_EQ(w.prompt.shown[0].style, 64);
    // Beta's plan is valid but is not recorded either: one bad plan holds back the whole set.
    EXPECT_TRUE(Exercises(w.session).empty());
}

// When the second exercise cannot be recorded the first is taken back and
// the message names the grant that failed.
TEST(ExerciseAddAll, RecordsAllPlannedGrantsOrNone) {
    WorkFixture w;
    ExerciseWindowState window = OpenExerciseNew(w.session, false);
    for (int grant : {0, 1}) {
        ASSERT_TRUE(ExerciseGrantChosen(w.session, window, grant).Accepted);
        ASSERT_TRUE(AcceptExerDate(w.session, window, "6/1/1995", true).Accepted);
        ASSERT_TRUE(AcceptSalePrice(w.session, window, "20", true).Accepted);
        ASSERT_TRUE(AcceptNumToExer(w.session, window, "10", true).Accepted);
        ASSERT_TRUE(AcceptNumToSell(w.session, window, "5", true).Accepted);
    }
    // A date the record cannot hold makes the second record fail.
    window.Figures.ExercisePlans[2].PlanDate = Date(6, 1, 1995) + 0.5;
    // Taken before the attempt, so that the count afterwards shows whether the first exercise was
    // really removed again.
    const std::int32_t countBefore = w.session.account.TransCount;
    std::vector<StoredTransaction> before;
    ASSERT_TRUE(ReadStoredChain(w.session, before));
    // Two answers are needed: the failed record reports its own error first, and the message
    // naming the grant follows as the second.
    w.prompt.Answering(Answer::Ok).Answering(Answer::Ok);
    EXPECT_FALSE(ExerciseAddAll(w.session, window));
    ASSERT_EQ(w.prompt.shown.size(), 2u);
    EXPECT_EQ(w.prompt.shown[1].text, AddAllFailedText("Beta"));
    EXPECT_EQ(AddAllFailedText("Beta"),
              "The exercise of the grant \"Beta\" could not be recorded, so none of the planned "
              "exercises was recorded.");
    EXPECT_TRUE(Exercises(w.session).empty());
    // Taking back has to restore the count, the exercised shares and the agreement of file and
    // index, not just hide the first exercise from the list.
    EXPECT_EQ(w.session.account.TransCount, countBefore);
    EXPECT_EQ(ExercisedShares(w.session.account, 1, 2, Date(7, 1, 1995)), 0);
    EXPECT_TRUE(WorkFileMatchesIndex(w.session));
}

// ---- Recorded exercises ----------------------------------------------------------------

struct RecordedFixture : WorkFixture {
    std::int16_t slot = 0;
    // Records an exercise of Alpha's entire 1,000 options with 400 kept, hence 600 sold. Nothing
    // of the grant is left over, which makes it visible whether a mode counts the exercise's own
    // shares as available.
    RecordedFixture() {
        Transaction t;
        t.Kind = TransKind::Exercise;
        t.GrantNo = 1;
        t.TransDate = Date(6, 1, 1995);
        t.MarketPrice = Money(20);
        t.FairMarketValue = Money(21.5);
        t.NumExercised = 1000;
        t.NumKept = 400;
        slot = AddTransaction(session, t);
        EXPECT_GT(slot, 0);
        // The window functions for recorded exercises are given no slot; the current transaction
        // tells them which one to open, change or delete.
        session.account.CurrentTrans = slot;
    }
    // Returns a reference into the account, so each call sees the record as it is at that moment.
    const Transaction& T() const { return session.account.Transactions[static_cast<std::size_t>(slot)]; }
};

TEST(OpenExerciseRecorded, FillsTheBoxesFromTheExerciseInEachMode) {
    struct Case { const char* name; int mode; int flags; };
    // Adjusting starts with only the grant confirmed plus the adjusting bit; the boxes are filled,
    // but their flags are withheld until the user goes through them. The other modes start with
    // everything entered.
    const Case cases[] = {
        {"modify", ModeModify, EntryFlag::AllEntered},
        {"delete", ModeDelete, EntryFlag::AllEntered},
        {"view", ModeView, EntryFlag::AllEntered},
        {"adjust", ModeAdjust, EntryFlag::EnteredGrant | EntryFlag::AdjustingBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedFixture r;
        const ExerciseWindowState w = OpenExerciseRecorded(r.session, c.mode);
        EXPECT_EQ(w.ExerDateText, "06/01/1995");
        EXPECT_EQ(w.Entries.SalePrice, "20.00");
        EXPECT_EQ(w.Entries.FMV, "21.50");
        EXPECT_EQ(w.Entries.NumToExer, "1000");
        // Derived from the record, which holds only the shares kept: 1,000 - 400 = 600.
        EXPECT_EQ(w.Entries.NumToSell, "600");
        EXPECT_EQ(w.Entries.PlanGrant, 1);
        EXPECT_EQ(w.Entries.EntryFlags, c.flags);
        // The stored 21.50 stands as a value of its own, so a later change of the sale price does
        // not overwrite it.
        EXPECT_TRUE(w.FmvChanged);
        // Its own 1,000 options count as exercisable, as when it was made.
        EXPECT_EQ(w.Figures.Labels.NumVested, c.mode == ModeView ? "0" : "1000");
        EXPECT_EQ(w.Figures.Labels.NumToKeep, "400");
        // 600 sold at 20.00 bring 12,000, less 1,000 x 10.00 = 10,000 to exercise.
        EXPECT_EQ(w.Figures.Labels.GrossRet, "2000.00");
        EXPECT_EQ(ExerciseInfoText(c.mode), c.mode == ModeAdjust ? "You must verify these entries." : "");
        EXPECT_TRUE(r.prompt.shown.empty());
    }
}

TEST(ExerciseAccept, StoresTheChangedPlanInTheExercise) {
    RecordedFixture r;
    ExerciseWindowState w = OpenExerciseRecorded(r.session, ModeModify);
    // Each change is accepted in the window first; the stored exercise is only written by
    // ExerciseAccept.
    ASSERT_TRUE(AcceptExerDate(r.session, w, "7/1/1995", true).Accepted);
    ASSERT_TRUE(AcceptNumToExer(r.session, w, "1000", true).Accepted);
    ASSERT_TRUE(AcceptNumToSell(r.session, w, "700", true).Accepted);
    EXPECT_TRUE(ExerciseAccept(r.session, w).Accepted);
    EXPECT_EQ(r.T().TransDate, Date(7, 1, 1995));
    EXPECT_EQ(r.T().NumExercised, 1000);
    // 1,000 - 700 = 300. The two prices were not touched and must come through the rewrite
    // unchanged.
    EXPECT_EQ(r.T().NumKept, 300);
    EXPECT_EQ(r.T().MarketPrice, Money(20));
    EXPECT_EQ(r.T().FairMarketValue, Money(21.5));
    EXPECT_TRUE(r.prompt.shown.empty());
    EXPECT_TRUE(WorkFileMatchesIndex(r.session));
}

// Adjusting: every box but the fair market value must be confirmed again; the
// first unconfirmed one takes the focus.
TEST(ExerciseAccept, AdjustingWantsEachBoxConfirmedAgain) {
    RecordedFixture r;
    ExerciseWindowState w = OpenExerciseRecorded(r.session, ModeAdjust);
    // A copy, not a reference: T() refers to the live record, which would be compared with itself.
    const Transaction before = r.T();
    struct Step { const char* name; std::function<void()> confirm; ExerciseBox focus; };
    // The steps build on each other, each adding one confirmation to those before it. The focus
    // moves through sale price, number to exercise and number to sell, and reaches the date last,
    // although the date comes first when planning. Accepting an unchanged text is enough to
    // confirm it.
    const Step steps[] = {
        {"nothing confirmed", [] {}, ExerciseBox::SalePrice},
        {"sale price", [&] { AcceptSalePrice(r.session, w, "20.00", false); }, ExerciseBox::NumToExer},
        {"number to exercise", [&] { AcceptNumToExer(r.session, w, "1000", false); }, ExerciseBox::NumToSell},
        {"number to sell", [&] { AcceptNumToSell(r.session, w, "600", false); }, ExerciseBox::ExerDate},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.confirm();
        // Messages of earlier steps are dropped so that the count below covers this attempt alone.
        r.prompt.shown.clear();
        r.prompt.Answering(Answer::Ok);
        const EntryOutcome o = ExerciseAccept(r.session, w);
        EXPECT_FALSE(o.Accepted);
        EXPECT_EQ(o.Focus, s.focus);
        EXPECT_TRUE(o.SelectText);
        ASSERT_EQ(r.prompt.shown.size(), 1u);
        EXPECT_EQ(r.prompt.shown[0].text,
                  "Please verify these values.\rEither enter new values or move to each field and press Enter.");
        EXPECT_EQ(r.prompt.shown[0].style, 64);
        // An incomplete confirmation must not write a part of the values; the record stays as it
        // was after each refused step.
        EXPECT_EQ(r.T(), before);
    }
    r.prompt.shown.clear();
    // The last open box. With it confirmed the same call that was refused four times now stores
    // the exercise, with its numbers unchanged.
    ASSERT_TRUE(AcceptExerDate(r.session, w, "06/01/1995", false).Accepted);
    EXPECT_TRUE(ExerciseAccept(r.session, w).Accepted);
    EXPECT_TRUE(r.prompt.shown.empty());
    EXPECT_EQ(r.T().NumExercised, 1000);
    EXPECT_EQ(r.T().NumKept, 400);
}

TEST(ExerciseDelete, TakesTheExerciseOut) {
    RecordedFixture r;
    const std::int32_t countBefore = r.session.account.TransCount;
    // Works on the current transaction set by the fixture. The chain read from the file, the count
    // and the index must all lose the same record.
    EXPECT_TRUE(ExerciseDelete(r.session));
    EXPECT_TRUE(Exercises(r.session).empty());
    EXPECT_EQ(r.session.account.TransCount, countBefore - 1);
    EXPECT_TRUE(WorkFileMatchesIndex(r.session));
}

// After a 2-for-1 split the 1,000 at 20.00 (600 sold) become 2,000 at 10.00.
TEST(ExerciseAutomod, ProposesTheSplitAdjustedValues) {
    RecordedFixture r;
    ExerciseWindowState w = OpenExerciseRecorded(r.session, ModeAdjust);
    // Index 1 belongs to the exercise's grant: its quantities are multiplied by 2 and its prices
    // by 0.5. The factors of 1 around it would change nothing, so picking the wrong entry would
    // show.
    r.session.forms.QtyAdjust = {1, 2, 1};
    r.session.forms.PriceAdjust = {1, 0.5f, 1};
    // The number sold is doubled as well, 600 to 1,200, and the market value goes from 21.50 to
    // 10.75.
    EXPECT_EQ(ProposeAutomod(r.session, w), (AutomodProposal{2000, 1200, Money(10), Money(10.75)}));
    const std::string question =
        "Do you want this transaction automatically modified to the following values?\r\n"
        "Number to exercise:\t2000\r\nNumber to sell:\t1200\r\nSale price:\t10.00\r\nFair market value:\t10.75";
    const Transaction before = r.T();
    // A No must leave the record alone, and the second question must offer the same values again.
    r.prompt.Answering(Answer::No);
    EXPECT_FALSE(ExerciseAutomod(r.session, w));
    EXPECT_EQ(r.T(), before);
    r.prompt.Answering(Answer::Yes);
    EXPECT_TRUE(ExerciseAutomod(r.session, w));
    ASSERT_EQ(r.prompt.shown.size(), 2u);
    EXPECT_EQ(r.prompt.shown[1].text, question);
    EXPECT_EQ(r.prompt.shown[1].style, Style::Question | Style::YesNo);
    EXPECT_EQ(r.T().NumExercised, 2000);
    // The kept shares follow from the proposal: 2,000 - 1,200 = 800, which is also twice the
    // former 400.
    EXPECT_EQ(r.T().NumKept, 800);
    EXPECT_EQ(r.T().MarketPrice, Money(10));
    EXPECT_EQ(r.T().FairMarketValue, Money(10.75));
    EXPECT_TRUE(WorkFileMatchesIndex(r.session));
}

TEST(ExerciseEntries, TheWhatIfCaptionTellsHowToCalculate) {
    EXPECT_EQ(WhatIfCaption(true), "What-If Analysis (F10 to calculate)");
    EXPECT_EQ(WhatIfCaption(false), "What-If Analysis");
}

}  // namespace
}  // namespace vestora
