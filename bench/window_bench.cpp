// vestora_window_bench: the desktop program's speed, on the offscreen
// platform.
//
//   window_start    from the start of a process to OptMain shown (painted)
//                   with the sample account, against a Qt window with one
//                   line of text started in the same way; limit 1.3 times
//   file_open       File > Open of the large account in the main window,
//                   from the name accepted in the file dialog to the figures
//                   painted, against the core's opening of the same file with
//                   its backup copy; limit 3 times
//   price_enter     Enter in the price box to the figures painted, with the
//                   large account; limit one 60 Hz frame (16 ms)
//   dialog_*        each of the four small dialogs from the click to shown
//                   (painted), with the large account; limit 16 ms
//
// Each start runs as a child process (this program with --child-bare or
// --child-main), which prints the moment it painted on the system-wide
// monotonic clock; medians of several runs are compared. Ends with one line
// per target, "target NAME ratio R limit L ok" (or "over"), as
// vestora_bench does; a dialog that does not open yet gets a note instead.
//
// Built with the project, never run by the tests:
//   cmake --build build --target vestora_window_bench && ./build/bench/vestora_window_bench
#include "large_account.h"

#include "storage/account_io.h"
#include "prompt.h"
#include "session.h"
#include "session_files.h"

#include "widgets/run_modal.h"
#include "app/startup.h"
#include "windows/date_find.h"
#include "windows/grants_included.h"
#include "windows/opt_main.h"
#include "windows/select_date.h"
#include "windows/set_growth.h"

#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace vestora;
using Clock = std::chrono::steady_clock;
namespace la = vestora::large_account;

// Enough starts for the medians to settle on a shared machine, where one
// start in several waits on another process.
constexpr int kStarts = 31;
constexpr int kRepetitions = 25;
constexpr int kOpens = 9;
constexpr double kFrameSeconds = 0.016;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Nobody answers: a message during a measurement is reported at the end.
class RecordingPrompt : public Prompt {
public:
    Answer Show(const std::string& text, int, const std::string&) override {
        shown.push_back(text);
        return Answer::Cancel;
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
    std::vector<std::string> shown;
};

class NoSettings : public SettingsStore {
public:
    std::optional<std::string> ReadText(const std::string&) override { return std::nullopt; }
    void WriteText(const std::string&, const std::string&) override {}
};

// Prints the moment the watched window first painted, then closes it.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString name) : name_(std::move(name)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (done_ || event->type() != QEvent::Paint || !w || !w->isWindow() ||
            (!name_.isEmpty() && w->objectName() != name_))
            return false;
        done_ = true;
        // After this paint has finished: the window is on the screen.
        QTimer::singleShot(0, w, [w] {
            const auto* count = w->findChild<QLabel*>(QStringLiteral("NumExercisable"));
            std::printf("%lld %d\n", NowNs(), count && !count->text().isEmpty() ? 1 : 0);
            std::fflush(stdout);
            w->close();
        });
        return false;
    }

private:
    QString name_;
    bool done_ = false;
};

// A bare window; withText: one line of text in it, so that the fonts are
// loaded as for any window that shows a word.
int ChildBare(int argc, char** argv, bool withText) {
    QApplication app(argc, argv);
    FirstPaint watch({});
    app.installEventFilter(&watch);
    QWidget window;
    window.resize(550, 340);
    if (withText) new QLabel(QStringLiteral("Vestora"), &window);
    window.show();
    return app.exec();
}

// The settings file was written by the parent, before the clock started
// (the first-use pages seen, so that nothing waits for the person).
int ChildMain(int argc, char** argv, const std::string& file, const QString& settingsPath) {
    QApplication app(argc, argv);
    FirstPaint watch(QStringLiteral("OptMain"));
    app.installEventFilter(&watch);
    app::IniSettings settings(settingsPath);
    return app::StartProgram(app, "-m " + file, settings);
}

// A direct start's settings: the first-use pages seen.
bool WriteStartSettings(const QString& path) {
    app::IniSettings settings(path);
    WriteProfileInt(settings, kKeyFirstUse, 1);
    return QFile::exists(path);
}

struct ChildRun {
    double seconds = 0;
    bool accountShown = false;
    bool ok = false;
};

// Starts this program with args in a folder of its own (its temporary
// directory, its settings) and reads the moment it printed.
ChildRun RunChild(const std::string& self, std::vector<std::string> args, const QString& folder) {
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), self);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "TMPDIR=" + folder.toStdString(),
                                    "XDG_CONFIG_HOME=" + folder.toStdString(),
                                    "XDG_RUNTIME_DIR=" + folder.toStdString() + "/runtime"};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 ||
            entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const long long start = NowNs();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    long long shown = 0;
    int account = 0;
    if (std::sscanf(out.c_str(), "%lld %d", &shown, &account) == 2 && shown > start) {
        run.seconds = static_cast<double>(shown - start) / 1e9;
        run.accountShown = account == 1;
        run.ok = true;
    }
    return run;
}

void Target(const char* name, double ratio, double limit) {
    std::printf("target %s ratio %.2f limit %g %s\n", name, ratio, limit, ratio <= limit ? "ok" : "over");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--child-bare") return ChildBare(1, argv, false);
    if (mode == "--child-text") return ChildBare(1, argv, true);
    if (mode == "--child-main" && argc > 3) return ChildMain(1, argv, argv[2], QString::fromLocal8Bit(argv[3]));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "vestora_window_bench: no temporary folder\n");
        return 1;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string sample = (app::ProgramDataDir() + QStringLiteral("/SAMPLDAT.KVT")).toStdString();

    // ---- Start of the process to the window shown --------------------------------
    std::vector<double> bare, withText, withSample;
    bool sampleShown = true;
    for (int i = 0; i < kStarts; ++i) {
        const QString runDir = folder.filePath(QStringLiteral("run%1").arg(i));
        QDir().mkpath(runDir + QStringLiteral("/runtime"));
        QFile::setPermissions(runDir + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString ini = runDir + QStringLiteral("/VESTORA.INI");
        if (!WriteStartSettings(ini)) {
            std::fprintf(stderr, "vestora_window_bench: cannot write %s\n", ini.toLocal8Bit().constData());
            return 1;
        }
        // By turns the main window starts before and after the others, so
        // that neither side always follows the same process.
        ChildRun b, t, m;
        if (i % 2 == 1) m = RunChild(self, {"--child-main", sample, ini.toStdString()}, runDir);
        b = RunChild(self, {"--child-bare"}, runDir);
        t = RunChild(self, {"--child-text"}, runDir);
        if (i % 2 == 0) m = RunChild(self, {"--child-main", sample, ini.toStdString()}, runDir);
        if (!b.ok || !t.ok || !m.ok) {
            std::fprintf(stderr, "vestora_window_bench: a child start failed\n");
            return 1;
        }
        bare.push_back(b.seconds);
        withText.push_back(t.seconds);
        withSample.push_back(m.seconds);
        sampleShown = sampleShown && m.accountShown;
    }
    const double bareMedian = Median(bare), textMedian = Median(withText), mainMedian = Median(withSample);
    std::printf("start to window shown (median of %d): bare Qt window %.1f ms, the same with one line "
                "of text %.1f ms, OptMain with the sample %.1f ms (%.2f times the window with text)\n",
                kStarts, bareMedian * 1e3, textMedian * 1e3, mainMedian * 1e3,
                textMedian > 0 ? mainMedian / textMedian : 0);
    if (!sampleShown)
        std::printf("note: the sample account's figures were not shown at the first paint (the Open command "
                    "did not open it): the start was measured without an account\n");

    // ---- The large account in the window ----------------------------------------------
    const la::AccountPlan plan = la::PlanAccount(la::LargeShape());
    const std::string largePath = folder.filePath(QStringLiteral("LARGE.KVT")).toStdString();
    if (!la::WriteBytes(largePath, la::AccountImage(plan))) return 1;
    RecordingPrompt prompt;
    Session session(prompt);
    session.work.WorkFileDir = folder.path().toStdString();
    session.SetToday(la::BenchmarkToday(plan.shape));
    session.selection.Date = session.startup.Today;
    if (!ReadAccount(session, largePath)) {
        std::fprintf(stderr, "vestora_window_bench: the large account did not open\n");
        return 1;
    }
    NoSettings settings;
    app::MainCommands commands(session);
    std::optional<windows::OptMain> window(std::in_place, session, settings, commands);
    window->EnableAccountCommands();
    window->ShowStatus(2);
    window->show();
    QApplication::processEvents();

    // ---- File > Open of the large account, against the core's opening -----------------
    // The dialog accepts the name at once; the clock runs from there to the
    // figures painted. The core's opening makes the same backup copy.
    std::vector<double> windowOpen, coreOpen;
    Clock::time_point accepted;
    widgets::SetModalRunner([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) return static_cast<int>(QDialog::Rejected);
        files->selectFile(QString::fromStdString(largePath));
        accepted = Clock::now();
        return static_cast<int>(QDialog::Accepted);
    });
    auto* fileOpen = window->findChild<QAction*>(QStringLiteral("FileOpen"));
    for (int i = 0; i < kOpens; ++i) {
        const std::size_t before = prompt.shown.size();
        fileOpen->trigger();
        window->repaint();
        windowOpen.push_back(std::chrono::duration<double>(Clock::now() - accepted).count());
        if (prompt.shown.size() != before) break;
        RecordingPrompt quiet;
        Session core(quiet);
        core.work.WorkFileDir = folder.path().toStdString();
        core.SetToday(session.startup.Today);
        const auto start = Clock::now();
        const bool opened = ReadAccount(core, largePath);
        coreOpen.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        DiscardWorkFile(core);
        if (!opened || !quiet.shown.empty()) break;
    }
    widgets::SetModalRunner(nullptr);
    const bool opensShown = windowOpen.size() == static_cast<std::size_t>(kOpens) &&
                            coreOpen.size() == static_cast<std::size_t>(kOpens) &&
                            !window->findChild<QLabel*>(QStringLiteral("NumExercisable"))->text().isEmpty();
    const double windowOpenMedian = Median(windowOpen), coreOpenMedian = Median(coreOpen);
    std::printf("File > Open of the large account, name accepted to figures painted (median of %d): %.1f ms; "
                "the core's opening with its backup: %.1f ms\n",
                kOpens, windowOpenMedian * 1e3, coreOpenMedian * 1e3);

    auto* price = window->findChild<QLineEdit*>(QStringLiteral("CurrPrice"));
    std::vector<double> enter;
    for (int i = 0; i < kRepetitions; ++i) {
        price->setFocus();
        price->setText(QString::number(20 + i) + QStringLiteral(".5"));
        QApplication::processEvents();
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(price, &press);
        window->repaint();
        enter.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double enterMedian = Median(enter);
    std::printf("Enter in the price box to the figures painted, large account (median of %d): %.2f ms\n",
                kRepetitions, enterMedian * 1e3);

    // ---- The four dialogs: from the click to shown --------------------------------------
    Clock::time_point clicked;
    std::vector<double> shownAfter;
    widgets::SetModalRunner([&](QDialog& dialog) {
        dialog.show();
        dialog.repaint();
        shownAfter.push_back(std::chrono::duration<double>(Clock::now() - clicked).count());
        dialog.reject();
        return static_cast<int>(QDialog::Rejected);
    });
    struct Dialog {
        const char* name;
        const char* button;  // nullptr: opened by Modify and Delete, called directly
        bool (*show)(Session&, QWidget*);
    };
    const Dialog dialogs[] = {{"dialog_select_date", "ButtonSetDate", windows::ShowSelectDate},
                              {"dialog_set_growth", "ButtonSetGrow", windows::ShowSetGrowth},
                              {"dialog_grants_included", "ButtonOptIncl", windows::ShowGrantsIncluded},
                              {"dialog_date_find", nullptr, windows::ShowDateFind}};
    std::map<std::string, std::optional<double>> dialogMedians;
    for (const Dialog& d : dialogs) {
        shownAfter.clear();
        for (int i = 0; i < kRepetitions; ++i) {
            clicked = Clock::now();
            if (d.button) window->findChild<QPushButton*>(QString::fromLatin1(d.button))->click();
            else d.show(session, &*window);
            QApplication::processEvents();
        }
        if (shownAfter.empty()) {
            dialogMedians[d.name] = std::nullopt;
            std::printf("%s: not measured, the dialog does not open yet\n", d.name);
        } else {
            dialogMedians[d.name] = Median(shownAfter);
            std::printf("%s: click to shown (median of %zu): %.2f ms\n", d.name, shownAfter.size(),
                        *dialogMedians[d.name] * 1e3);
        }
    }
    widgets::SetModalRunner(nullptr);

    window.reset();
    if (!prompt.shown.empty())
        std::printf("messages shown during the measurements: %zu (first: %s)\n", prompt.shown.size(),
                    prompt.shown.front().c_str());

    std::printf("\n");
    Target("window_start", textMedian > 0 ? mainMedian / textMedian : 0, 1.3);
    if (opensShown) Target("file_open", coreOpenMedian > 0 ? windowOpenMedian / coreOpenMedian : 0, 3);
    else std::printf("target file_open ratio 0 limit 3 over (the large account was not opened and shown)\n");
    Target("price_enter", enterMedian / kFrameSeconds, 1);
    for (const Dialog& d : dialogs) {
        if (dialogMedians[d.name]) Target(d.name, *dialogMedians[d.name] / kFrameSeconds, 1);
        else std::printf("note %s not measured: the dialog does not open yet\n", d.name);
    }
    return 0;
}
