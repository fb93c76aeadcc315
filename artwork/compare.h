// The artwork check: does a face rendered again show the same picture as the
// committed one? (compare.cpp)
#pragma once

#include <string>

#include "artwork/image.h"

namespace art {

// What tells two renders of a face apart.
struct Difference {
    bool same_size = true;
    int key_changed = 0;  // pixels pure black (surround) in one and not the other
    double psnr = 99.0;   // dB over all channels
    // Windows whose picture lines up better with the other render moved by
    // one pixel than where it stands: a printed element (or the whole face)
    // has moved. Sampling noise of another render seed does not line up
    // better anywhere, so it moves none.
    int moved = 0;
    int moved_x = -1, moved_y = -1;  // the window's middle that moved most
    int moved_dx = 0, moved_dy = 0;  // and which way the other render lies
    double moved_gain = 0.0;         // how much better it lines up, RMS CIELAB Delta E

    bool ok(int width, int height) const;
};

Difference compare(const Image& a, const Image& b);

// One line for a face: what was measured, and "ok" or what is wrong.
std::string describe(const std::string& name, const Difference& d, int width, int height);

}  // namespace art
