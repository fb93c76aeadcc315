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
#include "host/sys/paths.h"

namespace preview {

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

using common::lower;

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

// The separator a header row uses: the most frequent of comma, semicolon
// and tab outside quotes (a comma when tied or none).
char separator_of(const std::string& line) {
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        comma += c == ',', semicolon += c == ';', tab += c == '\t';
    }
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma && tab > semicolon) return '\t';
    return ',';
}

enum class Kind { token, mapped, time, date, offset, ignored };

struct Column {
    Kind kind = Kind::ignored;
    std::string head;        // as the header names it, trimmed
    int slot = -1;           // token: index into tokens_
    bool have = false;       // a row above gave it a value
    double value = 0;        // the last value given
};

// "12:04:31" or "12:04:31.5": seconds since midnight. A spreadsheet that
// saved the log again may write "12:04:31 PM".
bool parse_clock(const std::string& text, double& out) {
    std::string s = text;
    int half = -1;  // 0 AM, 12 PM
    if (s.size() > 3 && s[s.size() - 3] == ' ') {
        const std::string suffix = lower(s.substr(s.size() - 2));
        if (suffix == "am" || suffix == "pm") half = suffix == "am" ? 0 : 12, s.resize(s.size() - 3);
    }
    int h = 0, m = 0, n = 0;
    if (std::sscanf(s.c_str(), "%d:%d%n", &h, &m, &n) != 2 || h < 0 || h > 47 || m < 0 || m > 59) return false;
    if (half >= 0) {
        if (h < 1 || h > 12) return false;
        h = h % 12 + half;
    }
    double sec = 0;
    if (s[size_t(n)] == ':') {
        const std::string rest = s.substr(size_t(n) + 1);
        if (rest.empty() || !parse_value(rest, sec) || !(sec >= 0 && sec < 61)) return false;
    } else if (s[size_t(n)] != 0) {
        return false;
    }
    out = h * 3600.0 + m * 60.0 + sec;
    return true;
}

// "2026-05-01" (or with slashes), or "01.05.2026" as a spreadsheet that
// saved the log again writes it, day first: days since 1970-01-01.
bool parse_date(const std::string& s, double& out) {
    int y = 0, m = 0, d = 0, n = 0;
    if ((std::sscanf(s.c_str(), "%d-%d-%d%n", &y, &m, &d, &n) != 3 && std::sscanf(s.c_str(), "%d/%d/%d%n", &y, &m, &d, &n) != 3 &&
         (std::sscanf(s.c_str(), "%d.%d.%d%n", &d, &m, &y, &n) != 3 || s.find('.') > 2)) ||
        size_t(n) != s.size() || y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // Days from the civil date, the proleptic Gregorian calendar.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    out = double(era) * 146097 + doe - 719468;
    return true;
}

// "-05:00", "+1:00", "+01", "0": seconds east of UTC.
bool parse_offset(const std::string& s, double& out) {
    if (s.empty()) return false;
    const bool minus = s[0] == '-';
    const std::string body = s[0] == '-' || s[0] == '+' ? s.substr(1) : s;
    int h = 0, m = 0, n = 0;
    if (std::sscanf(body.c_str(), "%d:%d%n", &h, &m, &n) == 2 && size_t(n) == body.size()) {
    } else if (std::sscanf(body.c_str(), "%d%n", &h, &n) == 1 && size_t(n) == body.size()) {
        m = 0;
    } else {
        return false;
    }
    if (h < 0 || h > 14 || m < 0 || m > 59) return false;
    out = (minus ? -1 : 1) * (h * 3600.0 + m * 60.0);
    return true;
}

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
std::string plain_number(const std::string& cell, bool decimal_comma, bool points) {
    const char point = decimal_comma ? ',' : '.';
    size_t i = cell[0] == '-' || cell[0] == '+' ? 1 : 0;
    const size_t first = i;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
    const size_t lead = i - first;
    std::string grouped = cell.substr(0, i), sep;
    size_t groups = 0;
    if (lead >= 1 && lead <= 3 && cell[first] != '0') {
        while (i < cell.size()) {
            // The separator: one ASCII character, or a no-break space in UTF-8.
            std::string s;
            if (cell.compare(i, 2, "\xC2\xA0") == 0) s = cell.substr(i, 2);
            else if (cell.compare(i, 3, "\xE2\x80\xAF") == 0) s = cell.substr(i, 3);
            else if (cell[i] == ' ' || cell[i] == (decimal_comma ? (points ? ' ' : '.') : ',')) s = cell.substr(i, 1);
            else break;
            if (!sep.empty() && s != sep) break;
            size_t d = i + s.size(), e = d;
            while (e < cell.size() && std::isdigit(static_cast<unsigned char>(cell[e]))) ++e;
            if (e - d != 3) break;
            sep = s, grouped += cell.substr(d, 3), i = e, ++groups;
        }
    }
    std::string out = groups && (i == cell.size() || cell[i] == point || cell[i] == 'e' || cell[i] == 'E') ? grouped + cell.substr(i) : cell;
    if (decimal_comma) std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

// Whether a cell is a number with a point that can only be a decimal point:
// "0.033", "39.860000", "14.5", "1.5e3", not "1.500" (a thousand and five
// hundred where the comma is the decimal point). One such cell in a log
// between semicolons says the program that wrote it writes points.
bool shows_decimal_point(const std::string& cell) {
    size_t i = !cell.empty() && (cell[0] == '-' || cell[0] == '+') ? 1 : 0;
    const size_t first = i;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
    const size_t lead = i - first;
    if (i == cell.size() || cell[i] != '.') return false;
    const size_t dot = i++;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
    const size_t places = i - dot - 1;
    const bool exponent = i < cell.size() && (cell[i] == 'e' || cell[i] == 'E');
    if (exponent) {
        ++i;
        if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) ++i;
        const size_t digits = i;
        while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
        if (i == digits) return false;
    }
    if (i != cell.size() || places == 0) return false;
    return exponent || places != 3 || lead == 0 || lead > 3 || cell[first] == '0';
}

// Whether a line names columns (a header), not units: a token number, a
// time or date column, or a column the map names.
bool names_columns(const std::string& line, const ColumnMap* map) {
    std::vector<std::string> cells;
    split_csv_line(line[0] == '#' ? line.substr(1) : line, separator_of(line), cells);
    for (const std::string& c : cells) {
        const std::string key = lower(trim(c));
        uint32_t t;
        if (parse_token(key, t) || key == "time" || key == "lcl time" || key == "lcl date" || key == "seconds") return true;
        if (map)
            for (const MapColumn& m : map->columns())
                if (lower(m.column) == key) return true;
    }
    return false;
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

}  // namespace

bool parse_token(const std::string& s, uint32_t& out) {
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
    if (lower(s) == "nan") {
        out = std::nan("");
        return true;
    }
    // Decimal and finite only: strtod would take hex, "inf" and 1e999 too.
    if (s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* e = nullptr;
    out = std::strtod(s.c_str(), &e);
    return *e == 0 && std::isfinite(out);
}

bool split_csv_line(const std::string& line, char sep, std::vector<std::string>& cells) {
    cells.clear();
    std::string cell;
    bool quoted = false, was_quoted = false;
    for (size_t i = 0; i <= line.size(); ++i) {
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

constexpr size_t log_row_limit = 1000000;
constexpr size_t max_row_errors = 10;  // told one by one; the rest counted

std::string FlightLog::load(const std::string& path, const LogOptions& opt) {
    std::string err = read(path, opt);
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

std::string FlightLog::read(const std::string& path, const LogOptions& opt) {
    *this = FlightLog();
    name_ = path;
    if (std::string e = input_file_problem("--csv", path); !e.empty()) return e;
    FILE* f = open_file(path, "rb");
    if (!f) return "--csv " + path + ": cannot be read";
    LineReader in(f);
    int n = 0;  // line number
    std::string line;
    auto where = [&] { return path + " line " + std::to_string(n); };

    // ---- the lines before the header, and the header
    std::string units_line;
    int units_at = 0;
    bool metadata = false;
    char sep = ',';
    std::vector<std::string> heads;
    while (true) {
        if (!in.next(line)) {
            if (in.overlong()) return path + " line " + std::to_string(n + 1) + ": longer than 1 MiB; is it a CSV file?";
            return in.failed() ? path + ": cannot be read to its end" : path + ": empty; expected a header row of token numbers, e.g. time,161,625";
        }
        ++n;
        if (n == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        // A spreadsheet's "Unicode text": two bytes a character, NULs among them.
        if (n == 1 && (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0))
            return path + ": saved as UTF-16; save it as UTF-8 (or plain text) CSV";
        if (line.find('\0') != std::string::npos) return not_text(path, n, line);
        line = trim(line);
        // An avionics data log: a first line of metadata, key="value" cells;
        // the line after it gives the units, the one after that the names.
        if (n == 1 && !line.empty() && line[0] == '#' && line.find('=') != std::string::npos) {
            metadata = true;
            continue;
        }
        if (metadata && units_line.empty() && !line.empty() && !names_columns(line, opt.map)) {
            units_line = line[0] == '#' ? line.substr(1) : line;
            units_at = n;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        sep = separator_of(line);
        if (!split_csv_line(line, sep, heads)) return where() + ": a quote is not closed";
        break;
    }
    const int header_line = n;
    const bool decimal_comma = sep == ';';
    std::vector<std::string> units;
    if (!units_line.empty()) split_csv_line(units_line, sep, units);

    // ---- what each column is
    std::vector<Column> cols(heads.size());
    struct Mapped {
        size_t cell;
        const MapColumn* map;
        size_t held = 0;
        double low = 0, high = 0;
    };
    std::vector<Mapped> mapped;
    std::map<std::string, size_t> seen;
    std::vector<std::string> unread, unnamed, errors;
    auto column_at = [&](size_t i) { return where() + ": column " + std::to_string(i + 1); };
    for (size_t i = 0; i < heads.size(); ++i) {
        Column& c = cols[i];
        c.head = trim(heads[i]);
        // A column without a name: the empty columns a spreadsheet leaves
        // after the last one, or after a trailing separator.
        if (c.head.empty()) continue;
        const std::string key = lower(c.head);
        uint32_t t;
        std::string id;
        if (parse_token(c.head, t)) {
            id = std::to_string(t);
            if (opt.read && !opt.read->count(t)) {
                unread.push_back(std::to_string(i + 1) + " (token " + id + ")");
            } else {
                c.kind = Kind::token;
                c.slot = int(tokens_.size());
                tokens_.push_back(t);
            }
        } else if (key == "time" || key == "seconds" || key == "lcl time" || key == "local time") {
            c.kind = Kind::time, id = "time";
        } else if (key == "lcl date" || key == "date" || key == "local date") {
            c.kind = Kind::date, id = "date";
        } else if (key == "utcofst" || key == "utc offset" || key == "utcoffset") {
            c.kind = Kind::offset, id = "offset";
        } else if (key == "frame") {
            id = "frame";
        } else if (opt.map) {
            id = key;
        } else {
            double d;
            if (parse_value(c.head, d))
                errors.push_back(column_at(i) + " \"" + clip(c.head) +
                                 "\" is neither a token number nor time (seconds) or frame; is the header row missing? The first row names the columns, e.g. time,161,625");
            else
                unnamed.push_back(std::to_string(i + 1) + " \"" + clip(c.head) + "\"");
            continue;
        }
        if (seen.count(id) && (c.kind != Kind::ignored || opt.map))
            errors.push_back(column_at(i) + " \"" + clip(c.head) + "\" repeats column " + std::to_string(seen[id] + 1));
        seen.emplace(id, i);
    }
    if (!opt.map && !unnamed.empty()) {
        // Names of a log in physical units: one line for them all.
        const std::string s = some_of(unnamed);
        errors.push_back(where() + ": " + (unnamed.size() == 1 ? "column " : "columns ") + s + (unnamed.size() == 1 ? " is" : " are") +
                         " neither a token number nor time (seconds) or frame; a log in physical units needs --map FILE");
        unnamed.clear();
    }
    if (opt.map) {
        std::map<uint32_t, std::string> token_from;
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].kind == Kind::token) token_from[tokens_[size_t(cols[i].slot)]] = "column " + std::to_string(i + 1);
        std::vector<std::string> undrawn;
        for (const MapColumn& m : opt.map->columns()) {
            const std::string at = opt.map->name() + " line " + std::to_string(m.line);
            size_t i = 0;
            while (i < cols.size() && lower(cols[i].head) != lower(m.column)) ++i;
            if (i == cols.size()) {
                errors.push_back(at + ": column \"" + m.column + "\" is not in the header of " + path + " (line " + std::to_string(header_line) + ")");
                continue;
            }
            if (cols[i].kind != Kind::ignored && cols[i].kind != Kind::mapped) {
                errors.push_back(at + ": column \"" + m.column + "\" of " + path + " is a token or time column, not a value");
                continue;
            }
            if (opt.read && !opt.read->count(m.token)) {
                undrawn.push_back(std::to_string(m.line));
                continue;
            }
            if (token_from.count(m.token)) {
                errors.push_back(at + ": " + m.needle + " reads token " + std::to_string(m.token) + ", which " + token_from[m.token] +
                                 " of " + path + " gives already");
                continue;
            }
            // The log's own units line, where it says one the map contradicts.
            if (i < units.size()) {
                const std::string theirs = unit_key(trim(units[i])), ours = unit_key(m.unit);
                if (!theirs.empty() && !ours.empty() && theirs != ours) {
                    errors.push_back(at + ": column \"" + m.column + "\" is in " + trim(units[i]) + " by the units line of " + path +
                                     " (line " + std::to_string(units_at) + "); the map reads it as " + m.unit);
                    continue;
                }
            }
            token_from[m.token] = "map line " + std::to_string(m.line);
            cols[i].kind = Kind::mapped;  // a column may drive several needles
            mapped.push_back({i, &m});
        }
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].kind == Kind::ignored && !cols[i].head.empty() && lower(cols[i].head) != "frame") unnamed.push_back("\"" + clip(cols[i].head) + "\"");
        if (!undrawn.empty()) {
            std::string s;
            for (const std::string& u : undrawn) s += (s.empty() ? "" : ", ") + u;
            notes_.push_back(opt.map->name() + (undrawn.size() == 1 ? " line " : " lines ") + s + " drive" +
                             (undrawn.size() == 1 ? "s a needle" : " needles") + " not drawn; skipped");
        }
    }
    if (!errors.empty()) {
        std::string all;
        for (const std::string& e : errors) all += (all.empty() ? "" : "\n") + e;
        return all;
    }
    for (const Mapped& m : mapped) {
        tokens_.push_back(m.map->token);
        physical_names_.push_back({m.map->token, cols[m.cell].head + "\t" + m.map->unit});
    }
    if (!unread.empty()) {
        std::string s;
        for (const std::string& u : unread) s += (s.empty() ? "" : ", ") + u;
        notes_.push_back(path + ": " + (unread.size() == 1 ? "column " : "columns ") + s + (unread.size() == 1 ? " holds a token" : " hold tokens") +
                         " that no needle drawn reads; skipped");
    }
    if (!unnamed.empty()) {
        const std::string s = some_of(unnamed);
        notes_.push_back(path + ": " + std::to_string(unnamed.size()) + (unnamed.size() == 1 ? " column" : " columns") +
                         " that the map does not name skipped (" + s + ")");
    }
    // With no map line left that a needle drawn reads, the map's mistakes
    // (told by load) say why.
    if (tokens_.empty() && opt.map && !opt.map->mistakes().empty()) return "";
    if (tokens_.empty())
        return path + " line " + std::to_string(header_line) + ": " +
               (unread.empty() ? std::string("the header row names no token") : "no column holds a token that a needle drawn reads") +
               (opt.map ? "" : " (the first row names the columns, e.g. time,161,625)");
    size_t time_col = cols.size(), date_col = cols.size(), offset_col = cols.size();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].kind == Kind::time) time_col = i;
        if (cols[i].kind == Kind::date) date_col = i;
        if (cols[i].kind == Kind::offset) offset_col = i;
    }
    timed_ = time_col < cols.size();
    physical_count_ = mapped.size();

    // ---- the rows
    std::vector<std::string> cells;
    bool clock_known = false;
    double day_shift = 0, shift = 0, first_utc = 0, previous_utc = 0, step = 1, previous_seconds = 0;
    size_t steps_back = 0, leading = 0;
    int first_step_line = 0, first_leading = 0;
    double first_step = 0;
    std::string leading_column;
    bool points = false;  // between semicolons, cells that write a decimal point
    // The rows' mistakes, all of them in one run: each row with one is left
    // out and the reading goes on. The first few are told, then a count.
    std::vector<std::string> row_errors;
    size_t more_errors = 0;
    int last_error_line = 0;
    auto bad = [&](const std::string& e, int at) {
        if (row_errors.size() < max_row_errors) row_errors.push_back(e);
        else ++more_errors;
        last_error_line = std::max(last_error_line, at);
    };
    // A row with fewer cells than the header, held back: the last row of a
    // log that stopped mid-line (a data card losing power) is left out with a
    // note; any other is a mistake.
    std::string short_row;
    int short_line = 0;
    size_t short_cells = 0;
    while (in.next(line)) {
        ++n;
        if (line.find('\0') != std::string::npos) return not_text(path, n, line);
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (!short_row.empty()) bad(short_row, short_line), short_row.clear();
        if (!split_csv_line(line, sep, cells)) {
            bad(where() + ": a quote is not closed", n);
            continue;
        }
        if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); })) continue;
        if (cells.size() != cols.size()) {
            const std::string e = where() + ": " + std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                                  ", the header has " + std::to_string(cols.size());
            if (cells.size() < cols.size()) short_row = e, short_line = n, short_cells = cells.size();
            else bad(e, n);
            continue;
        }
        if (rows() == log_row_limit) return path + ": more than " + std::to_string(log_row_limit) + " rows; a log plays up to that many";
        if (decimal_comma && !points) points = std::any_of(cells.begin(), cells.end(), shows_decimal_point);
        // Each column's value in this row, or the one it holds from above.
        std::string missing, problem;
        size_t missing_at = 0;
        for (size_t i = 0; i < cols.size() && problem.empty(); ++i) {
            Column& c = cols[i];
            if (c.kind == Kind::ignored) continue;
            std::string cell = cells[i];
            auto name = [&] {
                std::string s = "column " + std::to_string(i + 1);
                if (c.kind == Kind::token) return s + " (token " + c.head + ")";
                s += " \"" + clip(c.head) + "\"";
                if (c.kind == Kind::mapped)
                    for (const Mapped& m : mapped)
                        if (m.cell == i) return s + " (token " + std::to_string(m.map->token) + ", " + m.map->needle + ")";
                return s;
            };
            if (cell.empty()) {
                if (!c.have && missing.empty()) missing = name(), missing_at = i;
                continue;
            }
            if (c.kind != Kind::date && c.kind != Kind::offset) cell = plain_number(cell, decimal_comma, points);
            double d = 0;
            bool ok = false;
            switch (c.kind) {
            case Kind::time:
                if (!clock_known) clock_ = cell.find(':') != std::string::npos, clock_known = true;
                ok = clock_ ? parse_clock(cell, d) : parse_value(cell, d) && std::isfinite(d);
                if (!ok)
                    problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not " +
                              (clock_ ? "a time of day (hh:mm:ss)" : "a finite number of seconds");
                break;
            case Kind::date:
                if (!parse_date(cells[i], d)) problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not a date (yyyy-mm-dd)";
                break;
            case Kind::offset:
                if (!parse_offset(cell, d)) problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not a UTC offset (+hh:mm)";
                break;
            default:
                if (!parse_value(cell, d)) problem = where() + ", " + name() + ": \"" + clip(cells[i]) + "\" is not a number";
                break;
            }
            if (!problem.empty()) break;
            c.value = d;
            c.have = true;
        }
        if (!problem.empty()) {
            bad(problem, n);
            continue;
        }
        if (!missing.empty()) {
            // The minutes before the engine starts, in a log read through a
            // map; anywhere else a mistake, told once for the column.
            if (!opt.map || rows() > 0) {
                bad(where() + ", " + missing + ": empty, and no row above gives it a value", n);
                cols[missing_at].have = true;
                continue;
            }
            if (leading++ == 0) first_leading = n;
            leading_column = missing;
            continue;
        }
        // The row's moment.
        double t;
        if (!timed_) {
            t = double(rows()) / opt.untimed_rate;
        } else if (!clock_) {
            t = cols[time_col].value;
            if (rows() && t < previous_seconds) {
                bad(where() + ": time " + clip(cells[time_col]) + " is before the previous row's", n);
                continue;
            }
            previous_seconds = t;
        } else {
            const double days = date_col < cols.size() ? cols[date_col].value : 0;
            const double offset = offset_col < cols.size() ? cols[offset_col].value : 0;
            double local = days * 86400 + cols[time_col].value + day_shift;
            double utc = local - offset;
            // Without a date, a clock passing midnight starts again at 0.
            if (date_col == cols.size() && rows() && utc < previous_utc - 43200) day_shift += 86400, local += 86400, utc += 86400;
            if (!rows()) first_utc = utc;
            if (rows() && utc < previous_utc) {
                // The clock stepped back: the row stands one usual step after
                // the previous one, and the rows after it follow on.
                if (steps_back++ == 0) first_step_line = n, first_step = previous_utc - utc;
                shift += previous_utc - utc + step;
            } else if (rows() && utc > previous_utc) {
                step = utc - previous_utc;
            }
            previous_utc = utc;
            t = utc - first_utc + shift;
            local_.push_back(local);
        }
        times_.push_back(t);
        lines_.push_back(n);
        for (const Column& c : cols)
            if (c.kind == Kind::token) values_.push_back(c.value);
        for (Mapped& m : mapped) {
            const double v = cols[m.cell].value;
            bool held = false;
            values_.push_back(m.map->to_token(v, held));
            physical_.push_back(v);
            m.held += held;
            if (rows() == 1 || v < m.low) m.low = v;
            if (rows() == 1 || v > m.high) m.high = v;
        }
    }
    if (in.failed()) return path + ": cannot be read to its end";
    if (in.overlong()) bad(path + " line " + std::to_string(n + 1) + ": longer than 1 MiB; is it a CSV file?", n + 1);
    if (!row_errors.empty()) {
        std::string all;
        for (const std::string& e : row_errors) all += (all.empty() ? "" : "\n") + e;
        if (more_errors)
            all += "\n" + path + ": " + std::to_string(more_errors) + " more " + (more_errors == 1 ? "row has a mistake" : "rows have mistakes") +
                   ", the last at line " + std::to_string(last_error_line);
        return all;
    }
    if (!short_row.empty())
        notes_.push_back(path + " line " + std::to_string(short_line) + ": the last row is cut short (" + std::to_string(short_cells) + " of " +
                         std::to_string(cols.size()) + " cells); skipped");
    if (!rows()) {
        if (leading) return path + ": no row has a value in every mapped column (" + leading_column + " has none)";
        return path + ": no rows after the header row";
    }
    if (leading)
        notes_.push_back(path + ": the first " + (leading == 1 ? std::string("row") : std::to_string(leading) + " rows") + " (from line " +
                         std::to_string(first_leading) + ") skipped: " + leading_column + " has no value before line " +
                         std::to_string(lines_.front()));
    if (steps_back)
        notes_.push_back(path + ": the clock steps back at " + std::to_string(steps_back) + (steps_back == 1 ? " row" : " rows") +
                         " (first at line " + std::to_string(first_step_line) + ", by " + common::number(first_step) + " s" +
                         "); the rows keep their order on a timeline that runs on");
    for (const Mapped& m : mapped) {
        if (!m.held) continue;
        char range[80];
        std::snprintf(range, sizeof range, "%g to %g", m.low, m.high);
        notes_.push_back(path + " column \"" + cols[m.cell].head + "\" (" + m.map->needle + "): " + std::to_string(m.held) + " of " +
                         std::to_string(rows()) + " values past what the face shows, " + m.map->shown() +
                         ", held to its ends (the column runs from " + range + ")");
    }
    return "";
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
