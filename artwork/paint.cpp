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

double Rng::uniform() { return double(next() >> 11) * 0x1.0p-53; }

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
    cairo_move_to(cr, left - e.x_bearing, y - (e.y_bearing + e.height / 2));
    cairo_show_text(cr, s.c_str());
    cairo_new_path(cr);
}

void add_grain(cairo_surface_t* surface, Rng& rng, double deviation) {
    // One draw per pixel, covered or not, so the grain is fixed by position.
    edit_pixels(surface, [&](int, int, uint32_t& pixel) {
        const double n = rng.normal() * deviation;
        const uint32_t p = pixel;
        const int a = int(p >> 24);
        if (a == 0) return;
        auto ch = [&](int shift) {
            int v = int((p >> shift) & 0xFF) + int(std::lround(n * a / 255.0));
            return uint32_t(v < 0 ? 0 : v > a ? a : v);
        };
        pixel = (uint32_t(a) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    });
}

void cover_glass(cairo_t* cr, double cx, double cy, double dial_r, double inset_x, double inset_y,
                 double radius, double alpha) {
    cairo_save(cr);
    cairo_arc(cr, cx, cy, dial_r, 0, 2 * std::numbers::pi);
    cairo_clip(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - inset_x, cy - inset_y, 5, cx - inset_x + 20,
                                                     cy - inset_y + 20, radius);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, alpha);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

double smoothstep(double a, double b, double v) {
    const double t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}

Relief relief_light(double px, double py, double r, double slope, double shininess) {
    const double ll = std::hypot(panel_light[0], panel_light[1], panel_light[2]);
    const double lx = panel_light[0] / ll, ly = panel_light[1] / ll, lz = panel_light[2] / ll;
    const double ux = r > 0 ? px / r : 0, uy = r > 0 ? py / r : 0;
    double nx = -slope * ux, ny = -slope * uy, nz = 1.0;
    const double nl = std::hypot(nx, ny, nz);
    nx /= nl, ny /= nl, nz /= nl;
    const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // Half vector between the light and a viewer straight above.
    const double hx = lx, hy = ly, hz = lz + 1.0;
    const double hl = std::hypot(hx, hy, hz);
    return {diffuse, std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), shininess)};
}

void screw_head(cairo_t* cr, double cx, double cy, double r, double slot_angle_deg) {
    cairo_save(cr);
    // Shadow under the head.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(cx + 1.5, cy + 2, r * 0.6, cx + 1.5, cy + 2, r * 1.35);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.7);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, cx + 1.5, cy + 2, r * 1.35, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);
    // Domed head, lit from the upper left.
    cairo_pattern_t* dome = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(dome, 0, 0.86, 0.86, 0.84);
    cairo_pattern_add_color_stop_rgb(dome, 0.55, 0.55, 0.55, 0.54);
    cairo_pattern_add_color_stop_rgb(dome, 1, 0.22, 0.22, 0.22);
    cairo_set_source(cr, dome);
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(dome);
    // The slot, dark with a lit lower lip.
    const double a = slot_angle_deg * std::numbers::pi / 180.0;
    const double dx = std::cos(a) * r * 0.92, dy = std::sin(a) * r * 0.92;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, r * 0.28);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
    cairo_move_to(cr, cx - dx, cy - dy);
    cairo_line_to(cr, cx + dx, cy + dy);
    cairo_stroke(cr);
    cairo_set_line_width(cr, r * 0.08);
    cairo_set_source_rgba(cr, 0.95, 0.95, 0.92, 0.6);
    const double ox = -std::sin(a) * r * 0.17, oy = std::cos(a) * r * 0.17;
    cairo_move_to(cr, cx - dx + ox, cy - dy + oy);
    cairo_line_to(cr, cx + dx + ox, cy + dy + oy);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace art
