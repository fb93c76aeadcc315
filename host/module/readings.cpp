#include "host/module/readings.h"

#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "gauges/face_readings.h"

namespace preview {

void attach_face_readings(GaugeModel& g) {
    for (size_t i = 0; i < g.needles.size(); ++i) {
        NeedleModel& n = g.needles[i];
        const face_readings::Needle* f = face_readings::find(g.name.c_str(), int(i));
        if (!f || f->needle->token != n.token || size_t(f->needle->row_count) != n.rows.size()) continue;
        bool same = true;
        for (size_t r = 0; r < n.rows.size(); ++r) same = same && f->needle->rows[r].value == n.rows[r].value;
        if (!same) continue;
        n.scale = f->scale;
        n.unit = f->unit;
        n.row_numbers.clear();
        n.row_words.clear();
        for (size_t r = 0; r < n.rows.size(); ++r) {
            n.row_numbers.push_back(f->rows[r].number);
            n.row_words.push_back(f->rows[r].words);
        }
    }
}

bool has_readings(const NeedleModel& n) { return !n.row_words.empty() && n.row_words.size() == n.rows.size(); }

std::string short_number(double v) {
    std::string s = common::fixed(v, 1);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s;
}

namespace {

std::string with_unit(const NeedleModel& n, double number) {
    return short_number(number) + (n.unit.empty() ? "" : " " + n.unit);
}

// A row's reading: its number with the unit where it has one, else its words.
std::string row_reading(const NeedleModel& n, size_t r) {
    return std::isnan(n.row_numbers[r]) ? n.row_words[r] : with_unit(n, n.row_numbers[r]);
}

}  // namespace

std::string face_reading(const NeedleModel& n, double source) {
    if (!has_readings(n)) return "";
    const double v = n.callback(source);
    for (size_t r = 0; r < n.rows.size(); ++r)
        if (v == n.rows[r].value) return row_reading(n, r);
    for (size_t r = 0; r + 1 < n.rows.size(); ++r) {
        const double a = n.rows[r].value, b = n.rows[r + 1].value;
        if (!((v > a && v < b) || (v < a && v > b))) continue;
        const double na = n.row_numbers[r], nb = n.row_numbers[r + 1];
        if (!std::isnan(na) && !std::isnan(nb)) return with_unit(n, na + (nb - na) * (v - a) / (b - a));
        // The lower value's mark first; a mark in words is quoted, since
        // its words may hold commas of their own.
        const size_t lo = a < b ? r : r + 1, hi = lo == r ? r + 1 : r;
        if (std::isnan(na) && std::isnan(nb))
            return "between the marks \"" + n.row_words[lo] + "\" and \"" + n.row_words[hi] + "\"";
        auto mark = [&](size_t i) {
            return std::isnan(n.row_numbers[i]) ? "the mark \"" + n.row_words[i] + "\"" : with_unit(n, n.row_numbers[i]);
        };
        return "between " + mark(lo) + " and " + mark(hi);
    }
    // Past an end of the table: the needle stays at that end's row.
    const size_t last = n.rows.size() - 1;
    const bool rising = n.rows[last].value > n.rows[0].value;
    const size_t end = (v < n.rows[0].value) == rising ? 0 : last;
    return "at " + row_reading(n, end) + " (the table's end)";
}

}  // namespace preview
