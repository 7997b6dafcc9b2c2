// vestora_windows_bench_graph: the graph and the summary windows on the large
// account (30,000 exercises, 30,000 recorded prices), offscreen, against one
// 60 Hz frame (16 ms):
//
//   graph_layout_paint  the graph laid out for a 1920 x 1080 window and
//                       painted, once its data is built (the first frame,
//                       and the frame after every change of size)
//   graph_repaint       painted again from the kept drawing (covering and
//                       uncovering the window)
//
// For reference, not targets: building the data, the core's layout alone
// (with a fixed text width), the view's layout with its measuring, and the
// accessible text, which the window makes after its first paint.
//   summary_<choice>    one choice of the summary window recomputed by the
//                       core and the window painted with its new figures
//
// Each is run several times; the median and the slowest run are printed,
// then one line per target, "target NAME ms M limit 16 ok" (or "over").
//
//   cmake --build build --target vestora_windows_bench_graph
//   ./build/bench/vestora_windows_bench_graph [runs]
#include "large_account.h"

#include "widgets/run_modal.h"
#include "reports/graph.h"
#include "session.h"
#include "session_files.h"
#include "storage/account_file.h"
#include "storage/account_io.h"
#include "widgets/graph_view.h"
#include "windows/summary.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vestora;
namespace la = vestora::large_account;

constexpr double kFrameMs = 16.0;

class SilentPrompt : public Prompt {
public:
    Answer Show(const std::string& text, int, const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return Answer::Ok;
    }
    bool AskPassword(const PasswordRequest&, std::string&) override { return false; }
};

struct Timing {
    std::string name;
    double median = 0;
    double slowest = 0;
};

Timing Measure(const std::string& name, int runs, const std::function<void()>& before,
               const std::function<void()>& measured) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        const auto start = std::chrono::steady_clock::now();
        measured();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    Timing t{name, ms[ms.size() / 2], ms.back()};
    std::printf("%-28s median %8.2f ms   slowest %8.2f ms\n", name.c_str(), t.median, t.slowest);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vestora-windows-bench";
    std::filesystem::create_directories(folder);
    const la::AccountPlan plan = la::PlanAccount(la::LargeShape());
    const std::string path = (folder / "large.kvt").string();
    if (!la::WriteBytes(path, la::AccountImage(plan))) return 1;

    SilentPrompt prompt;
    Session session(prompt);
    session.SetToday(la::BenchmarkToday(plan.shape));
    session.work.WorkFileDir = folder.string();
    if (!ReadAccount(session, path)) return 1;

    std::vector<Timing> targets;

    // The graph.
    std::optional<GraphData> data;
    Measure("graph_data (for reference)", 3, nullptr, [&] { data = BuildGraphData(session, 600); });
    if (!data) return 1;
    std::printf("graph of %zu points and %zu splits\n", data->points.size(), data->splits.size());
    widgets::GraphView view;
    view.resize(1920, 1080);
    QImage image(view.size(), QImage::Format_RGB32);
    targets.push_back(Measure(
        "graph_layout_paint", runs, [&] { view.SetData(*data); },
        [&] { view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground); }));
    Measure("accessible_text (for reference)", 5, nullptr, [&] { (void)GraphAccessibleText(*data); });
    Measure("core_layout (for reference)", runs, nullptr, [&] {
        (void)LayoutGraph(*data, {1920, 1080, 16, [](std::string_view t) { return 7.0 * t.size(); }});
    });
    Measure("graph_layout_only (for reference)", runs, [&] { view.SetData(*data); }, [&] { view.drawing(); });
    targets.push_back(Measure("graph_repaint", runs, nullptr, [&] {
        view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }));

    // The summary window's choices, each followed by painting the window.
    widgets::SetModalRunner([&](QDialog& d) {
        d.show();
        app.processEvents();
        QImage shown(d.size(), QImage::Format_RGB32);
        auto paint = [&] { d.render(&shown); };
        auto* grants0 = d.findChild<QRadioButton*>("Grants0");
        auto* grants1 = d.findChild<QRadioButton*>("Grants1");
        auto* years0 = d.findChild<QRadioButton*>("Years0");
        auto* years1 = d.findChild<QRadioButton*>("Years1");
        auto* grantList = d.findChild<QListWidget*>("GrantList");
        auto* yearList = d.findChild<QListWidget*>("YearList");
        int grant = 0;
        int year = 0;
        targets.push_back(Measure("summary_select_grant", runs, [&] { grants0->click(); },
                                  [&] { grants1->click(); paint(); }));
        targets.push_back(Measure("summary_grant_chosen", runs, nullptr, [&] {
            emit grantList->itemDoubleClicked(grantList->item(grant++ % grantList->count()));
            paint();
        }));
        targets.push_back(Measure("summary_all_grants", runs, [&] { grants1->click(); },
                                  [&] { grants0->click(); paint(); }));
        years1->click();
        targets.push_back(Measure("summary_year_chosen", runs, nullptr, [&] {
            emit yearList->itemDoubleClicked(yearList->item(year++ % yearList->count()));
            paint();
        }));
        targets.push_back(Measure("summary_all_years", runs, [&] { years1->click(); },
                                  [&] { years0->click(); paint(); }));
        d.hide();
        return 0;
    });
    windows::ShowSummary(session, nullptr);
    widgets::SetModalRunner(nullptr);

    DiscardWorkFile(session);
    std::filesystem::remove_all(folder);

    bool ok = true;
    for (const Timing& t : targets) {
        const bool within = t.median <= kFrameMs;
        ok = ok && within;
        std::printf("target %s ms %.2f limit %.0f %s\n", t.name.c_str(), t.median, kFrameMs, within ? "ok" : "over");
    }
    return ok ? 0 : 1;
}
