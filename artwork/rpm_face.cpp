// Face 0x1800 of "RPM": the dual tachometer in percent RPM.
//
// A round instrument in a dark metal bezel on the black surround, with four
// slotted screws at the corners. On the grey dial two columns of numbers,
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
#include "artwork/print.h"
#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace art {

namespace {

using geometry::PointF;

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;

// Instrument centre in face coordinates: gauge (152, 160).
constexpr double cx = 152.0 - geometry::face_position.x, cy = 160.0;
constexpr double bezel_r = 124.0;  // outer edge of the bezel: 248 across
constexpr double dial_r = 107.0;   // visible dial, inside the bezel's lip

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
// 100 marks, and the face column its numbers stand on.
struct Column {
    const geometry::Needle& needle;
    int row60, row100;
    double x;  // ink centre column of its numbers, face coordinates

    // The needle's bearing for a percentage: the host turns the needle
    // linearly in bearing between the 60 and 100 rows; beyond them the
    // face's graduation carries on at the same rate.
    double bearing(double percent) const {
        const double b60 = geometry::row_bearing(needle, row60);
        const double b100 = geometry::row_bearing(needle, row100);
        return b60 + (percent - 60.0) / 40.0 * geometry::turn(b60, b100);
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
const Column e_column{geometry::rpm_e_needle, 1, 0, 100.0};
const Column r_column{geometry::rpm_r_needle, 1, 2, 174.0};

constexpr double e_fifty_shift = 5.0, r_fifty_shift = -13.0;

struct Labels {
    double y_e[7], y_r[7];  // ink centre rows of 110, 100, ..., 50
};

// The rows of the numbers. 100 and 60 lie exactly on each column's bar at
// those rows. 90, 80 and 70 lie where each needle points for those values;
// the two columns come within about 1 px of each other there, and both take
// the mean so that mates stand level. 110 and 50 are beyond the needles'
// calibrated travel and continue the columns' mean spacing above 100 and
// below 60.
Labels label_rows() {
    Labels l{};
    for (int i = 0; i < 7; ++i) {
        const double v = 110 - 10 * i;
        l.y_e[i] = e_column.on_bar(e_column.bearing(v), e_column.x).y;
        l.y_r[i] = r_column.on_bar(r_column.bearing(v), r_column.x).y;
        if (v != 100 && v != 60) l.y_e[i] = l.y_r[i] = (l.y_e[i] + l.y_r[i]) / 2;
    }
    const double step = ((l.y_e[5] - l.y_e[1]) + (l.y_r[5] - l.y_r[1])) / 8.0;
    l.y_e[0] = l.y_r[0] = (l.y_e[1] + l.y_r[1]) / 2 - step;
    l.y_e[6] = l.y_r[6] = (l.y_e[5] + l.y_r[5]) / 2 + step;
    return l;
}

void circle(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * pi);
}

void grey(cairo_t* cr, double v, double a = 1.0) { cairo_set_source_rgba(cr, v, v, v, a); }

// Bezel: a dark ring of turned metal, lit from the upper left, with a drop
// shadow on the surround side and a bevelled inner lip.
void draw_bezel(cairo_t* cr, Rng& rng) {
    // Soft shadow, down and to the right.
    cairo_pattern_t* sh = cairo_pattern_create_radial(cx + 3, cy + 4, bezel_r - 6, cx + 3, cy + 4, bezel_r + 7);
    cairo_pattern_add_color_stop_rgba(sh, 0, 0, 0, 0, 0.8);
    cairo_pattern_add_color_stop_rgba(sh, 1, 0, 0, 0, 0);
    cairo_set_source(cr, sh);
    circle(cr, cx + 3, cy + 4, bezel_r + 7);
    cairo_fill(cr);
    cairo_pattern_destroy(sh);

    // The ring's body: a diagonal sheen across dark metal.
    cairo_pattern_t* body = cairo_pattern_create_linear(cx - bezel_r, cy - bezel_r, cx + bezel_r, cy + bezel_r);
    cairo_pattern_add_color_stop_rgb(body, 0.00, 0.30, 0.30, 0.31);
    cairo_pattern_add_color_stop_rgb(body, 0.30, 0.19, 0.19, 0.20);
    cairo_pattern_add_color_stop_rgb(body, 0.55, 0.11, 0.11, 0.12);
    cairo_pattern_add_color_stop_rgb(body, 0.80, 0.16, 0.16, 0.17);
    cairo_pattern_add_color_stop_rgb(body, 1.00, 0.08, 0.08, 0.09);
    cairo_set_source(cr, body);
    circle(cr, cx, cy, bezel_r);
    cairo_fill(cr);
    cairo_pattern_destroy(body);

    // A rounded profile: lighter on the crest, darker toward both edges.
    cairo_pattern_t* prof = cairo_pattern_create_radial(cx, cy, dial_r, cx, cy, bezel_r);
    cairo_pattern_add_color_stop_rgba(prof, 0.00, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(prof, 0.25, 0, 0, 0, 0.15);
    cairo_pattern_add_color_stop_rgba(prof, 0.55, 1, 1, 1, 0.07);
    cairo_pattern_add_color_stop_rgba(prof, 0.85, 0, 0, 0, 0.10);
    cairo_pattern_add_color_stop_rgba(prof, 1.00, 0, 0, 0, 0.45);
    cairo_set_source(cr, prof);
    circle(cr, cx, cy, bezel_r);
    cairo_fill(cr);
    cairo_pattern_destroy(prof);

    // Turning marks: faint concentric streaks, lighter and darker, across
    // the ring's face.
    cairo_set_line_width(cr, 0.6);
    for (int i = 0; i < 70; ++i) {
        const double r = dial_r + 2.0 + rng.uniform() * (bezel_r - dial_r - 3.0);
        const double a0 = rng.uniform(0, 2 * pi), span = rng.uniform(0.8, 3.5);
        grey(cr, rng.uniform() < 0.5 ? 0.9 : 0.0, rng.uniform(0.03, 0.09));
        cairo_arc(cr, cx, cy, r, a0, a0 + span);
        cairo_stroke(cr);
    }

    // Specular arcs: on the outer edge toward the light, on the inner lip
    // opposite it (where the lip's slope faces the light). Each is a stack of
    // ever shorter arcs about its centre angle, so it fades out at its ends.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    auto sheen = [&](double r, double centre_deg, double half_deg, double width, double alpha) {
        const int layers = 12;
        cairo_set_line_width(cr, width);
        for (int i = 0; i < layers; ++i) {
            const double h = half_deg * (1.0 - double(i) / layers);
            grey(cr, 0.95, alpha);
            cairo_arc(cr, cx, cy, r, (centre_deg - h) * deg, (centre_deg + h) * deg);
            cairo_stroke(cr);
        }
    };
    sheen(bezel_r - 2.3, 228, 50, 2.4, 0.09);
    sheen(bezel_r - 2.0, 228, 32, 1.0, 0.12);
    sheen(bezel_r - 9.0, 228, 42, 6.0, 0.025);
    sheen(dial_r + 3.0, 45, 38, 2.0, 0.06);
    // Thin dark groove where the lip meets the crest.
    cairo_set_line_width(cr, 1.0);
    grey(cr, 0.02, 0.6);
    circle(cr, cx, cy, dial_r + 6.5);
    cairo_stroke(cr);
}

// Dial: a flat grey plate under glass; lighter toward the upper left, with
// the lip's shadow falling across its upper-left edge.
void draw_dial(cairo_t* cr, Rng& rng) {
    cairo_pattern_t* base = cairo_pattern_create_radial(cx - 35, cy - 45, 10, cx, cy, dial_r + 25);
    cairo_pattern_add_color_stop_rgb(base, 0.0, 0.56, 0.565, 0.57);
    cairo_pattern_add_color_stop_rgb(base, 0.6, 0.47, 0.475, 0.48);
    cairo_pattern_add_color_stop_rgb(base, 1.0, 0.36, 0.365, 0.37);
    cairo_set_source(cr, base);
    circle(cr, cx, cy, dial_r);
    cairo_fill(cr);
    cairo_pattern_destroy(base);

    // Uneven light under the glass: a few broad, faint patches.
    cairo_save(cr);
    circle(cr, cx, cy, dial_r);
    cairo_clip(cr);
    for (int i = 0; i < 7; ++i) {
        const double px = cx + rng.uniform(-80, 80), py = cy + rng.uniform(-80, 80);
        const double pr = rng.uniform(30, 70), a = rng.uniform(0.02, 0.05);
        const double v = rng.uniform() < 0.5 ? 1.0 : 0.0;
        cairo_pattern_t* g = cairo_pattern_create_radial(px, py, 0, px, py, pr);
        cairo_pattern_add_color_stop_rgba(g, 0, v, v, v, a);
        cairo_pattern_add_color_stop_rgba(g, 1, v, v, v, 0);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
    }
    cairo_restore(cr);

    // The lip's shadow: an inner ring, deeper on the upper left.
    cairo_save(cr);
    circle(cr, cx, cy, dial_r);
    cairo_clip(cr);
    cairo_pattern_t* lip = cairo_pattern_create_radial(cx + 4, cy + 5, dial_r - 12, cx + 4, cy + 5, dial_r + 4);
    cairo_pattern_add_color_stop_rgba(lip, 0.0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(lip, 0.7, 0, 0, 0, 0.25);
    cairo_pattern_add_color_stop_rgba(lip, 1.0, 0, 0, 0, 0.75);
    cairo_set_source(cr, lip);
    cairo_paint(cr);
    cairo_pattern_destroy(lip);
    cairo_restore(cr);
}

// The tick band of one column: radial strokes about its pivot from 50 to 110,
// long at the tens, middling at the fives, short at every other percent.
void draw_ticks(cairo_t* cr, const Column& col) {
    const PointF p = pivot_of(col.needle);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    grey(cr, 0.07);
    for (int v = 50; v <= 110; v += 2) {
        const double b = col.bearing(v);
        const bool major = v % 10 == 0, mid = v % 5 == 0;
        const double r0 = major ? tick_in_major : mid ? tick_in_mid : tick_in_minor;
        const PointF a = geometry::along(p, b, r0), z = geometry::along(p, b, tick_out);
        cairo_set_line_width(cr, major ? 1.9 : 1.2);
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, z.x, z.y);
        cairo_stroke(cr);
    }
    // A thin arc closing the band on its outer side.
    cairo_set_line_width(cr, 1.0);
    const double b0 = col.bearing(50), b1 = col.bearing(110);
    const double a0 = (std::min(b0, b1) - 90) * deg, a1 = (std::max(b0, b1) - 90) * deg;
    cairo_arc(cr, p.x, p.y, tick_out - 0.5, a0, a1);
    cairo_stroke(cr);
}

// Colour marks on the X. The roof (red half toward E, yellow half toward R)
// and the green diamond under it stand above the 100 ticks, between the
// upper arms; the small red mark sits in the narrowing between the arms near
// the 90 level; the yellow drop hangs in the lower fork, between the 70 and
// 50 levels.
void draw_colour_marks(cairo_t* cr, const Labels& l) {
    const double mx = (e_column.x + r_column.x) / 2;  // the X's centre line
    const double y100 = (l.y_e[1] + l.y_r[1]) / 2;
    const double y90 = l.y_e[2], y70 = l.y_e[4], y50 = l.y_e[6];
    const double red[3] = {0.80, 0.10, 0.07}, yellow[3] = {0.96, 0.78, 0.12};
    const double green[3] = {0.12, 0.62, 0.24};

    // Roof: a chevron band, apex up.
    const double apex = y100 - 36, eave = y100 - 22, half = 17, thick = 5.5;
    for (int side = 0; side < 2; ++side) {
        const double s = side == 0 ? -1 : 1;
        cairo_move_to(cr, mx, apex);
        cairo_line_to(cr, mx + s * half, eave);
        cairo_line_to(cr, mx + s * half, eave + thick);
        cairo_line_to(cr, mx, apex + thick);
        cairo_close_path(cr);
        const double* c = side == 0 ? red : yellow;
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_fill(cr);
    }
    // Green diamond under the roof.
    const double dy = apex + thick + 11.5;
    cairo_move_to(cr, mx, dy - 9);
    cairo_line_to(cr, mx + 7.5, dy);
    cairo_line_to(cr, mx, dy + 9);
    cairo_line_to(cr, mx - 7.5, dy);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, green[0], green[1], green[2]);
    cairo_fill(cr);

    // Small red mark: a short bar across the X's centre line near 90.
    cairo_rectangle(cr, mx - 3.5, y90 - 6.5, 7, 3);
    cairo_set_source_rgb(cr, red[0], red[1], red[2]);
    cairo_fill(cr);

    // Yellow drop: pointed at the 70 level, round at the bottom above 50.
    const double top = y70 + 2, bulb = y50 - 8, r = 5.5;
    cairo_move_to(cr, mx, top);
    cairo_curve_to(cr, mx + 1.5, top + 6, mx + r, bulb - r * 1.2, mx + r, bulb);
    cairo_arc(cr, mx, bulb, r, 0, pi);
    cairo_curve_to(cr, mx - r, bulb - r * 1.2, mx - 1.5, top + 6, mx, top);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, yellow[0], yellow[1], yellow[2]);
    cairo_fill(cr);
}

// The dark V bracket under the scales, its foot a plate carrying %RPM.
void draw_bracket(cairo_t* cr, const Labels& l) {
    const double mx = (e_column.x + r_column.x) / 2;
    const double top = l.y_e[6] + 21, foot = top + 18;
    const double spread = 34, w = 4.5;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_width(cr, w);
    cairo_move_to(cr, mx - spread, top);
    cairo_line_to(cr, mx, foot);
    cairo_line_to(cr, mx + spread, top);
    grey(cr, 0.10);
    cairo_stroke(cr);

    // Legend plate at the foot.
    const double pw = 40, ph = 14, py = foot - 2;
    const double x0 = mx - pw / 2, rr = 3;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x0 + pw - rr, py + rr, rr, -pi / 2, 0);
    cairo_arc(cr, x0 + pw - rr, py + ph - rr, rr, 0, pi / 2);
    cairo_arc(cr, x0 + rr, py + ph - rr, rr, pi / 2, pi);
    cairo_arc(cr, x0 + rr, py + rr, rr, pi, 1.5 * pi);
    cairo_close_path(cr);
    grey(cr, 0.10);
    cairo_fill(cr);

    set_font(cr, Font::narrow_bold, 11.5);
    grey(cr, 0.96);
    text(cr, "%RPM", mx, py + ph / 2, Align::centre);
}

void draw_numbers(cairo_t* cr, const Labels& l) {
    set_font(cr, Font::narrow_bold, 13);
    grey(cr, 0.06);
    for (int i = 0; i < 7; ++i) {
        const std::string s = std::to_string(110 - 10 * i);
        // At 0, below the scale, the E bar passes just left of the E
        // column's 50 and the R bar crosses the R column on the 50's row:
        // the E 50 stands a little right of its column, the R 50 further
        // left, inside the foot of the X, so that both bars clear them.
        const double e_dx = i == 6 ? e_fifty_shift : 0.0, r_dx = i == 6 ? r_fifty_shift : 0.0;
        text(cr, s, e_column.x + e_dx, l.y_e[i], Align::centre);
        text(cr, s, r_column.x + r_dx, l.y_r[i], Align::centre);
    }
    set_font(cr, Font::narrow_bold, 17);
    const double y = l.y_e[0] - 30;
    text(cr, "E", e_column.x - 4, y, Align::centre);
    text(cr, "R", r_column.x + 4, y, Align::centre);
}

// The cover glass: a faint broad reflection across the upper left.
void draw_glass(cairo_t* cr) {
    cairo_save(cr);
    circle(cr, cx, cy, dial_r);
    cairo_clip(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(cx - 80, cy - 90, cx + 10, cy + 5);
    cairo_pattern_add_color_stop_rgba(g, 0.0, 1, 1, 1, 0.10);
    cairo_pattern_add_color_stop_rgba(g, 0.6, 1, 1, 1, 0.03);
    cairo_pattern_add_color_stop_rgba(g, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, g);
    cairo_arc(cr, cx + 60, cy + 70, 200, 0, 2 * pi);
    cairo_arc_negative(cr, cx + 85, cy + 95, 185, 2 * pi, 0);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

}  // namespace

// The printing on the dial: the two tick bands, the colour marks, the bracket
// with its legend and the numbers.
void rpm_print(cairo_t* cr) {
    const Labels l = label_rows();
    draw_ticks(cr, e_column);
    draw_ticks(cr, r_column);
    draw_colour_marks(cr, l);
    draw_bracket(cr, l);
    draw_numbers(cr, l);
}

Image rpm_face() {
    const geometry::Face& f = geometry::rpm_face;
    Canvas c(f.width, f.height);
    cairo_t* cr = c.cr;
    Rng rng(0x1800);

    // Screws at the corners, outside the bezel.
    const double sx = 118, sy = 132;
    const double slots[4] = {28, 117, -35, 62};
    int k = 0;
    for (int j = -1; j <= 1; j += 2)
        for (int i = -1; i <= 1; i += 2) screw_head(cr, cx + i * sx, cy + j * sy, 9.0, slots[k++]);

    draw_bezel(cr, rng);
    draw_dial(cr, rng);
    add_grain(c.surface, rng, 2.2);

    paint_print(cr, f);
    // A second, finer grain over the printing, as the photograph has it.
    add_grain(c.surface, rng, 1.1);
    draw_glass(cr);
    return c.image();
}

}  // namespace art
