/*
 * Draws a prepared gauge in several arrangements and describes its calibration as text and as a
 * plot. For the strip and the contact sheet, source values become needle directions, a
 * FrameRenderer turns those into a layer, and the layer is scaled and put on an outlined picture;
 * the pictures are then set in a captioned grid. Panels skip the outline and draw scaled gauges
 * straight into their boxes. Lists of values and directions run parallel to the gauge's needles,
 * so a needle without calibration rows still needs its entry.
 */
#include "host/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "common/text.h"

namespace preview {

std::string format_value(double v) {
    // Handled apart because the C library's own spelling of NaN differs between platforms.
    if (std::isnan(v)) return "NaN";
    char buf[64];
    // Ten significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

namespace {

std::string fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Where gauge point (0, 0) lands in a picture made from `layer` resampled.
struct Placed {
    Image image;
    // These let a caller mark gauge coordinates on the finished picture, as contact_sheet does
    // with its crosses.
    int zero_x, zero_y;  // picture coordinates of gauge (0, 0) scaled
};

Placed place(const GaugeModel& g, const Layer& full, const Style& st) {
    // The layer can start left of or above gauge (0, 0) when a needle reaches out there. Its first
    // pixel goes to picture column 1, so with an origin of -5 gauge zero lands in column 6.
    const Layer scaled = resample(full, st.scale);
    // One pixel of margin for the outline.
    Placed p{Image(scaled.width + 2, scaled.height + 2, st.background), 1 - scaled.origin_x, 1 - scaled.origin_y};
    // Rounded down here and up below, so the outline encloses a rectangle whose scaled edges fall
    // inside a pixel: an edge at 50.5 counts as 51. outline_rect draws just outside these limits,
    // which is what the margin is for.
    const int rx0 = p.zero_x + int(std::floor(g.rect.x0 * st.scale)), ry0 = p.zero_y + int(std::floor(g.rect.y0 * st.scale));
    const int rx1 = p.zero_x + int(std::ceil(g.rect.x1 * st.scale)), ry1 = p.zero_y + int(std::ceil(g.rect.y1 * st.scale));
    // The outline goes under the picture so that it never hides a pixel of the gauge.
    outline_rect(p.image, rx0, ry0, rx1, ry1, st.outline);
    composite(p.image, scaled, 1, 1);
    return p;
}

}  // namespace

Image frame_picture(const GaugeModel& g, FrameRenderer& r, const std::vector<double>& dirs, const Style& st) {
    return place(g, r.frame(dirs), st).image;
}

std::vector<double> sweep_values(const GaugeModel& g, int frame, int count) {
    std::vector<double> v;
    // Dividing by count - 1 makes the last frame land exactly on the last value: with five frames,
    // frame 2 has t = 0.5, and a table from 10 to 50 gives 30. A single frame shows the first
    // value and avoids a division by zero.
    const double t = count > 1 ? double(frame) / (count - 1) : 0.0;
    for (const NeedleModel& n : g.needles) {
        // The 0 holds the needle's place, since the values are matched to needles by index.
        if (n.rows.empty()) {
            v.push_back(0);
            continue;
        }
        // The first and last rows, not the smallest and largest values, so a descending table
        // sweeps downwards.
        const double a = n.rows.front().value, b = n.rows.back().value;
        v.push_back(a + (b - a) * t);
    }
    return v;
}

namespace {

std::vector<double> directions_of(const GaugeModel& g, const std::vector<double>& values) {
    std::vector<double> d;
    // `values` must have an entry for each needle, as nothing checks its length.
    for (size_t i = 0; i < g.needles.size(); ++i) d.push_back(needle_direction(g.needles[i], values[i]));
    return d;
}

std::string values_label(const GaugeModel& g, const std::vector<double>& values) {
    std::string s;
    for (size_t i = 0; i < g.needles.size(); ++i) {
        if (!s.empty()) s += "  ";
        s += std::to_string(g.needles[i].token) + "=" + format_value(values[i]);
    }
    return s;
}

// Cells in a grid, each with a caption under it.
Image grid(const std::string& title, const std::vector<Image>& cells, const std::vector<std::vector<std::string>>& captions,
           int columns, const Style& st) {
    // Cells share one size, taken from the widest and tallest picture and the widest caption.
    // `captions` must have one entry per cell, even if that entry is empty.
    int cw = 0, ch = 0;
    size_t lines = 0;
    for (const Image& c : cells) cw = std::max(cw, c.width), ch = std::max(ch, c.height);
    for (const auto& c : captions) lines = std::max(lines, c.size());
    for (const auto& c : captions)
        for (const std::string& s : c) cw = std::max(cw, text_width(s) + 4);
    const int gap = 12, line_h = 11, title_h = title.empty() ? 0 : 24;
    // At least one column, so the divisions below hold for an empty list, and no more columns than
    // cells, so a short list leaves no blank space at the right.
    columns = std::max(1, std::min(columns, int(cells.size())));
    // Rounds up: 10 cells in 4 columns need (10 + 3) / 4 = 3 rows.
    const int rows = (int(cells.size()) + columns - 1) / columns;
    const int cell_h = ch + int(lines) * line_h + 6;
    Image out(gap + columns * (cw + gap), title_h + gap + rows * (cell_h + gap), Rgb8{28, 28, 32});
    if (!title.empty()) text(out, gap, 6, title, st.ink, 2);
    for (size_t i = 0; i < cells.size(); ++i) {
        // With cells 100 wide, column 1 starts at 12 + 1 * (100 + 12) = 124.
        const int x = gap + int(i % columns) * (cw + gap), y = title_h + gap + int(i / columns) * (cell_h + gap);
        blit(out, cells[i], x, y);
        // Captions start below the tallest picture, not below their own, so they line up across a
        // row.
        for (size_t l = 0; l < captions[i].size(); ++l) text(out, x + 2, y + ch + 4 + int(l) * line_h, captions[i][l], st.ink);
    }
    return out;
}

}  // namespace

Image sweep_strip(const GaugeModel& g, int count, int columns, const Style& st) {
    FrameRenderer r(g);
    std::vector<Image> cells;
    std::vector<std::vector<std::string>> caps;
    for (int f = 0; f < count; ++f) {
        // Frames count from 0 here and from 1 in the caption.
        const std::vector<double> v = sweep_values(g, f, count);
        cells.push_back(frame_picture(g, r, directions_of(g, v), st));
        caps.push_back({"frame " + std::to_string(f + 1), values_label(g, v)});
    }
    return grid(g.name + " sweep", cells, caps, columns, st);
}

Image contact_sheet(const GaugeModel& g, const Style& st) {
    FrameRenderer r(g);
    // Starts at 1, so a gauge whose needles have no rows still gets one row cell, drawn with
    // values of 0.
    size_t rows = 1;
    for (const NeedleModel& n : g.needles) rows = std::max(rows, n.rows.size());
    std::vector<Image> cells;
    std::vector<std::vector<std::string>> caps;
    // Row cells carry a small cyan cross on each needle's calibration point,
    // the mark that its needle must lie across.
    auto cell = [&](const std::string& what, const std::vector<double>& v, int row = -1) {
        // `v` holds one value per needle. A negative `row`, the default, means a cell that belongs
        // to no calibration row and gets no crosses.
        Placed p = place(g, r.frame(directions_of(g, v)), st);
        for (const NeedleModel& n : g.needles) {
            if (row < 0 || n.rows.empty()) continue;
            // A shorter table stays on its last row: with 3 rows, row index 5 becomes 2. The loop
            // that collects the row values clamps the same way, and the two must agree or a cross
            // would mark a row other than the one drawn.
            const CalibrationRow& c = n.rows[std::min<size_t>(size_t(row), n.rows.size() - 1)];
            // The half aims at the middle of the gauge pixel before scaling: x = 10 at scale 2
            // gives floor(21.0) = 21, not the pixel's left edge at 20.
            const int cx = p.zero_x + int(std::floor((c.x + 0.5) * st.scale)), cy = p.zero_y + int(std::floor((c.y + 0.5) * st.scale));
            // The far ends are exclusive, so each arm is 7 pixels long and 1 thick, centred on the
            // point. fill_rect clips whatever falls outside the picture.
            fill_rect(p.image, cx - 3, cy, cx + 4, cy + 1, st.mark);
            fill_rect(p.image, cx, cy - 3, cx + 1, cy + 4, st.mark);
        }
        cells.push_back(std::move(p.image));
        std::vector<std::string> c{what};
        for (size_t i = 0; i < g.needles.size(); ++i) {
            const NeedleModel& n = g.needles[i];
            // Reads as source value, what the callback makes of it, and the resulting direction in
            // degrees.
            c.push_back(n.label + " (" + std::to_string(n.token) + ") " + format_value(v[i]) + " -> " +
                        format_value(n.callback(v[i])) + " at " + fixed1(needle_direction(n, v[i])));
        }
        caps.push_back(c);
    };
    // Without needles the row, NaN and bound cells would all show the same bare face, so one cell
    // is enough.
    if (g.needles.empty()) {
        cell("face", {});
    } else {
        for (size_t k = 0; k < rows; ++k) {
            std::vector<double> v;
            for (const NeedleModel& n : g.needles) v.push_back(n.rows.empty() ? 0 : n.rows[std::min(k, n.rows.size() - 1)].value);
            cell("row " + std::to_string(k + 1), v, int(k));
        }
        cell("NaN", std::vector<double>(g.needles.size(), std::numeric_limits<double>::quiet_NaN()));
        std::vector<double> lo, hi;
        for (const NeedleModel& n : g.needles) lo.push_back(n.lower), hi.push_back(n.upper);
        cell("lower bound", lo);
        cell("upper bound", hi);
    }
    const int columns = g.extent.width() * st.scale > 600 ? 3 : 4;
    return grid(g.name + " contact sheet", cells, caps, columns, st);
}

double swept(const NeedleModel& n, double from, double to) {
    // Two bearings alone do not tell how far or which way round the needle went, so the path is
    // walked in small steps and their signed turns are added. An even sweep of 270 degrees takes
    // 0.135 degrees a step, and a needle that turns back subtracts from the total.
    const int steps = 2000;
    double total = 0, prev = needle_direction(n, from);
    for (int i = 1; i <= steps; ++i) {
        const double d = needle_direction(n, from + (to - from) * i / steps);
        total += turn(prev, d);
        prev = d;
    }
    return total;
}

namespace {

double table_sweep(const NeedleModel& n) {
    double s = 0;
    // Written as i + 1 < size because size() - 1 would wrap round for an empty table; none or one
    // row gives 0. This follows the table itself, whereas swept goes through the callback.
    for (size_t i = 0; i + 1 < n.directions.size(); ++i) s += turn(n.directions[i], n.directions[i + 1]);
    return s;
}

using common::hex;

std::string turn_words(double t) {
    // The sign moves into the word, and a turn of zero reads as clockwise.
    return fixed1(std::abs(t)) + " degrees " + (t >= 0 ? "clockwise" : "anticlockwise");
}

}  // namespace

std::string report_text(const GaugeModel& g) {
    std::ostringstream o;
    o << "gauge " << g.name << ": rectangle " << g.rect.width() << " x " << g.rect.height() << ", face bitmap "
      << hex(g.face_resource_id) << " at (" << g.face_x << ", " << g.face_y << "), " << g.needles.size() << " needle"
      << (g.needles.size() == 1 ? "" : "s");
    // Mentioned only when the needles change the extent. The far edges are exclusive, hence the -
    // 1: an extent from -5 to 120 prints as -5 to 119.
    if (!(g.extent.x0 == g.rect.x0 && g.extent.y0 == g.rect.y0 && g.extent.x1 == g.rect.x1 && g.extent.y1 == g.rect.y1))
        o << "; needles reach x " << g.extent.x0 << " to " << g.extent.x1 - 1 << ", y " << g.extent.y0 << " to "
          << g.extent.y1 - 1;
    o << "\n";
    for (const NeedleModel& n : g.needles) {
        o << "\n" << g.name << " " << n.label << ": token " << n.token << ", bitmap " << hex(n.resource_id) << ", pivot ("
          << n.pivot_x << ", " << n.pivot_y << "), offset (" << n.offset_x << ", " << n.offset_y
          << "), callback bounds " << format_value(n.lower) << " to " << format_value(n.upper) << "\n";
        char line[160];
        // The widths match those of the row lines below, so change them together to keep the
        // columns aligned.
        std::snprintf(line, sizeof line, "  %-4s %14s %14s %9s\n", "row", "value", "point", "bearing");
        o << line;
        std::vector<size_t> unreachable;
        for (size_t i = 0; i < n.rows.size(); ++i) {
            const CalibrationRow& r = n.rows[i];
            // Both bounds count as reachable.
            const bool reach = r.value >= n.lower && r.value <= n.upper;
            // Stored as printed, counting from 1; the list at the end subtracts 1 again to look up
            // the value.
            if (!reach) unreachable.push_back(i + 1);
            const std::string pt = "(" + format_value(r.x) + ", " + format_value(r.y) + ")";
            std::snprintf(line, sizeof line, "  %-4zu %14s %14s %9.1f%s\n", i + 1, format_value(r.value).c_str(), pt.c_str(),
                          n.directions[i], reach ? "" : "  unreachable");
            o << line;
        }
        // Has to stay ahead of the summary, which takes front() and back() of the directions.
        if (n.rows.empty()) {
            o << "  no calibration rows\n";
            continue;
        }
        const double t = table_sweep(n);
        o << "  table spans " << turn_words(t) << ", from " << fixed1(n.directions.front()) << " to "
          << fixed1(n.directions.back()) << "\n";
        const double a = needle_direction(n, n.lower), b = needle_direction(n, n.upper);
        // Differs from the table's span when the bounds cut the table short or reach past it.
        const double s = swept(n, n.lower, n.upper);
        o << "  callback bounds reach " << fixed1(a) << " to " << fixed1(b) << ": " << turn_words(s) << "\n";
        o << "  unreachable rows: ";
        if (unreachable.empty()) o << "none";
        for (size_t i = 0; i < unreachable.size(); ++i)
            o << (i ? ", " : "") << unreachable[i] << " (" << format_value(n.rows[unreachable[i] - 1].value) << ")";
        o << "\n";
    }
    return o.str();
}

Image report_plot(const GaugeModel& g) {
    const int pw = 520, ph = 260, ml = 60, mr = 20, mt = 30, mb = 36;
    const Rgb8 paper{250, 250, 246}, axis{40, 40, 40}, grid_c{215, 215, 210}, curve{20, 70, 200}, dot{200, 30, 30},
        shade{228, 228, 228};
    // A gauge without needles still gets one empty band, so the plot is 260 + 30 = 290 pixels
    // high.
    const int count = std::max<int>(1, int(g.needles.size()));
    Image out(pw, ph * count + 30, paper);
    text(out, 8, 8, g.name + ": bearing (degrees clockwise from up) against value", axis, 1);
    for (size_t k = 0; k < g.needles.size(); ++k) {
        const NeedleModel& n = g.needles[k];
        // The band stays blank, as later needles are placed by their index.
        if (n.rows.empty()) continue;
        const int top = 30 + int(k) * ph;
        const int x0 = ml, x1 = pw - mr, y0 = top + mt, y1 = top + ph - mb;
        double vmin = std::min(n.lower, n.upper), vmax = std::max(n.lower, n.upper);
        // Widened by the rows so that those outside the callback's bounds still fit on the axis.
        for (const CalibrationRow& r : n.rows) vmin = std::min(vmin, r.value), vmax = std::max(vmax, r.value);
        // Equal ends would make X divide by zero; a lone value of 5 gets the axis 5 to 6.
        if (!(vmax > vmin)) vmax = vmin + 1;
        // Bearings unwrapped along the value axis so the curve is continuous.
        const int samples = 600;
        std::vector<double> vs, bs;
        double prev = needle_direction(n, vmin), acc = prev;
        for (int i = 0; i <= samples; ++i) {
            const double v = vmin + (vmax - vmin) * i / samples;
            const double d = needle_direction(n, v);
            // Adding turns lets the bearing run past 360: going from 350 to 10 the curve climbs to
            // 370 instead of dropping by 340.
            acc += turn(prev, d);
            prev = d;
            vs.push_back(v), bs.push_back(acc);
        }
        double bmin = *std::min_element(bs.begin(), bs.end()), bmax = *std::max_element(bs.begin(), bs.end());
        // Rounds outwards to tens and adds 10 on both sides: 47 to 312 becomes 30 to 330. Even a
        // flat curve keeps some height, so Y never divides by zero.
        bmin = std::floor(bmin / 10) * 10 - 10, bmax = std::ceil(bmax / 10) * 10 + 10;
        auto X = [&](double v) { return x0 + (v - vmin) / (vmax - vmin) * (x1 - x0); };
        // Picture rows count downwards, so the bearing is subtracted from the bottom edge and
        // larger ones appear higher up.
        auto Y = [&](double b) { return y1 - (b - bmin) / (bmax - bmin) * (y1 - y0); };
        // Values the callback never lets through.
        if (n.lower > vmin) fill_rect(out, x0, y0, int(X(n.lower)), y1, shade);
        if (n.upper < vmax) fill_rect(out, int(X(n.upper)) + 1, y0, x1, y1, shade);
        // Wider spans get coarser lines: 60 degrees apart for a span of 300, 30 for 120 and 10 for
        // 60.
        const double step = (bmax - bmin) > 200 ? 60 : (bmax - bmin) > 80 ? 30 : 10;
        // Starts at the first multiple of the step inside the range, for example 60 when bmin is
        // 30 and the step 60.
        for (double b = std::ceil(bmin / step) * step; b <= bmax; b += step) {
            line(out, x0, Y(b), x1, Y(b), grid_c);
            // Brings an unwrapped bearing back into 0 to 360 for the label. The second fmod is
            // needed because the first keeps the sign: -30 becomes 330, and 390 becomes 30.
            const double shown = std::fmod(std::fmod(b, 360.0) + 360.0, 360.0);
            text(out, 6, int(Y(b)) - 3, fixed1(shown), axis);
        }
        line(out, x0, y0, x0, y1, axis);
        line(out, x0, y1, x1, y1, axis);
        for (int i = 1; i <= samples; ++i) line(out, X(vs[i - 1]), Y(bs[i - 1]), X(vs[i]), Y(bs[i]), curve);
        // Each row's own bearing, placed on the unwrapped curve's turn.
        for (size_t i = 0; i < n.rows.size(); ++i) {
            const double v = n.rows[i].value;
            // The nearest sample on the curve: on an axis from 0 to 100, value 25 is sample 150.
            const size_t j = size_t(std::lround((v - vmin) / (vmax - vmin) * samples));
            double b = bs[std::min<size_t>(j, samples)];
            // Moves from the curve to the row's own direction without losing the revolution: with
            // the curve at 372 and the row at 10, the turn from 12 to 10 gives 370.
            b += turn(std::fmod(std::fmod(b, 360.0) + 360.0, 360.0), n.directions[i]);
            const int cx = int(X(v)), cy = int(Y(b));
            fill_rect(out, cx - 2, cy - 2, cx + 3, cy + 3, dot);
            // Held at least 60 pixels from the right edge to leave room for the label.
            text(out, std::min(cx + 4, x1 - 60), cy - 12, "row " + std::to_string(i + 1), dot);
        }
        text(out, x0, top + 12,
             n.label + "  token " + std::to_string(n.token) + "  bounds " + format_value(n.lower) + " to " +
                 format_value(n.upper),
             axis);
        text(out, x0, y1 + 6, format_value(vmin), axis);
        const std::string vm = format_value(vmax);
        text(out, x1 - text_width(vm), y1 + 6, vm, axis);
        text(out, (x0 + x1) / 2 - 12, y1 + 18, "value", axis);
    }
    return out;
}

std::string parse_panel(const std::string& textv, std::vector<PanelEntry>& out) {
    std::istringstream in(textv);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        ++no;
        const auto hash = line.find('#');
        // Cut before the fields are read, so the text quoted in an error lacks the comment too.
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream l(line);
        PanelEntry e;
        // Blank lines and lines with just a comment are skipped but still counted, so the numbers
        // in errors match the file.
        if (!(l >> e.gauge)) continue;
        std::string extra;
        // The range tests run only once all four numbers have been read, and `extra` catches a
        // sixth field.
        if (!(l >> e.x >> e.y >> e.width >> e.height) || (l >> extra) || e.width <= 0 || e.height <= 0 || e.width > 8192 ||
            e.height > 8192 || e.x < 0 || e.y < 0 || e.x > 8192 || e.y > 8192)
            return "line " + std::to_string(no) + ": expected GAUGE X Y WIDTH HEIGHT, got \"" + line + "\"";
        // Entries are appended and `out` is not cleared, so after an error it still holds the
        // lines read before the bad one.
        out.push_back(e);
    }
    if (out.empty()) return "no gauges in the layout";
    return "";
}

Image panel_picture(const std::vector<PanelEntry>& entries, const std::map<std::string, const GaugeModel*>& gauges,
                    const Values& values, const Style& st) {
    // Starting at 1 by 1 gives a valid picture even without entries. Otherwise it grows to the
    // furthest right and bottom edges of the boxes.
    int w = 1, h = 1;
    for (const PanelEntry& e : entries) w = std::max(w, e.x + e.width), h = std::max(h, e.y + e.height);
    Image out(w, h, st.background);
    for (const PanelEntry& e : entries) {
        // Each entry's gauge must be in the map with a non-null pointer; `at` throws
        // std::out_of_range for an unknown name.
        const GaugeModel& g = *gauges.at(e.gauge);
        // The smaller ratio keeps the proportions and fits both ways: a 100 x 100 gauge in a 300 x
        // 200 box is scaled by 2.
        const double s = std::min(double(e.width) / g.rect.width(), double(e.height) / g.rect.height());
        FrameRenderer r(g);
        const auto dirs = directions_for(g, [&](uint32_t t) {
            auto it = values.find(t);
            // A token without a value is drawn as if its source were 0.
            return it == values.end() ? 0.0 : it->second;
        });
        const Layer scaled = resample(r.frame(dirs), s);
        // Half of the space left over goes on each side: 200 drawn pixels in a box 300 wide start
        // 50 in.
        const int gx = e.x + int(std::lround((e.width - g.rect.width() * s) / 2));
        const int gy = e.y + int(std::lround((e.height - g.rect.height() * s) / 2));
        // The layer's origin is added so that the gauge's rectangle, not the reach of its needles,
        // sits centred. A needle that reaches beyond the rectangle can therefore leave the box,
        // and later entries are drawn over earlier ones.
        composite(out, scaled, gx + scaled.origin_x, gy + scaled.origin_y);
    }
    return out;
}

}  // namespace preview
