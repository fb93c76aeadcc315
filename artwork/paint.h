// Drawing helpers shared by the faces: fonts, a seeded random source,
// photographic grain and lighting, and the parts several instruments have.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "artwork/image.h"
#include "common/random.h"

namespace art {

// Deterministic random numbers (splitmix64): the same seed, the same picture.
class Rng {
public:
    explicit Rng(uint64_t seed) : source_{seed} {}
    uint64_t next() { return source_.next(); }
    double uniform();              // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double normal();               // mean 0, deviation 1
private:
    common::SplitMix64 source_;
};

// Fonts are loaded from Debian's font files by path, never through a font
// lookup, so the pictures do not depend on the machine's font configuration.
enum class Font {
    narrow_bold,          // Nimbus Sans Narrow Bold: numerals and legends
    narrow,               // Nimbus Sans Narrow: the placard's small print
    narrow_bold_oblique,  // Nimbus Sans Narrow Bold Oblique: the maker's name
};
const char* font_path(Font font);

// A transparent ARGB32 surface and a context on it, with grey-scale
// anti-aliasing and no hinting (reproducible outlines).
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    Image image() const { return from_surface(surface); }
};

// Grey-scale anti-aliasing and unhinted outlines on a context, the set-up
// every canvas and mask of the artwork draws with.
void set_up(cairo_t* cr);

void set_font(cairo_t* cr, Font font, double size);

enum class Align { left, centre, right };
// Draws `text` with its ink box placed at x (by `align`) and its ink centre at y.
void text(cairo_t* cr, const std::string& text, double x, double y, Align align = Align::centre);
// The ink extents of `text` in the current font.
cairo_text_extents_t measure(cairo_t* cr, const std::string& text);

// Adds luminance grain to every covered pixel of the surface: gaussian noise
// of the given deviation (in 0..255 units), the same on all three channels.
void add_grain(cairo_surface_t* surface, Rng& rng, double deviation);

double clamp01(double v);
// Hermite step from 0 at a to 1 at b.
double smoothstep(double a, double b, double v);

// Light from the upper left, above the panel, shared by the round
// instruments so that their bezels agree.
inline constexpr double panel_light[3] = {-0.50, -0.62, 1.0};

// Diffuse and specular light on a round relief (a bezel or rim) at (px, py)
// from its centre, r = |(px, py)|, where the relief's height falls by
// `slope` per pixel outward; the viewer looks straight down.
struct Relief {
    double diffuse;
    double specular;
};
Relief relief_light(double px, double py, double r, double slope, double shininess);

// The numerical slope of a radial height profile at r.
template <typename Height>
double profile_slope(Height height, double r) {
    const double e = 0.35;
    return (height(r + e) - height(r - e)) / (2 * e);
}

struct Colour {
    double r, g, b;  // 0..1
};

// Calls edit(x, y, pixel) for every pixel of an ARGB32 surface, top row
// first, left to right, with the premultiplied pixel word to read and change
// in place.
template <typename Edit>
void edit_pixels(cairo_surface_t* surface, Edit edit) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) edit(x, y, row[x]);
    }
    cairo_surface_mark_dirty(surface);
}

// Writes every pixel within `outer_r` of (cx, cy) straight into the surface,
// premultiplied, with coverage fading over the outermost pixel: the colour is
// shade(px, py, r) with (px, py) the pixel centre relative to (cx, cy).
template <typename Shade>
void shade_disc(cairo_surface_t* surface, double cx, double cy, double outer_r, Shade shade) {
    edit_pixels(surface, [&](int x, int y, uint32_t& pixel) {
        const double px = x + 0.5 - cx, py = y + 0.5 - cy;
        const double r = std::hypot(px, py);
        const double cover = clamp01(outer_r - r + 0.5);
        if (cover <= 0) return;
        const Colour c = shade(px, py, r);
        const int a = int(std::lround(255 * cover));
        auto ch = [&](double v) { return uint32_t(std::lround(clamp01(v) * a)); };
        pixel = (uint32_t(a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
    });
}

// A soft reflection of the cover glass over the upper left of a round dial of
// radius `dial_r` about (cx, cy): a white radial glow of opacity `alpha` from
// a point `inset_x`, `inset_y` up and left of the centre, fading out over
// `radius`, its outer circle centred 20 pixels nearer the dial's centre.
void cover_glass(cairo_t* cr, double cx, double cy, double dial_r, double inset_x, double inset_y,
                 double radius, double alpha);

// A slotted screw head: domed metal with a highlight and a dark slot.
void screw_head(cairo_t* cr, double cx, double cy, double radius, double slot_angle_deg);

}  // namespace art
