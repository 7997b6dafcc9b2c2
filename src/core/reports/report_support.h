// Pieces the comma-separated reports share: the line writer with its quoting
// rules, the copy of a tax or broker record's rates into a rates record, and
// the writing of a finished report to its file.
#pragma once

#include "storage/account_file.h"
#include "calc/stop_point.h"
#include "storage/file_layer.h"
#include "model/account.h"
#include "model/values.h"
#include "session.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestora {

class Session;

// One line of a comma-separated report. Texts stand in double quotes, with a
// double quote inside doubled, so that any spreadsheet reads each cell back as
// written; numbers stand bare. Every line ends with CR LF; a line with no
// items is an empty line.
//
// A text that begins with "=", "+", "-", "@", a tab or a carriage return is
// taken by a spreadsheet as a formula, even inside quotes: such a text gets a
// leading single quote, as OWASP's advice on CSV injection gives, so that it
// reads as the text it is. Numbers are never changed, also when a report
// writes them as quoted texts (FigureText).
class CsvLine {
public:
    CsvLine() : line_(&own_) {}
    // Written straight onto the end of into, the one buffer of a whole
    // report; End() closes the line there.
    explicit CsvLine(std::string& into) : line_(&into) {}
    // A copy of a line of its own is a line of its own.
    CsvLine(const CsvLine& other)
        : own_(other.own_), line_(other.line_ == &other.own_ ? &own_ : other.line_), first_(other.first_) {}
    CsvLine& operator=(const CsvLine& other) {
        own_ = other.own_;
        line_ = other.line_ == &other.own_ ? &own_ : other.line_;
        first_ = other.first_;
        return *this;
    }

    CsvLine& Text(std::string_view text);
    // A figure already formatted as the window shows it ("-73.49"), written
    // as a quoted text like the other cells of its report but never prefixed.
    CsvLine& FigureText(std::string_view figure);
    // n empty cells, each the empty text "".
    CsvLine& Empty(int n = 1);
    // A number already in its plain form (PlainNumber).
    CsvLine& Number(std::string_view plain);
    CsvLine& Number(Currency value);
    CsvLine& Number(float value);
    CsvLine& Number(std::int32_t value);
    CsvLine& Date(DateSerial date);

    // The line with its CR LF.
    std::string str() const { return *line_ + "\r\n"; }
    // Ends the line written into the report's buffer.
    void End() { *line_ += "\r\n"; }

private:
    void Separate();
    void Quoted(std::string_view text, bool guard = false);

    std::string own_;
    std::string* line_;
    bool first_ = true;
};

// A row of a report table as the window shows it: the first cell a text (a
// name, guarded as texts are), the others figures as shown, never prefixed.
std::string CsvReportRow(const std::vector<std::string>& cells);

// Whether a spreadsheet would take a text cell beginning so as a formula.
bool CsvTextNeedsGuard(std::string_view text);

// The broker's fees on one exercise: the flat commission plus the commission
// per share sold. Throws CalcError on overflow.
Currency ExerciseBrokerFees(const RatesRecord& rates, std::int64_t sold);

// Writes a finished report to path so that path holds either what it held
// before or the complete report, never a part of it. A failure the disk-error
// box knows is shown there; any other is reported with message 41 and a line
// naming it, so that a failed write is never silent. False on failure.
bool WriteReportFile(Session& session, FileSystem& fs, const std::string& path,
                     std::string_view text);

// ---- The work file's chain as the reports read it ----------------------------------

// Reads chain record recNo from the work file, as stored, with the disk-error
// box; false when it failed.
bool ReadChainRecord(Session& session, std::int32_t recNo, StoredTransaction& record);

// Calls visit(recNo, record) for every record of the work file's date chain,
// in date order, with the fields the file holds for it, exactly the records
// ReadStoredChain gives. The file is read only for a record held nowhere else:
// a transaction is Transactions(Slot), which holds the same fields whenever
// its slot, kind, number and date agree with the chain's, and a plain
// recorded price is its chain entry. False when no work file is open or a
// read failed (shown by then; the records before it have been visited).
template <class Visit>
bool ForEachChainRecord(Session& session, Visit&& visit) {
    const WorkFileState& w = session.work;
    if (!w.WorkFileOpen || w.WorkFile == kNoFile) return false;
    const Account& a = session.account;
    const std::int32_t high = std::min<std::int32_t>(w.HighRecord, static_cast<std::int32_t>(w.Records.size()) - 1);
    // A damaged chain that runs in a circle ends where it comes round.
    std::vector<unsigned char> seen(static_cast<std::size_t>(std::max(high, 0)) + 1, 0);
    StoredTransaction scratch;
    std::int32_t count = 0;
    for (std::int32_t r = w.FirstRecord; r >= 1 && r <= high && count < high && !seen[static_cast<std::size_t>(r)];
         ++count) {
        StopPoint();
        seen[static_cast<std::size_t>(r)] = 1;
        const WorkRecordEntry& e = w.Records[static_cast<std::size_t>(r)];
        const std::int32_t next = e.NextRecord;
        if (r == 1) {
            // The header is not a transaction; a chain that names it holds a
            // blank record there, as ReadStoredChain gives it.
            visit(std::int32_t{0}, StoredTransaction{});
        } else if (e.Kind == TransKind::Price && e.PlainPrice) {
            scratch = PlainPriceRecord(r, e);
            visit(r, static_cast<const TransactionFields&>(scratch));
        } else {
            const Transaction* t = e.Kind != TransKind::Price && e.Slot > 0 &&
                                           static_cast<std::size_t>(e.Slot) < a.Transactions.size()
                                       ? &a.Transactions[static_cast<std::size_t>(e.Slot)]
                                       : nullptr;
            if (t && t->Kind == e.Kind && t->RecordNo == r && t->Slot == e.Slot && std::bit_cast<std::uint64_t>(t->TransDate) == std::bit_cast<std::uint64_t>(e.TransDate) &&
                t->MarketPrice == e.MarketPrice) {
                visit(r, static_cast<const TransactionFields&>(*t));
            } else {
                if (!ReadChainRecord(session, r, scratch)) return false;
                visit(r, static_cast<const TransactionFields&>(scratch));
            }
        }
        r = next;
    }
    return true;
}

}  // namespace vestora
