// 24-bit pictures as the module stores them, and their BMP files.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace art {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Pure black is the surround the host leaves undrawn; artwork never uses it.
inline constexpr Rgb surround{0, 0, 0};
// What an anti-aliased edge fades into, and what the darkest artwork is
// lifted to: dark enough to read as black, never the key.
inline constexpr Rgb near_black{6, 6, 6};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> px;  // row-major, top row first

    Image() = default;
    Image(int w, int h, Rgb fill = surround) : width(w), height(h), px(size_t(w) * h, fill) {}
    Rgb& at(int x, int y) { return px[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return px[size_t(y) * width + x]; }
    bool operator==(const Image&) const = default;
};

// A Cairo ARGB32 surface drawn over full transparency becomes a stored
// picture: pixels with no coverage are surround; every other pixel is
// composited over `near_black`, so partial coverage fades into near-black,
// and a result that would be pure black is lifted to near-black.
Image from_surface(cairo_surface_t* surface);

// BMP file: BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, 24 bpp, BI_RGB,
// bottom-up rows padded to 4 bytes, the image-size field exact, fixed
// resolution fields. The resource compiler strips the file header.
std::vector<uint8_t> encode_bmp(const Image& image);
bool write_bmp(const Image& image, const std::string& path);
std::optional<Image> read_bmp(const std::string& path);

}  // namespace art
