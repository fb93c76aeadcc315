// Face 0x1800 of "RPM": the dual tachometer in percent RPM.
//
// The printing of the grey dial (the instrument itself is rendered from the
// layout in gauges/faces.h). Two columns of numbers,
// 110 down to 50, the E (engine) column on the left and the R (rotor) column
// on the right. Each column is read by a short needle that turns about a
// pivot on the far side of the dial from it: the E needle's pivot is left of
// the E column, the R needle's right of the R column, and the needle's bar
// lies across the number it shows. The two tick bands lie just beyond the
// bars' tips, an arc about each pivot; bulging toward each other, they meet
// in an X at the 80 level. The colour marks sit on that X, and a dark V
// bracket with the %RPM legend stands below the scales.
//
// Everything is laid out in face pixels (cairo coordinates: face column c,
// row r covers c..c+1, r..r+1); a gauge point (x, y) is the face point
// (x - 9, y). The needles' pivots and calibration rows come from geometry.h.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace art {

namespace {

using geometry::PointF;

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;


// The needle bar, as the host draws bitmap 0x2000 about the middle of its
// pivot pixel (6, 12): it covers 25.5 to 71.5 px out along the needle
// (columns 32..77), and its white core, rows 12..16, lies -0.5 to 4.5 px to
// the needle's +y side, which on the dial is the side 90 degrees clockwise
// of the needle.
constexpr double core_side = (12 + 17) / 2.0 - 12.5;  // 2 px to the +y side

// Ticks: radial strokes about each pivot, just beyond the bar's tip.
constexpr double tick_in_major = geometry::rpm_tick_band.inner, tick_in_mid = 66.0, tick_in_minor = 68.0;
constexpr double tick_out = geometry::rpm_tick_band.outer;

PointF to_face(PointF gauge) {
    return {gauge.x - geometry::face_position.x, gauge.y - geometry::face_position.y};
}

// The needle turns about the middle of its pivot pixel.
PointF pivot_of(const geometry::Needle& n) {
    return to_face({n.pivot.x + 0.5, n.pivot.y + 0.5});
}

// One column of the scale: its needle, the calibration rows on its 60 and
// 100 marks, the bearing of its 50 tick, and the face column its numbers
// stand on.
struct Column {
    const geometry::Needle& needle;
    int row60, row100;
    double fifty;  // bearing of the 50 tick (faces.h)
    double x;      // ink centre column of its numbers, face coordinates

    // The needle's bearing for a percentage: the host turns the needle
    // linearly in bearing between the 60 and 100 rows, and the face's
    // graduation carries on at that rate up to 110. Below 60 it closes up
    // toward the 50 tick, which stands short of the needle's rest at 0.
    double bearing(double percent) const {
        const double b60 = geometry::row_bearing(needle, row60);
        const double b100 = geometry::row_bearing(needle, row100);
        if (percent < 60.0) return b60 + (60.0 - percent) / 10.0 * geometry::turn(b60, fifty);
        return b60 + geometry::rpm_past_sixty(percent) * geometry::turn(b60, b100);
    }

    // The line the bar's white core runs along at a bearing: parallel to the
    // needle, core_side px to its +y side. Returns the point where that line
    // crosses the face column at_x.
    PointF on_bar(double b, double at_x) const {
        const PointF base = geometry::along(pivot_of(needle), b + 90.0, core_side);
        const double d = (at_x - base.x) / std::sin(b * deg);
        return geometry::along(base, b, d);
    }
};

// The columns stand where the bars of the two needles, turned to their 60
// and 100 rows, cross them at nearly the same heights: E at face column 100,
// R at 174. There the two 100s come out within 0.3 px of level and the two
// 60s within 1 px, and the centres of 60 to 100 lie 34 to 49 px out along
// their bars, inside the bar's 26 to 72 with room for the number's width.
const Column e_column{geometry::rpm_e_needle, 1, 0, geometry::rpm_e_fifty_bearing, 100.0};
const Column r_column{geometry::rpm_r_needle, 1, 2, geometry::rpm_r_fifty_bearing, 174.0};

// The printing ink: a warm white on the dark grey dial, as on the
// instruments whose white needles must stand out from the dial they cross;
// the bracket and the legend's plate in a dense black.
constexpr Colour ink{0.95, 0.94, 0.90};
constexpr Colour bracket_ink = grey(0.035);

// The numbers' type: its size, and how far the outline is thickened.
constexpr double number_size = 12.5, number_weight = 0.45;

struct Labels {
    double y_e[7], y_r[7];  // ink centre rows of 110, 100, ..., 50
    double below;           // one step of the scale's spacing below the 60s
};

// The rows of the numbers. 100 and 60 lie exactly on each column's bar at
// those rows. 90, 80 and 70 lie where each needle points for those values;
// the two columns come within about 1 px of each other there, and both take
// the mean so that mates stand level. 110 is beyond the needles' travel and
// continues the columns' mean spacing above 100. The 50s stand a figure's
// height below the 60s, level: their ticks lie so close to the 60s (to stay
// clear of the needles at rest) that a 50 on its tick's bar would touch the
// 60 above it, so each 50 stands up to 3 px below its tick's bar.
Labels label_rows() {
    Labels l{};
    for (int i = 0; i < 7; ++i) {
        const double v = 110 - 10 * i;
        l.y_e[i] = e_column.on_bar(e_column.bearing(v), e_column.x).y;
        l.y_r[i] = r_column.on_bar(r_column.bearing(v), r_column.x).y;
        if (v != 100 && v != 60) l.y_e[i] = l.y_r[i] = (l.y_e[i] + l.y_r[i]) / 2;
    }
    const double figure = 11.75;  // a 50 below its 60: the figures' height and a gap
    l.y_e[6] = l.y_r[6] = std::max(l.y_e[6], (l.y_e[5] + l.y_r[5]) / 2 + figure);
    const double step = ((l.y_e[5] - l.y_e[1]) + (l.y_r[5] - l.y_r[1])) / 8.0;
    l.y_e[0] = l.y_r[0] = (l.y_e[1] + l.y_r[1]) / 2 - step;
    l.below = (l.y_e[5] + l.y_r[5]) / 2 + step;
    return l;
}

// Text centred on (x, y), its outline thickened by `weight` px: the heavy
// figures of an instrument dial, whose strokes stay solid ink when the
// face is shown at half size.
void heavy_text(cairo_t* cr, const std::string& s, double x, double y, double weight) {
    const cairo_text_extents_t e = measure(cr, s);
    cairo_move_to(cr, x - e.width / 2 - e.x_bearing, y - (e.y_bearing + e.height / 2));
    cairo_text_path(cr, s.c_str());
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, weight);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The tick band of one column: radial strokes about its pivot from 50 to 110,
// long at the tens, short at every other percent from 60 up; below 60, where
// the graduation closes up, only 50 and a middling 55.
void draw_ticks(cairo_t* cr, const Column& col, Rng& rng) {
    const PointF p = pivot_of(col.needle);
    set_colour(cr, ink);
    for (int v = 50; v <= 110; v += v < 60 ? 5 : 2) {
        const bool major = v % 10 == 0, mid = v % 5 == 0;
        // The 50's tick starts no nearer than the fives', clear of its number.
        const double r0 = major && v != 50 ? tick_in_major : mid ? tick_in_mid : tick_in_minor;
        // Heavy tens, lighter twos, all bold enough to read at half size;
        // no two printed quite alike.
        // White print spreads to the eye (and a half-covered pixel is more
        // than half white), so the strokes are a little finer than dark
        // ones would be.
        const double width = (major ? 2.7 : mid ? 2.4 : 2.1) * (1 + 0.04 * rng.normal());
        radial_mark(cr, p, col.bearing(v), r0, tick_out, width);
    }
    // A thin arc closing the band on its outer side.
    cairo_set_line_width(cr, 1.4);
    const double b0 = col.bearing(50), b1 = col.bearing(110);
    const double a0 = (std::min(b0, b1) - 90) * deg, a1 = (std::max(b0, b1) - 90) * deg;
    cairo_arc(cr, p.x, p.y, tick_out - 0.7, a0, a1);
    cairo_stroke(cr);
}

// Colour marks on the X. The roof (red half toward E, yellow half toward R)
// and the green diamond under it stand above the 100 ticks, between the
// upper arms; the yellow drop hangs in the lower fork, between the 70 and
// 50 levels.
void draw_colour_marks(cairo_t* cr, const Labels& l) {
    const double mx = (e_column.x + r_column.x) / 2;  // the X's centre line
    const double y100 = (l.y_e[1] + l.y_r[1]) / 2;
    const double y70 = l.y_e[4], y50 = l.y_e[6];
    const Colour red{0.80, 0.10, 0.07}, yellow{0.96, 0.78, 0.12}, green{0.12, 0.62, 0.24};

    // Roof: a chevron band, apex up.
    const double apex = y100 - 36, eave = y100 - 22, half = 17, thick = 5.5;
    for (int side = 0; side < 2; ++side) {
        const double s = side == 0 ? -1 : 1;
        cairo_move_to(cr, mx, apex);
        cairo_line_to(cr, mx + s * half, eave);
        cairo_line_to(cr, mx + s * half, eave + thick);
        cairo_line_to(cr, mx, apex + thick);
        cairo_close_path(cr);
        set_colour(cr, side == 0 ? red : yellow);
        cairo_fill(cr);
    }
    // Green diamond under the roof.
    const double dy = apex + thick + 11.5;
    cairo_move_to(cr, mx, dy - 9);
    cairo_line_to(cr, mx + 7.5, dy);
    cairo_line_to(cr, mx, dy + 9);
    cairo_line_to(cr, mx - 7.5, dy);
    cairo_close_path(cr);
    set_colour(cr, green);
    cairo_fill(cr);

    // Yellow drop: pointed at the 70 level, round at the bottom above 50.
    const double top = y70 + 2, bulb = y50 - 8, r = 5.5;
    cairo_move_to(cr, mx, top);
    cairo_curve_to(cr, mx + 1.5, top + 6, mx + r, bulb - r * 1.2, mx + r, bulb);
    cairo_arc(cr, mx, bulb, r, 0, pi);
    cairo_curve_to(cr, mx - r, bulb - r * 1.2, mx - 1.5, top + 6, mx, top);
    cairo_close_path(cr);
    set_colour(cr, yellow);
    cairo_fill(cr);
}

// Small red mark: a short bar across the X's centre line near 90.
void draw_red_mark(cairo_t* cr, const Labels& l) {
    const double mx = (e_column.x + r_column.x) / 2;
    cairo_rectangle(cr, mx - 3.5, l.y_e[2] - 6.5, 7, 3);
    set_colour(cr, Colour{0.80, 0.10, 0.07});
    cairo_fill(cr);
}

// The dark V bracket under the scales, its foot a plate carrying %RPM.
void draw_bracket(cairo_t* cr, const Labels& l) {
    const double mx = (e_column.x + r_column.x) / 2;
    const double top = l.below + 24, foot = top + 18;
    const double spread = 30, w = 4.5;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_width(cr, w);
    cairo_move_to(cr, mx - spread, top);
    cairo_line_to(cr, mx, foot);
    cairo_line_to(cr, mx + spread, top);
    set_colour(cr, bracket_ink);
    cairo_stroke(cr);

    // Legend plate at the foot, the legend left in the dial's own grey.
    const double pw = 46, ph = 17, py = foot - 2;
    rounded_rect(cr, mx - pw / 2, py, mx + pw / 2, py + ph, 3);
    set_colour(cr, bracket_ink);
    cairo_fill(cr);

    set_font(cr, Font::narrow_bold, 14);
    set_colour(cr, grey(0.97));
    heavy_text(cr, "%RPM", mx, py + ph / 2, 0.5);
}

void draw_numbers(cairo_t* cr, const Labels& l) {
    // The figures are as tall as the closest rows (90 over 80, 11.4 px
    // apart) allow with clear dial between them.
    set_font(cr, Font::narrow_bold, number_size);
    set_colour(cr, ink);
    for (int i = 0; i < 7; ++i) {
        const std::string s = std::to_string(110 - 10 * i);
        heavy_text(cr, s, e_column.x, l.y_e[i], number_weight);
        heavy_text(cr, s, r_column.x, l.y_r[i], number_weight);
    }
    set_font(cr, Font::narrow_bold, 18);
    const double y = l.y_e[0] - 30;
    heavy_text(cr, "E", e_column.x - 4, y, 0.8);
    heavy_text(cr, "R", r_column.x + 4, y, 0.8);
}

}  // namespace

// The printing on the dial: the colour marks, the two tick bands, the bracket
// with its legend and the numbers.
void rpm_print(cairo_t* cr) {
    const Labels l = label_rows();
    Rng rng(0x1800'7105ull);
    // The colour marks go on first, so the ticks crossing them stay black;
    // the small red mark near 90 lies over the ticks at the crossing.
    draw_colour_marks(cr, l);
    draw_ticks(cr, e_column, rng);
    draw_ticks(cr, r_column, rng);
    draw_red_mark(cr, l);
    draw_bracket(cr, l);
    draw_numbers(cr, l);
}

}  // namespace art
