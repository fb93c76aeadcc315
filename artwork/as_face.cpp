// The printing of the airspeed dial (face 0x3100 of "AS", and of "e1", the
// same dial without its tube): the knots scale on the rim with its green arc
// and red limit marks, and the inner scale (the instrument itself is
// rendered from the layout in gauges/faces.h). The marks stand at the
// bearings gauges/geometry.h gives them.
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

constexpr double pi = std::numbers::pi;

// The dial's centre is the middle of column 148, row 148 (gauge (157, 148)).
constexpr double cx = geometry::as_layout.dial.cx, cy = geometry::as_layout.dial.cy;

// A point at `r` from the dial's centre along bearing `deg` (clockwise from up).
geometry::PointF at(double deg, double r) { return geometry::along({cx, cy}, deg, r); }

constexpr Colour paint_white = rgb8(238, 238, 230);
void white(cairo_t* cr) { set_colour(cr, paint_white); }

// A radial stroke from r0 to r1 at bearing deg, printed as a hand-made
// screen prints it: a little off its ray (under a fifth of a degree, a
// third of a pixel at the rim), its inner end a little in or out, its
// width a little more or less. The same strokes every time the dial is
// drawn: the marks come in the same order, from one seed set afresh at
// the start of each drawing.
Rng& stroke_rng() {
    static Rng rng(0x3100'7105ull);
    return rng;
}
void radial(cairo_t* cr, double deg, double r0, double r1, double width) {
    Rng& rng = stroke_rng();
    const double off = std::clamp(0.08 * rng.normal(), -0.15, 0.15);
    const double in = r0 + std::clamp(0.25 * rng.normal(), -0.5, 0.5);
    radial_mark(cr, {cx, cy}, deg + off, in, r1, width * (1 + 0.04 * rng.normal()));
}

// An arc about the dial's centre from bearing d0 clockwise to d1.
void arc(cairo_t* cr, double r, double d0, double d1, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, (d0 - 90) * pi / 180, (d1 - 90) * pi / 180);
    cairo_stroke(cr);
}

namespace g = geometry;

constexpr double mark_in = 106, mark_out = 118, half_in = 111;
constexpr double inner_r = 76;

// Distance from a label's centre to the edge of its ink box along bearing
// deg: a label centred that far plus a gap inside a mark clears the mark by
// the gap along the radial.
double reach(double deg, const cairo_text_extents_t& e) {
    const double a = deg * pi / 180;
    const double sx = std::abs(std::sin(a)), sy = std::abs(std::cos(a));
    const double tx = sx > 1e-9 ? e.width / 2 / sx : 1e9, ty = sy > 1e-9 ? e.height / 2 / sy : 1e9;
    return std::min(tx, ty);
}

void paint_scales(cairo_t* cr) {
    // Green arc under the outer ends of the marks.
    set_colour(cr, rgb8(40, 168, 72));
    arc(cr, 116, g::as_green_arc[0], g::as_green_arc[1], 4.6);

    white(cr);
    for (const g::DialMark& n : g::as_rim_numbered_marks) radial(cr, n.bearing, mark_in, mark_out, 3.0);
    for (double d : g::as_rim_half_marks) radial(cr, d, half_in, mark_out, 2.2);
    radial(cr, g::as_rim_first_mark.bearing, half_in, mark_out, 2.2);

    set_font(cr, Font::narrow_bold, 17);
    for (const g::DialMark& n : g::as_rim_numbered_marks) {
        // Stand the numeral just inside its mark: its ink box's nearest
        // point 4 pixels short of the mark's inner end.
        const cairo_text_extents_t e = measure(cr, n.label);
        const geometry::PointF p = at(n.bearing, mark_in - 4 - reach(n.bearing, e));
        text(cr, n.label, p.x, p.y);
    }
    set_font(cr, Font::narrow_bold, 11);
    {
        // The small numeral stands inside its mark and a little to its left,
        // clear of the 20 that follows a few degrees on.
        const geometry::PointF p = at(g::as_rim_first_mark.bearing - 4.5, mark_in - 2);
        text(cr, g::as_rim_first_mark.label, p.x, p.y);
    }
    set_font(cr, Font::narrow_bold, 12.5);
    {
        const geometry::PointF p = at(343, 86);
        text(cr, "KNOTS", p.x, p.y);
    }

    // The inner ring, open at the top left, its marks pointing inward.
    white(cr);
    const auto& inner = g::as_inner_marks;
    arc(cr, inner_r, inner[0].bearing, inner[std::size(inner) - 1].bearing, 1.7);
    for (size_t i = 0; i < std::size(inner); ++i) {
        radial(cr, inner[i].bearing, inner_r - 7, inner_r + 0.8, 2.0);
        if (i + 1 < std::size(inner)) {
            // Fives between the tens; between 0 and 30 the tens as well.
            const double a = inner[i].bearing, b = inner[i + 1].bearing;
            const int parts = i == 0 ? 6 : 2;
            for (int k = 1; k < parts; ++k) {
                const bool ten = i == 0 && k % 2 == 0;
                radial(cr, a + (b - a) * k / parts, inner_r - (ten ? 6 : 4), inner_r + 0.8, ten ? 1.6 : 1.3);
            }
        }
    }
    set_font(cr, Font::narrow_bold, 11);
    for (const g::DialMark& n : inner) {
        const cairo_text_extents_t e = measure(cr, n.label);
        const geometry::PointF p = at(n.bearing, inner_r - 9 - reach(n.bearing, e));
        text(cr, n.label, p.x, p.y);
    }

    // The orange dot inside the ring.
    {
        const geometry::PointF p = at(g::as_orange_dot.bearing, g::as_orange_dot_distance);
        set_colour(cr, rgb8(236, 128, 24));
        cairo_arc(cr, p.x, p.y, 3.4, 0, 2 * pi);
        cairo_fill(cr);
    }
    // The two red marks on one radial line: on the rim and on the inner ring.
    set_colour(cr, rgb8(214, 34, 30));
    radial(cr, g::as_rim_red_mark, 103, 119.5, 3.6);
    radial(cr, g::as_rim_red_mark, inner_r - 8, inner_r + 1.5, 3.0);
}

}  // namespace

// The printing on the dial: both scales, the arcs, the red marks, the dot.
void as_print(cairo_t* cr) {
    stroke_rng() = Rng(0x3100'7105ull);
    paint_scales(cr);
}

}  // namespace art
