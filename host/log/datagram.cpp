/*
 * Builds a plan from the declared value names, saying which cells are read and which token each
 * one drives, and then applies that plan to one datagram at a time. open() makes the plan and must
 * have returned "" before the reading methods are used; those are const and leave the plan alone.
 * Cells are known by their position in the name list, so a datagram with another number of cells
 * is refused. The recorded cells and their names grow in step, and LiveMoment::physical follows
 * the same order, which is how own() finds a value again in a moment read earlier.
 */
#include "host/log/datagram.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "host/log/dialect.h"
#include "host/log/value_grammar.h"

namespace preview {

namespace {

using common::lower;

// A log's own column word ("time", "seconds", ...): its kind, or ignored.
ColumnKind word_kind(const std::string& key) {
    const ColumnWord* w = column_word(key);
    return w ? w->kind : ColumnKind::token;
}

std::string quoted(const std::string& s) { return "\"" + common::clip(s, 43) + "\""; }

// A labels datagram's name against one given: the same, or the last part
// of a property's path ("vc-kts" for "/fdm/jsbsim/velocities/vc-kts").
bool same_name(const std::string& label, const std::string& given) {
    const std::string l = lower(label), g = lower(given);
    // The part must start just after a '/': "kts" does not match "/fdm/vc-kts", because a '-'
    // stands before it. The size test comes first and keeps the two subtractions from wrapping
    // below zero.
    return l == g || (g.size() > l.size() && g.compare(g.size() - l.size(), l.size(), l) == 0 && g[g.size() - l.size() - 1] == '/');
}

}  // namespace

std::string datagram_excerpt(std::string_view d) {
    std::string s;
    for (size_t i = 0; i < d.size() && i < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        s += c < 0x20 || c == 0x7F || c >= 0x80 ? '?' : char(c);
    }
    return "\"" + s + (d.size() > 60 ? "...\"" : "\"");
}

// Works in two passes: the names are sorted into tokens, time and the rest, then the map's lines
// are matched to them. Mistakes are gathered rather than ending the pass at the first, so after a
// non-empty return the members may be partly filled.
std::string DatagramReader::open(const std::vector<std::string>& names, const std::string& given, const ColumnMap* map,
                                 const std::set<uint32_t>* read) {
    *this = DatagramReader();
    names_ = names;
    std::vector<std::string> errors, unnamed, unread;
    std::map<std::string, size_t> seen;
    std::map<uint32_t, std::string> token_from;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        // A skipped name still holds its place in the count, and several "-" are not repeats of
        // one another.
        if (n.empty() || n == "-") continue;
        const std::string key = lower(n);
        const std::string at = given + ": value " + std::to_string(i + 1) + " " + quoted(n);
        if (seen.count(key)) {
            errors.push_back(at + " repeats value " + std::to_string(seen[key] + 1));
            continue;
        }
        seen.emplace(key, i);
        uint32_t t;
        if (parse_whole_number(n, t)) {
            if (read && !read->count(t)) {
                unread.push_back(std::to_string(i + 1) + " (token " + n + ")");
                continue;
            }
            uses_.push_back({i, nullptr, t});
            token_from[t] = "value " + std::to_string(i + 1);
            recorded_names_.push_back(std::to_string(t));
            recorded_cells_.push_back(i);
        } else if (word_kind(key) == ColumnKind::time) {
            time_cell_ = int(i);
        } else if (word_kind(key) != ColumnKind::token) {
            continue;  // a date, a UTC offset or a frame number: not read
        } else if (!map) {
            errors.push_back(at + " is neither a token number nor time; values in physical units need --map FILE");
        } else {
            // The map's columns are bound in the second pass; here a name that no map line
            // mentions is only set aside for a note.
            bool any = false;
            for (const MapColumn& m : map->columns()) any = any || lower(m.column) == key;
            if (!any) unnamed.push_back(quoted(n));
        }
    }
    if (map) {
        for (const MapColumn& m : map->columns()) {
            const std::string at = map->name() + " line " + std::to_string(m.line);
            const auto it = seen.find(lower(m.column));
            if (it == seen.end()) {
                errors.push_back(at + ": column \"" + m.column + "\" is not among the values " + given + " names");
                continue;
            }
            const size_t i = it->second;
            // Tested after the column lookup, so a map line with a missing column is a mistake
            // even if its needle is not drawn, but before the token check, so an undrawn needle
            // cannot clash with a token already given.
            if (read && !read->count(m.token)) continue;  // a needle not drawn
            if (token_from.count(m.token)) {
                errors.push_back(at + ": " + m.needle + " reads token " + std::to_string(m.token) + ", which " + token_from[m.token] +
                                 " of " + given + " gives already");
                continue;
            }
            token_from[m.token] = "map line " + std::to_string(m.line);
            uses_.push_back({i, &m, m.token});
            // Several map lines may read one column. Two lines on the same cell make two uses but
            // one recorded cell.
            if (std::find(recorded_cells_.begin(), recorded_cells_.end(), i) == recorded_cells_.end())
                recorded_cells_.push_back(i), recorded_names_.push_back(names[i]);
        }
    }
    if (!unread.empty()) {
        std::string s;
        for (const std::string& u : unread) s += (s.empty() ? "" : ", ") + u;
        notes_.push_back(given + ": " + (unread.size() == 1 ? "value " : "values ") + s + (unread.size() == 1 ? " holds a token" : " hold tokens") +
                         " that no needle drawn reads; not read");
    }
    if (!unnamed.empty()) {
        std::string s;
        for (size_t k = 0; k < unnamed.size() && k < 4; ++k) s += (k ? ", " : "") + unnamed[k];
        if (unnamed.size() > 4) s += " and " + std::to_string(unnamed.size() - 4) + " more";
        notes_.push_back(given + ": " + std::to_string(unnamed.size()) + (unnamed.size() == 1 ? " value" : " values") +
                         " that the map does not name not read (" + s + ")");
    }
    // Told only when nothing else is wrong, since the other mistakes would explain why no value is
    // used.
    if (errors.empty() && uses_.empty()) errors.push_back(given + ": no value drives a needle drawn");
    // Token columns come before mapped ones, whatever the datagram's order. With names
    // time,IAS,161 and a map line for IAS, the uses are 161 and then IAS, and a datagram 0.5,40,7
    // gives physical {7, 40}.
    for (const Use& u : uses_) tokens_.push_back(u.token);
    std::string all;
    for (const std::string& e : errors) all += (all.empty() ? "" : "\n") + e;
    return all;
}

// `out` is filled as the cells are read, so after an error it may hold part of this datagram and
// must not be used.
std::string DatagramReader::read(std::string_view d, LiveMoment& out) const {
    if (d.size() > datagram_limit) return "longer than 64 KiB";
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.remove_suffix(1);
    if (d.empty()) return "empty";
    // The length 3 is given because a view made from the bare literal would end at its NUL and
    // never look for one.
    if (d.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) return "more than one line, or a NUL byte";
    std::vector<std::string> cells;
    if (!split_csv_line(std::string(d), ',', cells)) return "a quote is not closed";
    if (cells.size() != names_.size())
        return std::to_string(cells.size()) + (cells.size() == 1 ? " value" : " values") + ", the columns name " + std::to_string(names_.size());
    auto number = [&](size_t i, double& v) -> std::string {
        if (parse_value(cells[i], v) && std::isfinite(v)) return "";
        return "value " + std::to_string(i + 1) + " (" + common::clip(names_[i], 40) + "): " + datagram_excerpt(cells[i]) + " is not a finite number";
    };
    out.timed = time_cell_ >= 0;
    out.time = 0;
    if (out.timed)
        if (std::string e = number(size_t(time_cell_), out.time); !e.empty()) return e;
    out.values.clear();
    out.physical.clear();
    // Cells that are neither recorded nor the time are not parsed, so text in an unread column
    // does not reject the datagram.
    for (const size_t i : recorded_cells_) {
        double v;
        if (std::string e = number(i, v); !e.empty()) return e;
        out.physical.push_back(v);
    }
    for (const Use& u : uses_) {
        // The search always succeeds, because open() records the cell of each use it adds.
        const size_t k = size_t(std::find(recorded_cells_.begin(), recorded_cells_.end(), u.cell) - recorded_cells_.begin());
        const double v = out.physical[k];
        int held = 0;
        // A token column's number passes through unchanged; a mapped one is converted by its map
        // line. What to_token reports in `held` is dropped here.
        out.values.push_back({u.token, u.map ? u.map->to_token(v, held) : v});
    }
    return "";
}

// A datagram shorter than the marker compares unequal; substr from 0 does not throw.
bool DatagramReader::is_labels(std::string_view d) { return d.substr(0, 8) == "<LABELS>"; }

std::string DatagramReader::check_labels(std::string_view d) const {
    std::string line(d.substr(0, std::min(d.size(), datagram_limit)));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::string> labels;
    if (!split_csv_line(line, ',', labels) || labels.empty()) return "its names cannot be read";
    // The first cell is the marker itself. Without it "<LABELS>,Time,vc-kts" leaves two labels,
    // which line up with two names.
    labels.erase(labels.begin());
    if (labels.size() != names_.size())
        return "it names " + std::to_string(labels.size()) + " values, the columns " + std::to_string(names_.size());
    for (size_t i = 0; i < labels.size(); ++i)
        if (names_[i] != "-" && !names_[i].empty() && !same_name(labels[i], names_[i]))
            return "its value " + std::to_string(i + 1) + " is " + quoted(labels[i]) + ", the columns say " + quoted(names_[i]);
    return "";
}

std::map<uint32_t, std::string> DatagramReader::own(const LiveMoment& m) const {
    std::map<uint32_t, std::string> out;
    for (size_t u = 0; u < uses_.size(); ++u) {
        // A token column has no map line and so no unit to say.
        if (!uses_[u].map) continue;
        const size_t k = size_t(std::find(recorded_cells_.begin(), recorded_cells_.end(), uses_[u].cell) - recorded_cells_.begin());
        // A moment that read() has not filled has no physical values, and its tokens are left out.
        if (k >= m.physical.size()) continue;
        char b[32];
        // Six significant digits: 1234.5678 is shown as 1234.57.
        std::snprintf(b, sizeof b, " %.6g ", m.physical[k]);
        out[uses_[u].token] = names_[uses_[u].cell] + b + uses_[u].map->unit;
    }
    return out;
}

}  // namespace preview
