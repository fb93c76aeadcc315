// 24-bit pictures as the module stores them, and their BMP files.
#pragma once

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

// BMP file: BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, 24 bpp, BI_RGB,
// bottom-up rows padded to 4 bytes, the image-size field exact, fixed
// resolution fields. The resource compiler strips the file header.
std::vector<uint8_t> encode_bmp(const Image& image);
bool write_bmp(const Image& image, const std::string& path);
// The committed faces, read back for the proof prints; nullopt for a file
// that is not such a BMP.
std::optional<Image> read_bmp(const std::string& path);

}  // namespace art
