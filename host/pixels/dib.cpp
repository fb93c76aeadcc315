/*
 * Decodes a 24-bit bitmap held in memory into RGB pixels, top row first, and measures its black
 * surround. parse_dib copies the header fields into DibInfo before judging them, so a refused
 * bitmap can still be reported on, and touches the output Bitmap only once every check has passed.
 * The two scans then work on a decoded Bitmap and share one exact test for surround.
 */
#include "host/pixels/dib.h"

#include <cstring>

#include "common/surround.h"

namespace preview {

namespace {

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

std::string parse_dib(const uint8_t* data, size_t size, Bitmap& out, DibInfo* info) {
    DibInfo local;
    DibInfo& d = info ? *info : local;
    d = DibInfo{};
    if (size < 40) return "bitmap data is " + std::to_string(size) + " bytes, shorter than its 40-byte header";
    d.header_size = le32(data);
    d.width = int32_t(le32(data + 4));
    d.height = int32_t(le32(data + 8));
    d.planes = le16(data + 12);
    d.bit_count = le16(data + 14);
    d.compression = le32(data + 16);
    d.image_size = le32(data + 20);
    d.colours_used = le32(data + 32);
    d.colours_important = le32(data + 36);
    if (d.header_size != 40) return "header size is " + std::to_string(d.header_size) + ", not 40";
    if (d.width <= 0 || d.width > 16384) return "width " + std::to_string(d.width) + " is out of range";
    // The lower limit also keeps the negation below from overflowing, as it would for the smallest
    // int32_t.
    if (d.height == 0 || d.height < -16384 || d.height > 16384)
        return "height " + std::to_string(d.height) + " is out of range";
    if (d.planes != 1) return "planes is " + std::to_string(d.planes) + ", not 1";
    if (d.bit_count != 24) return "bit depth is " + std::to_string(d.bit_count) + ", not 24";
    if (d.compression != 0) return "compression is " + std::to_string(d.compression) + ", not BI_RGB (0)";
    if (d.colours_used != 0) return "colours used is " + std::to_string(d.colours_used) + ", not 0";
    const int w = d.width;
    const int h = d.height < 0 ? -d.height : d.height;
    // Rounds up to a multiple of 4: width 5 gives 15 bytes of pixels and a 16-byte row.
    d.row_bytes = (size_t(w) * 3 + 3) / 4 * 4;
    const size_t need = 40 + d.row_bytes * size_t(h);
    if (size < need)
        return "pixel rows need " + std::to_string(need) + " bytes, the resource holds " + std::to_string(size);
    d.trailing_bytes = size - need;
    if (d.image_size != 0 && d.image_size != d.row_bytes * size_t(h))
        return "image size field is " + std::to_string(d.image_size) + ", rows hold " +
               std::to_string(d.row_bytes * size_t(h));
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * h, Rgb8{});
    const bool bottom_up = d.height > 0;
    for (int y = 0; y < h; ++y) {
        // With 3 bottom-up rows, y = 0 reads stored row 2.
        const uint8_t* row = data + 40 + d.row_bytes * size_t(bottom_up ? h - 1 - y : y);
        // Stored order is blue, green, red.
        for (int x = 0; x < w; ++x) out.at(x, y) = Rgb8{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    }
    return "";
}

int enclosed_black_pixels(const Bitmap& b) {
    return common::enclosed_surround_pixels(b.width, b.height, [&](int x, int y) { return b.at(x, y) == surround; });
}

PixelRect visible_bounds(const Bitmap& b) {
    // Starts inside out, so the first visible pixel sets all four edges.
    PixelRect r{b.width, b.height, 0, 0};
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (!(b.at(x, y) == surround)) {
                if (x < r.x0) r.x0 = x;
                if (y < r.y0) r.y0 = y;
                if (x + 1 > r.x1) r.x1 = x + 1;
                if (y + 1 > r.y1) r.y1 = y + 1;
            }
    // With no visible pixel the inside-out start remains; return plain zeros instead.
    if (r.empty()) r = PixelRect{};
    return r;
}

}  // namespace preview
