// The "Blank" cover plate (face 0x4000) carries no printing: its emblem,
// the slanted word "Pelkad" with horizontal lines through and beneath it, is
// relief, rendered from the outlines drawn here (the plate itself from the
// layout in gauges/faces.h).
#include <string>

#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace art {

namespace {

struct EmblemBox {
    double top, bottom, left, right;
};

// The word's ink box, in face pixels.
EmblemBox emblem_word_box(cairo_t* cr) {
    const geometry::PlateFace& p = geometry::blank_layout;
    set_font(cr, Font::narrow_bold_oblique, p.word_size);
    const cairo_text_extents_t e = measure(cr, "Pelkad");
    return {p.word_cy - e.height / 2, p.word_cy + e.height / 2, p.plate.cx - e.width / 2, p.plate.cx + e.width / 2};
}

}  // namespace

void emblem_word_path(cairo_t* cr) {
    const geometry::PlateFace& p = geometry::blank_layout;
    set_font(cr, Font::narrow_bold_oblique, p.word_size);
    const cairo_text_extents_t e = measure(cr, "Pelkad");
    cairo_move_to(cr, p.plate.cx - e.width / 2 - e.x_bearing, p.word_cy - (e.y_bearing + e.height / 2));
    cairo_text_path(cr, "Pelkad");
}

void emblem_lines_path(cairo_t* cr) {
    const EmblemBox w = emblem_word_box(cr);
    const double slant = 0.21;
    auto bar = [&](double x0, double x1, double yc, double thick) {
        const double y0 = yc - thick / 2, y1 = yc + thick / 2;
        cairo_new_sub_path(cr);
        cairo_move_to(cr, x0 + slant * (yc - y0), y0);
        cairo_line_to(cr, x1 + slant * (yc - y0), y0);
        cairo_line_to(cr, x1 - slant * (y1 - yc), y1);
        cairo_line_to(cr, x0 - slant * (y1 - yc), y1);
        cairo_close_path(cr);
    };
    const double hgt = w.bottom - w.top;
    // Two lines through the lower half of the word, reaching out past it.
    bar(w.left - 30, w.right + 30, w.top + hgt * 0.56, 2.6);
    bar(w.left - 22, w.right + 22, w.top + hgt * 0.74, 2.6);
    // A heavier line beneath it, and a thin one under that.
    bar(w.left - 10, w.right + 10, w.bottom + 7.0, 3.4);
    bar(w.left + 8, w.right - 8, w.bottom + 12.5, 1.6);
}

void blank_print(cairo_t*) {}

}  // namespace art
