// The dialects of flight log this host reads, in one table: how a header
// line is split and its numbers written, the words that name its columns
// (token numbers, time, date, UTC offset, frame), the leading lines of an
// avionics data log (a '#' line of metadata, then a line of units) and the
// cells of the time columns. The reader (flight_log.cpp) recognises a log's
// dialect here and reads its rows by it. Portable.
#pragma once

#include <string>
#include <vector>

namespace preview {

// How a log splits its cells and writes its numbers, told by its header.
struct Dialect {
    const char* name;
    char separator;
    bool decimal_comma;  // "12,5" is twelve and a half
};

inline constexpr Dialect dialects[] = {
    {"comma-separated", ',', false},
    {"semicolon-separated, decimal commas", ';', true},
    {"tab-separated", '\t', false},
};

// The dialect of a header row, by its separator (host/log/value_grammar.h
// separator_of).
const Dialect& dialect_of(const std::string& header);

// What a header name makes of its column.
enum class ColumnKind { token, mapped, time, date, offset, ignored };

// The one list of the words that name a log's own columns (compared in
// lower case): the rest are token numbers or a map's columns.
struct ColumnWord {
    const char* word;
    ColumnKind kind;
    const char* id;  // one id for the spellings of one column, to find repeats
};

inline constexpr ColumnWord column_words[] = {
    {"time", ColumnKind::time, "time"},        {"seconds", ColumnKind::time, "time"},
    {"lcl time", ColumnKind::time, "time"},    {"local time", ColumnKind::time, "time"},
    {"lcl date", ColumnKind::date, "date"},    {"date", ColumnKind::date, "date"},
    {"local date", ColumnKind::date, "date"},  {"utcofst", ColumnKind::offset, "offset"},
    {"utc offset", ColumnKind::offset, "offset"}, {"utcoffset", ColumnKind::offset, "offset"},
    {"frame", ColumnKind::ignored, "frame"},
};

// The word's entry for a trimmed, lower-case header name, or null.
const ColumnWord* column_word(const std::string& key);

// The column word a header name most likely means: "time" for "tiem" or
// "time (s)" (a unit written beside the name); "" for none.
std::string meant_word(const std::string& key);

// Whether a header name is a token number mistyped: digits with one other
// character among them ("16l", "1 61").
bool looks_like_token(const std::string& name);

// An avionics data log's first line: '#' and key="value" cells.
bool is_metadata_line(const std::string& trimmed_line);

// Whether a line names columns (a header), not units: a token number, one
// of the column words, or one of `mapped` (lower-case names a map gives).
bool names_columns(const std::string& line, const std::vector<std::string>& mapped);

// The cells of the time columns.
// "12:04:31" or "12:04:31.5": seconds since midnight. A spreadsheet that
// saved the log again may write "12:04:31 PM".
bool parse_clock(const std::string& text, double& out);
// "2026-05-01" (or with slashes), or "01.05.2026" as a spreadsheet that
// saved the log again writes it, day first: days since 1970-01-01.
bool parse_date(const std::string& s, double& out);
// "-05:00", "+1:00", "+01", "0": seconds east of UTC.
bool parse_offset(const std::string& s, double& out);

}  // namespace preview
