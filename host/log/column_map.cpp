#include "host/log/column_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "host/log/value_grammar.h"
#include "host/sys/paths.h"
#include "host/module/readings.h"

namespace preview {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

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

namespace {

std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

}  // namespace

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
    return number(lo) + " .. " + number(hi) + " " + unit;
}

namespace {

// A map file's text, its lines ending in LF; "" or what is wrong with the
// file as a whole.
std::string map_text(const std::string& path, std::string& text) {
    if (std::string e = input_file_problem("--map", path); !e.empty()) return e;
    // Read up to its first MiB past which no map goes: a file that is no map
    // ends here, not in running out of memory.
    constexpr size_t max_map_bytes = 1 << 20;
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
    return "";
}

// The needles a line may name: "GAUGE SCALE", or "GAUGE needle N".
struct Named {
    std::string name;
    const NeedleModel* needle;
};

std::vector<Named> needles_of(const std::vector<const GaugeModel*>& gauges) {
    std::vector<Named> named;
    for (const GaugeModel* g : gauges)
        for (const NeedleModel& n : g->needles) {
            named.push_back({g->name + " " + n.label, &n});
            if (has_readings(n)) named.push_back({g->name + " " + n.scale, &n});
        }
    return named;
}

// The needles a message lists: those with face readings, by their scale.
std::string names_of(const std::vector<Named>& named) {
    std::string s;
    for (const Named& n : named)
        if (has_readings(*n.needle) && n.name.find(" needle ") == std::string::npos) s += (s.empty() ? "" : ", ") + n.name;
    return s;
}

// The words after the unit: rated RPM and readings R1 R2 ..., into `m` and
// `readings`. "" or the line's mistake (after "FILE line N: ").
std::string read_options(std::vector<std::string>::const_iterator w, std::vector<std::string>::const_iterator end, const NeedleModel& needle,
                         MapColumn& m, std::vector<double>& readings) {
    for (; w != end; ++w) {
        if (*w == "rated" && w + 1 != end) {
            ++w;
            if (!parse_value(*w, m.rated) || !(m.rated > 0)) return "rated " + *w + ": expected the rpm that reads 100 % RPM, e.g. rated 2700";
        } else if (*w == "readings") {
            size_t r = 0;
            for (++w; w != end && *w != "rated"; ++w, ++r) {
                if (r >= readings.size())
                    return "readings: " + m.needle + " has " + std::to_string(readings.size()) + " calibration rows, the line gives more";
                if (*w == "-") continue;
                double v;
                if (!parse_value(*w, v) || !(v == v)) return "readings: \"" + *w + "\" is neither a number nor -";
                const double face = r < needle.row_numbers.size() ? needle.row_numbers[r] : std::nan("");
                if (face == face && face != v)
                    return "readings: row " + std::to_string(r + 1) + " reads " + short_number(face) + " " + needle.unit + " on the face; give - or " +
                           short_number(face);
                readings[r] = v;
            }
            if (r != readings.size())
                return "readings: " + m.needle + " has " + std::to_string(readings.size()) + " calibration rows, the line gives " + std::to_string(r) +
                       " (- for a row left as it is)";
            if (w == end) break;
            --w;
        } else {
            return "\"" + *w + "\" is neither rated nor readings";
        }
    }
    return "";
}

// The unit: the face's own, or rpm against a rated rpm for % RPM. "" or the
// line's mistake.
std::string check_unit(const NeedleModel& needle, const MapColumn& m) {
    if (needle.unit.empty()) return "";
    const std::string want = unit_key(needle.unit), given = unit_key(m.unit);
    if (given == "rpm" && want == "%rpm") {
        if (!(m.rated > 0)) return "an rpm column needs the rpm that reads 100 % RPM, e.g. rated 2700";
    } else if (given != want) {
        return m.needle + " reads " + needle.unit + (want == "%rpm" ? " (or rpm with rated RPM)" : "") + ", the line says " + m.unit;
    } else if (m.rated > 0) {
        return "rated is for an rpm column; this one is in " + m.unit;
    }
    return "";
}

// The rows that carry a reading, as (reading, token value) rising. "" or
// the line's mistake.
std::string anchor(const std::vector<double>& readings, const NeedleModel& needle, MapColumn& m) {
    for (size_t r = 0; r < readings.size(); ++r)
        if (readings[r] == readings[r]) m.anchors.push_back({readings[r], needle.rows[r].value});
    std::sort(m.anchors.begin(), m.anchors.end());
    bool monotonic = m.anchors.size() >= 2;
    for (size_t i = 1; i < m.anchors.size(); ++i)
        monotonic = monotonic && m.anchors[i].first > m.anchors[i - 1].first &&
                    (m.anchors[i].second - m.anchors[i - 1].second) * (m.anchors.back().second - m.anchors.front().second) > 0;
    if (m.anchors.size() < 2) {
        std::string example;
        for (size_t r = 0; r < readings.size(); ++r) example += (r ? " " : "") + std::string(r == 0 ? "0" : r + 1 == readings.size() ? "1" : "-");
        return m.needle + "'s face gives " + (m.anchors.empty() ? "no row" : "one row") +
               " a number; give the rows theirs with readings (gauge-preview tokens lists them), e.g. readings " + example;
    }
    if (!monotonic) return "readings: the numbers must rise or fall along the rows, each once";
    return "";
}

// One line of a map, its comment cut: "" with `m` filled in (m.line 0 for a
// line without a mapping), or the line's mistake.
std::string read_line(const std::string& text, const std::vector<Named>& named, MapColumn& m) {
    // A comment runs from '#' outside quotes to the end of the line.
    std::string line = text;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '#' && !quoted) {
            line.resize(i);
            break;
        }
    }
    std::vector<std::string> words;
    if (!split_words(line, words)) return "a quote is not closed";
    if (words.empty()) return "";
    const auto eq = std::find(words.cbegin(), words.cend(), "=");
    if (eq == words.cbegin() || words.cend() - eq < 3)
        return "expected NEEDLE = COLUMN UNIT [rated RPM] [readings R1 R2 ...], e.g. AS airspeed = IAS knots";
    std::string needle_name;
    for (auto w = words.cbegin(); w != eq; ++w) needle_name += (needle_name.empty() ? "" : " ") + *w;
    const Named* found = nullptr;
    for (const Named& c : named)
        if (lower(c.name) == lower(needle_name)) found = &c;
    if (!found) return "no needle \"" + needle_name + "\"; the needles: " + names_of(named);
    const NeedleModel& needle = *found->needle;
    m.needle = found->name;
    m.column = eq[1];
    if (m.column.empty()) return "the column's name is empty; give the log's header name, quoted when it holds spaces";
    // The unit runs to the first keyword: "deg F" is one.
    auto rest = eq + 2;
    m.unit = *rest++;
    while (rest != words.cend() && *rest != "rated" && *rest != "readings") m.unit += " " + *rest++;
    m.token = needle.token;
    m.lower = needle.lower, m.upper = needle.upper;
    std::vector<double> readings = needle.row_numbers;
    readings.resize(needle.rows.size(), std::nan(""));
    if (std::string e = read_options(rest, words.cend(), needle, m, readings); !e.empty()) return e;
    if (std::string e = check_unit(needle, m); !e.empty()) return e;
    return anchor(readings, needle, m);
}

}  // namespace

std::string ColumnMap::load(const std::string& path, const std::vector<const GaugeModel*>& gauges) {
    name_ = path;
    columns_.clear();
    mistakes_.clear();
    std::string text;
    if (std::string e = map_text(path, text); !e.empty()) return e;
    const std::vector<Named> named = needles_of(gauges);
    std::vector<std::string> errors;
    std::map<uint32_t, int> token_line;
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        const std::string at = path + " line " + std::to_string(n);
        MapColumn m;
        if (std::string e = read_line(line, named, m); !e.empty()) {
            errors.push_back(at + ": " + e);
            continue;
        }
        if (m.needle.empty()) continue;  // a comment or a blank line
        m.line = n;
        if (token_line.count(m.token)) {
            errors.push_back(at + ": " + m.needle + " reads token " + std::to_string(m.token) + ", which line " + std::to_string(token_line[m.token]) +
                             " maps already; a token takes one column");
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
