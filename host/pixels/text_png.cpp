// Text and PNG output through the stb single-file libraries.
#include <cstdio>
#include <vector>

#include "host/pixels/canvas.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_WINDOWS_UTF8
#include <stb_easy_font.h>
#include <stb_image_write.h>

namespace preview {

namespace {

struct Vertex {
    float x, y, z;
    unsigned char colour[4];
};

// The text as the font can draw it: the font holds printable ASCII only, and
// looks every other byte up past the end of its tables. A line break stays;
// each other character (a UTF-8 sequence, a control character) becomes '?'.
std::string drawable(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 && u < 0xC0) continue;  // the rest of a UTF-8 sequence
        out += (u >= 0x20 && u < 0x7F) || c == '\n' ? c : '?';
    }
    return out;
}

}  // namespace

int text(Image& img, int x, int y, const std::string& s, Rgb8 colour, int size) {
    std::string copy = drawable(s);
    std::vector<Vertex> buf(copy.size() * 80 + 64);
    const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buf.data(), int(buf.size() * sizeof(Vertex)));
    for (int q = 0; q < quads; ++q) {
        const Vertex* v = &buf[size_t(q) * 4];
        const int x0 = int(v[0].x), y0 = int(v[0].y), x1 = int(v[2].x), y1 = int(v[2].y);
        fill_rect(img, x + x0 * size, y + y0 * size, x + x1 * size, y + y1 * size, colour);
    }
    return text_width(s, size);
}

int text_width(const std::string& s, int size) {
    std::string copy = drawable(s);
    return stb_easy_font_width(copy.data()) * size;
}

std::string fit_text(const std::string& s, int width, int size) {
    if (text_width(s, size) <= width) return s;
    size_t cut = s.size();
    while (cut > 0) {
        --cut;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        if (text_width(s.substr(0, cut) + "...", size) <= width) break;
    }
    return s.substr(0, cut) + "...";
}

std::string encode_png(const Image& img) {
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size)); },
        &out, img.width, img.height, 3, img.px.data(), img.width * 3);
    return out;
}

bool write_png(const Image& img, const std::string& path) {
    static_assert(sizeof(Rgb8) == 3);
    return stbi_write_png(path.c_str(), img.width, img.height, 3, img.px.data(), img.width * 3) != 0;
}

}  // namespace preview
