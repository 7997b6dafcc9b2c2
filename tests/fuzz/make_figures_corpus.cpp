// Writes the seed corpus of the figures' fuzz target (the layout is
// figures_input.h's), each seed an account a person could have typed:
//   make_figures_corpus DIR           writes every seed into DIR
//   make_figures_corpus --check DIR   fails unless DIR holds exactly these seeds
#include "figures_input.h"
#include "seed_files.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace vestora::fuzz;

// The texts typed into the boxes, in the order the Input constructor writes them. They are set by
// position, as in kTypical, so reordering the members would move texts between boxes without a
// compile error.
struct Texts {
    std::string date, growth, price, sale, fmv, exercise, sell, find;
};

// Percentages are written as hundredths in 16 bits: 6.25 becomes 625, 100 becomes 10000, and
// 655.35 is the largest that fits. Rounding matters, since a product such as 0.29 * 100 lands just
// below 29 and a bare cast would lose one.
std::uint16_t Pct(double percent) { return static_cast<std::uint16_t>(std::lround(percent * 100)); }
// Sixteenths of a month: 3 becomes 48, 12 becomes 192, and 0.0625 becomes 1, the shortest period
// above zero that can be written.
std::uint16_t Months(double months) { return static_cast<std::uint16_t>(std::lround(months * 16)); }
// Whole cents in 32 bits, so 12.25 becomes 1225 and the top is 42,949,672.95. Seeds reach larger
// amounts by passing a raw number with another scale.
std::uint32_t Cents(double amount) { return static_cast<std::uint32_t>(std::llround(amount * 100)); }
// Scale codes written beside an amount by Money; the same raw number is a different amount under
// another scale.
constexpr std::uint8_t kCents = 0, kTenThousandths = 1, kTenThousands = 2, kBelowMax = 3;
// The extreme dates of figures_input.h.
constexpr std::uint16_t kYear100 = kFirstExtremeDate, kYear9999 = kFirstExtremeDate + 2,
                        kDayZero = kFirstExtremeDate + 4;

// An input being written: the settings, then one call per op.
class Input {
public:
    // The settings come first and the ops follow with no count in front of them, so a seed may end
    // right after the settings or after an op.
    Input(std::uint16_t today, bool yes, const Texts& t, std::uint8_t width = 95, std::uint8_t height = 95) {
        w_.U16(today).U8(yes ? 1 : 0).U8(width).U8(height);
        // The order is part of the layout: swapping two entries would still produce a well-formed
        // seed, but with texts in the wrong boxes.
        for (const std::string* text : {&t.date, &t.growth, &t.price, &t.sale, &t.fmv, &t.exercise, &t.sell, &t.find})
            w_.Text(*text);
    }

    // Takes values already coded by Pct, Months and a scale, so a seed can set what the shorter
    // overload fixes, such as a vesting period of 0. The two are told apart by argument count:
    // nine or ten here, three or four there.
    Input& Grant(std::uint16_t date, std::uint16_t finalDays, std::uint32_t quantity, std::uint32_t price,
                 std::uint8_t scale, std::uint16_t initial, std::uint16_t wait, std::uint16_t rate,
                 std::uint16_t period, std::uint8_t name = 0) {
        w_.U8(FiguresOp::Grant).U16(date).U16(finalDays).U32(quantity).Money(price, scale);
        w_.U16(initial).U16(wait).U16(rate).U16(period).U8(name);
        return *this;
    }
    // The usual grant: ten years, a quarter after a year, then 1/16 a quarter.
    Input& Grant(std::uint16_t date, std::uint32_t quantity, double price, std::uint8_t name = 0) {
        // 3652 is ten years of 365 days plus two leap days. The codes written are 2500, 192, 625
        // and 48: 25 % after 12 months, then 6.25 % every 3 months, so the remaining 75 % takes 12
        // steps and vesting ends after 48 months.
        return Grant(date, 3652, quantity, Cents(price), kCents, Pct(25), Months(12), Pct(6.25), Months(3), name);
    }
    // grant is the grant's number, counted from 1.
    Input& Exercise(std::uint8_t grant, std::uint16_t date, std::uint32_t exercised, std::uint32_t kept,
                    std::uint32_t sale, std::uint8_t saleScale, std::uint32_t fmv, std::uint8_t fmvScale) {
        // The byte holds the grant's number counted from 0, so grant 1 is written as 0. Passing 0
        // would wrap round to 255.
        w_.U8(FiguresOp::Exercise).U8(static_cast<std::uint8_t>(grant - 1)).U16(date).U32(exercised).U32(kept);
        w_.Money(sale, saleScale).Money(fmv, fmvScale);
        return *this;
    }
    // Takes plain amounts and codes both as cents, so 29.5 is written as 2950.
    Input& Exercise(std::uint8_t grant, std::uint16_t date, std::uint32_t exercised, std::uint32_t kept,
                    double sale, double fmv) {
        return Exercise(grant, date, exercised, kept, Cents(sale), kCents, Cents(fmv), kCents);
    }
    // Recorded through the exercise window; grant counted from 1.
    Input& Window(std::uint8_t grant, std::uint16_t date, std::uint32_t exercise, std::uint32_t sell, double sale,
                  double fmv) {
        // The fields resemble those of Exercise, but the second count differs: here it is the
        // shares to sell, there the shares kept.
        w_.U8(FiguresOp::Window).U8(static_cast<std::uint8_t>(grant - 1)).U16(date).U32(exercise).U32(sell);
        w_.Money(Cents(sale), kCents).Money(Cents(fmv), kCents);
        return *this;
    }
    // before shares become after shares: 2, 3 is a 3-for-2 split and 3, 1 a reverse split. Both
    // numbers are written raw, which lets a seed also set their top bit.
    Input& Split(std::uint16_t date, std::uint16_t before, std::uint16_t after) {
        w_.U8(FiguresOp::Split).U16(date).U16(before).U16(after);
        return *this;
    }
    // Percentages: four withheld, then four estimated.
    Input& Tax(std::uint16_t date, std::vector<double> rates) {
        w_.U8(FiguresOp::Tax).U16(date);
        // Eight rates are written however short the list is, or the next op would start at the
        // wrong byte. {10, 2, 0, 0, 12, 3} gives 10, 2, 0, 0 withheld and 12, 3, 0, 0 estimated; a
        // ninth rate would be dropped.
        rates.resize(8);
        for (double r : rates) w_.U16(Pct(r));
        return *this;
    }
    Input& Broker(std::uint16_t date, std::uint32_t flat, std::uint8_t scale, std::uint16_t perShareThousandths,
                  std::uint8_t name = 0) {
        w_.U8(FiguresOp::Broker).U16(date).Money(flat, scale).U16(perShareThousandths).U8(name);
        return *this;
    }
    // price is an amount already coded, unlike the double of the short Grant, so callers wrap it
    // in Cents: a bare 38 would record 0.38.
    Input& Price(std::uint16_t date, std::uint32_t price, std::uint8_t scale = kCents) {
        w_.U8(FiguresOp::Price).U16(date).Money(price, scale);
        return *this;
    }
    // pick is written as given, with no check here that it matches a record. Ops are written in
    // call order, so the seeds call Delete, Move and Change after adding the records to act on.
    Input& Delete(std::uint16_t pick) {
        w_.U8(FiguresOp::Delete).U16(pick);
        return *this;
    }
    Input& Move(std::uint16_t pick, std::uint16_t date) {
        w_.U8(FiguresOp::Move).U16(pick).U16(date);
        return *this;
    }
    Input& Change(std::uint16_t pick, std::uint32_t value) {
        w_.U8(FiguresOp::Change).U16(pick).U32(value);
        return *this;
    }

    // Returns a copy, so a chain begun on a temporary Input can end here within the same statement
    // and the result outlives the temporary.
    std::vector<unsigned char> bytes() const { return w_.bytes; }

private:
    ByteWriter w_;
};

std::uint16_t D(int year, int month, int day) { return DateCode(year, month, day); }

const Texts kTypical{"6/1/2024", "10", "45.5", "45.5", "45", "100", "50", "1/15/2021"};

// The seeds depend on no clock and no random numbers, which is what lets --check compare them with
// stored files byte for byte. The names become file names and must differ, or a later seed would
// overwrite an earlier one.
std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    // No bytes at all, not even the settings, so reading runs out at the first field.
    seeds.push_back({"empty", {}});
    seeds.push_back({"no_records", Input(D(2024, 6, 1), true, kTypical).bytes()});
    seeds.push_back({"one_grant", Input(D(2024, 6, 1), true, kTypical).Grant(D(2019, 3, 15), 1000, 12.25).bytes()});

    // Two grants, exercises with shares kept and sold, tax records with and
    // without estimates, two brokers, a 3-for-2 split, recorded prices, and
    // a delete, a move and a change made afterwards.
    seeds.push_back({"typical_account", Input(D(2024, 6, 1), true, kTypical)
                                            .Tax(D(2018, 1, 1), {25, 5, 1, 0, 28, 6, 1.5, 0})
                                            .Broker(D(2018, 1, 1), Cents(9.95), kCents, 10, 0)
                                            .Grant(D(2018, 6, 1), 2000, 8.5, 1)
                                            .Grant(D(2019, 7, 1), 1000, 12.25, 0)
                                            .Exercise(1, D(2020, 1, 15), 400, 100, 30, 29.5)
                                            .Price(D(2020, 3, 2), Cents(31.25))
                                            .Split(D(2020, 5, 1), 2, 3)
                                            .Tax(D(2021, 1, 1), {22, 4.5, 0, 0.5})
                                            .Exercise(2, D(2021, 2, 1), 250, 0, 41, 41)
                                            .Broker(D(2021, 6, 1), Cents(4.95), kCents, 5, 1)
                                            .Price(D(2022, 2, 1), Cents(38))
                                            .Exercise(1, D(2022, 9, 1), 600, 600, 44, 0)
                                            .Delete(3)
                                            .Move(5, D(2021, 3, 1))
                                            .Change(2, 300)
                                            .bytes()});

    // Forward, reverse and odd splits on the grant's and the exercise's days.
    seeds.push_back({"splits", Input(D(2015, 1, 1), false, {"12/31/2014", "5", "20", "20", "", "10", "10", "1/1/2012"})
                                   .Grant(D(2010, 1, 1), 900, 3.333)
                                   .Split(D(2010, 1, 1), 1, 2)
                                   .Exercise(1, D(2011, 6, 1), 100, 50, 7.5, 7.25)
                                   .Split(D(2011, 6, 1), 3, 1)
                                   .Split(D(2012, 1, 1), 0x8000 | (5 * 64 + 32), 0x8000 | (7 * 64))
                                   .Split(D(2013, 1, 1), 1, 60000)
                                   .Price(D(2013, 6, 1), 1, kTenThousandths)
                                   .bytes()});

    // Records at the first and the last day of the years allowed.
    seeds.push_back({"extreme_dates", Input(kYear9999, true, {"1/1/100", "0", "1", "1", "1", "1", "1", "12/31/9999"})
                                          .Grant(kYear100, 65535, 100, 100, kCents, Pct(100), 0, Pct(100), Months(1))
                                          .Exercise(1, kYear100, 10, 5, 1, 1)
                                          .Tax(kYear100, {100, 100, 100, 100, 100, 100, 100, 100})
                                          .Grant(kYear9999, 0, 100, 100, kCents, 0, 0, Pct(1), Months(0.0625))
                                          .Split(kYear9999, 1, 2)
                                          .Price(kYear9999, Cents(5))
                                          .Price(kDayZero, Cents(5))
                                          .Move(0, kYear9999)
                                          .bytes()});

    // Amounts and counts at the limits of their fields.
    seeds.push_back({"extreme_amounts", Input(D(2030, 1, 1), true,
                                              {"1/1/2030", "100", "922337203685477", "922337203685477",
                                               "922337203685477", "2147483647", "2147483647", "1/1/2030"})
                                            .Tax(D(2020, 1, 1), {100, 100, 100, 100, 0, 0, 0, 0})
                                            .Broker(D(2020, 1, 1), 0, kBelowMax, 65535)
                                            .Grant(D(2020, 1, 1), 3652, 0x7FFFFFFF, 0, kBelowMax, Pct(100), 0, Pct(100), Months(1))
                                            .Grant(D(2020, 1, 1), 3652, 0x7FFFFFFF, 0xFFFFFFFF, kTenThousands, Pct(50), 0, Pct(50), Months(1))
                                            .Exercise(1, D(2021, 1, 1), 0x7FFFFFFF, 0, 0, kBelowMax, 0, kBelowMax)
                                            .Exercise(2, D(2021, 1, 1), 1000000, 1, 0xFFFFFFFF, kTenThousands, 0xFFFFFFFF, kTenThousands)
                                            .Price(D(2022, 1, 1), 0, kBelowMax)
                                            .bytes()});

    // A vesting period of 0 and a grant of nothing: the figures fail with a
    // CalcError, which the windows report.
    seeds.push_back({"zero_vesting_period", Input(D(2024, 1, 1), true, {})
                                                .Grant(D(2020, 1, 1), 3652, 1000, Cents(5), kCents, Pct(10), Months(6), Pct(10), 0)
                                                .Grant(D(2020, 1, 1), 3652, 0, 0, kCents, 0, 0, 0, Months(1))
                                                .Exercise(2, D(2021, 1, 1), 0, 0, 0, 0)
                                                .bytes()});

    // One day holding a record of every kind, some twice.
    Input busy(D(2023, 3, 1), false, kTypical);
    // Written before the loop so that Exercise(1, ...) in the first round already has a grant to
    // refer to.
    busy.Grant(D(2020, 2, 29), 500, 1.5);
    // Two rounds of six ops put twelve on 28 February 2021, so records equal in both date and kind
    // meet on that day.
    for (int k = 0; k < 2; ++k)
        busy.Tax(D(2021, 2, 28), {10, 2, 0, 0, 12, 3})
            .Broker(D(2021, 2, 28), Cents(1), kCents, 1, 2)
            .Split(D(2021, 2, 28), 2, 1)
            .Price(D(2021, 2, 28), Cents(9.99))
            .Exercise(1, D(2021, 2, 28), 20, 10, 10, 9)
            .Grant(D(2021, 2, 28), 100, 2, 3);
    seeds.push_back({"busy_day", busy.bytes()});

    // The growth rate just above -100 % and large; odd texts in every box.
    seeds.push_back({"growth_and_texts",
                     Input(D(2024, 6, 1), true, {"13/45/2024", "-99.99", "99999999999999999999", "..", "-", "1:2",
                                                 "0.5", "0/0/0"})
                         .Grant(D(2000, 1, 1), 1000, 1)
                         .Exercise(1, D(2002, 1, 1), 300, 0, 0, 0)
                         .Price(D(2003, 1, 1), Cents(2))
                         .bytes()});
    // The date text lies 7975 years after the input's day. Growth of 1000 % a year compounded over
    // that span goes far beyond the range of a double, which ends near 1.8e308.
    seeds.push_back({"huge_growth", Input(D(2024, 6, 1), true, {"6/1/9999", "1000", "1000", "1000", "", "", "", ""})
                                        .Grant(D(1990, 1, 1), 100000, 0.01)
                                        .Price(D(1990, 1, 1), Cents(0.01))
                                        .bytes()});

    // Exercises recorded through the window: within what is exercisable,
    // more than that (the count is taken modulo it), before the grant, and
    // after a split.
    seeds.push_back({"window_exercises", Input(D(2024, 6, 1), true, kTypical)
                                             .Tax(D(2015, 1, 1), {20, 5, 0, 0, 25, 6})
                                             .Grant(D(2016, 1, 1), 4000, 3.5)
                                             .Grant(D(2017, 1, 1), 2000, 6, 1)
                                             .Window(1, D(2018, 3, 1), 500, 200, 12.5, 12)
                                             .Window(2, D(2019, 3, 1), 999999, 999999, 20, 0)
                                             .Window(1, D(2015, 6, 1), 10, 10, 1, 1)
                                             .Split(D(2020, 1, 1), 1, 2)
                                             .Window(1, D(2021, 3, 1), 3000, 1000, 30, 30.5)
                                             .bytes()});

    // Forty grants, each with exercises, and prices between them.
    Input many(D(2024, 6, 1), true, {"6/1/2004", "8", "30", "30", "29", "100", "40", "3/1/2003"}, 200, 150);
    // Ninety-two ops: 40 grants, 40 exercises, 8 prices (g = 5, 10, up to 40) and 4 splits (g =
    // 10, 20, 30, 40).
    for (int g = 1; g <= 40; ++g) {
        // Grant 1 has 1010 shares at 1.25 and grant 40 has 1400 at 11. Adding 97 * g to a 16-bit
        // date gives an int, hence the cast back.
        many.Grant(static_cast<std::uint16_t>(D(1995, 1, 1) + 97 * g), 1000u + 10u * static_cast<std::uint32_t>(g),
                   1 + 0.25 * g, static_cast<std::uint8_t>(g));
        // The same offset from a start one year later dates the exercise a year after its own
        // grant. g is the right grant number because the grants are added in order from 1.
        many.Exercise(static_cast<std::uint8_t>(g), static_cast<std::uint16_t>(D(1996, 1, 1) + 97 * g), 100, 20,
                      5 + 0.5 * g, 5 + 0.5 * g);
        if (g % 5 == 0) many.Price(static_cast<std::uint16_t>(D(1996, 6, 1) + 97 * g), Cents(6 + g));
        // The ops are not in date order: the split for g = 10 is dated after grants 11 to 17,
        // which are written later.
        if (g % 10 == 0) many.Split(static_cast<std::uint16_t>(D(1997, 1, 1) + 97 * g), 1, 2);
    }
    seeds.push_back({"many_grants", many.bytes()});
    return seeds;
}

}  // namespace

// The seeds are built before the arguments are looked at. The exit status is 0 when they were
// written or match, 1 for a fault and 2 for wrong usage.
int main(int argc, char** argv) { return WriteOrCheckSeeds(argc, argv, Seeds()); }
