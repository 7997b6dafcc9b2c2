#include "commands.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "reports/export.h"
#include "storage/file_names.h"
#include "reports/summary.h"
#include "forms/exercise_entries.h"
#include "forms/main_figures.h"
#include "forms/record_texts.h"
#include "forms/small_dialogs.h"
#include "model/messages.h"
#include "output.h"
#include "session.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace vestora::cli {

namespace {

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
// folder, checked as Print to File checks its name.
bool OutputPath(Context& c, const std::string& given, std::string& path) {
    const GivenName g = ParseGivenName(given, c.session.startup.StartDir, "");
    if (CheckFileName(c.session, g.FileName, g.FilePath, FileOp::Print) != 1) return false;
    path = g.Full();
    return true;
}

}  // namespace

void Complain(const Context& c, const std::string& text) {
    std::fprintf(c.err, "vestora-cli: %s\n", text.c_str());
    std::fflush(c.err);
}

bool OpenAccountFile(Context& c) {
    Session& s = c.session;
    const GivenName g = ParseGivenName(c.args.file, s.startup.StartDir);
    c.path = g.Full();
    if (CheckFileName(s, g.FileName, g.FilePath, FileOp::Open) != 1) return false;
    const int before = c.prompt.MessagesShown();
    // The tool never changes the account, so there is nothing to back up.
    if (!ReadAccount(s, c.path, {.MakeBackup = false})) {
        if (c.prompt.MessagesShown() == before)
            Complain(c, "no password was given; " + c.path + " is not opened");
        return false;
    }
    s.startup.AccountOpen = true;
    return true;
}

// ---- status ---------------------------------------------------------------------------

int RunStatus(Context& c) {
    if (!OpenAccountFile(c)) return 1;
    Session& s = c.session;
    Account& a = s.account;
    MainFigures figures;
    ShowStatus(a, 2, figures);
    PriceBoxState price;

    for (const Option& o : c.args.options) {
        if (o.name == "growth") {
            if (!SetGrowthChecks(s, o.value) || !SetGrowthOk(s, o.value, true, figures)) return 1;
        } else if (o.name == "price") {
            price.PriceTyped = true;  // the price is typed into the box
            if (!PriceBoxEnter(s, price, o.value, figures)) return 1;
        } else if (o.name == "date") {
            SelectDateState dialog = OpenSelectDate(a, s.startup.Today);
            if (!SelectDateOk(s, dialog, o.value, true, figures)) return 1;
        } else if (o.name == "grant") {
            GrantsIncludedState dialog = OpenGrantsIncluded(a);
            if (o.value == "all") {
                GrantsAllChosen(a, dialog);
            } else {
                GrantsSingleChosen(dialog);
                if (!GrantsListClicked(a, dialog, GrantNumber(o.value) - 1))
                    return NoSuchGrant(c, o.value);
            }
            GrantsIncludedOk(a, dialog, figures);
        }
    }

    PrintFields(c.out,
                {{"date", FormatDate(a.SelectedDate)},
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
        SelectDateState dialog = OpenSelectDate(s.account, s.startup.Today);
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
    SummaryState state;
    OpenSummary(a, state);

    for (const Option& o : c.args.options) {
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

int RunCheck(Context& c) {
    Session& s = c.session;
    const GivenName g = ParseGivenName(c.args.file, s.startup.StartDir);
    c.path = g.Full();
    if (CheckFileName(s, g.FileName, g.FilePath, FileOp::Open) != 1) return 1;

    // Read as the reader reads it: the whole file at once, no larger than the
    // largest account file.
    FileSystem& fs = s.files();
    ScopedFile file(fs);
    if (!OpenDataFile(s, c.path, OpenMode::Read, file.out())) {
        ShowMessage(s, 22, Style::Exclamation, "\r" + g.FileName);
        return 1;
    }
    std::uint64_t size = 0;
    std::string reason;
    std::vector<unsigned char> image;
    if (int err = fs.FileSize(file.get(), size)) {
        reason = "the file's size cannot be read: " + std::error_code(err, std::generic_category()).message();
    } else if (size > kMaxAccountFileBytes) {
        reason = "the file is larger than any account file can be (" + std::to_string(size) +
                 " bytes, at most " + std::to_string(kMaxAccountFileBytes) + ")";
    } else {
        image.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        if (int err = fs.ReadAt(file.get(), 0, image, got))
            reason = "the file cannot be read: " + std::error_code(err, std::generic_category()).message();
        image.resize(got);
    }
    AccountImageCheck check;
    if (reason.empty()) {
        check = ValidateAccountImage(image);
        reason = check.Reason;
    }

    if (c.args.json) {
        std::string line = reason.empty()
            ? "{\"valid\": true, \"records\": " + std::to_string(check.RecordCount) +
                  ", \"transactions\": " + std::to_string(check.TransCount) +
                  ", \"prices\": " + std::to_string(check.PriceCount) +
                  ", \"grants\": " + std::to_string(check.GrantCount) +
                  ", \"password\": " + (check.HasPassword ? "true" : "false") + "}"
            : "{\"valid\": false, \"reason\": " + JsonString(reason) + "}";
        std::fprintf(c.out, "%s\n", line.c_str());
    } else {
        std::fprintf(c.out, "%s\n", reason.empty() ? "valid" : PlainValue(reason).c_str());
    }
    return reason.empty() ? 0 : 1;
}

}  // namespace vestora::cli
