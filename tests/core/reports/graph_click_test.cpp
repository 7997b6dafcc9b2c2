// A click on the graph: which record is browsed, in which mode, and what is
// put back when the browsing ends.
#include "reports/graph.h"
#include "forms/graph.h"

#include "forms/transaction_window.h"
#include "report_test_support.h"
#include "session.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vestora {
namespace {

using testing::ScriptedPrompt;

// A grant at 5.00 on day 1000 (record 2), an exercise at 10.00 on day 1020
// (record 7), drawn over 100 days on 1,200 by 440 pixels: a day is 10
// pixels, a dollar 20.
GraphData TwoPoints() {
    GraphData d = testing::HandMade({{1000, 5, TransKind::Grant}, {1020, 10, TransKind::Exercise}});
    d.points[0].PointRecord = 2;
    d.points[0].PointFinalDate = 2000;
    d.points[1].PointRecord = 7;
    return d;
}

GraphDrawing DrawingOf(const GraphData& d) {
    return LayoutGraph(d, {1200, 440, 10, [](std::string_view t) { return 6.0 * static_cast<double>(t.size()); }});
}

TEST(OpenClickedTransaction, BrowsesTheClickedRecordReadOnlyAndPutsTheStateBack) {
    struct Case {
        const char* name;
        double x, y;
        std::optional<std::int32_t> browsed;
    };
    const Case cases[] = {
        {"on the exercise", 300, 220, 7},
        {"on the grant's line", 600, 321, 2},
        {"far from everything", 600, 60, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        Session session(prompt);
        session.work.CurRecordNo = 4;
        session.account.CurrentTrans = 3;
        session.forms.FormMode = ModeSelect;
        session.forms.BrowseExited = true;
        std::vector<std::int32_t> records;
        const GraphData data = TwoPoints();
        const bool opened = OpenClickedTransaction(session, data, DrawingOf(data), c.x, c.y, 4, [&](std::int32_t record) {
            records.push_back(record);
            EXPECT_EQ(session.forms.FormMode, ModeView);
            EXPECT_FALSE(session.forms.BrowseExited);
            // The browsing moves along the chain.
            session.work.CurRecordNo = 9;
            session.account.CurrentTrans = 5;
            session.forms.BrowseExited = true;
        });
        EXPECT_EQ(opened, c.browsed.has_value());
        EXPECT_EQ(records, c.browsed ? std::vector<std::int32_t>{*c.browsed} : std::vector<std::int32_t>{});
        EXPECT_EQ(session.work.CurRecordNo, 4);
        EXPECT_EQ(session.account.CurrentTrans, 3);
        EXPECT_EQ(session.forms.FormMode, ModeSelect);
    }
}

TEST(OpenClickedTransaction, NoBrowserOpensNothing) {
    ScriptedPrompt prompt;
    Session session(prompt);
    const GraphData data = TwoPoints();
    EXPECT_FALSE(OpenClickedTransaction(session, data, DrawingOf(data), 300, 220, 4, nullptr));
}

}  // namespace
}  // namespace vestora
