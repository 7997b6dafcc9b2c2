#include "commands.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "reports/export.h"
#include "storage/file_names.h"
#include "reports/summary.h"
#include "forms/summary.h"
#include "forms/exercise_entries.h"
#include "forms/main_figures.h"
#include "forms/record_texts.h"
#include "forms/small_dialogs.h"
#include "model/messages.h"
#include "calc/calc_support.h"
#include "calc/returns.h"
#include "calc/stop_point.h"
#include "interrupts.h"
#include "calc/vesting.h"
#include "output.h"
#include "session.h"
#include "session_files.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vestora::cli {

int GrantNumber(const std::string& value) { return std::stoi(value); }

// The refusal of a grant number beyond the account's grants; the exit status.
int NoSuchGrant(const Context& c, const std::string& given) {
    const int n = c.session.account.GrantCount();
    Complain(c, "the account has no grant " + given + ": " +
                    (n == 0   ? std::string("it has no grants")
                     : n == 1 ? std::string("it has grant 1 only")
                              : "its grants are 1 to " + std::to_string(n)));
    return 1;
}

// The name of an output file: as given, in the start folder when it names no
// folder, refused when it names no file.
bool OutputPath(Context& c, const std::string& given, std::string& path) {
    const GivenName g = ParseGivenName(given, c.session.startup.StartDir, "");
    // The output named on the command line is replaced without a question
    // (the tool asks none); the account and its backup are refused before.
    if (CheckFileName(c.session, g.FileName, g.FilePath, FileOp::Save) != NameCheck::Accepted) return false;
    path = g.Full();
    return true;
}

void Complain(const Context& c, const std::string& text) {
    // A stopped run says nothing.
    if (Interrupted()) return;
    std::fprintf(c.err, "vestora-cli: %s\n", text.c_str());
    std::fflush(c.err);
}

namespace {

// Opens the account file as the Open command does, without judging the
// figures of the opening. False after the refusal has been shown.
bool ReadAccountFile(Context& c) {
    Session& s = c.session;
    const GivenName g = ParseGivenName(c.args.file, s.startup.StartDir);
    c.path = g.Full();
    if (CheckFileName(s, g.FileName, g.FilePath, FileOp::Open) != NameCheck::Accepted) return false;
    // The tool never changes the account, so there is nothing to back up.
    if (const FileResult opened = ReadAccountResult(s, c.path, {.MakeBackup = false, .MaySave = false}); !opened) {
        // The end of the input at a password request shows no message of the
        // core's own: say how it ended, and whether a password was refused first.
        const FileFailure& f = opened.failure();
        if (c.prompt.PasswordInputEnded())
            Complain(c, std::string(f.step == FileStep::Password && f.followUp == 0 ? "no password was given; "
                                                                                     : "no other password was given; ") +
                            c.path + " is not opened");
        return false;
    }
    s.startup.AccountOpen = true;
    return true;
}

}  // namespace

bool OpenAccountFile(Context& c) {
    if (!ReadAccountFile(c)) return false;
    Session& s = c.session;
    // An account that opens but whose price or rates at the selected date
    // cannot be computed has been reported; it gives no figures.
    if (c.prompt.Refusals() > 0) {
        Complain(c, "the figures of " + c.path + " at " + FormatDate(s.selection.Date) +
                        " cannot be computed");
        return false;
    }
    return true;
}

// ---- status ---------------------------------------------------------------------------

int RunStatus(Context& c) {
    if (!OpenAccountFile(c)) return 1;
    Session& s = c.session;
    const Account& a = s.account;
    // The figures of the file as opened; an account whose figures fail ends here.
    StatusAt(a, s.selection);

    // The options change the selection in turn, checked as the dialogs check
    // them; the figures are asked of the selection they come to.
    Selection selection = s.selection;
    MainStatus status;
    try {
        for (const Option& o : c.args.options) {
            StopPoint();
            if (o.name == "growth") {
                if (!SetGrowthChecks(s, o.value)) return 1;
                const std::optional<float> rate = GrowthRateOf(s, o.value);
                if (!rate) return 1;
                SelectGrowth(a, selection, *rate);
            } else if (o.name == "price") {
                // The price is typed into the box.
                SelectTypedPrice(selection, Currency::FromDouble(LeadingNumber(o.value)),
                                 PriceBoxRecomputes(o.value));
            } else if (o.name == "date") {
                const std::optional<DateSerial> d = ParseDate(s, o.value);
                if (!d) return 1;
                SelectDate(a, selection, *d);
            } else if (o.name == "grant") {
                if (o.value == "all") {
                    SelectGrant(selection, -1);
                } else {
                    const int g = GrantNumber(o.value);
                    if (g < 1 || g > a.GrantCount() || !a.GrantIndex.HasRow(g)) return NoSuchGrant(c, o.value);
                    SelectGrant(selection, static_cast<std::int16_t>(g));
                }
            }
        }
        status = StatusAt(a, selection);
    } catch (const CalcError& error) {
        FormErrorMessage(s, error);
        return 1;
    }

    const MainFigures& figures = status.Figures;
    PrintFields(c.out,
                {{"date", FormatDate(selection.Date)},
                 {"grant", ShownCaption(figures.CurrentGrantName)},
                 {"exercisable", figures.NumExercisable},
                 {"price", figures.CurrPrice},
                 {"gross", figures.GrossReturn},
                 {"withholding", figures.TotalWith},
                 {"additional_tax", figures.AddTaxRowVisible ? figures.AddTax : std::string()},
                 {"net", figures.NetReturn}},
                c.args.json);
    return 0;
}

// ---- plan -----------------------------------------------------------------------------

int RunPlan(Context& c) {
    if (!OpenAccountFile(c)) return 1;
    Session& s = c.session;
    const std::string date = *c.args.Value("date");
    const std::string salePrice = *c.args.Value("price");
    const std::optional<std::string> fmv = c.args.Value("fmv");

    // The what-if button: the window opens at the selected date and price.
    const int shown = c.prompt.MessagesShown();
    ExerciseWindowState w = OpenExerciseNew(s, true);
    const auto accepted = [&](const EntryOutcome& o) {
        return o.Accepted && c.prompt.MessagesShown() == shown;
    };
    if (c.prompt.MessagesShown() != shown) return 1;

    // The date typed first: with no grant chosen yet, Enter only checks it
    // and moves on to the list.
    AcceptExerDate(s, w, date, true);
    if (c.prompt.MessagesShown() != shown) return 1;

    const std::vector<Option>& options = c.args.options;
    for (std::size_t i = 0; i < options.size(); ++i) {
        StopPoint();
        if (options[i].name != "grant") continue;
        std::string exercise, sell;
        for (std::size_t k = i + 1; k < options.size() && options[k].name != "grant"; ++k) {
            if (options[k].name == "exercise") exercise = options[k].value;
            if (options[k].name == "sell") sell = options[k].value;
        }
        const EntryOutcome chosen = ExerciseGrantChosen(s, w, GrantNumber(options[i].value) - 1);
        if (!chosen.Accepted) return NoSuchGrant(c, options[i].value);
        if (c.prompt.MessagesShown() != shown) return 1;
        // With the grant chosen, Enter in the date box takes the date for it.
        if (!accepted(AcceptExerDate(s, w, date, true))) return 1;
        if (!accepted(AcceptSalePrice(s, w, salePrice, true))) return 1;
        if (fmv && !accepted(AcceptFMV(s, w, *fmv, true))) return 1;
        if (!accepted(AcceptNumToExer(s, w, exercise, true))) return 1;
        if (!accepted(AcceptNumToSell(s, w, sell, true))) return 1;
    }

    const PlanLabels& l = w.Figures.Labels;
    PrintFields(c.out,
                {{"grant_exercisable", l.NumVested},
                 {"grant_price", l.GrantPrice},
                 {"keep", l.NumToKeep},
                 {"gross", l.GrossRet},
                 {"withheld", l.AmtWith},
                 {"additional_tax", l.EstTax},
                 {"net", l.NetRet},
                 {"all_exercisable", l.NumVestedAll},
                 {"all_exercise", l.NumToExerAll},
                 {"all_sell", l.NumToSellAll},
                 {"all_keep", l.NumToKeepAll},
                 {"all_gross", l.GrossRetAll},
                 {"all_withheld", l.AmtWithAll},
                 {"all_additional_tax", l.EstTaxAll},
                 {"all_net", l.NetRetAll}},
                c.args.json);
    return 0;
}

// ---- export ---------------------------------------------------------------------------

int RunExport(Context& c) {
    std::string out;
    if (!OutputPath(c, c.args.out, out)) return 1;
    if (!OpenAccountFile(c)) return 1;
    Session& s = c.session;
    if (const std::optional<std::string> date = c.args.Value("date")) {
        MainFigures figures;
        SelectDateState dialog = OpenSelectDate(s.selection, s.startup.Today);
        if (!SelectDateOk(s, dialog, *date, true, figures)) return 1;
    }
    if (!WriteExport(s, s.files(), out)) return 1;
    PrintFields(c.out, {{"written", out}}, c.args.json);
    return 0;
}

// ---- summary --------------------------------------------------------------------------

int RunSummary(Context& c) {
    std::string csv;
    if (const std::optional<std::string> given = c.args.Value("csv"))
        if (!OutputPath(c, *given, csv)) return 1;
    if (!OpenAccountFile(c)) return 1;
    const Account& a = c.session.account;
    SummaryWindowState state;
    OpenSummary(a, state);

    for (const Option& o : c.args.options) {
        StopPoint();
        if (o.name == "grant") {
            SummarySelectGrantClicked(state);
            const int g = GrantNumber(o.value);
            if (g > a.GrantCount()) return NoSuchGrant(c, o.value);
            SummaryGrantChosen(a, state, g - 1);
        } else if (o.name == "year") {
            SummarySelectYearClicked(state);
            const std::vector<std::string> years = SummaryYears(a);
            if (std::find(years.begin(), years.end(), o.value) == years.end()) {
                Complain(c, "the account has no year " + o.value +
                                (years.empty() ? std::string(": it has no transactions")
                                               : ": its years are " + years.front() + " to " +
                                                     years.back()));
                return 1;
            }
            SummaryYearChosen(a, state, o.value);
        }
    }

    const SummaryFigures& f = state.Figures;
    PrintFields(c.out,
                {{"heading", state.GrantName + " " + state.ForLabel + " " + state.YearLabel},
                 {"options_exercised", f.OptExer},
                 {"options_kept", f.OptKept},
                 {"options_sold", f.OptSold},
                 {"gross_return", f.GrossRet},
                 {"federal_withheld", f.FedTaxWith},
                 {"federal_additional", f.FedEst},
                 {"state_withheld", f.StateTaxWith},
                 {"state_additional", f.StateTaxEst},
                 {"city_withheld", f.CityTaxWith},
                 {"city_additional", f.CityTaxEst},
                 {"other_withheld", f.OtherTaxWith},
                 {"other_additional", f.OtherTaxEst},
                 {"total_withheld", f.TotalTaxWith},
                 {"total_additional", f.TotalTaxEst},
                 {"broker_fees", f.BrokerFees},
                 {"net_return", f.NetRet}},
                c.args.json);
    if (!csv.empty() && !WriteSummaryFile(c.session, c.session.files(), csv, state)) return 1;
    return 0;
}

// ---- list -----------------------------------------------------------------------------

int RunList(Context& c) {
    if (!OpenAccountFile(c)) return 1;
    std::vector<StoredTransaction> chain;
    if (!ReadStoredChain(c.session, chain)) return 1;
    std::vector<ListedRecord> records;
    records.reserve(chain.size());
    for (const StoredTransaction& r : chain) {
        StopPoint();
        ListedRecord listed;
        listed.fields = {{"record", std::to_string(r.RecordNo)},
                         {"kind", KindName(r.Kind)},
                         {"date", FormatDate(r.TransDate)}};
        listed.quoted = {false, false, false};
        for (FieldText& f : RecordFieldTexts(r)) {
            listed.quoted.push_back(f.Name == "description" || f.Name == "broker");
            listed.fields.emplace_back(std::move(f.Name), std::move(f.Text));
        }
        records.push_back(std::move(listed));
    }
    PrintRecords(c.out, records, 3, c.args.json);
    return 0;
}

// ---- check ----------------------------------------------------------------------------

namespace {

// The record whose own numbers make the figures fail: a split whose ratio
// cannot be taken, a tax record whose totals overflow, a grant whose vesting
// or option price at date cannot be computed. Splits and rates come first,
// since a grant's figures go through them. Null when no one record is at fault.
const Transaction* FaultyRecord(const Account& a, DateSerial date) {
    const auto fails = [](auto step) {
        try {
            step();
        } catch (const CalcError&) {
            return true;
        }
        return false;
    };
    for (int pass = 0; pass < 2; ++pass) {
        int steps = static_cast<int>(a.Transactions.size());
        for (const Transaction* t = calc::SlotRecord(a, a.FirstTrans); t && steps-- > 0;
             t = calc::SlotRecord(a, t->NextByDate)) {
            if (pass == 0 && t->Kind == TransKind::Split && fails([&] {
                    calc::ScaleSingle(1.0f, t->SplitAfter, t->SplitBefore);
                    calc::ScaleSingle(1.0f, t->SplitBefore, t->SplitAfter);
                }))
                return t;
            if (pass == 0 && t->Kind == TransKind::Tax && fails([&] {
                    RatesRecord rates;
                    CopyTaxRates(rates, *t);
                }))
                return t;
            if (pass == 1 && t->Kind == TransKind::Grant && fails([&] {
                    VestedShares(a, t->GrantNo, t->GrantNo, date);
                    AdjustedOptionPrice(a, date, t->GrantNo);
                }))
                return t;
        }
    }
    return nullptr;
}

// The line that reports a valid file whose figures (what) fail at date.
std::string FaultLine(const Account& a, const std::string& what, DateSerial date) {
    std::string line = "the file is valid, but " + what + " fail";
    if (const Transaction* t = FaultyRecord(a, date))
        line += " at record " + std::to_string(t->RecordNo) + ", the " + KindName(t->Kind) + " of " +
                FormatDate(t->TransDate);
    return line + " (at " + FormatDate(date) + ")";
}

// The main window's figures at today for all grants, then for each grant
// alone, as the person could ask for them. On a failure: the failure has been
// shown and the line naming the record is returned.
std::optional<std::string> FiguresFault(Session& s) {
    Account& a = s.account;
    const DateSerial date = s.selection.Date;
    Selection each = s.selection;
    for (int g = -1; g <= a.GrantCount(); ++g) {
        if (g == 0) continue;
        StopPoint();
        each.Grant = static_cast<std::int16_t>(a.GrantCount() == 0 ? 0 : g);
        try {
            MainFigures figures;
            ShowStatus(a, each, 2, figures);
        } catch (const CalcError& error) {
            FormErrorMessage(s, error);
            return FaultLine(a, g < 0 ? "the figures of all grants" : "the figures of grant " + std::to_string(g),
                             date);
        }
    }
    return std::nullopt;
}

}  // namespace

int RunCheck(Context& c) {
    Session& s = c.session;
    const GivenName g = ParseGivenName(c.args.file, s.startup.StartDir);
    c.path = g.Full();
    if (CheckFileName(s, g.FileName, g.FilePath, FileOp::Open) != NameCheck::Accepted) return 1;

    // Read as the reader reads it: the whole file at once, no larger than the
    // largest account file; a failure is said as the reason.
    std::string reason;
    std::vector<unsigned char> image;
    const WholeFileRead read = ReadWholeAccountFile(s, c.path, image, false);
    const auto platform = [&read] { return PlatformText(read.Result.failure().errorNumber); };
    switch (read.Outcome) {
        case WholeFileRead::Read: break;
        case WholeFileRead::CannotOpen: ShowMessage(s.prompt(), 22, Style::Exclamation, "\r" + g.FileName); return 1;
        case WholeFileRead::SizeFailed: reason = "the file's size cannot be read: " + platform(); break;
        case WholeFileRead::TooLarge:
            reason = "the file is larger than any account file can be (" + std::to_string(read.Size) +
                     " bytes, at most " + std::to_string(kMaxAccountFileBytes) + ")";
            break;
        case WholeFileRead::ReadFailed: reason = "the file cannot be read: " + platform(); break;
    }
    AccountImageCheck check;
    if (reason.empty()) {
        check = ValidateAccountImage(image);
        reason = check.Reason;
    }
    if (!reason.empty()) {
        // The program's own message, then why.
        ShowMessage(s.prompt(), 22, Style::Exclamation, s.startup.NewLine + c.path + s.startup.NewLine + reason);
        return 1;
    }
    image.clear();
    image.shrink_to_fit();

    // A file the reader takes must also give its figures: opened as the
    // Open command opens it (a password is asked for), at today.
    if (!ReadAccountFile(c)) return 1;
    // The opening itself projects the price and takes the rates at today.
    const std::optional<std::string> fault =
        c.prompt.Refusals() > 0 ? FaultLine(s.account, "its price and rates", s.selection.Date)
                                : FiguresFault(s);
    if (fault) {
        Complain(c, *fault);
        return 1;
    }

    if (c.args.json) {
        std::fprintf(c.out, "{\"valid\": true, \"records\": %d, \"transactions\": %d, \"prices\": %d, "
                            "\"grants\": %d, \"password\": %s}\n",
                     check.RecordCount, check.TransCount, check.PriceCount, check.GrantCount,
                     check.HasPassword ? "true" : "false");
    } else {
        std::fprintf(c.out, "valid\n");
    }
    return 0;
}

}  // namespace vestora::cli
