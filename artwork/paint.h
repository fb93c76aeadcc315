// Drawing helpers shared by the faces: fonts, a seeded random source,
// photographic grain and lighting, and the parts several instruments have.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "artwork/image.h"

namespace art {

// Deterministic random numbers (splitmix64): the same seed, the same picture.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    double uniform();              // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double normal();               // mean 0, deviation 1
private:
    uint64_t state_;
};

// Fonts are loaded from Debian's font files by path, never through a font
// lookup, so the pictures do not depend on the machine's font configuration.
enum class Font {
    condensed_bold,         // DejaVu Sans Condensed Bold: instrument numerals
    condensed,              // DejaVu Sans Condensed
    condensed_bold_oblique, // DejaVu Sans Condensed Bold Oblique
    sans_bold,              // DejaVu Sans Bold
    narrow_bold,            // Liberation Sans Narrow Bold
    narrow_bold_italic,     // Liberation Sans Narrow Bold Italic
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

void set_font(cairo_t* cr, Font font, double size);

enum class Align { left, centre, right };
// Draws `text` with its ink box placed at x (by `align`) and its ink centre at y.
void text(cairo_t* cr, const std::string& text, double x, double y, Align align = Align::centre);
// The ink extents of `text` in the current font.
cairo_text_extents_t measure(cairo_t* cr, const std::string& text);

// Adds luminance grain to every covered pixel of the surface: gaussian noise
// of the given deviation (in 0..255 units), the same on all three channels.
void add_grain(cairo_surface_t* surface, Rng& rng, double deviation);

// A slotted screw head: domed metal with a highlight and a dark slot.
void screw_head(cairo_t* cr, double cx, double cy, double radius, double slot_angle_deg);

}  // namespace art
