// Pictures: a layer of premultiplied RGBA pixels in gauge coordinates, the
// face and needle drawing onto it, resampling to any scale, and flattening
// over a background into an RGB picture for writing.
//
// Pure black in a bitmap is the surround: it becomes alpha 0 in a sprite, so
// smooth sampling of a needle fades its edges into whatever lies under it,
// never into black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pixels/dib.h"

namespace preview {

// Premultiplied colour: r, g, b never exceed a.
struct Px {
    uint8_t r, g, b, a;
};

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 one past the end
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};
Rect unite(const Rect& a, const Rect& b);
Rect intersect(const Rect& a, const Rect& b);

// A picture whose pixel (0, 0) stands at gauge point (origin_x, origin_y).
struct Layer {
    int width = 0, height = 0;
    int origin_x = 0, origin_y = 0;
    std::vector<Px> px;
    Layer() = default;
    Layer(int w, int h, int ox = 0, int oy = 0) : width(w), height(h), origin_x(ox), origin_y(oy), px(size_t(w) * h, Px{0, 0, 0, 0}) {}
    Px& at(int x, int y) { return px[size_t(y) * width + x]; }
    const Px& at(int x, int y) const { return px[size_t(y) * width + x]; }
    Rect bounds() const { return {origin_x, origin_y, origin_x + width, origin_y + height}; }
};

// A bitmap ready for drawing: premultiplied, pure black made transparent,
// with the rectangle that holds its visible pixels.
struct Sprite {
    int width = 0, height = 0;
    std::vector<Px> px;
    PixelRect visible;
    const Px& at(int x, int y) const { return px[size_t(y) * width + x]; }
    // The same pixels inside a one-pixel transparent border, so that
    // bilinear sampling needs no edge tests: pixel (x, y) at
    // padded[(y + 1) * (width + 2) + x + 1].
    std::vector<Px> padded;
};
Sprite make_sprite(const Bitmap& bitmap);

// Draws a bitmap untransformed with its pixel (ox, oy) on gauge pixel (x, y);
// surround pixels are left undrawn.
void draw_face(Layer& layer, const Sprite& face, int x, int y, int ox, int oy);

// Rectangle, in gauge pixels, that the visible part of `needle` covers when
// drawn by draw_needle with these arguments (bilinear reach included).
Rect needle_bounds(const Sprite& needle, int pivot_x, int pivot_y, int offset_x, int offset_y, double bearing_deg);

// Draws `needle` turned about its pixel (offset_x, offset_y), which lands on
// gauge pixel (pivot_x, pivot_y), so that the bitmap's +x axis points along
// `bearing_deg`. Bilinear sampling of the premultiplied sprite, composited
// over what the layer holds. Returns the rectangle it touched (clipped).
Rect draw_needle(Layer& layer, const Sprite& needle, int pivot_x, int pivot_y, int offset_x, int offset_y,
                 double bearing_deg);

// Copies rectangle `r` (gauge coordinates) from `from` into `to`; both layers
// share origin and size.
void copy_rect(Layer& to, const Layer& from, const Rect& r);

// The layer at `scale`: the output's pixel (0, 0) covers gauge point
// (origin_x, origin_y) scaled. Tent filter whose reach grows with the
// reduction, so small scales average rather than skip pixels.
Layer resample(const Layer& layer, double scale);
// Redoes only the pixels of `region` (out's coordinates) of `out`, a layer
// that resample(layer, scale) made: the same pixels that resampling the
// whole layer gives there.
void resample_into(const Layer& layer, double scale, Layer& out, const Rect& region);
// Frees what this thread kept between resamplings (made again if it
// resamples once more); a thread that drew calls it before it ends.
void release_thread_scratch();

// RGB picture.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb8> px;
    Image() = default;
    Image(int w, int h, Rgb8 fill) : width(w), height(h), px(size_t(w) * h, fill) {}
    Rgb8& at(int x, int y) { return px[size_t(y) * width + x]; }
    const Rgb8& at(int x, int y) const { return px[size_t(y) * width + x]; }
};

// Composites a layer over `image` with the layer's pixel (0, 0) at (x, y).
void composite(Image& image, const Layer& layer, int x, int y);
// The same, only inside `clip` (the image's coordinates).
void composite(Image& image, const Layer& layer, int x, int y, const Rect& clip);
Image flatten(const Layer& layer, Rgb8 background);

void fill_rect(Image& image, int x0, int y0, int x1, int y1, Rgb8 colour);
// One-pixel outline of the rectangle [x0, x1) x [y0, y1), drawn just outside it.
void outline_rect(Image& image, int x0, int y0, int x1, int y1, Rgb8 colour);
void line(Image& image, double x0, double y0, double x1, double y1, Rgb8 colour);
void blit(Image& to, const Image& from, int x, int y);
// Small blocky text (about 7 pixels high at size 1); returns its width. The
// font holds printable ASCII: each other character is drawn as '?'.
int text(Image& image, int x, int y, const std::string& s, Rgb8 colour, int size = 1);
int text_width(const std::string& s, int size = 1);
// `s` cut to `width` pixels, ending in "..." where it was cut (at a
// character's start), so a label too long for its room shows that it goes on.
std::string fit_text(const std::string& s, int width, int size = 1);

bool write_png(const Image& image, const std::string& path);
// The PNG file's bytes ("" if it could not be encoded).
std::string encode_png(const Image& image);

}  // namespace preview
