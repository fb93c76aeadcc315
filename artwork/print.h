// The print layer of each physical face and the layout of its parts
// (print.cpp).
#pragma once

#include <cairo.h>

#include <string>

#include "gauges/geometry.h"

namespace art {

// Texture pixels per face pixel of a print layer.
inline constexpr int print_scale = 4;

// The face's print layer: an ARGB32 surface (premultiplied, as Cairo keeps
// it) print_scale times the face's size; nullptr for a face without a
// print layer of its own ("e1" shows the "AS" dial). The caller destroys it.
cairo_surface_t* print_layer(const geometry::Face& face);

// Writes DIR/<face>.png and DIR/<face>.json for every physical face; false,
// with a message on stderr, when a file cannot be written.
bool write_print(const std::string& dir);

}  // namespace art
