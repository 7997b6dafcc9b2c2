/*
 * Checks the CSV export of a stock option account: its text, the figures of an exercise's returns
 * block, the quoting of cells and the file written from a work file. The earlier tests build an
 * account in memory and hand its chain of records to the ExportText that takes an account, a date
 * and a chain. The later ones replay such a chain into a work file and call the session forms of
 * ExportText and WriteExport, with file calls that can be made to fail. Expected amounts are
 * literals, so a changed rate rule, column or record order shows up as different text.
 */
#include "reports/export.h"
#include "session_files.h"

#include "storage/account_file.h"
#include "reports/report_support.h"
#include "calc/returns.h"
#include "report_test_support.h"
#include "support/work_file_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vestora {
namespace {

using testing::AccountBuilder;
using testing::ChainOf;
using testing::CrLfLines;
using testing::Date;
using testing::Empties;
using testing::GrantTerms;
using testing::Money;
using testing::PriceRecord;
using testing::ReadCsv;
using testing::ReplayIntoWorkFile;
using testing::TaxRates;
using testing::WorkFileFixture;

// The raw strings need the x delimiter because titles such as "Fed. tax (est.)" contain a closing
// parenthesis followed by a quote, which would end a plain raw string early. The pieces join into
// one line without its CR LF.
const char* const kTitleLine =
    R"x("Type","Date","Name","Quantity","Option Price","Market Price","Final exer. date",)x"
    R"x("Initial wait","Initial percent","Vesting rate","Vesting period","Fair mkt. val.",)x"
    R"x("Num. exer.","Num. kept","Fed. tax","State tax","City tax","Other tax",)x"
    R"x("Fed. tax (est.)","State tax (est.)","City tax (est.)","Other tax (est.)","Broker",)x"
    R"x("Broker flat rate","Broker rate/share","Before split","After split")x";

// The grant that the worked figures below rest on: 1000 options at 10. The vesting terms are left
// to the defaults, which the export shows as 12,25,25,12. Changing the quantity, price or dates
// here changes expected values throughout the tests.
GrantTerms OptionsA() {
    return {.Description = "Options A", .GrantDate = Date(1, 15, 1992),
            .FinalExerciseDate = Date(1, 15, 2002), .Quantity = 1000, .OptionPrice = 10};
}

// From the rates in force at the builder's selected date.
std::string Export(AccountBuilder& b, const std::vector<StoredTransaction>& prices = {}) {
    // Recorded prices are passed beside the account and reach the export only through the chain.
    return ExportText(b.account, b.selection.Date, ChainOf(b.account, prices));
}

// The smallest useful export: titles, a blank line, then the grant. The market price cell is an
// empty quoted text, while the cells after the last one a grant uses are left out, so the line
// stops at the vesting period.
TEST(ExportText, OneGrantAccountIsThreeLines) {
    AccountBuilder b;
    b.Grant(OptionsA());
    const std::string text = Export(b);
    const std::vector<std::string> lines = CrLfLines(text);
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], kTitleLine);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2],
              R"("Grant of Options","01/15/1992","Options A",1000,10,"","01/15/2002",12,25,25,12)");
    // The last line is ended too, and CrLfLines does not count an extra empty line for it.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Ties the list of titles to the literal line, so that a title added, dropped or moved in one of
// them alone fails here.
TEST(ExportText, TitlesAreTheTwentySevenColumns) {
    EXPECT_EQ(ExportTitles().size(), 27u);
    std::string joined;
    for (const std::string& t : ExportTitles()) joined += (joined.empty() ? "\"" : ",\"") + t + "\"";
    EXPECT_EQ(joined, kTitleLine);
}

// Each kind in its own columns, one record at a time after a grant.
TEST(ExportText, EachKindInItsColumns) {
    struct Case {
        const char* name;
        // Takes the price list as well as the builder, because a recorded price goes into the
        // chain and not into the account.
        std::function<void(AccountBuilder&, std::vector<StoredTransaction>&)> add;
        std::string line;  // the line after the grant's
    };
    const Case cases[] = {
        {"tax rates in percent from column 15",
         [](AccountBuilder& b, auto&) {
             // Rates are given in percent here, and come out as the same numbers. Type and date
             // fill columns 1 and 2 and twelve empty cells follow, so the first rate lands in
             // column 15. A rate of 0 is written as 0, not as an empty cell.
             b.Tax(Date(2, 1, 1993), TaxRates{.FedWithheld = 28, .StateWithheld = 5,
                                              .CityWithheld = 1, .OtherWithheld = 2.5f,
                                              .FedEstimated = 31, .StateEstimated = 6,
                                              .CityEstimated = 1.5f, .OtherEstimated = 0});
         },
         R"("Tax Change","02/01/1993",)" + Empties(12) + "28,5,1,2.5,31,6,1.5,0"},
        {"broker name trimmed, quotes doubled, flat as a float",
         [](AccountBuilder& b, auto&) {
             // The trailing blanks must go before the closing quote is written, and the inner
             // quotes are doubled. Two cells and twenty empty ones put the name in column 23. The
             // rates must print as 7.95 and 0.02, without the extra digits a float shows when
             // widened to double.
             b.Broker(Date(2, 1, 1993), 7.95, 0.02f, "Shaw \"Discount\" & Co   ");
         },
         R"("Broker Change","02/01/1993",)" + Empties(20) +
             R"("Shaw ""Discount"" & Co",7.95,0.02)"},
        {"split in the last two columns",
         [](AccountBuilder& b, auto&) { b.Split(Date(6, 1, 1993), 2, 3); },
         R"("StockSplit","06/01/1993",)" + Empties(23) + "2,3"},
        {"recorded price in column 6, from the work file alone",
         [](AccountBuilder&, std::vector<StoredTransaction>& prices) {
             prices.push_back(PriceRecord(Date(7, 1, 1993), 31.125));
         },
         R"("Price Record","07/01/1993","","","",31.125)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        b.Grant(OptionsA());
        std::vector<StoredTransaction> prices;
        c.add(b, prices);
        // Index 3 is the added record: titles, the blank line and the grant come first.
        const std::vector<std::string> lines = CrLfLines(Export(b, prices));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3], c.line);
    }
}

// Trailing blanks are dropped, the comma stays inside the quoted cell and each inner quote is
// doubled. The initial percent is held as a fraction and written in percent, so 0.125 becomes
// 12.5, while the wait of 6.5 is written unchanged.
TEST(ExportText, GrantLineTrimsAndQuotesItsDescription) {
    AccountBuilder b;
    GrantTerms terms = OptionsA();
    terms.Description = "Say \"Hi\", Inc.   ";
    terms.OptionPrice = 12.5;
    terms.InitialPercent = 0.125f;
    terms.InitialWait = 6.5f;
    b.Grant(terms);
    EXPECT_EQ(CrLfLines(Export(b))[2],
              R"("Grant of Options","01/15/1992","Say ""Hi"", Inc.",1000,12.5,"","01/15/2002",)"
              "6.5,12.5,25,12");
}

// Of 200 options, 150 are sold: the gross is 150 x 30 - 200 x 10 = 2500 and the fair market return
// 200 x (30 - 10) = 4000. State estimate: (6% - 5%) x 4000 = 40. The federal estimate first
// deducts the state and city taxes: 31% x (4000 - 125 - 40 - 25) - 700 = 481.1. The broker takes
// 10 + 150 x 0.05 = 17.5, which leaves 2500 - 850 - 521.1 - 17.5 = 1111.4.
TEST(ExportText, ExerciseLineAndReturnsBlock) {
    AccountBuilder b;
    const auto g = b.Grant(OptionsA());
    b.Tax(Date(2, 1, 1993), TaxRates{.FedWithheld = 28, .StateWithheld = 5, .CityWithheld = 1,
                                     .FedEstimated = 31, .StateEstimated = 6,
                                     .CityEstimated = 1});
    b.Broker(Date(2, 1, 1993), 10, 0.05f);
    b.Exercise(g, Date(3, 1, 1993), 200, 50, 30, 30);
    const std::vector<std::string> lines = CrLfLines(Export(b));
    const std::vector<std::string> expected = {
        R"("Exercise Options","03/01/1993","Options A","",10,30,"","","","","",30,200,50)",
        "",
        R"("","Gross Return","Fair mkt. return")",
        R"("",2500,4000)",
        R"("","Fed. withhold.","Est. fed. taxes","State withhold.","Est. state taxes",)"
        R"("City withhold.","Est. city taxes","Other withhold.","Est. other taxes")",
        R"("",700,481.1,125,40,25,0,0,0)",
        R"("","Total taxes withheld","Est. total taxes","Broker fees")",
        R"("",850,521.1,17.5)",
        R"("","Net return")",
        R"("",1111.4)",
        "",
    };
    // The five lines before the block are the titles, the blank line, the grant, the tax change
    // and the broker change. The size is asserted first because the iterator range below needs at
    // least five lines.
    ASSERT_EQ(lines.size(), 5u + expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), expected);
}

// Rates as fractions that floats hold exactly, so the figures are exact.
RatesRecord QuarterRates() {
    // The city rates are left at their defaults, and the cases expect 0 for them. The totals are
    // set by hand and must match the parts: 0.25 + 0.125 + 0.0625 = 0.4375 withheld, and 0.5 +
    // 0.25 + 0.0625 = 0.8125 estimated.
    RatesRecord r;
    r.FedWithheld = 0.25f;
    r.StateWithheld = 0.125f;
    r.OtherWithheld = 0.0625f;
    r.FedEstimated = 0.5f;
    r.StateEstimated = 0.25f;
    r.OtherEstimated = 0.0625f;
    r.TotalWithheld = 0.4375f;
    r.TotalEstimated = 0.8125f;
    r.BrokerFlat = Money(5);
    r.BrokerPerShare = 0.5f;
    return r;
}

// The total has to be cleared together with its parts, so that the record as a whole says nothing
// is estimated.
RatesRecord WithheldOnly() {
    RatesRecord r = QuarterRates();
    r.FedEstimated = r.StateEstimated = r.OtherEstimated = r.TotalEstimated = 0;
    return r;
}

// Only the state estimate is dropped, so the total falls by 0.25 to 0.5625. The other estimates
// remain, which is what separates this case from WithheldOnly.
RatesRecord NoStateEstimate() {
    RatesRecord r = QuarterRates();
    r.StateEstimated = 0;
    r.TotalEstimated = 0.5625f;
    return r;
}

// Calls the calculation directly with a rates record, so no tax or broker record is needed in the
// account. Withheld tax is a share of the gross return and is 0 when the gross is not positive.
// Estimates other than federal are the estimated rate less the withheld rate, times the fair
// market return. The federal one is its rate times that return less the other taxes, minus the
// federal tax withheld.
TEST(ComputeExerciseFigures, Table) {
    struct Case {
        const char* name;
        std::int32_t exercised, kept;
        double sale, fmv;
        bool split;  // a 2-for-1 split before the exercise halves the option price
        RatesRecord rates;
        // gross, fair-market return, fed w, fed e, state w, state e, city w, city e,
        // other w, other e, total w, total e, broker, net
        std::vector<double> f;
    };
    // First case: 80 sold gives 80 x 30 - 100 x 10 = 1400, and the spread is 100 x 20 = 2000.
    // State estimate: 0.125 x 2000 = 250. Federal: 0.5 x (2000 - 175 - 250 - 87.5) - 350 = 393.75.
    // Broker: 5 + 80 x 0.5 = 45. In the case without a state estimate the difference turns
    // negative, (0 - 0.125) x 2000 = -250, and that raises the federal base; with no estimates at
    // all the result is 0 instead.
    const Case cases[] = {
        {"part sold, fair value equals the sale price", 100, 20, 30, 30, false, QuarterRates(),
         {1400, 2000, 350, 393.75, 175, 250, 0, 0, 87.5, 0, 612.5, 643.75, 45, 98.75}},
        {"no fair value recorded: the sale price stands in", 100, 20, 30, 0, false, QuarterRates(),
         {1400, 2000, 350, 393.75, 175, 250, 0, 0, 87.5, 0, 612.5, 643.75, 45, 98.75}},
        {"fair value above the sale price: spread on the fair value", 100, 20, 30, 40, false,
         QuarterRates(), {1400, 3000, 350, 831.25, 175, 375, 0, 0, 87.5, 0, 612.5, 1206.25, 45, -463.75}},
        {"fair value below the sale price: spread on the fair value", 100, 20, 30, 25, false,
         QuarterRates(), {1400, 1500, 350, 175, 175, 187.5, 0, 0, 87.5, 0, 612.5, 362.5, 45, 380}},
        {"all kept: negative gross, nothing withheld, flat fee charged", 100, 100, 30, 30, false,
         QuarterRates(), {-1000, 2000, 0, 875, 0, 250, 0, 0, 0, 0, 0, 1125, 5, -2130}},
        {"zero gross: nothing withheld, estimates from the spread", 100, 50, 20, 20, false,
         QuarterRates(), {0, 1000, 0, 437.5, 0, 125, 0, 0, 0, 0, 0, 562.5, 30, -592.5}},
        {"after a 2-for-1 split the option price is halved", 200, 40, 15, 15, true, QuarterRates(),
         {1400, 2000, 350, 393.75, 175, 250, 0, 0, 87.5, 0, 612.5, 643.75, 85, 58.75}},
        {"a tax record without estimates: nothing estimated, nothing handed back", 100, 20, 30,
         30, false, WithheldOnly(),
         {1400, 2000, 350, 0, 175, 0, 0, 0, 87.5, 0, 612.5, 0, 45, 742.5}},
        {"a rate estimated at 0 under other estimates: less than was withheld", 100, 20, 30, 30,
         false, NoStateEstimate(),
         {1400, 2000, 350, 643.75, 175, -250, 0, 0, 87.5, 0, 612.5, 393.75, 45, 348.75}},
        {"no rates and no broker", 100, 20, 30, 30, false, RatesRecord(),
         {1400, 2000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountBuilder b;
        const auto g = b.Grant(OptionsA());
        // Dated between the grant and the exercise, so it applies: the price goes from 10 to 5.
        // Selling 160 at 15 less 200 x 5 gives the same gross of 1400 as the first case, but the
        // broker's share is counted on 160.
        if (c.split) b.Split(Date(6, 1, 1992), 1, 2);
        const auto x = b.Exercise(g, Date(3, 1, 1993), c.exercised, c.kept, c.sale, c.fmv);
        const ExerciseFigures f = ComputeExerciseFigures(
            b.account, b.account.Transactions[static_cast<std::size_t>(x)],
            c.rates);
        // Must keep the order of the figures listed in Case, since the two are compared by index.
        const std::vector<Currency> got = {
            f.GrossReturn,   f.FairMarketReturn, f.FedWithheld,   f.FedEstimated,
            f.StateWithheld, f.StateEstimated,   f.CityWithheld,  f.CityEstimated,
            f.OtherWithheld, f.OtherEstimated,   f.TotalWithheld, f.TotalEstimated,
            f.BrokerFees,    f.NetReturn};
        ASSERT_EQ(got.size(), c.f.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], Money(c.f[i])) << "figure " << i;
    }
}

// The block's fifth line: the withheld and estimated amounts of an exercise.
std::vector<std::string> TaxLinesOf(const std::string& text) {
    // Counting from the exercise line, the offsets are 1 blank, 2 and 3 the returns with their
    // titles, 4 the tax titles and 5 the amounts. The bound is written as i + 5 < size because
    // size - 5 would wrap around on a short text.
    std::vector<std::string> out;
    const std::vector<std::string> lines = CrLfLines(text);
    for (std::size_t i = 0; i + 5 < lines.size(); ++i)
        if (lines[i].rfind("\"Exercise Options\"", 0) == 0) out.push_back(lines[i + 5]);
    return out;
}

// Each exercise has a gross of 100 x 20 - 100 x 10 = 1000, so the federal amount shows the rate
// used. The walk begins with the rates at the selected date, 50% in 2000, and moves to a tax
// record's rates when it passes one. The exercise before the first record therefore gets 500, the
// next 250 and the last 500.
TEST(ExportText, RatesWalkStartsAtTheSelectedDate) {
    AccountBuilder b;
    const auto g = b.Grant(OptionsA());
    b.Exercise(g, Date(3, 1, 1992), 100, 0, 20, 20);  // before every tax record
    const auto early = b.Tax(Date(6, 1, 1992), TaxRates{.FedWithheld = 25});
    b.Exercise(g, Date(7, 1, 1992), 100, 0, 20, 20);
    b.Tax(Date(1, 1, 1995), TaxRates{.FedWithheld = 50});
    b.Exercise(g, Date(2, 1, 1995), 100, 0, 20, 20);

    // The account's own rates in force are those of 1992; the export starts
    // from the selected date's and must leave the account's untouched.
    ApplyRatesInForce(b.account, SelectRatesAt(b.account, Date(7, 1, 1992)));
    b.selection.Date = Date(1, 1, 2000);
    // Copied after the 1992 rates are applied, so the checks at the end compare with that state
    // and not with the builder's own.
    const Account before = b.account;

    const std::vector<std::string> tax = TaxLinesOf(Export(b));
    ASSERT_EQ(tax.size(), 3u);
    EXPECT_EQ(tax[0], R"("",500,0,0,0,0,0,0,0)") << "rates at the selected date";
    EXPECT_EQ(tax[1], R"("",250,0,0,0,0,0,0,0)") << "the 1992 record";
    EXPECT_EQ(tax[2], R"("",500,0,0,0,0,0,0,0)") << "the 1995 record";

    EXPECT_EQ(b.account.CurTaxTrans, early);
    EXPECT_EQ(b.account.CurBrokerTrans, before.CurBrokerTrans);
    EXPECT_EQ(b.account.CurrentRates, before.CurrentRates);
    EXPECT_EQ(b.account.HasEstimates, before.HasEstimates);
}

// The broker counterpart of the walk: the selected date lies before the broker record, so the
// first exercise is charged nothing, and the record takes effect from its place in the chain. The
// totals stand seven lines below the exercise line.
TEST(ExportText, BrokerRecordAppliesToLaterExercises) {
    AccountBuilder b;
    const auto g = b.Grant(OptionsA());
    b.Exercise(g, Date(3, 1, 1992), 100, 0, 20, 20);
    b.Broker(Date(4, 1, 1992), 12.5, 0.25f);
    b.Exercise(g, Date(5, 1, 1992), 100, 0, 20, 20);
    b.selection.Date = Date(1, 1, 1992);  // no broker in force yet
    const std::vector<std::string> lines = CrLfLines(Export(b));
    std::vector<std::string> totals;
    for (std::size_t i = 0; i + 7 < lines.size(); ++i)
        if (lines[i].rfind("\"Exercise Options\"", 0) == 0) totals.push_back(lines[i + 7]);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0], R"("",0,0,0)");
    EXPECT_EQ(totals[1], R"("",0,0,37.5)");  // 12.50 + 100 sold x 0.25
}

// Three records share 06/01/1993, and the expected order among them is split, price, exercise. The
// split has to come before the exercise, or its option price would read 10 instead of 5.
TEST(ExportText, RecordsInDateOrderWithPricesFromTheWorkFile) {
    AccountBuilder b;
    const auto g = b.Grant(OptionsA());
    b.Split(Date(6, 1, 1993), 1, 2);
    b.Exercise(g, Date(6, 1, 1993), 10, 0, 8, 8);
    const std::string text =
        Export(b, {PriceRecord(Date(6, 1, 1993), 7.5), PriceRecord(Date(1, 1, 1994), 9)});
    std::vector<std::string> types;
    for (const std::string& line : CrLfLines(text))
        if (line.size() > 1 && line[1] != '"' && line[0] == '"') types.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(types, (std::vector<std::string>{R"("Type")", R"("Grant of Options")",
                                               R"("StockSplit")", R"("Price Record")",
                                               R"("Exercise Options")", R"("Price Record")"}));
    // The split on the exercise's date halves the option price.
    EXPECT_NE(text.find(R"("Exercise Options","06/01/1993","Options A","",5,8,)"),
              std::string::npos);
}

// Unknown kinds are skipped without an error and without a blank line: the count stays at the
// titles, the blank line and the grant.
TEST(ExportText, RecordsOfNoKnownKindWriteNothing) {
    AccountBuilder b;
    b.Grant(OptionsA());
    std::vector<StoredTransaction> chain = ChainOf(b.account);
    StoredTransaction odd;
    odd.TransDate = Date(1, 1, 1999);
    for (std::int16_t kind : {std::int16_t{0}, std::int16_t{7}, TransKind::Any}) {
        odd.Kind = kind;
        chain.push_back(odd);
    }
    EXPECT_EQ(CrLfLines(ExportText(b.account, b.selection.Date, chain)).size(), 3u);
}

// The sale amount, 2000000000 x 900000000000000, is about 1.8e24 and far too large for the
// currency type. The calculation must throw and not wrap, and the account's rates in force must be
// as they were before the call.
TEST(ExportText, OverflowIsACalcErrorAndChangesNothing) {
    AccountBuilder b;
    const auto g = b.Grant(OptionsA());
    b.Exercise(g, Date(3, 1, 1993), 2000000000, 0, 900000000000000.0, 0);
    b.selection.Date = Date(1, 1, 1990);
    const Account before = b.account;
    try {
        Export(b);
        // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no CalcError";
    } catch (const CalcError& e) {
        EXPECT_EQ(e.kind(), CalcError::Kind::Overflow);
    }
    EXPECT_EQ(b.account.CurTaxTrans, before.CurTaxTrans);
    EXPECT_EQ(b.account.CurrentRates, before.CurrentRates);
}

// Builds single lines without an account. The numeric case checks that 0.1f prints as 0.1 and not
// with the digits of its double value, and that a small negative amount keeps its four decimals
// without an exponent. FigureText is quoted like a text but keeps a leading minus, where Text
// would put a single quote before it.
TEST(CsvLine, QuotingAndNumbers) {
    struct Case {
        const char* name;
        CsvLine line;
        const char* expected;
    };
    const Case cases[] = {
        {"empty line", CsvLine(), "\r\n"},
        {"one empty cell", CsvLine().Empty(), "\"\"\r\n"},
        {"quotes doubled", CsvLine().Text("a \"b\" c").Text("\""), "\"a \"\"b\"\" c\",\"\"\"\"\r\n"},
        {"commas and line breaks stay inside the quotes", CsvLine().Text("a,b\r\nc"),
         "\"a,b\r\nc\"\r\n"},
        {"numbers bare, no trailing zeros",
         CsvLine().Number(Money(12.5)).Number(Money(-0.0001)).Number(0.1f).Number(std::int32_t{-7}),
         "12.5,-0.0001,0.1,-7\r\n"},
        {"dates as quoted texts", CsvLine().Date(Date(3, 9, 2001)), "\"03/09/2001\"\r\n"},
        // A text a spreadsheet would take as a formula gets a leading single
        // quote; a number or a figure text never does.
        {"formula texts guarded",
         CsvLine().Text("=1+2").Text("+1").Text("-1").Text("@SUM(A1)").Text("\tx").Text("\rx"),
         "\"'=1+2\",\"'+1\",\"'-1\",\"'@SUM(A1)\",\"'\tx\",\"'\rx\"\r\n"},
        {"only at the start", CsvLine().Text("a=1").Text(" =1").Text("'=1"),
         "\"a=1\",\" =1\",\"'=1\"\r\n"},
        {"figures as they are", CsvLine().Number(Money(-2)).FigureText("-73.49"),
         "-2,\"-73.49\"\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line.str(), c.expected) << c.name;
}

// ---- Through the work file ----------------------------------------------------------

// A grant whose name holds a quote and a comma, a tax and a broker record, an
// exercise, a split and a recorded price, entered through the work file.
struct OpenAccount {
    WorkFileFixture f;
    OpenAccount() {
        AccountBuilder b;
        GrantTerms terms = OptionsA();
        terms.Description = "Say \"Hi\", Inc.";
        const auto g = b.Grant(terms);
        b.Tax(Date(2, 1, 1993), TaxRates{.FedWithheld = 28, .StateWithheld = 5,
                                         .CityWithheld = 1, .FedEstimated = 31,
                                         .StateEstimated = 6, .CityEstimated = 1});
        b.Broker(Date(2, 1, 1993), 10, 0.05f, "Shaw \"Discount\"");
        b.Exercise(g, Date(3, 1, 1993), 200, 50, 30, 30);
        b.Split(Date(6, 1, 1993), 1, 2);
        // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
        // constructor. A failed replay is therefore reported, and the test goes on.
        EXPECT_TRUE(ReplayIntoWorkFile(
            f.session, ChainOf(b.account, {PriceRecord(Date(7, 1, 1993), 31.125)})));
        f.selection().Date = Date(1, 1, 2000);
    }
};

// Builds one expected row: leading cells, a run of empty ones, then the last cells. Rows are not
// padded to 27 cells, because the export ends a line at the last cell its record uses.
std::vector<std::string> Row(std::initializer_list<std::string> head, int empties = 0,
                             std::initializer_list<std::string> tail = {}) {
    std::vector<std::string> row(head);
    row.insert(row.end(), static_cast<std::size_t>(empties), "");
    row.insert(row.end(), tail);
    return row;
}

// The cells a spreadsheet must read from the export of OpenAccount.
std::vector<std::vector<std::string>> OpenAccountCells() {
    std::vector<std::string> titles = ExportTitles();
    return {
        titles,
        {},
        Row({"Grant of Options", "01/15/1992", "Say \"Hi\", Inc.", "1000", "10", "",
             "01/15/2002", "12", "25", "25", "12"}),
        Row({"Tax Change", "02/01/1993"}, 12, {"28", "5", "1", "0", "31", "6", "1", "0"}),
        Row({"Broker Change", "02/01/1993"}, 20, {"Shaw \"Discount\"", "10", "0.05"}),
        Row({"Exercise Options", "03/01/1993", "Say \"Hi\", Inc.", "", "10", "30"}, 5,
            {"30", "200", "50"}),
        {},
        {"", "Gross Return", "Fair mkt. return"},
        {"", "2500", "4000"},
        {"", "Fed. withhold.", "Est. fed. taxes", "State withhold.", "Est. state taxes",
         "City withhold.", "Est. city taxes", "Other withhold.", "Est. other taxes"},
        {"", "700", "481.1", "125", "40", "25", "0", "0", "0"},
        {"", "Total taxes withheld", "Est. total taxes", "Broker fees"},
        {"", "850", "521.1", "17.5"},
        {"", "Net return"},
        {"", "1111.4"},
        {},
        Row({"StockSplit", "06/01/1993"}, 23, {"1", "2"}),
        Row({"Price Record", "07/01/1993"}, 3, {"31.125"}),
    };
}

// Writes the export where the read-back script looks for it, with the cells a
// standard CSV reader must find; the script reads it with Python's csv module.
TEST(CsvReadBack, Export) {
    // The split is dated after the exercise, so the exercise keeps its option price of 10 and the
    // returns block has the same figures as in the in-memory test.
    OpenAccount a;
    const std::string path = testing::ReadBackDir(a.f.dir.path().string()) + "/export.csv";
    ASSERT_TRUE(WriteExport(a.f.session, a.f.faulty, path));
    const testing::Bytes bytes = testing::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const testing::CsvRead read = ReadCsv(text);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.rows, OpenAccountCells());
    testing::WriteExpectedCells(path, OpenAccountCells());
    // A successful export shows no message box.
    EXPECT_TRUE(a.f.prompt.shown.empty());
}

// Grant and broker names that a spreadsheet would run as formulas, and
// stored Windows-1252 characters: a standard reader finds each name as a text
// in UTF-8, the formulas behind a single quote.
struct FormulaNames {
    WorkFileFixture f;
    FormulaNames() {
        AccountBuilder b;
        GrantTerms terms = OptionsA();
        terms.Description = "=HYPERLINK(\"x\")";
        const auto g = b.Grant(terms);
        // The literal is split after \xe9 because a hex escape takes in all hex digits that
        // follow, and the d of "dit" is one. In Windows-1252 these bytes are e with an acute
        // accent and the euro sign, which the test expects as U+00E9 and U+20AC in UTF-8.
        b.Broker(Date(2, 1, 1993), 10, 0.05f, "@SUM(1) Cr\xe9" "dit \x80");
        b.Exercise(g, Date(3, 1, 1993), 200, 50, 30, 30);
        EXPECT_TRUE(ReplayIntoWorkFile(f.session, ChainOf(b.account)));
        f.selection().Date = Date(1, 1, 2000);
    }
};

TEST(CsvReadBack, FormulaNamesAndStoredCharacters) {
    FormulaNames a;
    const std::string path = testing::ReadBackDir(a.f.dir.path().string()) + "/texts.csv";
    ASSERT_TRUE(WriteExport(a.f.session, a.f.faulty, path));
    const testing::Bytes bytes = testing::ReadFileBytes(path);
    const testing::CsvRead read = ReadCsv(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(read.ok);
    // Guards the indexing below. Rows 0 to 4 are the titles, the blank line, the grant, the broker
    // change and the exercise; index 22 is column 23, the broker's name.
    ASSERT_GE(read.rows.size(), 5u);
    EXPECT_EQ(read.rows[2][2], "'=HYPERLINK(\"x\")");
    EXPECT_EQ(read.rows[3][22], "'@SUM(1) Cr\u00e9dit \u20ac");
    EXPECT_EQ(read.rows[4][2], "'=HYPERLINK(\"x\")");
    EXPECT_EQ(read.rows[4][4], "10");  // numbers stay bare
    // The cells written are those ReadCsv found, so the script compares its own reader with that
    // result.
    testing::WriteExpectedCells(path, read.rows);
}

TEST(WriteExport, TheFileIsTheExportOfTheWorkFile) {
    OpenAccount a;
    const std::optional<std::string> text = ExportText(a.f.session);
    ASSERT_TRUE(text);
    // The session form must agree with the export built from the chain as the fixture returns it.
    EXPECT_EQ(*text, ExportText(a.f.account(), a.f.selection().Date, a.f.Chain()));
    EXPECT_NE(text->find("\"Price Record\",\"07/01/1993\""), std::string::npos);

    const std::string path = a.f.dir / "out.csv";
    // An existing file shows that the export replaces the content and does not append to it.
    testing::WriteFileBytes(path, {'o', 'l', 'd'});
    ASSERT_TRUE(WriteExport(a.f.session, a.f.faulty, path));
    const testing::Bytes bytes = testing::ReadFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *text);
}

// A recorded price with a note in its description, as a file made elsewhere
// may hold one: the chain's in-memory copy does not hold such a record whole,
// so the reports read it from the work file.
std::int32_t AddNotedPrice(Session& session, DateSerial date, double price, const char* note) {
    StoredTransaction s = PriceRecord(date, price);
    s.Description = note;
    s.Slot = -1;
    // The price is added first because the rewrite needs the record number that this returns. The
    // second step stores the note. A result of 0 means that one of the two failed.
    s.RecordNo = AddRecordedPrice(session, date, s.MarketPrice);
    if (s.RecordNo == 0 || !RewriteStoredRecord(session, s.RecordNo, s)) return 0;
    return s.RecordNo;
}

// Makes the first call of one kind fail and checks that the old file, the directory, the account
// and the work file survive, with exactly one message box shown. The read case needs the noted
// price, since without such a record the export does not read the work file and the fault would
// not be met.
TEST(WriteExport, FailuresLoseNothing) {
    struct Case {
        const char* name;
        IoOp op;
        int err;
        std::string text;
        std::string title;
        bool notedPrice = false;  // a record only the work file holds whole
    };
    const Case cases[] = {
        {"the work file cannot be read", IoOp::Read, EIO, "Internal disk error.", "Disk Errors", true},
        {"the disk is full", IoOp::Write, ENOSPC, "Disk is full. Continue?", "Disk Errors"},
        {"a failure the disk-error box does not know", IoOp::Rename, EXDEV,
         "Unknown error. Save your work.\r\n" + std::generic_category().message(EXDEV),
         "VESTORA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAccount a;
        if (c.notedPrice) {
            ASSERT_NE(AddNotedPrice(a.f.session, Date(8, 1, 1993), 33, "from elsewhere"), 0);
        }
        const std::string path = a.f.dir / "out.csv";
        testing::WriteFileBytes(path, {'o', 'l', 'd'});
        const Account before = a.f.account();
        const std::vector<std::string> names = a.f.dir.Names();
        a.f.prompt.Answering(Answer::Cancel);
        // The fault is armed only after the setup and the snapshots, so that the first matching
        // call is one made by the export.
        a.f.faulty.Reset();
        a.f.faulty.FailCall(c.op, 1, c.err);
        EXPECT_FALSE(WriteExport(a.f.session, a.f.faulty, path));
        ASSERT_EQ(a.f.prompt.shown.size(), 1u);
        EXPECT_EQ(a.f.prompt.shown[0].text, c.text);
        EXPECT_EQ(a.f.prompt.shown[0].title, c.title);
        // The old content must survive even when the failure comes as late as the rename.
        EXPECT_EQ(testing::ReadFileBytes(path), (testing::Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(a.f.dir.Names(), names) << "no partial file left";
        EXPECT_TRUE(testing::SameAccount(a.f.account(), before));
        // The fault is cleared first so that the consistency check runs on normal file calls.
        a.f.faulty.Reset();
        EXPECT_TRUE(a.f.Consistent());
    }
}

// The export takes each record from the chain's in-memory copy or the
// account where they hold it and reads the work file for the rest; either
// way it is the export of the chain as the file holds it.
TEST(ExportText, ReadsTheWorkFileOnlyForRecordsHeldNowhereElse) {
    struct Case {
        const char* name;
        bool notedPrice;
        bool readsFile;
    };
    const Case cases[] = {
        {"every record held in memory", false, false},
        {"a price with a note", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAccount a;
        if (c.notedPrice) {
            ASSERT_NE(AddNotedPrice(a.f.session, Date(8, 1, 1993), 33, "from elsewhere"), 0);
        }
        // Taken before the fault is armed, as the reference for the export made after it is
        // cleared.
        const std::string fromDisk = ExportText(a.f.account(), a.f.selection().Date, a.f.Chain());
        a.f.faulty.Reset();
        a.f.faulty.FailCall(IoOp::Read, 1, EIO);
        a.f.prompt.Answering(Answer::Cancel);
        const std::optional<std::string> text = ExportText(a.f.session);
        // With the first read set to fail, the export gives no text exactly when it had to read
        // the file. This makes the failure a probe for whether a read took place.
        EXPECT_EQ(!text, c.readsFile);
        EXPECT_EQ(a.f.prompt.shown.size(), c.readsFile ? 1u : 0u);
        a.f.faulty.Reset();
        const std::optional<std::string> again = ExportText(a.f.session);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, fromDisk);
        // The record is exported with its name cell empty, so the note itself does not appear,
        // although it is what forces the read. Searching up to the CR LF also proves that nothing
        // follows the price.
        EXPECT_EQ(again->find("\"Price Record\",\"08/01/1993\",\"\",\"\",\"\",33\r\n") != std::string::npos,
                  c.notedPrice);
        EXPECT_TRUE(a.f.Consistent());
    }
}

// Unlike a disk failure, an overflow leaves WriteExport as an exception and shows no box. The text
// has to be complete before a file is created, so the directory listing is unchanged.
TEST(WriteExport, AnOverflowStopsItBeforeAnythingIsWritten) {
    WorkFileFixture f;
    AccountBuilder b;
    const auto g = b.Grant(OptionsA());
    b.Exercise(g, Date(3, 1, 1993), 2000000000, 0, 900000000000000.0, 0);
    ASSERT_TRUE(ReplayIntoWorkFile(f.session, ChainOf(b.account)));
    const std::string path = f.dir / "out.csv";
    const std::vector<std::string> names = f.dir.Names();
    EXPECT_THROW(WriteExport(f.session, f.faulty, path), CalcError);
    EXPECT_EQ(f.dir.Names(), names);
    EXPECT_TRUE(f.prompt.shown.empty());
}

}  // namespace
}  // namespace vestora
