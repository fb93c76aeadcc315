/*
 * Turns an Image into the bytes of a 24-bit BMP file and back. The encoder builds the whole file
 * in memory, low byte first whatever the host's byte order, so the same picture gives the same
 * bytes and can be compared with a file directly. The reader loads a whole file and checks its
 * header and length before it allocates the image.
 */
#include "artwork/image.h"

#include <fstream>
#include <iterator>

namespace art {

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Does no bounds check: the caller must know that four bytes exist at `at`. The top byte is
// widened first, as shifting it as an int could reach the sign bit.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint32_t get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

}  // namespace

std::vector<uint8_t> encode_bmp(const Image& image) {
    // Rounds up to a multiple of 4: a width of 5 gives 15 bytes of colour and a 16-byte row.
    const uint32_t row_bytes = (uint32_t(image.width) * 3 + 3) & ~3u;
    const uint32_t pixel_bytes = row_bytes * uint32_t(image.height);
    std::vector<uint8_t> b;
    b.reserve(54 + pixel_bytes);
    b.push_back('B');
    b.push_back('M');
    put32(b, 54 + pixel_bytes);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, uint32_t(image.width));
    put32(b, uint32_t(image.height));  // positive: bottom-up
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);  // BI_RGB
    put32(b, pixel_bytes);
    put32(b, 2835);  // 72 dpi
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb& c = image.at(x, y);
            b.push_back(c.b);
            b.push_back(c.g);
            b.push_back(c.r);
        }
        for (uint32_t pad = uint32_t(image.width) * 3; pad < row_bytes; ++pad) b.push_back(0);
    }
    return b;
}

bool write_bmp(const Image& image, const std::string& path) {
    std::vector<uint8_t> bytes = encode_bmp(image);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

std::optional<Image> read_bmp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || get32(b, 14) != 40) return std::nullopt;
    const int w = int(get32(b, 18)), h = int(get32(b, 22));
    // A top-down BMP has a negative height, so it is refused here too.
    if (w <= 0 || h <= 0 || get16(b, 28) != 24 || get32(b, 30) != 0) return std::nullopt;
    const uint32_t data = get32(b, 10);
    const size_t row_bytes = (size_t(w) * 3 + 3) & ~size_t(3);
    // Refuses a truncated file; extra bytes after the pixels are accepted.
    if (data + row_bytes * h > b.size()) return std::nullopt;
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        // Undoes the bottom-up order: with h = 3, y = 0 reads stored row 2.
        const uint8_t* row = b.data() + data + row_bytes * (h - 1 - y);
        for (int x = 0; x < w; ++x) img.at(x, y) = Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    }
    return img;
}

}  // namespace art
