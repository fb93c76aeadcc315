/*
 * Finds a 24-bit bitmap among a loaded module's resources, checks its header and length, and
 * copies the stored pixel rows into a BitmapResource. at() later works out a pixel's place in
 * those rows from the same header, so load_bitmap turns away formats that at() could not decode.
 */
#include "tests/bitmap_resource.h"

#include <cstring>

#include "common/surround.h"

namespace test {

Pixel BitmapResource::at(int x, int y) const {
    // Stored rows are padded to a multiple of four bytes: 155 pixels take 465 bytes, stored as
    // 468.
    const size_t row = (size_t(width()) * 3 + 3) & ~size_t(3);
    const uint8_t* p = bits.data() + row * size_t(height() - 1 - y) + size_t(x) * 3;
    return {p[2], p[1], p[0]};
}

std::optional<BitmapResource> load_bitmap(HMODULE module, uint32_t id, std::string* why) {
    auto fail = [&](const char* msg) -> std::optional<BitmapResource> {
        if (why) *why = msg;
        return std::nullopt;
    };
    // RT_BITMAP is an integer id in pointer form, so the cast suits either character set.
    HRSRC r = FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_BITMAP), MAKEINTRESOURCEA(id),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (!r) return fail("FindResourceEx found no bitmap in language 1033");
    HGLOBAL h = LoadResource(module, r);
    const auto* data = static_cast<const uint8_t*>(LockResource(h));
    BitmapResource b{};
    b.resource_size = SizeofResource(module, r);
    if (!data || b.resource_size < sizeof(BITMAPINFOHEADER)) return fail("resource shorter than a BITMAPINFOHEADER");
    std::memcpy(&b.header, data, sizeof b.header);
    // A positive height marks bottom-up rows, which at() relies on when it flips y.
    if (b.header.biSize != 40 || b.header.biBitCount != 24 || b.header.biWidth <= 0 || b.header.biHeight <= 0)
        return fail("not a 40-byte-header 24-bit bottom-up DIB");
    const size_t row = (size_t(b.header.biWidth) * 3 + 3) & ~size_t(3);
    const size_t need = 40 + row * size_t(b.header.biHeight);
    if (b.resource_size < need) return fail("pixel rows truncated");
    b.bits.assign(data + 40, data + need);
    return b;
}

int stray_black_pixels(const BitmapResource& b) {
    return common::enclosed_surround_pixels(b.width(), b.height(), [&](int x, int y) { return b.at(x, y).black(); });
}

}  // namespace test
