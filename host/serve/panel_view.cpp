/*
 * Composes the panel picture and repaints as little of it as a change allows. The constructor
 * places and draws each gauge, then resize allocates the picture and paints it whole through
 * recompose. Later, set and move first bring a gauge's stored frame and cover rectangle up to date
 * and only then hand recompose the rectangle to rebuild, since it paints from that stored state.
 * Both return the changed rectangle clipped to the picture.
 */
#include "host/serve/panel_view.h"

#include <algorithm>
#include <cmath>

namespace preview::serve {

PanelView::PanelView(const std::vector<std::pair<const GaugeModel*, Box>>& gauges, Rgb8 background, std::optional<int> width,
                     std::optional<int> height, std::vector<OtherGauge> others, Rgb8 ink)
    : background_(background), ink_(ink), width_(width), height_(height), others_(std::move(others)) {
    // Models are kept by pointer, so the caller's GaugeModel objects must outlive this view.
    for (const auto& [m, box] : gauges) {
        PlacedGauge g;
        g.model = m;
        g.box = box;
        g.renderer = std::make_unique<FrameRenderer>(*m);
        gauges_.push_back(std::move(g));
    }
    for (PlacedGauge& g : gauges_) {
        place(g);
        draw(g);
    }
    resize();
}

// The smaller ratio keeps the gauge's proportions and half of the spare room goes on each side: a
// 100 by 100 gauge in a 200 by 100 box at x 10 gets scale min(2, 1) = 1 and zero_x 10 + (200 -
// 100) / 2 = 60. The model's rect must not be empty, since its width and height divide.
void PanelView::place(PlacedGauge& g) {
    const Rect r = g.model->rect;
    g.scale = std::min(double(g.box.width) / r.width(), double(g.box.height) / r.height());
    g.zero_x = g.box.x + int(std::lround((g.box.width - r.width() * g.scale) / 2));
    g.zero_y = g.box.y + int(std::lround((g.box.height - r.height() * g.scale) / 2));
}

void PanelView::draw(PlacedGauge& g) {
    g.directions = directions_for(*g.model, [&](uint32_t t) {
        auto it = values_.find(t);
        return it == values_.end() ? 0.0 : it->second;
    });
    g.scaled = resample(g.renderer->frame(g.directions), g.scale);
    g.covers = Rect{g.zero_x + g.scaled.origin_x, g.zero_y + g.scaled.origin_y, g.zero_x + g.scaled.origin_x + g.scaled.width,
                    g.zero_y + g.scaled.origin_y + g.scaled.height};
}

void PanelView::resize() {
    // Starting from 1 keeps the picture from being empty when there are no boxes. A window size
    // that was given overrides the reach, and whatever lies beyond it is clipped in recompose.
    int w = 1, h = 1;
    for (const PlacedGauge& g : gauges_) w = std::max(w, g.box.x + g.box.width), h = std::max(h, g.box.y + g.box.height);
    for (const OtherGauge& o : others_) w = std::max(w, o.box.x + o.box.width), h = std::max(h, o.box.y + o.box.height);
    w = width_.value_or(w), h = height_.value_or(h);
    image_ = Image(w, h, background_);
    recompose(Rect{0, 0, w, h});
}

void PanelView::composite_gauge(Image& into, const PlacedGauge& g, const Rect& r) const {
    const Rect c = intersect(r, g.covers);
    for (int y = c.y0; y < c.y1; ++y) {
        const Px* p = &g.scaled.at(c.x0 - g.covers.x0, y - g.covers.y0);
        Rgb8* o = &into.at(c.x0, y);
        for (int x = c.x0; x < c.x1; ++x, ++p, ++o) {
            if (!p->a) continue;
            const int k = 255 - p->a;
            // Layer colours count as already multiplied by their alpha, so only the pixel below is
            // weighted, with 127 added to round: alpha 128 and red 100 over red 200 give 100 +
            // (200 * 127 + 127) / 255 = 200.
            o->r = uint8_t(std::min(255, p->r + (o->r * k + 127) / 255));
            o->g = uint8_t(std::min(255, p->g + (o->g * k + 127) / 255));
            o->b = uint8_t(std::min(255, p->b + (o->b * k + 127) / 255));
        }
    }
}

// As the panel picture draws another module's gauge.
void PanelView::draw_other(Image& into, const OtherGauge& o) const {
    const Box& b = o.box;
    fill_rect(into, b.x, b.y, b.x + b.width, b.y + b.height, Rgb8{64, 64, 72});
    outline_rect(into, b.x + 1, b.y + 1, b.x + b.width - 1, b.y + b.height - 1, Rgb8{90, 90, 100});
    text(into, b.x + 4, b.y + 4, o.label, ink_);
}

// What a placeholder draws on: its box and its label, which may run past it.
Rect PanelView::other_reach(const OtherGauge& o) const {
    const Box& b = o.box;
    return unite(Rect{b.x, b.y, b.x + b.width, b.y + b.height}, Rect{b.x + 4, b.y + 4, b.x + 12 + text_width(o.label), b.y + 20});
}

// Background, then every gauge in order, inside `r` only: the same pixels
// as drawing each gauge over the whole picture.
void PanelView::recompose(const Rect& rect) {
    const Rect r = intersect(rect, Rect{0, 0, image_.width, image_.height});
    if (r.empty()) return;
    bool others = false;
    for (const OtherGauge& o : others_) others = others || !intersect(r, other_reach(o)).empty();
    // A placeholder draws past `r`: draw into a copy and keep only `r`.
    if (others && (scratch_.width != image_.width || scratch_.height != image_.height)) scratch_ = image_;
    // The copy's pixels outside `r` may be stale, which does no harm because only `r` is copied
    // back.
    Image& into = others ? scratch_ : image_;
    fill_rect(into, r.x0, r.y0, r.x1, r.y1, background_);
    size_t next = 0;
    for (size_t i = 0; i <= gauges_.size(); ++i) {
        // The outer loop runs one past the last gauge so that placeholders after all of them are
        // drawn too: with two gauges, before = 0 goes under both, 1 between them and 2 on top.
        // others_ must be in ascending order of `before`, since one not yet due holds back those
        // behind it.
        for (; next < others_.size() && others_[next].before <= i; ++next)
            if (!intersect(r, other_reach(others_[next])).empty()) draw_other(into, others_[next]);
        if (i < gauges_.size()) composite_gauge(into, gauges_[i], r);
    }
    if (others)
        for (int y = r.y0; y < r.y1; ++y) std::copy(&scratch_.at(r.x0, y), &scratch_.at(r.x0, y) + r.width(), &image_.at(r.x0, y));
}

Rect PanelView::set(const std::vector<std::pair<uint32_t, double>>& values) {
    // All values are stored before a gauge is looked at, so a gauge that reads several of them is
    // redrawn once. For a token given twice the last value holds.
    for (const auto& [t, v] : values) values_[t] = v;
    Rect changed;
    for (PlacedGauge& g : gauges_) {
        bool reads = false;
        for (const NeedleModel& n : g.model->needles)
            for (const auto& [t, v] : values) reads = reads || n.token == t;
        if (!reads) continue;
        const std::vector<double> before = g.directions;
        g.directions = directions_for(*g.model, [&](uint32_t t) {
            auto it = values_.find(t);
            return it == values_.end() ? 0.0 : it->second;
        });
        // Only the pixels of needles that turned change: their reach before
        // and after, in gauge pixels, widened by the resampling filter's
        // reach; only those are resampled and placed on the panel.
        Rect turned;
        for (size_t i = 0; i < g.model->needles.size() && i < before.size(); ++i) {
            const NeedleModel& n = g.model->needles[i];
            if (!n.sprite || before[i] == g.directions[i]) continue;
            turned = unite(turned, needle_bounds(*n.sprite, n.pivot_x, n.pivot_y, n.offset_x, n.offset_y, before[i]));
            turned = unite(turned, needle_bounds(*n.sprite, n.pivot_x, n.pivot_y, n.offset_x, n.offset_y, g.directions[i]));
        }
        if (turned.empty()) continue;
        const Layer& frame = g.renderer->frame(g.directions);
        // At scale 0.5 the margin is 2 + 1 = 3 scaled pixels, at scale 2 it is 1 + 1 = 2. The
        // floor and ceil below round outward for the same reason, to miss no touched pixel.
        const int m = int(std::ceil(std::max(1.0, 1.0 / g.scale))) + 1;
        const Rect scaled{int(std::floor(turned.x0 * g.scale)) - m, int(std::floor(turned.y0 * g.scale)) - m,
                          int(std::ceil(turned.x1 * g.scale)) + m, int(std::ceil(turned.y1 * g.scale)) + m};
        resample_into(frame, g.scale, g.scaled, scaled);
        const Rect on_panel{g.zero_x + scaled.x0, g.zero_y + scaled.y0, g.zero_x + scaled.x1, g.zero_y + scaled.y1};
        changed = unite(changed, intersect(on_panel, g.covers));
    }
    recompose(changed);
    return intersect(changed, Rect{0, 0, image_.width, image_.height});
}

Rect PanelView::move(size_t i, const Box& box) {
    PlacedGauge& g = gauges_.at(i);
    if (g.box == box) return {};
    // Kept before it is overwritten, because the spot the gauge leaves must be repainted as well.
    const Rect old = g.covers;
    const bool resized = box.width != g.box.width || box.height != g.box.height;
    g.box = box;
    place(g);
    if (resized) {
        draw(g);
    } else {
        // With the size unchanged the scale is too, so the scaled frame is reused and only its
        // cover rectangle shifts.
        g.covers = Rect{g.zero_x + g.scaled.origin_x, g.zero_y + g.scaled.origin_y, g.zero_x + g.scaled.origin_x + g.scaled.width,
                        g.zero_y + g.scaled.origin_y + g.scaled.height};
    }
    int w = 1, h = 1;
    for (const PlacedGauge& p : gauges_) w = std::max(w, p.box.x + p.box.width), h = std::max(h, p.box.y + p.box.height);
    for (const OtherGauge& o : others_) w = std::max(w, o.box.x + o.box.width), h = std::max(h, o.box.y + o.box.height);
    w = width_.value_or(w), h = height_.value_or(h);
    // Without a fixed window size, moving the farthest box can grow or shrink the picture. resize
    // then makes a new image and paints all of it, so the partial repaint below is skipped.
    if (w != image_.width || h != image_.height) {
        resize();
        return Rect{0, 0, w, h};
    }
    const Rect changed = unite(old, g.covers);
    recompose(changed);
    return intersect(changed, Rect{0, 0, image_.width, image_.height});
}

}  // namespace preview::serve
