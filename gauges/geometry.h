// The geometry of every gauge: where each face sits, where each needle turns,
// and the calibration rows that tie a value to a point on the face.
//
// This header is the one place these numbers are written. The gauge records
// (gauges/*.cpp) are initialised from it, the artwork generator (artwork/)
// places the marks the calibration rows name from it, and the tests and the
// preview host check the rendered pictures against it. It depends on nothing
// but the standard library and the portable record layout (module/layout.h),
// so both the Windows toolchain and the machine's own compiler build it.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <initializer_list>
#include <numbers>

#include "module/layout.h"
#include "resources/bitmap_list.h"

namespace geometry {

struct Point {
    int32_t x;
    int32_t y;
};

struct PointF {
    double x;
    double y;
};

struct Row {
    Point point;   // gauge coordinates of the mark the needle points at
    double value;  // source value that points the needle there
};

inline constexpr int max_rows = 5;

struct Needle {
    const char* name;
    uint32_t resource_id;  // needle bitmap
    Point pivot;           // pivot on the gauge (`position`)
    Point offset;          // pivot inside the bitmap (`offset`)
    uint32_t token;        // host variable shown
    double lower;          // clamp bounds of the value callback
    double upper;
    int row_count;
    Row rows[max_rows];    // in stored order
};

struct Face {
    const char* name;
    uint32_t resource_id;
    int32_t width;
    int32_t height;
};

// Every face is placed with its top-left corner here.
inline constexpr Point face_position{layout::face_x, layout::face_y};

// Bitmaps: identifier, size; the list is resources/bitmap_list.h.
struct Bitmap {
    uint32_t resource_id;
    int32_t width;
    int32_t height;
};

#define PELKAD_GEOMETRY_BITMAP(id, file, width, height, source) {id, width, height},
inline constexpr Bitmap bitmaps[] = {PELKAD_BITMAP_LIST(PELKAD_GEOMETRY_BITMAP, PELKAD_GEOMETRY_BITMAP)};
#undef PELKAD_GEOMETRY_BITMAP

constexpr const Bitmap* find_bitmap(uint32_t id) {
    for (const Bitmap& b : bitmaps)
        if (b.resource_id == id) return &b;
    return nullptr;
}

// The faces: one per FACE row of the bitmap list, named after its file.
#define PELKAD_GEOMETRY_FACE(id, file, width, height, print) inline constexpr Face file{#file, id, width, height};
#define PELKAD_GEOMETRY_NONE(id, file, width, height, drawing)
PELKAD_BITMAP_LIST(PELKAD_GEOMETRY_FACE, PELKAD_GEOMETRY_NONE)
#undef PELKAD_GEOMETRY_NONE
#undef PELKAD_GEOMETRY_FACE

// ---- "RPM" ---------------------------------------------------------------

inline constexpr Needle rpm_r_needle{
    "rpm_r_needle", 0x2000, {217, 161}, {6, 12}, 161, 0.0, 16384.0, 3,
    {{{164, 240}, 0.0}, {{149, 220}, 9830.0}, {{151, 116}, 16384.0}}};

inline constexpr Needle rpm_e_needle{
    "rpm_e_needle", 0x2000, {74, 154}, {6, 12}, 625, 0.0, 100.0, 3,
    {{{127, 120}, 100.0}, {{124, 198}, 60.0}, {{122, 244}, 0.0}}};

// ---- "MP" ----------------------------------------------------------------

inline constexpr Needle mp_needle{
    "mp_needle", 0x2200, {160, 155}, {37, 25}, 156, 0.0, 16384.0, 5,
    {{{43, 177}, 0.0},
     {{35, 124}, 4910.0},
     {{161, 33}, 11468.0},
     {{231, 62}, 13920.0},
     {{264, 119}, 16384.0}}};

// The inch marks, evenly spaced as seen from the needle's pivot, each along
// the ray from it: inch i at first_bearing + step * (i - first). The spacing
// is fitted to the calibration rows, which name the marks 5, 9, 20, 25 and
// 30; the largest miss between a row and its mark, 1.51 degrees, is the
// least that even spacing allows.
struct EvenScale {
    int first, last;
    double first_bearing, step;
};

inline constexpr EvenScale mp_scale{5, 35, 257.8386, 6.9005};
inline constexpr int mp_row_marks[] = {5, 9, 20, 25, 30};  // the mark each row names

// ---- "AS" ----------------------------------------------------------------

inline constexpr Needle as_ball_needle{
    "as_ball_needle", 0x8200, {150, 1}, {0, 34}, 69, -127.0, 127.0, 3,
    {{{210, 335}, 127.0}, {{155, 335}, 0.0}, {{90, 335}, -127.0}}};

inline constexpr Needle as_speed_needle{
    "as_speed_needle", 0x3200, {160, 155}, {37, 25}, 61, 0.0, 120.0, 5,
    {{{159, 51}, 0.0},
     {{178, 37}, 20.0},
     {{212, 247}, 60.0},
     {{61, 74}, 100.0},
     {{119, 35}, 120.0}}};

// The dial's marks, as bearings from its centre (the middle of gauge pixel
// (157, 148)), degrees clockwise from straight up. The speed needle's rows
// point at the numbered rim marks and at the inner ring's 0 and 120.
struct DialMark {
    double bearing;
    const char* label;  // the numeral beside the mark; nullptr for none
};

inline constexpr PointF as_dial_centre{157.5, 148.5};  // continuous gauge coordinates

// The knots scale on the rim: the first mark with its small numeral, the
// numbered marks, the shorter marks halfway between them and one past 100.
inline constexpr DialMark as_rim_first_mark{7, "10"};
inline constexpr DialMark as_rim_numbered_marks[] = {
    {13, "20"}, {37, "30"}, {70, "40"}, {110, "50"}, {147, "60"},
    {192, "70"}, {232, "80"}, {273, "90"}, {310, "100"}};
inline constexpr double as_rim_half_marks[] = {24, 52, 88, 128, 170, 212, 253, 292, 328};
inline constexpr double as_rim_red_mark = 316;  // on the rim and on the inner ring
inline constexpr double as_green_arc[2] = {112, 312};

// The inner scale, a ring open at the top left: 0 at the top, then 30 to
// 120 in tens; and the orange dot inside it.
inline constexpr DialMark as_inner_marks[] = {
    {8, "0"}, {30, "30"}, {56, "40"}, {86, "50"}, {118, "60"}, {152, "70"},
    {188, "80"}, {222, "90"}, {256, "100"}, {286, "110"}, {313, "120"}};
inline constexpr DialMark as_orange_dot{41, nullptr};
inline constexpr double as_orange_dot_distance = 62;

// ---- "Blank" -------------------------------------------------------------

// ---- "e1" ----------------------------------------------------------------

inline constexpr Needle e1_ball_needle{
    "e1_ball_needle", 0x8200, {163, 232}, {0, 34}, 69, -127.0, 127.0, 3,
    {{{40, 5}, 127.0}, {{150, 5}, 0.0}, {{260, 5}, -127.0}}};

// ---- "op" ----------------------------------------------------------------

inline constexpr Needle op_cht_needle{
    "op_cht_needle", 0x7200, {362, 665}, {6, 12}, 160, 0.0, 1638400.0, 3,
    {{{255, 528}, 0.0}, {{390, 528}, 800000.0}, {{419, 528}, 1638400.0}}};

// The callback stops at 91 while the table runs on to 130.
inline constexpr Needle op_amps_needle{
    "op_amps_needle", 0x9200, {125, 170}, {6, 12}, 754, 0.0, 91.0, 2,
    {{{125, 72}, 0.0}, {{188, 72}, 130.0}}};

inline constexpr Needle op_lower_fuel_needle{
    "op_lower_fuel_needle", 0x7200, {134, 656}, {6, 12}, 305, 0.0, 91.0, 2,
    {{{43, 525}, 0.0}, {{203, 525}, 91.0}}};

inline constexpr Needle op_oil_temp_needle{
    "op_oil_temp_needle", 0x6200, {365, 410}, {6, 12}, 147, 0.0, 16384.0, 3,
    {{{264, 291}, 0.0}, {{371, 291}, 8000.0}, {{415, 291}, 16384.0}}};

inline constexpr Needle op_upper_fuel_needle{
    "op_upper_fuel_needle", 0x6200, {136, 410}, {6, 12}, 305, 0.0, 91.0, 3,
    {{{43, 298}, 0.0}, {{65, 298}, 30.0}, {{201, 298}, 91.0}}};

inline constexpr Needle op_oil_press_needle{
    "op_oil_press_needle", 0x9200, {364, 170}, {6, 12}, 148, 0.0, 49152.0, 2,
    {{{268, 60}, 0.0}, {{419, 60}, 49152.0}}};

// The cluster's glazed windows, inclusive gauge pixel ranges: each needle's
// visible bar stays inside its window over the whole travel. The face draws
// the recesses from these; the tests check the rendered bars against them.
struct Window {
    const Needle* needle;
    int32_t left, right, top, bottom;
    double corner_radius;
};

inline constexpr Window op_windows[] = {
    {&op_amps_needle, 35, 244, 22, 151, 15.0},
    {&op_oil_press_needle, 252, 470, 22, 151, 15.0},
    {&op_upper_fuel_needle, 25, 245, 254, 387, 15.0},
    {&op_oil_temp_needle, 253, 476, 254, 387, 15.0},
    {&op_lower_fuel_needle, 25, 250, 497, 631, 15.0},
    {&op_cht_needle, 256, 476, 497, 631, 15.0},
};

// ---- The gauge table -----------------------------------------------------

// Each gauge's chain after its face: its needles in drawing order, one
// NEEDLE(name) per needle. This is the one place the order is written: the
// gauge entries below and the module's records and callbacks
// (gauges/gauge_records.h) are both expanded from it.
#define PELKAD_RPM_CHAIN(NEEDLE) NEEDLE(rpm_r_needle) NEEDLE(rpm_e_needle)
#define PELKAD_MP_CHAIN(NEEDLE) NEEDLE(mp_needle)
#define PELKAD_AS_CHAIN(NEEDLE) NEEDLE(as_ball_needle) NEEDLE(as_speed_needle)
#define PELKAD_BLANK_CHAIN(NEEDLE)
#define PELKAD_E1_CHAIN(NEEDLE) NEEDLE(e1_ball_needle)
#define PELKAD_OP_CHAIN(NEEDLE)                                                  \
    NEEDLE(op_cht_needle) NEEDLE(op_amps_needle) NEEDLE(op_lower_fuel_needle) \
    NEEDLE(op_oil_temp_needle) NEEDLE(op_upper_fuel_needle) NEEDLE(op_oil_press_needle)

inline constexpr int max_needles = 6;

struct Gauge {
    const char* name;  // `gauge_name`
    uint32_t default_size;
    bool has_failures;  // false only for "Blank"
    const Face* face;
    int needle_count;
    const Needle* needles[max_needles];  // in chain order
    // Windows that needles' visible bars stay inside (the cluster's).
    std::span<const Window> bar_windows = {};
};

consteval Gauge with_bar_windows(Gauge g, std::span<const Window> windows) {
    g.bar_windows = windows;
    return g;
}

consteval Gauge gauge(const char* name, uint32_t default_size, bool has_failures, const Face& face,
                      std::initializer_list<const Needle*> chain) {
    Gauge g{name, default_size, has_failures, &face, 0, {}};
    for (const Needle* n : chain) g.needles[g.needle_count++] = n;
    return g;
}

#define PELKAD_NEEDLE_ADDRESS(n) &n,

inline constexpr Gauge rpm_gauge = gauge("RPM", 100, true, rpm_face, {PELKAD_RPM_CHAIN(PELKAD_NEEDLE_ADDRESS)});
inline constexpr Gauge mp_gauge = gauge("MP", 100, true, mp_face, {PELKAD_MP_CHAIN(PELKAD_NEEDLE_ADDRESS)});
inline constexpr Gauge as_gauge = gauge("AS", 100, true, as_face, {PELKAD_AS_CHAIN(PELKAD_NEEDLE_ADDRESS)});
inline constexpr Gauge blank_gauge =
    gauge("Blank", 100, false, blank_face, {PELKAD_BLANK_CHAIN(PELKAD_NEEDLE_ADDRESS)});
inline constexpr Gauge e1_gauge = gauge("e1", 200, true, e1_face, {PELKAD_E1_CHAIN(PELKAD_NEEDLE_ADDRESS)});
inline constexpr Gauge op_gauge =
    with_bar_windows(gauge("op", 100, true, op_face, {PELKAD_OP_CHAIN(PELKAD_NEEDLE_ADDRESS)}), op_windows);

#undef PELKAD_NEEDLE_ADDRESS

// In the order of the module's gauge table (gauges/gauge_list.h).
#define PELKAD_GEOMETRY_GAUGE(p) p##_gauge,
inline constexpr Gauge gauges[] = {PELKAD_GAUGE_LIST(PELKAD_GEOMETRY_GAUGE)};
#undef PELKAD_GEOMETRY_GAUGE

inline constexpr int gauge_count = sizeof(gauges) / sizeof(gauges[0]);

// ---- Directions ----------------------------------------------------------

// A direction in degrees brought into [0, 360).
inline double wrap(double deg) {
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360.0 : deg;
}

// Bearing from `from` to `to`: degrees clockwise from straight up, with y
// growing downward, in [0, 360).
inline double bearing(double from_x, double from_y, double to_x, double to_y) {
    double deg = std::atan2(to_x - from_x, -(to_y - from_y)) * 180.0 / std::numbers::pi;
    return deg < 0 ? deg + 360.0 : deg;
}

inline double bearing(Point from, Point to) { return bearing(from.x, from.y, to.x, to.y); }

// Bearing of a calibration row as seen from its needle's pivot.
inline double row_bearing(const Needle& n, int row) { return bearing(n.pivot, n.rows[row].point); }

// A point at `distance` pixels from `from` along `bearing_deg`.

inline PointF along(PointF from, double bearing_deg, double distance) {
    double r = bearing_deg * std::numbers::pi / 180.0;
    return {from.x + distance * std::sin(r), from.y - distance * std::cos(r)};
}

// Signed smallest turn from bearing a to bearing b, in (-180, 180].
inline double turn(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d <= -180.0) d += 360.0;
    if (d > 180.0) d -= 360.0;
    return d;
}

}  // namespace geometry
