#include "forms/graph.h"

#include "calc/calc_support.h"
#include "model/messages.h"
#include "prompt.h"
#include "session.h"

#include <new>
#include <optional>

namespace vestora {

void ReportGraphFailure(Session& session, const std::exception& error) {
    const auto* calc = dynamic_cast<const CalcError*>(&error);
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) ||
                             (calc && calc->kind() == CalcError::Kind::OutOfMemory);
    if (outOfMemory)
        ShowMessage(session, 38, Style::OkOnly);
    else
        ShowMessage(session, 41, Style::Exclamation);
}

bool OpenClickedTransaction(Session& session, const GraphData& data, const GraphDrawing& drawing,
                            double xPx, double yPx, double tolerancePx, const BrowseFromRecord& browse) {
    const std::optional<std::size_t> clicked = FindClickedPoint(data, drawing, xPx, yPx, tolerancePx);
    if (!clicked || *clicked >= data.points.size() || !browse) return false;
    struct Restore {
        Session& s;
        std::int32_t record = s.work.CurRecordNo;
        std::int16_t current = s.account.CurrentTrans;
        int mode = s.forms.FormMode;
        ~Restore() {
            s.work.CurRecordNo = record;
            s.account.CurrentTrans = current;
            s.forms.FormMode = mode;
        }
    } restore{session};
    session.forms.FormMode = ModeView;
    session.forms.BrowseExited = false;
    browse(data.points[*clicked].PointRecord);
    return true;
}

}  // namespace vestora
