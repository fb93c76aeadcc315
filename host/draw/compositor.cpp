#include "host/draw/compositor.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace preview {

namespace {

int scaled(int v, double s) { return int(std::lround(v * s)); }

// Joins rectangles that overlap until none do.
void join_overlapping(std::vector<Rect>& rects) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i)
            for (size_t j = i + 1; j < rects.size() && !joined; ++j)
                if (!intersect(rects[i], rects[j]).empty()) {
                    rects[i] = unite(rects[i], rects[j]);
                    rects.erase(rects.begin() + long(j));
                    joined = true;
                }
    }
}

}  // namespace

Compositor::Compositor(std::vector<Placement> gauges, const Style& style, std::optional<int> width, std::optional<int> height,
                       const Bitmap* background)
    : style_(style) {
    if (width) fixed_width_ = std::max(1, scaled(*width, style.scale));
    if (height) fixed_height_ = std::max(1, scaled(*height, style.scale));
    if (background && background->width > 0 && background->height > 0) background_ = *background;
    for (Placement& p : gauges) {
        PlacedGauge g;
        g.model = p.model;
        g.label = std::move(p.label);
        g.box = p.box;
        g.line = p.line;
        place(g);
        gauges_.push_back(std::move(g));
    }
    measure();
}

void Compositor::place(PlacedGauge& g) const {
    const double s = style_.scale;
    g.pixels = Box{scaled(g.box.x, s), scaled(g.box.y, s), std::max(1, scaled(g.box.width, s)), std::max(1, scaled(g.box.height, s))};
    if (!g.model) return;
    const Rect r = g.model->rect;
    g.scale = std::min(double(g.pixels.width) / r.width(), double(g.pixels.height) / r.height());
    g.zero_x = g.pixels.x + int(std::lround((g.pixels.width - r.width() * g.scale) / 2));
    g.zero_y = g.pixels.y + int(std::lround((g.pixels.height - r.height() * g.scale) / 2));
    g.covers = Rect{g.zero_x + g.scaled.origin_x, g.zero_y + g.scaled.origin_y, g.zero_x + g.scaled.origin_x + g.scaled.width,
                    g.zero_y + g.scaled.origin_y + g.scaled.height};
}

Compositor::Frames& Compositor::frames_of(const GaugeModel* model) {
    Frames& f = frames_[model];
    if (!f.renderer) {
        f.renderer = std::make_unique<FrameRenderer>(*model);
        f.directions = directions_for(*model, [&](uint32_t t) {
            auto it = values_.find(t);
            return it == values_.end() ? 0.0 : it->second;
        });
        f.frame = &f.renderer->frame(f.directions);
    }
    return f;
}

void Compositor::draw(PlacedGauge& g) {
    if (!g.model) return;
    const Frames& f = frames_of(g.model);
    g.directions = f.directions;
    g.scaled = resample(*f.frame, g.scale);
    place(g);
}

void Compositor::measure() {
    int w = 1, h = 1;
    for (const PlacedGauge& g : gauges_) w = std::max(w, g.pixels.x + g.pixels.width), h = std::max(h, g.pixels.y + g.pixels.height);
    if (background_) {
        w = std::max(1, scaled(background_->width, style_.scale));
        h = std::max(1, scaled(background_->height, style_.scale));
    }
    width_ = fixed_width_.value_or(w), height_ = fixed_height_.value_or(h);
}

// The background colour, and over it the window's bitmap stretched to the
// window, its pure black the surround that stays undrawn.
void Compositor::resize() {
    backdrop_ = Image(width_, height_, style_.background);
    if (background_) {
        const Bitmap& b = *background_;
        for (int y = 0; y < height_; ++y) {
            const int sy = std::min(b.height - 1, int((y + 0.5) * b.height / height_));
            for (int x = 0; x < width_; ++x) {
                const Rgb8& p = b.at(std::min(b.width - 1, int((x + 0.5) * b.width / width_)), sy);
                if (!(p == surround)) backdrop_.at(x, y) = p;
            }
        }
    }
    image_ = backdrop_;
    recompose(Rect{0, 0, width_, height_});
}

void Compositor::ensure_drawn() {
    if (drawn_) return;
    drawn_ = true;
    for (PlacedGauge& g : gauges_) draw(g);
    resize();
}

const Image& Compositor::image() {
    ensure_drawn();
    return image_;
}

void Compositor::composite_gauge(Image& into, const PlacedGauge& g, const Rect& r) const {
    composite(into, g.scaled, g.covers.x0, g.covers.y0, intersect(r, g.covers));
}

// A placeholder's label as it fits inside its box: MODULE!GAUGE, else the
// gauge's name, else as much of it as fits, with "...". A label running past
// the box lay over the gauges beside it and past the window's edge.
std::string placeholder_label(const std::string& label, const Box& b) {
    const int room = b.width - 8;
    if (text_width(label) <= room) return label;
    const std::string gauge = label.substr(label.find('!') + 1);
    return fit_text(gauge, room);
}

// Another module's gauge: a labelled box where it would be.
void Compositor::draw_placeholder(Image& into, const PlacedGauge& g) const {
    const Box& b = g.pixels;
    fill_rect(into, b.x, b.y, b.x + b.width, b.y + b.height, Rgb8{64, 64, 72});
    outline_rect(into, b.x + 1, b.y + 1, b.x + b.width - 1, b.y + b.height - 1, Rgb8{90, 90, 100});
    // A box too low for a line of text shows none.
    if (b.height >= 12) text(into, b.x + 4, b.y + 4, placeholder_label(g.label, b), style_.ink);
}

// What a gauge draws on: a placeholder's box (its label stays inside it).
Rect Compositor::reach(const PlacedGauge& g) const {
    if (g.model) return g.covers;
    const Box& b = g.pixels;
    return Rect{b.x, b.y, b.x + b.width, b.y + b.height};
}

// The backdrop, then every gauge in order, inside `r` only: the same pixels
// as drawing each gauge over the whole picture.
void Compositor::recompose(const Rect& rect) {
    const Rect r = intersect(rect, Rect{0, 0, image_.width, image_.height});
    if (r.empty()) return;
    bool placeholders = false;
    for (const PlacedGauge& g : gauges_) placeholders = placeholders || (!g.model && !intersect(r, reach(g)).empty());
    // A placeholder draws past `r`: draw into a copy and keep only `r`.
    if (placeholders && (scratch_.width != image_.width || scratch_.height != image_.height)) scratch_ = image_;
    Image& into = placeholders ? scratch_ : image_;
    for (int y = r.y0; y < r.y1; ++y) std::copy(&backdrop_.at(r.x0, y), &backdrop_.at(r.x0, y) + r.width(), &into.at(r.x0, y));
    for (const PlacedGauge& g : gauges_) {
        if (g.model) composite_gauge(into, g, r);
        else if (!intersect(r, reach(g)).empty()) draw_placeholder(into, g);
    }
    if (placeholders)
        for (int y = r.y0; y < r.y1; ++y) std::copy(&scratch_.at(r.x0, y), &scratch_.at(r.x0, y) + r.width(), &image_.at(r.x0, y));
}

Rect Compositor::set(const std::vector<std::pair<uint32_t, double>>& values) {
    ensure_drawn();
    for (const auto& [t, v] : values) values_[t] = v;
    // Each gauge that reads a value set is drawn again once, if a needle
    // turned; then, in every place it has, only the pixels of its needles'
    // places before and after, widened by the resampling filter's reach,
    // are resampled and placed on the picture, each on its own.
    std::map<const GaugeModel*, std::vector<Rect>> turned;
    for (auto& [model, f] : frames_) {
        bool reads = false;
        for (const NeedleModel& n : model->needles)
            for (const auto& [t, v] : values) reads = reads || n.token == t;
        if (!reads) continue;
        const std::vector<double> before = f.directions;
        f.directions = directions_for(*model, [&](uint32_t t) {
            auto it = values_.find(t);
            return it == values_.end() ? 0.0 : it->second;
        });
        bool any = false;
        for (size_t i = 0; i < model->needles.size() && i < before.size(); ++i)
            any = any || (model->needles[i].sprite && !(before[i] == f.directions[i]));
        if (!any) continue;
        f.frame = &f.renderer->frame(f.directions);
        turned[model] = f.renderer->changed();
    }
    std::vector<Rect> redo;
    for (PlacedGauge& g : gauges_) {
        if (!g.model) continue;
        const Frames& f = frames_.at(g.model);
        g.directions = f.directions;
        const auto it = turned.find(g.model);
        if (it == turned.end()) continue;
        const int m = int(std::ceil(std::max(1.0, 1.0 / g.scale))) + 1;
        // A needle's places before and after mostly overlap: each pixel resampled once.
        std::vector<Rect> places = it->second;
        join_overlapping(places);
        for (const Rect& c : places) {
            if (c.empty()) continue;
            const Rect s{int(std::floor(c.x0 * g.scale)) - m, int(std::floor(c.y0 * g.scale)) - m,
                         int(std::ceil(c.x1 * g.scale)) + m, int(std::ceil(c.y1 * g.scale)) + m};
            resample_into(*f.frame, g.scale, g.scaled, s);
            const Rect on_picture = intersect(Rect{g.zero_x + s.x0, g.zero_y + s.y0, g.zero_x + s.x1, g.zero_y + s.y1}, g.covers);
            if (!on_picture.empty()) redo.push_back(on_picture);
        }
    }
    // Overlapping rectangles joined, so no pixel is composed twice.
    join_overlapping(redo);
    Rect changed;
    changes_.clear();
    for (const Rect& r : redo) {
        recompose(r);
        changed = unite(changed, r);
        changes_.push_back(intersect(r, Rect{0, 0, image_.width, image_.height}));
    }
    return intersect(changed, Rect{0, 0, image_.width, image_.height});
}

const Image& Compositor::frame(const std::function<double(uint32_t)>& value_of) {
    std::set<uint32_t> tokens;
    for (const PlacedGauge& g : gauges_)
        if (g.model)
            for (const NeedleModel& n : g.model->needles) tokens.insert(n.token);
    std::vector<std::pair<uint32_t, double>> v;
    for (uint32_t t : tokens) v.push_back({t, value_of(t)});
    set(v);
    return image_;
}

Rect Compositor::move(size_t i, const Box& box) {
    ensure_drawn();
    PlacedGauge& g = gauges_.at(i);
    if (g.box == box) return {};
    const Rect old = reach(g);
    const bool resized = box.width != g.box.width || box.height != g.box.height;
    g.box = box;
    place(g);
    if (resized) draw(g);
    const int w = width_, h = height_;
    measure();
    if (w != width_ || h != height_) {
        resize();
        return Rect{0, 0, width_, height_};
    }
    const Rect changed = unite(old, reach(g));
    recompose(changed);
    return intersect(changed, Rect{0, 0, image_.width, image_.height});
}

std::vector<Placement> window_placements(const PanelFile& f, size_t w,
                                         const std::function<const GaugeModel*(const std::string&)>& model) {
    std::vector<Placement> out;
    for (size_t i : f.windows.at(w).gauges) {
        const GaugeLine& g = f.gauges[i];
        if (!g.placed) continue;
        out.push_back(Placement{g.ours ? model(g.gauge) : nullptr, g.label(), g.box, i});
    }
    return out;
}

}  // namespace preview
