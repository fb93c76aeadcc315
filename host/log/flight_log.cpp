#include "host/log/flight_log.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "common/text.h"
#include "host/log/column_map.h"
#include "host/log/dialect.h"
#include "host/log/units.h"
#include "host/log/value_grammar.h"
#include "host/sys/paths.h"

namespace preview {

using common::lower;

namespace {


// The longest line a log may hold: a header of hundreds of columns fits many
// times over; a file that is no CSV (one without line breaks) stops here.
constexpr size_t max_line_bytes = 1 << 20;

// Lines of a file, read a block at a time: a log of any length costs its
// rows, not its bytes. A line ends at LF, CR LF or a CR alone (a spreadsheet
// that saves for the old Mac). `nul` tells whether the line holds a NUL.
class LineReader {
public:
    explicit LineReader(FILE* f) : file_(f) {}
    ~LineReader() { std::fclose(file_); }
    bool next(std::string& line) {
        line.clear();
        while (true) {
            if (pos_ >= buffer_.size()) {
                if (eof_) return !line.empty();
                buffer_.resize(1 << 16);
                const size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
                buffer_.resize(n);
                pos_ = 0;
                if (n == 0) {
                    eof_ = true;
                    return !line.empty();
                }
            }
            // The LF of a CR LF split between two blocks.
            if (after_cr_ && buffer_[pos_] == '\n') ++pos_;
            after_cr_ = false;
            if (pos_ >= buffer_.size()) continue;
            const size_t nl = buffer_.find_first_of("\r\n", pos_);
            if (nl != std::string::npos && buffer_[nl] == '\r') {
                line.append(buffer_, pos_, nl - pos_);
                pos_ = nl + 1;
                if (pos_ < buffer_.size()) pos_ += buffer_[pos_] == '\n';
                else after_cr_ = true;
                return true;
            }
            if (nl == std::string::npos) {
                line.append(buffer_, pos_, std::string::npos);
                pos_ = buffer_.size();
                if (line.size() > max_line_bytes) {
                    overlong_ = true;
                    return false;
                }
                continue;
            }
            line.append(buffer_, pos_, nl - pos_);
            pos_ = nl + 1;
            return true;
        }
    }
    bool failed() const { return std::ferror(file_) != 0; }
    // Whether reading stopped at a line longer than max_line_bytes.
    bool overlong() const { return overlong_; }

private:
    FILE* file_;
    std::string buffer_;
    size_t pos_ = 0;
    bool eof_ = false, overlong_ = false, after_cr_ = false;
};

// A NUL in a line: a file that is no text (a module, a picture), or text
// saved as UTF-16. One message for the whole file.
std::string not_text(const std::string& path, int line, const std::string& bytes) {
    // UTF-16 without its byte-order mark: a NUL beside the first character.
    if (line == 1 && bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0'))
        return path + ": saved as UTF-16; save it as UTF-8 (or plain text) CSV";
    return path + ": not a text file (line " + std::to_string(line) + " holds a NUL byte); expected a CSV flight log, e.g. time,161,625";
}

// A cell or name as a message quotes it: at most 40 characters.
std::string clip(const std::string& s) { return common::clip(s, 40); }

// "a, b, c, d and 6 more".
std::string some_of(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 4; ++i) s += (i ? ", " : "") + v[i];
    if (v.size() > 4) s += " and " + std::to_string(v.size() - 4) + " more";
    return s;
}

// Mistakes one per line.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& e : lines) all += (all.empty() ? "" : "\n") + e;
    return all;
}

constexpr size_t log_row_limit = 1000000;
constexpr size_t max_row_errors = 10;  // told one by one; the rest counted

struct Column {
    ColumnKind kind = ColumnKind::ignored;
    std::string head;        // as the header names it, trimmed
    int slot = -1;           // token: index into tokens_
    bool have = false;       // a row above gave it a value
    double value = 0;        // the last value given
};

// A map line that drives a needle from a column of this log.
struct Mapped {
    size_t cell;
    const MapColumn* map;
    size_t below = 0, above = 0;  // values past the face's figures
    double low = 0, high = 0;     // the furthest held below and above
};

}  // namespace

// Reads one file into a FlightLog in stages: the lines up to the header and
// the dialect they show; what each column is; the map's lines against the
// header; the rows; the notes on what was skipped or mended. Each stage
// returns "" or what is wrong.
class LogReader {
public:
    LogReader(FlightLog& log, const std::string& path, const LogOptions& opt, FILE* f) : log_(log), path_(path), opt_(opt), in_(f) {}

    std::string read() {
        if (std::string e = header(); !e.empty()) return e;
        if (std::string e = columns(); !e.empty()) return e;
        if (std::string e = map_columns(); !e.empty()) return e;
        if (std::string e = kept(); !e.empty() || stop_) return e;
        if (std::string e = rows(); !e.empty()) return e;
        return notes();
    }

private:
    std::string where() const { return path_ + " line " + std::to_string(n_); }

    std::string header();
    std::string columns();
    std::string nearest_token(const std::string& written) const;
    std::string map_columns();
    std::string kept();
    std::string rows();
    // Whether a row names columns, as a header does: a token column, a
    // column word or a mapped column's name where a number should stand.
    bool names_header(const std::vector<std::string>& cells) const {
        size_t named = 0;
        for (size_t i = 0; i < cells.size() && i < cols_.size(); ++i)
            if (!cells[i].empty() && cols_[i].kind != ColumnKind::ignored && lower(trim(cells[i])) == lower(cols_[i].head)) ++named;
        for (const std::string& c : cells)
            if (column_word(lower(trim(c)))) ++named;
        return named >= 2 || (named == 1 && cols_.size() == 1);
    }
    bool same_header(const std::vector<std::string>& cells) const {
        if (cells.size() != cols_.size()) return false;
        for (size_t i = 0; i < cells.size(); ++i)
            if (lower(trim(cells[i])) != lower(cols_[i].head)) return false;
        return true;
    }
    std::string cell_values(const std::vector<std::string>& cells, std::string& missing, size_t& missing_at);
    bool place_row(const std::vector<std::string>& cells, double& t);
    std::string notes();

    FlightLog& log_;
    const std::string& path_;
    const LogOptions& opt_;
    LineReader in_;
    int n_ = 0;  // line number
    std::string line_;
    bool stop_ = false;  // no rows to read, and nothing wrong with that

    // The header.
    const Dialect* dialect_ = &dialects[0];
    std::vector<std::string> heads_, units_;
    int units_at_ = 0, header_line_ = 0;
    // Its columns.
    std::vector<Column> cols_;
    std::vector<Mapped> mapped_;
    std::vector<std::string> unread_, unnamed_, errors_, meant_;
    std::vector<std::string> undrawn_;  // the map's lines whose needle is not drawn
    size_t time_col_ = 0, date_col_ = 0, offset_col_ = 0;
    // The rows.
    bool clock_known_ = false, points_ = false;  // points: between semicolons, cells that write a decimal point
    double day_shift_ = 0, shift_ = 0, first_utc_ = 0, previous_utc_ = 0, step_ = 1, previous_seconds_ = 0, first_step_ = 0;
    size_t steps_back_ = 0, leading_ = 0, restarts_ = 0;
    int first_restart_ = 0;
    bool restart_pending_ = false;  // the next row is a new file's first
    double seconds_shift_ = 0, seconds_step_ = 1;
    int first_step_line_ = 0, first_leading_ = 0;
    std::string leading_column_;
    // The rows' mistakes, all of them in one run: each row with one is left
    // out and the reading goes on. The first few are told, then a count.
    std::vector<std::string> row_errors_;
    size_t more_errors_ = 0;
    int last_error_line_ = 0;
    // A row with fewer cells than the header, held back: the last row of a
    // log that stopped mid-line (a data card losing power) is left out with a
    // note; any other is a mistake.
    std::string short_row_;
    int short_line_ = 0;
    size_t short_cells_ = 0;

    void bad(const std::string& e, int at) {
        if (row_errors_.size() < max_row_errors) row_errors_.push_back(e);
        else ++more_errors_;
        last_error_line_ = std::max(last_error_line_, at);
    }
};

// The lines before the header, and the header.
std::string LogReader::header() {
    std::string units_line;
    bool metadata = false;
    std::vector<std::string> mapped;
    if (opt_.map)
        for (const MapColumn& m : opt_.map->columns()) mapped.push_back(lower(m.column));
    while (true) {
        if (!in_.next(line_)) {
            if (in_.overlong()) return path_ + " line " + std::to_string(n_ + 1) + ": longer than 1 MiB; is it a CSV file?";
            if (metadata && !in_.failed())
                return path_ + ": the log ends inside its header: line 1 is an avionics log's metadata" +
                       (units_at_ ? ", line " + std::to_string(units_at_) + " its units," : "") + " but no line names the columns; was the file cut short?";
            return in_.failed() ? path_ + ": cannot be read to its end" : path_ + ": empty; expected a header row of token numbers, e.g. time,161,625";
        }
        ++n_;
        if (n_ == 1 && line_.compare(0, 3, "\xEF\xBB\xBF") == 0) line_.erase(0, 3);
        // A spreadsheet's "Unicode text": two bytes a character, NULs among them.
        if (n_ == 1 && (line_.compare(0, 2, "\xFF\xFE") == 0 || line_.compare(0, 2, "\xFE\xFF") == 0))
            return path_ + ": saved as UTF-16; save it as UTF-8 (or plain text) CSV";
        if (line_.find('\0') != std::string::npos) return not_text(path_, n_, line_);
        line_ = trim(line_);
        // An avionics data log: a first line of metadata, key="value" cells;
        // the line after it gives the units, the one after that the names.
        if (n_ == 1 && is_metadata_line(line_)) {
            metadata = true;
            continue;
        }
        if (metadata && units_line.empty() && !line_.empty() && !names_columns(line_, mapped)) {
            units_line = line_[0] == '#' ? line_.substr(1) : line_;
            units_at_ = n_;
            continue;
        }
        if (line_.empty() || line_[0] == '#') continue;
        dialect_ = &dialect_of(line_);
        if (!split_csv_line(line_, dialect_->separator, heads_)) return where() + ": a quote is not closed";
        break;
    }
    header_line_ = n_;
    if (!units_line.empty()) split_csv_line(units_line, dialect_->separator, units_);
    return "";
}

// The token a needle drawn reads that a header's number most likely means
// ("69" for "96", "161" for "16l"), or "".
std::string LogReader::nearest_token(const std::string& written) const {
    if (!opt_.read) return "";
    // A token another column gives is not the one meant.
    std::vector<std::string> read;
    for (uint32_t t : *opt_.read)
        if (std::none_of(heads_.begin(), heads_.end(), [&](const std::string& h) { return trim(h) == std::to_string(t); })) read.push_back(std::to_string(t));
    return common::did_you_mean(written, read);
}

// What each column is, by the dialect's column words.
std::string LogReader::columns() {
    cols_.resize(heads_.size());
    // A header with fewer names than its units line: the file was cut in it.
    if (units_.size() > heads_.size())
        errors_.push_back(where() + ": the header names " + std::to_string(heads_.size()) + " of the " + std::to_string(units_.size()) +
                          " columns its units line (line " + std::to_string(units_at_) + ") gives; was the log cut inside its header?");
    std::map<std::string, size_t> seen;
    auto column_at = [&](size_t i) { return where() + ": column " + std::to_string(i + 1); };
    for (size_t i = 0; i < heads_.size(); ++i) {
        Column& c = cols_[i];
        c.head = trim(heads_[i]);
        // A column without a name: the empty columns a spreadsheet leaves
        // after the last one, or after a trailing separator.
        if (c.head.empty()) continue;
        const std::string key = lower(c.head);
        uint32_t t;
        std::string id;
        if (parse_whole_number(c.head, t)) {
            id = std::to_string(t);
            if (opt_.read && !opt_.read->count(t)) {
                unread_.push_back(std::to_string(i + 1) + " (token " + id + ")");
                if (const std::string meant = nearest_token(id); !meant.empty()) meant_.push_back("did you mean " + meant + " for column " + std::to_string(i + 1) + "? a needle drawn reads it");
            } else {
                c.kind = ColumnKind::token;
                c.slot = int(log_.tokens_.size());
                log_.tokens_.push_back(t);
            }
        } else if (const ColumnWord* w = column_word(key)) {
            c.kind = w->kind, id = w->id;
        } else if (opt_.map) {
            id = key;
        } else {
            double d;
            const std::string neither = column_at(i) + " \"" + clip(c.head) + "\" is neither a token number nor time (seconds) or frame";
            if (parse_value(c.head, d))
                errors_.push_back(neither + "; is the header row missing? The first row names the columns, e.g. time,161,625");
            else if (const std::string word = meant_word(key); !word.empty())
                errors_.push_back(neither + "; did you mean " + word + "?");
            else if (looks_like_token(c.head))
                errors_.push_back(column_at(i) + " \"" + clip(c.head) + "\" is not a token number (a whole number, e.g. 161)" +
                                  (nearest_token(c.head).empty() ? "" : "; did you mean " + nearest_token(c.head) + "?"));
            else
                unnamed_.push_back(std::to_string(i + 1) + " \"" + clip(c.head) + "\"");
            continue;
        }
        if (seen.count(id) && (c.kind != ColumnKind::ignored || opt_.map))
            errors_.push_back(column_at(i) + " \"" + clip(c.head) + "\" repeats column " + std::to_string(seen[id] + 1));
        seen.emplace(id, i);
    }
    if (!opt_.map && !unnamed_.empty()) {
        // Names of a log in physical units: one line for them all.
        const std::string s = some_of(unnamed_);
        errors_.push_back(where() + ": " + (unnamed_.size() == 1 ? "column " : "columns ") + s + (unnamed_.size() == 1 ? " is" : " are") +
                          " neither a token number nor time (seconds) or frame; a log in physical units needs --map FILE");
        unnamed_.clear();
    }
    return "";
}

// The map's lines against the header: each column found, not a token's or
// the time's, its token not given twice, its unit not contradicted by the
// log's units line.
std::string LogReader::map_columns() {
    // A header cut short names too few columns to hold the map's against.
    if (opt_.map && units_.size() <= heads_.size()) {
        const ColumnMap& map = *opt_.map;
        std::map<uint32_t, std::string> token_from;
        for (size_t i = 0; i < cols_.size(); ++i)
            if (cols_[i].kind == ColumnKind::token) token_from[log_.tokens_[size_t(cols_[i].slot)]] = "column " + std::to_string(i + 1);
        std::vector<std::string>& undrawn = undrawn_;
        for (const MapColumn& m : map.columns()) {
            const std::string at = map.name() + " line " + std::to_string(m.line);
            size_t i = 0;
            while (i < cols_.size() && lower(cols_[i].head) != lower(m.column)) ++i;
            if (i == cols_.size()) {
                std::vector<std::string> names;
                for (const Column& c : cols_)
                    if (!c.head.empty()) names.push_back(c.head);
                const std::string meant = common::did_you_mean(m.column, names);
                errors_.push_back(at + ": column \"" + m.column + "\" is not in the header of " + path_ + " (line " + std::to_string(header_line_) + ")" +
                                  (meant.empty() ? "" : "; did you mean \"" + meant + "\"?"));
                continue;
            }
            if (cols_[i].kind != ColumnKind::ignored && cols_[i].kind != ColumnKind::mapped) {
                errors_.push_back(at + ": column \"" + m.column + "\" of " + path_ + " is a token or time column, not a value");
                continue;
            }
            if (opt_.read && !opt_.read->count(m.token)) {
                undrawn.push_back(std::to_string(m.line));
                continue;
            }
            if (token_from.count(m.token)) {
                errors_.push_back(at + ": " + m.needle + " reads token " + std::to_string(m.token) + ", which " + token_from[m.token] + " of " +
                                  path_ + " gives already");
                continue;
            }
            // The log's own units line, where it says one the map contradicts.
            if (i < units_.size()) {
                const Unit *theirs = find_unit(trim(units_[i])), *ours = find_unit(m.unit);
                if (theirs && ours && !(theirs->quantity == ours->quantity && theirs->scale == ours->scale && theirs->offset == ours->offset)) {
                    errors_.push_back(at + ": column \"" + m.column + "\" is in " + trim(units_[i]) + " by the units line of " + path_ + " (line " +
                                      std::to_string(units_at_) + "); the map reads it as " + m.unit);
                    continue;
                }
            }
            token_from[m.token] = "map line " + std::to_string(m.line);
            cols_[i].kind = ColumnKind::mapped;  // a column may drive several needles
            mapped_.push_back({i, &m});
        }
        for (size_t i = 0; i < cols_.size(); ++i)
            if (cols_[i].kind == ColumnKind::ignored && !cols_[i].head.empty() && lower(cols_[i].head) != "frame")
                unnamed_.push_back("\"" + clip(cols_[i].head) + "\"");
        if (!undrawn.empty()) {
            std::string s;
            for (const std::string& u : undrawn) s += (s.empty() ? "" : ", ") + u;
            log_.notes_.push_back(map.name() + (undrawn.size() == 1 ? " line " : " lines ") + s + " drive" +
                                  (undrawn.size() == 1 ? "s a needle" : " needles") + " not drawn; skipped");
        }
    }
    return joined(errors_);
}

// The tokens kept and the notes on the columns skipped.
std::string LogReader::kept() {
    for (const Mapped& m : mapped_) {
        log_.tokens_.push_back(m.map->token);
        log_.physical_names_.push_back({m.map->token, cols_[m.cell].head + "\t" + m.map->unit});
    }
    if (!unread_.empty()) {
        std::string s;
        for (const std::string& u : unread_) s += (s.empty() ? "" : ", ") + u;
        log_.notes_.push_back(path_ + ": " + (unread_.size() == 1 ? "column " : "columns ") + s +
                              (unread_.size() == 1 ? " holds a token" : " hold tokens") + " that no needle drawn reads; skipped" +
                              (meant_.empty() ? "" : " (" + some_of(meant_) + ")"));
    }
    if (!unnamed_.empty()) {
        const std::string s = some_of(unnamed_);
        log_.notes_.push_back(path_ + ": " + std::to_string(unnamed_.size()) + (unnamed_.size() == 1 ? " column" : " columns") +
                              " that the map does not name skipped (" + s + ")");
    }
    // With no map line left that a needle drawn reads, the map's mistakes
    // (told by load) say why.
    if (log_.tokens_.empty() && opt_.map && !opt_.map->mistakes().empty()) {
        stop_ = true;
        return "";
    }
    // A map whose every good line drives a needle of a gauge not drawn.
    if (log_.tokens_.empty() && opt_.map && !undrawn_.empty()) {
        std::string s;
        for (const std::string& u : undrawn_) s += (s.empty() ? "" : ", ") + u;
        return opt_.map->name() + (undrawn_.size() == 1 ? " line " + s + " drives a needle" : " lines " + s + " drive needles") +
               " not drawn, and no line a needle drawn; draw " + (undrawn_.size() == 1 ? "its gauge" : "their gauges") +
               ", or map a needle of the gauges drawn";
    }
    if (log_.tokens_.empty())
        return path_ + " line " + std::to_string(header_line_) + ": " +
               (unread_.empty() ? std::string("the header row names no token") : "no column holds a token that a needle drawn reads") +
               (!meant_.empty() ? "; " + some_of(meant_) : opt_.map ? "" : " (the first row names the columns, e.g. time,161,625)");
    time_col_ = date_col_ = offset_col_ = cols_.size();
    for (size_t i = 0; i < cols_.size(); ++i) {
        if (cols_[i].kind == ColumnKind::time) time_col_ = i;
        if (cols_[i].kind == ColumnKind::date) date_col_ = i;
        if (cols_[i].kind == ColumnKind::offset) offset_col_ = i;
    }
    log_.timed_ = time_col_ < cols_.size();
    log_.physical_count_ = mapped_.size();
    return "";
}

// Each column's value in this row, or the one it holds from above: "" or
// the row's mistake; `missing` names the first column without a value yet.
std::string LogReader::cell_values(const std::vector<std::string>& cells, std::string& missing, size_t& missing_at) {
    for (size_t i = 0; i < cols_.size(); ++i) {
        Column& c = cols_[i];
        if (c.kind == ColumnKind::ignored) continue;
        std::string cell = cells[i];
        auto name = [&] {
            std::string s = "column " + std::to_string(i + 1);
            if (c.kind == ColumnKind::token) return s + " (token " + c.head + ")";
            s += " \"" + clip(c.head) + "\"";
            if (c.kind == ColumnKind::mapped)
                for (const Mapped& m : mapped_)
                    if (m.cell == i) return s + " (token " + std::to_string(m.map->token) + ", " + m.map->needle + ")";
            return s;
        };
        if (cell.empty()) {
            if (!c.have && missing.empty()) missing = name(), missing_at = i;
            continue;
        }
        if (c.kind != ColumnKind::date && c.kind != ColumnKind::offset) cell = plain_number(cell, dialect_->decimal_comma, points_);
        double d = 0;
        std::string problem;
        switch (c.kind) {
        case ColumnKind::time: {
            if (!clock_known_) log_.clock_ = cell.find(':') != std::string::npos, clock_known_ = true;
            const bool ok = log_.clock_ ? parse_clock(cell, d) : parse_value(cell, d) && std::isfinite(d);
            if (!ok)
                problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not " +
                          (log_.clock_ ? "a time of day (hh:mm:ss)" : "a finite number of seconds");
            break;
        }
        case ColumnKind::date:
            if (!parse_date(cells[i], d)) problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not a date (yyyy-mm-dd)";
            break;
        case ColumnKind::offset:
            if (!parse_offset(cell, d)) problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not a UTC offset (+hh:mm)";
            break;
        default:
            if (!parse_value(cell, d)) problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not a number";
            break;
        }
        if (!problem.empty()) return problem;
        c.value = d;
        c.have = true;
    }
    return "";
}

// The row's moment on the timeline; false if the row is left out (its
// mistake told).
bool LogReader::place_row(const std::vector<std::string>& cells, double& t) {
    const size_t rows = log_.rows();
    if (!log_.timed_) {
        t = double(rows) / opt_.untimed_rate;
    } else if (!log_.clock_) {
        t = cols_[time_col_].value + seconds_shift_;
        // A new file's seconds start again: its rows follow on, one usual
        // step after the last row of the file before.
        if (restart_pending_ && rows) seconds_shift_ += previous_seconds_ + seconds_step_ - t, t = previous_seconds_ + seconds_step_;
        restart_pending_ = false;
        if (rows && t < previous_seconds_) {
            bad(where() + ": time " + clip(cells[time_col_]) + " is before the previous row's", n_);
            return false;
        }
        if (rows && t > previous_seconds_) seconds_step_ = t - previous_seconds_;
        previous_seconds_ = t;
    } else {
        const double days = date_col_ < cols_.size() ? cols_[date_col_].value : 0;
        const double offset = offset_col_ < cols_.size() ? cols_[offset_col_].value : 0;
        double local = days * 86400 + cols_[time_col_].value + day_shift_;
        double utc = local - offset;
        // Without a date, a clock passing midnight starts again at 0.
        if (date_col_ == cols_.size() && rows && utc < previous_utc_ - 43200) day_shift_ += 86400, local += 86400, utc += 86400;
        if (!rows) first_utc_ = utc;
        if (rows && utc < previous_utc_) {
            // The clock stepped back: the row stands one usual step after
            // the previous one, and the rows after it follow on.
            if (steps_back_++ == 0) first_step_line_ = n_, first_step_ = previous_utc_ - utc;
            shift_ += previous_utc_ - utc + step_;
        } else if (rows && utc > previous_utc_) {
            step_ = utc - previous_utc_;
        }
        previous_utc_ = utc;
        t = utc - first_utc_ + shift_;
        log_.local_.push_back(local);
    }
    return true;
}

// Every row after the header.
std::string LogReader::rows() {
    std::vector<std::string> cells;
    while (in_.next(line_)) {
        ++n_;
        if (line_.find('\0') != std::string::npos) return not_text(path_, n_, line_);
        line_ = trim(line_);
        if (line_.empty() || line_[0] == '#') continue;
        if (!short_row_.empty()) bad(short_row_, short_line_), short_row_.clear();
        if (!split_csv_line(line_, dialect_->separator, cells)) {
            bad(where() + ": a quote is not closed", n_);
            continue;
        }
        if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); })) continue;
        if (names_header(cells)) {
            // The logger started a new file and wrote its header again: the
            // rows after it go on when its columns are the first header's.
            if (!same_header(cells)) {
                bad(where() + ": a second header, with other columns than line " + std::to_string(header_line_) +
                        "'s (the logger started a new file here); split the log at this line",
                    n_);
                return joined(row_errors_);
            }
            if (restarts_++ == 0) first_restart_ = n_;
            restart_pending_ = true;
            continue;
        }
        if (cells.size() != cols_.size()) {
            const std::string e = where() + ": " + std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") + ", the header has " +
                                  std::to_string(cols_.size());
            if (cells.size() < cols_.size()) short_row_ = e, short_line_ = n_, short_cells_ = cells.size();
            else bad(e, n_);
            continue;
        }
        if (log_.rows() == log_row_limit) return path_ + ": more than " + std::to_string(log_row_limit) + " rows; a log plays up to that many";
        if (dialect_->decimal_comma && !points_) points_ = std::any_of(cells.begin(), cells.end(), shows_decimal_point);
        std::string missing;
        size_t missing_at = 0;
        if (std::string problem = cell_values(cells, missing, missing_at); !problem.empty()) {
            bad(problem, n_);
            continue;
        }
        if (!missing.empty()) {
            // The minutes before the engine starts, in a log read through a
            // map; anywhere else a mistake, told once for the column.
            if (!opt_.map || log_.rows() > 0) {
                bad(where() + ", " + missing + ": empty, and no row above gives it a value", n_);
                cols_[missing_at].have = true;
                continue;
            }
            if (leading_++ == 0) first_leading_ = n_;
            leading_column_ = missing;
            continue;
        }
        double t;
        if (!place_row(cells, t)) continue;
        log_.times_.push_back(t);
        log_.lines_.push_back(n_);
        for (const Column& c : cols_)
            if (c.kind == ColumnKind::token) log_.values_.push_back(c.value);
        for (Mapped& m : mapped_) {
            const double v = cols_[m.cell].value;
            int held = 0;
            log_.values_.push_back(m.map->to_token(v, held));
            log_.physical_.push_back(v);
            if (held < 0 && (!m.below++ || v < m.low)) m.low = v;
            if (held > 0 && (!m.above++ || v > m.high)) m.high = v;
        }
    }
    if (in_.failed()) return path_ + ": cannot be read to its end";
    if (in_.overlong()) bad(path_ + " line " + std::to_string(n_ + 1) + ": longer than 1 MiB; is it a CSV file?", n_ + 1);
    if (!row_errors_.empty()) {
        std::string all = joined(row_errors_);
        if (more_errors_)
            all += "\n" + path_ + ": " + std::to_string(more_errors_) + " more " + (more_errors_ == 1 ? "row has a mistake" : "rows have mistakes") +
                   ", the last at line " + std::to_string(last_error_line_);
        return all;
    }
    return "";
}

// What the reader skipped or mended.
std::string LogReader::notes() {
    std::vector<std::string>& notes = log_.notes_;
    if (!short_row_.empty())
        notes.push_back(path_ + " line " + std::to_string(short_line_) + ": the last row is cut short (" + std::to_string(short_cells_) + " of " +
                        std::to_string(cols_.size()) + " cells); skipped");
    if (!log_.rows()) {
        if (leading_) return path_ + ": no row has a value in every mapped column (" + leading_column_ + " has none)";
        if (!short_row_.empty())
            return path_ + " line " + std::to_string(short_line_) + ": the only row is cut short (" + std::to_string(short_cells_) + " of " +
                   std::to_string(cols_.size()) + " cells); was the file cut short?";
        return path_ + ": no rows after the header row";
    }
    if (restarts_)
        notes.push_back(path_ + ": the logger started a new file at line " + std::to_string(first_restart_) +
                        (restarts_ == 1 ? "" : " (and " + std::to_string(restarts_ - 1) + " more times)") +
                        ": a second header with the same columns; the rows after it are read on");
    if (leading_)
        notes.push_back(path_ + ": the first " + (leading_ == 1 ? std::string("row") : std::to_string(leading_) + " rows") + " (from line " +
                        std::to_string(first_leading_) + ") skipped: " + leading_column_ + " has no value before line " +
                        std::to_string(log_.lines_.front()));
    if (steps_back_)
        notes.push_back(path_ + ": the clock steps back at " + std::to_string(steps_back_) + (steps_back_ == 1 ? " row" : " rows") +
                        " (first at line " + std::to_string(first_step_line_) + ", by " + common::number(first_step_) + " s" +
                        "); the rows keep their order on a timeline that runs on");
    for (const Mapped& m : mapped_) {
        const std::string column = path_ + ": column \"" + cols_[m.cell].head + "\" (" + m.map->needle + ") ";
        if (m.below) notes.push_back(column + m.map->held_note(-1, m.below, m.low));
        if (m.above) notes.push_back(column + m.map->held_note(1, m.above, m.high));
    }
    return "";
}

std::string FlightLog::load(const std::string& path, const LogOptions& opt) {
    *this = FlightLog();
    name_ = path;
    std::string err;
    if (err = input_file_problem("--csv", path); err.empty()) {
        if (FILE* f = open_file(path, "rb")) err = LogReader(*this, path, opt, f).read();
        else err = "--csv " + path + ": cannot be read";
    }
    if (!opt.map || opt.map->mistakes().empty()) return err;
    // The map's own mistakes and those of its lines against this log, by the
    // map's line; the log's own after them.
    const std::string head = opt.map->name() + " line ";
    std::vector<std::pair<long, std::string>> by_line;
    auto add = [&](const std::string& e) { by_line.push_back({e.rfind(head, 0) == 0 ? std::atol(e.c_str() + head.size()) : LONG_MAX, e}); };
    for (const std::string& e : opt.map->mistakes()) add(e);
    for (size_t b = 0, e; b < err.size(); b = e + 1) {
        e = std::min(err.find('\n', b), err.size());
        add(err.substr(b, e - b));
    }
    std::stable_sort(by_line.begin(), by_line.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string all;
    for (const auto& [line, e] : by_line) all += (all.empty() ? "" : "\n") + e;
    return all;
}

TokenValues FlightLog::row(size_t r) const {
    TokenValues out;
    const size_t n = tokens_.size();
    for (size_t i = 0; i < n; ++i) out.push_back({tokens_[i], values_[r * n + i]});
    return out;
}

namespace {

// The rows on either side of t and the weight of the later one.
void bracket(const std::vector<double>& times, double t, size_t& a, size_t& b, double& u) {
    b = size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    a = b == 0 ? 0 : b - 1;
    if (b >= times.size()) b = times.size() - 1;
    const double span = times[b] - times[a];
    u = b > a && span > 0 ? std::clamp((t - times[a]) / span, 0.0, 1.0) : 0.0;
}

}  // namespace

TokenValues FlightLog::at(double t) const {
    TokenValues out;
    if (times_.empty()) return out;
    size_t a, b;
    double u;
    bracket(times_, t, a, b, u);
    const size_t n = tokens_.size();
    for (size_t i = 0; i < n; ++i) out.push_back({tokens_[i], values_[a * n + i] + (values_[b * n + i] - values_[a * n + i]) * u});
    return out;
}

std::vector<double> FlightLog::physical_at(double t) const {
    std::vector<double> out;
    if (times_.empty() || !physical_count_) return out;
    size_t a, b;
    double u;
    bracket(times_, t, a, b, u);
    const size_t n = physical_count_;
    for (size_t i = 0; i < n; ++i) out.push_back(physical_[a * n + i] + (physical_[b * n + i] - physical_[a * n + i]) * u);
    return out;
}

std::map<uint32_t, std::string> FlightLog::own_at(double t) const {
    std::map<uint32_t, std::string> out;
    const std::vector<double> v = physical_at(t);
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& [token, name] = physical_names_[i];
        char b[32];
        std::snprintf(b, sizeof b, " %.6g ", v[i]);
        const size_t tab = name.find('\t');
        out[token] = name.substr(0, tab) + b + name.substr(tab + 1);
    }
    return out;
}

std::string FlightLog::clock(double t) const {
    char b[48];
    if (!clock_ || times_.empty()) {
        std::snprintf(b, sizeof b, "%.1f s", t);
        return b;
    }
    size_t a, c;
    double u;
    bracket(times_, t, a, c, u);
    double s = std::fmod(local_[a] + std::max(0.0, t - times_[a]), 86400.0);
    if (s < 0) s += 86400;
    const long whole = long(std::floor(s));
    std::snprintf(b, sizeof b, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return b;
}

bool FlightLog::moment(const std::string& text, double& t) const {
    double v;
    if (parse_value(text, v) && std::isfinite(v)) {
        t = v;
        return true;
    }
    if (!clock_ || !parse_clock(text, v) || times_.empty()) return false;
    // That time of day on the log's first day, or on the next one when it
    // comes before the first row (a log that passes midnight); up to a
    // minute before the first row is the first row ("10:14" for 10:14:04).
    const double first = local_.front();
    double when = std::floor(first / 86400) * 86400 + v;
    if (when < first - 60) when += 86400;
    for (size_t r = 0; r < times_.size(); ++r) {
        if (local_[r] >= when) {
            t = r == 0 ? start() : std::max(times_[r - 1], times_[r] - (local_[r] - when));
            return true;
        }
    }
    t = end() + 1;  // after the log
    return true;
}

}  // namespace preview
