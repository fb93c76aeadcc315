// The pictures gauge-preview writes, built from a prepared gauge: a single
// frame, a sweep strip, a contact sheet, a panel, and the calibration report
// with its plot. Portable: everything here works on a GaugeModel.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/gauge_model.h"

namespace preview {

struct Style {
    double scale = 1.0;
    Rgb8 background{48, 48, 56};
    Rgb8 outline{160, 0, 0};
    Rgb8 ink{235, 235, 235};
    Rgb8 mark{0, 255, 255};  // calibration points on contact sheets
};

using Values = std::map<uint32_t, double>;

// One frame: the gauge with its needles at these directions, scaled, over
// the background, its rectangle outlined.
Image frame_picture(const GaugeModel& gauge, FrameRenderer& renderer, const std::vector<double>& directions,
                    const Style& style);

// The source values of a sweep frame: every needle runs from its table's
// first value to its last, frame 0 to frame count - 1.
std::vector<double> sweep_values(const GaugeModel& gauge, int frame, int count);

// A strip of `count` frames of the sweep, in rows of up to `columns`.
Image sweep_strip(const GaugeModel& gauge, int count, int columns, const Style& style);

// One cell per calibration row (each needle at its own row, the last row for
// shorter tables, its row's point marked with a cross), then NaN, the lower
// bounds and the upper bounds.
Image contact_sheet(const GaugeModel& gauge, const Style& style);

// The calibration report of every needle, as text.
std::string report_text(const GaugeModel& gauge);
// The same as a plot: for each needle, its direction against the value.
Image report_plot(const GaugeModel& gauge);

// Signed turn that a needle sweeps between two source values as its callback
// and table place them (positive clockwise).
double swept(const NeedleModel& needle, double from, double to);

struct PanelEntry {
    std::string gauge;
    int x, y, width, height;
};
// Reads a layout: one "GAUGE X Y WIDTH HEIGHT" per line, '#' starts a
// comment. "" or the first bad line.
std::string parse_panel(const std::string& text, std::vector<PanelEntry>& out);
// The gauges drawn into their boxes (each scaled to fit, centred).
Image panel_picture(const std::vector<PanelEntry>& entries, const std::map<std::string, const GaugeModel*>& gauges,
                    const Values& values, const Style& style);

std::string format_value(double v);

}  // namespace preview
