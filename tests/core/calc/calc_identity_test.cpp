// The figures read the date list through an index (calc/date_list_index.h)
// instead of walking it. The walks as they are defined (core/reference/
// figure_walks.h) and the figures are compared bit for bit on seeded random
// accounts that are changed between the comparisons in every way the windows
// change them, and on lists the index must refuse.
// The walks take the returns' and growth's arithmetic from calc itself, so
// these comparisons check the index walks only (which records are visited, in
// which order); the hand-worked tables of returns_test.cpp and growth_test.cpp
// are the check of the arithmetic.
#include "core/reference/figure_walks.h"

#include "forms/exercise_plan.h"
#include "large_account.h"
#include "calc/calc_support.h"
#include "calc/date_list_index.h"
#include "calc/growth.h"
#include "calc/returns.h"
#include "calc/vesting.h"

#include "support/account_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::Date;
using testing::Money;

// ---- Outcomes compared bit for bit --------------------------------------------------

// A figure or the kind of failure that stopped it.
struct Outcome {
    // Starts as a success with an empty value. Figure fills either bits or failed and kind, so two
    // successes compare by bits alone and two failures by kind alone, and a success never equals a
    // failure.
    bool failed = false;
    CalcError::Kind kind = CalcError::Kind::Other;
    std::string bits;  // the value's exact bits, written out

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Writing the bits out keeps apart what == would call equal, such as 0.0f and -0.0f, and lets a
// NaN equal a NaN with the same bits. The leading letter keeps the types apart: 1.0f is written
// f1065353216, while the integer 1 is written i1.
std::string Bits(float x) { return "f" + std::to_string(std::bit_cast<std::uint32_t>(x)); }
std::string Bits(std::int32_t x) { return "i" + std::to_string(x); }
std::string Bits(Currency x) { return "c" + std::to_string(x.raw()); }
std::string Bits(const Returns& r) {
    return Bits(r.GrossReturn) + " " + Bits(r.TotalWithholding) + " " + Bits(r.NetReturn) + " " +
           Bits(r.AdditionalTax);
}
// Everything a selected tax or broker record leaves in the rates goes into the text, the broker's
// name included, so a walk that stopped at the wrong record shows even where the numbers happen to
// agree. The date is written as raw bits for the same reason as the floats.
std::string Bits(const RatesRecord& r) {
    std::ostringstream out;
    for (float x : {r.FedWithheld, r.StateWithheld, r.ReservedRate, r.CityWithheld, r.OtherWithheld,
                    r.TotalWithheld, r.FedEstimated, r.StateEstimated, r.CityEstimated,
                    r.OtherEstimated, r.TotalEstimated, r.BrokerPerShare})
        out << Bits(x) << ' ';
    out << Bits(r.ReservedAmount) << ' ' << Bits(r.BrokerFlat) << ' ' << r.BrokerName.Shown() << ' '
        << std::bit_cast<std::uint64_t>(r.RatesDate);
    return out.str();
}
// The state SelectRatesAt and ComputeReturns leave behind.
std::string RatesState(const Account& a) {
    // The two slot numbers come first, so taking another record with identical rates still counts
    // as a difference.
    return std::to_string(a.CurTaxTrans) + "/" + std::to_string(a.CurBrokerTrans) + "/" +
           (a.HasEstimates ? "E " : "- ") + Bits(a.CurrentRates);
}

// Runs f and turns its result, or the CalcError that stopped it, into an Outcome. F must return a
// type that has a Bits overload; a call wanted only for its effect returns an empty Currency().
// Any other kind of exception is not caught here and ends the test as a failure.
template <typename F>
Outcome Figure(F&& f) {
    Outcome o;
    try {
        o.bits = Bits(f());
    } catch (const CalcError& e) {
        o.failed = true;
        o.kind = e.kind();
    }
    return o;
}

// GoogleTest prints both sides of a failed comparison through this, so the failure shows the bits
// or the error kind instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    if (o.failed) return out << "CalcError " << static_cast<int>(o.kind);
    return out << o.bits;
}

// ---- Random accounts ------------------------------------------------------------------

// A small generator of its own, so that every platform sees the same accounts.
class Rng {
public:
    // The seed is the whole state. Each draw moves it, so an added, removed or reordered draw
    // anywhere changes everything drawn after it, and with it the accounts the seeds below stand
    // for.
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // The step is odd and unsigned arithmetic wraps, so the state passes through all 2^64
        // values before it repeats. The shifts and multiplications then mix a copy; the state
        // itself holds only the sum.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing, which avoids a division by
    // zero and lets callers pass a count that may be empty.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Below(100) gives 0 to 99, so 0 percent never holds and 100 percent always does; 15 percent
    // holds for the draws 0 to 14.
    bool Chance(int percent) { return Below(100) < percent; }
    // The vector must not be empty: Below(0) is 0, and v[0] would then be read out of bounds. The
    // result refers into v, so with a temporary vector it has to be copied within the same
    // statement, as the callers here do.
    template <typename T>
    const T& Pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(Below(static_cast<int>(v.size())))]; }

private:
    std::uint64_t state_;
};

// What a random account holds and how it is changed between comparisons.
struct Shape {
    // Designated initializers must follow the order of these fields, so a field moved here breaks
    // the tables below. Fields left out there keep the defaults given here.
    const char* name;
    std::uint64_t seed;
    int grants = 4;
    int exercises = 30;
    int splits = 4;
    int taxes = 4;
    int brokers = 3;
    int rounds = 12;         // changes, each followed by a comparison
    // Only dates drawn afresh keep to this span. SomeDate may go one day past a record's date, and
    // a final exercise date lies at least 200 days after its grant.
    int days = 2400;         // the span the dates are drawn from
    bool extremeSplits = false;  // ratios whose products leave the float range, and 0
    bool zeroPeriod = false;     // some grants vest with a period of 0 months
};

constexpr DateSerial kStart = 32874;  // 01/01/1990

class RandomAccount {
public:
    // Grants come first because AddExercise adds nothing while there is no grant. Each Add
    // function takes its dates through SomeDate, which looks at the records already there, so
    // later kinds tend to land on or beside the dates of earlier ones.
    explicit RandomAccount(const Shape& shape) : shape_(shape), rng_(shape.seed) {
        for (int i = 0; i < shape.grants; ++i) AddGrant();
        for (int i = 0; i < shape.splits; ++i) AddSplit();
        for (int i = 0; i < shape.exercises; ++i) AddExercise();
        for (int i = 0; i < shape.taxes; ++i) AddTax();
        for (int i = 0; i < shape.brokers; ++i) AddBroker();
        // The rates include 0, a negative one and one far above 1, so that projection is compared
        // for flat, falling and steeply rising prices.
        selection().GrowthRate = rng_.Pick(std::vector<float>{0, 0.1f, -0.2f, 0.0825f, 3.5f});
    }

    Account& account() { return b_.account; }
    // Its growth rate is the one prices are projected at, for the account and its copies.
    Selection& selection() { return b_.selection; }
    Rng& rng() { return rng_; }

    // A date an account change or a question is likely to share with records.
    DateSerial SomeDate() {
        // Seven times in ten this is a record's date, the day before it or the day after it,
        // because a wrong < or <= in the index shows only there. Without records, or in the other
        // cases, it is any day of the span.
        const std::vector<DateSerial> dates = RecordDates();
        if (!dates.empty() && rng_.Chance(70)) return rng_.Pick(dates) + rng_.Below(3) - 1;
        return kStart + rng_.Below(shape_.days);
    }

    // The dates of every record, grant and final exercise date.
    std::vector<DateSerial> RecordDates() {
        std::vector<DateSerial> dates;
        const Account& a = account();
        // Slot 0 is no record; a link of 0 ends a list. Deleted records keep their place in
        // Transactions as Free slots and are skipped, since their dates no longer count.
        for (std::size_t s = 1; s < a.Transactions.size(); ++s) {
            const Transaction& t = a.Transactions[s];
            if (t.Kind == TransKind::Free) continue;
            dates.push_back(t.TransDate);
            // A grant adds three dates, its place in the date list, its grant date and its last
            // exercise date, because figures can change at each of them.
            if (t.Kind == TransKind::Grant) {
                dates.push_back(t.GrantDate);
                dates.push_back(t.FinalExerciseDate);
            }
        }
        return dates;
    }

    // The slots come in slot order, not date order. The result is a separate list, so the caller
    // may link, unlink or release records while going through it.
    std::vector<std::int16_t> SlotsOfKind(std::int16_t kind) {
        std::vector<std::int16_t> slots;
        for (std::size_t s = 1; s < account().Transactions.size(); ++s)
            if (account().Transactions[s].Kind == kind) slots.push_back(static_cast<std::int16_t>(s));
        return slots;
    }

    void AddGrant() {
        testing::GrantTerms terms;
        terms.Description = "Grant " + std::to_string(rng_.Below(1000));
        terms.GrantDate = SomeDate();
        terms.FinalExerciseDate = terms.GrantDate + 200 + rng_.Below(shape_.days);
        // One grant in five may have up to 4,000,000 shares, the rest at most 20,000. Large counts
        // take more of a float's 24 bits of precision, where a different order of multiplications
        // is likelier to show in the last bit.
        terms.Quantity = 1 + rng_.Below(rng_.Chance(20) ? 4000000 : 20000);
        terms.OptionPrice = (1 + rng_.Below(400000)) / 1000.0;
        // The lists mix zeros, whole numbers and fractions such as 12.5 and 0.3333333, so that
        // vesting dates and percentages that do not come out even are compared too.
        terms.InitialWait = rng_.Pick(std::vector<float>{0, 1, 6, 12, 12.5f, 24, 36});
        terms.InitialPercent = rng_.Pick(std::vector<float>{0, 0.1f, 0.2f, 0.25f, 0.4f, 1, 0.3333333f});
        terms.VestingRate = rng_.Pick(std::vector<float>{0, 0.05f, 0.1f, 0.25f, 0.3333333f, 0.6f});
        terms.VestingPeriod = rng_.Pick(std::vector<float>{1, 3, 6, 12, 0.5f, 7.25f});
        // The zero replaces a period already picked. The chance is drawn only for shapes that ask
        // for it, so the other shapes' sequences do not depend on this line.
        if (shape_.zeroPeriod && rng_.Chance(25)) terms.VestingPeriod = 0;
        b_.Grant(terms);
    }

    void AddExercise() {
        const int n = account().GrantCount();
        if (n == 0) return;
        // Grants are numbered from 1. Nothing here keeps an exercise within its grant's quantity
        // or after its grant date: a grant of 1 share may get an exercise of 5000 dated before it,
        // and the index must still agree with the walk.
        const int g = 1 + rng_.Below(n);
        const Transaction* grant = calc::GrantRecord(account(), g);
        DateSerial date = SomeDate();
        if (grant && rng_.Chance(15)) date = grant->GrantDate;  // on the grant's own date
        const std::int32_t exercised = 1 + rng_.Below(5000);
        // The count after exercised runs from 0 to exercised, so it never exceeds the shares
        // exercised.
        b_.Exercise(static_cast<std::int16_t>(g), date, exercised, rng_.Below(exercised + 1),
                    rng_.Below(100000) / 100.0, rng_.Below(100000) / 100.0);
    }

    void AddSplit() {
        struct Ratio { float before, after; };
        std::vector<Ratio> ratios = {{1, 2}, {1, 3}, {2, 3}, {3, 2}, {2, 5}, {5, 2}, {1, 10}, {7, 3}};
        // A float holds up to about 3.4e38. Three splits of 1 to 3.0e12 multiply to 2.7e37, which
        // still fits, and a fourth gives 8.1e49, which does not; the reversed ratio runs towards 0
        // in the same way. A 0 on either side makes one of the two directions a division by zero.
        if (shape_.extremeSplits) {
            ratios.push_back({1, 3.0e12f});
            ratios.push_back({3.0e12f, 1});
            ratios.push_back({0, 2});
            ratios.push_back({2, 0});
        }
        const Ratio r = rng_.Pick(ratios);
        b_.Split(SomeDate(), r.before, r.after);
    }

    void AddTax() {
        testing::TaxRates r;
        r.FedWithheld = static_cast<float>(rng_.Below(40));
        r.StateWithheld = static_cast<float>(rng_.Below(12));
        r.CityWithheld = static_cast<float>(rng_.Below(4));
        r.OtherWithheld = static_cast<float>(rng_.Below(3));
        // Four tax records in ten leave the estimated rates as TaxRates has them by default, so
        // records with and without drawn estimates stand in the same account.
        if (rng_.Chance(60)) {
            r.FedEstimated = static_cast<float>(rng_.Below(45));
            r.StateEstimated = static_cast<float>(rng_.Below(13));
            r.CityEstimated = static_cast<float>(rng_.Below(5));
            r.OtherEstimated = static_cast<float>(rng_.Below(3));
        }
        b_.Tax(SomeDate(), r);
    }

    // The varied name matters as much as the amounts: it is part of the compared rates and tells
    // apart two broker records with equal fees.
    void AddBroker() {
        b_.Broker(SomeDate(), rng_.Below(5000) / 100.0, static_cast<float>(rng_.Below(20)) / 100,
                  "Broker " + std::to_string(rng_.Below(100)));
    }

    // One change as a window would make it.
    void Change(int kind) {
        // The tests choose changes by these numbers: EveryKindOfChangeIsSeenAtOnce lists them
        // beside their names, and kOperations calls Change(8). Renumbering a case silently changes
        // what those tests exercise.
        switch (kind) {
            case 0: AddGrant(); break;
            case 1: AddSplit(); break;
            case 2: AddTax(); break;
            case 3: AddBroker(); break;
            case 4: AddExercise(); break;
            case 5: DeleteRecord(); break;
            case 6: MoveRecord(); break;
            case 7: MoveGrant(); break;
            case 8: DeleteGrant(); break;
            case 9: ChangeSplitNumbers(); break;
            default: ChangeExerciseCount(); break;
        }
    }
    // Below(kChangeKinds) draws 0 to 10, and 10 reaches ChangeExerciseCount through the default. A
    // new case needs a higher count here, or the seeded test never draws it.
    static constexpr int kChangeKinds = 11;

    // Deletes a tax, broker, split or exercise record: UnlinkTrans, ReleaseTrans.
    void DeleteRecord() {
        // Grants are left out because their exercises hang on them; DeleteGrant takes both
        // together.
        std::vector<std::int16_t> slots;
        for (std::int16_t kind : {TransKind::Tax, TransKind::Broker, TransKind::Split, TransKind::Exercise})
            for (std::int16_t s : SlotsOfKind(kind)) slots.push_back(s);
        if (slots.empty()) return;
        const std::int16_t s = rng_.Pick(slots);
        // The record leaves its lists before its slot is released. In the other order a list would
        // still lead to a slot that no longer holds a record.
        UnlinkTrans(account(), s);
        ReleaseTrans(account(), s);
    }

    // A new date for any record, grants included.
    void MoveRecord() {
        std::vector<std::int16_t> slots;
        for (std::size_t s = 1; s < account().Transactions.size(); ++s)
            if (account().Transactions[s].Kind != TransKind::Free) slots.push_back(static_cast<std::int16_t>(s));
        if (slots.empty()) return;
        const std::int16_t s = rng_.Pick(slots);
        Transaction& t = account().Transactions[static_cast<std::size_t>(s)];
        const DateSerial date = SomeDate();
        // A grant carries its date twice, as GrantDate and as its place in the date list. Both get
        // the new date, or vesting and list order would disagree.
        if (t.Kind == TransKind::Grant) t.GrantDate = date;
        MoveTrans(account(), s, date, {});
    }

    // The grant window's new grant date: the grant record moves in the date
    // list, its exercises stay on its list.
    void MoveGrant() {
        // Unlike MoveRecord this always picks a grant, which a draw among all records rarely does.
        // The exercises keep their dates, so some may now lie before their grant.
        const std::vector<std::int16_t> slots = SlotsOfKind(TransKind::Grant);
        if (slots.empty()) return;
        const std::int16_t s = rng_.Pick(slots);
        const DateSerial date = SomeDate();
        account().Transactions[static_cast<std::size_t>(s)].GrantDate = date;
        MoveTrans(account(), s, date, {});
    }

    // A grant with its exercises, the later grants renumbered.
    void DeleteGrant() {
        const int n = account().GrantCount();
        // The last grant is never deleted. With six grants, five deletions take effect and further
        // ones change nothing.
        if (n <= 1) return;
        const int g = 1 + rng_.Below(n);
        Account& a = account();
        // The slots are collected before anything is unlinked, because unlinking changes the links
        // the loop follows. WalkLimit bounds the steps, so the loop would end even on a list with
        // a cycle.
        std::vector<std::int16_t> slots;
        int steps = calc::WalkLimit(a);
        for (std::int16_t s = a.GrantIndex(g, 1); s != 0 && steps-- > 0;
             s = a.Transactions[static_cast<std::size_t>(s)].NextInGrant)
            slots.push_back(s);
        // The records go from the end of the grant's list to its start, so the one that leads the
        // list is unlinked last.
        std::reverse(slots.begin(), slots.end());
        for (std::int16_t s : slots) {
            UnlinkTrans(a, s);
            ReleaseTrans(a, s);
        }
        // The number goes only once no record of the grant is left. The records of later grants
        // then move down by one: with four grants and g = 2, those of 3 and 4 become 2 and 3.
        // Without that step they would point one grant too far.
        RemoveGrantNumber(a, static_cast<std::int16_t>(g));
        for (Transaction& t : a.Transactions)
            if ((t.Kind == TransKind::Exercise || t.Kind == TransKind::Grant) && t.GrantNo > g) --t.GrantNo;
    }

    // The split window's Accept: new numbers, then UnlinkTrans and InsertTrans.
    void ChangeSplitNumbers() {
        const std::vector<std::int16_t> slots = SlotsOfKind(TransKind::Split);
        if (slots.empty()) return;
        const std::int16_t s = rng_.Pick(slots);
        Transaction& t = account().Transactions[static_cast<std::size_t>(s)];
        // Both numbers are at least 1, so this change never makes a zero ratio. The date stays,
        // but the record is linked in anew and may take another place among records of the same
        // date.
        t.SplitBefore = static_cast<float>(1 + rng_.Below(5));
        t.SplitAfter = static_cast<float>(1 + rng_.Below(7));
        UnlinkTrans(account(), s);
        InsertTrans(account(), s, FindTransAtOrAfter(account(), t.TransDate));
    }

    // An exercise's count changed in place, as a re-check may do.
    void ChangeExerciseCount() {
        const std::vector<std::int16_t> slots = SlotsOfKind(TransKind::Exercise);
        if (slots.empty()) return;
        // The count is written without any list operation, so the figures have to pick up the new
        // number although no link has changed.
        account().Transactions[static_cast<std::size_t>(rng_.Pick(slots))].NumExercised =
            1 + rng_.Below(9000);
    }

private:
    // A copy, because the tests pass shapes written in place that are gone after the constructor.
    Shape shape_;
    Rng rng_;
    AccountBuilder b_;
};

// ---- The comparison ---------------------------------------------------------------------

// Every figure at atDate, the fast form against the walk, in an order drawn
// from rng so that figures of each kind come first after a change. Prices are
// projected at the selection's growth rate.
void ExpectSameFigures(Account& account, Selection& selection, DateSerial atDate, Rng& rng,
                       const std::vector<DateSerial>& otherDates) {
    SCOPED_TRACE("at " + std::to_string(atDate));
    const int n = account.GrantCount();
    const Currency price = Money(rng.Below(20000) / 100.0);
    // The checks capture the locals by reference and are all run before this function returns, so
    // none outlives what it refers to.
    std::vector<std::function<void()>> checks;

    checks.push_back([&] {  // counts over ranges, one grant, an empty range
        // With four grants these are 1..4, 2..3, the empty 4..2, and 0..5, which reaches one
        // number past each end. With one grant 2..n-1 is empty too. Whatever the walk does with
        // such a range, the fast form must do the same, failure included.
        for (auto [first, last] : std::vector<std::pair<int, int>>{{1, n}, {2, n - 1}, {n, n - 2}, {0, n + 1}}) {
            SCOPED_TRACE("grants " + std::to_string(first) + ".." + std::to_string(last));
            EXPECT_EQ(Figure([&] { return VestedShares(account, first, last, atDate); }),
                      Figure([&] { return reference::VestedShares(account, first, last, atDate); }));
            EXPECT_EQ(Figure([&] { return ExercisedShares(account, first, last, atDate); }),
                      Figure([&] { return reference::ExercisedShares(account, first, last, atDate); }));
            EXPECT_EQ(Figure([&] { return ExercisableShares(account, first, last, atDate); }),
                      Figure([&] { return reference::ExercisableShares(account, first, last, atDate); }));
        }
        for (int g = 1; g <= n; ++g) {
            SCOPED_TRACE("grant " + std::to_string(g));
            EXPECT_EQ(Figure([&] { return ExercisableShares(account, g, g, atDate); }),
                      Figure([&] { return reference::ExercisableShares(account, g, g, atDate); }));
        }
    });
    checks.push_back([&] {  // share factors from and to other dates
        // Each pair of dates is asked both ways round, as the earlier date may be on either side
        // and the factor for the way back is worked out separately.
        for (DateSerial d : otherDates) {
            SCOPED_TRACE("other " + std::to_string(d));
            EXPECT_EQ(Figure([&] { return ShareSplitFactor(account, d, atDate); }),
                      Figure([&] { return reference::ShareSplitFactor(account, d, atDate); }));
            EXPECT_EQ(Figure([&] { return ShareSplitFactor(account, atDate, d); }),
                      Figure([&] { return reference::ShareSplitFactor(account, atDate, d); }));
        }
    });
    checks.push_back([&] {  // option prices through the splits
        // 0 and n + 1 name no grant and are asked on purpose: both forms must give the same value
        // or the same kind of failure for them.
        for (int g = 0; g <= n + 1; ++g) {
            SCOPED_TRACE("grant " + std::to_string(g));
            EXPECT_EQ(Figure([&] { return PriceSplitFactor(account, atDate, g); }),
                      Figure([&] { return reference::PriceSplitFactor(account, atDate, g); }));
            EXPECT_EQ(Figure([&] { return AdjustedOptionPrice(account, atDate, g); }),
                      Figure([&] { return reference::AdjustedOptionPrice(account, atDate, g); }));
        }
    });
    checks.push_back([&] {  // prices projected forward and backward
        for (DateSerial d : otherDates) {
            SCOPED_TRACE("other " + std::to_string(d));
            const float g = selection.GrowthRate;
            EXPECT_EQ(Figure([&] { return PriceFactor(account, atDate, d, g); }),
                      Figure([&] { return reference::PriceFactor(account, atDate, d, g); }));
            EXPECT_EQ(Figure([&] { return PriceFactor(account, d, atDate, g); }),
                      Figure([&] { return reference::PriceFactor(account, d, atDate, g); }));
        }
    });
    checks.push_back([&] {  // the records in force and the returns, with the state they leave
        // The copy is made when the check runs, not when it is listed, so both accounts start from
        // whatever state the earlier checks left. Each form then writes its rates into its own
        // account.
        Account walked = account;
        // Figure sees an empty Currency() from both sides, so this line compares only whether and
        // how they fail. The rates themselves are compared through RatesState on the next line.
        EXPECT_EQ(Figure([&] { ApplyRatesInForce(account, SelectRatesAt(account, atDate)); return Currency(); }),
                  Figure([&] { reference::SelectRatesAt(walked, atDate); return Currency(); }));
        EXPECT_EQ(RatesState(account), RatesState(walked));
        for (auto [first, last] : std::vector<std::pair<int, int>>{{1, n}, {n, n}, {1, 1}}) {
            SCOPED_TRACE("returns " + std::to_string(first) + ".." + std::to_string(last));
            // ComputeReturns is asked before and after RefreshReturns has written rates into the
            // account. Equal results show that it does not depend on the rates last left there.
            const Outcome pure = Figure([&] { return ComputeReturns(account, first, last, price, atDate); });
            EXPECT_EQ(Figure([&] { return RefreshReturns(account, first, last, price, atDate); }),
                      Figure([&] { return reference::ComputeReturns(walked, first, last, price, atDate); }));
            EXPECT_EQ(RatesState(account), RatesState(walked));
            EXPECT_EQ(pure, Figure([&] { return ComputeReturns(account, first, last, price, atDate); }));
        }
    });
    checks.push_back([&] {  // the exercise window's figures for a few grants
        // The walk over the grants starts at 1, 2 or 3 and goes on in random steps; with 30 grants
        // a step is 1 to 10. This keeps large accounts affordable, and a small one may have no
        // grant checked in a given call.
        for (int g = 1 + rng.Below(3); g <= n; g += 1 + rng.Below(std::max(n / 3, 1))) {
            SCOPED_TRACE("plan grant " + std::to_string(g));
            ExercisePlanFigures figures = NewExercisePlanFigures(account);
            PlanEntries entries;
            entries.ExerciseDate = atDate;
            entries.PlanGrant = static_cast<std::int16_t>(g);
            // The flags say which entries count as filled in. Only the date and the grant do, so
            // the window shows figures without a planned exercise.
            entries.EntryFlags = EntryFlag::EnteredDate | EntryFlag::EnteredGrant;
            const Outcome shown = Figure([&] {
                ShowAllExercisable(account, entries, figures);
                ShowGrantFigures(account, entries, figures);
                return figures.ExercisePlans[static_cast<std::size_t>(g)].PlanGrantPrice;
            });
            // The walks are called in the order in which the window asks for its figures, so when
            // several would fail, the same one fails first on both sides. The counts are dropped
            // here and compared as text below.
            const Outcome walked = Figure([&] {
                reference::ExercisableShares(account, 1, n, atDate);
                reference::ExercisableShares(account, g, g, atDate);
                return reference::AdjustedOptionPrice(account, atDate, g);
            });
            // ASSERT leaves only this lambda; the remaining checks still run. It also keeps the
            // labels from being read after the two sides have disagreed.
            ASSERT_EQ(shown, walked);
            // Both sides failed alike, so the labels may not have been filled in.
            if (shown.failed) continue;
            EXPECT_EQ(figures.Labels.NumVestedAll,
                      std::to_string(reference::ExercisableShares(account, 1, n, atDate)));
            EXPECT_EQ(figures.Labels.NumVested,
                      std::to_string(reference::ExercisableShares(account, g, g, atDate)));
        }
    });
    const auto growth = selection.GrowthRate;
    checks.push_back([&] {  // the projection of the base price to the selected date
        Account walked = account;
        Selection walkedSelection = selection;
        // These fields stay changed in the caller's selection. That does no harm in any order of
        // the checks, because the others read only GrowthRate, which is confirmed unchanged at the
        // end.
        selection.Date = walkedSelection.Date = atDate;
        selection.BasePrice = walkedSelection.BasePrice = price;
        selection.BasePriceDate = walkedSelection.BasePriceDate = rng.Pick(otherDates);
        const Outcome fast = Figure([&] { ProjectPrice(account, selection); return selection.Price; });
        // ProjectPrice written out by hand: the base price times the walked factor, with the
        // wanted date first and the base price's date second.
        const Outcome slow = Figure([&] {
            walkedSelection.Price =
                MulRate(walkedSelection.BasePrice,
                        reference::PriceFactor(walked, atDate, walkedSelection.BasePriceDate,
                                               walkedSelection.GrowthRate));
            return walkedSelection.Price;
        });
        EXPECT_EQ(fast, slow);
        EXPECT_EQ(selection.GrowthRate, growth);
    });

    // Shuffles from the back: of seven checks, the last changes places with one of 0 to 6, then
    // the one before it with one of 0 to 5, and so on. std::shuffle is not used because its result
    // for a given generator is left to the library and would differ between platforms.
    for (std::size_t i = checks.size(); i > 1; --i)
        std::swap(checks[i - 1], checks[static_cast<std::size_t>(rng.Below(static_cast<int>(i)))]);
    for (const auto& check : checks) check();
}

// The dates asked about: record dates and their neighbours, dates before and
// after everything, and a few at random.
std::vector<DateSerial> QuestionDates(RandomAccount& r, int count) {
    // The two fixed dates make the list non-empty for any count, which Pick in ExpectSameFigures
    // relies on. A count of 6 gives 8 dates.
    std::vector<DateSerial> dates = {kStart - 4000, kStart + 40000};
    for (int i = 0; i < count; ++i) dates.push_back(r.SomeDate());
    return dates;
}

// Each entry aims at one property of the lists. The crowded one, for example, puts 90 records into
// 90 days, so many share a date and their order within it decides the result. The names must stay
// distinct once their spaces and commas have become underscores, as they become test names.
const Shape kShapes[] = {
    {.name = "a few records of each kind", .seed = 1},
    {.name = "crowded dates", .seed = 2, .grants = 6, .exercises = 60, .splits = 10, .taxes = 8,
     .brokers = 6, .rounds = 16, .days = 90},
    {.name = "many splits", .seed = 3, .grants = 5, .exercises = 80, .splits = 60, .rounds = 10},
    {.name = "more splits than are tabled", .seed = 4, .grants = 3, .exercises = 40, .splits = 600,
     .taxes = 3, .brokers = 2, .rounds = 4, .days = 3000},
    {.name = "no splits, taxes or brokers", .seed = 5, .grants = 5, .exercises = 40, .splits = 0,
     .taxes = 0, .brokers = 0},
    {.name = "products that overflow or divide by zero", .seed = 6, .grants = 4, .exercises = 40,
     .splits = 14, .rounds = 14, .extremeSplits = true},
    {.name = "grants vesting with a period of 0", .seed = 7, .grants = 6, .exercises = 30,
     .zeroPeriod = true},
    {.name = "a single grant and nothing else", .seed = 8, .grants = 1, .exercises = 0, .splits = 0,
     .taxes = 0, .brokers = 0, .rounds = 6},
    {.name = "long run of changes", .seed = 9, .grants = 8, .exercises = 120, .splits = 12,
     .taxes = 10, .brokers = 6, .rounds = 60},
};

// GoogleTest finds this by the type's namespace and prints the shape's name for a failing case
// instead of the bytes of the struct.
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

// With parameters the suite runs as Seeded/CalcIdentity. The plain tests named CalcIdentity below
// form a suite of their own, so the two fixtures do not clash.
class CalcIdentity : public ::testing::TestWithParam<Shape> {};

TEST_P(CalcIdentity, FiguresMatchTheWalksAcrossChanges) {
    RandomAccount r(GetParam());
    // Round 0 compares the account as built; each later round makes one change first. A shape with
    // 12 rounds is therefore compared 13 times, at three dates each.
    for (int round = 0; round <= GetParam().rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) r.Change(r.rng().Below(RandomAccount::kChangeKinds));
        // Drawn after the change, so that dates the change brought in can be asked about at once.
        const std::vector<DateSerial> others = QuestionDates(r, 6);
        for (int q = 0; q < 3; ++q) {
            ExpectSameFigures(r.account(), r.selection(), r.SomeDate(), r.rng(), others);
            // All rounds work on the same account, so after one mismatch the following ones would
            // mostly repeat it. The trace names the round that went wrong first.
            if (HasFatalFailure() || ::testing::Test::HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, CalcIdentity, ::testing::ValuesIn(kShapes),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "many splits" becomes many_splits. The cast is needed
                             // because isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Each kind of change, many times over, each followed by a comparison.
TEST(CalcIdentity, EveryKindOfChangeIsSeenAtOnce) {
    struct Case { const char* name; int kind; };
    const Case cases[] = {
        {"a grant added", 0}, {"a split added", 1}, {"a tax record added", 2},
        {"a broker record added", 3}, {"an exercise added", 4}, {"a record deleted", 5},
        {"a record moved", 6}, {"a grant moved", 7}, {"a grant deleted", 8},
        {"a split's numbers changed", 9}, {"an exercise's count changed in place", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind has its own seed and a fresh account, so a failure under one name does not
        // depend on the kinds tried before it.
        RandomAccount r({.name = c.name, .seed = 100u + static_cast<unsigned>(c.kind), .grants = 6,
                         .exercises = 50, .splits = 8, .days = 600});
        // From the second pass on, the index has already been used for the lists as they stood
        // before the change, so a change that went unnoticed shows as an old figure.
        for (int i = 0; i < 12; ++i) {
            r.Change(c.kind);
            ExpectSameFigures(r.account(), r.selection(), r.SomeDate(), r.rng(), QuestionDates(r, 4));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A record taken out of the lists and put back at another date, with the
// figures asked in between.
TEST(CalcIdentity, FiguresAskedWhileARecordIsOutOfTheLists) {
    RandomAccount r({.name = "relinked", .seed = 120, .grants = 5, .exercises = 50, .splits = 10,
                     .days = 600});
    Account& a = r.account();
    for (int i = 0; i < 16; ++i) {
        // Collected anew in each pass. Grants are left out, because taking one out of the lists
        // would leave its exercises without it.
        std::vector<std::int16_t> slots;
        for (std::int16_t kind : {TransKind::Tax, TransKind::Broker, TransKind::Split, TransKind::Exercise})
            for (std::int16_t s : r.SlotsOfKind(kind)) slots.push_back(s);
        const std::int16_t s = r.rng().Pick(slots);
        ExpectSameFigures(a, r.selection(), r.SomeDate(), r.rng(), QuestionDates(r, 3));
        UnlinkTrans(a, s);
        // The record is now in no list but still holds its slot and its kind. Figures must pass
        // over it although a scan of the slots, such as RecordDates, still finds it.
        ExpectSameFigures(a, r.selection(), r.SomeDate(), r.rng(), QuestionDates(r, 3));
        Transaction& t = a.Transactions[static_cast<std::size_t>(s)];
        // The date changes while the record is unlinked, so the list is never out of date order;
        // the place for it is then looked up by the new date.
        t.TransDate = r.SomeDate();
        InsertTrans(a, s, FindTransAtOrAfter(a, t.TransDate));
        ExpectSameFigures(a, r.selection(), r.SomeDate(), r.rng(), QuestionDates(r, 3));
        if (::testing::Test::HasFailure()) return;
    }
}

// ---- Lists the index must leave to the walks ----------------------------------------------

struct Damage {
    // Each entry writes straight into the links or dates and breaks one rule the index needs. They
    // assume a list of at least three records, which the test's account has.
    const char* name;
    std::function<void(Account&)> apply;
};

const Damage kDamages[] = {
    {"a record's date changed in place, out of date order",
     [](Account& a) {
         // The dates span 2400 days, so 5000 more puts the second record behind all that follow it
         // while its links stay as they were.
         const std::int16_t s = a.Transactions[static_cast<std::size_t>(a.FirstTrans)].NextByDate;
         a.Transactions[static_cast<std::size_t>(s)].TransDate += 5000;
     }},
    {"a cycle in the date list",
     [](Account& a) { a.Transactions[static_cast<std::size_t>(a.LastTrans)].NextByDate = a.FirstTrans; }},
    {"a link to no slot",
     [](Account& a) {
         // The account has some 60 records, so 30000 lies far outside the slots. Neither the index
         // nor a walk may read there.
         const std::int16_t s = a.Transactions[static_cast<std::size_t>(a.FirstTrans)].NextByDate;
         a.Transactions[static_cast<std::size_t>(s)].NextByDate = 30000;
     }},
    {"a backward link that disagrees",
     [](Account& a) {
         // The forward links stay whole; backwards, the last two records now point at each other.
         // Only a check of both directions finds this.
         const std::int16_t s = a.Transactions[static_cast<std::size_t>(a.LastTrans)].PrevByDate;
         a.Transactions[static_cast<std::size_t>(s)].PrevByDate = a.LastTrans;
     }},
    {"LastTrans short of the list's end",
     [](Account& a) { a.LastTrans = a.Transactions[static_cast<std::size_t>(a.LastTrans)].PrevByDate; }},
    {"a date that is no number",
     [](Account& a) {
         // A NaN compares false with everything, so a check that only asks whether one date is
         // smaller than the one before would let it through.
         a.Transactions[static_cast<std::size_t>(a.LastTrans)].TransDate =
             std::numeric_limits<double>::quiet_NaN();
     }},
};

TEST(CalcIdentity, DamagedListsAreWalkedAsTheyStand) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // The same seed for every damage, each time on a fresh account, so the damages never add
        // up.
        RandomAccount r({.name = "damaged", .seed = 11, .grants = 4, .exercises = 40, .splits = 8});
        Account& a = r.account();
        ExpectSameFigures(a, r.selection(), r.SomeDate(), r.rng(), QuestionDates(r, 3));  // the index is built
        d.apply(a);
        ++a.Revision;  // damage done behind the operations' back
        // The index must refuse the list itself. The comparisons after it then show that the
        // figures go by the damaged list exactly as the walks do, the kind of failure included.
        // For the NaN damage SomeDate may also return that date, so a NaN is asked about as well.
        EXPECT_FALSE(calc::IndexFor(a).Sound());
        for (int q = 0; q < 4; ++q)
            ExpectSameFigures(a, r.selection(), r.SomeDate(), r.rng(), QuestionDates(r, 4));
    }
}

// A split whose numbers are changed without re-linking it is seen by the
// figures over grants, and by everything asked after them.
TEST(CalcIdentity, SplitNumbersChangedInPlaceAreSeenByTheRangeFigures) {
    RandomAccount r({.name = "in place", .seed = 12, .grants = 4, .exercises = 40, .splits = 6});
    Account& a = r.account();
    // Past the 2400 days the records are drawn from, so every split lies before the date asked
    // about and each change below can matter.
    const DateSerial at = kStart + 3000;
    // Asked once before any change, so that the index already holds the old split numbers.
    EXPECT_EQ(Figure([&] { return ExercisableShares(a, 1, a.GrantCount(), at); }),
              Figure([&] { return reference::ExercisableShares(a, 1, a.GrantCount(), at); }));
    for (std::int16_t s : r.SlotsOfKind(TransKind::Split)) {
        // Each pass triples one more split, 1 to 2 becoming 1 to 6, and links nothing anew.
        a.Transactions[static_cast<std::size_t>(s)].SplitAfter *= 3;
        // A figure over grants is asked ahead of the shuffled set, so it has to notice the new
        // number itself. With the two statements exchanged, another figure might come first.
        EXPECT_EQ(Figure([&] { return VestedShares(a, 1, a.GrantCount(), at); }),
                  Figure([&] { return reference::VestedShares(a, 1, a.GrantCount(), at); }));
        ExpectSameFigures(a, r.selection(), at, r.rng(), QuestionDates(r, 3));
    }
}

// A copy of an account builds its own index; either may change afterwards.
TEST(CalcIdentity, ACopyAndItsOriginalKeepTheirOwnFigures) {
    RandomAccount r({.name = "copies", .seed = 13, .grants = 4, .exercises = 40, .splits = 6});
    Account& original = r.account();
    const DateSerial at = kStart + 2500;
    ExpectSameFigures(original, r.selection(), at, r.rng(), QuestionDates(r, 3));
    // Taken while the original's index is in use, so a copy that went on using that index would
    // show after the next changes.
    Account copy = original;
    r.ChangeSplitNumbers();
    r.AddSplit();
    ExpectSameFigures(original, r.selection(), at, r.rng(), QuestionDates(r, 3));
    ExpectSameFigures(copy, r.selection(), at, r.rng(), QuestionDates(r, 3));
    // Assigning over an account that already has an index for its old lists: the figures must now
    // follow the new ones.
    copy = original;
    ExpectSameFigures(copy, r.selection(), at, r.rng(), QuestionDates(r, 3));
}

// The medium account of the benchmark, loaded as a file would load it.
TEST(CalcIdentity, TheMediumGeneratedAccount) {
    const large_account::AccountPlan plan = large_account::PlanAccount(large_account::MediumShape());
    std::vector<std::size_t> order(plan.records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts by date, then kind, then the later planned record first: of records 3 and 7 with equal
    // date and kind, 7 is loaded before 3. No two records compare equal, so the load order is
    // fully fixed.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const TransactionFields& p = plan.records[x];
        const TransactionFields& q = plan.records[y];
        if (p.TransDate != q.TransDate) return p.TransDate < q.TransDate;
        if (p.Kind != q.Kind) return p.Kind < q.Kind;
        return x > y;
    });
    Account a;
    // The count is set before Reset, which is given GrantCount() and must see the final number
    // before records are appended.
    a.Header().GrantNo = static_cast<std::int16_t>(plan.CountOf(TransKind::Grant));
    a.GrantIndex.Reset(a.GrantCount());
    for (std::size_t i : order) {
        if (plan.records[i].Kind == TransKind::Price) continue;
        const std::int16_t s = AllocTrans(a);
        ASSERT_GT(s, 0);
        // Assigns only the TransactionFields part and leaves the rest of the Transaction as
        // AllocTrans made it. Slot is written afterwards, so it names this slot whatever the
        // planned record held. Appending comes last, when date, kind and grant are in place.
        static_cast<TransactionFields&>(a.Transactions[static_cast<std::size_t>(s)]) = plan.records[i];
        a.Transactions[static_cast<std::size_t>(s)].Slot = s;
        ASSERT_TRUE(AppendLoadedTrans(a, s));
    }
    Selection selection;
    selection.GrowthRate = plan.GrowthRate;
    // Without this the test could pass for nothing: for a list the index refuses, the figures fall
    // back on walking, and walk would be compared with walk.
    ASSERT_TRUE(calc::IndexFor(a).Sound());

    Rng rng(21);
    const DateSerial today = large_account::BenchmarkToday(plan.shape);
    // The same four dates serve as the dates asked at and as the other dates, so every pair is
    // compared both ways.
    std::vector<DateSerial> dates = {today};
    for (int i = 0; i < 3; ++i)
        dates.push_back(a.Transactions[static_cast<std::size_t>(1 + rng.Below(a.SlotsAllocated))].TransDate);
    for (DateSerial at : dates) ExpectSameFigures(a, selection, at, rng, dates);
}


// ---- The index its account keeps current --------------------------------------------------

// The figures that take the index as it stands, checking no split again:
// asked first after a change, they show whether the change reached it.
void ExpectSameUncheckedFigures(const Account& a, float growthRate, const std::vector<DateSerial>& dates) {
    // Every date is paired with every other and with itself, in both directions; six dates give 36
    // pairs. The account is const here, so asking cannot change it between two figures.
    for (DateSerial from : dates) {
        for (DateSerial to : dates) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            EXPECT_EQ(Figure([&] { return ShareSplitFactor(a, from, to); }),
                      Figure([&] { return reference::ShareSplitFactor(a, from, to); }));
            EXPECT_EQ(Figure([&] { return PriceFactor(a, to, from, growthRate); }),
                      Figure([&] { return reference::PriceFactor(a, to, from, growthRate); }));
        }
        for (int g = 1; g <= a.GrantCount(); ++g) {
            SCOPED_TRACE("grant " + std::to_string(g) + " at " + std::to_string(from));
            EXPECT_EQ(Figure([&] { return PriceSplitFactor(a, from, g); }),
                      Figure([&] { return reference::PriceSplitFactor(a, from, g); }));
            EXPECT_EQ(Figure([&] { return AdjustedOptionPrice(a, from, g); }),
                      Figure([&] { return reference::AdjustedOptionPrice(a, from, g); }));
        }
    }
}

// The account must have a split left, since Pick needs a non-empty list. The tests start with at
// least five and delete at most four.
std::int16_t SomeSplit(RandomAccount& r) { return r.rng().Pick(r.SlotsOfKind(TransKind::Split)); }

// New numbers for a split, loaded into its record where it stands, as
// ModifyTransaction loads a changed record that keeps its date.
void LoadNewSplitNumbers(Account& a, std::int16_t s, float before, float after) {
    // Starts from the record's present fields, so the date and everything but the two numbers
    // stay. The record is read through const access; SetTransFields is the only step that touches
    // the account as changeable.
    StoredTransaction stored = ToStored(std::as_const(a).Transactions[static_cast<std::size_t>(s)]);
    stored.SplitBefore = before;
    stored.SplitAfter = after;
    SetTransFields(a, s, stored);
}

struct Operation {
    const char* name;
    std::function<void(RandomAccount&)> apply;
};

// Each public operation that changes what the index describes, with no word
// to the index from the caller.
const Operation kOperations[] = {
    {"a split added (AllocTrans, InsertTrans)", [](RandomAccount& r) { r.AddSplit(); }},
    {"a split deleted (UnlinkTrans, ReleaseTrans)",
     [](RandomAccount& r) {
         // Picked once and kept, since a second pick could unlink one split and release another.
         const std::int16_t s = SomeSplit(r);
         UnlinkTrans(r.account(), s);
         ReleaseTrans(r.account(), s);
     }},
    {"a split moved (MoveTrans)",
     [](RandomAccount& r) { MoveTrans(r.account(), SomeSplit(r), r.SomeDate(), {}); }},
    {"a tax record moved (MoveTrans)",
     [](RandomAccount& r) {
         MoveTrans(r.account(), r.rng().Pick(r.SlotsOfKind(TransKind::Tax)), r.SomeDate(), {});
     }},
    {"a split's numbers loaded in place (SetTransFields)",
     [](RandomAccount& r) { LoadNewSplitNumbers(r.account(), SomeSplit(r), 3, 7); }},
    {"a split's numbers written in place",
     [](RandomAccount& r) {
         // A plain write to the field, with no operation called at all; the next figure must still
         // use the new number.
         r.account().Transactions[static_cast<std::size_t>(SomeSplit(r))].SplitBefore = 5;
     }},
    {"a split appended by the loader (AllocTrans, AppendLoadedTrans)",
     [](RandomAccount& r) {
         Account& a = r.account();
         // The loader appends at the end of the list, so the new date has to be no earlier than
         // the last one; the day after it keeps the order. Kind and numbers are set before the
         // append, so the record is complete when it is linked.
         const DateSerial last = a.Transactions[static_cast<std::size_t>(a.LastTrans)].TransDate;
         const std::int16_t s = AllocTrans(a);
         Transaction& t = a.Transactions[static_cast<std::size_t>(s)];
         t.Kind = TransKind::Split;
         t.TransDate = last + 1;
         t.SplitBefore = 1;
         t.SplitAfter = 4;
         ASSERT_TRUE(AppendLoadedTrans(a, s));
     }},
    {"a grant deleted and the later ones renumbered (RemoveGrantNumber)",
     [](RandomAccount& r) { r.Change(8); }},
    {"everything emptied (ResetTransactions, ResetGrants)",
     [](RandomAccount& r) {
         // The operation is applied four times, so after the first pass it also runs on an account
         // that is already empty.
         ResetTransactions(r.account());
         ResetGrants(r.account());
     }},
};

TEST(FiguresIndex, EveryOperationKeepsItCurrentWithoutTheCaller) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        RandomAccount r({.name = op.name, .seed = 140, .grants = 4, .exercises = 40, .splits = 8});
        Account& a = r.account();
        for (int i = 0; i < 4; ++i) {
            // Drawn before the operation, so the same questions are asked on both sides of it and
            // an index left as it was would give the old answers.
            const std::vector<DateSerial> dates = QuestionDates(r, 4);
            ExpectSameUncheckedFigures(a, r.selection().GrowthRate, dates);  // the index is built
            op.apply(r);
            // This must come before ExpectSameFigures: the figures there may check the splits
            // again and so hide an index that the operation itself did not reach.
            ExpectSameUncheckedFigures(a, r.selection().GrowthRate, dates);
            ExpectSameFigures(a, r.selection(), r.SomeDate(), r.rng(), dates);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(FiguresIndex, ACopyNeverSharesItsOriginalsIndex) {
    RandomAccount r({.name = "copied", .seed = 141, .grants = 4, .exercises = 40, .splits = 8});
    Account& original = r.account();
    const std::vector<DateSerial> dates = QuestionDates(r, 4);
    ExpectSameUncheckedFigures(original, r.selection().GrowthRate, dates);
    Account copy = original;
    // The two accounts still hold equal lists here, so only the addresses can show that the index
    // is not shared.
    EXPECT_NE(&calc::IndexFor(copy), &calc::IndexFor(original));

    // The original changes in place and in its lists; the copy keeps its figures.
    const std::vector<std::int16_t> splits = r.SlotsOfKind(TransKind::Split);
    // The slot numbers taken from the original hold for the copy too, as it was made with the same
    // records; the copy is changed through them further down.
    for (std::int16_t s : splits) LoadNewSplitNumbers(original, s, 2, 9);
    r.AddSplit();
    ExpectSameUncheckedFigures(copy, r.selection().GrowthRate, dates);
    ExpectSameUncheckedFigures(original, r.selection().GrowthRate, dates);

    // And the other way round.
    LoadNewSplitNumbers(copy, splits.front(), 4, 1);
    ExpectSameUncheckedFigures(copy, r.selection().GrowthRate, dates);
    ExpectSameUncheckedFigures(original, r.selection().GrowthRate, dates);

    // An assigned account and a moved one take their figures from their new lists.
    copy = original;
    ExpectSameUncheckedFigures(copy, r.selection().GrowthRate, dates);
    // The moved account lives at another address and must not depend on anything left in copy,
    // which is not used again.
    Account moved = std::move(copy);
    ExpectSameUncheckedFigures(moved, r.selection().GrowthRate, dates);
    EXPECT_NE(&calc::IndexFor(moved), &calc::IndexFor(original));
}

// The index object stays while its account lives, so a reference to it
// never dangles; asked again, it describes the lists as they now stand.
TEST(FiguresIndex, IsRebuiltInPlace) {
    RandomAccount r({.name = "in place", .seed = 142, .grants = 3, .exercises = 20, .splits = 5});
    Account& a = r.account();
    const calc::DateListIndex* first = &calc::IndexFor(a);
    // Kept as a number, because first points at the living index, whose count changes along with
    // the lists.
    const int splits = first->SplitCount();
    r.AddSplit();
    // Asking through IndexFor comes before reading first, since it is the asking that brings the
    // index up to date. The same address then shows that it was renewed where it stands, and the
    // count that the added split is in it.
    EXPECT_EQ(&calc::IndexFor(a), first);
    EXPECT_EQ(first->SplitCount(), splits + 1);
    LoadNewSplitNumbers(a, SomeSplit(r), 1, 6);
    // The other way of asking for the index must hand out the same object, also after split
    // numbers were changed in place.
    EXPECT_EQ(&calc::IndexForFigures(a), first);
}

}  // namespace
}  // namespace vestora
