// Placeholder until the face is drawn: a plain disc of the face's size.
#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "gauges/geometry.h"

namespace art {

Image rpm_face() {
    const geometry::Face& f = geometry::rpm_face;
    Canvas c(f.width, f.height);
    cairo_set_source_rgb(c.cr, 0.3, 0.3, 0.3);
    cairo_arc(c.cr, f.width / 2.0, f.height / 2.0, f.width / 2.0 - 4, 0, 6.2832);
    cairo_fill(c.cr);
    return c.image();
}

}  // namespace art
