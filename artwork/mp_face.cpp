// Face 0x2100 of "MP", the manifold pressure gauge.
//
// A black dial in a narrow dark rim, shaded pixel by pixel from a height
// profile lit from the upper left, with the inch marks, numerals, arcs and
// lettering painted on with Cairo, faint seeded grain over it, and four
// silver screw heads at the corners.
//
// The marks are laid out for the needle (mp_scale in geometry.h): evenly
// spaced as seen from its pivot, each along the ray from the pivot, so the
// needle lies along a mark wherever it stands on one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "artwork/print.h"
#include "gauges/geometry.h"

namespace art {

namespace {

constexpr double pi = std::numbers::pi;
const geometry::Needle& needle = geometry::mp_needle;

// Face coordinates of a gauge point, at the middle of its pixel.
geometry::PointF face_point(geometry::Point g) {
    return {g.x - geometry::face_position.x + 0.5, g.y - geometry::face_position.y + 0.5};
}

// The dial: centred on the middle of column 153, row 152 (gauge (162, 152)),
// 291 pixels across; the rim gives way to the dial at rim_r.
constexpr double cx = 153.5, cy = 152.5;
constexpr double outer_r = 145.5;
constexpr double rim_r = 135.0;

const geometry::EvenScale& scale = geometry::mp_scale;

// Height of the rim above the dial at radius r: a rounded bead with a steep
// inner wall, falling off at the instrument's edge.
double rim_height(double r) {
    if (r <= rim_r) return 0.0;
    const double wall = 3.0 * smoothstep(rim_r, rim_r + 3.0, r);
    const double bead = 2.4 * std::sin(pi * clamp01((r - (rim_r + 1.5)) / (outer_r - rim_r - 1.5)));
    const double edge = -3.0 * smoothstep(outer_r - 1.8, outer_r, r);
    return wall + bead + edge;
}

// Writes the dial and rim straight into the canvas, premultiplied.
void shade_dial(Canvas& c) {
    shade_disc(c.surface, cx, cy, outer_r, [&](double px, double py, double r) {
        const Relief l = relief_light(px, py, r, profile_slope(rim_height, r), 30.0);
        const double metal = 0.055 + 0.13 * l.diffuse + 0.45 * l.specular;
        // The dial: black to the eye, the faintest lift towards the upper
        // left, and a shadow where the rim's upper-left wall hides it.
        const double tilt = 1.0 + 0.12 * (-(px * 0.6 + py * 0.8) / rim_r);
        const double sr = std::hypot(px - 2.5, py - 3.0);
        const double shadow = 1.0 - 0.45 * smoothstep(rim_r - 6, rim_r - 0.5, sr);
        const double d = 0.062 * tilt * shadow;
        const double t = smoothstep(rim_r - 0.6, rim_r + 0.6, r);
        return Colour{d * (1 - t) + metal * t, d * (1 - t) + metal * t, d * 1.06 * (1 - t) + metal * 1.02 * t};
    });
}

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

void set_rgb(cairo_t* cr, double r, double g, double b) { cairo_set_source_rgb(cr, r / 255, g / 255, b / 255); }

// A mark along the pivot's ray from radius r0 to r1 about the dial's centre.
void mark(cairo_t* cr, double deg, double r0, double r1, double width) {
    const geometry::PointF a = on_ray(deg, r0), b = on_ray(deg, r1);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

double centre_angle(geometry::PointF p) { return std::atan2(p.y - cy, p.x - cx); }

constexpr double mark_out = 132, long_in = 111, short_in = 118;

bool long_mark(int inch) { return inch % 5 == 0 && inch != 30; }

void paint_scale(cairo_t* cr) {
    auto deg = [&](double inch) { return scale.first_bearing + scale.step * (inch - scale.first); };

    // Yellow arc along the inner ends of the marks, 21 to 25.
    {
        set_rgb(cr, 240, 196, 24);
        cairo_set_line_width(cr, 4.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        const double r = short_in - 2.0;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, centre_angle(on_ray(deg(21), r)) - 0.008, centre_angle(on_ray(deg(25), r)) + 0.008);
        cairo_stroke(cr);
    }

    set_rgb(cr, 240, 240, 234);
    for (int inch = scale.first; inch <= scale.last; ++inch)
        mark(cr, deg(inch), long_mark(inch) ? long_in : short_in, mark_out, long_mark(inch) ? 3.2 : 2.4);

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
    set_rgb(cr, 218, 30, 26);
    mark(cr, deg(25.45), long_in - 2, mark_out + 1, 3.6);

    // Lettering.
    set_rgb(cr, 240, 240, 234);
    set_font(cr, Font::narrow_bold, 15);
    text(cr, "MANIFOLD", cx, cy - 58);
    text(cr, "PRESSURE", cx, cy - 39);
    set_font(cr, Font::narrow_bold, 11);
    text(cr, "INCHES OF", cx, cy + 44);
    text(cr, "MERCURY", cx, cy + 59);
}

// A soft reflection of the cover glass over the upper left of the dial.
void glass(cairo_t* cr) { cover_glass(cr, cx, cy, rim_r, 60, 70, 120, 0.05); }

}  // namespace

// The printing on the dial: marks, numerals, arcs and lettering.
void mp_print(cairo_t* cr) { paint_scale(cr); }

Image mp_face() {
    const geometry::Face& f = geometry::mp_face;
    Canvas c(f.width, f.height);
    Rng rng(0x2100F00Dull);
    shade_dial(c);
    paint_print(c.cr, f);
    glass(c.cr);
    const double screws[4][2] = {{21.5, 21.5}, {284.5, 21.5}, {21.5, 283.5}, {284.5, 283.5}};
    for (const auto& p : screws) screw_head(c.cr, p[0], p[1], 11, rng.uniform(0, 180));
    add_grain(c.surface, rng, 2.0);
    return c.image();
}

}  // namespace art
