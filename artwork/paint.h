// Drawing helpers shared by the print layers: a seeded random source, fonts,
// text, colours and the strokes the scales are made of.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "artwork/image.h"
#include "gauges/geometry.h"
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

double clamp01(double v);
// Hermite step from 0 at a to 1 at b.
double smoothstep(double a, double b, double v);

// A colour to draw with.
struct Colour {
    double r, g, b;  // 0..1
};
constexpr Colour rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
constexpr Colour grey(double v) { return {v, v, v}; }
void set_colour(cairo_t* cr, Colour c, double alpha = 1.0);

// A straight stroke from a to b, `width` across, square ends on the points.
void line(cairo_t* cr, geometry::PointF a, geometry::PointF b, double width);
// A mark along bearing `bearing_deg` from `centre` (degrees clockwise from
// straight up), from r0 to r1 out.
void radial_mark(cairo_t* cr, geometry::PointF centre, double bearing_deg, double r0, double r1, double width);
// The outline of a rectangle with rounded corners, as a new sub-path.
void rounded_rect(cairo_t* cr, double x0, double y0, double x1, double y1, double r);

}  // namespace art
