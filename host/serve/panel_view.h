// The live panel that gauge-preview serve shows: every gauge in its box,
// drawn as the panel picture draws it (each gauge's frame scaled to fit its
// box, centred, composited in order over the background), kept as one RGB
// picture that changes only where a value or a move changed it.
//
// Each change returns the rectangle of the picture that it changed, so the
// server sends only those pixels.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/pictures.h"
#include "host/serve/panel_file.h"

namespace preview::serve {

struct PlacedGauge {
    const GaugeModel* model = nullptr;
    Box box;
    double scale = 1;
    int zero_x = 0, zero_y = 0;  // panel pixel of the scaled gauge's point (0, 0)
    std::unique_ptr<FrameRenderer> renderer;
    Layer scaled;           // the current frame at `scale`
    std::vector<double> directions;
    Rect covers;            // panel pixels the scaled frame covers
};

class PanelView {
public:
    // `width` and `height`: the window's size when its file gives one;
    // otherwise the picture reaches to the farthest box.
    // `others`: other modules' gauges, drawn as labelled boxes in their
    // place among ours.
    PanelView(const std::vector<std::pair<const GaugeModel*, Box>>& gauges, Rgb8 background,
              std::optional<int> width = {}, std::optional<int> height = {}, std::vector<OtherGauge> others = {},
              Rgb8 ink = Style{}.ink);

    int width() const { return image_.width; }
    int height() const { return image_.height; }
    const Image& image() const { return image_; }
    const std::vector<PlacedGauge>& gauges() const { return gauges_; }
    const Values& values() const { return values_; }

    // Sets variables (token, value) and redraws the gauges whose needles
    // read them. Returns the rectangle that changed (empty if none).
    Rect set(const std::vector<std::pair<uint32_t, double>>& values);
    // Puts gauge `i` in `box`. Returns the rectangle that changed; the whole
    // picture when its size changed.
    Rect move(size_t i, const Box& box);

private:
    void place(PlacedGauge& g);
    void draw(PlacedGauge& g);
    void recompose(const Rect& r);
    void composite_gauge(Image& into, const PlacedGauge& g, const Rect& r) const;
    void draw_other(Image& into, const OtherGauge& o) const;
    Rect other_reach(const OtherGauge& o) const;
    void resize();

    std::vector<PlacedGauge> gauges_;
    Values values_;
    Rgb8 background_, ink_;
    std::optional<int> width_, height_;
    std::vector<OtherGauge> others_;
    Image scratch_;  // where a placeholder's label is drawn whole before the part that changed is kept
    Image image_;
};

}  // namespace preview::serve
