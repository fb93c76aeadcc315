// Face 0x3100 of "AS", the airspeed indicator, and face 0x8100 of "e1", the
// same dial without its inclinometer tube.
//
// The dial and its bezel are shaded pixel by pixel from a height profile lit
// from the upper left (a rounded bezel with a lighter outer lip, its shadow
// falling on the dial's upper-left edge); the scales are painted on with
// Cairo; faint seeded grain goes over the whole instrument.  The tube is flat
// glass colour (white over a grey lower half) with two reference lines, and
// stands alone in its rectangle below the dial, so that the e1 face is this
// picture with that rectangle left as surround.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "artwork/print.h"
#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace art {

namespace {

constexpr double pi = std::numbers::pi;

// The dial's centre is the middle of column 148, row 148 (gauge (157, 148)).
constexpr double cx = geometry::as_layout.dial.cx, cy = geometry::as_layout.dial.cy;
constexpr double outer_r = geometry::as_layout.bezel.outer_r;  // the bezel's outer edge
constexpr double dial_r = geometry::as_layout.dial.r;          // where the bezel gives way to the dial

// The tube's rectangle: the tube and its reference lines, nothing else.
constexpr int tube_x0 = 87, tube_x1 = 215, tube_y0 = 316, tube_y1 = 345;


// A point at `r` from the dial's centre along bearing `deg` (clockwise from up).
geometry::PointF at(double deg, double r) { return geometry::along({cx, cy}, deg, r); }

// Height of the bezel above the dial at radius r: a steep inner wall rising
// from the dial, a gently rounded top, and a high rounded outer lip that
// catches the light, falling off at the instrument's edge.
double bezel_height(double r) {
    if (r <= dial_r) return 0.0;
    const double wall = 6.0 * smoothstep(dial_r, dial_r + 4.5, r);
    const double crown = 1.6 * std::sin(pi * clamp01((r - (dial_r + 4)) / 15.0));
    const double lip_c = outer_r - 3.6;
    const double lip = 2.2 * std::exp(-0.5 * std::pow((r - lip_c) / 2.1, 2));
    const double edge = -5.0 * smoothstep(outer_r - 2.5, outer_r, r);
    return wall + crown + lip + edge;
}

// Writes the dial and bezel straight into the canvas, premultiplied.
void shade_dial(Canvas& c, Rng& rng) {
    // A slow brushed-metal sheen on the bezel: brightness varying with the
    // angle round the ring, seeded so the ring is not perfectly regular.
    const double sheen_phase = rng.uniform(0, 2 * pi);
    shade_disc(c.surface, cx, cy, outer_r, [&](double px, double py, double r) {
        const Relief l = relief_light(px, py, r, profile_slope(bezel_height, r), 28.0);
        const double phi = std::atan2(py, px);
        const double sheen = 0.5 + 0.5 * std::cos(2 * phi + sheen_phase);
        // Brighter towards the outer lip: the lighter outer edge.
        const double outer = smoothstep(outer_r - 9, outer_r - 3, r);
        double metal = 0.075 + 0.13 * l.diffuse + 0.03 * sheen + 0.10 * outer * l.diffuse + 0.45 * l.specular;
        double br = metal, bg = metal, bb = metal * 1.02;

        // Dial: dark grey-green, a touch lighter towards the upper left,
        // darker towards its edge, and shadowed where the bezel's upper-
        // left wall stands between it and the light.
        const double vign = 1.0 - 0.16 * smoothstep(40, dial_r, r);
        const double tilt = 1.0 + 0.07 * (-(px * 0.6 + py * 0.8) / dial_r);
        const double sr = std::hypot(px - 3.5, py - 4.5);
        const double shadow = 1.0 - 0.55 * smoothstep(dial_r - 9, dial_r - 0.5, sr);
        const double k = vign * tilt * shadow;
        const double dr = 0.150 * k, dg = 0.172 * k, db = 0.158 * k;
        // Blend the dial into the foot of the bezel's wall over a pixel.
        const double t = smoothstep(dial_r - 0.6, dial_r + 0.6, r);
        br = dr * (1 - t) + br * t;
        bg = dg * (1 - t) + bg * t;
        bb = db * (1 - t) + bb * t;
        return Colour{br, bg, bb};
    });
}

void set_rgb(cairo_t* cr, double r, double g, double b) { cairo_set_source_rgb(cr, r / 255, g / 255, b / 255); }
const double paint_white[3] = {238, 238, 230};
void white(cairo_t* cr) { set_rgb(cr, paint_white[0], paint_white[1], paint_white[2]); }

// A radial stroke from r0 to r1 at bearing deg.
void radial(cairo_t* cr, double deg, double r0, double r1, double width) {
    const geometry::PointF a = at(deg, r0), b = at(deg, r1);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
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
    set_rgb(cr, 40, 168, 72);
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
        set_rgb(cr, 236, 128, 24);
        cairo_arc(cr, p.x, p.y, 3.4, 0, 2 * pi);
        cairo_fill(cr);
    }
    // The two red marks on one radial line: on the rim and on the inner ring.
    set_rgb(cr, 214, 34, 30);
    radial(cr, g::as_rim_red_mark, 103, 119.5, 3.6);
    radial(cr, g::as_rim_red_mark, inner_r - 8, inner_r + 1.5, 3.0);
}

// A soft reflection of the cover glass over the upper left of the dial.
void glass(cairo_t* cr) { cover_glass(cr, cx, cy, dial_r, 55, 65, 125, 0.06); }

// The inclinometer tube.  Its centre line is a shallow parabola, row 332 in
// the middle and about three rows higher towards the ends; the tube is a
// stroke 25 pixels thick along it with round ends, reaching columns 87 to 215.
constexpr double tube_mid_x = 151.5, tube_mid_y = 332.5;
constexpr double tube_half = 12.5;
constexpr double tube_end_l = tube_x0 + tube_half, tube_end_r = tube_x1 + 1 - tube_half;
constexpr double tube_bow = 3.0 / ((tube_end_r - tube_mid_x) * (tube_end_r - tube_mid_x));

double tube_centre_y(double x) { return tube_mid_y - tube_bow * (x - tube_mid_x) * (x - tube_mid_x); }

void tube_path(cairo_t* cr) {
    cairo_new_path(cr);
    for (int i = 0; i <= 64; ++i) {
        const double x = tube_end_l + (tube_end_r - tube_end_l) * i / 64;
        if (i == 0) cairo_move_to(cr, x, tube_centre_y(x));
        else cairo_line_to(cr, x, tube_centre_y(x));
    }
}

void paint_tube(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_line_width(cr, 2 * tube_half);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The glass, white.
    set_rgb(cr, 245, 245, 245);
    tube_path(cr);
    cairo_stroke(cr);
    // Its lower half, grey: the same stroke, clipped below the centre line.
    cairo_save(cr);
    cairo_move_to(cr, tube_x0 - 2, tube_centre_y(tube_x0 - 2));
    for (int x = tube_x0 - 1; x <= tube_x1 + 3; ++x) cairo_line_to(cr, x, tube_centre_y(x));
    cairo_line_to(cr, tube_x1 + 3, tube_y1 + 3);
    cairo_line_to(cr, tube_x0 - 2, tube_y1 + 3);
    cairo_close_path(cr);
    cairo_clip(cr);
    set_rgb(cr, 174, 174, 174);
    tube_path(cr);
    cairo_stroke(cr);
    cairo_restore(cr);
    // The reference lines: near-black, never the surround, crossing the tube
    // and cut to its outline (drawn in a group, then kept only where the
    // tube's stroke covers it).
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, near_black.r / 255.0, near_black.g / 255.0, near_black.b / 255.0);
    cairo_rectangle(cr, 138, tube_y0, 3, tube_y1 - tube_y0 + 1);
    cairo_rectangle(cr, 159, tube_y0, 3, tube_y1 - tube_y0 + 1);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_rgb(cr, 1, 1, 1);
    tube_path(cr);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_restore(cr);
}

// True when no pixel of the tube's rectangle has been painted yet.
bool tube_rectangle_empty(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    for (int y = tube_y0; y <= tube_y1; ++y)
        for (int x = tube_x0; x <= tube_x1; ++x)
            if (reinterpret_cast<const uint32_t*>(d + size_t(y) * stride)[x] >> 24) return false;
    return true;
}

}  // namespace

// The printing on the dial: both scales, the arcs, the red marks, the dot.
void as_print(cairo_t* cr) { paint_scales(cr); }

namespace {

Image airspeed_face() {
    const geometry::Face& f = geometry::as_face;
    Canvas c(f.width, f.height);
    Rng rng(0x3100A5F1CEull);
    shade_dial(c, rng);
    paint_print(c.cr, f);
    glass(c.cr);
    // Screw heads at the corners of the dial's square.
    const double screws[4][2] = {{25.5, 25.5}, {267.5, 25.5}, {26.5, 272.5}, {269.5, 272.5}};
    for (const auto& s : screws) screw_head(c.cr, s[0], s[1], 11, rng.uniform(0, 180));
    add_grain(c.surface, rng, 2.2);

    // The e1 face is this picture without its tube: nothing else may reach
    // into the tube's rectangle.
    if (!tube_rectangle_empty(c.surface)) {
        std::fprintf(stderr, "as_face: artwork reaches into the tube's rectangle\n");
        std::exit(1);
    }
    paint_tube(c.cr);
    return c.image();
}

}  // namespace

Image as_face() { return airspeed_face(); }

Image e1_face() {
    const Image as = airspeed_face();
    Image e1(geometry::e1_face.width, geometry::e1_face.height);
    for (int y = 0; y < as.height; ++y)
        for (int x = 0; x < as.width; ++x)
            if (!(x >= tube_x0 && x <= tube_x1 && y >= tube_y0 && y <= tube_y1)) e1.at(x, y) = as.at(x, y);
    return e1;
}

}  // namespace art
