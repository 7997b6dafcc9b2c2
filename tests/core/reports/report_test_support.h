// Fixtures for the report tests: the work file's date chain as the reports
// read it, made from an account built in code plus recorded prices, which
// live only in the work file; a small hand-made plot for the graph's clicks;
// and the text helpers the expected lines use.
#pragma once

#include "reports/graph.h"
#include "storage/account_file.h"
#include "model/account.h"
#include "model/values.h"
#include "session.h"
#include "session_files.h"
#include "support/account_builder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vestora::testing {

// Points on a plot whose x is the day less 990 and whose y is 21 less the
// price; the hit tolerance is 1.
struct PointRow {
    DateSerial day;
    double price;
    std::int16_t kind;
};

inline GraphData HandMade(const std::vector<PointRow>& rows) {
    GraphData d;
    d.GraphFirstDate = 1000;
    d.GraphLastDate = 1100;
    d.MarginX = 10;
    d.MarginY = 1;
    d.PlotHeight = 22;
    d.PlotWidth = 120;
    d.HitTolerance = 1;
    d.GraphMaxPrice = Money(20);
    for (const PointRow& s : rows) {
        GraphPoint p;
        p.PointDate = s.day;
        p.PointPrice = Money(s.price);
        p.PointKind = s.kind;
        d.points.push_back(p);
    }
    return d;
}

// A recorded price as the work file holds it.
inline StoredTransaction PriceRecord(DateSerial date, double price) {
    StoredTransaction r;
    r.Kind = TransKind::Price;
    r.TransDate = date;
    r.MarketPrice = Money(price);
    return r;
}

// The account's date list as stored records, with the recorded prices put
// where the work file chains them: after the splits and in front of the
// exercises of their date, a later price in front of an earlier one. Each
// record's RecordNo is its place in the chain plus 2 (record 1 is the header).
inline std::vector<StoredTransaction> ChainOf(const Account& account,
                                              const std::vector<StoredTransaction>& prices = {}) {
    std::vector<StoredTransaction> chain;
    for (int slot = account.FirstTrans, steps = 0;
         slot > 0 && steps < static_cast<int>(account.Transactions.size()); ++steps) {
        const Transaction& t = account.Transactions[static_cast<std::size_t>(slot)];
        chain.push_back(ToStored(t));
        slot = t.NextByDate;
    }
    for (const StoredTransaction& price : prices) {
        auto at = chain.begin();
        while (at != chain.end() &&
               (at->TransDate < price.TransDate ||
                (at->TransDate == price.TransDate && at->Kind < TransKind::Price)))
            ++at;
        chain.insert(at, price);
    }
    for (std::size_t i = 0; i < chain.size(); ++i)
        chain[i].RecordNo = static_cast<std::int32_t>(i + 2);
    return chain;
}

// Enters the records of a chain (as ChainOf gives it) into the open account
// of a session through the work file's own operations, in chain order, so
// that the grants keep their numbers when they were made in date order.
inline bool ReplayIntoWorkFile(Session& session, const std::vector<StoredTransaction>& chain) {
    for (const StoredTransaction& r : chain) {
        if (r.Kind == TransKind::Price) {
            if (AddRecordedPrice(session, r.TransDate, r.MarketPrice) == 0) return false;
        } else {
            Transaction t;
            static_cast<TransactionFields&>(t) = r;
            if (AddTransaction(session, t) == 0) return false;
        }
    }
    return true;
}

// The lines of a text whose lines all end in CR LF, without their ends. A
// line end missing after the last line shows as an extra last element.
inline std::vector<std::string> CrLfLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;
         start = end + 2)
        lines.emplace_back(text.substr(start, end - start));
    if (start != text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// n empty cells, each followed by a comma.
inline std::string Empties(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\"\",";
    return out;
}

// A reader of RFC 4180 text, strict enough for the tests: quoted cells with
// doubled quotes inside, bare cells, CR LF line ends; an empty line is a row
// without cells. ok is false for anything else (a bare LF, a stray quote).
struct CsvRead {
    std::vector<std::vector<std::string>> rows;
    bool ok = true;
};

inline CsvRead ReadCsv(std::string_view text) {
    CsvRead out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::vector<std::string> row;
        if (text.substr(i, 2) == "\r\n") {
            out.rows.push_back(row);
            i += 2;
            continue;
        }
        for (;;) {
            std::string cell;
            if (i < text.size() && text[i] == '"') {
                for (++i;; ++i) {
                    if (i >= text.size()) return {out.rows, false};
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            cell += '"';
                            ++i;
                        } else {
                            ++i;
                            break;
                        }
                    } else {
                        cell += text[i];
                    }
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n' &&
                       text[i] != '"')
                    cell += text[i++];
            }
            row.push_back(cell);
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            if (text.substr(i, 2) != "\r\n") return {out.rows, false};
            i += 2;
            break;
        }
        out.rows.push_back(row);
    }
    return out;
}

// The cells as a JSON array of arrays of strings, for the read-back script.
inline std::string CellsJson(const std::vector<std::vector<std::string>>& rows) {
    std::string out = "[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r ? ",\n [" : "\n [";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            out += c ? ", \"" : "\"";
            for (unsigned char ch : rows[r][c]) {
                if (ch == '"' || ch == '\\') {
                    out += '\\';
                    out += static_cast<char>(ch);
                } else if (ch < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
                    out += escaped;
                } else {
                    out += static_cast<char>(ch);
                }
            }
            out += '"';
        }
        out += ']';
    }
    return out + "\n]\n";
}

// Where the read-back files go: the folder the read-back script names, or
// else the fallback folder of the test.
inline std::string ReadBackDir(const std::string& fallback) {
    const char* dir = std::getenv("VESTORA_CSV_READBACK_DIR");
    return dir && *dir ? std::string(dir) : fallback;
}

// Leaves beside a written report the cells a standard reader must find in it.
inline void WriteExpectedCells(const std::string& csvPath, const std::vector<std::vector<std::string>>& rows);

// The report written at path reads back as cells, which are left beside it
// for the read-back script.
inline void ExpectReadBack(const std::string& path, const std::vector<std::vector<std::string>>& cells) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CsvRead read = ReadCsv(text);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.rows, cells);
    WriteExpectedCells(path, cells);
}

// Leaves beside a written report the cells a standard reader must find in it.
inline void WriteExpectedCells(const std::string& csvPath,
                               const std::vector<std::vector<std::string>>& rows) {
    std::ofstream(csvPath.substr(0, csvPath.size() - 4) + ".cells.json", std::ios::binary)
        << CellsJson(rows);
}

}  // namespace vestora::testing
