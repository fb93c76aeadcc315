// The "op" engine cluster face (0x9100): a photograph of the dark grey
// cluster panel with six glazed edgewise windows, the maker's nameplate and
// the auxiliary fuel placard.
//
// Positions are worked in gauge coordinates (the face's column c is gauge
// x c + 9) and turned into face coordinates only when drawn, so the numbers
// here read against gauges/geometry.h directly. Every scale mark that a
// calibration row names is placed along that row's direction from the
// needle's pivot; the other marks are placed by their bearing from the same
// pivot, so each scale is radial about the needle that reads it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "artwork/print.h"
#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace art {

namespace {

namespace g = geometry;

constexpr double pi = std::numbers::pi;
constexpr double rad(double deg) { return deg * pi / 180.0; }

// ---- Coordinates -----------------------------------------------------------

// Cairo point (face coordinates, continuous) of the centre of gauge pixel
// (x, y).
struct Pt {
    double x, y;
};
Pt at(double gx, double gy) { return {gx - g::face_position.x + 0.5, gy + 0.5}; }

// A box given as inclusive gauge pixel ranges.
struct Box {
    double x0, x1, y0, y1;
    double left() const { return x0 - g::face_position.x; }
    double right() const { return x1 + 1 - g::face_position.x; }
    double top() const { return y0; }
    double bottom() const { return y1 + 1; }
    double cx() const { return (left() + right()) / 2; }
    double cy() const { return (top() + bottom()) / 2; }
};

// The photograph sits slightly turned in the face rectangle; outside this
// quadrilateral lie the wedges of surround (face coordinates): along the top,
// 8 rows deep at the right-hand end; along the left edge, 14 columns wide at
// the top and running out about row 617; along the right edge, 17 columns
// wide at the bottom. The corners sit a fraction of a pixel beyond whole
// pixels so that the anti-aliased edge leaves those pixels wholly surround.
constexpr Pt photo_top_left{14.9, 0.0};
constexpr Pt photo_top_right{499.0, 9.0};
constexpr Pt photo_bottom_right{481.9, 660.0};
constexpr double photo_left_foot = 661.0;  // where the left edge would meet x = 0
double photo_left_x(double y) { return photo_top_left.x * (1.0 - y / photo_left_foot); }

// ---- Scales radial about a needle's pivot ----------------------------------

// Signed bearing (degrees, clockwise from up) in (-180, 180].
double signed_deg(double b) { return b > 180.0 ? b - 360.0 : b; }

struct Scale {
    const g::Needle& n;

    Pt pivot() const { return at(n.pivot.x, n.pivot.y); }
    // Bearing of calibration row i as the host turns the needle to it.
    double row(int i) const { return signed_deg(g::row_bearing(n, i)); }
    // Bearing from the pivot to gauge pixel (x, y).
    double through(double gx, double gy) const {
        return signed_deg(g::bearing(n.pivot.x, n.pivot.y, gx, gy));
    }
    // Cairo point where the ray at bearing b crosses the continuous face row
    // y (a row's top edge is y, its pixel centres y + 0.5).
    Pt on_row(double b, double y) const {
        Pt p = pivot();
        return {p.x + (p.y - y) * std::tan(rad(b)), y};
    }
    // Gauge x (pixel index) of the ray at bearing b on gauge pixel row gy.
    double x_on(double b, double gy) const { return on_row(b, gy + 0.5).x + g::face_position.x - 0.5; }
    // Bearing of the ray that crosses gauge pixel row gy at gauge x.
    double at_x(double gx, double gy) const { return through(gx, gy); }
};

// ---- Paint helpers ---------------------------------------------------------

struct Colour {
    double r, g, b;
};
void source(cairo_t* cr, Colour c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }
Colour rgb8(int r, int gr, int b) { return {r / 255.0, gr / 255.0, b / 255.0}; }

const Colour scale_white = rgb8(236, 237, 232);
const Colour pale_white = rgb8(196, 192, 172);
const Colour faint_white = rgb8(136, 139, 138);
const Colour cream = rgb8(221, 212, 170);
const Colour light_green = rgb8(128, 192, 112);
const Colour green = rgb8(86, 164, 88);
const Colour amber = rgb8(232, 150, 38);
const Colour red_amber = rgb8(176, 72, 34);
const Colour pale_blue_grey = rgb8(150, 168, 186);
const Colour pale_mark = rgb8(214, 218, 204);
const Colour placard_grey = rgb8(98, 98, 96);

void rounded_rect(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -pi / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, pi / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, pi / 2, pi);
    cairo_arc(cr, x0 + r, y0 + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// Text fitted to a box: the ink height fills the box's height, the width
// follows the font, stretched within limits towards the box's width and
// narrowed as far as it takes to stay inside it; `slant` leans the letters (italic) by that fraction of their height.
void fitted(cairo_t* cr, Font font, const std::string& s, const Box& box, double slant = 0.0,
            double min_stretch = 0.85, double max_stretch = 1.1) {
    set_font(cr, font, 100);
    cairo_matrix_t m;
    cairo_matrix_init(&m, 100, 0, -slant * 100, 100, 0, 0);
    cairo_set_font_matrix(cr, &m);
    cairo_text_extents_t e = measure(cr, s);
    const double size = 100 * (box.bottom() - box.top()) / e.height;
    cairo_matrix_init(&m, size, 0, -slant * size, size, 0, 0);
    cairo_set_font_matrix(cr, &m);
    e = measure(cr, s);
    // Never wider than the box: a text that would overrun it is narrowed.
    const double fit = (box.right() - box.left()) / e.width;
    const double stretch = std::min(fit, std::clamp(fit, min_stretch, max_stretch));
    cairo_matrix_init(&m, size * stretch, 0, -slant * size, size, 0, 0);
    cairo_set_font_matrix(cr, &m);
    e = measure(cr, s);
    cairo_move_to(cr, box.cx() - e.width / 2 - e.x_bearing, box.cy() - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, s.c_str());
    cairo_new_path(cr);
}

// A stroke from the cluster's layout: a parallelogram with horizontal ends.
void stroke(cairo_t* cr, const g::Stroke& m, Colour c) {
    const double top = m.top, bottom = m.bottom + 1.0;
    const double xt = m.x + 0.5 + m.lean / 2 - g::face_position.x, xb = m.x + 0.5 - m.lean / 2 - g::face_position.x;
    cairo_move_to(cr, xt - m.width / 2, top);
    cairo_line_to(cr, xt + m.width / 2, top);
    cairo_line_to(cr, xb + m.width / 2, bottom);
    cairo_line_to(cr, xb - m.width / 2, bottom);
    cairo_close_path(cr);
    source(cr, c);
    cairo_fill(cr);
}

// A stretch of a colour band between two bearings, rows y0 to y1 inclusive.
void band(cairo_t* cr, const Scale& s, double b0, double b1, double y0, double y1, Colour c) {
    const Pt a = s.on_row(b0, y0), b = s.on_row(b1, y0), d = s.on_row(b1, y1 + 1), e = s.on_row(b0, y1 + 1);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_line_to(cr, d.x, d.y);
    cairo_line_to(cr, e.x, e.y);
    cairo_close_path(cr);
    // Printed ink, a shade brighter along the top of the band.
    cairo_pattern_t* ink = cairo_pattern_create_linear(0, y0, 0, y1 + 1);
    cairo_pattern_add_color_stop_rgb(ink, 0.0, std::min(1.0, c.r * 1.07), std::min(1.0, c.g * 1.07),
                                     std::min(1.0, c.b * 1.07));
    cairo_pattern_add_color_stop_rgb(ink, 1.0, c.r * 0.9, c.g * 0.9, c.b * 0.9);
    cairo_set_source(cr, ink);
    cairo_fill(cr);
    cairo_pattern_destroy(ink);
}

// Bearing of the ray that lies `dx` pixels to the right of the ray at
// bearing b, measured along gauge row gy.
double beside(const Scale& s, double b, double dx, double gy) { return s.at_x(s.x_on(b, gy) + dx, gy); }

// ---- The windows -----------------------------------------------------------

// A glazed recess, inclusive gauge pixel ranges, corner radius in pixels.
struct Window {
    Box box;
    double radius;
};

// Each recess holds its needle's visible bar over the whole travel, with a
// few pixels to spare inside the inner shadow (extents in the geometry).
constexpr Window window_of(const g::Window& w) {
    return {{double(w.left), double(w.right), double(w.top), double(w.bottom)}, w.corner_radius};
}
const Window amps_window = window_of(g::op_windows[0]);
const Window oil_press_window = window_of(g::op_windows[1]);
const Window upper_fuel_window = window_of(g::op_windows[2]);
const Window oil_temp_window = window_of(g::op_windows[3]);
const Window lower_fuel_window = window_of(g::op_windows[4]);
const Window cht_window = window_of(g::op_windows[5]);
const Window* const windows[] = {&amps_window,       &oil_press_window, &upper_fuel_window,
                                 &oil_temp_window,   &lower_fuel_window, &cht_window};

void window_path(cairo_t* cr, const Window& w, double grow = 0.0) {
    rounded_rect(cr, w.box.left() - grow, w.box.top() - grow, w.box.right() + grow, w.box.bottom() + grow,
                 w.radius + grow);
}

// The cut in the panel and the recess behind the glass: a lit lip along the
// bottom of the cut, a shadowed one along the top, and the dark blue-grey
// ground of the scale.
void window_recess(cairo_t* cr, const Window& w) {
    const Box& b = w.box;
    // Shadow cast on the panel around the cut.
    for (int i = 6; i >= 1; --i) {
        window_path(cr, w, 1.0 + i * 0.8);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
        cairo_fill(cr);
    }
    // The lip of the cut: lit from above, so the lower lip catches the light.
    cairo_pattern_t* lip = cairo_pattern_create_linear(0, b.top() - 3, 0, b.bottom() + 3);
    cairo_pattern_add_color_stop_rgb(lip, 0.0, 0.11, 0.11, 0.12);
    cairo_pattern_add_color_stop_rgb(lip, 0.55, 0.20, 0.20, 0.21);
    cairo_pattern_add_color_stop_rgb(lip, 1.0, 0.46, 0.46, 0.46);
    window_path(cr, w, 2.6);
    cairo_set_source(cr, lip);
    cairo_fill(cr);
    cairo_pattern_destroy(lip);
    // The ground, lighter where the light falls through the glass.
    cairo_pattern_t* ground = cairo_pattern_create_linear(b.left(), b.top(), b.right() * 0.3 + b.left() * 0.7,
                                                          b.bottom());
    cairo_pattern_add_color_stop_rgb(ground, 0.0, 0.205, 0.235, 0.285);
    cairo_pattern_add_color_stop_rgb(ground, 1.0, 0.135, 0.155, 0.195);
    window_path(cr, w);
    cairo_set_source(cr, ground);
    cairo_fill(cr);
    cairo_pattern_destroy(ground);
}

// The inner shadow of the recess, deepest under the top edge, and the glass
// over it: a faint sheen and a bright edge line.
void window_glass(cairo_t* cr, const Window& w) {
    const Box& b = w.box;
    cairo_save(cr);
    window_path(cr, w);
    cairo_clip(cr);
    for (int i = 0; i < 9; ++i) {
        const double t = 1.0 - i / 9.0;
        cairo_save(cr);
        cairo_translate(cr, 0.6 * i, 1.1 * i);
        window_path(cr, w, -0.5);
        cairo_restore(cr);
        cairo_set_line_width(cr, 1.6);
        cairo_set_source_rgba(cr, 0.01, 0.01, 0.02, 0.16 * t * t);
        cairo_stroke(cr);
    }
    // A soft reflection across the upper left of the glass.
    cairo_pattern_t* sheen =
        cairo_pattern_create_linear(b.left(), b.top(), b.left() + 0.55 * (b.right() - b.left()), b.bottom());
    cairo_pattern_add_color_stop_rgba(sheen, 0.0, 1, 1, 1, 0.07);
    cairo_pattern_add_color_stop_rgba(sheen, 0.45, 1, 1, 1, 0.025);
    cairo_pattern_add_color_stop_rgba(sheen, 0.46, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(sheen, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, sheen);
    cairo_paint(cr);
    cairo_pattern_destroy(sheen);
    // A faint streak of reflected light across the glass.
    cairo_pattern_t* streak = cairo_pattern_create_linear(b.left() + 0.55 * (b.right() - b.left()), b.top(),
                                                          b.left() + 0.75 * (b.right() - b.left()), b.bottom());
    cairo_pattern_add_color_stop_rgba(streak, 0.30, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(streak, 0.42, 1, 1, 1, 0.035);
    cairo_pattern_add_color_stop_rgba(streak, 0.50, 1, 1, 1, 0.0);
    cairo_set_source(cr, streak);
    cairo_paint(cr);
    cairo_pattern_destroy(streak);
    // The glass edge: a thin highlight along the bottom of the recess.
    window_path(cr, w, -1.2);
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, b.top(), 0, b.bottom());
    cairo_pattern_add_color_stop_rgba(edge, 0.0, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(edge, 0.75, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(edge, 1.0, 1, 1, 1, 0.22);
    cairo_set_source(cr, edge);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);
    cairo_restore(cr);
}

// ---- The six scales --------------------------------------------------------

void white_text(cairo_t* cr) { source(cr, scale_white); }

// Ammeter: five ticks in a fan; 0 points straight up between the second and
// centre ticks, 130 between the fourth and fifth.
void amps_scale(cairo_t* cr) {
    for (const g::Stroke& t : g::op_amps_ticks) stroke(cr, t, scale_white);
    white_text(cr);
    const double fx0 = g::op_amps_ticks[0].x, fx1 = g::op_amps_ticks[4].x;
    fitted(cr, Font::narrow_bold, "70", {fx0 - 11, fx0 + 10, 94, 110});
    fitted(cr, Font::narrow_bold, "70", {fx1 - 11, fx1 + 10, 94, 110});
    fitted(cr, Font::narrow_bold, "\u2212", {fx0 - 8, fx0 + 6, 122, 125}, 0, 0.5, 2.0);
    fitted(cr, Font::narrow_bold, "+", {fx1 - 7, fx1 + 7, 117, 130}, 0, 0.5, 2.0);
    fitted(cr, Font::narrow_bold, "AMPS.", {122, 172, 117, 131});
}

// Oil pressure: PSI over a colour band; 49152 points at the right end of
// the green stretch, above 115.
void oil_press_scale(cairo_t* cr) {
    const Scale s{g::op_oil_press_needle};
    const double y0 = 66, y1 = 87, ym = (y0 + y1) / 2;
    const double green_end = s.row(1);
    band(cr, s, s.at_x(334, ym), s.at_x(339.5, ym), y0, y1, amber);
    band(cr, s, s.at_x(339.5, ym), s.at_x(383.5, ym), y0, y1, cream);
    band(cr, s, s.at_x(383.5, ym), green_end, y0, y1, light_green);
    // The amber limit mark stands clear of the bar at the end of travel.
    band(cr, s, beside(s, green_end, 15.5, ym), beside(s, green_end, 20.5, ym), y0, y1, amber);
    white_text(cr);
    fitted(cr, Font::narrow_bold, "PSI", {347, 376, 46, 61});
    fitted(cr, Font::narrow_bold, "55", {369, 390, 91, 107});
    fitted(cr, Font::narrow_bold, "115", {415, 437, 91, 107});
    fitted(cr, Font::narrow_bold, "OIL PRESS.", {303, 412, 114, 129});
}

// The two fuel windows share a layout: a first mark (pale in the upper
// window, faint in the lower), a second mark, an upright centre mark over
// 1/2 and a pair of strokes about the full mark over F.
struct FuelLayout {
    const g::FuelMarks& marks;
    Colour first_colour;
    Box half, f, name;
};

void fuel_scale(cairo_t* cr, const FuelLayout& l) {
    stroke(cr, l.marks.first, l.first_colour);
    for (const g::Stroke* m : {&l.marks.second, &l.marks.centre, &l.marks.pair[0], &l.marks.pair[1]})
        stroke(cr, *m, scale_white);
    white_text(cr);
    fitted(cr, Font::narrow_bold, "\u00BD", l.half);
    fitted(cr, Font::narrow_bold, "F", l.f, 0, 0.7, 1.3);
    fitted(cr, Font::narrow_bold, "FUEL.", l.name);
}

// Oil temperature: a band with a white mark; 8000 points just left of the
// white mark above 180, 16384 where the green gives way to amber above 245.
void oil_temp_scale(cairo_t* cr) {
    const Scale s{g::op_oil_temp_needle};
    const double y0 = 294, y1 = 314, ym = (y0 + y1) / 2;
    const double white_l = beside(s, s.row(1), 8.5, ym), white_r = beside(s, s.row(1), 16.5, ym);
    const double amber_l = s.row(2), amber_r = beside(s, s.row(2), 14.5, ym);
    band(cr, s, s.at_x(303.5, ym), s.at_x(309.5, ym), y0, y1, pale_blue_grey);
    band(cr, s, s.at_x(309.5, ym), white_l, y0, y1, light_green);
    band(cr, s, white_l, white_r, y0, y1, scale_white);
    band(cr, s, white_r, amber_l, y0, y1, light_green);
    band(cr, s, amber_l, amber_r, y0, y1, amber);
    white_text(cr);
    fitted(cr, Font::narrow_bold, "\u00B0F", {356, 372, 272, 287});
    fitted(cr, Font::narrow_bold, "75", {306, 326, 318, 332});
    fitted(cr, Font::narrow_bold, "180", {365, 395, 318, 332});
    fitted(cr, Font::narrow_bold, "245", {403, 434, 318, 332});
    fitted(cr, Font::narrow_bold, "OIL TEMP.", {324, 416, 347, 362});
}

// Cylinder-head temperature: a band with a pale mark; 800000 points just
// right of the pale mark above 350, 1638400 at the reddish right end above
// 500.
void cht_scale(cairo_t* cr) {
    const Scale s{g::op_cht_needle};
    const double y0 = 528, y1 = 545, ym = (y0 + y1) / 2;
    const double pale_l = beside(s, s.row(1), -14.5, ym), pale_r = beside(s, s.row(1), -8.0, ym);
    const double red_l = beside(s, s.row(2), -2.5, ym), red_r = beside(s, s.row(2), 9.5, ym);
    band(cr, s, s.at_x(306.5, ym), s.at_x(311.5, ym), y0, y1, pale_mark);
    band(cr, s, s.at_x(311.5, ym), pale_l, y0, y1, green);
    band(cr, s, pale_l, pale_r, y0, y1, pale_mark);
    band(cr, s, pale_r, red_l, y0, y1, green);
    band(cr, s, red_l, red_r, y0, y1, red_amber);
    white_text(cr);
    fitted(cr, Font::narrow_bold, "F", {361, 369, 505, 518}, 0, 0.7, 1.3);
    fitted(cr, Font::narrow_bold, "200", {300, 331, 551, 566});
    fitted(cr, Font::narrow_bold, "350", {361, 392, 551, 566});
    fitted(cr, Font::narrow_bold, "500", {403, 434, 551, 566});
    fitted(cr, Font::narrow_bold, "CYL. HD. TEMP.", {289, 428, 580, 595});
}

void scales(cairo_t* cr) {
    amps_scale(cr);
    oil_press_scale(cr);
    fuel_scale(cr, {g::op_upper_fuel_marks, pale_white, {139, 158, 321, 337}, {195, 205, 321, 337},
                    {126, 171, 348, 362}});
    oil_temp_scale(cr);
    fuel_scale(cr, {g::op_lower_fuel_marks, faint_white, {133, 157, 547, 561}, {194, 203, 547, 561},
                    {117, 162, 576, 590}});
    cht_scale(cr);
}

// ---- Panel -----------------------------------------------------------------

void photo_outline(cairo_t* cr) {
    cairo_move_to(cr, photo_top_left.x, photo_top_left.y);
    cairo_line_to(cr, photo_top_right.x, photo_top_right.y);
    cairo_line_to(cr, photo_bottom_right.x, photo_bottom_right.y);
    cairo_line_to(cr, photo_left_x(660.0), 660.0);
    cairo_close_path(cr);
}

// The painted panel: dark grey, lit from the upper left and falling off
// towards the lower right, with a soft mottle in the paint.
void panel(Canvas& c, Rng& rng) {
    cairo_t* cr = c.cr;
    cairo_pattern_t* light = cairo_pattern_create_radial(90, 40, 20, 150, 120, 760);
    cairo_pattern_add_color_stop_rgb(light, 0.0, 0.335, 0.335, 0.34);
    cairo_pattern_add_color_stop_rgb(light, 0.5, 0.245, 0.245, 0.25);
    cairo_pattern_add_color_stop_rgb(light, 1.0, 0.15, 0.15, 0.155);
    photo_outline(cr);
    cairo_set_source(cr, light);
    cairo_fill(cr);
    cairo_pattern_destroy(light);

    // Mottle: smooth noise from a coarse random lattice.
    const int w = cairo_image_surface_get_width(c.surface), h = cairo_image_surface_get_height(c.surface);
    const int cell = 9, gw = w / cell + 2, gh = h / cell + 2;
    std::vector<double> lattice(size_t(gw) * gh);
    for (double& v : lattice) v = rng.normal() * 3.2;
    edit_pixels(c.surface, [&](int x, int y, uint32_t& pixel) {
        const uint32_t p = pixel;
        const int a = int(p >> 24);
        if (a == 0) return;
        const double u = double(x) / cell, v = double(y) / cell;
        const int i = int(u), j = int(v);
        const double fu = u - i, fv = v - j;
        const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
        auto L = [&](int a_, int b_) { return lattice[size_t(b_) * gw + a_]; };
        const double n = (L(i, j) * (1 - su) + L(i + 1, j) * su) * (1 - sv) +
                         (L(i, j + 1) * (1 - su) + L(i + 1, j + 1) * su) * sv;
        auto ch = [&](int shift) {
            int val = int((p >> shift) & 0xFF) + int(std::lround(n * a / 255.0));
            return uint32_t(std::clamp(val, 1, a));
        };
        pixel = (uint32_t(a) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    });
}

// An engraved line across the panel: a dark groove with a lit lower edge.
void groove(cairo_t* cr, double y) {
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, 499, y);
    cairo_set_source_rgba(cr, 0.02, 0.02, 0.02, 0.55);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, y + 1);
    cairo_line_to(cr, 499, y + 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
    cairo_stroke(cr);
}

// The nameplate band between the first and second rows of windows.
void nameplate_band(cairo_t* cr) {
    const double top = 158.5, bottom = 246.5;
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgba(shade, 0.0, 0, 0, 0, 0.10);
    cairo_pattern_add_color_stop_rgba(shade, 0.5, 1, 1, 1, 0.02);
    cairo_pattern_add_color_stop_rgba(shade, 1.0, 0, 0, 0, 0.12);
    cairo_rectangle(cr, 0, top, 499, bottom - top);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    groove(cr, top);
    groove(cr, bottom);
}

// The maker's name on the band, in white italic.
void nameplate_letters(cairo_t* cr) {
    const Box letters{46, 470, 167, 219};
    cairo_pattern_t* ink = cairo_pattern_create_linear(0, letters.top(), 0, letters.bottom());
    cairo_pattern_add_color_stop_rgb(ink, 0.0, 0.97, 0.97, 0.95);
    cairo_pattern_add_color_stop_rgb(ink, 1.0, 0.84, 0.84, 0.82);
    cairo_set_source(cr, ink);
    fitted(cr, Font::narrow_bold_oblique, "Pelkad", letters, 0.0, 0.5, 3.0);
    cairo_pattern_destroy(ink);
}


const Box aux_card{20, 373, 416, 503};

// The placard's card and its shadow on the panel and the windows below it.
void aux_card_paper(cairo_t* cr) {
    const Box& card = aux_card;
    for (int i = 5; i >= 1; --i) {
        rounded_rect(cr, card.left() - 0.3 * i + 1.5, card.top() + 2.0, card.right() + 0.6 * i + 1.0,
                     card.bottom() + 0.7 * i + 1.5, 3 + i);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.07);
        cairo_fill(cr);
    }
    cairo_pattern_t* paper = cairo_pattern_create_linear(card.left(), card.top(), card.right(), card.bottom());
    cairo_pattern_add_color_stop_rgb(paper, 0.0, 0.93, 0.925, 0.90);
    cairo_pattern_add_color_stop_rgb(paper, 1.0, 0.80, 0.795, 0.77);
    rounded_rect(cr, card.left(), card.top(), card.right(), card.bottom(), 3);
    cairo_set_source(cr, paper);
    cairo_fill(cr);
    cairo_pattern_destroy(paper);
}

// The auxiliary tank heading on the panel and the printing on the placard.
void aux_print(cairo_t* cr) {
    const Box& card = aux_card;
    white_text(cr);
    fitted(cr, Font::narrow_bold, "AUX 10.5 US GAL", {39, 247, 394, 409}, 0, 0.8, 1.4);
    // A printed border line inside the edge.
    rounded_rect(cr, card.left() + 4.5, card.top() + 4.5, card.right() - 4.5, card.bottom() - 4.5, 2);
    cairo_set_line_width(cr, 1.0);
    source(cr, placard_grey, 0.8);
    cairo_stroke(cr);

    source(cr, placard_grey);
    fitted(cr, Font::narrow_bold, "AUXILIARY FUEL TANK", {94, 300, 425, 436}, 0, 0.8, 1.3);
    const double cols[] = {66, 117, 168, 219, 270};
    const char* fractions[] = {"E", "\u00BC", "\u00BD", "\u00BE", "F"};
    const char* amounts[] = {"0", "9", "18", "26", "35"};
    for (int i = 0; i < 5; ++i) {
        const double cx = cols[i] + 40;
        fitted(cr, Font::narrow_bold, fractions[i], {cx - 8, cx + 8, 445, 457}, 0, 0.5, 1.3);
        const double hw = std::string(amounts[i]).size() * 4.0;
        fitted(cr, Font::narrow_bold, amounts[i], {cx - hw, cx + hw, 464, 474}, 0, 0.5, 1.3);
    }
    // A rule between the heading and the rows.
    cairo_move_to(cr, 60, 440.5);
    cairo_line_to(cr, 338, 440.5);
    cairo_set_line_width(cr, 1.0);
    source(cr, placard_grey, 0.7);
    cairo_stroke(cr);
    source(cr, placard_grey);
    fitted(cr, Font::narrow, "TANK CAPACITY 39 Litres", {112, 282, 484, 495}, 0, 0.8, 1.3);
}

// What holds the placard and the marks of handling on it.
void aux_card_fittings(cairo_t* cr, Rng& rng) {
    const Box& card = aux_card;
    // Two screws hold the card.
    screw_head(cr, card.left() + 13, card.cy(), 4.2, rng.uniform(0, 180));
    screw_head(cr, card.right() - 13, card.cy(), 4.2, rng.uniform(0, 180));
    // Wear on the card: a few faint smudges.
    for (int i = 0; i < 18; ++i) {
        const double x = rng.uniform(card.left() + 3, card.right() - 3);
        const double y = rng.uniform(card.top() + 3, card.bottom() - 3);
        cairo_arc(cr, x, y, rng.uniform(1.5, 6.0), 0, 2 * pi);
        cairo_set_source_rgba(cr, 0.35, 0.33, 0.30, rng.uniform(0.02, 0.06));
        cairo_fill(cr);
    }
}

// Scuffs on the paint: short fine scratches, lighter than the paint.
void scuffs(cairo_t* cr, Rng& rng, double x0, double x1, double y0, double y1, int count) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < count; ++i) {
        const double x = rng.uniform(x0, x1), y = rng.uniform(y0, y1);
        const double a = rng.uniform(-0.6, 0.6) + (rng.uniform() < 0.5 ? 0 : pi / 2);
        const double len = rng.uniform(3, 22);
        cairo_move_to(cr, x, y);
        cairo_rel_curve_to(cr, std::cos(a) * len * 0.3, std::sin(a) * len * 0.3 + rng.uniform(-1, 1),
                           std::cos(a) * len * 0.7, std::sin(a) * len * 0.7 + rng.uniform(-1, 1),
                           std::cos(a) * len, std::sin(a) * len);
        cairo_set_line_width(cr, rng.uniform(0.4, 1.1));
        cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, rng.uniform(0.05, 0.18));
        cairo_stroke(cr);
    }
}

// Dust specks on panel and glass: mostly small pale flecks, some dark.
void dust(cairo_t* cr, Rng& rng, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = rng.uniform(0, 499), y = rng.uniform(0, 660);
        const double r = 0.35 + std::pow(rng.uniform(), 3.0) * 1.4;
        cairo_arc(cr, x, y, r, 0, 2 * pi);
        if (rng.uniform() < 0.8)
            cairo_set_source_rgba(cr, 0.85, 0.84, 0.80, rng.uniform(0.15, 0.6));
        else
            cairo_set_source_rgba(cr, 0.03, 0.03, 0.03, rng.uniform(0.2, 0.5));
        cairo_fill(cr);
    }
}

}  // namespace

// The printing: the six scales, the maker's name, the placard heading and
// the placard's text.
void op_print(cairo_t* cr) {
    nameplate_letters(cr);
    scales(cr);
    aux_print(cr);
}

Image op_face() {
    const g::Face& f = g::op_face;
    Canvas c(f.width, f.height);
    cairo_t* cr = c.cr;
    Rng rng(0x9100);

    panel(c, rng);
    cairo_save(cr);
    photo_outline(cr);
    cairo_clip(cr);

    nameplate_band(cr);
    scuffs(cr, rng, 0, 499, 0, 660, 70);
    for (const Window* w : windows) window_recess(cr, *w);
    for (const Window* w : windows) window_glass(cr, *w);
    aux_card_paper(cr);
    paint_print(cr, f);
    aux_card_fittings(cr, rng);

    // The plain panel right of the placard has seen the most wear.
    scuffs(cr, rng, 373 - 9, 490 - 9, 395, 500, 60);
    dust(cr, rng, 900);
    // The lens darkens the photograph towards its corners.
    cairo_pattern_t* vignette = cairo_pattern_create_radial(240, 300, 220, 240, 330, 470);
    cairo_pattern_add_color_stop_rgba(vignette, 0.0, 0, 0, 0, 0.0);
    cairo_pattern_add_color_stop_rgba(vignette, 1.0, 0, 0, 0, 0.28);
    cairo_set_source(cr, vignette);
    cairo_paint(cr);
    cairo_pattern_destroy(vignette);
    cairo_restore(cr);

    add_grain(c.surface, rng, 2.4);
    return c.image();
}

}  // namespace art
