/*
 * Turns the commands' named values into output text, either as "name: value" lines or as JSON.
 * PrintFields writes one set of fields; PrintRecords writes a line or a JSON object for each
 * record, one at a time. In JSON, names and values both go through JsonString. In plain form only
 * values are escaped, by PlainValue or by Quoted, which builds on it, so names must already be
 * printable. No state is kept between calls.
 */
#include "output.h"

#include "calc/stop_point.h"

#include <cstdint>

namespace vestora::cli {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 would pass
    // U+10FFFF. ASCII and stray continuation bytes also give 0, so callers handle ASCII first.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is refused before the loop reads past it.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts at 3 and becomes 0xE9.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80 for zero, values beyond Unicode, and the
    // surrogates.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void Hex(std::string& out, const char* prefix, unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    out += prefix;
    // Highest digit first, padded with zeros: 0x1B in four digits gives 001b.
    for (int d = digits - 1; d >= 0; --d) out += kDigits[(value >> (4 * d)) & 0xF];
}

// Quotes and backslashes escaped first, so that the escapes PlainValue adds
// read as escapes.
std::string Quoted(std::string_view text) {
    std::string escaped;
    for (char ch : text) {
        if (ch == '"' || ch == '\\') escaped += '\\';
        escaped += ch;
    }
    return '"' + PlainValue(escaped) + '"';
}

// The fields as one JSON object of strings.
std::string JsonObject(const Fields& fields) {
    std::string object = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) object += ", ";
        object += JsonString(fields[i].first) + ": " + JsonString(fields[i].second);
    }
    return object + "}";
}

}  // namespace

// Drops the ampersand that marks an access key and keeps the character after it: "&Net" gives
// "Net", "A && B" gives "A & B". A lone ampersand at the end vanishes.
std::string ShownCaption(std::string_view caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        else if (caption[i] == '&') continue;
        out += caption[i];
    }
    return out;
}

// Accepts UTF-8 and Latin-1 bytes mixed in one text. A valid UTF-8 sequence is taken first; only
// bytes that form none are read as Latin-1. Branches that consume several bytes advance i
// themselves and skip the common step.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            Hex(out, "\\u", c, 4);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            // A C1 control, escaped as the other controls are.
            Hex(out, "\\u", static_cast<unsigned char>(text[i + 1]), 4);
            i += 2;
            continue;
        } else if (std::size_t n = Utf8Length(text, i)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        } else {
            // A Latin-1 byte: its code point in UTF-8.
            out += static_cast<char>(0xC0 | (c >> 6));
            // Byte E9 becomes C3 A9.
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        ++i;
    }
    return out + '"';
}

// Escaping line breaks keeps a value on one line. Backslashes pass unchanged, so a caller needing
// unambiguous escapes must double them first, as Quoted does.
std::string PlainValue(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            Hex(out, "\\x", c, 2);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control (a stored byte Windows-1252 leaves undefined) would
            // act on the terminal: shown as its code point.
            Hex(out, "\\u", next, 4);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void PrintFields(std::FILE* out, const Fields& fields, bool json) {
    if (json) {
        std::fprintf(out, "%s\n", JsonObject(fields).c_str());
        return;
    }
    for (const auto& [name, value] : fields) {
        if (value.empty()) std::fprintf(out, "%s:\n", name.c_str());
        else std::fprintf(out, "%s: %s\n", name.c_str(), PlainValue(value).c_str());
    }
}

// The first bareFields values are printed without their names in plain form. A record's quoted
// list may be shorter than its fields; the rest count as unquoted. JSON ignores both.
void PrintRecords(std::FILE* out, const std::vector<ListedRecord>& records, int bareFields,
                  bool json) {
    if (json) {
        std::fputs("{\"records\": [", out);
        for (std::size_t r = 0; r < records.size(); ++r) {
            StopPoint();
            // The comma goes before each record but the first, so none trails.
            std::fputs(((r ? ",\n  " : "\n  ") + JsonObject(records[r].fields)).c_str(), out);
        }
        std::fputs(records.empty() ? "]}\n" : "\n]}\n", out);
        return;
    }
    for (const ListedRecord& record : records) {
        StopPoint();
        std::string line;
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const auto& [name, value] = record.fields[i];
            const bool quoted = i < record.quoted.size() && record.quoted[i];
            if (i) line += ' ';
            if (static_cast<int>(i) >= bareFields) line += name + "=";
            line += quoted ? Quoted(value) : PlainValue(value);
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

}  // namespace vestora::cli
