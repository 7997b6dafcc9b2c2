// The graph window's rules: what a click on the drawing opens, and how a
// failure of the graph is reported. The graph itself is reports/graph.h's.
#pragma once

#include "reports/graph.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace vestora {

class Prompt;

// Reports a failure of building or drawing the graph, after which the window
// closes: lack of memory (std::bad_alloc, or a CalcError of kind OutOfMemory,
// which the window throws when it cannot hold its image) shows message 38
// with an OK button and no icon; anything else shows message 41 with the
// exclamation icon.
void ReportGraphFailure(Prompt& prompt, const std::exception& error);

// A click on the drawing: the point FindClickedPoint gives is browsed from its
// work-file record through browse (BrowseTransactions from that record, which
// puts the current record and CurrentTrans back afterwards, since
// the graph is itself a viewer). False when the click opens nothing.
using BrowseFromRecord = std::function<void(std::int32_t record)>;
bool OpenClickedTransaction(const GraphData& data, const GraphDrawing& drawing,
                            double xPx, double yPx, double tolerancePx, const BrowseFromRecord& browse);

}  // namespace vestora
