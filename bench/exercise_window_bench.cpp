// vestora_exercise_bench: the exercise window on the large account (accepting
// a number to exercise, and F10, up to the figures shown) against one 60 Hz
// frame, and the re-check walk over 1,000 later exercises of one grant with
// Automod taking each, against 5 seconds. Prints what it measured.
//   cmake --build build --target vestora_exercise_bench
//   QT_QPA_PLATFORM=offscreen ./build/bench/vestora_exercise_bench
#include "app/exercise_commands.h"
#include "large_account.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "session.h"
#include "session_files.h"
#include "windows/current_state.h"
#include "windows/opt_exercise.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vestora;
namespace la = vestora::large_account;
using Clock = std::chrono::steady_clock;

// Every question answered Yes (Automod's), every message noted.
class YesPrompt : public Prompt {
public:
    // Only a text that starts with the Automod question is left out of shown: rfind with position
    // 0 tests the start alone. The answer is Yes either way, so no message can hold up a timed
    // step.
    Answer Show(const std::string& text, int, const std::string&) override {
        if (text.rfind("Do you want this transaction automatically modified", 0) != 0) shown.push_back(text);
        return Answer::Yes;
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
    // Kept until the timing is over, then printed by main beside the figures.
    std::vector<std::string> shown;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy to sort, and needs at least one value. For an even count it picks the upper
// of the two middle values: with 30 samples, index 15, the sixteenth smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A time equal to the limit still counts as ok. The verdict is only printed, not returned.
void Report(const char* what, double ms, double limit) {
    std::printf("%-58s %10.3f ms  (limit %.0f ms) %s\n", what, ms, limit, ms <= limit ? "ok" : "TOO SLOW");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Declared outside both blocks, so the folder outlives the two sessions that keep their work
    // files in it.
    QTemporaryDir folder;
    constexpr int kRepetitions = 30;

    // ---- The window on the large account ----------------------------------------------
    {
        const la::AccountPlan plan = la::PlanAccount(la::LargeShape());
        const std::string path = folder.filePath(QStringLiteral("LARGE.KVT")).toStdString();
        if (!la::WriteBytes(path, la::AccountImage(plan))) return 1;
        YesPrompt prompt;
        Session session(prompt);
        session.work.WorkFileDir = folder.path().toStdString();
        session.SetToday(la::BenchmarkToday(plan.shape));
        session.selection.Date = session.startup.Today;
        if (!ReadAccount(session, path)) return 1;
        // Declared after the session it refers to, so it is destroyed before it.
        windows::OptExercise window(session);
        window.SetWhatIf(true);
        window.OpenIn(ModeNew);
        window.show();
        // Handles the events left by showing the window now, so that they do not fall into the
        // first timed step.
        QApplication::processEvents();
        auto* list = window.findChild<QListWidget*>(QStringLiteral("GrantSelect"));
        list->setCurrentRow(list->count() - 1);
        QTest::keyClick(list, Qt::Key_Return);
        auto* exercise = window.findChild<QLineEdit*>(QStringLiteral("NumToExer"));
        std::vector<double> accept, calculate;
        for (int i = 0; i < kRepetitions; ++i) {
            // Alternates 0 and 1, so each round enters a different number from the one before.
            // Typing it stays outside the timed span.
            exercise->setText(QString::number(i % 2));
            const auto start = Clock::now();
            QTest::keyClick(exercise, Qt::Key_Return);
            // Inside the timed span, so that pending repaints count towards the time.
            QApplication::processEvents();
            accept.push_back(Ms(Clock::now() - start));
            const auto f10 = Clock::now();
            QTest::keyClick(exercise, Qt::Key_F10);
            QApplication::processEvents();
            calculate.push_back(Ms(Clock::now() - f10));
        }
        Report("accepting a number to exercise (large account, median)", Median(accept), 16);
        Report("F10 to the figures shown (large account, median)", Median(calculate), 16);
        for (const std::string& text : prompt.shown) std::printf("message during the measurement: %s\n", text.c_str());
        DiscardWorkFile(session);
    }

    // ---- The re-check walk ---------------------------------------------------------------
    {
        YesPrompt prompt;
        Session session(prompt);
        session.work.WorkFileDir = folder.path().toStdString();
        if (!NewAccount(session)) return 1;
        Transaction grant;
        grant.Kind = TransKind::Grant;
        grant.Description = "Grant";
        grant.TransDate = grant.GrantDate = DateSerialFromYMD(2000, 1, 1);
        grant.FinalExerciseDate = DateSerialFromYMD(2099, 1, 1);
        // Ample for the exercises below: 1,000 of 100 shares each take 100,000 of the 2,000,000.
        grant.Quantity = 2000000;
        grant.OptionPrice = Currency::FromDouble(1);
        grant.InitialPercent = 1;
        grant.VestingPeriod = 12;
        AddTransaction(session, grant);
        for (int i = 0; i < 1000; ++i) {
            Transaction x;
            x.Kind = TransKind::Exercise;
            x.GrantNo = 1;
            // One exercise a day, from 2002-01-01 to 2004-09-26 (i = 999), all between the grant
            // date and the final exercise date.
            x.TransDate = DateSerialFromYMD(2002, 1, 1) + i;
            x.MarketPrice = x.FairMarketValue = Currency::FromDouble(20);
            x.NumExercised = 100;
            AddTransaction(session, x);
        }
        Transaction split;
        split.Kind = TransKind::Split;
        // Added last but dated before the first exercise, so all 1,000 exercises come later than
        // the split.
        split.TransDate = DateSerialFromYMD(2001, 1, 1);
        split.SplitBefore = 1;
        split.SplitAfter = 2;
        // The split's slot becomes the current transaction, and its kind and date of change are
        // set by hand before the walk starts.
        session.account.CurrentTrans = AddTransaction(session, split);
        session.forms.ChangeKind = 2;
        session.forms.ChangedSplitDate = split.TransDate;
        int stops = 0;
        // Stands in for the person at each stop: counts it and clicks the button. It holds a
        // reference to the local stops, so it must be removed before this block ends.
        app::SetAdjustScript([&stops](windows::OptExercise& window, windows::CurrentState&) {
            ++stops;
            window.findChild<QPushButton*>(QStringLiteral("Button8"))->click();
        });
        // Building the account is left out; only the walk is timed.
        const auto start = Clock::now();
        app::RecheckLater(session, nullptr, ModeNew);
        const double ms = Ms(Clock::now() - start);
        app::SetAdjustScript(nullptr);
        std::printf("re-check stops: %d\n", stops);
        Report("re-check over 1,000 later exercises, Automod taking each", ms, 5000);
        for (const std::string& text : prompt.shown) std::printf("message during the measurement: %s\n", text.c_str());
        DiscardWorkFile(session);
    }
    // Reached even when a figure is over its limit; 1 is returned only when an account cannot be
    // set up.
    return 0;
}
