// Proof prints: a face with its needles drawn at a calibration row, the way
// the host places them, for checking the artwork against the geometry while
// drawing it. The preview host is the real renderer; this is the quick look.
#pragma once

#include <string>

#include "artwork/image.h"
#include "gauges/geometry.h"

namespace art {

// Draws `needle` (bitmap `needle_image`) onto `canvas` (gauge coordinates
// shifted by `origin`) pointing along `bearing_deg`, its pivot on the needle's
// position; pure black is left undrawn. Nearest-neighbour sampling.
void draw_needle(Image& canvas, geometry::Point origin, const Image& needle_image,
                 const geometry::Needle& needle, double bearing_deg);

// Writes DIR/<gauge>_row<N>.png for every calibration row of the gauge's
// needles (all needles at the same row index, clamped to their tables), on a
// canvas with a margin of `margin` pixels around the gauge, the gauge's
// rectangle outlined in dark red.
// The faces are the committed ones, read from `bitmaps`. False, with a
// message, when a face cannot be read or a proof cannot be written.
bool write_proofs(const geometry::Gauge& gauge, const std::string& bitmaps, const std::string& dir, int margin);

bool write_png(const Image& image, const std::string& path);

}  // namespace art
