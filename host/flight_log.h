// A flight log: a CSV file whose header row names the columns (token
// numbers, and optionally "time" in seconds; a "frame" column is ignored),
// then one row per moment. Read row by row, never held whole, so a log of
// any length streams. Comma or semicolon separated; cells may be quoted; a
// UTF-8 byte-order mark is skipped; '#' lines and blank lines are skipped.
// Portable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace preview {

struct LogRow {
    int line = 0;
    double time = 0;             // seconds, when the log has a time column
    std::vector<double> values;  // one per token column, in column order
};

class FlightLog {
public:
    // Takes ownership of `file`; `name` is the path as typed, for messages.
    FlightLog(FILE* file, std::string name);
    ~FlightLog();
    FlightLog(const FlightLog&) = delete;
    FlightLog& operator=(const FlightLog&) = delete;

    // Reads the header row. "" or what is wrong ("NAME line N: ...").
    std::string read_header();
    const std::vector<uint32_t>& tokens() const { return tokens_; }
    bool has_time() const { return time_column_ >= 0; }

    // The next row: false at the end or on a bad row (then `error` is set).
    bool next(LogRow& row, std::string& error);

private:
    bool read_line(std::string& line);
    std::string where() const;
    FILE* file_;
    std::string name_;
    int line_ = 0;
    char separator_ = ',';
    std::vector<uint32_t> tokens_;
    std::vector<int> column_;  // per cell: index into tokens_, -1 time, -2 ignored
    int time_column_ = -1;
    size_t cells_ = 0;
    bool have_previous_time_ = false;
    double previous_time_ = 0;
    std::string buffer_;
    size_t buffer_pos_ = 0;
    bool eof_ = false;
};

// Splits one CSV line at `separator`; cells trimmed, quotes removed ("" is a
// quote inside a quoted cell). False if a quote is left open.
bool split_csv_line(const std::string& line, char separator, std::vector<std::string>& cells);

// A token: a whole decimal number from 0 to 4294967295.
bool parse_token(const std::string& s, uint32_t& out);

// A variable's value: a finite decimal number, or "nan" in any case.
bool parse_value(const std::string& s, double& out);

}  // namespace preview
