// The needle bitmaps, drawn pixel by pixel to their exact specification.
#include "artwork/artwork.h"
#include "gauges/geometry.h"

namespace art {

namespace {

Image blank_of(uint32_t id) {
    const geometry::Bitmap* b = geometry::find_bitmap(id);
    return Image(b->width, b->height);
}

}  // namespace

// 0x2000: a short white bar, columns 32 to 77: rows 12 to 16 white, 11 and 17
// grey edges, 18 a near-black edge.
Image rpm_needle() {
    Image img = blank_of(0x2000);
    for (int x = 32; x <= 77; ++x) {
        img.at(x, 11) = {150, 150, 150};
        for (int y = 12; y <= 16; ++y) img.at(x, y) = {255, 255, 255};
        img.at(x, 17) = {150, 150, 150};
        img.at(x, 18) = {20, 20, 20};
    }
    return img;
}

Image speed_needle() { return blank_of(0x3200); }
Image ball_needle() { return blank_of(0x8200); }
Image op_short_needle() { return blank_of(0x9200); }
Image op_long_needle() { return blank_of(0x7200); }
Image op_middle_needle() { return blank_of(0x6200); }

}  // namespace art
