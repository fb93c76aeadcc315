/*
 * Turns source values into needle directions and draws them over a fixed background. prepare()
 * must run first: it fills the directions that needle_direction() reads and the extent from which
 * FrameRenderer sizes its layers. Directions then go from directions_for() to frame(), matched to
 * needles by index.
 */
#include "host/module/gauge_model.h"

#include <cmath>
#include <limits>

namespace preview {

void prepare(GaugeModel& g) {
    const Sprite* face = g.face.get();
    g.rect = Rect{0, 0, face ? g.face_x - g.face_ox + face->width : 0, face ? g.face_y - g.face_oy + face->height : 0};
    g.extent = g.rect;
    for (NeedleModel& n : g.needles) {
        n.directions = row_directions(n.pivot_x, n.pivot_y, n.rows);
        if (n.keep_directions) n.keep_directions(n.directions);
        const double inf = std::numeric_limits<double>::infinity();
        n.lower = n.callback(-inf);
        n.upper = n.callback(inf);
        if (!n.sprite) continue;
        // The needle's reach: sweep its reachable values finely.
        double lo = n.lower, hi = n.upper;
        // Infinite, NaN or reversed bounds cannot be swept, so the range of the row values stands
        // in, or 0 without rows.
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi)) {
            lo = hi = n.rows.empty() ? 0.0 : n.rows[0].value;
            for (const CalibrationRow& r : n.rows) lo = std::min(lo, r.value), hi = std::max(hi, r.value);
        }
        const int steps = 720;
        for (int i = 0; i <= steps; ++i) {
            const double v = lo + (hi - lo) * i / steps;
            const double d = direction_for(n.directions, n.rows, v);
            g.extent = unite(g.extent, needle_bounds(*n.sprite, n.pivot_x, n.pivot_y, n.offset_x, n.offset_y, d));
        }
        // The sweep's 721 samples can step over a row's exact value, so the row directions are
        // added separately.
        for (double d : n.directions)
            g.extent = unite(g.extent, needle_bounds(*n.sprite, n.pivot_x, n.pivot_y, n.offset_x, n.offset_y, d));
    }
}

double needle_direction(const NeedleModel& n, double source_value) {
    return direction_for(n.directions, n.rows, n.callback(source_value));
}

// Keeps a reference to the gauge, which must outlive the renderer.
FrameRenderer::FrameRenderer(const GaugeModel& g, bool with_face) : gauge_(g) {
    const Rect e = g.extent;
    background_ = Layer(e.width(), e.height(), e.x0, e.y0);
    if (with_face && g.face) draw_face(background_, *g.face, g.face_x, g.face_y, g.face_ox, g.face_oy);
    current_ = background_;
}

const Layer& FrameRenderer::frame(const std::vector<double>& dirs) {
    // Restoring comes before drawing, while dirty_ still lists the previous frame's rectangles.
    for (const Rect& r : dirty_) copy_rect(current_, background_, r);
    changed_ = dirty_;
    dirty_.clear();
    for (size_t i = 0; i < gauge_.needles.size() && i < dirs.size(); ++i) {
        const NeedleModel& n = gauge_.needles[i];
        if (!n.sprite) continue;
        dirty_.push_back(draw_needle(current_, *n.sprite, n.pivot_x, n.pivot_y, n.offset_x, n.offset_y, dirs[i]));
    }
    changed_.insert(changed_.end(), dirty_.begin(), dirty_.end());
    return current_;
}

std::vector<double> directions_for(const GaugeModel& g, const std::function<double(uint32_t)>& value_of) {
    std::vector<double> out;
    // A needle without a sprite still gets an entry, so the indexes match those in frame().
    for (const NeedleModel& n : g.needles) out.push_back(needle_direction(n, value_of(n.token)));
    return out;
}

}  // namespace preview
