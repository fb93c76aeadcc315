// The printing of the "op" engine cluster face (0x9100): the six edgewise
// scales, the maker's name on the nameplate band, the heading of the
// auxiliary tank and its placard's text (the panel, windows, plates and
// screws are rendered from the layout in gauges/faces.h).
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

#include "artwork/artwork.h"
#include "artwork/paint.h"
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

// A box from the layout's face rectangles.
Box box_of(const g::Rect& r) {
    return {r.left + g::face_position.x, r.right - 1 + g::face_position.x, r.top, r.bottom - 1};
}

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


constexpr Colour scale_white = rgb8(236, 237, 232);
constexpr Colour pale_white = rgb8(196, 192, 172);
constexpr Colour faint_white = rgb8(136, 139, 138);
constexpr Colour cream = rgb8(221, 212, 170);
constexpr Colour light_green = rgb8(128, 192, 112);
constexpr Colour green = rgb8(86, 164, 88);
constexpr Colour amber = rgb8(232, 150, 38);
constexpr Colour red_amber = rgb8(176, 72, 34);
constexpr Colour pale_blue_grey = rgb8(150, 168, 186);
constexpr Colour pale_mark = rgb8(214, 218, 204);
constexpr Colour placard_ink = rgb8(30, 30, 29);  // the placard's black print

// Text fitted to a box: the ink height fills the box's height, the width
// follows the font, stretched within limits towards the box's width and
// narrowed as far as it takes to stay inside it; `slant` leans the letters (italic) by that fraction of their height.
void fitted(cairo_t* cr, Font font, const std::string& s, const Box& box, double slant = 0.0,
            double min_stretch = 0.85, double max_stretch = 1.1, double weight = 0.0) {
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
    if (weight > 0) {
        // Outlines thickened by `weight` px: small print that must stay
        // solid when the panel is shown at half size.
        cairo_text_path(cr, s.c_str());
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, weight);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    } else {
        cairo_show_text(cr, s.c_str());
    }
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
    set_colour(cr, c);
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

// ---- The six scales --------------------------------------------------------

void white_text(cairo_t* cr) { set_colour(cr, scale_white); }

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
    const g::Band& b = g::op_oil_press_band;
    const double y0 = b.top, y1 = b.bottom, ym = (y0 + y1) / 2;
    const double green_end = s.row(b.beside_row);
    band(cr, s, s.at_x(b.first_left, ym), s.at_x(b.first_right, ym), y0, y1, amber);
    band(cr, s, s.at_x(b.first_right, ym), s.at_x(g::op_oil_press_green_from, ym), y0, y1, cream);
    band(cr, s, s.at_x(g::op_oil_press_green_from, ym), green_end, y0, y1, light_green);
    // The amber limit mark stands clear of the bar at the end of travel.
    band(cr, s, beside(s, green_end, b.beside_from, ym), beside(s, green_end, b.beside_to, ym), y0, y1, amber);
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
    const g::Band& b = g::op_oil_temp_band;
    const double y0 = b.top, y1 = b.bottom, ym = (y0 + y1) / 2;
    const double white_l = beside(s, s.row(b.beside_row), b.beside_from, ym), white_r = beside(s, s.row(b.beside_row), b.beside_to, ym);
    const double amber_l = s.row(2), amber_r = beside(s, s.row(2), 14.5, ym);
    band(cr, s, s.at_x(b.first_left, ym), s.at_x(b.first_right, ym), y0, y1, pale_blue_grey);
    band(cr, s, s.at_x(b.first_right, ym), white_l, y0, y1, light_green);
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
    const g::Band& b = g::op_cht_band;
    const double y0 = b.top, y1 = b.bottom, ym = (y0 + y1) / 2;
    const double pale_l = beside(s, s.row(b.beside_row), b.beside_from, ym), pale_r = beside(s, s.row(b.beside_row), b.beside_to, ym);
    const double red_l = beside(s, s.row(2), -2.5, ym), red_r = beside(s, s.row(2), 9.5, ym);
    band(cr, s, s.at_x(b.first_left, ym), s.at_x(b.first_right, ym), y0, y1, pale_mark);
    band(cr, s, s.at_x(b.first_right, ym), pale_l, y0, y1, green);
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

// The maker's name on the band, in white italic.
void nameplate_letters(cairo_t* cr) {
    const Box letters = box_of(g::op_layout.nameplate_letters);
    cairo_pattern_t* ink = cairo_pattern_create_linear(0, letters.top(), 0, letters.bottom());
    cairo_pattern_add_color_stop_rgb(ink, 0.0, 0.97, 0.97, 0.95);
    cairo_pattern_add_color_stop_rgb(ink, 1.0, 0.84, 0.84, 0.82);
    cairo_set_source(cr, ink);
    fitted(cr, Font::narrow_bold_oblique, "Pelkad", letters, 0.0, 0.5, 3.0);
    cairo_pattern_destroy(ink);
}


const Box aux_card = box_of(g::op_layout.placard);

// The auxiliary tank heading on the panel and the printing on the placard.
void aux_print(cairo_t* cr) {
    const Box& card = aux_card;
    white_text(cr);
    fitted(cr, Font::narrow_bold, "AUX 10.5 US GAL", {39, 247, 394, 409}, 0, 0.8, 1.4);
    // A printed border line inside the edge.
    rounded_rect(cr, card.left() + 4.5, card.top() + 4.5, card.right() - 4.5, card.bottom() - 4.5, 2);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, placard_ink, 0.8);
    cairo_stroke(cr);

    set_colour(cr, placard_ink);
    fitted(cr, Font::narrow_bold, "AUXILIARY FUEL TANK", {94, 300, 425, 436}, 0, 0.8, 1.3);
    const double cols[] = {66, 117, 168, 219, 270};
    const char* fractions[] = {"E", "\u00BC", "\u00BD", "\u00BE", "F"};
    const char* amounts[] = {"0", "9", "18", "26", "35"};
    for (int i = 0; i < 5; ++i) {
        const double cx = cols[i] + 40;
        fitted(cr, Font::narrow_bold, fractions[i], {cx - 8, cx + 8, 445, 457}, 0, 0.5, 1.3, 0.6);
        const double hw = std::string(amounts[i]).size() * 4.0;
        fitted(cr, Font::narrow_bold, amounts[i], {cx - hw, cx + hw, 464, 474}, 0, 0.5, 1.3, 0.4);
    }
    // A rule between the heading and the rows.
    cairo_move_to(cr, 60, 440.5);
    cairo_line_to(cr, 338, 440.5);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, placard_ink, 0.7);
    cairo_stroke(cr);
    set_colour(cr, placard_ink);
    fitted(cr, Font::narrow_bold, "TANK CAPACITY 39 Litres", {112, 282, 484, 495}, 0, 0.8, 1.3, 0.3);
}

}  // namespace

// The printing: the six scales, the maker's name, the placard heading and
// the placard's text.
void op_print(cairo_t* cr) {
    nameplate_letters(cr);
    scales(cr);
    aux_print(cr);
}

}  // namespace art
