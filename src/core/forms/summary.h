// The summary window's rules: its loading, its option buttons and lists, and
// its Print to File. The sums themselves are reports/summary.h's.
#pragma once

#include "forms/file_commands.h"
#include "reports/summary.h"
#include "storage/file_layer.h"
#include "model/account.h"

#include <string>
#include <string_view>

namespace vestora {

class Session;

// The window's state while it is loaded: what it sums and shows, and whether
// its lists take a choice.
struct SummaryWindowState : SummaryState {
    bool SummaryLoaded = false;
    // Whether GrantList and YearList take a choice.
    bool GrantListEnabled = false;
    bool YearListEnabled = false;
};

// The window's loading: both lists disabled, mode 3, no grant chosen, the
// figures for all grants and all years, then loaded. Throws CalcError as
// ComputeSummary does; the window is loaded even then, with empty figures,
// so that its choices still work.
void OpenSummary(const Account& account, SummaryWindowState& state);

// The choices of the window. The option-button clicks act only once the
// window is loaded; each computing path starts from zero. They return what
// ComputeSummary returned, or false when nothing was computed.
bool SummaryAllGrantsClicked(const Account& account, SummaryWindowState& state);
bool SummarySelectGrantClicked(SummaryWindowState& state);
bool SummaryGrantChosen(const Account& account, SummaryWindowState& state, int listPosition);
bool SummaryAllYearsClicked(const Account& account, SummaryWindowState& state);
bool SummarySelectYearClicked(SummaryWindowState& state);
bool SummaryYearChosen(const Account& account, SummaryWindowState& state, std::string_view year);

// Writes SummaryFileText to path through the file layer: path holds either
// what it held before or the complete file. False when the file could not be
// written (the failure has been shown; the window then names the file with
// message 22 and stays open).
bool WriteSummaryFile(Session& session, FileSystem& fs, const std::string& path,
                      const SummaryState& state);

// "Print to &File": a name asked in "File Print" mode (PrintReportToFile),
// then the file written. A file that cannot be written, once its failure has
// been shown, gives message 22 naming the file; the window stays. FileName
// and FilePath are put back on every path. True when written.
bool SummaryPrintToFile(Session& session, FileDialog& dialog, const SummaryState& state);

}  // namespace vestora
