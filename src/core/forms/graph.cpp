/*
 * Maps graph failures to message boxes and clicks on the drawing to transaction records.
 */
#include "forms/graph.h"

#include "calc/calc_support.h"
#include "model/messages.h"
#include "prompt.h"

#include <new>
#include <optional>

namespace vestora {

void ReportGraphFailure(Prompt& prompt, const std::exception& error) {
    // The pointer form of dynamic_cast gives null for other exception types instead of throwing,
    // hence the test of calc before kind().
    const auto* calc = dynamic_cast<const CalcError*>(&error);
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) ||
                             (calc && calc->kind() == CalcError::Kind::OutOfMemory);
    if (outOfMemory)
        ShowMessage(prompt, 38, Style::OkOnly);
    else
        ShowMessage(prompt, 41, Style::Exclamation);
}

bool OpenClickedTransaction(const GraphData& data, const GraphDrawing& drawing,
                            double xPx, double yPx, double tolerancePx, const BrowseFromRecord& browse) {
    const std::optional<std::size_t> clicked = FindClickedPoint(data, drawing, xPx, yPx, tolerancePx);
    // The index is checked before points is read, and an empty browse is refused because calling
    // it would throw.
    if (!clicked || *clicked >= data.points.size() || !browse) return false;
    browse(data.points[*clicked].PointRecord);
    return true;
}

}  // namespace vestora
