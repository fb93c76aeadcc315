// libFuzzer entry: any bytes as a stored bitmap; decoding and the surround
// check must return.
#include <cstddef>
#include <cstdint>

#include "host/pixels/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    preview::Bitmap b;
    preview::DibInfo info;
    if (preview::parse_dib(data, size, b, &info).empty()) {
        if (b.pixels.size() != size_t(b.width) * b.height) __builtin_trap();
        (void)preview::enclosed_black_pixels(b);
        (void)preview::visible_bounds(b);
    }
    return 0;
}
