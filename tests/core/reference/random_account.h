// Random accounts for the reference comparisons, built through the core's own
// operations (NewAccount, AddTransaction, ModifyTransaction,
// DeleteTransaction and the recorded-price operations), so that the date
// list, the grant lists and the work file's chain are what a person's typing
// would have made. Each seed gives the same account on every platform.
//
// They hold what makes the searches tricky: grants with every kind of vesting
// schedule, exercises before vesting, on their grant's date and after the
// final date, splits (forward, reverse and odd ratios) on grant and exercise
// dates, busy days with a record of every kind, several records of one kind
// on one day, tax records with and without estimates, broker records,
// recorded prices, deletions and records moved to other dates.
#pragma once

#include "storage/account_file.h"
#include "model/account.h"
#include "model/selection.h"
#include "model/values.h"
#include "session.h"
#include "session_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vestora::reference {

// Call Build once, then ChangeOne as often as wanted; dates() then offers days on which something
// happens. All choices come from the one generator rng_, so the order of the draws is part of the
// account: one draw added or removed changes everything after it for every seed. A refused
// operation is recorded in ok_ and as a test failure, but building goes on. The session is only
// referred to and must outlive the builder.
class RandomAccountBuilder {
public:
    RandomAccountBuilder(Session& session, std::uint64_t seed) : s_(session), rng_(seed) {}

    // Builds the account; false (with a test failure) when an operation refused.
    bool Build() {
        if (!NewAccount(s_)) return Refused("NewAccount");
        start_ = DateSerialFromYMD(1990, 1, 1);
        // The busy days are drawn first because grants, exercises and splits all pick from them.
        for (int k = 0; k < 3; ++k) busy_.push_back(Day());

        // At least one grant is needed: exercises draw their grant number from 1 to GrantCount,
        // and an empty range can't be drawn from.
        const int grants = Int(1, 6);
        for (int k = 0; k < grants; ++k) AddGrant(Chance(0.2) ? Pick(busy_) : Day());
        const int exercises = Int(0, 60);
        for (int k = 0; k < exercises; ++k) AddExercise();
        // Splits come after grants and exercises because they mostly pick from the dates those
        // have left behind.
        const int splits = Int(0, 5);
        for (int k = 0; k < splits; ++k) AddSplit();
        const int taxes = Int(0, 8);
        for (int k = 0; k < taxes; ++k) AddTax(SomeDate());
        const int brokers = Int(0, 6);
        for (int k = 0; k < brokers; ++k) AddBroker(SomeDate());
        const int prices = Int(0, 30);
        for (int k = 0; k < prices; ++k) AddPrice(SomeDate());
        // Busy days: one record of every kind, some twice.
        for (DateSerial d : busy_) {
            AddTax(d);
            AddBroker(d);
            AddSplitOn(d);
            AddPrice(d);
            if (Chance(0.5)) AddGrant(d);
            // GrantCount is read again here, so a grant just added on this day can be exercised on
            // its own date.
            AddExerciseOn(Int(1, s_.account.GrantCount()), d);
            if (Chance(0.5)) AddTax(d);
            if (Chance(0.5)) AddExerciseOn(Int(1, s_.account.GrantCount()), d);
        }
        const int deletions = Int(0, 10);
        for (int k = 0; k < deletions; ++k) DeleteOne();
        const int moves = Int(0, 10);
        for (int k = 0; k < moves; ++k) MoveOne();
        // Freed slots and records are taken again.
        const int more = Int(0, 6);
        for (int k = 0; k < more; ++k) Chance(0.5) ? AddExercise() : AddTax(SomeDate());

        Selection& selected = s_.selection;
        // Zero stands twice, so a third of the accounts have no growth; the negative rate makes
        // prices shrink.
        static constexpr float kGrowth[] = {-0.2f, 0, 0, 0.05f, 0.1f, 0.3f};
        selected.GrowthRate = Pick(kGrowth);
        selected.BasePrice = Currency::FromRaw(Int(10000, 900000));
        // The two dates are drawn independently, so the projection may run forward, backward or
        // over no days at all, which takes the growth and split walks through each of their
        // branches.
        selected.BasePriceDate = SomeDate();
        selected.Date = SomeDate();
        return ok_;
    }

    // One more change of any kind: a record added, deleted or moved, or a
    // split's or tax record's numbers changed where it stands.
    void ChangeOne() {
        // Int(0, 6) has seven outcomes and both 5 and 6 reach the default, so a change in place
        // comes up twice as often as any other. Build must have run, since an exercise needs a
        // grant.
        switch (Int(0, 6)) {
            case 0: AddExercise(); break;
            case 1: AddSplit(); break;
            case 2: DeleteOne(); break;
            case 3: MoveOne(); break;
            case 4: AddTax(SomeDate()); break;
            default: ChangeInPlace(); break;
        }
    }

    // Every date a record was given, for the dates the figures are asked for.
    const std::vector<DateSerial>& dates() const { return dates_; }

    // Both ends are included: Int(0, 2) takes the draw modulo 3 and gives 0, 1 or 2. hi must not
    // be below lo. The plain modulo is deliberate for repeatability: the standard fixes what
    // mt19937_64 yields, but not what uniform_int_distribution makes of it.
    int Int(int lo, int hi) {
        return lo + static_cast<int>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // Compares a whole number from 0 to 999999, so Chance(0.5) holds for 0 to 499999. It uses up
    // one draw, which callers skip when an earlier condition already decides.
    bool Chance(double p) { return static_cast<double>(rng_() % 1000000) < p * 1000000; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(Int(0, static_cast<int>(N) - 1))];
    }
    // The list must not be empty. The result refers into it, so copy the value before anything is
    // added to that list.
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Int(0, static_cast<int>(items.size()) - 1))];
    }

private:
    // Returns false just so that Build can pass it on; the other callers ignore the result and
    // carry on.
    bool Refused(const char* what) {
        ADD_FAILURE() << what << " refused while building a random account";
        ok_ = false;
        return false;
    }

    // Days 0 to 3650 from 1 January 1990 end on 30 December 1999. start_ is set in Build, so no
    // day can be drawn before that.
    DateSerial Day() { return start_ + Int(0, 3650); }
    // A date already used half of the time, so that records share days.
    DateSerial SomeDate() { return !dates_.empty() && Chance(0.5) ? Pick(dates_) : Day(); }

    void Add(const TransactionFields& f) {
        Transaction t;
        // Copies only the TransactionFields part; whatever else a Transaction holds stays as its
        // constructor left it.
        static_cast<TransactionFields&>(t) = f;
        if (AddTransaction(s_, t) == 0) Refused("AddTransaction");
        dates_.push_back(f.TransDate);
    }

    void AddGrant(DateSerial d) {
        // The wait of 12.5 is compared with whole months: at 12 months nothing has vested, at 13
        // the wait is over.
        static constexpr float kWaits[] = {0, 3, 6, 12, 12.5f, 24};
        // With 1 everything vests when the wait ends. Later periods push the sum past the whole,
        // so the cap matters: 1000 shares at rate 0.25 after two periods come to 1500 and are cut
        // to 1000.
        static constexpr float kInitial[] = {0, 0.1f, 0.25f, 0.4f, 1};
        // Three periods at 0.3333 make 0.9999, not 1: of 10000 shares 9999 are vested, and the
        // last one follows with the fourth period.
        static constexpr float kRates[] = {0.05f, 0.1f, 0.25f, 0.3333f, 0.5f};
        // No period is 0, as the vesting formula divides by it.
        static constexpr float kPeriods[] = {1, 2.5f, 3, 6, 12};
        static constexpr const char* kNames[] = {"Grant", "Options & more", "Founders grant of 1990s",
                                                 "Q", "Retention grant"};
        TransactionFields f;
        f.Kind = TransKind::Grant;
        f.Description = Pick(kNames);
        f.Quantity = Int(100, 20000);
        f.OptionPrice = Currency::FromRaw(Int(5000, 500000));
        f.GrantDate = d;
        // Both dates must agree: vesting and share splits count from GrantDate, while the record's
        // place in the date list follows TransDate.
        f.TransDate = d;
        f.FinalExerciseDate = d + Int(365, 12 * 365);
        f.InitialWait = Pick(kWaits);
        f.InitialPercent = Pick(kInitial);
        f.VestingRate = Pick(kRates);
        f.VestingPeriod = Pick(kPeriods);
        Add(f);
        grantDates_.push_back(d);
    }

    // Nothing here compares the shares with what has vested. A grant may hold 100 shares and one
    // exercise take 800, so the exercisable figure can go below zero.
    void AddExerciseOn(int g, DateSerial d) {
        TransactionFields f;
        f.Kind = TransKind::Exercise;
        f.GrantNo = static_cast<std::int16_t>(g);
        f.TransDate = d;
        f.NumExercised = Int(1, 800);
        f.NumKept = Chance(0.3) ? 0 : Int(0, f.NumExercised);
        f.MarketPrice = Currency::FromRaw(Int(0, 1000000));
        // Three equal chances: the market price itself, zero, or an amount of its own.
        const int fmv = Int(0, 2);
        f.FairMarketValue = fmv == 0 ? f.MarketPrice : fmv == 1 ? Currency() : Currency::FromRaw(Int(0, 1000000));
        Add(f);
        exerciseDates_.push_back(d);
    }

    void AddExercise() {
        const int g = Int(1, s_.account.GrantCount());
        const Transaction& grant =
            s_.account.Transactions[static_cast<std::size_t>(s_.account.GrantIndex(g, 1))];
        const int how = Int(0, 9);
        DateSerial d;
        // Of ten outcomes, 0 to 2 take the grant's date, 3 and 4 an earlier exercise's date and 5
        // a busy day. While there are no exercises, 3 and 4 fall through to the busy day.
        if (how < 3) d = grant.GrantDate;
        else if (how < 5 && !exerciseDates_.empty()) d = Pick(exerciseDates_);
        else if (how < 6) d = Pick(busy_);
        else d = grant.GrantDate + Int(-100, static_cast<int>(grant.FinalExerciseDate - grant.GrantDate) + 200);
        AddExerciseOn(g, d);
    }

    void AddSplitOn(DateSerial d) {
        // Each pair is before, after: {1, 2} doubles the shares and halves the price. Ratios such
        // as 2/3 and 5/7 have no exact single-precision value, so multiplying them in another
        // order can change the last bits.
        static constexpr float kRatios[][2] = {{1, 2}, {2, 3}, {1, 3}, {2, 1}, {3, 2}, {5, 7}};
        const auto& r = Pick(kRatios);
        TransactionFields f;
        f.Kind = TransKind::Split;
        f.TransDate = d;
        f.SplitBefore = r[0];
        f.SplitAfter = r[1];
        Add(f);
    }

    void AddSplit() {
        // Of twenty outcomes, seven go to grant dates, seven to exercise dates, three to busy days
        // and three anywhere. Shared days matter because the walks treat them differently: the
        // share factor counts every split on the grant's day, the price factor only those listed
        // after the grant.
        const int how = Int(0, 19);
        if (how < 7) AddSplitOn(Pick(grantDates_));
        else if (how < 14 && !exerciseDates_.empty()) AddSplitOn(Pick(exerciseDates_));
        else if (how < 17) AddSplitOn(Pick(busy_));
        else AddSplitOn(Day());
    }

    // The argument counts thousandths: Rate(300) gives 0 to 0.3 in steps of 0.001.
    float Rate(int maxTenths) { return static_cast<float>(Int(0, maxTenths) / 1000.0); }

    void AddTax(DateSerial d) {
        TransactionFields f;
        f.Kind = TransKind::Tax;
        f.TransDate = d;
        f.FedWithheld = Rate(300);
        f.StateWithheld = Rate(90);
        f.CityWithheld = Rate(30);
        f.OtherWithheld = Rate(20);
        // Whether the estimated rates add up to something decides if additional tax is worked out
        // at all, so about three in ten records leave them unset.
        if (!Chance(0.3)) {
            f.FedEstimated = Rate(400);
            f.StateEstimated = Rate(100);
            f.CityEstimated = Rate(40);
            f.OtherEstimated = Rate(20);
        }
        Add(f);
    }

    void AddBroker(DateSerial d) {
        static constexpr const char* kNames[] = {"Discount", "Full & Service", "Plan"};
        TransactionFields f;
        f.Kind = TransKind::Broker;
        f.TransDate = d;
        f.BrokerName = Pick(kNames);
        f.BrokerFlat = Currency::FromRaw(Int(0, 500000));
        // An amount per share here, not a share of the proceeds: at 0.05, 250 shares cost 12.50 on
        // top of the flat fee.
        f.BrokerPerShare = Rate(100);
        Add(f);
    }

    void AddPrice(DateSerial d) {
        // Recorded prices don't go through Add: they have an operation of their own and are found
        // again in the work file's records, not in the account's slots.
        if (AddRecordedPrice(s_, d, Currency::FromRaw(Int(1000, 2000000))) == 0) Refused("AddRecordedPrice");
        dates_.push_back(d);
    }

    // Follows the date list until link 0, which means no record. Unlike the reference walks it has
    // no step limit, so it relies on the list being intact.
    std::vector<std::int16_t> SlotsInUse(bool withGrants) const {
        std::vector<std::int16_t> slots;
        const Account& a = s_.account;
        for (std::int16_t i = a.FirstTrans; i != 0; i = a.Transactions[static_cast<std::size_t>(i)].NextByDate)
            if (withGrants || a.Transactions[static_cast<std::size_t>(i)].Kind != TransKind::Grant)
                slots.push_back(i);
        return slots;
    }

    // The numbers index the work file's Records, not the account's slots. They are gathered afresh
    // for each change and used at once.
    std::vector<std::int32_t> PriceRecords() const {
        std::vector<std::int32_t> records;
        const WorkFileState& w = s_.work;
        for (std::int32_t r = w.FirstRecord; r != 0; r = w.Records[static_cast<std::size_t>(r)].NextRecord)
            if (w.Records[static_cast<std::size_t>(r)].Kind == TransKind::Price) records.push_back(r);
        return records;
    }

    // Grants are never chosen, which keeps GrantCount at one or more for the exercises added
    // later. With neither prices nor other records left, nothing happens.
    void DeleteOne() {
        const std::vector<std::int32_t> prices = PriceRecords();
        if (!prices.empty() && Chance(0.25)) {
            if (!DeleteRecordedPrice(s_, Pick(prices))) Refused("DeleteRecordedPrice");
            return;
        }
        const std::vector<std::int16_t> slots = SlotsInUse(false);
        if (!slots.empty() && !DeleteTransaction(s_, Pick(slots))) Refused("DeleteTransaction");
    }

    void MoveOne() {
        const std::vector<std::int32_t> prices = PriceRecords();
        if (!prices.empty() && Chance(0.2)) {
            const std::int32_t r = Pick(prices);
            // Drawn ahead of the call, because C++ doesn't fix the order in which arguments are
            // evaluated and the price below also takes a draw.
            const DateSerial d = SomeDate();
            if (!ModifyRecordedPrice(s_, r, d, Currency::FromRaw(Int(1000, 2000000))))
                Refused("ModifyRecordedPrice");
            dates_.push_back(d);
            return;
        }
        const std::vector<std::int16_t> slots = SlotsInUse(true);
        if (slots.empty()) return;
        const std::int16_t slot = Pick(slots);
        TransactionFields f = s_.account.Transactions[static_cast<std::size_t>(slot)];
        // Half of the moves go to any day, the rest at most 60 days either way, so a record may
        // pass a few neighbours or none.
        f.TransDate = Chance(0.5) ? SomeDate() : f.TransDate + Int(-60, 60);
        // Keeps the two dates of a grant equal, as when it was added. The final exercise date
        // stays, so the move lengthens or shortens the grant's term.
        if (f.Kind == TransKind::Grant) f.GrantDate = f.TransDate;
        if (!ModifyTransaction(s_, slot, f)) Refused("ModifyTransaction");
        dates_.push_back(f.TransDate);
    }

    // The date is left alone, so the record stays where it is while its numbers change: anything
    // remembered from the order of the list alone would now give old figures.
    void ChangeInPlace() {
        std::vector<std::int16_t> slots;
        for (std::int16_t slot : SlotsInUse(false)) {
            const std::int16_t kind = s_.account.Transactions[static_cast<std::size_t>(slot)].Kind;
            if (kind == TransKind::Split || kind == TransKind::Tax || kind == TransKind::Exercise)
                slots.push_back(slot);
        }
        if (slots.empty()) return;
        const std::int16_t slot = Pick(slots);
        TransactionFields f = s_.account.Transactions[static_cast<std::size_t>(slot)];
        if (f.Kind == TransKind::Split) {
            // SplitBefore stays, so {2, 3} may become {2, 2}, a split that changes nothing. Zero
            // is left out because the price factor divides by this number.
            f.SplitAfter = static_cast<float>(Int(1, 5));
        } else if (f.Kind == TransKind::Tax) {
            f.StateWithheld = Rate(90);
            f.FedEstimated = Chance(0.5) ? 0 : Rate(400);
        } else {
            f.NumExercised = Int(1, 800);
            // The old number kept could exceed the new number exercised, say 500 kept of 100, so
            // it is cleared.
            f.NumKept = 0;
        }
        if (!ModifyTransaction(s_, slot, f)) Refused("ModifyTransaction");
    }

    Session& s_;
    std::mt19937_64 rng_;
    bool ok_ = true;
    DateSerial start_ = 0;
    std::vector<DateSerial> busy_;
    std::vector<DateSerial> dates_;
    // Dates as first added; moves and deletions don't update these lists, so a later pick may name
    // a day its record has left.
    std::vector<DateSerial> grantDates_;
    std::vector<DateSerial> exerciseDates_;
};

}  // namespace vestora::reference
