/*
 * Turns calibration tables and printed marks into one sorted list of readings for a needle, then
 * words a source value from that list. attach_face_readings must run first: it fills the list only
 * for needles whose table matches a known one, and has_readings tells whether it did. face_reading
 * then runs the needle's callback, converts the result to a travel with travel_of and looks for a
 * reading there or for the two around it. travel_of and token_at go opposite ways over the same
 * row_travels, both linear between neighbouring rows.
 */
#include "host/module/readings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "gauges/face_readings.h"

namespace preview {

namespace {

// The sense the table turns in from its first row to its last: +1 clockwise.
double travel_sense(const std::vector<double>& dirs) {
    // Signed turns are summed over the whole table, so one small step backwards does not flip the
    // sense. A table without any net turn counts as +1.
    double u = 0;
    for (size_t i = 1; i < dirs.size(); ++i) u += turn(dirs[i - 1], dirs[i]);
    return u < 0 ? -1 : 1;
}

std::vector<double> directions(const NeedleModel& n) { return row_directions(n.pivot_x, n.pivot_y, n.rows); }

// The travel of a bearing: within a stretch between two rows where it lies
// there, else before the first row or past the last, whichever it lies
// nearer to.
double travel_of_bearing(const NeedleModel& n, double b) {
    // With rows at 0, 90 and 180 degrees, bearing 120 is 120 past the first row, beyond its span
    // of 90, then 30 past the second, so the travel is 90 + 30 = 120.
    const std::vector<double> d = directions(n);
    const std::vector<double> p = row_travels(n);
    const double s = travel_sense(d);
    for (size_t i = 0; i + 1 < d.size(); ++i) {
        // The tolerance keeps a mark printed exactly on a row from being lost to rounding.
        // Stretches without forward travel cannot hold a bearing.
        const double span = p[i + 1] - p[i], t = s * turn(d[i], b);
        if (span > 0 && t >= -1e-9 && t <= span + 1e-9) return p[i] + t;
    }
    // Outside the table, both ends are measured. For rows from 0 to 180 degrees, bearing 340 gives
    // before = -20 and after = 340; 20 is less than 160, so the result is -20. A tie goes to the
    // first row.
    const double before = s * turn(d.front(), b), after = p.back() + s * turn(d.back(), b);
    if (before < 0 && (after <= p.back() || -before <= after - p.back())) return before;
    return after;
}

// The bearing from the pivot of a printed mark, as the geometry places it.
double mark_bearing(const NeedleModel& n, const face_readings::Mark& m) {
    const std::vector<double> d = directions(n);
    using M = face_readings::Mark;
    switch (m.kind) {
    case M::along_rows:
        // A fraction of 0.25 between rows at 10 and 50 degrees gives 20. The row numbers in from
        // and to must be valid for this table.
        return geometry::wrap(d[size_t(m.from)] + m.fraction * turn(d[size_t(m.from)], d[size_t(m.to)]));
    case M::at_bearing:
        return geometry::wrap(m.bearing);
    case M::at_point:
        return bearing(n.pivot_x, n.pivot_y, m.point.x, m.point.y);
    case M::on_dial: {
        // The dial's centre in pixel indices, as the rows' points are.
        const double cx = geometry::as_dial_centre.x - 0.5, cy = geometry::as_dial_centre.y - 0.5;
        // The mark sits as far from the dial's centre as row m.from does. Its bearing is then
        // taken again from the pivot, which need not be at that centre.
        const CalibrationRow& r = n.rows[size_t(m.from)];
        const geometry::PointF at = geometry::along({cx, cy}, m.bearing, std::hypot(r.x - cx, r.y - cy));
        return bearing(n.pivot_x, n.pivot_y, at.x, at.y);
    }
    default:
        return 0;
    }
}

// NaN fails both comparisons, so it is never within the bounds.
bool within(const NeedleModel& n, double token) { return token >= n.lower - 1e-9 && token <= n.upper + 1e-9; }

}  // namespace

std::vector<double> row_travels(const NeedleModel& n) {
    const std::vector<double> d = directions(n);
    const double s = travel_sense(d);
    std::vector<double> p{0};
    // Each step is multiplied by the sense, so travel grows along the table whichever way the
    // needle turns.
    for (size_t i = 1; i < d.size(); ++i) p.push_back(p.back() + s * turn(d[i - 1], d[i]));
    return p;
}

double travel_of(const NeedleModel& n, double token) {
    const std::vector<double> p = row_travels(n);
    if (p.empty()) return 0;
    const bool rising = n.rows.back().value > n.rows.front().value;
    // NaN and values at or before the first row rest at travel 0. Which side is "before" depends
    // on whether the table's values rise or fall.
    if (!(token == token) || (rising ? token <= n.rows.front().value : token >= n.rows.front().value)) return 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const double a = n.rows[i].value, b = n.rows[i + 1].value;
        // With rows 0 and 100 at travels 0 and 90, token 25 gives 22.5. Two rows of equal value
        // would divide by zero, so the earlier row's travel is used. A value past the last row
        // matches no stretch and gets the last travel.
        if ((token >= a && token <= b) || (token <= a && token >= b)) return a == b ? p[i] : p[i] + (p[i + 1] - p[i]) * (token - a) / (b - a);
    }
    return p.back();
}

double token_at(const NeedleModel& n, double travel) {
    const std::vector<double> p = row_travels(n);
    // NaN marks a travel the table does not cover; attach_face_readings relies on it for marks
    // printed beyond the end rows.
    if (p.empty() || travel < -1e-9 || travel > p.back() + 1e-9) return std::nan("");
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if (travel <= p[i + 1] + 1e-9) {
            const double span = p[i + 1] - p[i];
            // The clamp takes back what the tolerance let through, so the value stays between the
            // two rows.
            const double f = span > 0 ? std::clamp((travel - p[i]) / span, 0.0, 1.0) : 0.0;
            return n.rows[i].value + (n.rows[i + 1].value - n.rows[i].value) * f;
        }
    return n.rows.back().value;
}

void reachable_travel(const NeedleModel& n, double& low, double& high) {
    low = travel_of(n, n.lower), high = travel_of(n, n.upper);
    // Where the table's values fall along its rows, the lower bound has the greater travel.
    if (low > high) std::swap(low, high);
}

void attach_face_readings(GaugeModel& g) {
    for (size_t i = 0; i < g.needles.size(); ++i) {
        NeedleModel& n = g.needles[i];
        const face_readings::Needle* f = face_readings::find(g.name.c_str(), int(i));
        // A needle that does not match is left as it was. The row counts must agree before the
        // loop below may index both tables with r.
        if (!f || f->needle->token != n.token || size_t(f->needle->row_count) != n.rows.size()) continue;
        bool same = true;
        // Values are compared exactly: a single changed calibration value leaves the needle
        // without face readings.
        for (size_t r = 0; r < n.rows.size(); ++r) same = same && f->needle->rows[r].value == n.rows[r].value;
        if (!same) continue;
        n.scale = f->scale;
        n.unit = f->unit;
        n.quantity = f->quantity;
        n.row_numbers.clear();
        n.row_words.clear();
        n.readings.clear();
        const std::vector<double> d = directions(n), p = row_travels(n);
        for (size_t r = 0; r < n.rows.size(); ++r) {
            n.row_numbers.push_back(f->rows[r].number);
            n.row_words.push_back(f->rows[r].words);
            n.readings.push_back({f->rows[r].number, f->rows[r].words, int(r), p[r], d[r], n.rows[r].value, within(n, n.rows[r].value)});
        }
        for (const face_readings::Mark& m : f->marks) {
            if (m.kind == face_readings::Mark::unused) continue;
            // The row index -1 tells a printed mark from a calibration row. Travel, token and
            // reachable are filled below in that order, since each is worked out from the one
            // before.
            FaceReading k{m.number, m.words, -1, 0, mark_bearing(n, m), 0, false};
            k.travel = travel_of_bearing(n, k.direction);
            k.token = token_at(n, k.travel);
            // The self-comparison is false for NaN, the token of a mark outside the table.
            k.reachable = k.token == k.token && within(n, k.token);
            n.readings.push_back(k);
        }
        // face_reading needs the list in travel order. The sort is stable, so a row stays ahead of
        // a mark at the same travel and is found first.
        std::stable_sort(n.readings.begin(), n.readings.end(), [](const FaceReading& a, const FaceReading& b) { return a.travel < b.travel; });
    }
}

bool has_readings(const NeedleModel& n) { return !n.row_words.empty() && n.row_words.size() == n.rows.size(); }

std::string short_number(double v) {
    std::string s = common::fixed(v, 1);
    // 40.0 becomes "40" while 12.5 keeps its decimal. A small negative such as -0.04 would
    // otherwise end up as "-0".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s;
}

namespace {

std::string with_unit(const NeedleModel& n, double number) {
    return short_number(number) + (n.unit.empty() ? "" : " " + n.unit);
}

// A reading: its number with the unit where it has one, else its words.
std::string said(const NeedleModel& n, const FaceReading& r) { return std::isnan(r.number) ? r.words : with_unit(n, r.number); }

}  // namespace

std::string face_reading(const NeedleModel& n, double source) {
    if (!has_readings(n) || n.readings.empty()) return "";
    const double v = n.callback(source);
    // The end rows are ordered by value, as a table may fall from first row to last.
    const double lo = std::min(n.rows.front().value, n.rows.back().value), hi = std::max(n.rows.front().value, n.rows.back().value);
    const double at = travel_of(n, v);
    const std::vector<FaceReading>& rs = n.readings;
    for (const FaceReading& r : rs)
        if (std::abs(r.travel - at) < 1e-6) {
            // Past an end of the table: the needle stays at that end's row.
            if (v < lo || v > hi) return "at " + said(n, r) + " (the table's end)";
            return said(n, r);
        }
    size_t b = 0;
    while (b < rs.size() && rs[b].travel <= at) ++b;
    // With no reading on one side there is nothing to place the needle between.
    if (b == 0 || b == rs.size()) return "";
    const FaceReading &ra = rs[b - 1], &rb = rs[b];
    // Readings 40 at travel 30 and 60 at travel 50 give 45 at travel 35. The divisor is above zero
    // because ra is at or before the needle and rb is past it.
    if (!std::isnan(ra.number) && !std::isnan(rb.number)) return with_unit(n, ra.number + (rb.number - ra.number) * (at - ra.travel) / (rb.travel - ra.travel));
    // The lower value's mark first; a mark in words is quoted, since its
    // words may hold commas of their own.
    const FaceReading &first = ra.token < rb.token ? ra : rb, &second = &first == &ra ? rb : ra;
    if (std::isnan(ra.number) && std::isnan(rb.number)) return "between the marks \"" + first.words + "\" and \"" + second.words + "\"";
    auto mark = [&](const FaceReading& r) { return std::isnan(r.number) ? "the mark \"" + r.words + "\"" : with_unit(n, r.number); };
    return "between " + mark(first) + " and " + mark(second);
}

}  // namespace preview
