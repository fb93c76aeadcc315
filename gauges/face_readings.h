// What each calibration row stands for on its face: the reading a panel
// designer sees where the needle points, by the marks the artwork paints
// there. A row whose point is a numbered mark carries that number; a row
// off the numbered scale carries words only (number NaN). Listed per needle
// of gauges/geometry.h, rows in the same stored order. The module does not
// use this; the preview host shows it next to the raw token values.
#pragma once

#include <limits>
#include <iterator>
#include <string_view>

#include "gauges/geometry.h"

namespace face_readings {

inline constexpr double none = std::numeric_limits<double>::quiet_NaN();

struct Row {
    double number;      // the scale's number at the row's point, or none
    const char* words;  // the mark in words
};

struct Needle {
    const geometry::Needle* needle;
    const char* scale;  // what the needle reads on its face
    const char* unit;   // of the numbers, "" if the scale has none
    Row rows[geometry::max_rows];
};

inline constexpr Needle needles[] = {
    {&geometry::rpm_r_needle, "R column", "% RPM",
     {{none, "below the R column's 50, off the scale"}, {60, "the R column's 60"}, {100, "the R column's 100"}}},
    {&geometry::rpm_e_needle, "E column", "% RPM",
     {{100, "the E column's 100"}, {60, "the E column's 60"}, {none, "below the E column's 50, off the scale"}}},
    {&geometry::mp_needle, "manifold pressure", "inHg",
     {{5, "the 5 mark"}, {9, "the short mark below 10"}, {20, "20, at the top of the dial"}, {25, "25, the end of the yellow arc"},
      {30, "the 30 mark"}}},
    {&geometry::as_ball_needle, "slip ball", "",
     {{none, "the ball at the right of the tube"}, {none, "the ball in the middle of the tube"},
      {none, "the ball at the left of the tube"}}},
    {&geometry::as_speed_needle, "airspeed", "knots",
     {{0, "just left of straight up, before the first mark"}, {20, "the 20 mark"}, {60, "the 60 mark"}, {100, "the 100 mark"},
      {120, "past the last mark"}}},
    {&geometry::e1_ball_needle, "slip ball", "",
     {{none, "the ball high on the left, above the gauge's corner"}, {none, "the ball at the top of the dial"},
      {none, "the ball high on the right, above the gauge's corner"}}},
    {&geometry::op_cht_needle, "cylinder-head temperature", "deg F",
     {{none, "left of the band"}, {350, "just right of the 350 mark"}, {500, "the red end of the band, 500"}}},
    {&geometry::op_amps_needle, "ammeter", "A",
     {{none, "straight up, left of the centre tick"}, {none, "right of the +35 tick"}}},
    {&geometry::op_lower_fuel_needle, "lower fuel", "",
     {{none, "empty, left of the first mark"}, {none, "full, between the strokes by F"}}},
    {&geometry::op_oil_temp_needle, "oil temperature", "deg F",
     {{none, "left of the band"}, {180, "just left of the 180 mark"}, {245, "where green meets amber, 245"}}},
    {&geometry::op_upper_fuel_needle, "upper fuel", "",
     {{none, "empty, left of the first mark"}, {none, "the first mark"}, {none, "full, between the strokes by F"}}},
    {&geometry::op_oil_press_needle, "oil pressure", "PSI",
     {{none, "well left of the band"}, {115, "the end of the green, 115"}}},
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
