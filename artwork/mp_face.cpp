// Face 0x2100 of "MP", the manifold pressure gauge.
//
// The printing of the black dial: the inch marks, numerals, the yellow arc,
// the red limit mark and the lettering (the instrument itself is rendered
// from the layout in gauges/faces.h).
//
// The marks are laid out for the needle (mp_scale in geometry.h): evenly
// spaced as seen from its pivot, each along the ray from the pivot, so the
// needle lies along a mark wherever it stands on one.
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
const geometry::Needle& needle = geometry::mp_needle;

// Face coordinates of a gauge point, at the middle of its pixel.
geometry::PointF face_point(geometry::Point g) {
    return {g.x - geometry::face_position.x + 0.5, g.y - geometry::face_position.y + 0.5};
}

// The dial's centre: the middle of column 153, row 152 (gauge (162, 152)).
constexpr double cx = geometry::mp_layout.dial.cx, cy = geometry::mp_layout.dial.cy;

const geometry::EvenScale& scale = geometry::mp_scale;

// Where the ray from the pivot along `deg` meets the circle of radius r
// about the dial's centre (the pivot lies inside every such circle).
geometry::PointF on_ray(double deg, double r) {
    const geometry::PointF p = face_point(needle.pivot);
    const double a = deg * pi / 180;
    const double dx = std::sin(a), dy = -std::cos(a);
    const double ox = p.x - cx, oy = p.y - cy;
    const double b = ox * dx + oy * dy, q = ox * ox + oy * oy - r * r;
    const double s = -b + std::sqrt(b * b - q);
    return {p.x + s * dx, p.y + s * dy};
}

// A mark along the pivot's ray from radius r0 to r1 about the dial's centre.
void mark(cairo_t* cr, double deg, double r0, double r1, double width) { line(cr, on_ray(deg, r0), on_ray(deg, r1), width); }

constexpr Colour white = rgb8(240, 240, 234);

double centre_angle(geometry::PointF p) { return std::atan2(p.y - cy, p.x - cx); }

constexpr double mark_out = 132, long_in = 111, short_in = 118;

bool long_mark(int inch) { return inch % 5 == 0 && inch != 30; }

void paint_scale(cairo_t* cr) {
    auto deg = [&](double inch) { return scale.first_bearing + scale.step * (inch - scale.first); };

    // Yellow arc along the inner ends of the marks, 21 to 25.
    {
        set_colour(cr, rgb8(240, 196, 24));
        cairo_set_line_width(cr, 4.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        const double r = short_in - 2.0;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, centre_angle(on_ray(deg(21), r)) - 0.008, centre_angle(on_ray(deg(25), r)) + 0.008);
        cairo_stroke(cr);
    }

    // Heavy long marks, lighter inch marks; no two printed quite alike:
    // each a little off its ray (under a fifth of a degree, a third of a
    // pixel at the rim), its inner end a little in or out, as a dial
    // printed from a hand-made screen is.
    Rng rng(0x2100'7105ull);
    set_colour(cr, white);
    for (int inch = scale.first; inch <= scale.last; ++inch) {
        const double off = std::clamp(0.08 * rng.normal(), -0.15, 0.15);
        const double in = (long_mark(inch) ? long_in : short_in) + std::clamp(0.3 * rng.normal(), -0.6, 0.6);
        mark(cr, deg(inch) + off, in, mark_out, (long_mark(inch) ? 3.4 : 2.2) * (1 + 0.05 * rng.normal()));
    }

    // Numerals inside the ring, each centred on its mark's ray.
    set_font(cr, Font::narrow_bold, 22);
    for (int inch = scale.first; inch <= scale.last; inch += 5) {
        const std::string label = std::to_string(inch);
        const cairo_text_extents_t e = measure(cr, label);
        const double a = deg(inch) * pi / 180;
        const double reach = 0.5 * (std::abs(std::sin(a)) * e.width + std::abs(std::cos(a)) * e.height);
        const geometry::PointF p = on_ray(deg(inch), long_in - 6 - reach);
        text(cr, label, p.x, p.y);
    }

    // The red limit mark just beyond 25.
    set_colour(cr, rgb8(218, 30, 26));
    mark(cr, deg(25.45), long_in - 2, mark_out + 1, 3.6);

    // Lettering.
    set_colour(cr, white);
    set_font(cr, Font::narrow_bold, 15);
    text(cr, "MANIFOLD", cx, cy - 58);
    text(cr, "PRESSURE", cx, cy - 39);
    set_font(cr, Font::narrow_bold, 11);
    text(cr, "INCHES OF", cx, cy + 44);
    text(cr, "MERCURY", cx, cy + 59);
}

}  // namespace

// The printing on the dial: marks, numerals, arcs and lettering.
void mp_print(cairo_t* cr) { paint_scale(cr); }

}  // namespace art
