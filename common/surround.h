// The surround of a bitmap: the colour the host leaves undrawn. A surround
// pixel belongs to the surround only if a 4-connected path of surround pixels
// joins it to the bitmap's edge; one enclosed by drawn pixels shows as a hole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace common {

// How many pixels satisfy `is_surround(x, y)` without being joined to the
// edge through such pixels. 0 for an empty bitmap.
template <typename IsSurround>
int enclosed_surround_pixels(int width, int height, IsSurround is_surround) {
    if (width <= 0 || height <= 0) return 0;
    const size_t w = size_t(width);
    std::vector<uint8_t> reached(w * size_t(height), 0);
    std::vector<size_t> stack;
    auto push = [&](int x, int y) {
        const size_t i = size_t(y) * w + size_t(x);
        if (!reached[i] && is_surround(x, y)) {
            reached[i] = 1;
            stack.push_back(i);
        }
    };
    for (int x = 0; x < width; ++x) push(x, 0), push(x, height - 1);
    for (int y = 0; y < height; ++y) push(0, y), push(width - 1, y);
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        const int x = int(i % w), y = int(i / w);
        if (x > 0) push(x - 1, y);
        if (x + 1 < width) push(x + 1, y);
        if (y > 0) push(x, y - 1);
        if (y + 1 < height) push(x, y + 1);
    }
    int enclosed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) enclosed += !reached[size_t(y) * w + size_t(x)] && is_surround(x, y);
    return enclosed;
}

}  // namespace common
