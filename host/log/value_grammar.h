// The value grammar: how the preview host reads the numbers and cells a user
// writes, on the command line (--set, --fps, --threads), in the live page's
// requests, in flight logs and in column maps. Written once here, so a
// number means the same wherever it is typed. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

// Spaces, tabs and carriage returns at either end removed.
std::string trim(const std::string& s);

// A whole decimal number from 0 to 4294967295 (a token, a frame count, a
// thread count, a gesture): digits only, no sign, no spaces.
bool parse_whole_number(const std::string& s, uint32_t& out);

// A variable's value: a finite decimal number, or "nan" in any case.
bool parse_value(const std::string& s, double& out);

// ---- CSV cells

// Splits one CSV line at `separator`; cells trimmed, quotes removed ("" is a
// quote inside a quoted cell). False if a quote is left open.
bool split_csv_line(const std::string& line, char separator, std::vector<std::string>& cells);

// The separator a header row uses: the most frequent of comma, semicolon
// and tab outside quotes (a comma when tied or none).
char separator_of(const std::string& line);

// A number as a spreadsheet writes it, in the plain form parse_value reads:
// with a decimal comma, "1.234,5" and "1 234,5" (a space, a no-break space
// or a narrow one between the groups) are 1234.5 and "12,5" is 12.5; with a
// decimal point, "1,234.5" (quoted between commas) is 1234.5. Separators
// count as thousands only where they part groups of three digits after a
// first group of one to three that does not start with 0, so "0.250" and
// "14.5" keep their point. Anything else comes back as it is.
//
// `points`: the log writes decimal points between its semicolons (see
// shows_decimal_point); a point then never groups.
std::string plain_number(const std::string& cell, bool decimal_comma, bool points);

// Whether a cell is a number with a point that can only be a decimal point:
// "0.033", "39.860000", "14.5", "1.5e3", not "1.500" (a thousand and five
// hundred where the comma is the decimal point). One such cell in a log
// between semicolons says the program that wrote it writes points.
bool shows_decimal_point(const std::string& cell);

// ---- Words of a line (a column map's)

// The words of a line: split at spaces and tabs, "double quotes" keep a
// word's spaces. False if a quote is left open.
bool split_words(const std::string& line, std::vector<std::string>& words);

}  // namespace preview
