/*
 * Decodes the input into settings and a series of edits, builds an account from them in memory,
 * then drives the main window, the summary, the export, the graph and the exercise plan over it,
 * aborting when a rule is broken. CheckFiguresInput sets the order: ReadSettings takes the first
 * bytes, AccountMaker takes the rest, and the figure steps follow on the same Session, so each
 * starts from the selection and rates the one before left. Run, Reporting, RefusalChangesNothing
 * and FiguresOrNothing decide which failures are outcomes and which are faults. FuzzPrompt answers
 * and counts the boxes shown along the way.
 */
#include "figures_check.h"

#include "figures_input.h"
#include "memory_file_system.h"

#include "forms/exercise_entries.h"
#include "forms/exercise_plan.h"
#include "forms/main_figures.h"
#include "forms/small_dialogs.h"
#include "model/account.h"
#include "model/values.h"
#include "prompt.h"
#include "reports/export.h"
#include "reports/graph.h"
#include "reports/summary.h"
#include "forms/summary.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"
#include "support/figure_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestora::fuzz {

namespace {

// Aborts instead of throwing, so a fault found inside a step cannot be swallowed by the catch
// clauses of Run or Reporting.
[[noreturn]] void Broken(const std::string& what) {
    std::fprintf(stderr, "figures check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void Require(bool condition, const std::string& what) {
    if (!condition) Broken(what);
}

// The cast is needed because isalpha is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// A "nan" or an "inf" standing as a word of its own, as a number formatted
// from a NaN or an infinity reads ("nan", "-nan", "inf", "infinity"); words
// such as "financial" hold them without being one.
bool HoldsNonFinite(std::string_view text) {
    // In "-nan" the match at 1 follows a dash and ends the text, so it counts. In "financial" the
    // "nan" at 2 follows a letter, so it does not.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view word : {"nan", "inf"}) {
        // The search goes on one character after a match that was no word: "financial nan" fails
        // at 2 and is caught at 10.
        for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
            const bool startsWord = at == 0 || !IsLetter(lower[at - 1]);
            const std::size_t end = at + word.size();
            // "infinity" goes on with a letter after "inf", so it is accepted by its full
            // spelling; "info" is not.
            const bool endsWord = end == lower.size() || !IsLetter(lower[end]) ||
                                  std::string_view(lower).substr(at).starts_with("infinity");
            if (startsWord && endsWord) return true;
        }
    }
    return false;
}

void CheckText(std::string_view what, std::string_view text) {
    if (HoldsNonFinite(text)) Broken(std::string(what) + " shows a number that is not finite: " + std::string(text));
}

void CheckFinite(std::string_view what, double x) {
    if (!std::isfinite(x)) Broken(std::string(what) + " is not finite");
}

// Answers every question from the input's answers and every other box with
// its first button; no password is ever asked. Every text shown is checked.
class FuzzPrompt final : public Prompt {
public:
    Answer Show(const std::string& text, int style, const std::string& title) override {
        CheckText("a message", text);
        CheckText("a message's title", title);
        ++shown;
        // A question that could be cancelled is still answered yes or no, so the input never
        // cancels one.
        switch (Style::ButtonsOf(style)) {
            case Style::OkOnly: return Answer::Ok;
            case Style::OkCancel: return Answer::Ok;
            case Style::YesNo:
            case Style::YesNoCancel: return yes ? Answer::Yes : Answer::No;
            default: return Answer::Cancel;  // a disk error: there is no disk to retry
        }
    }
    bool AskPassword(const PasswordRequest&, std::string&) override {
        Broken("the figures asked for a password");
    }
    // One answer for the whole input: all its questions are answered alike.
    bool yes = true;
    // Raised before the box is answered. AccountMaker::Run compares it around each operation to
    // notice a box, and the total ends up in the outcome.
    int shown = 0;
};

// The part of the input that is not the account: the day, the answer to questions, the size of the
// graph's canvas and the texts typed into the boxes.
struct Settings {
    DateSerial today = 0;
    bool yes = true;
    double widthPx = 0;
    double heightPx = 0;
    std::string date, growth, price, sale, fmv, exercise, sell, find;
};

// The order of the reads gives the bytes their meaning. Moving or adding one changes what every
// stored corpus input stands for, the account's operations included, since they are read from what
// is left.
Settings ReadSettings(ByteReader& in) {
    Settings s;
    s.today = DateOfCode(in.U16());
    s.yes = (in.U8() & 1) != 0;
    // One byte each gives widths from 40 to 2080 and heights from 30 to 1560, so the canvas is
    // never empty.
    s.widthPx = 40 + 8.0 * in.U8();
    s.heightPx = 30 + 6.0 * in.U8();
    for (std::string* text : {&s.date, &s.growth, &s.price, &s.sale, &s.fmv, &s.exercise, &s.sell, &s.find})
        *text = in.Text();
    return s;
}

// ---- Running steps ---------------------------------------------------------------------

// Runs one step of those documented to throw CalcError: that is an outcome,
// anything else thrown a fault.
template <class Step>
void Run(const char* what, FiguresOutcome& outcome, Step step) {
    // CalcError is caught before the general handlers, which would otherwise report it as a fault.
    // The step may have stopped halfway, and callers go on with the state it left.
    try {
        step();
    } catch (const CalcError&) {
        ++outcome.calcErrors;
    } catch (const std::exception& e) {
        Broken(std::string(what) + " threw " + e.what());
    } catch (...) {
        Broken(std::string(what) + " threw something that is not an exception");
    }
}

// Runs one step of a window that reports its failures itself: anything
// thrown out of it would leave the window's event handler, and is a fault.
template <class Step>
void Reporting(const char* what, Step step) {
    // CalcError gets no exception here: a window that reports its failures must have turned it
    // into a message itself.
    try {
        step();
    } catch (const std::exception& e) {
        Broken(std::string(what) + ", which reports its failures, threw " + e.what());
    } catch (...) {
        Broken(std::string(what) + " threw something that is not an exception");
    }
}

// ---- Building the account ------------------------------------------------------------

class AccountMaker {
public:
    // Both are kept by reference and must outlive the maker. The prompt has to be the one the
    // session shows its boxes through, or the count compared in Run would miss them.
    AccountMaker(Session& session, FuzzPrompt& prompt) : s_(session), prompt_(prompt) {}

    void Run(ByteReader& in) {
        // The end of the input is looked for only between operations, so the last one may start
        // with fewer bytes than it reads.
        for (int k = 0; k < kMaxOps && !in.AtEnd(); ++k) {
            // Any byte names an operation. Changing the number or order of the operations gives
            // the stored inputs another meaning.
            const int op = in.U8() % FiguresOp::kOpCount;
            const int shown = prompt_.shown;
            switch (op) {
                case FiguresOp::Grant: Grant(in); break;
                case FiguresOp::Exercise: Exercise(in); break;
                case FiguresOp::Split: Split(in); break;
                case FiguresOp::Tax: Tax(in); break;
                case FiguresOp::Broker: Broker(in); break;
                case FiguresOp::Price: Price(in); break;
                case FiguresOp::Delete: Delete(in); break;
                case FiguresOp::Move: Move(in); break;
                case FiguresOp::Change: Change(in); break;
                default: Window(in); break;
            }
            // The window's own refusals are its to show; nothing else is.
            Require(op == FiguresOp::Window || prompt_.shown == shown, "building the account showed a message");
        }
    }

private:
    Account& a() { return s_.account; }

    // The grant must exist. It does, because exercises are made only for numbers from 1 to
    // GrantCount and no operation here deletes a grant. The reference points into the account's
    // own list, so callers take what they need before they add or change a record.
    const Transaction& GrantOf(const TransactionFields& exercise) {
        return a().Transactions[static_cast<std::size_t>(a().GrantIndex(exercise.GrantNo, 1))];
    }

    // AddTransaction returns 0 for a refusal. The decoders and limits used by the callers must
    // therefore give only values the windows accept, or a refusal is reported as a fault.
    void Add(const TransactionFields& f) {
        Transaction t;
        static_cast<TransactionFields&>(t) = f;
        Require(AddTransaction(s_, t) != 0, "AddTransaction refused a record the windows accept");
    }

    void Grant(ByteReader& in) {
        // A name must not hold "nan" or "inf" as a word of its own: CheckText would take it for a
        // broken number wherever the name is shown.
        static constexpr const char* kNames[] = {"Grant", "Options & more", "Founders grant of 1990s", "Q",
                                                 "Retention \"grant\", No. 2"};
        TransactionFields f;
        f.Kind = TransKind::Grant;
        f.GrantDate = f.TransDate = DateOfCode(in.U16());
        // The grant runs for 0 to 65535 days, about 179 years at most, and is cut off at the last
        // day of the year 9999.
        f.FinalExerciseDate = std::min(f.GrantDate + in.U16(), DateSerialFromYMD(9999, 12, 31));
        f.Quantity = CountOfCode(in.U32());
        // Read into a variable first because C++ leaves open which argument of a call is evaluated
        // first. With both reads inside the call, the same input could give different amounts from
        // one compiler to another. The other amounts are read the same way.
        const std::uint32_t price = in.U32();
        f.OptionPrice = MoneyOfCode(price, in.U8());
        f.InitialPercent = RateOfCode(in.U16());
        f.InitialWait = MonthsOfCode(in.U16());
        f.VestingRate = RateOfCode(in.U16());
        f.VestingPeriod = MonthsOfCode(in.U16());
        f.Description = kNames[in.U8() % std::size(kNames)];
        Add(f);
    }

    // Numbers within what the grant holds: the window refuses to exercise
    // more than is exercisable, and to sell more than is exercised.
    void Exercise(ByteReader& in) {
        const std::uint8_t pick = in.U8();
        TransactionFields f;
        f.Kind = TransKind::Exercise;
        f.TransDate = DateOfCode(in.U16());
        const std::uint32_t exercised = in.U32();
        const std::uint32_t kept = in.U32();
        const std::uint32_t sale = in.U32();
        const std::uint8_t saleScale = in.U8();
        const std::uint32_t fmv = in.U32();
        const std::uint8_t fmvScale = in.U8();
        // Left only after all the operation's bytes are read, so an exercise without a grant takes
        // as many bytes as any other and the operations after it keep their meaning.
        if (a().GrantCount() == 0) return;
        // Grant numbers start at 1: with 3 grants, a pick of 7 gives 1 + 7 % 3 = 2.
        f.GrantNo = static_cast<std::int16_t>(1 + pick % a().GrantCount());
        const Transaction& grant = GrantOf(f);
        // The remainder by quantity plus one runs from 0 to the whole quantity: a count of 250 on
        // a grant of 100 gives 250 % 101 = 48. The sum is done in 64 bits because one more than
        // the largest 32-bit quantity would overflow. Each exercise is limited on its own, not
        // together with earlier ones on the same grant.
        f.NumExercised = static_cast<std::int32_t>(CountOfCode(exercised) % (static_cast<std::int64_t>(grant.Quantity) + 1));
        f.NumKept = static_cast<std::int32_t>(CountOfCode(kept) % (static_cast<std::int64_t>(f.NumExercised) + 1));
        f.MarketPrice = MoneyOfCode(sale, saleScale);
        f.FairMarketValue = MoneyOfCode(fmv, fmvScale);
        Add(f);
    }

    void Split(ByteReader& in) {
        TransactionFields f;
        f.Kind = TransKind::Split;
        f.TransDate = DateOfCode(in.U16());
        f.SplitBefore = RatioOfCode(in.U16());
        f.SplitAfter = RatioOfCode(in.U16());
        Add(f);
    }

    void Tax(ByteReader& in) {
        TransactionFields f;
        f.Kind = TransKind::Tax;
        f.TransDate = DateOfCode(in.U16());
        // The rates take two bytes each in this order, and Change numbers them in the same order.
        for (float* rate : {&f.FedWithheld, &f.StateWithheld, &f.CityWithheld, &f.OtherWithheld, &f.FedEstimated,
                            &f.StateEstimated, &f.CityEstimated, &f.OtherEstimated})
            *rate = RateOfCode(in.U16());
        Add(f);
    }

    void Broker(ByteReader& in) {
        static constexpr const char* kNames[] = {"Discount", "Full & Service", "Plan \"A\"", ""};
        TransactionFields f;
        f.Kind = TransKind::Broker;
        f.TransDate = DateOfCode(in.U16());
        const std::uint32_t flat = in.U32();
        f.BrokerFlat = MoneyOfCode(flat, in.U8());
        // Steps of a thousandth, from 0 to 65.535 per share.
        f.BrokerPerShare = static_cast<float>(in.U16()) / 1000.0f;
        f.BrokerName = kNames[in.U8() % std::size(kNames)];
        Add(f);
    }

    void Price(ByteReader& in) {
        const DateSerial date = DateOfCode(in.U16());
        const std::uint32_t price = in.U32();
        // A recorded price is not a transaction of the account but a record of the work file, so
        // it has its own call and is not reached by the chain of dates.
        Require(AddRecordedPrice(s_, date, MoneyOfCode(price, in.U8())) != 0,
                "AddRecordedPrice refused a price the window accepts");
    }

    // The records a pick chooses from: the transactions in date order, then
    // the recorded prices in the work file's order.
    struct Picked {
        // Exactly one of the two is set in a pick. Zero can mean "not this one" because it also
        // ends both chains and so is never a real slot or record.
        std::int16_t slot = 0;
        std::int32_t priceRecord = 0;
    };
    // With three transactions and two prices, a pick of 8 gives 8 % 5 = 3, the first price.
    // Without grants the list is shorter, so the same pick may land on another record. An account
    // with nothing to choose from gives no value, and callers treat that as nothing to do.
    std::optional<Picked> Pick(std::uint16_t pick, bool withGrants) {
        std::vector<Picked> all;
        for (std::int16_t i = a().FirstTrans; i != 0; i = a().Transactions[static_cast<std::size_t>(i)].NextByDate)
            if (withGrants || a().Transactions[static_cast<std::size_t>(i)].Kind != TransKind::Grant)
                all.push_back({i, 0});
        const WorkFileState& w = s_.work;
        // The chain is filtered by kind so that only prices are added, the transactions being
        // listed already.
        for (std::int32_t r = w.FirstRecord; r != 0; r = w.Records[static_cast<std::size_t>(r)].NextRecord)
            if (w.Records[static_cast<std::size_t>(r)].Kind == TransKind::Price) all.push_back({0, r});
        if (all.empty()) return std::nullopt;
        return all[pick % all.size()];
    }

    // A grant is never deleted: giving up its number is the window's step.
    void Delete(ByteReader& in) {
        const std::optional<Picked> p = Pick(in.U16(), false);
        if (!p) return;
        const bool ok = p->slot ? DeleteTransaction(s_, p->slot) : DeleteRecordedPrice(s_, p->priceRecord);
        Require(ok, "a delete was refused");
    }

    void Move(ByteReader& in) {
        const std::uint16_t pick = in.U16();
        const DateSerial date = DateOfCode(in.U16());
        const std::optional<Picked> p = Pick(pick, true);
        if (!p) return;
        bool ok;
        if (p->slot) {
            // The fields are copied, changed and handed to ModifyTransaction; the record in the
            // account is not touched directly.
            TransactionFields f = a().Transactions[static_cast<std::size_t>(p->slot)];
            f.TransDate = date;
            // A grant carries its date twice and both must move together. The final exercise date
            // is pushed along when the new date passes it: a grant ending in 2030 and moved to
            // 2035 then ends on the day it is granted.
            if (f.Kind == TransKind::Grant) {
                f.GrantDate = date;
                f.FinalExerciseDate = std::max(f.FinalExerciseDate, date);
            }
            ok = ModifyTransaction(s_, p->slot, f);
        } else {
            ok = ModifyRecordedPrice(s_, p->priceRecord, date, s_.work.Records[static_cast<std::size_t>(p->priceRecord)].MarketPrice);
        }
        Require(ok, "a move was refused");
    }

    // One field of the record changed where it stands: the field chosen by
    // the value's high half, the low half its new value (all of it for a
    // count or an amount).
    void Change(ByteReader& in) {
        const std::uint16_t pick = in.U16();
        const std::uint32_t v = in.U32();
        const std::optional<Picked> p = Pick(pick, true);
        if (!p) return;
        const auto low = static_cast<std::uint16_t>(v);
        // The uses of the value overlap. For a grant, 0x00010005 gives field 1, the option price,
        // whose amount code is the low 30 bits, 0x10005 or 65541, with the top two bits, 0, as its
        // scale.
        const unsigned field = v >> 16;
        const Currency amount = MoneyOfCode(v & 0x3FFFFFFF, static_cast<std::uint8_t>(v >> 30));
        bool ok;
        if (p->slot) {
            TransactionFields f = a().Transactions[static_cast<std::size_t>(p->slot)];
            switch (f.Kind) {
                case TransKind::Grant:
                    switch (field % 7) {
                        case 0: f.Quantity = CountOfCode(v); break;
                        case 1: f.OptionPrice = amount; break;
                        case 2: f.InitialPercent = RateOfCode(low); break;
                        case 3: f.InitialWait = MonthsOfCode(low); break;
                        case 4: f.VestingRate = RateOfCode(low); break;
                        case 5: f.VestingPeriod = MonthsOfCode(low); break;
                        default: f.FinalExerciseDate = std::min(f.GrantDate + low, DateSerialFromYMD(9999, 12, 31));
                    }
                    break;
                case TransKind::Exercise:
                    switch (field % 4) {
                        case 0: f.NumExercised = CountOfCode(v) % (static_cast<std::int64_t>(GrantOf(f).Quantity) + 1); break;
                        case 1: f.NumKept = CountOfCode(v) % (static_cast<std::int64_t>(f.NumExercised) + 1); break;
                        case 2: f.MarketPrice = amount; break;
                        default: f.FairMarketValue = amount;
                    }
                    // Lowering the number exercised can leave the number kept above it: with 500
                    // exercised and 100 kept, a change to 60 exercised brings the kept ones down
                    // to 60 as well.
                    f.NumKept = std::min(f.NumKept, f.NumExercised);
                    break;
                case TransKind::Split:
                    (field % 2 ? f.SplitBefore : f.SplitAfter) = RatioOfCode(low);
                    break;
                case TransKind::Tax: {
                    float* rates[] = {&f.FedWithheld, &f.StateWithheld, &f.CityWithheld, &f.OtherWithheld,
                                      &f.FedEstimated, &f.StateEstimated, &f.CityEstimated, &f.OtherEstimated};
                    *rates[field % 8] = RateOfCode(low);
                    break;
                }
                // Only broker records are left here: the other transaction kinds have their cases
                // above, and prices have no slot.
                default:
                    if (field % 2) f.BrokerPerShare = static_cast<float>(low) / 1000.0f;
                    else f.BrokerFlat = amount;
            }
            ok = ModifyTransaction(s_, p->slot, f);
        } else {
            ok = ModifyRecordedPrice(s_, p->priceRecord, s_.work.Records[static_cast<std::size_t>(p->priceRecord)].TransDate,
                                     MoneyOfCode(v, static_cast<std::uint8_t>(v >> 30)));
        }
        Require(ok, "a change was refused");
    }

    // As a person records an exercise: the grant chosen, then each box
    // accepted with Enter, then Add All.
    void Window(ByteReader& in) {
        const std::uint8_t pick = in.U8();
        const DateSerial date = DateOfCode(in.U16());
        const std::int32_t exercise = CountOfCode(in.U32());
        const std::int32_t sell = CountOfCode(in.U32());
        const std::uint32_t sale = in.U32();
        const Currency salePrice = MoneyOfCode(sale, in.U8());
        const std::uint32_t fmv = in.U32();
        const Currency fmvPrice = MoneyOfCode(fmv, in.U8());
        // As in Exercise, the bytes are all read before the operation is given up.
        if (a().GrantCount() == 0) return;
        // The results of the steps are ignored because a refused entry is a normal outcome here,
        // and Run allows this operation to show messages. What is checked is that nothing is
        // thrown and that the figures shown are finite.
        Reporting("recording an exercise through its window", [&] {
            ExerciseWindowState w = OpenExerciseNew(s_, false);
            (void)ExerciseGrantChosen(s_, w, pick % a().GrantCount());
            (void)AcceptExerDate(s_, w, FormatDate(date), true);
            (void)AcceptSalePrice(s_, w, FormatPrice(salePrice), true);
            (void)AcceptFMV(s_, w, FormatPrice(fmvPrice), true);
            // The limit is taken from the window's own label once the grant, date and prices are
            // in. A label that is empty or holds anything but digits counts as 0. With "2250"
            // shown, a count of 5000 becomes 5000 % 2251 = 498 to exercise, and 1000 to sell
            // becomes 1000 % 499 = 2.
            const std::string& shown = w.Figures.Labels.NumVested;
            const std::int64_t exercisable =
                !shown.empty() && shown.find_first_not_of("0123456789") == std::string::npos ? std::stoll(shown) : 0;
            const std::int64_t toExercise = exercise % (exercisable + 1);
            (void)AcceptNumToExer(s_, w, std::to_string(toExercise), true);
            (void)AcceptNumToSell(s_, w, std::to_string(sell % (toExercise + 1)), true);
            for (const std::string* text : {&w.Figures.Labels.GrossRet, &w.Figures.Labels.NetRet})
                CheckText("the exercise window", *text);
            (void)ExerciseAddAll(s_, w);
        });
    }

    Session& s_;
    FuzzPrompt& prompt_;
};

// ---- Running the figures ------------------------------------------------------------

// Runs a step that returns false when it refuses or fails: the selection,
// the account's rates in force and the figures shown must then be as they were.
template <class Step>
void RefusalChangesNothing(const char* what, const Account& a, const Selection& sel, const MainFigures& figures,
                           Step step) {
    // Copies are taken first, because the references name the very objects the step may change.
    const testing::FigureState before(a, sel);
    const MainFigures shown = figures;
    // The starting value is never relied on: if the step throws before giving a result, Reporting
    // aborts.
    bool done = true;
    Reporting(what, [&] { done = step(); });
    if (!done)
        Require(testing::FigureState(a, sel) == before && figures == shown,
                std::string(what) + " refused but changed the account or the selection");
}

// Runs a step documented to leave the figures unchanged when it throws.
template <class Step>
void FiguresOrNothing(const char* what, FiguresOutcome& outcome, const MainFigures& figures, Step step) {
    const MainFigures shown = figures;
    // Run swallows the CalcError, so a rise in the count is how a failed step is recognised. Only
    // the figures are compared then, not the selection.
    const int errors = outcome.calcErrors;
    Run(what, outcome, step);
    if (outcome.calcErrors != errors) Require(figures == shown, std::string(what) + " failed but changed the figures");
}

void CheckFigures(const MainFigures& f) {
    for (const std::string* text : {&f.CurrentGrantName, &f.NumExercisable, &f.CurrPrice, &f.GrossReturn,
                                    &f.TotalWith, &f.AddTax, &f.NetReturn})
        CheckText("the main window", *text);
}

void CheckSelectionState(const Selection& sel) {
    // The numbers are tested before the date is formatted, so a bad one is reported by its field's
    // name.
    CheckFinite("the selected date", sel.Date);
    CheckFinite("GrowthRate", sel.GrowthRate);
    CheckFinite("BasePriceDate", sel.BasePriceDate);
    CheckText("the selected date", FormatDate(sel.Date));
    Require(IsValidDateSerial(sel.Date), "the selected date is not a date of the years allowed");
}

// One set of figures is passed through all the steps, so each refusal is compared with what the
// step before it left on show. The steps follow the window's use: growth, price, date, then the
// grants included.
void MainWindow(Session& s, const Settings& st, FiguresOutcome& out) {
    Account& a = s.account;
    Selection& sel = s.selection;
    MainFigures figures;
    PriceBoxState box;
    CheckText("the growth box", GrowthBoxText(sel));
    bool growthPasses = false;
    Reporting("SetGrowthChecks", [&] { growthPasses = SetGrowthChecks(s, st.growth); });
    // The OK step runs only for a growth text that passed its checks, and SelectDateOk below
    // likewise waits for SelectDateAccept.
    if (growthPasses)
        RefusalChangesNothing("SetGrowthOk", a, sel, figures, [&] { return SetGrowthOk(s, st.growth, true, figures); });
    box.PriceTyped = !st.price.empty();
    RefusalChangesNothing("PriceBoxEnter", a, sel, figures, [&] { return PriceBoxEnter(s, box, st.price, figures); });
    RefusalChangesNothing("PriceBoxLeave", a, sel, figures, [&] { return PriceBoxLeave(s, box, st.price, figures); });

    SelectDateState sd = OpenSelectDate(sel, s.startup.Today);
    CheckText("the date box", SelectDateBoxText(sd));
    // Each step is followed by its opposite: a day, four weeks and a year, forward and back.
    for (int days : {1, -1, 28, -28, 365, -365}) CheckText("the date box", SelectDateStep(sd, days));
    SelectDateCancel(sel, sd);
    // The dialog is opened afresh after the cancel, so the date accepted next does not build on
    // the steps made above.
    sd = OpenSelectDate(sel, s.startup.Today);
    bool accepted = false;
    Reporting("SelectDateAccept", [&] { accepted = SelectDateAccept(s, sd, st.date); });
    if (accepted)
        RefusalChangesNothing("SelectDateOk", a, sel, figures,
                     [&] { return SelectDateOk(s, sd, st.date, !st.price.empty(), figures); });
    const MainDateCaptions c = DateCaptionsFor(sel.Date, s.startup.Today);
    for (const std::string* text : {&c.DateFrame, &c.DateDisplayed, &c.CurrPriceFrame, &c.CurrPriceLabel})
        CheckText("the date captions", *text);
    CheckFigures(figures);
    CheckSelectionState(sel);

    // All grants, then each grant, as GrantsIncluded chooses them.
    GrantsIncludedState gi = OpenGrantsIncluded(a, sel);
    for (const std::string& item : GrantsListItems(a)) CheckText("the grant list", item);
    GrantsAllChosen(sel, gi);
    FiguresOrNothing("GrantsIncludedOk", out, figures, [&] { (void)GrantsIncludedOk(a, sel, gi, figures); });
    CheckFigures(figures);
    for (int g = 0; g < a.GrantCount(); ++g) {
        // The choice of a single grant comes before the click on the list, and each row, counted
        // from 0, must then be accepted.
        GrantsSingleChosen(gi);
        Require(GrantsListClicked(a, sel, gi, g), "a grant of the list cannot be chosen");
        FiguresOrNothing("GrantsIncludedOk", out, figures, [&] { (void)GrantsIncludedOk(a, sel, gi, figures); });
        CheckFigures(figures);
    }
    // Cancelling takes the figures too, so it is held to the same rule as OK: a failure must leave
    // them alone.
    FiguresOrNothing("GrantsIncludedCancel", out, figures, [&] { GrantsIncludedCancel(a, sel, gi, figures); });
    CheckFigures(figures);
    // Back to the value CheckFiguresInput starts with, whatever the dialog left, so the steps that
    // follow do not depend on the last grant chosen.
    sel.Grant = a.GrantCount() > 0 ? -1 : 0;
    FiguresOrNothing("ShowStatus", out, figures, [&] { ShowStatus(a, sel, 2, figures); });
    CheckFigures(figures);
    CheckSelectionState(sel);
}

void CheckSummary(const SummaryState& st) {
    const SummaryFigures& f = st.Figures;
    for (const std::string* text :
         {&f.OptExer, &f.OptKept, &f.OptSold, &f.GrossRet, &f.FedTaxWith, &f.FedEst, &f.StateTaxWith, &f.StateTaxEst,
          &f.CityTaxWith, &f.CityTaxEst, &f.OtherTaxWith, &f.OtherTaxEst, &f.TotalTaxWith, &f.TotalTaxEst,
          &f.BrokerFees, &f.NetRet, &st.GrantLabel, &st.GrantName, &st.ForLabel, &st.YearLabel})
        CheckText("the summary", *text);
    CheckText("the summary file", SummaryFileText(st));
}

// One window state goes through all the steps. A CalcError is only counted, and the state it
// leaves is still checked, because the window would go on showing it.
void Summary(Session& s, FiguresOutcome& out) {
    const Account& a = s.account;
    SummaryWindowState st;
    Run("OpenSummary", out, [&] { OpenSummary(a, st); });
    CheckSummary(st);
    (void)SummarySelectGrantClicked(st);
    const std::vector<std::string> names = SummaryGrantNames(a);
    for (const std::string& name : names) CheckText("the summary's grant list", name);
    for (int g = 0; g < static_cast<int>(names.size()); ++g) {
        Run("the summary of a grant", out, [&] { (void)SummaryGrantChosen(a, st, g); });
        CheckSummary(st);
    }
    // A few years of the list: the first, the last, and one between, for the
    // last grant chosen and then for all grants.
    const std::vector<std::string> years = SummaryYears(a);
    // An account without years skips both passes; the index of the last year below would otherwise
    // wrap around.
    for (int pass = 0; pass < 2 && !years.empty(); ++pass) {
        if (pass == 1) Run("all grants", out, [&] { (void)SummaryAllGrantsClicked(a, st); });
        (void)SummarySelectYearClicked(st);
        // Five years give the indexes 0, 2 and 4. A single year gives 0 three times, which merely
        // repeats the step.
        for (std::size_t i : {std::size_t{0}, years.size() / 2, years.size() - 1}) {
            CheckText("the summary's year list", years[i]);
            Run("the summary of a year", out, [&] { (void)SummaryYearChosen(a, st, years[i]); });
            CheckSummary(st);
        }
    }
    Run("all years", out, [&] { (void)SummaryAllYearsClicked(a, st); });
    CheckSummary(st);
}

void Export(Session& s, FiguresOutcome& out) {
    const Account& a = s.account;
    // Copies, because the account is a reference to the live one, which the export works on.
    const RatesRecord rates = a.CurrentRates;
    const std::int16_t tax = a.CurTaxTrans, broker = a.CurBrokerTrans;
    Run("the export", out, [&] {
        const std::optional<std::string> text = ExportText(s);
        Require(text.has_value(), "the export could not read the work file");
        CheckText("the export", *text);
    });
    // Stands outside Run, so the rates must be back in place even when the export ended in a
    // CalcError.
    Require(a.CurrentRates == rates && a.CurTaxTrans == tax && a.CurBrokerTrans == broker,
            "the export changed the rates in force");
}

void Graph(Session& s, const Settings& st, FiguresOutcome& out) {
    Run("the graph", out, [&] {
        const std::optional<GraphData> data = BuildGraphData(s, st.heightPx);
        Require(data.has_value(), "the graph could not read the work file");
        for (double v : {static_cast<double>(data->MarginX), static_cast<double>(data->MarginY),
                         static_cast<double>(data->PlotHeight), static_cast<double>(data->PlotWidth),
                         static_cast<double>(data->HitTolerance)})
            CheckFinite("a figure of the graph's scale", v);
        for (std::size_t i = 0; i < data->points.size(); ++i) {
            CheckFinite("a point's x", data->PointX(i));
            CheckFinite("a point's y", data->PointY(i));
        }
        // The text measure is a plain 7 pixels a character, so "2025" is 28 wide and the layout
        // needs no font or screen.
        const GraphCanvas canvas{st.widthPx, st.heightPx, 13,
                                 [](std::string_view text) { return 7.0 * static_cast<double>(text.size()); }};
        const GraphDrawing drawing = LayoutGraph(*data, canvas);
        CheckFinite("the graph's horizontal scale", drawing.unitsPerPxX);
        CheckFinite("the graph's vertical scale", drawing.unitsPerPxY);
        for (const GraphShape& shape : drawing.shapes) {
            for (double v : {shape.x1, shape.y1, shape.x2, shape.y2, shape.radiusPx})
                CheckFinite("a shape of the graph", v);
            CheckText("a text of the graph", shape.text);
            // A shape may carry -1 for no point; any other value must be an index into the points.
            Require(shape.point >= -1 && shape.point < static_cast<int>(data->points.size()),
                    "a shape of the graph belongs to no point");
        }
        // A click at a target's first corner must find a point, though not necessarily the
        // target's own.
        for (const GraphTarget& target : drawing.targets) {
            const std::optional<std::size_t> hit = FindClickedPoint(*data, drawing, target.x1, target.y1, 4);
            Require(hit && *hit < data->points.size(), "a click on a point opens nothing");
        }
        // The frame's size is given in pixels and turned into the graph's units, which is what
        // both placing functions are passed.
        const double w = drawing.FromPixelX(120), h = drawing.FromPixelY(40);
        const GraphFramePlace first = InitialFramePlace(*data, w, h);
        const GraphFramePlace moved = MoveDroppedFrame(*data, data->PlotWidth, 0, w, h);
        for (double v : {first.left, first.top, moved.left, moved.top}) CheckFinite("the button frame's place", v);
    });
}

void CheckLabels(const PlanLabels& l) {
    for (const std::string* text :
         {&l.ThisGrantLabel, &l.GrantPrice, &l.NumVested, &l.NumToKeep, &l.GrossRet, &l.AmtWith, &l.EstTax, &l.NetRet,
          &l.NumVestedAll, &l.NumToExerAll, &l.NumToSellAll, &l.NumToKeepAll, &l.GrossRetAll, &l.AmtWithAll,
          &l.EstTaxAll, &l.NetRetAll})
        CheckText("the exercise plan", *text);
}

// A what-if analysis of every grant in turn with the input's entries; the
// window reports every failure itself.
void Plan(Session& s, const Settings& st) {
    // The same window state is used for all the grants, so each is chosen while the entries for
    // the one before are still in it. Refused entries are ignored, and the labels are checked
    // after each round.
    Reporting("the exercise plan", [&] {
        ExerciseWindowState w = OpenExerciseNew(s, true);
        CheckLabels(w.Figures.Labels);
        const std::vector<std::string> items = ExerciseGrantItems(s.account);
        for (const std::string& item : items) CheckText("the plan's grant list", item);
        for (int g = 0; g < static_cast<int>(items.size()); ++g) {
            (void)ExerciseGrantChosen(s, w, g);
            (void)AcceptExerDate(s, w, w.ExerDateText, true);
            (void)AcceptSalePrice(s, w, st.sale, true);
            (void)AcceptFMV(s, w, st.fmv, true);
            (void)AcceptNumToExer(s, w, st.exercise, true);
            (void)AcceptNumToSell(s, w, st.sell, true);
            CheckLabels(w.Figures.Labels);
        }
        // The window was opened with true where AccountMaker::Window passes false, and in this
        // mode adding must be refused even with valid entries.
        Require(!ExerciseAddAll(s, w), "a what-if analysis recorded an exercise");
    });
}

}  // namespace

FiguresOutcome CheckFiguresInput(std::span<const unsigned char> input) {
    FiguresOutcome out;
    ByteReader in(input);
    // Must come before AccountMaker, which reads on from where this stops.
    const Settings st = ReadSettings(in);

    MemoryFileSystem fs;
    FuzzPrompt prompt;
    prompt.yes = st.yes;
    {
        Session s(prompt);
        // The file system, the folder and the day are set before NewAccount, so that the account
        // is begun in memory and not on the real disk.
        s.SetFileSystem(fs);
        s.work.WorkFileDir = "/fuzz";
        s.SetToday(st.today);
        Require(NewAccount(s), "NewAccount failed");
        s.selection.Date = st.today;
        AccountMaker(s, prompt).Run(in);
        Account& a = s.account;
        s.selection.Grant = a.GrantCount() > 0 ? -1 : 0;
        // Transactions are counted along the chain of dates. Prices are not in that chain, so
        // their number is added from the work file's state.
        for (std::int16_t i = a.FirstTrans; i != 0; i = a.Transactions[static_cast<std::size_t>(i)].NextByDate)
            ++out.records;
        out.records += s.work.PriceRecords;
        out.grants = a.GrantCount();

        MainWindow(s, st, out);
        Summary(s, out);
        Export(s, out);
        Graph(s, st, out);
        Plan(s, st);
        CheckText("the find box", DateFindBoxText(s.selection));
        // Runs after the figures because it may move the selection, which is checked once more
        // afterwards.
        Reporting("DateFindOk", [&] { (void)DateFindOk(s, st.find); });
        CheckSelectionState(s.selection);
        DiscardWorkFile(s);
    }
    out.messages = prompt.shown;
    // Tested after the block has ended, so that handles closed by the session's own destruction
    // are not counted as left open.
    Require(fs.OpenHandles() == 0, "a file was left open");
    return out;
}

}  // namespace vestora::fuzz
