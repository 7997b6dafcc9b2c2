// Pieces the comma-separated reports share: the line writer with its quoting
// rules, the copy of a tax or broker record's rates into a rates record, and
// the writing of a finished report to its file.
#pragma once

#include "files/file_layer.h"
#include "model/account.h"
#include "model/values.h"

#include <string>
#include <string_view>

namespace vestora {

class Session;

// One line of a comma-separated report. Texts stand in double quotes, with a
// double quote inside doubled, so that any spreadsheet reads each cell back as
// written; numbers stand bare. Every line ends with CR LF; a line with no
// items is an empty line.
class CsvLine {
public:
    CsvLine& Text(std::string_view text);
    // n empty cells, each the empty text "".
    CsvLine& Empty(int n = 1);
    // A number already in its plain form (PlainNumber).
    CsvLine& Number(std::string_view plain);
    CsvLine& Number(Currency value) { return Number(PlainNumber(value)); }
    CsvLine& Number(float value) { return Number(PlainNumber(value)); }
    CsvLine& Number(std::int32_t value) { return Number(std::to_string(value)); }
    CsvLine& Date(DateSerial date) { return Text(FormatDate(date)); }

    // The line with its CR LF.
    std::string str() const { return line_ + "\r\n"; }

private:
    void Separate();

    std::string line_;
    bool first_ = true;
};

// Copies the four withheld and the four estimated rates of a tax record into
// rates and sets both totals; the reserved rate and amount are left alone.
// A total beyond the float range throws an overflow error, rates unchanged.
void CopyTaxRates(RatesRecord& rates, const TransactionFields& tax);
// Copies the broker name, the flat commission and the commission per share.
void CopyBrokerRates(RatesRecord& rates, const TransactionFields& broker);

// Writes a finished report to path so that path holds either what it held
// before or the complete report, never a part of it. A failure the disk-error
// box knows is shown there; any other is reported with message 41 and a line
// naming it, so that a failed write is never silent. False on failure.
bool WriteReportFile(Session& session, FileSystem& fs, const std::string& path,
                     std::string_view text);

}  // namespace vestora
