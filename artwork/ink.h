// Printed paint: turns flat vector ink into ink as it looks on a used
// instrument (ink.cpp).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace art {

// A patch of wear in face pixels: an ellipse about (cx, cy) with half axes
// rx, ry, inside which up to `strength` of the ink is rubbed away (most at
// the centre, unevenly).
struct WearPatch {
    double cx, cy, rx, ry, strength;
};

struct InkAge {
    uint64_t seed;
    double scale;                  // surface pixels per face pixel
    std::vector<WearPatch> rubbed;  // where fingers (or cloths) reach
    double yellowing = 0.06;        // how far white ink has aged toward cream
};

// Works on an ARGB32 surface of ink over full transparency, in place:
// - edges slightly soft and irregular, as ink spreads into the grain of the
//   paint below: a light blur, then an edge threshold moved by fine noise;
// - tone that varies a little across the face, and white ink yellowed a
//   little with the instrument's age;
// - wear: faint broad fading, sparse small pits where the ink has flaked,
//   and the rubbed patches.
// The same seed gives the same bytes. Ink stays where it was drawn: the
// changes are small and even on both sides of every edge, so the centre of
// a mark does not move.
void age_ink(cairo_surface_t* surface, const InkAge& age);

}  // namespace art
