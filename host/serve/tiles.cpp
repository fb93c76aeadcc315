/*
 * Compares pictures in square tiles and packs flagged tiles into few rectangles. The hub in
 * ws_session.cpp runs the comparison on changes that carry pixels, keeping one shared copy of the
 * last picture; each session flags the returned indices as owed and, when it writes pixels, turns
 * flags into rectangles here. Both functions number tiles row by row, so indices and flags agree
 * only for one picture size.
 */
#include "host/serve/tiles.h"

#include <algorithm>
#include <cstring>

namespace preview::serve {

std::vector<uint32_t> take_changed_tiles(Image& was, const Image& now, Rect area) {
    std::vector<uint32_t> out;
    const int across = tiles_across(now.width);
    if (was.width != now.width || was.height != now.height) {
        was = now;
        for (uint32_t i = 0; i < uint32_t(tile_count(now.width, now.height)); ++i) out.push_back(i);
        return out;
    }
    area = intersect(area, Rect{0, 0, now.width, now.height});
    if (area.empty()) return out;
    // The right and bottom edges are exclusive: x from 5 to 17 gives columns 0 to 2, since 5 / 8
    // is 0 and (17 + 7) / 8 is 3.
    for (int ty = area.y0 / tile; ty < tiles_down(area.y1); ++ty)
        for (int tx = area.x0 / tile; tx < tiles_across(area.x1); ++tx) {
            const int x0 = tx * tile, x1 = std::min(x0 + tile, now.width);
            const int y0 = ty * tile, y1 = std::min(y0 + tile, now.height);
            const size_t bytes = size_t(x1 - x0) * sizeof(Rgb8);
            bool differs = false;
            for (int y = y0; y < y1 && !differs; ++y) differs = std::memcmp(&was.at(x0, y), &now.at(x0, y), bytes) != 0;
            if (!differs) continue;
            for (int y = y0; y < y1; ++y) std::memcpy(&was.at(x0, y), &now.at(x0, y), bytes);
            out.push_back(uint32_t(ty * across + tx));
        }
    return out;
}

std::vector<Rect> tile_areas(const std::vector<uint8_t>& owed, int width, int height) {
    std::vector<Rect> out;
    const int across = tiles_across(width), down = tiles_down(height);
    if (owed.size() != tile_count(width, height)) return out;
    std::vector<size_t> above, here;  // rectangles ending on the row above, and on this one
    for (int ty = 0; ty < down; ++ty) {
        here.clear();
        const int y0 = ty * tile, y1 = std::min(y0 + tile, height);
        for (int tx = 0; tx < across;) {
            if (!owed[size_t(ty) * across + tx]) {
                ++tx;
                continue;
            }
            const int start = tx;
            while (tx < across && owed[size_t(ty) * across + tx]) ++tx;
            const int x0 = start * tile, x1 = std::min(tx * tile, width);
            // Both side edges must match, so a joined area covers owed tiles only.
            const auto joins = std::find_if(above.begin(), above.end(), [&](size_t i) { return out[i].x0 == x0 && out[i].x1 == x1; });
            if (joins != above.end()) {
                out[*joins].y1 = y1;
                here.push_back(*joins);
            } else {
                out.push_back(Rect{x0, y0, x1, y1});
                here.push_back(out.size() - 1);
            }
        }
        // Only rectangles that reach this row may grow on the next; a gap starts a new one.
        std::swap(above, here);
    }
    return out;
}

}  // namespace preview::serve
