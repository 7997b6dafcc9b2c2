/*
 * Plans a synthetic stock-option account from a seed and turns the plan into either a live session
 * or the bytes of a file. PlanAccount passes one random source through the planners in a fixed
 * order: daily prices, then splits, which rewrite those prices, then grants, exercises and the
 * remaining records. Exercises are simulated in date order against a running book, so that counts
 * fit what has vested less what was taken. Adding, dropping or reordering a draw shifts the draws
 * after it. BuildThroughCore and AccountImage both read the finished plan and draw nothing.
 */
#include "large_account.h"

#include "storage/account_file.h"
#include "storage/record_codec.h"
#include "calc/vesting.h"
#include "session.h"
#include "session_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <queue>

namespace vestora::large_account {

namespace {

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo..hi, both included.
    int Int(int lo, int hi) {
        // Needs hi >= lo, because at hi = lo - 1 the divisor would be zero. With lo equal to hi
        // the result is fixed, but a draw is still used up.
        return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // [0, 1)
    double Real() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return Real() < p; }
    // Entries have equal odds, so a value listed more than once in items comes up that much more
    // often.
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(Int(0, static_cast<int>(N) - 1))];
    }

private:
    std::uint64_t state_;
};

// Rates are typed in percent and kept as fractions.
float Percent(double typed) { return static_cast<float>(typed / 100.0); }

// Rounds to whole cents before converting, halves away from zero: 3.14159 becomes 3.14, where Mils
// gives 3.142.
Currency Cents(double value) { return Currency::FromDouble(std::round(value * 100) / 100); }
Currency Mils(double value) { return Currency::FromDouble(std::round(value * 1000) / 1000); }

// The account's span and the stock's price on each of its days.
struct Market {
    DateSerial start = 0;
    DateSerial end = 0;
    std::vector<double> price;  // per day from start

    // Days outside the span take the nearest end's price. The price list must be filled first,
    // since size() - 1 wraps around on an empty one.
    double At(DateSerial d) const {
        const auto i = static_cast<std::size_t>(std::clamp<double>(d - start, 0, price.size() - 1));
        return price[i];
    }
    // Both ends can be drawn, and to must not lie before from.
    DateSerial Day(Rng& rng, DateSerial from, DateSerial to) const {
        return from + rng.Int(0, static_cast<int>(to - from));
    }
};

// before shares become after shares: {1, 2} doubles a holding and {3, 2} shrinks it by a third.
struct SplitRatio {
    float before;
    float after;
};

// The splits in date order, for the share factor of the vesting rules.
class SplitTable {
public:
    explicit SplitTable(std::vector<TransactionFields> splits) : splits_(std::move(splits)) {
        // ShareFactor's binary search depends on this order.
        std::stable_sort(splits_.begin(), splits_.end(),
                         [](const auto& a, const auto& b) { return a.TransDate < b.TransDate; });
    }

    // SplitAfter / SplitBefore over the splits dated from..to, in date order,
    // each step rounded to single precision as the vesting rules round it.
    float ShareFactor(DateSerial from, DateSerial to) const {
        // Splits on from itself and on to itself both count. A split of 1 into 2 followed by one
        // of 2 into 3 takes the factor from 1 to 2 to 3; with no split in the range it stays 1.
        float factor = 1;
        auto it = std::lower_bound(splits_.begin(), splits_.end(), from,
                                   [](const auto& s, DateSerial d) { return s.TransDate < d; });
        for (; it != splits_.end() && it->TransDate <= to; ++it)
            factor = (factor * it->SplitAfter) / it->SplitBefore;
        return factor;
    }

private:
    std::vector<TransactionFields> splits_;
};

// Options of a grant vested at a date, split-adjusted, by the vesting rules.
std::int32_t Vested(const SplitTable& splits, const TransactionFields& g, DateSerial d) {
    const int m = MonthsElapsed(g.GrantDate, d);
    // Nothing is exercisable before the initial wait is over or after the final date, which is why
    // PlanExercises ends each grant's window at that date.
    if (static_cast<double>(g.InitialWait) > m || d > g.FinalExerciseDate) return 0;
    const double f = splits.ShareFactor(g.GrantDate, d);
    const double q = g.Quantity;
    // Counts only completed vesting periods after the wait: with a wait of 12, a period of 3 and
    // 20 months elapsed, floor(8 / 3) gives 2.
    const double p = std::floor((m - static_cast<double>(g.InitialWait)) / g.VestingPeriod);
    const float fraction = static_cast<float>(g.InitialPercent + p * g.VestingRate);
    // Full vesting is tested in single precision, because the stored fractions are inexact: 20 %
    // plus eight steps of 10 % comes to slightly over 1 in double but to exactly 1 as a float, and
    // then the plain quantity is used.
    const double v = fraction == 1.0f ? q : q * g.InitialPercent + q * p * g.VestingRate;
    // Steps can run past 100 %: 30 % plus three steps of 25 % is 105 %, so 10,000 options would
    // give 10,500. The minimum holds the result at the split-adjusted grant.
    return std::min(RoundToLong(f * v), RoundToLong(f * q));
}

struct PlannedExercise {
    DateSerial date;
    int grant;  // index into the grants, 0-based
    int order;  // ties: the order they were drawn
};

// std::priority_queue keeps its largest element on top, so ordering by "later" brings out the
// earliest date, and on equal dates the lowest order.
struct ExerciseLater {
    bool operator()(const PlannedExercise& a, const PlannedExercise& b) const {
        return a.date != b.date ? a.date > b.date : a.order > b.order;
    }
};

// Keeps each grant's exercises so far and answers what is still exercisable.
class ExerciseBook {
public:
    // Keeps references to both arguments, so they must outlive the book. Grants are addressed by
    // their index in this vector, not by GrantNo.
    ExerciseBook(const SplitTable& splits, const std::vector<TransactionFields>& grants)
        : splits_(splits), grants_(grants), taken_(grants.size()) {}

    // Exercisable at d, before the exercises not yet added; d is never earlier
    // than an exercise already taken for that grant.
    std::int32_t Exercisable(int g, DateSerial d) const {
        const auto gi = static_cast<std::size_t>(g);
        double exercised = 0;
        // Each past count is carried forward through the splits since its date: 100 taken before a
        // split of 1 into 2 weigh as 200 after it. Rounding after every addition makes the total
        // depend slightly on the order of the entries.
        for (const auto& [date, count] : taken_[gi])
            exercised = RoundHalfEven(exercised + static_cast<double>(splits_.ShareFactor(date, d)) * count);
        return Vested(splits_, grants_[gi], d) - static_cast<std::int32_t>(exercised);
    }

    // Stores the count in shares of day d and checks nothing; callers ask Exercisable first.
    void Take(int g, DateSerial d, std::int32_t count) {
        taken_[static_cast<std::size_t>(g)].push_back({d, count});
    }

private:
    const SplitTable& splits_;
    const std::vector<TransactionFields>& grants_;
    // One list per grant, holding date and count in the order taken.
    std::vector<std::vector<std::pair<DateSerial, std::int32_t>>> taken_;
};

// Exercisable shares the generator leaves untouched, for the rounding of
// split-adjusted counts in whatever order same-day exercises are summed.
constexpr std::int32_t kMargin = 3;

Market MakeMarket(Rng& rng, const AccountShape& shape) {
    Market m;
    m.start = DateSerialFromYMD(shape.firstYear, 1, 1);
    m.end = DateSerialFromYMD(shape.firstYear + shape.years - 1, 12, 31);
    // The last day belongs to the span, hence the extra one.
    const auto days = static_cast<std::size_t>(m.end - m.start) + 1;
    m.price.resize(days);
    double p = 12.5;
    for (std::size_t i = 0; i < days; ++i) {
        // A rough normal step from a sum of uniforms: 9 % a year up, 30 % spread.
        const double z = rng.Real() + rng.Real() + rng.Real() + rng.Real() - 2.0;
        // Four uniforms less 2 have mean 0 and variance 4/12, so the factor sqrt(3) brings the
        // spread to 1. The yearly drift is divided by 365 and the yearly spread by its square root
        // to get one day's step.
        p *= std::exp(0.09 / 365 + 0.3 / std::sqrt(365.0) * z * std::sqrt(3.0));
        // The clamped price is also the base of the next day's step, so the walk moves on from the
        // limit instead of drifting beyond it.
        p = std::clamp(p, 2.0, 400.0);
        m.price[i] = p;
    }
    return m;
}

// Besides returning the splits, this rescales market.price from each split's day to the end, with
// a floor of 0.5. It has to run before grants, exercises and recorded prices read the market, or
// their prices would ignore the splits.
std::vector<TransactionFields> PlanSplits(Rng& rng, const AccountShape& shape, Market& market) {
    std::vector<DateSerial> dates;
    while (static_cast<int>(dates.size()) < shape.splits) {
        const DateSerial d = market.Day(rng, market.start + 200, market.end - 30);
        // A day already taken is drawn again, so no two splits share a date. The window must hold
        // at least shape.splits days for the loop to end.
        if (std::find(dates.begin(), dates.end(), d) == dates.end()) dates.push_back(d);
    }
    std::sort(dates.begin(), dates.end());

    static constexpr SplitRatio kForward[] = {{1, 2}, {2, 3}, {1, 3}};
    static constexpr SplitRatio kReverse[] = {{2, 1}, {3, 2}};
    static constexpr SplitRatio kEither[] = {{2, 3}, {3, 2}, {1, 2}, {2, 1}};
    std::vector<TransactionFields> splits;
    double shares = 1;  // one share of the first day, in shares of today
    for (DateSerial d : dates) {
        // Forward when few splits stand, reverse when many: share counts stay
        // within a factor of about six of the first day's.
        const SplitRatio r = shares < 1.5 ? rng.Pick(kForward)
                             : shares > 3 ? rng.Pick(kReverse)
                                          : rng.Pick(kEither);
        // For example, 1 is below 1.5 and may triple to 3; 3 is not above 3, so it may still
        // double to 6; from 6 only a reverse split can follow, giving 3 or 4.
        shares = shares * r.after / r.before;
        TransactionFields s;
        s.Kind = TransKind::Split;
        s.TransDate = d;
        s.SplitBefore = r.before;
        s.SplitAfter = r.after;
        splits.push_back(s);
        // The stock's price follows the split from its day on.
        for (auto i = static_cast<std::size_t>(d - market.start); i < market.price.size(); ++i)
            market.price[i] = std::max(0.5, market.price[i] * r.before / r.after);
    }
    return splits;
}

std::vector<TransactionFields> PlanGrants(Rng& rng, const AccountShape& shape,
                                          const Market& market) {
    // Repeated entries are weights: a wait of 12 months comes up three times in five.
    static constexpr float kWaits[] = {6, 12, 12, 12, 24};
    static constexpr double kInitial[] = {20, 25, 25, 30, 40, 50};
    static constexpr double kRates[] = {5, 10, 12.5, 20, 25};
    static constexpr float kPeriods[] = {1, 3, 6, 12, 12};

    // Grant days stop six years before the span's end. Even the longest wait, 24 months, then
    // leaves days to exercise on, and the account has to span more than those six years.
    std::vector<DateSerial> dates;
    for (int i = 0; i < shape.grants; ++i)
        dates.push_back(market.Day(rng, market.start, market.end - 6 * 365));
    // Sorting before the numbers are handed out makes GrantNo rise with the grant date.
    std::sort(dates.begin(), dates.end());

    std::vector<TransactionFields> grants;
    for (int i = 0; i < shape.grants; ++i) {
        const DateSerial d = dates[static_cast<std::size_t>(i)];
        const YMD ymd = YMDFromDateSerial(d);
        TransactionFields g;
        g.Kind = TransKind::Grant;
        // Numbers start at 1 while the grants vector starts at 0; MakeExercise adds the same 1.
        g.GrantNo = static_cast<std::int16_t>(i + 1);
        std::string number = std::to_string(i + 1);
        // Pads to three digits, so 7 becomes 007; numbers of three digits or more get no zeros.
        number.insert(0, 3 - std::min<std::size_t>(3, number.size()), '0');
        g.Description = "Plan " + std::to_string(ymd.year) + " option grant #" + number;
        g.Quantity = 100 * rng.Int(100, 500);
        g.OptionPrice = Mils(market.At(d));
        g.GrantDate = d;
        g.TransDate = d;
        g.FinalExerciseDate = DateSerialFromYMD(ymd.year + rng.Int(10, 25), ymd.month, ymd.day);
        g.InitialWait = rng.Pick(kWaits);
        g.InitialPercent = Percent(rng.Pick(kInitial));
        g.VestingRate = Percent(rng.Pick(kRates));
        g.VestingPeriod = rng.Pick(kPeriods);
        grants.push_back(g);
    }
    return grants;
}

// A number of records of one kind, each dated a day drawn from the account's
// span before fill gives it the rest of its fields.
template <typename Fill>
std::vector<TransactionFields> PlanOnRandomDays(Rng& rng, const Market& market, int count,
                                                std::int16_t kind, Fill fill) {
    std::vector<TransactionFields> records;
    for (int i = 0; i < count; ++i) {
        TransactionFields r;
        r.Kind = kind;
        // Days are drawn independently, so records of one kind may share a date.
        r.TransDate = market.Day(rng, market.start, market.end);
        // fill may read TransDate, as PlanRecordedPrices does to look up the day's price, so the
        // date has to be set by now.
        fill(r);
        records.push_back(r);
    }
    return records;
}

std::vector<TransactionFields> PlanTaxRecords(Rng& rng, const AccountShape& shape,
                                              const Market& market) {
    return PlanOnRandomDays(rng, market, shape.taxRecords, TransKind::Tax, [&](TransactionFields& t) {
        t.FedWithheld = Percent(rng.Int(20, 28));
        // Whole numbers divided by 10 give rates in steps of a tenth of a percent, here 0.0 to
        // 8.0.
        t.StateWithheld = Percent(rng.Int(0, 80) / 10.0);
        t.CityWithheld = Percent(rng.Int(0, 20) / 10.0);
        t.OtherWithheld = Percent(rng.Int(0, 10) / 10.0);
        t.FedEstimated = Percent(rng.Int(280, 396) / 10.0);
        t.StateEstimated = Percent(rng.Int(0, 99) / 10.0);
        t.CityEstimated = Percent(rng.Int(0, 30) / 10.0);
        t.OtherEstimated = Percent(rng.Int(0, 15) / 10.0);
    });
}

std::vector<TransactionFields> PlanBrokerRecords(Rng& rng, const AccountShape& shape,
                                                 const Market& market) {
    static constexpr const char* kNames[] = {
        "Discount Brokerage", "First Street Securities", "Harbor & Sons",
        "Plan Administrator", "Online Trades Inc.", "Northwest Capital",
    };
    return PlanOnRandomDays(rng, market, shape.brokerRecords, TransKind::Broker,
                            [&](TransactionFields& b) {
                                b.BrokerName = rng.Pick(kNames);
                                // Gives 4.95 to 34.95 in steps of 0.50.
                                b.BrokerFlat = Cents(rng.Int(0, 60) * 0.5 + 4.95);
                                b.BrokerPerShare = static_cast<float>(rng.Int(0, 10) / 100.0);
                            });
}

std::vector<TransactionFields> PlanRecordedPrices(Rng& rng, const AccountShape& shape,
                                                  const Market& market) {
    return PlanOnRandomDays(rng, market, shape.recordedPrices, TransKind::Price,
                            [&](TransactionFields& p) {
                                p.MarketPrice =
                                    Cents(market.At(p.TransDate) * (0.99 + 0.02 * rng.Real()));
                            });
}

TransactionFields MakeExercise(Rng& rng, const Market& market, int grant, DateSerial d,
                               std::int32_t count) {
    TransactionFields x;
    x.Kind = TransKind::Exercise;
    x.GrantNo = static_cast<std::int16_t>(grant + 1);
    x.TransDate = d;
    x.NumExercised = count;
    const double roll = rng.Real();
    // About 45 % of exercises keep no shares, 20 % keep all, and the rest keep a random part from
    // 0 to count. Only that last case makes another draw.
    x.NumKept = roll < 0.45 ? 0 : roll < 0.65 ? count : rng.Int(0, count);
    const double price = market.At(d);
    x.MarketPrice = Cents(price * (0.97 + 0.06 * rng.Real()));
    // In six cases out of ten the two prices are identical; otherwise this one gets its own draw
    // within 3 % of the day's price, to a tenth of a cent.
    x.FairMarketValue = rng.Chance(0.6) ? x.MarketPrice : Mils(price * (0.97 + 0.06 * rng.Real()));
    return x;
}

// Exercises in date order, each within what is exercisable at its date once
// every earlier one is taken. An exercise that finds too little left is made
// up later by an extra one of a grant that still has options.
std::vector<TransactionFields> PlanExercises(Rng& rng, const AccountShape& shape,
                                             const Market& market, const SplitTable& splits,
                                             const std::vector<TransactionFields>& grants) {
    const std::size_t n = grants.size();
    std::vector<double> weights(n);
    // Weights run from 0.5 to just under 1.5, so one grant's share of the exercises stays below
    // three times another's.
    for (double& w : weights) w = 0.5 + rng.Real();
    const double totalWeight = std::accumulate(weights.begin(), weights.end(), 0.0);
    std::vector<int> planned(n);
    int assigned = 0;
    for (std::size_t g = 0; g < n; ++g) {
        // Truncation leaves the sum short, and the loop below hands out the remainder one by one
        // from the first grant. Ten exercises over three equal weights give 3, 3, 3 and then 4, 3,
        // 3. At least one grant is needed.
        planned[g] = static_cast<int>(shape.exercises * weights[g] / totalWeight);
        assigned += planned[g];
    }
    for (std::size_t g = 0; assigned < shape.exercises; g = (g + 1) % n, ++assigned) ++planned[g];

    // Each grant's days, from its first vesting to its final date (or the
    // account's end); now and then two exercises share a day.
    std::priority_queue<PlannedExercise, std::vector<PlannedExercise>, ExerciseLater> queue;
    std::vector<DateSerial> windowEnd(n);
    int order = 0;
    for (std::size_t g = 0; g < n; ++g) {
        const TransactionFields& grant = grants[g];
        const YMD ymd = YMDFromDateSerial(grant.GrantDate);
        // Adding the wait can push the month past 12, and DateSerialFromYMD is relied on to carry
        // it into the year. The window opens one day after the wait ends.
        const DateSerial from = DateSerialFromYMD(
            ymd.year, ymd.month + static_cast<int>(grant.InitialWait), ymd.day) + 1;
        windowEnd[g] = std::min(grant.FinalExerciseDate, market.end);
        DateSerial last = from;
        for (int k = 0; k < planned[g]; ++k) {
            // A grant's first exercise always draws its own day, since last holds none yet. A
            // repeat copies the day drawn just before, which need not be the grant's latest.
            const DateSerial d = k > 0 && rng.Chance(0.06) ? last : market.Day(rng, from, windowEnd[g]);
            // The running order makes every queue entry distinct, so entries on one date come out
            // the same way with any library's heap.
            queue.push({d, static_cast<int>(g), order++});
            last = d;
        }
    }

    ExerciseBook book(splits, grants);
    std::vector<int> remaining = planned;
    std::vector<TransactionFields> exercises;
    int deficit = 0;
    // Every exercise goes through here, which keeps the book and the record list in step.
    auto take = [&](int g, DateSerial d, std::int32_t count) {
        book.Take(g, d, count);
        exercises.push_back(MakeExercise(rng, market, g, d, count));
    };
    // Taking the earliest date first meets Exercisable's demand that no later exercise of the
    // grant is already in the book.
    while (!queue.empty()) {
        const PlannedExercise e = queue.top();
        queue.pop();
        const auto gi = static_cast<std::size_t>(e.grant);
        // r counts this grant's exercises still to come, this one included, so it is at least 1
        // and can be divided by.
        const std::int32_t r = remaining[gi]--;
        std::int32_t avail = book.Exercisable(e.grant, e.date) - kMargin;
        if (avail < 1) {
            ++deficit;
            continue;
        }
        // Uses at most half of an even share, leaving options for later exercises: with 1,000
        // available and 5 to go the budget is 100, and the draw takes 1 to 100. With 5 available
        // the budget is 0 and a single option is taken.
        const std::int32_t budget = avail / (2 * r);
        take(e.grant, e.date, budget > 1 ? 1 + rng.Int(0, budget - 1) : 1);
        // Read again because the take has lowered it. Extras then follow only while two options
        // remain for each of r + deficit exercises: with r at 3 and a deficit of 2, at least 10.
        avail = book.Exercisable(e.grant, e.date) - kMargin;
        // Make up for exercises that found nothing, on the same day.
        while (deficit > 0 && avail / (2 * (r + deficit)) >= 1) {
            take(e.grant, e.date, 1);
            --deficit;
            avail = book.Exercisable(e.grant, e.date) - kMargin;
        }
    }
    // Whatever is still missing goes at the end of the grants' windows, after
    // every other exercise of the grant.
    for (std::size_t g = 0; g < n && deficit > 0; ++g) {
        // The window's last day is no earlier than any exercise of the grant, so the book can be
        // asked about it. If all grants run down to the margin first, the list ends shorter than
        // shape.exercises.
        while (deficit > 0 && book.Exercisable(static_cast<int>(g), windowEnd[g]) - kMargin >= 1) {
            take(static_cast<int>(g), windowEnd[g], 1);
            --deficit;
        }
    }
    // Exercises made up at the windows' ends stand after later-dated ones here; PlanAccount sorts
    // the whole list afterwards.
    return exercises;
}

// The order records stand in once added: by date, then kind, then the later
// added first.
std::vector<std::size_t> ChainOrder(const std::vector<TransactionFields>& records) {
    // Sorts positions instead of records, so the plan keeps its order of adding.
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TransactionFields& x = records[a];
        const TransactionFields& y = records[b];
        if (x.TransDate != y.TransDate) return x.TransDate < y.TransDate;
        if (x.Kind != y.Kind) return x.Kind < y.Kind;
        // Positions are unique, so no two compare equal and an unstable sort still has one
        // possible result. Of two like records at 4 and 9, 9 comes first.
        return a > b;
    });
    return order;
}

}  // namespace

// The in-memory counts add up to 32,767, the most a std::int16_t holds and so the most
// AccountImage can number in Slot. Raising one count means lowering another. The first year and
// the span keep their defaults.
AccountShape LargeShape() {
    AccountShape s;
    s.name = "large";
    s.grants = 200;
    s.exercises = 30000;
    s.taxRecords = 2000;
    s.brokerRecords = 500;
    s.splits = 67;
    s.recordedPrices = 30000;
    s.seed = 0x5EED1A26E0000001ull;
    return s;
}

AccountShape MediumShape() {
    AccountShape s;
    s.name = "medium";
    s.grants = 20;
    s.exercises = 3000;
    s.taxRecords = 200;
    s.brokerRecords = 50;
    s.splits = 7;
    s.recordedPrices = 3000;
    s.seed = 0x5EED0ED1A0000002ull;
    return s;
}

DateSerial BenchmarkToday(const AccountShape& shape) {
    // With the default span of 1986 to 2025 this is 30 June 2021.
    return DateSerialFromYMD(shape.firstYear + shape.years - 5, 6, 30);
}

int AccountPlan::CountOf(std::int16_t kind) const {
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [kind](const auto& r) { return r.Kind == kind; }));
}

AccountPlan PlanAccount(const AccountShape& shape) {
    // The single source for the whole plan; the calls below must keep their order for a seed to
    // give the same account.
    Rng rng(shape.seed);
    AccountPlan plan;
    plan.shape = shape;
    plan.GrowthRate = Percent(8);

    Market market = MakeMarket(rng, shape);
    const std::vector<TransactionFields> splits = PlanSplits(rng, shape, market);
    const std::vector<TransactionFields> grants = PlanGrants(rng, shape, market);
    const SplitTable splitTable(splits);
    std::vector<TransactionFields> rest = PlanExercises(rng, shape, market, splitTable, grants);
    rest.insert(rest.end(), splits.begin(), splits.end());
    for (const auto& t : PlanTaxRecords(rng, shape, market)) rest.push_back(t);
    for (const auto& b : PlanBrokerRecords(rng, shape, market)) rest.push_back(b);
    for (const auto& p : PlanRecordedPrices(rng, shape, market)) rest.push_back(p);

    plan.records = grants;
    // Grants stay out of this sort and ahead of it. Stability matters because records of one date
    // keep the order they were appended in, and ChainOrder later reads that order to settle ties.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.TransDate > b.TransDate; });
    plan.records.insert(plan.records.end(), rest.begin(), rest.end());
    return plan;
}

bool BuildThroughCore(Session& session, const AccountPlan& plan) {
    if (!NewAccount(session)) return false;
    for (const TransactionFields& r : plan.records) {
        if (r.Kind == TransKind::Price) {
            // A zero result counts as failure here and for AddTransaction. The build stops there,
            // with the earlier records already in the session and the growth rate not yet set.
            if (AddRecordedPrice(session, r.TransDate, r.MarketPrice) == 0) return false;
            continue;
        }
        Transaction t;
        // Copies only the planned fields; whatever else Transaction holds keeps its initial value.
        static_cast<TransactionFields&>(t) = r;
        if (AddTransaction(session, t) == 0) return false;
    }
    session.selection.GrowthRate = plan.GrowthRate;
    return true;
}

std::vector<unsigned char> AccountImage(const AccountPlan& plan) {
    const std::vector<std::size_t> order = ChainOrder(plan.records);
    // One extra record for the header, which comes first. An empty plan gives the header alone.
    std::vector<unsigned char> image((order.size() + 1) * kRecordSize);

    // The header's Quantity counts the records other than recorded prices, and its GrantNo carries
    // the number of grants.
    const int inMemory = static_cast<int>(plan.records.size()) - plan.CountOf(TransKind::Price);
    StoredTransaction header = ToStored(MakeNewAccountHeader());
    header.GrantNo = static_cast<std::int16_t>(plan.CountOf(TransKind::Grant));
    header.Quantity = inMemory;
    header.InitialPercent = plan.GrowthRate;
    EncodeRecord(header, std::span<std::uint8_t, kRecordSize>(image.data(), kRecordSize));

    // Recorded prices and other records are numbered in two separate series, each from 1, so each
    // may reach the 16-bit limit by itself.
    std::int16_t prices = 0;
    std::int16_t others = 0;
    const auto last = static_cast<std::int32_t>(order.size()) + 1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        StoredTransaction s;
        static_cast<TransactionFields&>(s) = plan.records[order[i]];
        // Record numbers start at 1 with the header, so the first planned record is 2.
        const auto recNo = static_cast<std::int32_t>(i) + 2;
        s.RecordNo = recNo;
        s.Slot = s.Kind == TransKind::Price ? ++prices : ++others;
        // Links follow the file order, with 0 at both ends. Three records get numbers 2, 3, 4,
        // previous links 0, 2, 3 and next links 3, 4, 0.
        s.PrevRecord = recNo == 2 ? 0 : recNo - 1;
        s.NextRecord = recNo == last ? 0 : recNo + 1;
        EncodeRecord(s, std::span<std::uint8_t, kRecordSize>(
                            image.data() + static_cast<std::size_t>(recNo - 1) * kRecordSize,
                            kRecordSize));
    }
    return image;
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes what fwrite left in the buffer, so a full disk may show up only here. The
    // file is closed even after a short write, and a failed one stays on disk as it is.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: the file could not be written\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace vestora::large_account
