// Placeholder until the face is drawn: a plain disc of the face's size.
#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "gauges/geometry.h"

namespace art {

Image as_face() {
    const geometry::Face& f = geometry::as_face;
    Canvas c(f.width, f.height);
    cairo_set_source_rgb(c.cr, 0.3, 0.3, 0.3);
    cairo_arc(c.cr, 148, 148, 146, 0, 6.2832);
    cairo_fill(c.cr);
    return c.image();
}

Image e1_face() {
    Image as = as_face();
    Image e1(geometry::e1_face.width, geometry::e1_face.height);
    for (int y = 0; y < as.height; ++y)
        for (int x = 0; x < as.width; ++x)
            if (!(x >= 87 && x <= 215 && y >= 316 && y <= 345)) e1.at(x, y) = as.at(x, y);
    return e1;
}

}  // namespace art
