// What each calibration row stands for on its face, and the marks printed
// on the face that no row points at: the reading a panel designer sees where
// the needle points, by the marks the artwork paints there. A row whose
// point is a numbered mark carries that number; a row off the numbered
// scale carries words only (number NaN). Each printed mark is placed as the
// geometry places it (gauges/geometry.h and gauges/faces.h), so the host
// can find the token value that turns the needle to it. Listed per needle
// of gauges/geometry.h, rows in the same stored order. The module does not
// use this; the preview host shows it next to the raw token values and
// turns physical values into token values through it.
#pragma once

#include <limits>
#include <iterator>
#include <string_view>

#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace face_readings {

inline constexpr double none = std::numeric_limits<double>::quiet_NaN();

struct Row {
    double number;      // the scale's number at the row's point, or none
    const char* words;  // the mark in words
};

// A printed mark no calibration row points at, and where it is printed.
struct Mark {
    enum Kind { unused, along_rows, at_bearing, at_point, on_dial };
    Kind kind = unused;
    double number = none;  // the figure printed at it, or none
    const char* words = nullptr;
    // along_rows: `fraction` of the turn from row `from` to row `to` past
    // `from` (a graduation that carries on at the rows' rate);
    int from = 0, to = 0;
    double fraction = 0;
    // at_bearing: seen from the needle's pivot; on_dial: from the dial's
    // centre, at the distance of row `from`'s point from it;
    double bearing = 0;
    // at_point: the mark's centre, gauge pixels.
    geometry::PointF point{};
};

constexpr Mark along(double number, const char* words, int from, int to, double fraction) {
    Mark m;
    m.kind = Mark::along_rows, m.number = number, m.words = words, m.from = from, m.to = to, m.fraction = fraction;
    return m;
}
constexpr Mark at_bearing(double number, const char* words, double bearing) {
    Mark m;
    m.kind = Mark::at_bearing, m.number = number, m.words = words, m.bearing = bearing;
    return m;
}
constexpr Mark at_point(double number, const char* words, double x, double y) {
    Mark m;
    m.kind = Mark::at_point, m.number = number, m.words = words, m.point = {x, y};
    return m;
}
constexpr Mark on_dial(double number, const char* words, double bearing, int radius_row) {
    Mark m;
    m.kind = Mark::on_dial, m.number = number, m.words = words, m.bearing = bearing, m.from = radius_row;
    return m;
}
// A mark on a cluster band beside a row: `dx` pixels along gauge row `y`
// from where that row's ray from the pivot crosses it.
constexpr Mark beside_row(double number, const char* words, const geometry::Needle& n, int row, double dx, double y) {
    const geometry::Point p = n.pivot, r = n.rows[row].point;
    return at_point(number, words, p.x + double(r.x - p.x) * (p.y - y) / double(p.y - r.y) + dx, y);
}
// A stroke of the cluster's layout, at its centre.
constexpr Mark at_stroke(double number, const char* words, const geometry::Stroke& s) {
    return at_point(number, words, s.x, (s.top + s.bottom) / 2.0);
}
// The MP dial's inch marks, evenly spaced as seen from the pivot.
constexpr Mark mp_inch(double inch, const char* words) {
    return at_bearing(inch, words, geometry::mp_scale.first_bearing + geometry::mp_scale.step * (inch - geometry::mp_scale.first));
}

inline constexpr int max_marks = 10;

struct Needle {
    const geometry::Needle* needle;
    const char* scale;     // what the needle reads on its face
    const char* unit;      // of the numbers, "" if the scale has none
    const char* quantity;  // what a column must measure to drive it (host/log/units.h)
    Row rows[geometry::max_rows];
    Mark marks[max_marks];  // in no order; the host orders them along the needle's travel
};

namespace g = geometry;

// A band's middle row, where its marks are read.
constexpr double middle(const geometry::Band& b) { return (b.top + b.bottom) / 2.0; }
// A band's first mark, at its centre.
constexpr Mark first_mark(double number, const char* words, const geometry::Band& b) {
    return at_point(number, words, (b.first_left + b.first_right) / 2, middle(b));
}
// A band's mark beside a row's ray, at its centre.
constexpr Mark beside_mark(double number, const char* words, const geometry::Needle& n, const geometry::Band& b) {
    return beside_row(number, words, n, b.beside_row, (b.beside_from + b.beside_to) / 2, middle(b));
}

inline constexpr Needle needles[] = {
    {&g::rpm_r_needle, "R column", "% RPM", "rotation speed",
     {{none, "below the R column's 50, off the scale"}, {60, "the R column's 60"}, {100, "the R column's 100"}},
     {at_bearing(50, "the R column's 50", g::rpm_r_fifty_bearing), along(70, "the R column's 70", 1, 2, g::rpm_past_sixty(70)),
      along(80, "the R column's 80", 1, 2, g::rpm_past_sixty(80)), along(90, "the R column's 90", 1, 2, g::rpm_past_sixty(90)),
      along(110, "the R column's 110", 1, 2, g::rpm_past_sixty(110))}},
    {&g::rpm_e_needle, "E column", "% RPM", "rotation speed",
     {{100, "the E column's 100"}, {60, "the E column's 60"}, {none, "below the E column's 50, off the scale"}},
     {at_bearing(50, "the E column's 50", g::rpm_e_fifty_bearing), along(70, "the E column's 70", 1, 0, g::rpm_past_sixty(70)),
      along(80, "the E column's 80", 1, 0, g::rpm_past_sixty(80)), along(90, "the E column's 90", 1, 0, g::rpm_past_sixty(90)),
      along(110, "the E column's 110", 1, 0, g::rpm_past_sixty(110))}},
    {&g::mp_needle, "manifold pressure", "inHg", "pressure",
     {{5, "the 5 mark"}, {9, "the short mark below 10"}, {20, "20, at the top of the dial"}, {25, "25, the end of the yellow arc"},
      {30, "the 30 mark"}},
     {mp_inch(10, "the 10 mark"), mp_inch(15, "the 15 mark"), mp_inch(35, "the 35 mark")}},
    {&g::as_ball_needle, "slip ball", "", "lateral acceleration",
     {{none, "the ball at the right of the tube"}, {none, "the ball in the middle of the tube"},
      {none, "the ball at the left of the tube"}},
     {}},
    {&g::as_speed_needle, "airspeed", "knots", "speed",
     {{0, "just left of straight up, before the first mark"}, {20, "the 20 mark"}, {60, "the 60 mark"}, {100, "the 100 mark"},
      {120, "past the last mark"}},
     {on_dial(10, "the 10 mark", g::as_rim_first_mark.bearing, 1), on_dial(30, "the 30 mark", g::as_rim_numbered_marks[1].bearing, 1),
      on_dial(40, "the 40 mark", g::as_rim_numbered_marks[2].bearing, 1), on_dial(50, "the 50 mark", g::as_rim_numbered_marks[3].bearing, 1),
      on_dial(70, "the 70 mark", g::as_rim_numbered_marks[5].bearing, 1), on_dial(80, "the 80 mark", g::as_rim_numbered_marks[6].bearing, 1),
      on_dial(90, "the 90 mark", g::as_rim_numbered_marks[7].bearing, 1)}},
    {&g::e1_ball_needle, "slip ball", "", "lateral acceleration",
     {{none, "the ball high on the left, above the gauge's corner"}, {none, "the ball at the top of the dial"},
      {none, "the ball high on the right, above the gauge's corner"}},
     {}},
    {&g::op_cht_needle, "cylinder-head temperature", "deg F", "temperature",
     {{none, "left of the band"}, {none, "just right of the 350 mark"}, {500, "the red end of the band, 500"}},
     {first_mark(200, "the band's left end, the 200 mark", g::op_cht_band), beside_mark(350, "the pale 350 mark", g::op_cht_needle, g::op_cht_band)}},
    {&g::op_amps_needle, "ammeter", "A", "current",
     {{none, "straight up, left of the centre tick"}, {none, "right of the +35 tick"}},
     {at_stroke(-70, "the left tick, -70", g::op_amps_ticks[0]), at_stroke(-35, "the -35 tick", g::op_amps_ticks[1]),
      at_stroke(0, "the centre tick", g::op_amps_ticks[2]), at_stroke(35, "the +35 tick", g::op_amps_ticks[3]),
      at_stroke(70, "the right tick, +70", g::op_amps_ticks[4])}},
    {&g::op_lower_fuel_needle, "lower fuel", "", "fuel quantity",
     {{none, "empty, left of the first mark"}, {none, "full, between the strokes by F"}},
     {at_stroke(none, "the first mark", g::op_lower_fuel_marks.first), at_stroke(none, "the second mark", g::op_lower_fuel_marks.second),
      at_stroke(none, "the centre mark, 1/2", g::op_lower_fuel_marks.centre)}},
    {&g::op_oil_temp_needle, "oil temperature", "deg F", "temperature",
     {{none, "left of the band"}, {none, "just left of the 180 mark"}, {245, "where green meets amber, 245"}},
     {first_mark(75, "the band's left end, the 75 mark", g::op_oil_temp_band),
      beside_mark(180, "the white 180 mark", g::op_oil_temp_needle, g::op_oil_temp_band)}},
    {&g::op_upper_fuel_needle, "upper fuel", "", "fuel quantity",
     {{none, "empty, left of the first mark"}, {none, "the first mark"}, {none, "full, between the strokes by F"}},
     {at_stroke(none, "the second mark", g::op_upper_fuel_marks.second), at_stroke(none, "the centre mark, 1/2", g::op_upper_fuel_marks.centre)}},
    {&g::op_oil_press_needle, "oil pressure", "PSI", "pressure",
     {{none, "well left of the band"}, {115, "the end of the green, 115"}},
     {first_mark(none, "the amber mark at the band's left end", g::op_oil_press_band),
      at_point(55, "where the green begins, 55", g::op_oil_press_green_from, middle(g::op_oil_press_band)),
      beside_mark(none, "the amber limit mark past the green", g::op_oil_press_needle, g::op_oil_press_band)}},
};

// Every needle of the geometry has one reading per calibration row.
constexpr bool rows_match() {
    for (const Needle& n : needles)
        for (int i = 0; i < geometry::max_rows; ++i)
            if ((n.rows[i].words != nullptr) != (i < n.needle->row_count)) return false;
    return std::size(needles) == 12;
}
static_assert(rows_match(), "a needle's face readings and its calibration rows differ in number");

// The readings of needle `index` (chain order) of the gauge named `gauge`,
// or null.
inline const Needle* find(const char* gauge, int index) {
    for (const geometry::Gauge& g : geometry::gauges) {
        if (std::string_view(g.name) != gauge || index < 0 || index >= g.needle_count) continue;
        for (const Needle& n : needles)
            if (n.needle == g.needles[index]) return &n;
    }
    return nullptr;
}

}  // namespace face_readings
