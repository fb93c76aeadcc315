// What a page is sent of the picture: tiles of `tile` pixels a side, only
// those whose pixels changed. A needle that turns redraws the rectangle of
// its places before and after, most of which stays as it was; sending the
// tiles that differ instead of that rectangle cuts a picture under a moving
// needle to about a tenth, which is what lets every page keep up when many
// drive the panel at once.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pixels/canvas.h"

namespace preview::serve {

inline constexpr int tile = 8;

// Tiles across and down a picture `width` x `height`.
inline int tiles_across(int width) { return (width + tile - 1) / tile; }
inline int tiles_down(int height) { return (height + tile - 1) / tile; }
inline size_t tile_count(int width, int height) { return size_t(tiles_across(width)) * size_t(tiles_down(height)); }

// The tiles inside `area` whose pixels differ between `was` and `now`, as
// indices (row * across + column); each is copied from `now` into `was`, so
// `was` follows the picture the pages were told of. Pictures of different
// sizes: every tile, with `was` taken anew.
std::vector<uint32_t> take_changed_tiles(Image& was, const Image& now, Rect area);

// The rectangles that carry the tiles owed (one flag a tile): a run of owed
// tiles along a row is one rectangle, and one that runs the same way on the
// row above joins it. Clipped to the picture.
std::vector<Rect> tile_areas(const std::vector<uint8_t>& owed, int width, int height);

}  // namespace preview::serve
