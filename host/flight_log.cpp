/*
 * Reads a delimited text table of token values one row at a time. read_header() must come first:
 * it settles the separator, what each column means and how many cells a row needs, and next()
 * holds every row to that. Both take their lines from read_line(), which reads the file in blocks,
 * so a long log is never held whole. Failures come back as text that names the file and, where one
 * is to blame, the line.
 */
#include "host/flight_log.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace preview {

namespace {

// Carriage returns count as blanks here, which is how lines ending in CR LF lose their CR.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool parse_token(const std::string& s, uint32_t& out) {
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum. 4294967295
    // is accepted and 4294967296 is refused by the range test below; signs and blanks are refused
    // as non-digits.
    if (s.empty() || s.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

bool parse_value(const std::string& s, double& out) {
    if (s.empty()) return false;
    // NaN is let through in any case of letters as a real input, so a caller that needs a finite
    // number must test for it.
    if (lower(s) == "nan") {
        out = std::nan("");
        return true;
    }
    // Decimal and finite only: strtod would take hex, "inf" and 1e999 too.
    if (s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* e = nullptr;
    out = std::strtod(s.c_str(), &e);
    // The whole text must have been used, so "1e" and "1-2" fail. A number too large, such as
    // 1e999, has by now put infinity in out, so out means nothing when false is returned.
    return *e == 0 && std::isfinite(out);
}

// Splits one line into cells. Cells outside quotes are trimmed, quoted ones keep their blanks, and
// a doubled quote inside quotes stands for one.
bool split_csv_line(const std::string& line, char sep, std::vector<std::string>& cells) {
    cells.clear();
    std::string cell;
    bool quoted = false, was_quoted = false;
    for (size_t i = 0; i <= line.size(); ++i) {
        // A separator is imagined after the last character, so the last cell is stored by the same
        // branch as the others. Reaching that point inside quotes means the quote was never
        // closed.
        const char c = i < line.size() ? line[i] : sep;
        if (quoted) {
            if (i == line.size()) return false;
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && trim(cell).empty()) {
            quoted = was_quoted = true;
            cell.clear();
        } else if (c == sep) {
            cells.push_back(was_quoted ? cell : trim(cell));
            cell.clear();
            was_quoted = false;
        } else {
            cell += c;
        }
    }
    return true;
}

// Takes over the open file, which the destructor closes, so the caller must not close it too.
FlightLog::FlightLog(FILE* f, std::string name) : file_(f), name_(std::move(name)) {}

FlightLog::~FlightLog() {
    if (file_) std::fclose(file_);
}

std::string FlightLog::where() const { return name_ + " line " + std::to_string(line_); }

// Gives the next line without its newline. A line that runs past the end of a block is gathered
// piece by piece, and a last line without a newline still counts. False means that nothing is
// left.
bool FlightLog::read_line(std::string& line) {
    line.clear();
    while (true) {
        if (buffer_pos_ >= buffer_.size()) {
            if (eof_) return !line.empty();
            buffer_.resize(1 << 16);
            const size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
            buffer_.resize(n);
            buffer_pos_ = 0;
            if (n == 0) {
                eof_ = true;
                return !line.empty();
            }
        }
        const size_t nl = buffer_.find('\n', buffer_pos_);
        if (nl == std::string::npos) {
            line.append(buffer_, buffer_pos_, std::string::npos);
            buffer_pos_ = buffer_.size();
            continue;
        }
        line.append(buffer_, buffer_pos_, nl - buffer_pos_);
        buffer_pos_ = nl + 1;
        return true;
    }
}

std::string FlightLog::read_header() {
    std::string line;
    while (read_line(line)) {
        ++line_;
        // A UTF-8 byte order mark would otherwise stick to the first column's name, and "time"
        // would not be recognised.
        if (line_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        // A spreadsheet's "Unicode text": two bytes a character, NULs among them.
        if ((line_ == 1 && (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0)) ||
            line.find('\0') != std::string::npos)
            return name_ + ": saved as UTF-16; save it as UTF-8 (or plain text) CSV";
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        // Commas, or semicolons (where the comma is the decimal point), or tabs.
        const bool comma = line.find(',') != std::string::npos, semicolon = line.find(';') != std::string::npos;
        // Settled from the header alone and used for every row after it. With none of the three
        // present there is one column, and a comma serves.
        separator_ = comma ? ',' : semicolon ? ';' : line.find('\t') != std::string::npos ? '\t' : ',';
        std::vector<std::string> cells;
        if (!split_csv_line(line, separator_, cells)) return where() + ": a quote is not closed";
        std::map<std::string, size_t> seen;
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::string c = cells[i];
            const std::string key = lower(c);
            uint32_t t;
            if (parse_token(c, t)) {
                // Each column gets an entry in column_: the index of its token in tokens_, or -1
                // for time, or -2 for a frame column that is skipped.
                column_.push_back(int(tokens_.size()));
                tokens_.push_back(t);
            } else if (key == "time" || key == "seconds") {
                column_.push_back(-1);
                time_column_ = int(i);
            } else if (key == "frame") {
                column_.push_back(-2);
            } else {
                double d;
                // A name that parses as a number but not as a token, such as 0.5, suggests that
                // this is already a data row.
                const std::string hint = parse_value(c, d) ? "; is the header row missing? The first row names the columns, e.g. time,161,625"
                                                      : "";
                return where() + ": column " + std::to_string(i + 1) + " \"" + c +
                       "\" is neither a token number nor time (seconds) or frame" + hint;
            }
            // Spellings of the same column are brought to one form, so 0161 repeats 161 and
            // "seconds" repeats "time".
            const std::string id = parse_token(c, t) ? std::to_string(t) : key == "seconds" ? "time" : key;
            if (seen.count(id))
                return where() + ": column " + std::to_string(i + 1) + " \"" + c + "\" repeats column " +
                       std::to_string(seen[id] + 1);
            seen[id] = i;
        }
        if (tokens_.empty()) return where() + ": the header row names no token";
        cells_ = cells.size();
        return "";
    }
    return name_ + ": empty; expected a header row of token numbers, e.g. time,161,625";
}

// Fills row with the next data row, passing over blank lines and those starting with #. False
// means either the end or a failure; error is written only on failure, so it should be empty
// before the call. After a failure row may be partly filled.
bool FlightLog::next(LogRow& row, std::string& error) {
    std::string line;
    std::vector<std::string> cells;
    while (read_line(line)) {
        ++line_;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (!split_csv_line(line, separator_, cells)) {
            error = where() + ": a quote is not closed";
            return false;
        }
        if (cells.size() != cells_) {
            error = where() + ": " + std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") + ", the header has " + std::to_string(cells_);
            return false;
        }
        row.line = line_;
        row.values.assign(tokens_.size(), 0.0);
        for (size_t i = 0; i < cells.size(); ++i) {
            // Frame cells are not parsed, so they may hold any text.
            if (column_[i] == -2) continue;
            double d;
            if (!parse_value(cells[i], d)) {
                error = where() + ", column " + std::to_string(i + 1) + ": \"" + cells[i] + "\" is not a number";
                return false;
            }
            if (column_[i] == -1) {
                // parse_value lets "nan" through, and a NaN time would also slip past the order
                // test below, since comparing with it is false.
                if (!std::isfinite(d)) {
                    error = where() + ": time \"" + cells[i] + "\" is not a finite number of seconds";
                    return false;
                }
                // Equal times are allowed; only a step backwards stops the reading.
                if (have_previous_time_ && d < previous_time_) {
                    error = where() + ": time " + cells[i] + " is before the previous row's";
                    return false;
                }
                have_previous_time_ = true;
                previous_time_ = d;
                // Without a time column row.time is left as the caller had it.
                row.time = d;
            } else {
                row.values[size_t(column_[i])] = d;
            }
        }
        return true;
    }
    // A failed read ends the lines just as the end of the file does, and only ferror tells the two
    // apart.
    if (std::ferror(file_)) error = name_ + ": cannot be read to its end";
    return false;
}

}  // namespace preview
