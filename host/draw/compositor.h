// The one compositor of a panel window: the picture a panel run writes, the
// frames of a video and the live panel of gauge-preview serve are all drawn
// here. Over the background colour (and the window's background bitmap,
// stretched over the window, its pure black left undrawn as the host leaves
// it), every gauge in file order: ours scaled to fit its box and centred,
// another module's as a labelled placeholder box.
//
// The picture is kept and changes only where a value or a move changed it;
// each change returns the rectangle it changed, so the live panel sends
// only those pixels and a video frame costs what its needles moved.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/panel_file.h"
#include "host/draw/pictures.h"

namespace preview {

// A gauge to draw: ours (with its model) or another module's (model null).
struct Placement {
    const GaugeModel* model = nullptr;
    std::string label;  // what a placeholder shows: "Clock!Clock"
    Box box;            // in the panel's units
    size_t line = 0;    // the gauge line it comes from (in PanelFile::gauges), if any
};

// A placement as drawn, in picture pixels.
struct PlacedGauge {
    const GaugeModel* model = nullptr;
    std::string label;
    Box box;     // as placed, in the panel's units
    size_t line = 0;
    Box pixels;  // the box at the picture's scale
    double scale = 1;            // gauge pixels to picture pixels
    int zero_x = 0, zero_y = 0;  // picture pixel of the scaled gauge's point (0, 0)
    Layer scaled;  // the current frame at `scale`
    std::vector<double> directions;
    Rect covers;  // picture pixels it draws on
};

class Compositor {
public:
    // `width` and `height`: the window's size when its file gives one; else
    // the background bitmap's, else as far as the farthest box reaches.
    // Nothing is drawn until the picture is first asked for.
    Compositor(std::vector<Placement> gauges, const Style& style, std::optional<int> width = {}, std::optional<int> height = {},
               const Bitmap* background = nullptr);

    int width() const { return width_; }
    int height() const { return height_; }
    const Image& image();
    const std::vector<PlacedGauge>& gauges() const { return gauges_; }
    const Values& values() const { return values_; }

    // Sets variables (token, value) and redraws the needles that read them.
    // Returns the rectangle that changed (empty if none).
    Rect set(const std::vector<std::pair<uint32_t, double>>& values);
    // The rectangles the last set() changed, apart (within the one it returned).
    const std::vector<Rect>& changes() const { return changes_; }
    // Every token the gauges read, from `value_of`: a frame of a picture or video.
    const Image& frame(const std::function<double(uint32_t token)>& value_of);
    // Puts gauge `i` (ours or a placeholder) in `box`. Returns the rectangle
    // that changed; the whole picture when its size changed.
    Rect move(size_t i, const Box& box);

private:
    void ensure_drawn();
    void place(PlacedGauge& g) const;
    void draw(PlacedGauge& g);
    Rect reach(const PlacedGauge& g) const;
    void recompose(const Rect& r);
    void composite_gauge(Image& into, const PlacedGauge& g, const Rect& r) const;
    void draw_placeholder(Image& into, const PlacedGauge& g) const;
    void measure();
    void resize();

    // One renderer for each gauge of ours, however many times it is placed:
    // its needles stand the same in every place.
    struct Frames {
        std::unique_ptr<FrameRenderer> renderer;
        std::vector<double> directions;
        const Layer* frame = nullptr;  // the renderer's current frame
    };
    Frames& frames_of(const GaugeModel* model);

    std::vector<PlacedGauge> gauges_;
    std::map<const GaugeModel*, Frames> frames_;
    Values values_;
    Style style_;
    std::optional<int> fixed_width_, fixed_height_;  // in picture pixels
    std::optional<Bitmap> background_;
    Image backdrop_;  // the background colour and bitmap, the picture's size
    int width_ = 1, height_ = 1;
    bool drawn_ = false;
    Image scratch_;  // where a placeholder's label is drawn whole before the part that changed is kept
    Image image_;
    std::vector<Rect> changes_;
};

// Window `w`'s gauges to draw, in file order: each placed line, ours with
// the model `model` gives for its gauge name.
std::vector<Placement> window_placements(const PanelFile& file, size_t w,
                                         const std::function<const GaugeModel*(const std::string&)>& model);

}  // namespace preview
