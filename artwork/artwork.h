// Every bitmap the module carries: the needles the generator draws, the
// faces rendered from the print layers it draws.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "artwork/image.h"
#include "resources/bitmap_list.h"

namespace art {

// Needle bitmaps (needles.cpp), drawn pixel by pixel.
Image rpm_needle();        // 0x2000
Image speed_needle();      // 0x3200, and 0x2200 byte for byte
Image ball_needle();       // 0x8200
Image op_short_needle();   // 0x9200
Image op_long_needle();    // 0x7200
Image op_middle_needle();  // 0x6200

// The printing on each physical face, ink only over full transparency, drawn
// into `cr` in face pixel coordinates (scale the context to print finer).
void rpm_print(cairo_t* cr);
void mp_print(cairo_t* cr);
void as_print(cairo_t* cr);  // "e1" shows the same dial
void blank_print(cairo_t* cr);
void op_print(cairo_t* cr);

// The cover plate's emblem outlines (blank_face.cpp), added to the current
// path: the word, and the lines through and under it.
void emblem_word_path(cairo_t* cr);
void emblem_lines_path(cairo_t* cr);

// The bitmaps the generator draws: the needles (resources/bitmap_list.h).
struct Artwork {
    uint32_t resource_id;
    const char* file;  // under resources/bitmaps/
    Image (*draw)();
};

#define PELKAD_ART_NONE(id, file, width, height, source)
#define PELKAD_ART_NEEDLE(id, file, width, height, drawing) {id, #file ".bmp", drawing},
inline constexpr Artwork all_artwork[] = {PELKAD_BITMAP_LIST(PELKAD_ART_NONE, PELKAD_ART_NEEDLE)};

// The faces, rendered from their print layers (make artwork) and committed
// under resources/bitmaps/.
struct RenderedFace {
    uint32_t resource_id;
    const char* file;
};

#define PELKAD_ART_FACE(id, file, width, height, print) {id, #file ".bmp"},
inline constexpr RenderedFace rendered_faces[] = {PELKAD_BITMAP_LIST(PELKAD_ART_FACE, PELKAD_ART_NONE)};
#undef PELKAD_ART_FACE
#undef PELKAD_ART_NEEDLE
#undef PELKAD_ART_NONE

}  // namespace art
