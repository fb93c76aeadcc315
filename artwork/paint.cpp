/*
 * Draws the artwork's basic shapes and text through Cairo, and supplies its random numbers and
 * easing curve. Text depends on an order of calls: set_font puts a cached FreeType face on the
 * context, then measure reads ink extents from it and text turns them into a pen position. Colour
 * is context state that callers set first, while line sets its own width and cap and leaves them
 * set.
 */
#include "artwork/paint.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>

namespace art {

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// never 1.
double Rng::uniform() { return double(next() >> 11) * 0x1.0p-53; }

// Box-Muller transform: each call takes two uniform draws from the seeded sequence. A draw of 0
// would have an infinite logarithm, so u has a floor.
double Rng::normal() {
    double u = uniform(), v = uniform();
    if (u < 1e-300) u = 1e-300;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

const char* font_path(Font font) {
    switch (font) {
        case Font::narrow_bold:
            return "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Bold.otf";
        case Font::narrow:
            return "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf";
        case Font::narrow_bold_oblique:
            return "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-BoldOblique.otf";
    }
    return "";
}

namespace {

cairo_font_face_t* font_face(Font font) {
    static FT_Library library = [] {
        FT_Library lib;
        if (FT_Init_FreeType(&lib)) {
            std::fprintf(stderr, "artwork: cannot start FreeType\n");
            std::exit(1);
        }
        return lib;
    }();
    // Cairo goes on using the FreeType face after this call, so it stays open; each font is opened
    // once and its Cairo face reused.
    static std::map<Font, cairo_font_face_t*> faces;
    auto it = faces.find(font);
    if (it != faces.end()) return it->second;
    FT_Face face;
    if (FT_New_Face(library, font_path(font), 0, &face)) {
        std::fprintf(stderr, "artwork: cannot open font %s\n", font_path(font));
        std::exit(1);
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    faces[font] = cf;
    return cf;
}

}  // namespace

Canvas::Canvas(int width, int height)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr(cairo_create(surface)) {
    set_up(cr);
}

void set_up(cairo_t* cr) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
}

Canvas::~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void set_font(cairo_t* cr, Font font, double size) {
    cairo_set_font_face(cr, font_face(font));
    cairo_set_font_size(cr, size);
}

cairo_text_extents_t measure(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e;
}

void text(cairo_t* cr, const std::string& s, double x, double y, Align align) {
    cairo_text_extents_t e = measure(cr, s);
    double left = align == Align::left ? x : align == Align::right ? x - e.width : x - e.width / 2;
    // Cairo places the pen, not the ink, so the bearings are taken off. Centred on x = 50, ink 10
    // wide with a bearing of 1 starts at 45 and puts the pen at 44.
    cairo_move_to(cr, left - e.x_bearing, y - (e.y_bearing + e.height / 2));
    cairo_show_text(cr, s.c_str());
    // Showing text leaves a current point after the last glyph, which a following arc would join
    // with a line.
    cairo_new_path(cr);
}

void set_colour(cairo_t* cr, Colour c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void line(cairo_t* cr, geometry::PointF a, geometry::PointF b, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

void radial_mark(cairo_t* cr, geometry::PointF centre, double bearing_deg, double r0, double r1, double width) {
    line(cr, geometry::along(centre, bearing_deg, r0), geometry::along(centre, bearing_deg, r1), width);
}

void rounded_rect(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
    const double pi = std::numbers::pi;
    // Without a new sub-path the first arc would be joined to any current point. Cairo draws the
    // straight sides itself, from each arc's end to the next one's start.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -pi / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, pi / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, pi / 2, pi);
    cairo_arc(cr, x0 + r, y0 + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

double smoothstep(double a, double b, double v) {
    // a and b must differ. From 2 to 6, v = 3 gives t = 0.25 and a result of 0.15625.
    const double t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}

}  // namespace art
