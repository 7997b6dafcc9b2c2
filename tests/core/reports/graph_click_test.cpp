// A click on the graph: which record is browsed (the browsing itself, its
// mode and what it puts back, is BrowseTransactions').
#include "reports/graph.h"
#include "forms/graph.h"

#include "report_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vestora {
namespace {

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

TEST(OpenClickedTransaction, BrowsesTheClickedRecord) {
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
        std::vector<std::int32_t> records;
        const GraphData data = TwoPoints();
        const bool opened = OpenClickedTransaction(data, DrawingOf(data), c.x, c.y, 4,
                                                   [&](std::int32_t record) { records.push_back(record); });
        EXPECT_EQ(opened, c.browsed.has_value());
        EXPECT_EQ(records, c.browsed ? std::vector<std::int32_t>{*c.browsed} : std::vector<std::int32_t>{});
    }
}

TEST(OpenClickedTransaction, NoBrowserOpensNothing) {
    const GraphData data = TwoPoints();
    EXPECT_FALSE(OpenClickedTransaction(data, DrawingOf(data), 300, 220, 4, nullptr));
}

}  // namespace
}  // namespace vestora
