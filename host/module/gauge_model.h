// A gauge as the renderer sees it: the face, the needles in chain order with
// their pivots, bitmaps and calibration tables, and a way to run each
// needle's value callback. The module host fills one in from the live
// records; tests may build one by hand.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/pixels/canvas.h"
#include "host/module/direction.h"

namespace preview {

// A face reading: a calibration row, or a mark printed on the face between
// them, with where it lies along the needle's travel and the token value
// that turns the needle to it (host/module/readings.h).
struct FaceReading {
    double number = 0;       // the figure printed there; NaN for a mark without one
    std::string words;       // the mark in words
    int row = -1;            // the calibration row it is, or -1 for a printed mark
    double travel = 0;       // degrees turned from the table's first row toward its last
    double direction = 0;    // the bearing from the pivot
    double token = 0;        // the token value there; NaN past the table's ends
    bool reachable = false;  // a value the callback lets through puts the needle there
};

struct NeedleModel {
    std::string label;          // "needle 1" ... in chain order
    uint32_t token = 0;
    uint32_t resource_id = 0;
    int pivot_x = 0, pivot_y = 0;    // `position`
    int offset_x = 0, offset_y = 0;  // `offset`
    std::vector<CalibrationRow> rows;  // stored order
    std::vector<double> directions;    // of each row, from the pivot
    std::shared_ptr<const Sprite> sprite;
    // Writes the value into `source.value` and returns what `value_cb` makes of it.
    std::function<double(double)> callback;
    // Called with each row's direction once the table has been read, so a
    // host can keep them (the rows' `degrees`).
    std::function<void(const std::vector<double>&)> keep_directions;
    double lower = 0, upper = 0;  // the callback's bounds, found by calling it
    // What the rows stand for on the face, when the gauge is one we know
    // (see host/module/readings.h): empty otherwise.
    std::string scale, unit;
    std::vector<double> row_numbers;      // NaN where the row's mark has no number
    std::vector<std::string> row_words;
    // The rows and the printed marks in the order of the needle's travel,
    // and what a log's column must measure to drive it ("temperature").
    std::vector<FaceReading> readings;
    std::string quantity;
};

struct GaugeModel {
    std::string name;
    int face_x = 0, face_y = 0;        // face `position`
    int face_ox = 0, face_oy = 0;      // face `offset`
    uint32_t face_resource_id = 0;
    std::shared_ptr<const Sprite> face;
    std::vector<NeedleModel> needles;
    Rect rect;    // the gauge's rectangle: from (0, 0) to the face's far corner
    Rect extent;  // the rectangle plus wherever a needle reaches
};

// Reads each needle's table (directions, kept through keep_directions),
// finds each callback's bounds (it is called with -inf and +inf), and works
// out the gauge's rectangle and the extent that its needles can reach.
void prepare(GaugeModel& gauge);

// Direction of needle `i` for a source value: the callback's result read
// through the table.
double needle_direction(const NeedleModel& needle, double source_value);

// Renders frames of one gauge. The face is drawn once into a background;
// each frame restores only what the previous frame's needles covered and
// draws the needles again, so a frame costs in proportion to the needles'
// pixels, not the canvas.
class FrameRenderer {
public:
    explicit FrameRenderer(const GaugeModel& gauge, bool draw_face = true);
    // Draws every needle at the given direction (one per needle, chain order).
    const Layer& frame(const std::vector<double>& directions);
    const Layer& background() const { return background_; }
    // Where the last frame differs from the one before: the needles it
    // restored and the needles it drew.
    const std::vector<Rect>& changed() const { return changed_; }

private:
    const GaugeModel& gauge_;
    Layer background_;
    Layer current_;
    std::vector<Rect> dirty_;
    std::vector<Rect> changed_;
};

// Directions of every needle for a set of source values by token; a token
// not in `values` reads 0.
std::vector<double> directions_for(const GaugeModel& gauge, const std::function<double(uint32_t token)>& value_of);

}  // namespace preview
