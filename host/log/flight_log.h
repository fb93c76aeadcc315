// The flight log: a CSV file of moments, read whole by `load` and played by
// `at(t)`. Pictures, videos and the live page all take their values from it.
//
// It reads the files a spreadsheet writes and the ones a light aircraft's
// avionics write to their data card:
// - comma, semicolon or tab separated; with semicolons the comma is the
//   decimal point ("12,5"); cells and header names may be quoted and padded
//   with spaces; a UTF-8 byte-order mark is skipped; '#' lines and blank
//   lines are comments;
// - header names: token numbers, "time" (seconds, or a clock hh:mm:ss),
//   "frame" (ignored), a date column ("Lcl Date", yyyy-mm-dd or dd.mm.yyyy;
//   a clock may end in AM or PM, as a spreadsheet saves them) and a UTC
//   offset ("UTCOfst", +hh:mm) beside a clock, and the columns a column map
//   names (host/log/column_map.h); any other name is refused without a map and
//   skipped with one note under one;
// - an avionics data log's leading lines: a '#' line of metadata (key="value"
//   cells), then a line of units, then the header;
// - an empty cell holds its column's previous value. In the first row it is
//   an error naming the column, except in a log read through a map, whose
//   leading rows (the minutes before the engine starts) are skipped until
//   every mapped column has a value;
// - a clock that steps back (the avionics correcting it from GPS) keeps the
//   rows in their order on a timeline that runs on; one note counts them.
//   A time column in seconds must not go back;
// - the header met again among the rows is the logger starting a new file:
//   with the same columns its rows are read on (a seconds column following
//   on), with others the reading stops there; a log that ends inside its
//   header, or whose header names fewer columns than its units line, is
//   told so;
// - a misspelt header name (time, a token a needle drawn reads) and a map's
//   column missing from the header get a did-you-mean.
// Token columns that no needle drawn reads are skipped with one note. Every
// error names the file, line, column and token. The dialects and the words
// of the header are host/log/dialect.h; numbers and cells are read by the
// value grammar (host/log/value_grammar.h). Portable.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace preview {

class ColumnMap;

struct LogOptions {
    // The tokens the drawn gauges read; columns of other tokens are skipped.
    // Null: every token column is kept.
    const std::set<uint32_t>* read = nullptr;
    // Columns in the faces' units, each turned into its needle's token.
    const ColumnMap* map = nullptr;
    // Where the rows of a log without time stand: row k at k / rate seconds.
    double untimed_rate = 30;
};

using TokenValues = std::vector<std::pair<uint32_t, double>>;

class FlightLog {
public:
    // Reads the whole log at `path` (shown as typed, after "--csv "). "" or
    // what is wrong, one line per mistake.
    std::string load(const std::string& path, const LogOptions& options = {});

    // What the reader skipped or mended, one line each ("flight.csv: ...").
    const std::vector<std::string>& notes() const { return notes_; }
    const std::string& name() const { return name_; }
    // The tokens kept, in column order; each row holds one value per token.
    const std::vector<uint32_t>& tokens() const { return tokens_; }
    size_t rows() const { return times_.size(); }
    // Whether the rows carry their own time (seconds or a clock).
    bool timed() const { return timed_; }
    bool has_clock() const { return clock_; }
    // Seconds on the log's timeline: the time column as written, or for a
    // clock the seconds since its first row, or k / rate without time.
    double time(size_t row) const { return times_[row]; }
    double start() const { return times_.empty() ? 0 : times_.front(); }
    double end() const { return times_.empty() ? 0 : times_.back(); }
    int line(size_t row) const { return lines_[row]; }
    // Row `row` as it stands.
    TokenValues row(size_t row) const;
    // The values at moment t: each on the straight line between the rows on
    // either side of it; the first or last row beyond the ends.
    TokenValues at(double t) const;
    // The flight's own clock at moment t: "14:03:27" for a log with a clock
    // (its local time), "12.5 s" otherwise.
    std::string clock(double t) const;
    // A moment given by the user: seconds on the timeline, or for a log with
    // a clock its time of day, hh:mm[:ss]. False if it is neither.
    bool moment(const std::string& text, double& t) const;

    // The mapped columns' own values (the log's units) at moment t, one per
    // map line that is read, in the map's order.
    std::vector<double> physical_at(double t) const;
    // The same, said with their columns and units: token -> "IAS 40 knots".
    std::map<uint32_t, std::string> own_at(double t) const;

private:
    friend class LogReader;  // reads a file into these, stage by stage (flight_log.cpp)

    std::string name_;
    std::vector<std::string> notes_;
    std::vector<uint32_t> tokens_;
    bool timed_ = false, clock_ = false;
    std::vector<double> times_;
    std::vector<double> local_;   // a clock's local seconds since its first day's midnight, per row
    std::vector<int> lines_;
    std::vector<double> values_;  // tokens_.size() per row
    size_t physical_count_ = 0;
    std::vector<std::pair<uint32_t, std::string>> physical_names_;  // token, "COLUMN" and " UNIT"
    std::vector<double> physical_;  // physical_count_ per row
};

}  // namespace preview
