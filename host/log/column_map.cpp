#include "host/log/column_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "common/text.h"
#include "host/log/value_grammar.h"
#include "host/sys/paths.h"
#include "host/module/readings.h"

namespace preview {

using common::lower;

namespace {

// The token value at a travel within the table.
double token_at_travel(const MapColumn& m, double p) {
    const std::vector<double>& t = m.travels;
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (p <= t[i + 1] || i + 2 == t.size()) {
            const double span = t[i + 1] - t[i];
            const double f = span > 0 ? std::clamp((p - t[i]) / span, 0.0, 1.0) : 0.0;
            return m.values[i] + (m.values[i + 1] - m.values[i]) * f;
        }
    return m.values.empty() ? 0 : m.values.front();
}

// The column's value said in the face's unit, and back.
double to_face(const MapColumn& m, double v) {
    if (m.rated > 0) return v * 100 / m.rated;
    return m.from && m.to ? convert(v, *m.from, *m.to, m.density) : v;
}
double from_face(const MapColumn& m, double r) {
    if (m.rated > 0) return r * m.rated / 100;
    return m.from && m.to ? convert(r, *m.to, *m.from, m.density) : r;
}

// The two anchors nearest an end of the readings: the scale a value past
// that end goes on along.
void end_pair(const MapColumn& m, int side, std::pair<double, double>& a, std::pair<double, double>& b) {
    const auto& x = m.anchors;
    a = side < 0 ? x[0] : x[x.size() - 2];
    b = side < 0 ? x[1] : x[x.size() - 1];
}

// The reading at a travel, by the anchors: between two of them where it
// lies there, else on along the scale of the two nearest the end it lies
// past.
double reading_on_scale(const MapColumn& m, double p) {
    const auto& a = m.anchors;
    for (size_t i = 1; i < a.size(); ++i) {
        const double p0 = a[i - 1].second, p1 = a[i].second;
        if (p >= std::min(p0, p1) && p <= std::max(p0, p1) && p0 != p1) return a[i - 1].first + (a[i].first - a[i - 1].first) * (p - p0) / (p1 - p0);
    }
    std::pair<double, double> ra, rb;
    end_pair(m, std::abs(p - a.front().second) < std::abs(p - a.back().second) ? -1 : 1, ra, rb);
    return ra.first + (rb.first - ra.first) * (p - ra.second) / (rb.second - ra.second);
}

// The travel where the needle stops going that way: its rest below, the
// callback's bound above (for readings that rise along the travel).
double stop_travel(const MapColumn& m, int side) {
    const bool rising = m.anchors.back().second > m.anchors.front().second;
    return (side < 0) == rising ? m.low : m.high;
}

// Whether a travel lies past the stop on that side.
bool past_stop(const MapColumn& m, int side, double p) {
    const bool rising = m.anchors.back().second > m.anchors.front().second;
    const double stop = stop_travel(m, side);
    return ((side < 0) == rising) ? p < stop - 1e-9 : p > stop + 1e-9;
}

// Where a reading lies: its words, or between which two the travel falls.
std::string place_at(const MapColumn& m, double p) {
    for (const FaceReading& r : m.readings)
        if (std::abs(r.travel - p) < 1e-6) return r.words;
    size_t b = 0;
    while (b < m.readings.size() && m.readings[b].travel < p) ++b;
    if (b > 0 && b < m.readings.size()) return "between " + m.readings[b - 1].words + " and " + m.readings[b].words + ", where the callback stops it";
    return "at the end of its travel";
}

// The reading past which a value is held: the end figure, or the reading
// at the stop where the stop comes first.
double end_reading(const MapColumn& m, int side) {
    const auto& end = side < 0 ? m.anchors.front() : m.anchors.back();
    return past_stop(m, side, end.second) ? reading_on_scale(m, stop_travel(m, side)) : end.first;
}

}  // namespace

double MapColumn::to_token(double value, int& held) const {
    const double reading = to_face(*this, value);
    held = 0;
    double p;
    // A value converted from another unit may miss an end by a rounding.
    const double slack = 1e-9 * std::max({1.0, std::abs(anchors.front().first), std::abs(anchors.back().first)});
    if (!(reading == reading)) {
        held = -1;
        p = stop_travel(*this, -1);
    } else if (reading < anchors.front().first - slack || reading > anchors.back().first + slack) {
        // Past the figures the needle goes on along the scale of the two
        // nearest, down to its rest or up to its stop.
        held = reading < anchors.front().first ? -1 : 1;
        std::pair<double, double> a, b;
        end_pair(*this, held, a, b);
        p = a.second + (b.second - a.second) * (reading - a.first) / (b.first - a.first);
    } else {
        size_t i = 1;
        while (i + 1 < anchors.size() && anchors[i].first < reading) ++i;
        const auto& [ra, pa] = anchors[i - 1];
        const auto& [rb, pb] = anchors[i];
        p = pa + (pb - pa) * std::clamp((reading - ra) / (rb - ra), 0.0, 1.0);
    }
    // Past what the needle can reach: the readings' sense tells which end.
    if (p < low || p > high) {
        const bool rising = anchors.back().second > anchors.front().second;
        held = (p < low) == rising ? -1 : 1;
        p = std::clamp(p, low, high);
    }
    return std::clamp(token_at_travel(*this, p), std::min(lower, upper), std::max(lower, upper));
}

std::string MapColumn::held_note(int side, size_t rows, double furthest) const {
    const auto& end = side < 0 ? anchors.front() : anchors.back();
    const double stop = stop_travel(*this, side);
    const std::string counted = std::string(side < 0 ? "below " : "above ") + common::number(from_face(*this, end_reading(*this, side))) + " " + unit + " on " +
                                std::to_string(rows) + (rows == 1 ? " row" : " rows") + (side < 0 ? ", down to " : ", up to ") + common::number(furthest) + " (";
    if (past_stop(*this, side, end.second) || std::abs(end.second - stop) < 1e-6) {
        // The stop comes at or before the end figure: the needle rests there.
        const std::string where = place_at(*this, stop);
        std::string past;
        const bool rising = anchors.back().second > anchors.front().second;
        const bool forward = (side > 0) == rising;
        for (const FaceReading& r : readings)
            if (!std::isnan(r.number) && !r.reachable && (forward ? r.travel > stop + 1e-6 : r.travel < stop - 1e-6)) {
                past = "; the face's " + short_number(r.number) + (face_unit.empty() ? "" : " " + face_unit) + " mark lies past its travel";
                if (forward) break;
            }
        return counted + "the needle rests " + (where.rfind("the ", 0) == 0 ? "at " : "") + where + past + ")";
    }
    // Past the end figure the needle goes on along the face's scale; where
    // the furthest value reaches the stop, the reading it rests from.
    std::string mark;
    for (const FaceReading& r : readings)
        if (std::abs(r.travel - end.second) < 1e-6) mark = std::isnan(r.number) ? r.words : "the " + short_number(r.number) + " mark";
    int held = 0;
    const double token = to_token(furthest, held);
    const bool rests = std::abs(token - token_at_travel(*this, stop)) < 1e-9 * std::max(1.0, std::abs(token));
    const std::string at_stop = rests ? "; at " + short_number(from_face(*this, reading_on_scale(*this, stop))) + " " + unit +
                                            (side < 0 ? " and below" : " and above") + " it rests " + place_at(*this, stop)
                                      : "";
    return counted + "the needle " + (side < 0 ? "below " : "above ") + mark + at_stop + ")";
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

// The needle's readings along its travel; for a needle of a gauge we do not
// know, its calibration rows, without numbers.
std::vector<FaceReading> readings_of(const NeedleModel& n) {
    if (!n.readings.empty()) return n.readings;
    std::vector<FaceReading> rs;
    const std::vector<double> p = row_travels(n);
    for (size_t r = 0; r < n.rows.size(); ++r)
        rs.push_back({std::nan(""), "row " + std::to_string(r + 1), int(r), p[r], 0, n.rows[r].value, n.rows[r].value >= n.lower && n.rows[r].value <= n.upper});
    std::stable_sort(rs.begin(), rs.end(), [](const FaceReading& a, const FaceReading& b) { return a.travel < b.travel; });
    return rs;
}

// The words after the unit: rated RPM and readings R1 R2 ..., into `m` and
// `numbers` (one per reading). "" or the line's mistake (after "FILE line N: ").
std::string read_options(std::vector<std::string>::const_iterator w, std::vector<std::string>::const_iterator end, const NeedleModel& needle,
                         MapColumn& m, std::vector<double>& numbers) {
    for (; w != end; ++w) {
        if (*w == "rated" && w + 1 != end) {
            ++w;
            if (!parse_value(*w, m.rated) || !(m.rated > 0)) return "rated " + *w + ": expected the rpm that reads 100 % RPM, e.g. rated 2700";
        } else if (*w == "density" && w + 1 != end) {
            ++w;
            if (!parse_value(*w, m.density) || !(m.density > 0 && m.density < 2))
                return "density " + *w + ": expected the fuel's kilograms a litre, e.g. density 0.72 for avgas";
        } else if (*w == "readings") {
            // The numbers as given, NaN for "-", up to a unit of their own.
            std::vector<double> given;
            for (++w; w != end && *w != "rated" && *w != "density"; ++w) {
                double v = std::nan("");
                if (*w != "-" && (!parse_value(*w, v) || !(v == v))) {
                    std::string unit;
                    auto u = w;
                    for (; u != end && *u != "rated" && *u != "density"; ++u) unit += (unit.empty() ? "" : " ") + *u;
                    if (!given.empty() && (m.readings_unit = find_unit(unit))) {
                        w = u;
                        break;
                    }
                    return "readings: \"" + *w + "\" is neither a number nor -";
                }
                given.push_back(v);
            }
            // One number for each of the readings `tokens` lists; or, as
            // maps written before the printed marks were readings give
            // them, one for each calibration row.
            std::vector<size_t> at;
            const bool by_rows = given.size() != numbers.size() && given.size() == needle.rows.size();
            if (!by_rows && given.size() == numbers.size()) {
                for (size_t r = 0; r < given.size(); ++r) at.push_back(r);
            } else if (by_rows) {
                for (size_t row = 0; row < given.size(); ++row)
                    for (size_t r = 0; r < m.readings.size(); ++r)
                        if (m.readings[r].row == int(row)) at.push_back(r);
            } else {
                return "readings: " + m.needle + " has " + std::to_string(numbers.size()) + " readings (gauge-preview tokens lists them), the line gives " +
                       std::to_string(given.size()) + " (- for one left as it is)";
            }
            for (size_t k = 0; k < given.size(); ++k) {
                const double v = given[k], face = m.readings[at[k]].number;
                if (!(v == v)) continue;
                if (face == face && face != v)
                    return "readings: " + (by_rows ? "row " + std::to_string(k + 1) + " (a number for each calibration row)" : "reading " + std::to_string(at[k] + 1)) +
                           " is " + short_number(face) + " " + needle.unit + " on the face; give - or " + short_number(face);
                numbers[at[k]] = v;
            }
            if (w == end) break;
            --w;
        } else {
            return "\"" + *w + "\" is neither rated, density nor readings";
        }
    }
    return "";
}

// The unit: one of the needle's quantity, converted into the face's own
// (rpm against a rated rpm for % RPM). "" or the line's mistake.
std::string check_unit(const NeedleModel& needle, MapColumn& m) {
    if (needle.quantity.empty()) return "";  // a gauge we do not know: read as it stands
    const Unit* given = find_unit(m.unit);
    const Unit* face = needle.unit.empty() ? nullptr : find_unit(needle.unit);
    const std::string takes = "; it takes " + units_of(needle.quantity) + (needle.quantity == "rotation speed" ? " (with rated RPM)" : "");
    if (!given || given->quantity != needle.quantity) {
        const std::string reads = needle.unit.empty() ? needle.quantity : needle.unit;
        return m.needle + " reads " + reads + ", the line says " + m.unit + (given ? " (a " + std::string(given->quantity) + ")" : ", a unit this reader does not know") +
               takes;
    }
    if (std::string(given->name) == "rpm") {
        if (!(m.rated > 0)) return "an rpm column needs the rpm that reads 100 % RPM, e.g. rated 2700";
        return "";
    }
    if (m.rated > 0) return "rated is for an rpm column; this one is in " + m.unit;
    // The readings' own unit, where the face prints none: the column's
    // values are said in it, by mass or by volume through the density.
    const Unit* to = face ? face : m.readings_unit ? m.readings_unit : given;
    if (m.readings_unit && face) return "readings: " + m.needle + "'s readings are in the face's " + needle.unit + "; drop " + m.readings_unit->name;
    if (m.readings_unit && m.readings_unit->quantity != needle.quantity)
        return "readings: " + m.needle + " reads " + needle.quantity + ", the readings say " + m.readings_unit->name + takes;
    if (given->mass != to->mass && !(m.density > 0))
        return "a column in " + m.unit + " against readings in " + to->name + " needs the fuel's density: density KG/L, e.g. density 0.72 for avgas";
    if (m.density > 0 && given->mass == to->mass) return "density is for a fuel column by mass against readings by volume, or the other way";
    if (to != given) m.from = given, m.to = to;
    return "";
}

// The readings that carry a number, as (reading, travel) rising. "" or the
// line's mistake.
std::string anchor(const std::vector<double>& numbers, MapColumn& m) {
    for (size_t r = 0; r < numbers.size(); ++r)
        if (numbers[r] == numbers[r]) m.anchors.push_back({numbers[r], m.readings[r].travel});
    std::sort(m.anchors.begin(), m.anchors.end());
    bool monotonic = m.anchors.size() >= 2;
    for (size_t i = 1; i < m.anchors.size(); ++i)
        monotonic = monotonic && m.anchors[i].first > m.anchors[i - 1].first &&
                    (m.anchors[i].second - m.anchors[i - 1].second) * (m.anchors.back().second - m.anchors.front().second) > 0;
    if (m.anchors.size() < 2) {
        std::string example;
        for (size_t r = 0; r < numbers.size(); ++r) example += (r ? " " : "") + std::string(r == 0 ? "0" : r + 1 == numbers.size() ? "1" : "-");
        return m.needle + "'s face gives " + (m.anchors.empty() ? "no reading" : "one reading") +
               " a number; give them theirs with readings (gauge-preview tokens lists them), e.g. readings " + example;
    }
    if (!monotonic) return "readings: the numbers must rise or fall along the needle's travel, each once";
    return "";
}

// The needle's table and reach, for turning travel into token values.
void take_table(const NeedleModel& needle, MapColumn& m) {
    m.travels = row_travels(needle);
    for (const CalibrationRow& r : needle.rows) m.values.push_back(r.value);
    reachable_travel(needle, m.low, m.high);
}

// An unquoted name with spaces: the words before the unit, when the words
// after the first one end in a unit the reader knows ("E1 OilT deg F").
std::string unquoted_name(const std::vector<std::string>& after_eq) {
    for (size_t k = 2; k < after_eq.size(); ++k) {
        std::string unit;
        for (size_t i = k; i < after_eq.size() && after_eq[i] != "rated" && after_eq[i] != "readings" && after_eq[i] != "density"; ++i)
            unit += (unit.empty() ? "" : " ") + after_eq[i];
        if (!find_unit(unit)) continue;
        std::string name;
        for (size_t i = 0; i < k; ++i) name += (i ? " " : "") + after_eq[i];
        return "put names with spaces in quotes: \"" + name + "\" " + unit;
    }
    return "";
}

// One line of a map, its comment cut: "" with `m` filled in (m.needle empty
// for a line without a mapping), or the line's mistake.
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
        return "expected NEEDLE = COLUMN UNIT [rated RPM] [density D] [readings R1 R2 ... [UNIT]], e.g. AS airspeed = IAS knots";
    std::string needle_name;
    for (auto w = words.cbegin(); w != eq; ++w) needle_name += (needle_name.empty() ? "" : " ") + *w;
    const Named* found = nullptr;
    for (const Named& c : named)
        if (lower(c.name) == lower(needle_name)) found = &c;
    if (!found) {
        std::vector<std::string> names;
        for (const Named& c : named) names.push_back(c.name);
        const std::string meant = common::did_you_mean(needle_name, names);
        return "no needle \"" + needle_name + "\"" + (meant.empty() ? "" : "; did you mean " + meant + "?") + "; the needles: " + names_of(named);
    }
    const NeedleModel& needle = *found->needle;
    m.needle = found->name;
    m.column = eq[1];
    if (m.column.empty()) return "the column's name is empty; give the log's header name, quoted when it holds spaces";
    // The unit runs to the first keyword: "deg F" is one.
    auto rest = eq + 2;
    m.unit = *rest++;
    while (rest != words.cend() && *rest != "rated" && *rest != "readings" && *rest != "density") m.unit += " " + *rest++;
    if (!find_unit(m.unit))
        if (std::string e = unquoted_name(std::vector<std::string>(eq + 1, words.cend())); !e.empty()) return e;
    m.token = needle.token;
    m.lower = needle.lower, m.upper = needle.upper;
    m.face_unit = needle.unit.empty() ? m.unit : needle.unit;
    m.readings = readings_of(needle);
    std::vector<double> numbers;
    for (const FaceReading& r : m.readings) numbers.push_back(r.number);
    if (std::string e = read_options(rest, words.cend(), needle, m, numbers); !e.empty()) return e;
    if (m.readings_unit && needle.unit.empty()) m.face_unit = m.readings_unit->name;
    if (std::string e = check_unit(needle, m); !e.empty()) return e;
    take_table(needle, m);
    return anchor(numbers, m);
}

// "columns NAME,NAME,...": the names of a live stream's values, in the
// order it sends them (a '#' ends the line). False for any other line;
// `names` empty when the line gives none.
bool read_columns_line(const std::string& text, std::vector<std::string>& names) {
    const std::string line = text.substr(0, text.find('#'));
    std::vector<std::string> words;
    if (!split_words(line, words) || words.empty() || lower(words[0]) != "columns" || std::find(words.begin(), words.end(), "=") != words.end())
        return false;
    const size_t start = line.find_first_not_of(" \t", line.find_first_not_of(" \t") + 7);
    if (start == std::string::npos || !split_csv_line(line.substr(start), ',', names)) names.clear();
    return true;
}

}  // namespace

std::string ColumnMap::load(const std::string& path, const std::vector<const GaugeModel*>& gauges) {
    name_ = path;
    columns_.clear();
    mistakes_.clear();
    live_columns_.clear();
    columns_line_ = 0;
    std::string text;
    if (std::string e = map_text(path, text); !e.empty()) return e;
    const std::vector<Named> named = needles_of(gauges);
    std::vector<std::string> errors;
    std::map<uint32_t, int> token_line;
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        const std::string at = path + " line " + std::to_string(n);
        if (std::vector<std::string> names; read_columns_line(line, names)) {
            if (names.empty()) errors.push_back(at + ": expected columns NAME,NAME,..., the values of a live stream in order");
            else if (columns_line_) errors.push_back(at + ": a second columns line; line " + std::to_string(columns_line_) + " names them already");
            else live_columns_ = names, columns_line_ = n;
            continue;
        }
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
