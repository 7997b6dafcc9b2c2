/*
 * Builds comma-separated lines cell by cell, prices the broker's fees of one exercise, and joins
 * the reports to the session's file layer. A cell method calls Separate before it appends to the
 * string that line_ points at, so the same calls serve a line of its own and a whole report's
 * buffer. Quoting and formula guarding meet in Quoted, with Text deciding on the guard and
 * FigureText going without it.
 */
#include "reports/report_support.h"

#include "session.h"
#include "session_files.h"

#include <charconv>

namespace vestora {

void CsvLine::Separate() {
    if (!first_) *line_ += ',';
    first_ = false;
}

std::string CsvReportRow(const std::vector<std::string>& cells) {
    CsvLine line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i == 0) line.Text(cells[i]);
        else line.FigureText(cells[i]);
    }
    return line.str();
}

bool CsvTextNeedsGuard(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=': case '+': case '-': case '@': case '\t': case '\r': return true;
        default: return false;
    }
}

void CsvLine::Quoted(std::string_view text, bool guard) {
    std::string& line = *line_;
    line += '"';
    if (guard) line += '\'';
    for (std::size_t from = 0; from < text.size();) {
        // One pass copies up to and including the next double quote, then adds a second one. For
        // a"b the first pass gives a"" and the second gives b.
        const std::size_t quote = text.find('"', from);
        const std::size_t end = quote == std::string_view::npos ? text.size() : quote + 1;
        line.append(text.data() + from, end - from);
        if (quote != std::string_view::npos) line += '"';
        from = end;
    }
    line += '"';
}

CsvLine& CsvLine::Text(std::string_view text) {
    Separate();
    Quoted(text, CsvTextNeedsGuard(text));
    return *this;
}

CsvLine& CsvLine::FigureText(std::string_view figure) {
    Separate();
    Quoted(figure);
    return *this;
}

CsvLine& CsvLine::Empty(int n) {
    // An empty text needs no guard, so a cell comes out as two double quotes; n of 0 or less adds
    // nothing.
    for (int i = 0; i < n; ++i) Text({});
    return *this;
}

CsvLine& CsvLine::Number(std::string_view plain) {
    Separate();
    *line_ += plain;
    return *this;
}

CsvLine& CsvLine::Number(Currency value) {
    Separate();
    AppendPlainNumber(*line_, value);
    return *this;
}

CsvLine& CsvLine::Number(float value) {
    Separate();
    AppendPlainNumber(*line_, value);
    return *this;
}

CsvLine& CsvLine::Number(std::int32_t value) {
    Separate();
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room and its error code needs no test.
    char digits[16];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    line_->append(digits, static_cast<std::size_t>(r.ptr - digits));
    return *this;
}

CsvLine& CsvLine::Date(DateSerial date) {
    Separate();
    *line_ += '"';
    AppendDate(*line_, date);
    *line_ += '"';
    return *this;
}

Currency ExerciseBrokerFees(const RatesRecord& rates, std::int64_t sold) {
    // The flat part is charged even when sold is 0. With a flat 10 and 0.25 per share, 200 sold
    // shares cost 10 + 50 = 60.
    return rates.BrokerFlat + Currency::FromDouble(static_cast<double>(sold) * rates.BrokerPerShare);
}

bool WriteReportFile(Session& session, FileSystem& fs, const std::string& path,
                     std::string_view text) {
    constexpr int kMsgUnknown = 41;
    SessionFiles files(session);
    return files.TellUnshown(SafeReplaceFile(files, fs, path, text, FileAccess::Keep, kMsgUnknown), path);
}

// recNo has to be an index into session.work.Records. ForEachChainRecord keeps to this by capping
// its walk at the last entry.
bool ReadChainRecord(Session& session, std::int32_t recNo, StoredTransaction& record) {
    if (!ReadRecord(session, recNo, record)) return false;
    // As ReadStoredChain gives it: numbered and linked as the chain says.
    const WorkRecordEntry& e = session.work.Records[static_cast<std::size_t>(recNo)];
    record.RecordNo = recNo;
    record.NextRecord = e.NextRecord;
    record.PrevRecord = e.PrevRecord;
    return true;
}

}  // namespace vestora
