// What a command prints: name and value pairs, one "name: value" line each,
// or with --json one JSON object of strings; the listing of records adds an
// array of such objects.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestora::cli {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A label's caption as the person sees it: "&&" shows "&", and a single "&"
// only marks the access key.
std::string ShownCaption(std::string_view caption);

// A JSON string literal, quotes included. Valid UTF-8 passes; any other byte
// is read as Latin-1, so that every file's texts give valid JSON.
std::string JsonString(std::string_view text);

// A value on one line of plain output: control characters as \xNN escapes,
// the C1 controls of UTF-8 as \u00NN.
std::string PlainValue(std::string_view text);

// "name: value" lines (an empty value leaves "name:"), or one JSON object.
void PrintFields(std::FILE* out, const Fields& fields, bool json);

// One line per record: its leading fields bare, the others as name=value,
// texts quoted; or {"records": [...]} with one object per record.
struct ListedRecord {
    Fields fields;
    std::vector<bool> quoted;  // per field: a text rather than a number or a date
};
void PrintRecords(std::FILE* out, const std::vector<ListedRecord>& records, int bareFields, bool json);

}  // namespace vestora::cli
