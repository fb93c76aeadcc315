// The pictures gauge-preview writes, built from a prepared gauge: a single
// frame, a sweep strip, a contact sheet, a panel, and the calibration report
// with its plot. Portable: everything here works on a GaugeModel.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/module/gauge_model.h"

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
// lowest value to its highest, frame 0 to frame count - 1.
std::vector<double> sweep_values(const GaugeModel& gauge, int frame, int count);

// No picture is made larger than this; what would be is split into pages
// or refused before anything is drawn.
inline constexpr int picture_side_limit = 16384;
inline constexpr long long picture_pixel_limit = 40'000'000;
std::string picture_limit_text();  // "16384 pixels a side, 40 million pixels in all"
// "" or why a picture of this size cannot be made.
std::string check_picture_size(long long width, long long height);

// Receives the pages of a sweep or sheet, 0-based, as they are drawn.
using PageSink = std::function<void(const Image& page, int index, int pages)>;

// The sweep: `count` frames in rows of up to `columns`, as many pages as the
// picture limit needs. With no sink, only checks that it can be made. A gauge
// without a needle gets one frame. "" or why it cannot be made.
std::string sweep_pages(const GaugeModel& gauge, int count, int columns, const Style& style, const PageSink* sink);

// The contact sheet: one cell per calibration row (each needle at its own
// row, the last row for shorter tables, its row's point marked with a cyan
// cross), then NaN, the lower bounds and the upper bounds. Pages and checks
// as sweep_pages.
std::string sheet_pages(const GaugeModel& gauge, const Style& style, const PageSink* sink);

// Per needle: the token it reads, the bounds its callback applies (found by
// calling it) and its calibration rows.
std::string tokens_text(const GaugeModel& gauge);

// The calibration report of every needle, as text.
std::string report_text(const GaugeModel& gauge);
// The same as a plot: for each needle, its direction against the value.
Image report_plot(const GaugeModel& gauge);

// Signed turn that a needle sweeps between two source values as its callback
// and table place them (positive clockwise).
double swept(const NeedleModel& needle, double from, double to);

std::string format_value(double v);

}  // namespace preview
