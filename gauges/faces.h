// The physical parts of every face: dials, bezels, screws, the airspeed
// tube, the cluster's windows and plates, the cover plate's emblem; and the
// marks of the tachometer and the cluster that no calibration row places.
//
// Face pixel coordinates (origin at the top-left corner of the face bitmap,
// x right, y down, continuous: pixel (c, r) covers c..c+1, r..r+1), except
// the cluster's strokes, which are in gauge pixels like the cluster's
// scales. The artwork generator prints the faces from these numbers and
// writes them out as the layout the scenes render from; the bitmap tests
// look for the parts where they say.
#pragma once

#include <cstdint>

#include "gauges/geometry.h"

namespace geometry {

// A paint colour, sRGB 0..255.
struct Srgb {
    uint8_t r, g, b;
};

struct Circle {
    double cx, cy, r;
};

// A round bezel or rim: the ring between two radii about a centre.
struct Ring {
    double cx, cy, inner_r, outer_r;
};

// A slotted screw head; slot angle in degrees, clockwise from the +x axis
// (y down), different on every screw and fixed.
struct Screw {
    double cx, cy, head_r, slot_deg;
};

struct Rect {
    double left, top, right, bottom;
    double corner_r;
};

// ---- "RPM" ---------------------------------------------------------------

struct RoundFace {
    const Face* face;
    Circle dial;   // the painted dial plate, as far as it shows inside the bezel
    Srgb paint;    // the dial's paint
    Ring bezel;
    Srgb bezel_paint;
    Screw screws[4];  // top left, top right, bottom left, bottom right
};

inline constexpr RoundFace rpm_layout{
    &rpm_face,
    {143.0, 160.0, 107.0},
    {68, 68, 67},
    {143.0, 160.0, 107.0, 124.0},
    {46, 46, 48},
    {{25.0, 28.0, 9.0, 28.0}, {261.0, 28.0, 9.0, 117.0}, {25.0, 292.0, 9.0, -35.0}, {261.0, 292.0, 9.0, 62.0}}};

// Each column's tick band: radial strokes about its needle's pivot, from
// 50 to 110, between these distances from the pivot (the tens reach in
// furthest), just beyond the bar's tip.
struct TickBand {
    double inner, outer;
};
inline constexpr TickBand rpm_tick_band{63.0, 73.0};

// The bearing of each column's 50 tick, seen from its needle's pivot. From
// 60 down the needles' calibration runs to the rest row at 0, which stands
// only 15 (R) and 21 (E) degrees beyond the 60 mark, so the graduation
// below 60 is closer than above it: the 50s stand far enough past the rest
// rows (213.9 and 151.9 degrees) that a needle at 0 rests clearly short of
// them, with a gap of clear dial between its bar and the 50 tick.
inline constexpr double rpm_r_fifty_bearing = 221.0, rpm_e_fifty_bearing = 139.6;

// From 60 up each column's graduation runs evenly at the rate of the turn
// from its 60 row to its 100 row, on to 110: the fraction of that turn a
// percentage lies past the 60 (70 at 0.25, 110 at 1.25).
constexpr double rpm_past_sixty(double percent) { return (percent - 60.0) / 40.0; }

// ---- "MP" ----------------------------------------------------------------

inline constexpr RoundFace mp_layout{
    &mp_face,
    {153.5, 152.5, 135.0},
    {16, 16, 17},
    {153.5, 152.5, 135.0, 145.5},
    {34, 34, 35},
    {{21.5, 21.5, 11.0, 154.8}, {284.5, 21.5, 11.0, 78.4}, {21.5, 283.5, 11.0, 12.2}, {284.5, 283.5, 11.0, 57.1}}};

// ---- "AS" (and "e1", derived from it) --------------------------------------

inline constexpr double as_cx = as_dial_centre.x - face_position.x, as_cy = as_dial_centre.y - face_position.y;

inline constexpr RoundFace as_layout{
    &as_face,
    {as_cx, as_cy, 121.0},
    {38, 44, 40},
    {as_cx, as_cy, 121.0, 146.0},
    {40, 40, 41},
    {{25.5, 25.5, 11.0, 140.3}, {267.5, 25.5, 11.0, 55.7}, {26.5, 272.5, 11.0, 60.9}, {269.5, 272.5, 11.0, 176.2}}};

// The inclinometer tube below the airspeed dial. Its centre line is a
// parabola through (mid_x, mid_y), `bow` pixels higher at the centres of its
// round ends; the tube is 2 * half_height thick about it. `box` is the
// rectangle the tube and its reference lines stay within (the "e1" face
// leaves it as surround); `white` the tube's clear upper part and `grey` its
// lower half, each as the rectangle it spans.
struct Tube {
    Rect box;
    Rect white;
    Rect grey;
    double mid_x, mid_y, half_height, bow;
    Srgb white_colour, grey_colour;
    Rect lines[2];  // the black reference lines across it
};

inline constexpr Tube as_tube{
    {87.0, 316.0, 216.0, 346.0, 0.0},
    {87.0, 317.0, 216.0, 332.5, 12.5},
    {87.0, 332.5, 216.0, 345.0, 12.5},
    151.5, 332.5, 12.5, 3.0,
    {245, 245, 245}, {174, 174, 174},
    {{138.0, 316.0, 141.0, 346.0, 0.0}, {159.0, 316.0, 162.0, 346.0, 0.0}}};

// ---- "Blank" -------------------------------------------------------------

// The cover plate: a round plate, a raised rounded rim just inside its edge,
// a thin bead ring inside that, and the embossed emblem (the word and the
// lines through and under it, their outlines drawn by the generator).
struct PlateFace {
    const Face* face;
    Circle plate;
    Srgb paint;
    double rim_r, rim_half_width, rim_height;
    double ring_r, ring_half_width, ring_height;
    double word_height, line_height;  // emblem relief, pixels
    double word_size;                 // font size of the word
    double word_cy;                   // ink centre row of the word
};

inline constexpr PlateFace blank_layout{
    &blank_face, {126.5, 129.5, 122.0}, {82, 87, 81}, 115.0, 6.0, 2.8, 104.0, 1.7, 0.75, 1.5, 1.0, 50.0, 121.5};

// ---- "op" ----------------------------------------------------------------

// The cluster: a painted panel, slightly turned in the face rectangle (its
// outline a quadrilateral, corners clockwise from the top left), six glazed
// windows recessed into it (op_windows in geometry.h, gauge pixel ranges),
// the nameplate band and the screwed auxiliary-fuel placard.
struct ClusterFace {
    const Face* face;
    double panel[4][2];
    Srgb paint;
    double window_depth;  // how deep the recess sits behind the panel
    Srgb window_ground;   // the scales' dark blue-grey ground
    Rect nameplate_band;
    Rect nameplate_letters;
    Rect placard;
    Srgb placard_paper;
    Screw placard_screws[2];
};

// A window's rectangle in face coordinates, from its inclusive gauge ranges.
constexpr Rect window_rect(const Window& w) {
    return {double(w.left - face_position.x), double(w.top - face_position.y),
            double(w.right + 1 - face_position.x), double(w.bottom + 1 - face_position.y), w.corner_radius};
}

inline constexpr ClusterFace op_layout{
    &op_face,
    {{14.9, 0.0}, {499.0, 9.0}, {481.9, 660.0}, {14.9 / 661.0, 660.0}},
    {62, 62, 64},
    4.0,
    {43, 50, 61},
    {0.0, 158.5, 499.0, 246.5, 0.0},
    {37.0, 167.0, 462.0, 220.0, 0.0},
    {11.0, 416.0, 365.0, 504.0, 3.0},
    {221, 219, 213},
    {{24.0, 460.0, 4.2, 35.0}, {352.0, 460.0, 4.2, 118.0}}};

// A straight stroke printed on a cluster scale, in gauge pixels: the column
// of its centre (the mean column of its ink, a pixel index), its first and
// last rows, how far its top edge's centre stands right of its bottom
// edge's (negative: leaning left at the top) and its width measured along
// a row.
struct Stroke {
    double x;
    int32_t top, bottom;
    double lean;
    double width;
};

// The ammeter's five ticks, a fan with the centre one upright.
inline constexpr Stroke op_amps_ticks[5] = {
    {92.0, 78, 86, -4.0, 3.4}, {117.0, 74, 87, -2.0, 3.4}, {143.0, 71, 87, 0.0, 3.4},
    {168.0, 74, 87, 2.0, 3.4}, {196.0, 78, 86, 4.0, 3.4}};

// The fuel scales: the first mark (its 30 row points at the top of it in the
// upper window), a second mark, the centre mark over 1/2 and the pair of
// strokes by F, between which the 91 rows point.
struct FuelMarks {
    Stroke first, second, centre, pair[2];
};

inline constexpr FuelMarks op_upper_fuel_marks{
    {75.0, 297, 316, -9.8, 4.6}, {106.0, 297, 316, -6.2, 4.2}, {149.0, 297, 316, 0.0, 5.0},
    {{188.0, 297, 316, 8.2, 4.2}, {206.5, 297, 316, 8.2, 4.2}}};

inline constexpr FuelMarks op_lower_fuel_marks{
    {71.0, 525, 539, -7.8, 4.6}, {103.5, 523, 543, -5.2, 4.2}, {147.0, 523, 543, 0.0, 5.0},
    {{186.0, 523, 543, 8.2, 4.2}, {205.0, 523, 543, 8.2, 4.2}}};

// The marks printed on the cluster's colour bands that no calibration row
// points at, as the face's print places them: each band's first and last
// rows, its first mark's columns, and marks given by their offsets (px,
// along the band's middle row) from a calibration row's ray. The host reads
// a needle's value at their centres (gauges/face_readings.h).
struct Band {
    int32_t top, bottom;
    double first_left, first_right;  // the band's first mark, gauge columns
    int beside_row;                  // the mark beside that row's ray ...
    double beside_from, beside_to;   // ... from and to these offsets
};

inline constexpr Band op_cht_band{528, 545, 306.5, 311.5, 1, -14.5, -8.0};        // 200; the pale 350 mark
inline constexpr Band op_oil_temp_band{294, 314, 303.5, 309.5, 1, 8.5, 16.5};     // 75; the white 180 mark
inline constexpr Band op_oil_press_band{66, 87, 334.0, 339.5, 1, 15.5, 20.5};     // the amber mark; the amber limit
inline constexpr double op_oil_press_green_from = 383.5;                          // 55, where the green begins

}  // namespace geometry
