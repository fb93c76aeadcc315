// A bitmap resource of the module read as the host reads it: the raw DIB
// (40-byte header, no colour table, bottom-up 24-bit rows).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct Pixel {
    uint8_t r, g, b;
    bool operator==(const Pixel&) const = default;
    bool black() const { return r == 0 && g == 0 && b == 0; }
};

struct BitmapResource {
    BITMAPINFOHEADER header;
    DWORD resource_size;
    std::vector<uint8_t> bits;  // the pixel rows as stored
    int width() const { return header.biWidth; }
    int height() const { return header.biHeight; }
    Pixel at(int x, int y) const;  // y from the top
};

// Language 1033; nullopt when the resource is missing or too short.
std::optional<BitmapResource> load_bitmap(HMODULE module, uint32_t id, std::string* why = nullptr);

// Pure-black pixels not connected to the bitmap's edge through pure black.
int stray_black_pixels(const BitmapResource& b);

}  // namespace test
