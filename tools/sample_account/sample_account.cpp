#include "sample_account.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "forms/exercise_entries.h"
#include "session.h"
#include "session_files.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vestora::sample {

namespace {

// Each entry of the history is dated a whole number of months back from the
// first day of today's month, so that nothing is ever dated after today.
struct GrantEntry {
    int monthsBack;
    const char* description;
    int finalMonthsBack;  // negative: that many months after this month
    std::int32_t quantity;
    double optionPrice;
    float initialWait, initialPercent, vestingRate, vestingPeriod;  // percentages as typed
};

struct ExerciseEntry {
    int monthsBack;
    int grant;
    const char* salePrice;
    const char* fmv;  // empty: the sale price
    const char* exercise;
    const char* sell;
};

struct TaxEntry {
    int monthsBack;
    float fedWithheld, stateWithheld, cityWithheld, otherWithheld;
    float fedEstimated, stateEstimated, cityEstimated, otherEstimated;
};

struct BrokerEntry {
    int monthsBack;
    const char* name;
    double flat;
    float perShare;
};

struct SplitEntry {
    int monthsBack;
    float before, after;
};

struct PriceEntry {
    int monthsBack;
    double price;
};

// Three grants: one already expired (50 % after a year, then 25 % a year),
// a hire grant (25 % after a year, then 25 % a year) and a performance grant
// (20 % after six months, then 10 % every six months).
const GrantEntry kGrants[] = {
    {132, "Early grant", 12, 1000, 2.00, 12, 50, 25, 12},
    {60, "Hire grant", -60, 4000, 10.00, 12, 25, 25, 12},
    {30, "Performance grant", -90, 2000, 20.00, 6, 20, 10, 6},
};

// Tax rates without estimates at first, with them later.
const TaxEntry kTaxes[] = {
    {120, 28, 5, 0, 0, 0, 0, 0, 0},
    {36, 25, 5, 1, 0, 33, 6, 1.5f, 0},
};

const BrokerEntry kBrokers[] = {
    {110, "Discount Brokers", 25.00, 0.02f},
    {40, "Online Trader", 9.95, 0.01f},
};

// A 2-for-1 and a 3-for-2 split.
const SplitEntry kSplits[] = {{48, 1, 2}, {18, 2, 3}};

const PriceEntry kPrices[] = {{120, 3.50}, {96, 5.75}, {72, 9.00}, {54, 14.00}, {42, 7.80},
                              {24, 13.20}, {15, 9.40}, {3, 11.25},  {1, 11.80}};

// Each grant exercised with shares kept and sold; the hire grant once with a
// fair market value above its sale price. Each number stays within what the
// exercise window allows on its date, which the window's checks confirm.
const ExerciseEntry kExercises[] = {
    {100, 1, "6.00", "", "600", "500"},
    {36, 2, "15.00", "15.75", "1000", "600"},
    {30, 1, "8.50", "", "800", "800"},
    {12, 3, "12.50", "", "600", "400"},
    {6, 2, "12.00", "", "3000", "2000"},
};

// Percent as typed, stored as a fraction.
float Fraction(float percent) { return percent / 100; }

bool AddGrant(Session& s, DateSerial today, const GrantEntry& e) {
    Transaction t;
    t.Kind = TransKind::Grant;
    t.Description = e.description;
    t.GrantDate = t.TransDate = MonthsBack(today, e.monthsBack);
    t.FinalExerciseDate = MonthsBack(today, e.finalMonthsBack);
    t.Quantity = e.quantity;
    t.OptionPrice = Currency::FromDouble(e.optionPrice);
    t.InitialWait = e.initialWait;
    t.InitialPercent = Fraction(e.initialPercent);
    t.VestingRate = Fraction(e.vestingRate);
    t.VestingPeriod = e.vestingPeriod;
    return AddTransaction(s, t) != 0;
}

bool AddTax(Session& s, DateSerial today, const TaxEntry& e) {
    Transaction t;
    t.Kind = TransKind::Tax;
    t.TransDate = MonthsBack(today, e.monthsBack);
    t.FedWithheld = Fraction(e.fedWithheld);
    t.StateWithheld = Fraction(e.stateWithheld);
    t.CityWithheld = Fraction(e.cityWithheld);
    t.OtherWithheld = Fraction(e.otherWithheld);
    t.FedEstimated = Fraction(e.fedEstimated);
    t.StateEstimated = Fraction(e.stateEstimated);
    t.CityEstimated = Fraction(e.cityEstimated);
    t.OtherEstimated = Fraction(e.otherEstimated);
    return AddTransaction(s, t) != 0;
}

bool AddBroker(Session& s, DateSerial today, const BrokerEntry& e) {
    Transaction t;
    t.Kind = TransKind::Broker;
    t.TransDate = MonthsBack(today, e.monthsBack);
    t.BrokerName = e.name;
    t.BrokerFlat = Currency::FromDouble(e.flat);
    t.BrokerPerShare = e.perShare;
    return AddTransaction(s, t) != 0;
}

bool AddSplit(Session& s, DateSerial today, const SplitEntry& e) {
    Transaction t;
    t.Kind = TransKind::Split;
    t.TransDate = MonthsBack(today, e.monthsBack);
    t.SplitBefore = e.before;
    t.SplitAfter = e.after;
    return AddTransaction(s, t) != 0;
}

bool AddPrice(Session& s, DateSerial today, const PriceEntry& e) {
    return AddRecordedPrice(s, MonthsBack(today, e.monthsBack), Currency::FromDouble(e.price)) != 0;
}

// Entered as in the exercise window: the grant, the date, the prices and the
// numbers, each accepted with Enter, then "Add All".
bool AddExercise(Session& s, DateSerial today, const ExerciseEntry& e) {
    const DateSerial date = MonthsBack(today, e.monthsBack);
    s.selection.Date = date;
    ExerciseWindowState w = OpenExerciseNew(s, false);
    if (!ExerciseGrantChosen(s, w, e.grant - 1).Accepted) return false;
    if (!AcceptExerDate(s, w, FormatDate(date), true).Accepted) return false;
    if (!AcceptSalePrice(s, w, e.salePrice, true).Accepted) return false;
    if (*e.fmv && !AcceptFMV(s, w, e.fmv, true).Accepted) return false;
    if (!AcceptNumToExer(s, w, e.exercise, true).Accepted) return false;
    if (!AcceptNumToSell(s, w, e.sell, true).Accepted) return false;
    return ExerciseAddAll(s, w);
}

}  // namespace

std::optional<DateSerial> SampleToday(const char* sourceDateEpoch, DateSerial clockToday) {
    if (sourceDateEpoch == nullptr || *sourceDateEpoch == '\0') return clockToday;
    const char* end = sourceDateEpoch + std::strlen(sourceDateEpoch);
    long long seconds = 0;
    const auto [stop, error] = std::from_chars(sourceDateEpoch, end, seconds);
    if (error != std::errc() || stop != end || seconds < 0) return std::nullopt;
    const DateSerial day = DateSerialFromYMD(1970, 1, 1) + static_cast<double>(seconds / 86400);
    if (!IsValidDateSerial(day)) return std::nullopt;
    return day;
}

DateSerial MonthsBack(DateSerial today, int months) {
    const YMD t = YMDFromDateSerial(today);
    const int index = t.year * 12 + (t.month - 1) - months;
    return DateSerialFromYMD(index / 12, index % 12 + 1, 1);
}

bool BuildSampleAccount(Session& session, DateSerial today) {
    if (!NewAccount(session)) return false;
    // The history in date order, so that every exercise is checked against
    // everything before it.
    struct Step {
        int monthsBack;
        int order;  // within a month: the kinds in the order they are entered
        std::function<bool()> add;
    };
    std::vector<Step> steps;
    for (const GrantEntry& e : kGrants)
        steps.push_back({e.monthsBack, 0, [&session, today, &e] { return AddGrant(session, today, e); }});
    for (const TaxEntry& e : kTaxes)
        steps.push_back({e.monthsBack, 1, [&session, today, &e] { return AddTax(session, today, e); }});
    for (const BrokerEntry& e : kBrokers)
        steps.push_back({e.monthsBack, 2, [&session, today, &e] { return AddBroker(session, today, e); }});
    for (const SplitEntry& e : kSplits)
        steps.push_back({e.monthsBack, 3, [&session, today, &e] { return AddSplit(session, today, e); }});
    for (const PriceEntry& e : kPrices)
        steps.push_back({e.monthsBack, 4, [&session, today, &e] { return AddPrice(session, today, e); }});
    for (const ExerciseEntry& e : kExercises)
        steps.push_back({e.monthsBack, 5, [&session, today, &e] { return AddExercise(session, today, e); }});
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return a.monthsBack != b.monthsBack ? a.monthsBack > b.monthsBack : a.order < b.order;
    });
    for (const Step& step : steps)
        if (!step.add()) return false;

    Selection& selected = session.selection;
    selected.GrowthRate = 0.08f;
    selected.Date = today;
    selected.Grant = -1;
    return true;
}

bool WriteSampleAccount(Session& session, DateSerial today, const std::string& path) {
    const bool written = BuildSampleAccount(session, today) && WriteAccount(session, path);
    DiscardWorkFile(session);
    return written;
}

}  // namespace vestora::sample
