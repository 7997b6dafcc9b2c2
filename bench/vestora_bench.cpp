// vestora_bench: the core's operations on the medium and the large account,
// each against the baseline it cannot beat.
//
//   copy baseline  the account file's bytes read through a buffered read and
//                  written through two buffered writes, with as many syncs to
//                  the disk as the operation measured makes: what opening and
//                  saving cannot avoid
//   pass baseline  one walk of the in-memory date list reading every record
//                  whole: what any walk of the account costs, with the
//                  memory traffic of a walk, so that caches and the clock
//                  speed treat it as they treat the operations
//
// Each operation and its baseline are measured in turns, in the same loop,
// each turn a batch of runs of at least 20 ms, in 41 pairs (81 for opening
// and saving, which wait on the disk) after one pair that warms up and is
// not counted; before each run that writes, what earlier runs left for the
// disk is written out unmeasured, so that no run's syncs wait for another's
// data, and the time the syncs of each side waited is shown beside the
// ratio. The pairs go in both orders by turns
// (operation first, then baseline first), so that neither side always runs
// on what the other left in the caches or at the clock speed it left. The
// ratio is the median of the pairwise ratios, so that a slow spell of a
// shared machine slows both sides of the ratios it falls in instead of one
// side of all of them. The export's target
// leaves out its own writing ("export", the walk and the figures);
// "export_text", the whole text built in memory, is shown beside it. After
// Google Benchmark's own table (one iteration is one pair; its time is the
// operation's) comes a table of every operation with its ratio, one line per
// target, "target NAME ratio R limit L ok" (or "over"), for scripts, and the
// peak memory of a separate process that opens the large account and runs
// every operation once.
//
// Flags besides Google Benchmark's:
//   --vestora_dir=FOLDER   where the account files and work files go
//                          (default: a new folder in the temporary directory,
//                          removed at the end)
#include "large_account.h"

#include "storage/account_file.h"
#include "storage/account_io.h"
#include "reports/export.h"
#include "storage/file_layer.h"
#include "../tests/support/faulty_file_system.h"
#include "reports/graph.h"
#include "reports/report_support.h"
#include "reports/summary.h"
#include "forms/summary.h"
#include "forms/main_figures.h"
#include "calc/returns.h"
#include "calc/vesting.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vestora;
namespace la = vestora::large_account;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Nobody answers: a message during a measurement is a failure of the setup.
class RecordingPrompt : public Prompt {
public:
    Answer Show(const std::string& text, int, const std::string&) override {
        shown.push_back(text);
        return Answer::Cancel;
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
    std::vector<std::string> shown;
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "vestora_bench: %s\n", what.c_str());
    std::exit(1);
}

struct SyncCounts {
    int files = 0;
    int folders = 0;
};

// The real disk, with the seconds its file and folder syncs took since the
// last Take: the time that waits on the disk rather than on the work.
class SyncTimedDisk final : public ForwardingFileSystem {
public:
    SyncTimedDisk() : ForwardingFileSystem(disk_) {}
    double Take() { return std::exchange(syncSeconds_, 0.0); }
    void Add(double seconds) { syncSeconds_ += seconds; }

    int SyncFile(FileHandle f) override { return Timed([&] { return ForwardingFileSystem::SyncFile(f); }); }
    int SyncDir(const std::string& d) override { return Timed([&] { return ForwardingFileSystem::SyncDir(d); }); }

private:
    template <class Call>
    int Timed(Call call) {
        const auto start = Clock::now();
        const int result = call();
        syncSeconds_ += SecondsSince(start);
        return result;
    }

    // Made after the base, which only keeps its address until a call.
    PosixFileSystem disk_;
    double syncSeconds_ = 0;
};

// One account under measurement: its file, an open session on it, and the
// records the single-record operations work on.
struct BenchAccount {
    std::string name;
    std::string path;
    std::string savePath;
    std::string folder;
    DateSerial today = 0;
    RecordingPrompt prompt;
    std::unique_ptr<Session> session;
    SyncCounts openSyncs;
    SyncCounts saveSyncs;

    int refreshGrant = 0;        // the grant of the one-grant refresh
    int middleGrant = 0;         // the grant of the single-record operations
    Transaction newExercise;     // added in the middle of the account
    std::int16_t existingSlot = 0;  // an exercise near the middle, modified and deleted
    TransactionFields existingFields;
    bool madeRoom = false;    // the exercise near the middle is out while adding is measured
    bool movedLater = false;  // the exercise near the middle stands a day later
    MainFigures figures;      // the main window's, kept from one refresh to the next
    SyncTimedDisk disk;       // every file the measured sessions touch
};

std::unique_ptr<Session> NewSession(BenchAccount& acct) {
    auto s = std::make_unique<Session>(acct.prompt);
    s->SetFileSystem(acct.disk);
    s->SetToday(acct.today);
    s->work.WorkFileDir = acct.folder;
    return s;
}

void CheckQuiet(BenchAccount& acct, const std::string& during) {
    if (!acct.prompt.shown.empty())
        Fail(acct.name + ": message during " + during + ": " + acct.prompt.shown.front());
}

// ---- Baselines ----------------------------------------------------------------------


void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0) Fail("cannot sync " + folder);
    ::close(fd);
}

// Read the file through stdio, write it twice through stdio, and sync as
// often as the operation does: each file sync after fresh data where it can.
void CopyBaseline(const std::string& from, const std::string& folder, SyncCounts syncs, SyncTimedDisk& timing) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) Fail("cannot read " + from);
    std::vector<char> bytes;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);

    std::FILE* out[2];
    for (int k = 0; k < 2; ++k) {
        const std::string to = folder + "/copy" + std::to_string(k) + ".tmp";
        out[k] = std::fopen(to.c_str(), "wb");
        if (!out[k] || std::fwrite(bytes.data(), 1, bytes.size(), out[k]) != bytes.size() ||
            std::fflush(out[k]) != 0)
            Fail("cannot write " + to);
    }
    const auto syncing = Clock::now();
    for (int k = 0; k < syncs.files; ++k)
        if (::fsync(::fileno(out[k % 2])) != 0) Fail("cannot sync a copy");
    for (int k = 0; k < syncs.folders; ++k) SyncFolder(folder);
    timing.Add(SecondsSince(syncing));
    std::fclose(out[0]);
    std::fclose(out[1]);
}

// Every record read whole, in date order: the memory an account walk moves,
// so that the operations and the pass meet the caches alike.
std::uint64_t PassBaseline(const Account& a) {
    std::uint64_t sum = 0;
    int steps = static_cast<int>(a.Transactions.size());
    for (std::int16_t s = a.FirstTrans; s > 0 && steps-- > 0;) {
        const Transaction& t = a.Transactions[static_cast<std::size_t>(s)];
        const auto* bytes = reinterpret_cast<const unsigned char*>(&t);
        for (std::size_t k = 0; k + sizeof(std::uint64_t) <= sizeof t; k += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, bytes + k, sizeof word);
            sum += word;
        }
        s = t.NextByDate;
    }
    return sum;
}

// ---- Setup ----------------------------------------------------------------------------

// The grant with the most exercises among those still exercisable on date.
int BusiestGrantAt(const Account& a, DateSerial date, bool needExercisable) {
    std::vector<std::pair<int, int>> byCount;  // exercises, grant
    for (int g = 1; g <= a.GrantCount(); ++g) {
        const Transaction& grant = a.Transactions[static_cast<std::size_t>(a.GrantIndex(g, 1))];
        if (grant.GrantDate > date || grant.FinalExerciseDate < date) continue;
        int n = 0;
        for (std::int16_t s = grant.NextInGrant; s > 0;
             s = a.Transactions[static_cast<std::size_t>(s)].NextInGrant)
            ++n;
        byCount.push_back({n, g});
    }
    std::sort(byCount.rbegin(), byCount.rend());
    for (const auto& [n, g] : byCount)
        if (!needExercisable || ExercisableShares(a, g, g, date) >= 1) return g;
    Fail("no grant is live on the chosen date");
}

SyncCounts CountSyncs(BenchAccount& acct, bool open) {
    FaultyFileSystem counting(acct.disk);
    std::unique_ptr<Session> s = NewSession(acct);
    if (!open) {
        if (!ReadAccount(*s, acct.path)) Fail("cannot open " + acct.path);
    }
    s->SetFileSystem(counting);
    const bool ok = open ? ReadAccount(*s, acct.path) : WriteAccount(*s, acct.savePath);
    if (!ok) Fail("cannot " + std::string(open ? "open " : "save ") + acct.path);
    SyncCounts c{counting.Calls(IoOp::SyncFile), counting.Calls(IoOp::SyncDir)};
    s->SetFileSystem(acct.disk);
    DiscardWorkFile(*s);
    CheckQuiet(acct, "counting syncs");
    return c;
}

void Prepare(BenchAccount& acct, const la::AccountShape& shape, const std::string& folder) {
    acct.name = shape.name;
    acct.folder = folder;
    acct.path = folder + "/" + shape.name + ".kvt";
    acct.savePath = folder + "/" + shape.name + "-saved.kvt";
    acct.today = la::BenchmarkToday(shape);

    // Built through the core's own operations, as a person would enter it.
    const auto start = Clock::now();
    const la::AccountPlan plan = la::PlanAccount(shape);
    {
        std::unique_ptr<Session> s = NewSession(acct);
        if (!la::BuildThroughCore(*s, plan) || !WriteAccount(*s, acct.path))
            Fail("cannot build the " + shape.name + " account");
        DiscardWorkFile(*s);
    }
    CheckQuiet(acct, "building");
    std::printf("%s account: %d in-memory records and %d recorded prices, built through the "
                "core and saved in %.2f s\n",
                shape.name.c_str(), shape.InMemoryRecords(), shape.recordedPrices,
                SecondsSince(start));

    acct.openSyncs = CountSyncs(acct, true);
    acct.saveSyncs = CountSyncs(acct, false);

    acct.session = NewSession(acct);
    if (!ReadAccount(*acct.session, acct.path)) Fail("cannot open " + acct.path);
    CheckQuiet(acct, "opening");
    Account& a = acct.session->account;

    acct.refreshGrant = BusiestGrantAt(a, acct.session->selection.Date, false);

    // The middle of the account's dates, and a grant exercisable there.
    const DateSerial first = a.Transactions[static_cast<std::size_t>(a.FirstTrans)].TransDate;
    const DateSerial last = a.Transactions[static_cast<std::size_t>(a.LastTrans)].TransDate;
    const DateSerial middle = std::floor((first + last) / 2);
    acct.middleGrant = BusiestGrantAt(a, middle, true);

    acct.newExercise = Transaction{};
    acct.newExercise.Kind = TransKind::Exercise;
    acct.newExercise.GrantNo = static_cast<std::int16_t>(acct.middleGrant);
    acct.newExercise.TransDate = middle;
    acct.newExercise.NumExercised = 1;
    acct.newExercise.MarketPrice = Currency::FromWhole(30);
    acct.newExercise.FairMarketValue = Currency::FromWhole(30);

    // The middle grant's exercise nearest to the middle date.
    const Transaction& grant =
        a.Transactions[static_cast<std::size_t>(a.GrantIndex(acct.middleGrant, 1))];
    double best = 1e300;
    for (std::int16_t s = grant.NextInGrant; s > 0;
         s = a.Transactions[static_cast<std::size_t>(s)].NextInGrant) {
        const Transaction& x = a.Transactions[static_cast<std::size_t>(s)];
        if (std::fabs(x.TransDate - middle) < best) {
            best = std::fabs(x.TransDate - middle);
            acct.existingSlot = s;
        }
    }
    if (acct.existingSlot == 0) Fail("the middle grant has no exercise");
    acct.existingFields = a.Transactions[static_cast<std::size_t>(acct.existingSlot)];
}

// ---- The operations ----------------------------------------------------------------------

// Each runs its operation once and returns the seconds of the part measured;
// the steps that only put the account back are not measured. A failure ends
// the program: it is a fault of the setup, and no ratio could be trusted.

template <class Work>
double Timed(Work work) {
    const auto start = Clock::now();
    work();
    return SecondsSince(start);
}

// Before each run that writes, unmeasured: what earlier runs left for the
// disk is written out, so that no run's syncs wait for another's data.
void SettleDisk(const BenchAccount& acct) {
    const int fd = ::open(acct.folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::syncfs(fd) != 0) Fail("cannot sync the file system of " + acct.folder);
    ::close(fd);
}

double Open(BenchAccount& acct) {
    std::unique_ptr<Session> s = NewSession(acct);
    bool ok = false;
    SettleDisk(acct);
    const double t = Timed([&] { ok = ReadAccount(*s, acct.path); });
    if (!ok) Fail("ReadAccount failed");
    DiscardWorkFile(*s);
    return t;
}

double Save(BenchAccount& acct) {
    bool ok = false;
    SettleDisk(acct);
    const double t = Timed([&] { ok = WriteAccount(*acct.session, acct.savePath); });
    if (!ok) Fail("WriteAccount failed");
    return t;
}

double CopyForOpen(BenchAccount& acct) {
    SettleDisk(acct);
    return Timed([&] { CopyBaseline(acct.path, acct.folder, acct.openSyncs, acct.disk); });
}

double CopyForSave(BenchAccount& acct) {
    SettleDisk(acct);
    return Timed([&] { CopyBaseline(acct.path, acct.folder, acct.saveSyncs, acct.disk); });
}

double Pass(BenchAccount& acct) {
    return Timed([&] { benchmark::DoNotOptimize(PassBaseline(acct.session->account)); });
}

// The main window after a price is typed and Enter pressed: the grant line
// and the returns of the selected grant, or of all grants.
double Refresh(BenchAccount& acct, bool allGrants) {
    Account& a = acct.session->account;
    Selection& selected = acct.session->selection;
    selected.Grant = static_cast<std::int16_t>(allGrants ? -1 : acct.refreshGrant);
    if (!allGrants) a.CurrentGrant = static_cast<std::int16_t>(acct.refreshGrant);
    PriceBoxState box;
    box.PriceTyped = true;
    bool ok = false;
    const double t = Timed([&] { ok = PriceBoxEnter(*acct.session, box, "25", acct.figures); });
    if (!ok) Fail("the refresh failed");
    benchmark::DoNotOptimize(acct.figures.NetReturn.data());
    selected.Grant = -1;
    return t;
}
double RefreshAll(BenchAccount& acct) { return Refresh(acct, true); }
double RefreshOne(BenchAccount& acct) { return Refresh(acct, false); }

// A full account (the large one uses every slot) takes a record only once
// one has gone, so the exercise near the middle makes room while adding is
// measured, and comes back afterwards.
bool IsFull(const Account& a) { return a.FreeTrans == 0 && a.SlotsAllocated >= kMaxSlots; }

void MakeRoom(BenchAccount& acct) {
    acct.madeRoom = IsFull(acct.session->account);
    if (acct.madeRoom && !DeleteTransaction(*acct.session, acct.existingSlot)) Fail("no room for the exercise");
}

void GiveBackRoom(BenchAccount& acct) {
    if (!acct.madeRoom) return;
    Transaction again;
    static_cast<TransactionFields&>(again) = acct.existingFields;
    acct.existingSlot = AddTransaction(*acct.session, again);
    if (acct.existingSlot == 0) Fail("cannot put the exercise back");
    acct.madeRoom = false;
}

// Adding an exercise in the middle of the account: every in-memory and
// work-file step, then the re-check's vesting figure for its grant. Deleting
// it again is not measured.
double AddOne(BenchAccount& acct) {
    Session& s = *acct.session;
    std::int16_t slot = 0;
    const double t = Timed([&] {
        slot = AddTransaction(s, acct.newExercise);
        benchmark::DoNotOptimize(
            ExercisableShares(s.account, acct.middleGrant, acct.middleGrant, acct.newExercise.TransDate));
    });
    if (slot == 0 || !DeleteTransaction(s, slot)) Fail("adding or deleting the exercise failed");
    return t;
}

// Moving an exercise near the middle one day later and back, in turns, with
// the re-check's vesting figure.
double ModifyOne(BenchAccount& acct) {
    Session& s = *acct.session;
    acct.movedLater = !acct.movedLater;
    TransactionFields f = acct.existingFields;
    f.TransDate += acct.movedLater ? 1 : 0;
    bool ok = false;
    const double t = Timed([&] {
        ok = ModifyTransaction(s, acct.existingSlot, f);
        benchmark::DoNotOptimize(ExercisableShares(s.account, acct.middleGrant, acct.middleGrant, f.TransDate));
    });
    if (!ok) Fail("ModifyTransaction failed");
    return t;
}

void MoveBack(BenchAccount& acct) {
    if (!acct.movedLater) return;
    acct.movedLater = false;
    if (!ModifyTransaction(*acct.session, acct.existingSlot, acct.existingFields))
        Fail("cannot move the exercise back");
}

// Deleting an exercise near the middle, with the re-check's vesting figure.
// Adding it back is not measured.
double DeleteOne(BenchAccount& acct) {
    Session& s = *acct.session;
    bool ok = false;
    const double t = Timed([&] {
        ok = DeleteTransaction(s, acct.existingSlot);
        benchmark::DoNotOptimize(
            ExercisableShares(s.account, acct.middleGrant, acct.middleGrant, acct.existingFields.TransDate));
    });
    Transaction again;
    static_cast<TransactionFields&>(again) = acct.existingFields;
    const std::int16_t slot = ok ? AddTransaction(s, again) : 0;
    if (slot == 0) Fail("deleting or adding back the exercise failed");
    acct.existingSlot = slot;
    return t;
}

double Summary(BenchAccount& acct) {
    return Timed([&] {
        SummaryWindowState summary;
        OpenSummary(acct.session->account, summary);
        benchmark::DoNotOptimize(summary.SummaryTotals.SumNet);
    });
}

// The export as a text, complete but not written to its file.
double ExportTextOp(BenchAccount& acct) {
    std::optional<std::string> text;
    const double t = Timed([&] { text = ExportText(*acct.session); });
    if (!text) Fail("the export failed");
    benchmark::DoNotOptimize(text->data());
    return t;
}

// The export with its own writing excepted: the work file's chain read as
// the export reads it, the rates in force kept along the walk, and each
// exercise's split-adjusted option price and returns figures, through the
// same calls ExportText makes; only composing the lines is left out.
double ExportData(BenchAccount& acct) {
    Session& s = *acct.session;
    Account& a = s.account;
    bool ok = false;
    const double t = Timed([&] {
        RatesRecord rates = SelectRatesAt(a, s.selection.Date).Rates;
        ok = ForEachChainRecord(s, [&](std::int32_t, const TransactionFields& r) {
            if (r.Kind == TransKind::Tax) {
                CopyTaxRates(rates, r);
            } else if (r.Kind == TransKind::Broker) {
                CopyBrokerRates(rates, r);
            } else if (r.Kind == TransKind::Exercise) {
                // The exercise's price cell, then its returns block.
                const Currency price = ExerciseOptionPrice(a, r);
                benchmark::DoNotOptimize(price);
                benchmark::DoNotOptimize(ComputeExerciseFigures(r, price, rates).NetReturn);
            }
        });
    });
    if (!ok) Fail("reading the work file failed");
    return t;
}

double Graph(BenchAccount& acct) {
    std::optional<GraphData> data;
    const double t = Timed([&] { data = BuildGraphData(*acct.session, 600.0); });
    if (!data) Fail("the graph's data failed");
    benchmark::DoNotOptimize(data->points.data());
    return t;
}

// ---- Paired measurement -------------------------------------------------------------------

// An operation against its baseline, measured in turns (operation, baseline,
// operation, baseline, ...), each turn a batch of runs long enough that the
// clock and a single stall do not count. A slow spell of the machine then
// slows both sides of the ratios measured in it, and the median of the
// pairwise ratios is what the operation costs in baselines.
using Run = double (*)(BenchAccount&);
using Step = void (*)(BenchAccount&);

struct Operation {
    const char* name;
    Run run;
    const char* baseline;
    Run runBaseline;
    double limit;  // the target for the large account; 0: none
    Step before = nullptr;  // puts the account in the state the operation needs
    Step after = nullptr;   // and back
    int pairs = 41;         // pairs counted after the warm-up pair
};

// The disk's own pace moves from one run to the next (another program's
// writing, the kernel's flushing): the operations that wait on it take more
// pairs, so that their median settles.
constexpr int kDiskPairs = 81;

const Operation kOperations[] = {
    {"open", Open, "copy_open", CopyForOpen, 3, nullptr, nullptr, kDiskPairs},
    {"save", Save, "copy_save", CopyForSave, 3, nullptr, nullptr, kDiskPairs},
    {"refresh_all", RefreshAll, "pass", Pass, 50},
    {"refresh_one", RefreshOne, "pass", Pass, 5},
    {"add", AddOne, "pass", Pass, 20, MakeRoom, GiveBackRoom},
    {"modify", ModifyOne, "pass", Pass, 20, nullptr, MoveBack},
    {"delete", DeleteOne, "pass", Pass, 20},
    {"summary", Summary, "pass", Pass, 10},
    {"export", ExportData, "pass", Pass, 10},
    {"export_text", ExportTextOp, "pass", Pass, 0},
    {"graph", Graph, "pass", Pass, 20},
};

constexpr double kMinTurnSeconds = 0.020;

// Runs per turn: enough for kMinTurnSeconds, judged by the quicker of two
// runs (the first also warms the caches).
int RunsPerTurn(Run run, BenchAccount& acct) {
    const double once = std::min(run(acct), run(acct));
    if (!(once > 0)) return 1000;
    return static_cast<int>(std::clamp(std::ceil(kMinTurnSeconds / once), 1.0, 100000.0));
}

// The mean seconds of one run over a turn of n runs, and of its syncs.
struct TurnTime {
    double seconds = 0;
    double syncSeconds = 0;
};
TurnTime Turn(Run run, BenchAccount& acct, int n) {
    double total = 0;
    (void)acct.disk.Take();
    for (int k = 0; k < n; ++k) total += run(acct);
    return {total / n, acct.disk.Take() / n};
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the pairs of one operation on one account gave.
struct PairedResult {
    double medianTime = 0;      // seconds of one run of the operation
    double medianBaseline = 0;  // seconds of one run of the baseline
    double ratio = 0;           // the median of the pairwise ratios
    double medianSyncs = 0;     // seconds the syncs of one run waited, each side
    double medianBaselineSyncs = 0;
};

struct PairSamples {
    std::vector<double> times, baselines, ratios, syncs, baselineSyncs;

    PairedResult Result() const {
        return {Median(times), Median(baselines), Median(ratios), Median(syncs), Median(baselineSyncs)};
    }
};

// Keyed by "account/operation".
std::map<std::string, PairSamples> gSamples;

// One iteration is one pair; Google Benchmark's time is the operation's.
void Paired(benchmark::State& state, BenchAccount* acct, const Operation* op) {
    if (op->before) op->before(*acct);
    const int n = RunsPerTurn(op->run, *acct);
    const int nb = RunsPerTurn(op->runBaseline, *acct);
    PairSamples& samples = gSamples[acct->name + "/" + op->name];
    // The warm-up pair.
    (void)Turn(op->run, *acct, n);
    (void)Turn(op->runBaseline, *acct, nb);
    int pair = 0;
    for (auto _ : state) {
        TurnTime t;
        TurnTime b;
        if (pair++ % 2 == 0) {
            t = Turn(op->run, *acct, n);
            b = Turn(op->runBaseline, *acct, nb);
        } else {
            b = Turn(op->runBaseline, *acct, nb);
            t = Turn(op->run, *acct, n);
        }
        samples.times.push_back(t.seconds);
        samples.baselines.push_back(b.seconds);
        samples.syncs.push_back(t.syncSeconds);
        samples.baselineSyncs.push_back(b.syncSeconds);
        samples.ratios.push_back(b.seconds > 0 ? t.seconds / b.seconds : 0);
        state.SetIterationTime(t.seconds);
    }
    if (op->after) op->after(*acct);
    const PairedResult r = samples.Result();
    state.counters["baseline_us"] = r.medianBaseline * 1e6;
    state.counters["ratio"] = r.ratio;
    state.counters["runs_per_turn"] = n;
}

// Two decimals, three below 1, so that a small ratio keeps its digits.
std::string RatioText(double ratio) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, ratio < 1 ? "%.3f" : "%.2f", ratio);
    return buffer;
}

std::string TimeText(double seconds) {
    char buffer[32];
    if (seconds >= 1) std::snprintf(buffer, sizeof buffer, "%.3f s", seconds);
    else if (seconds >= 1e-3) std::snprintf(buffer, sizeof buffer, "%.3f ms", seconds * 1e3);
    else std::snprintf(buffer, sizeof buffer, "%.3f us", seconds * 1e6);
    return buffer;
}

// ---- Peak memory -----------------------------------------------------------------------

// The peak resident size of this process so far.
long PeakKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs in a process of its own: opens the large account and runs every
// operation once, printing the peak resident size after each step and at
// the end ("peak KIB").
int MemoryProbe(const std::string& path, const std::string& folder, DateSerial today) {
    RecordingPrompt prompt;
    Session s(prompt);
    s.SetToday(today);
    s.work.WorkFileDir = folder;
    auto step = [](const char* what) { std::printf("  peak after %-8s %8ld KiB\n", what, PeakKiB()); };
    step("start");
    if (!ReadAccount(s, path)) return 1;
    step("open");
    Account& a = s.account;
    MainFigures figures;
    PriceBoxState box;
    box.PriceTyped = true;
    (void)PriceBoxEnter(s, box, "25", figures);
    s.selection.Grant = 1;
    a.CurrentGrant = 1;
    box.PriceTyped = true;
    (void)PriceBoxEnter(s, box, "25", figures);
    step("refresh");
    // A full account takes a record only once one has gone.
    const std::int16_t first = a.GrantIndex(1, 1);
    const std::int16_t old = a.Transactions[static_cast<std::size_t>(first)].NextInGrant;
    Transaction x;
    static_cast<TransactionFields&>(x) = a.Transactions[static_cast<std::size_t>(old)];
    (void)DeleteTransaction(s, old);
    const std::int16_t slot = AddTransaction(s, x);
    x.TransDate += 1;
    if (slot) (void)ModifyTransaction(s, slot, x);
    (void)ExercisableShares(a, 1, 1, x.TransDate);
    step("records");
    SummaryWindowState summary;
    OpenSummary(a, summary);
    step("summary");
    (void)ExportText(s);
    step("export");
    (void)BuildGraphData(s, 600.0);
    step("graph");
    (void)WriteAccount(s, folder + "/probe-saved.kvt");
    step("save");
    DiscardWorkFile(s);
    for (const std::string& text : prompt.shown) std::printf("  message: %s\n", text.c_str());
    std::printf("peak %ld\n", PeakKiB());
    return prompt.shown.empty() ? 0 : 1;
}

// The probe's peak in MiB; its lines on the way are printed.
std::optional<double> ProbeMemoryMiB(const std::string& self, const std::string& path,
                                     const std::string& folder) {
    const std::string command = "'" + self + "' --vestora_memory_probe='" + path +
                                "' --vestora_dir='" + folder + "' 2>&1";
    std::fflush(stdout);
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    long kib = -1;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        if (std::sscanf(line, "peak %ld", &kib) != 1) std::fputs(line, stdout);
    }
    const int status = ::pclose(p);
    if (kib < 0 || status != 0) return std::nullopt;
    return kib / 1024.0;
}

double OwnPeakMiB() { return PeakKiB() / 1024.0; }

std::string FlagValue(int& argc, char** argv, const char* flag) {
    const std::size_t n = std::strlen(flag);
    std::string value;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, n) == 0 && argv[i][n] == '=') value = argv[i] + n + 1;
        else argv[out++] = argv[i];
    }
    argc = out;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = FlagValue(argc, argv, "--vestora_dir");
    const std::string probe = FlagValue(argc, argv, "--vestora_memory_probe");
    if (!probe.empty()) return MemoryProbe(probe, folder, la::BenchmarkToday(la::LargeShape()));

    bool ownFolder = false;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vestora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail("cannot make a folder for the accounts");
        folder = pattern;
        ownFolder = true;
    }

    int count = argc;
    benchmark::Initialize(&count, argv);
    if (benchmark::ReportUnrecognizedArguments(count, argv)) return 1;

    static BenchAccount medium, large;
    Prepare(medium, la::MediumShape(), folder);
    Prepare(large, la::LargeShape(), folder);

    for (BenchAccount* acct : {&medium, &large}) {
        for (const Operation& op : kOperations) {
            auto* b = benchmark::RegisterBenchmark((acct->name + "/" + op.name).c_str(), Paired, acct, &op);
            b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(op.pairs);
        }
    }

    benchmark::ConsoleReporter reporter(::isatty(1) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                    : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (BenchAccount* acct : {&medium, &large}) CheckQuiet(*acct, "the measurements");

    std::printf("\nSyncs to the disk: opening %d file(s) and %d folder(s), saving %d file(s) and "
                "%d folder(s); the copy baselines make as many.\n",
                large.openSyncs.files, large.openSyncs.folders, large.saveSyncs.files,
                large.saveSyncs.folders);
    std::printf("\nEach operation and its baseline measured in turns, %d pairs of turns (%d for opening and saving) "
                "of at least %.0f ms, in both orders,\nthe disk settled before each run that writes; the medians of one "
                "run of each, of the time their syncs waited, and the median of the pairwise ratios:\n",
                Operation{}.pairs, kDiskPairs, kMinTurnSeconds * 1e3);
    std::printf("\n%-12s %-7s %14s  %-10s %14s %10s   %s\n", "operation", "account", "median",
                "baseline", "baseline med.", "ratio", "syncs waited (operation / baseline)");
    std::map<std::string, double> ratios;
    for (BenchAccount* acct : {&medium, &large}) {
        for (const Operation& op : kOperations) {
            const auto it = gSamples.find(acct->name + "/" + op.name);
            if (it == gSamples.end() || it->second.ratios.empty()) continue;
            const PairedResult r = it->second.Result();
            if (acct == &large) ratios[op.name] = r.ratio;
            std::printf("%-12s %-7s %14s  %-10s %14s %10s   %s / %s\n", op.name, acct->name.c_str(),
                        TimeText(r.medianTime).c_str(), op.baseline, TimeText(r.medianBaseline).c_str(),
                        RatioText(r.ratio).c_str(), TimeText(r.medianSyncs).c_str(),
                        TimeText(r.medianBaselineSyncs).c_str());
        }
    }

    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::optional<double> peak;
    if (n > 0) {
        self[n] = '\0';
        std::printf("\nThe memory probe, a process of its own, on the large account:\n");
        peak = ProbeMemoryMiB(self, large.path, folder);
    }
    if (peak)
        std::printf("peak memory (ru_maxrss) opening the large account and running every "
                    "operation once: %.1f MiB, limit 64 MiB\n",
                    *peak);
    else
        std::printf("the memory probe could not be run\n");
    std::printf("peak memory of this whole run (both accounts, built here): %.1f MiB\n",
                OwnPeakMiB());

    std::printf("\n");
    for (const Operation& op : kOperations) {
        if (!ratios.count(op.name) || op.limit == 0) continue;
        const double r = ratios[op.name];
        std::printf("target %s ratio %s limit %g %s\n", op.name, RatioText(r).c_str(), op.limit,
                    r <= op.limit ? "ok" : "over");
    }
    const double memoryRatio = peak ? *peak / 64.0 : 0;
    std::printf("target peak_memory ratio %s limit 1 %s\n", RatioText(memoryRatio).c_str(),
                peak && *peak < 64.0 ? "ok" : "over");

    for (BenchAccount* acct : {&medium, &large}) {
        DiscardWorkFile(*acct->session);
        acct->session.reset();
    }
    benchmark::Shutdown();
    if (ownFolder) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
