#include "host/log/column_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "common/text.h"
#include "host/log/flight_log.h"
#include "host/sys/paths.h"
#include "host/module/readings.h"

namespace preview {

using common::lower;

std::string unit_key(const std::string& unit) {
    std::string k;
    for (size_t i = 0; i < unit.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(unit[i]);
        if (c == ' ' || c == '.' || c == '_') continue;
        if (c == 0xC2 && i + 1 < unit.size() && static_cast<unsigned char>(unit[i + 1]) == 0xB0) {  // the degree sign
            ++i;
            continue;
        }
        k += char(std::tolower(c));
    }
    static const std::map<std::string, std::string> same = {
        {"knots", "knots"}, {"knot", "knots"}, {"kt", "knots"}, {"kts", "knots"}, {"kn", "knots"},
        {"inhg", "inhg"},
        {"%rpm", "%rpm"}, {"%", "%rpm"}, {"percent", "%rpm"},
        {"degf", "degf"}, {"f", "degf"}, {"fahrenheit", "degf"},
        {"psi", "psi"},
        {"a", "a"}, {"amp", "a"}, {"amps", "a"}, {"ampere", "a"}, {"amperes", "a"},
        {"rpm", "rpm"},
        // Units a log may give that no face reads: told apart, never mixed up.
        {"hg", "inhg"}, {"mph", "mph"}, {"km/h", "km/h"}, {"kph", "km/h"}, {"degc", "degc"}, {"c", "degc"},
        {"celsius", "degc"}, {"kpa", "kpa"}, {"hpa", "hpa"}, {"mbar", "hpa"}, {"mb", "hpa"}, {"bar", "bar"},
        {"g", "g"}, {"gal", "gal"}, {"gals", "gal"}, {"l", "l"}, {"liters", "l"}, {"litres", "l"},
    };
    auto it = same.find(k);
    return it == same.end() ? "" : it->second;
}

bool split_words(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    std::string w;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (any) words.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    if (any) words.push_back(w);
    return !quoted;
}

double MapColumn::to_token(double value, bool& held) const {
    const double reading = rated > 0 ? value * 100 / rated : value;
    held = false;
    double t;
    if (!(reading == reading) || reading < anchors.front().first) {
        held = true;
        t = anchors.front().second;
    } else if (reading > anchors.back().first) {
        held = true;
        t = anchors.back().second;
    } else {
        size_t i = 1;
        while (i + 1 < anchors.size() && anchors[i].first < reading) ++i;
        const auto& [ra, ta] = anchors[i - 1];
        const auto& [rb, tb] = anchors[i];
        t = ta + (tb - ta) * (reading - ra) / (rb - ra);
    }
    if (t < lower || t > upper) {
        held = true;
        t = std::clamp(t, lower, upper);
    }
    return t;
}

std::string MapColumn::shown() const {
    // The readings' ends, narrowed to what the callback lets through.
    auto reading_of = [&](double token) {
        for (size_t i = 1; i < anchors.size(); ++i) {
            const auto& [ra, ta] = anchors[i - 1];
            const auto& [rb, tb] = anchors[i];
            if ((token >= std::min(ta, tb) && token <= std::max(ta, tb)) && ta != tb) return ra + (rb - ra) * (token - ta) / (tb - ta);
        }
        return std::nan("");
    };
    double lo = anchors.front().first, hi = anchors.back().first;
    for (double bound : {lower, upper}) {
        const double r = reading_of(bound);
        if (r == r && r > lo && r < hi) (std::abs(r - lo) < std::abs(r - hi) ? lo : hi) = r;
    }
    if (rated > 0) lo = lo * rated / 100, hi = hi * rated / 100;
    return common::number(lo) + " .. " + common::number(hi) + " " + unit;
}

std::string ColumnMap::load(const std::string& path, const std::vector<const GaugeModel*>& gauges) {
    name_ = path;
    columns_.clear();
    mistakes_.clear();
    live_columns_.clear();
    columns_line_ = 0;
    if (std::string e = input_file_problem("--map", path); !e.empty()) return e;
    // Read up to its first MiB past which no map goes: a file that is no map
    // ends here, not in running out of memory.
    constexpr size_t max_map_bytes = 1 << 20;
    std::string text;
    FILE* f = open_file(path, "rb");
    if (!f) return "--map " + path + ": cannot be read";
    char block[65536];
    for (size_t got; text.size() <= max_map_bytes && (got = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return "--map " + path + ": cannot be read";
    if (text.size() > max_map_bytes) return "--map " + path + ": more than 1 MiB; a column map holds a line for each needle";
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // Saved as UTF-16, or no text at all (a module, a picture): one message,
    // not one for each stretch of its bytes.
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0 ||
        (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0')))
        return "--map " + path + ": saved as UTF-16; save it as UTF-8 (or plain text)";
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        return "--map " + path + ": not a text file (byte " + std::to_string(nul) +
               " is NUL); expected a column map, a line for each needle: NEEDLE = COLUMN UNIT ...";
    // Lines end at LF, CR LF or a CR alone.
    std::string unified;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r') unified += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n') unified += '\n';
    text.swap(unified);

    // The needles a line may name: "GAUGE SCALE", or "GAUGE needle N".
    struct Named {
        std::string name;
        const NeedleModel* needle;
    };
    std::vector<Named> named;
    for (const GaugeModel* g : gauges)
        for (const NeedleModel& n : g->needles) {
            named.push_back({g->name + " " + n.label, &n});
            if (has_readings(n)) named.push_back({g->name + " " + n.scale, &n});
        }
    auto names = [&] {
        std::string s;
        for (const Named& n : named)
            if (has_readings(*n.needle) && n.name.find(" needle ") == std::string::npos) s += (s.empty() ? "" : ", ") + n.name;
        return s;
    };

    std::vector<std::string> errors;
    std::map<uint32_t, int> token_line;
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        const std::string at = path + " line " + std::to_string(n);
        // A comment runs from '#' outside quotes to the end of the line.
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.resize(i);
                break;
            }
        }
        std::vector<std::string> words;
        if (!split_words(line, words)) {
            errors.push_back(at + ": a quote is not closed");
            continue;
        }
        if (words.empty()) continue;
        const auto eq = std::find(words.begin(), words.end(), "=");
        // "columns NAME,NAME,...": the names of a live stream's values, in order.
        if (lower(words[0]) == "columns" && eq == words.end()) {
            const size_t start = line.find_first_not_of(" \t", line.find_first_not_of(" \t") + 7);
            std::vector<std::string> names;
            if (start == std::string::npos || !split_csv_line(line.substr(start), ',', names) || names.empty()) {
                errors.push_back(at + ": expected columns NAME,NAME,..., the values of a live stream in order");
                continue;
            }
            if (columns_line_) {
                errors.push_back(at + ": a second columns line; line " + std::to_string(columns_line_) + " names them already");
                continue;
            }
            live_columns_ = names;
            columns_line_ = n;
            continue;
        }
        if (eq == words.begin() || words.end() - eq < 3) {
            errors.push_back(at + ": expected NEEDLE = COLUMN UNIT [rated RPM] [readings R1 R2 ...], e.g. AS airspeed = IAS knots");
            continue;
        }
        std::string needle_name;
        for (auto w = words.begin(); w != eq; ++w) needle_name += (needle_name.empty() ? "" : " ") + *w;
        const Named* found = nullptr;
        for (const Named& c : named)
            if (lower(c.name) == lower(needle_name)) found = &c;
        if (!found) {
            errors.push_back(at + ": no needle \"" + needle_name + "\"; the needles: " + names());
            continue;
        }
        const NeedleModel& needle = *found->needle;
        MapColumn m;
        m.line = n;
        m.needle = found->name;
        m.column = eq[1];
        if (m.column.empty()) {
            errors.push_back(at + ": the column's name is empty; give the log's header name, quoted when it holds spaces");
            continue;
        }
        // The unit runs to the first keyword: "deg F" is one.
        auto rest = eq + 2;
        m.unit = *rest++;
        while (rest != words.end() && *rest != "rated" && *rest != "readings") m.unit += " " + *rest++;
        m.token = needle.token;
        m.lower = needle.lower, m.upper = needle.upper;
        std::vector<double> readings = needle.row_numbers;
        readings.resize(needle.rows.size(), std::nan(""));
        bool bad = false;
        for (auto w = rest; w != words.end() && !bad; ++w) {
            if (*w == "rated" && w + 1 != words.end()) {
                ++w;
                if (!parse_value(*w, m.rated) || !(m.rated > 0)) {
                    errors.push_back(at + ": rated " + *w + ": expected the rpm that reads 100 % RPM, e.g. rated 2700");
                    bad = true;
                }
            } else if (*w == "readings") {
                size_t r = 0;
                for (++w; w != words.end() && *w != "rated"; ++w, ++r) {
                    if (r >= readings.size()) {
                        errors.push_back(at + ": readings: " + m.needle + " has " + std::to_string(readings.size()) +
                                         " calibration rows, the line gives more");
                        bad = true;
                        break;
                    }
                    if (*w == "-") continue;
                    double v;
                    if (!parse_value(*w, v) || !(v == v)) {
                        errors.push_back(at + ": readings: \"" + *w + "\" is neither a number nor -");
                        bad = true;
                        break;
                    }
                    const double face = r < needle.row_numbers.size() ? needle.row_numbers[r] : std::nan("");
                    if (face == face && face != v) {
                        errors.push_back(at + ": readings: row " + std::to_string(r + 1) + " reads " + short_number(face) + " " +
                                         needle.unit + " on the face; give - or " + short_number(face));
                        bad = true;
                        break;
                    }
                    readings[r] = v;
                }
                if (bad) break;
                if (r != readings.size()) {
                    errors.push_back(at + ": readings: " + m.needle + " has " + std::to_string(readings.size()) +
                                     " calibration rows, the line gives " + std::to_string(r) + " (- for a row left as it is)");
                    bad = true;
                }
                if (w == words.end()) break;
                --w;
            } else {
                errors.push_back(at + ": \"" + *w + "\" is neither rated nor readings");
                bad = true;
            }
        }
        if (bad) continue;
        // The unit: the face's own, or rpm against a rated rpm for % RPM.
        const std::string want = unit_key(needle.unit), given = unit_key(m.unit);
        if (!needle.unit.empty()) {
            if (given == "rpm" && want == "%rpm") {
                if (!(m.rated > 0)) {
                    errors.push_back(at + ": an rpm column needs the rpm that reads 100 % RPM, e.g. rated 2700");
                    continue;
                }
            } else if (given != want) {
                errors.push_back(at + ": " + m.needle + " reads " + needle.unit + (want == "%rpm" ? " (or rpm with rated RPM)" : "") +
                                 ", the line says " + m.unit);
                continue;
            } else if (m.rated > 0) {
                errors.push_back(at + ": rated is for an rpm column; this one is in " + m.unit);
                continue;
            }
        }
        for (size_t r = 0; r < readings.size(); ++r)
            if (readings[r] == readings[r]) m.anchors.push_back({readings[r], needle.rows[r].value});
        std::sort(m.anchors.begin(), m.anchors.end());
        bool monotonic = m.anchors.size() >= 2;
        for (size_t i = 1; i < m.anchors.size(); ++i)
            monotonic = monotonic && m.anchors[i].first > m.anchors[i - 1].first &&
                        (m.anchors[i].second - m.anchors[i - 1].second) * (m.anchors.back().second - m.anchors.front().second) > 0;
        if (m.anchors.size() < 2) {
            errors.push_back(at + ": " + m.needle + "'s face gives " + (m.anchors.empty() ? "no row" : "one row") +
                             " a number; give the rows theirs with readings (gauge-preview tokens lists them), e.g. readings " + [&] {
                                 std::string s;
                                 for (size_t r = 0; r < readings.size(); ++r) s += (r ? " " : "") + std::string(r == 0 ? "0" : r + 1 == readings.size() ? "1" : "-");
                                 return s;
                             }());
            continue;
        }
        if (!monotonic) {
            errors.push_back(at + ": readings: the numbers must rise or fall along the rows, each once");
            continue;
        }
        if (token_line.count(m.token)) {
            errors.push_back(at + ": " + m.needle + " reads token " + std::to_string(m.token) + ", which line " +
                             std::to_string(token_line[m.token]) + " maps already; a token takes one column");
            continue;
        }
        token_line[m.token] = n;
        columns_.push_back(m);
    }
    if (errors.empty() && columns_.empty()) errors.push_back(path + ": no line maps a column (NEEDLE = COLUMN UNIT ...)");
    mistakes_ = errors;
    std::string all;
    for (const std::string& e : errors) all += (all.empty() ? "" : "\n") + e;
    return all;
}

}  // namespace preview
