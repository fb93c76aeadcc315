// Device-independent bitmaps as the module stores them in its bitmap
// resources: a BITMAPINFOHEADER, then 24-bit rows, bottom-up, padded to 4
// bytes. Pure black (0, 0, 0) is the surround that the host leaves undrawn.
//
// Portable: the file reader (inspect) and the renderer share this code, and
// it builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct Rgb8 {
    uint8_t r, g, b;
    bool operator==(const Rgb8&) const = default;
};

inline constexpr Rgb8 surround{0, 0, 0};

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<Rgb8> pixels;  // top row first
    const Rgb8& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    Rgb8& at(int x, int y) { return pixels[size_t(y) * width + x]; }
};

// What the header of a stored bitmap says, for inspect's report.
struct DibInfo {
    uint32_t header_size = 0;
    int32_t width = 0;
    int32_t height = 0;  // positive: bottom-up
    uint16_t planes = 0;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t image_size = 0;
    uint32_t colours_used = 0;
    uint32_t colours_important = 0;
    size_t row_bytes = 0;
    size_t trailing_bytes = 0;  // bytes after the last row
};

// Reads a stored bitmap (no file header). Returns "" on success, else a
// one-line description of what is wrong; `info` is filled as far as read.
// Accepts only what the module's storage rule allows a host to rely on:
// 24 bits, no compression, one plane, no colour table.
std::string parse_dib(const uint8_t* data, size_t size, Bitmap& out, DibInfo* info = nullptr);

// Pure black pixels that do not reach the bitmap's edges through other pure
// black pixels (4-connected): holes in the artwork that would show through.
int enclosed_black_pixels(const Bitmap& bitmap);

// Smallest rectangle holding every pixel that is not pure black; x1, y1 are
// one past the end. Empty (x0 == x1) if the bitmap is all surround.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};
PixelRect visible_bounds(const Bitmap& bitmap);

}  // namespace preview
