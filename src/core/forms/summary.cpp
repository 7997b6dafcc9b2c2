/*
 * Keeps the summary window's figures in step with two choices, all grants or one and all years or
 * one, and writes them to a file. An option click clears the old figures and changes one flag of
 * SummaryMode; the "all" clicks and the list choices then compute anew, while the "select" clicks
 * wait for a list choice. OpenSummary must run first, as option clicks do nothing until
 * SummaryLoaded is set.
 */
#include "forms/summary.h"

#include "model/messages.h"
#include "reports/report_support.h"
#include "session.h"

namespace vestora {

namespace {

constexpr int kMsgNotValidFile = 22;

}  // namespace

void OpenSummary(const Account& account, SummaryWindowState& state) {
    state = SummaryWindowState();  // lists disabled, mode 3, no grant, empty figures
    try {
        ComputeSummary(account, state);
    } catch (...) {
        // The window counts as loaded even when the first calculation fails; otherwise every later
        // option click would be ignored.
        state.SummaryLoaded = true;
        throw;
    }
    state.SummaryLoaded = true;
}

bool SummaryAllGrantsClicked(const Account& account, SummaryWindowState& state) {
    if (!state.SummaryLoaded) return false;
    ClearSummary(state);
    state.GrantListEnabled = false;
    state.SummaryMode |= kSummaryAllGrants;
    state.SummaryGrant = 0;
    return ComputeSummary(account, state);
}

bool SummarySelectGrantClicked(SummaryWindowState& state) {
    if (!state.SummaryLoaded) return false;
    ClearSummary(state);
    state.GrantListEnabled = true;
    // Only the grants flag is cleared, so the choice of years stands. The figures stay empty until
    // SummaryGrantChosen computes them.
    state.SummaryMode &= static_cast<std::int16_t>(~kSummaryAllGrants);
    return false;
}

bool SummaryGrantChosen(const Account& account, SummaryWindowState& state, int listPosition) {
    ClearSummary(state);
    // List positions count from 0, grants from 1: position 0 is grant 1.
    state.SummaryGrant = static_cast<std::int16_t>(listPosition + 1);
    return ComputeSummary(account, state);
}

bool SummaryAllYearsClicked(const Account& account, SummaryWindowState& state) {
    if (!state.SummaryLoaded) return false;
    ClearSummary(state);
    state.YearListEnabled = false;
    state.SummaryMode |= kSummaryAllYears;
    return ComputeSummary(account, state);
}

bool SummarySelectYearClicked(SummaryWindowState& state) {
    if (!state.SummaryLoaded) return false;
    ClearSummary(state);
    state.YearListEnabled = true;
    state.SummaryMode &= static_cast<std::int16_t>(~kSummaryAllYears);
    return false;
}

bool SummaryYearChosen(const Account& account, SummaryWindowState& state, std::string_view year) {
    ClearSummary(state);
    state.SummaryYear = std::string(year);
    return ComputeSummary(account, state);
}

bool WriteSummaryFile(Session& session, FileSystem& fs, const std::string& path,
                      const SummaryState& state) {
    return WriteReportFile(session, fs, path, SummaryFileText(state));
}

bool SummaryPrintToFile(Session& session, FileDialog& dialog, const SummaryState& state) {
    return PrintReportToFile(session, dialog, [&](const std::string& full) {
        if (WriteSummaryFile(session, session.files(), full, state)) return true;
        ShowMessage(session.prompt(), kMsgNotValidFile, Style::Exclamation, session.startup.NewLine + FileNameOf(full));
        return false;
    });
}

}  // namespace vestora
