/*
 * Turns a prepared GaugeModel into pictures and text. Source values become directions through
 * needle_direction, the FrameRenderer draws the needles at those directions, and place() scales
 * the frame onto a background with its outline. Sweeps and contact sheets hand such cells with
 * their captions to grid_pages, which settles the page layout before it gives a page to the sink.
 * The text reports and the plot use the same needle functions, so their bearings agree with the
 * pictures. Vectors of values and directions run parallel to the gauge's needles, one entry each,
 * even for a needle without rows.
 */
#include "host/draw/pictures.h"

#include "host/module/readings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "common/text.h"

namespace preview {

// NaN is named before common::number is asked, so it reads the same here as in the captions.
// Listings and reports use this form; captions take the shorter caption_number.
std::string format_value(double v) {
    return std::isnan(v) ? "NaN" : common::number(v, 10);
}

namespace {

// A source value in a caption, to as many places as a designer tells
// apart: 1489.454545 as 1489, 9.090909 as 9.09, 16384 as it is.
std::string caption_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+inf" : "-inf";
    const double a = std::abs(v);
    char buf[64];
    // Below 10 two places are kept, below 100 one, from 100 up none: 9.0909 gives 9.09, 45.67
    // gives 45.7 and 1489.45 gives 1489.
    std::snprintf(buf, sizeof buf, "%.*f", a >= 100 ? 0 : a >= 10 ? 1 : 2, v);
    std::string s = buf;
    // Zeros are stripped only after a decimal point; without this test 1500 would shrink to 15.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value can round to nothing: -0.004 prints as "-0.00", is stripped to "-0"
    // and is shown as "0".
    return s == "-0" ? "0" : s;
}

// Where gauge point (0, 0) lands in a picture made from `layer` resampled.
struct Placed {
    // The picture travels with its zero point so that sheet_pages can find a calibration point in
    // it after scaling.
    Image image;
    int zero_x, zero_y;  // picture coordinates of gauge (0, 0) scaled
};

// The one path from a rendered frame to a finished cell: resample, outline, then gauge on top. The
// picture is two pixels larger each way than the scaled layer, and the layer goes in at (1, 1).
// Gauge zero therefore lies at 1 minus the layer's origin: an origin of -5 gives 6.
Placed place(const GaugeModel& g, const Layer& full, const Style& st) {
    const Layer scaled = resample(full, st.scale);
    // One pixel of margin for the outline.
    Placed p{Image(scaled.width + 2, scaled.height + 2, st.background), 1 - scaled.origin_x, 1 - scaled.origin_y};
    // The near edges round down and the far edges up, so a rectangle that ends within a pixel
    // still has that pixel inside its outline. An edge at 101 scaled by 0.5 gives 50.5 and ends at
    // 51.
    const int rx0 = p.zero_x + int(std::floor(g.rect.x0 * st.scale)), ry0 = p.zero_y + int(std::floor(g.rect.y0 * st.scale));
    const int rx1 = p.zero_x + int(std::ceil(g.rect.x1 * st.scale)), ry1 = p.zero_y + int(std::ceil(g.rect.y1 * st.scale));
    // The outline goes under the picture so that it never hides a pixel of the gauge.
    outline_rect(p.image, rx0, ry0, rx1, ry1, st.outline);
    composite(p.image, scaled, 1, 1);
    return p;
}

}  // namespace

// Draws through the caller's renderer, so a run of frames can share one. The zero point from
// place() is dropped, as only the sheet's marks need it.
Image frame_picture(const GaugeModel& g, FrameRenderer& r, const std::vector<double>& dirs, const Style& st) {
    return place(g, r.frame(dirs), st).image;
}

std::vector<double> sweep_values(const GaugeModel& g, int frame, int count) {
    std::vector<double> v;
    // Dividing by count - 1 makes the last frame land on the highest value: five frames stand at
    // 0, 0.25, 0.5, 0.75 and 1. A single frame would divide by zero, so it stays at the lowest
    // value.
    const double t = count > 1 ? double(frame) / (count - 1) : 0.0;
    for (const NeedleModel& n : g.needles) {
        // The 0 holds the needle's place; without it each later needle would be given its
        // neighbour's value.
        if (n.rows.empty()) {
            v.push_back(0);
            continue;
        }
        double a = n.rows.front().value, b = a;
        // The whole table is searched for its ends, so the rows need not be in rising order. For
        // rows from 0 to 200, frame 1 of 5 gets 50.
        for (const CalibrationRow& r : n.rows) a = std::min(a, r.value), b = std::max(b, r.value);
        v.push_back(a + (b - a) * t);
    }
    return v;
}

std::string picture_limit_text() {
    return std::to_string(picture_side_limit) + " pixels a side, " + std::to_string(picture_pixel_limit / 1'000'000) +
           " million pixels in all";
}

std::string check_picture_size(long long w, long long h) {
    // The sides are tested first, which also keeps the product small. Both limits are needed:
    // 16384 x 16384 passes on its sides but has over 268 million pixels, and is refused.
    if (w <= picture_side_limit && h <= picture_side_limit && w * h <= picture_pixel_limit) return "";
    return "would be " + std::to_string(w) + " x " + std::to_string(h) + " pixels, past the limit of " + picture_limit_text();
}

namespace {

// Takes values in the order of g.needles and needs one for every needle, since it indexes them
// without a check.
std::vector<double> directions_of(const GaugeModel& g, const std::vector<double>& values) {
    std::vector<double> d;
    for (size_t i = 0; i < g.needles.size(); ++i) d.push_back(needle_direction(g.needles[i], values[i]));
    return d;
}

// What a needle is called in captions: its scale on the face where we know
// it ("R column"), else its place in the chain ("needle 1").
std::string needle_name(const NeedleModel& n) { return has_readings(n) ? n.scale : n.label; }

// "9830 reads 60 % RPM", with "(held at 16384)" when the callback changed
// the value; in raw terms for a needle without face readings.
std::string value_words(const NeedleModel& n, double v) {
    // The caption shows the value as given and asks the callback separately what it makes of it,
    // so a reader can see both the input and the clamp.
    const double held = n.callback(v);
    std::string s = caption_number(v);
    if (has_readings(n)) s += " reads " + face_reading(n, v);
    // NaN equals nothing, itself included, so a NaN input shows what the callback makes of it
    // whatever that is.
    if (!(held == v)) s += " (held at " + caption_number(held) + ")";
    if (!has_readings(n)) s += ", bearing " + common::fixed(needle_direction(n, v), 1);
    return s;
}

// One needle's line under a sheet or sweep cell.
std::string needle_caption(const NeedleModel& n, double v) {
    return needle_name(n) + " (token " + std::to_string(n.token) + "): " + value_words(n, v);
}

}  // namespace

// Lists each needle's bounds, then the rule that links source values to the face's figures if one
// can be found, then its rows and readings. The rule is worked out from the rows and checked
// against the readings between them.
std::string tokens_text(const GaugeModel& g) {
    std::ostringstream o;
    o << g.name << ": ";
    if (g.needles.empty()) o << "no needle; it reads no token\n";
    else o << g.needles.size() << " needle" << (g.needles.size() == 1 ? "" : "s") << "\n";
    for (const NeedleModel& n : g.needles) {
        o << "  token " << n.token << ", " << needle_name(n) << (has_readings(n) ? " (" + n.label + ")" : "")
          << ": the callback holds values to " << format_value(n.lower) << " .. " << format_value(n.upper);
        // Say the hidden scale: values as they stand, or in proportion.
        if (has_readings(n)) {
            // Two rules are tested over the rows that have a number on the face: value equals
            // number, or value is a fixed multiple of number. Rows marked 50 and 100 with values
            // 8192 and 16384 both give the ratio 163.84, so the second rule holds and the text
            // says that 16384 stands for 100.
            bool as_they_stand = true, proportional = true, any = false;
            int numbered = 0;
            double ratio = 0, at = 0, reads = 0;
            for (size_t i = 0; i < n.rows.size(); ++i) {
                const double num = n.row_numbers[i], v = n.rows[i].value;
                if (std::isnan(num)) continue;
                ++numbered;
                as_they_stand = as_they_stand && std::abs(num - v) < 1e-9;
                // A zero on either side gives no usable ratio. Such a row fits a proportion only
                // when both are zero, so a scale that starts at an offset is turned down here.
                if (num == 0 || v == 0) {
                    proportional = proportional && num == v;
                    continue;
                }
                const double r = v / num;
                // The first usable row sets the ratio and later ones may differ from it by 0.2
                // percent, which leaves room for table values that were rounded.
                proportional = proportional && (!any || std::abs(r - ratio) <= 0.002 * std::abs(ratio));
                // The row with the largest value, by magnitude, is kept as the example to print.
                if (!any || std::abs(v) > std::abs(at)) at = v, reads = num;
                ratio = any ? ratio : r;
                any = true;
            }
            // The figures printed between the rows may not keep the rows'
            // rule: then it holds at the rows only.
            bool marks_agree = true;
            for (const FaceReading& r : n.readings)
                if (r.row < 0 && !std::isnan(r.number) && r.token == r.token) {
                    // Predicts the token for a figure printed between rows by the rule found
                    // above. With the ratio 163.84, a figure of 25 should stand at 4096. A reading
                    // whose token is NaN has nothing to compare and was passed over.
                    const double rule = as_they_stand ? r.number : r.number * ratio;
                    marks_agree = marks_agree && std::abs(r.token - rule) <= 1e-6 * std::max(1.0, std::abs(rule));
                }
            const std::string at_rows = marks_agree ? "; " : "; at its rows, ";
            const std::string between = marks_agree ? "" : "; between them, read through the readings below";
            if (any && as_they_stand) o << at_rows << "values are " << n.unit << " as they stand" << between;
            else if (any && proportional && numbered >= 2) o << at_rows << format_value(at) << " stands for " << short_number(reads) << " " << n.unit << between;
            else o << "; values read through the readings below";
        }
        o << "\n";
        for (size_t i = 0; i < n.rows.size(); ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "    %12s -> ", format_value(n.rows[i].value).c_str());
            o << line;
            if (has_readings(n)) {
                o << n.row_words[i];
                if (!std::isnan(n.row_numbers[i])) o << " (" << short_number(n.row_numbers[i]) << " " << n.unit << ")";
            } else {
                o << "row " << i + 1;
            }
            o << ", bearing " << common::fixed(n.directions[i], 1);
            // The range test is negated as a whole, so a row whose value is NaN also counts as
            // never reached.
            if (!(n.rows[i].value >= n.lower && n.rows[i].value <= n.upper)) o << "; never reached: past the callback's bound";
            o << "\n";
        }
        if (!n.readings.empty()) o << "    readings along its travel, numbered as a map's readings give them:\n";
        for (size_t i = 0; i < n.readings.size(); ++i) {
            const FaceReading& r = n.readings[i];
            char line[32];
            std::snprintf(line, sizeof line, "    %4zu. ", i + 1);
            o << line << (std::isnan(r.number) ? "" : short_number(r.number) + (n.unit.empty() ? "" : " " + n.unit) + ", ") << r.words
              << (r.row >= 0 ? " (row " + std::to_string(r.row + 1) + ")" : "");
            // A token that differs from itself is NaN, which marks a reading beyond the table's
            // end. It gets no token figure, and the test below gives that reason before reachable
            // is looked at.
            if (r.token == r.token) o << ": token " << format_value(r.token);
            o << ", bearing " << common::fixed(r.direction, 1);
            if (r.token != r.token) o << "; never reached: past the table's end";
            else if (!r.reachable) o << "; never reached: past the callback's bound";
            o << "\n";
        }
    }
    return o.str();
}

namespace {

const char legend[] = "red frame: the gauge's rectangle (a panel line's width and height scale it)";
const char sheet_legend[] = "cyan cross: the calibration mark the needle must lie across";

// Cells of one size in a grid, each with a caption under it, on as many
// pages as the picture limit needs. `cell(i)` draws cell i; the first is
// drawn to measure them all. With no sink, only the plan is checked.
std::string grid_pages(const std::string& title, size_t count, const std::function<Image(size_t)>& cell,
                       const std::vector<std::vector<std::string>>& captions, const std::vector<std::string>& legends,
                       int columns, const Style& st, const PageSink* sink) {
    // Cell 0 is drawn before anything else, even when only the plan is checked, so there must be
    // at least one cell. Its height is taken for all of them.
    const Image first = cell(0);
    // Small gauges still get cells 240 pixels wide, so that their captions have room.
    const int cw = std::max(first.width, 240), ch = first.height;
    // Captions wrap at spaces to the cell's width.
    std::vector<std::vector<std::string>> wrapped(captions.size());
    for (size_t i = 0; i < captions.size(); ++i) {
        for (const std::string& c : captions[i]) {
            std::string line;
            std::istringstream words(c);
            for (std::string w; words >> w;) {
                const std::string longer = line.empty() ? w : line + " " + w;
                // The 4 allows for the two pixels by which the caption is set in from the cell's
                // edge, and as much on the right. A word wider than the cell is not broken; it
                // stands on a line of its own.
                if (!line.empty() && text_width(longer) + 4 > cw) {
                    wrapped[i].push_back(line);
                    line = "  " + w;
                } else {
                    line = longer;
                }
            }
            wrapped[i].push_back(line);
        }
    }
    // The longest caption sets the height of every cell, which keeps the grid's rows level.
    size_t lines = 0;
    for (const auto& c : wrapped) lines = std::max(lines, c.size());
    const int gap = 12, line_h = 11, title_h = title.empty() ? 0 : 24;
    int legend_w = 0;
    for (const std::string& l : legends) legend_w = std::max(legend_w, text_width(l) + 2 * gap);
    const int legend_h = int(legends.size()) * line_h + (legends.empty() ? 0 : 4);
    const int cell_h = ch + int(lines) * line_h + 6;
    // No more columns than cells, and at least one, since the row count is divided by this.
    columns = std::max(1, std::min(columns, int(count)));
    // Fewer columns, then fewer rows per page, until a page fits.
    auto page_w = [&](int cols) { return std::max(gap + cols * (cw + gap), legend_w); };
    // Each row and column brings its own gap, with one more before the first: four columns of 240
    // pixels make 12 + 4 * 252 = 1020.
    auto page_h = [&](int rows) { return title_h + gap + rows * (cell_h + gap) + legend_h; };
    while (columns > 1 && !check_picture_size(page_w(columns), page_h(1)).empty()) --columns;
    // By now the columns are down to one if they had to be, so a failure here means that not even
    // a single cell with its title and legends fits.
    if (const std::string e = check_picture_size(page_w(columns), page_h(1)); !e.empty()) return "one cell " + e;
    // Division rounded up, as for the pages below: 10 cells in 4 columns take 3 rows, and at 2
    // rows a page they take 2 pages.
    const int total_rows = (int(count) + columns - 1) / columns;
    int rows = total_rows;
    while (rows > 1 && !check_picture_size(page_w(columns), page_h(rows)).empty()) --rows;
    const int pages = (total_rows + rows - 1) / rows;
    // Every size has been settled by this point, so a refusal comes before the sink has received a
    // page.
    if (!sink) return "";
    for (int p = 0; p < pages; ++p) {
        const size_t from = size_t(p) * size_t(rows * columns), to = std::min(count, from + size_t(rows * columns));
        // The last page is only as tall as the rows it holds. With 10 cells in 4 columns and 2
        // rows a page, page 2 holds cells 8 and 9 and has one row.
        const int page_rows = int((to - from + size_t(columns) - 1) / size_t(columns));
        Image out(page_w(columns), page_h(page_rows), Rgb8{28, 28, 32});
        std::string t = title;
        if (pages > 1) t += " (page " + std::to_string(p + 1) + " of " + std::to_string(pages) + ")";
        if (!t.empty()) text(out, gap, 6, t, st.ink, 2);
        for (size_t i = from; i < to; ++i) {
            const size_t k = i - from;
            const int x = gap + int(k % size_t(columns)) * (cw + gap), y = title_h + gap + int(k / size_t(columns)) * (cell_h + gap);
            // Cells after the first are drawn only as they are placed, so a long sweep does not
            // hold all its frames in memory at once.
            blit(out, i == 0 ? first : cell(i), x, y);
            for (size_t l = 0; l < wrapped[i].size(); ++l) text(out, x + 2, y + ch + 4 + int(l) * line_h, wrapped[i][l], st.ink);
        }
        for (size_t l = 0; l < legends.size(); ++l)
            text(out, gap, out.height - legend_h + int(l) * line_h, legends[l], st.ink);
        (*sink)(out, p, pages);
    }
    return "";
}

}  // namespace

// The captions of all frames are written first, because grid_pages needs their line counts to size
// the cells. The frames are drawn later through one renderer, from the same sweep_values call, so
// picture and caption show the same values.
std::string sweep_pages(const GaugeModel& g, int count, int columns, const Style& st, const PageSink* sink) {
    if (g.needles.empty()) count = 1;
    FrameRenderer r(g);
    std::vector<std::vector<std::string>> caps;
    for (int f = 0; f < count; ++f) {
        const std::vector<double> v = sweep_values(g, f, count);
        std::vector<std::string> c{g.needles.empty() ? "no needle: one frame" : "frame " + std::to_string(f + 1)};
        for (size_t i = 0; i < g.needles.size(); ++i) c.push_back(needle_caption(g.needles[i], v[i]));
        caps.push_back(c);
    }
    auto cell = [&](size_t f) { return frame_picture(g, r, directions_of(g, sweep_values(g, int(f), count)), st); };
    return grid_pages(g.name + " sweep", size_t(count), cell, caps, {legend}, columns, st, sink);
}

std::string sheet_pages(const GaugeModel& g, const Style& st, const PageSink* sink) {
    FrameRenderer r(g);
    size_t rows = 1;
    for (const NeedleModel& n : g.needles) rows = std::max(rows, n.rows.size());
    std::vector<std::vector<double>> values;
    std::vector<int> marked_row;
    std::vector<std::vector<std::string>> caps;
    // Keeps values, marked_row and caps in step, one entry per cell. A row of -1 means a cell
    // without crosses.
    auto add = [&](const std::string& what, const std::vector<double>& v, int row = -1) {
        values.push_back(v);
        marked_row.push_back(row);
        std::vector<std::string> c{what};
        for (size_t i = 0; i < g.needles.size(); ++i) c.push_back(needle_caption(g.needles[i], v[i]));
        caps.push_back(c);
    };
    if (g.needles.empty()) {
        add("face (no needle)", {});
    } else {
        for (size_t k = 0; k < rows; ++k) {
            std::vector<double> v;
            // A shorter table repeats its last row: with tables of 5 and 3 rows, the cell for row
            // 5 shows the second needle at its row 3.
            for (const NeedleModel& n : g.needles) v.push_back(n.rows.empty() ? 0 : n.rows[std::min(k, n.rows.size() - 1)].value);
            add("row " + std::to_string(k + 1), v, int(k));
        }
        // Shows where each needle goes when its source gives no number.
        add("NaN", std::vector<double>(g.needles.size(), std::numeric_limits<double>::quiet_NaN()));
        std::vector<double> lo, hi;
        for (const NeedleModel& n : g.needles) lo.push_back(n.lower), hi.push_back(n.upper);
        add("lower bound", lo);
        add("upper bound", hi);
    }
    // Row cells carry a small cyan cross on each needle's calibration point,
    // the mark that its needle must lie across.
    auto cell = [&](size_t i) {
        Placed p = place(g, r.frame(directions_of(g, values[i])), st);
        const int row = marked_row[i];
        for (const NeedleModel& n : g.needles) {
            if (row < 0 || n.rows.empty()) continue;
            // The clamp must match the one that chose the cell's values, or the cross would mark
            // another row than the one the needle stands at.
            const CalibrationRow& c = n.rows[std::min<size_t>(size_t(row), n.rows.size() - 1)];
            // Adding half a pixel aims at the middle of the gauge pixel before scaling. A point at
            // 10 drawn at scale 2 lands on 21, inside the two pixels that gauge pixel 10 became.
            const int cx = p.zero_x + int(std::floor((c.x + 0.5) * st.scale)), cy = p.zero_y + int(std::floor((c.y + 0.5) * st.scale));
            fill_rect(p.image, cx - 3, cy, cx + 4, cy + 1, st.mark);
            fill_rect(p.image, cx, cy - 3, cx + 1, cy + 4, st.mark);
        }
        // The image is a member of a local, which a plain return would copy, so it is moved out.
        return std::move(p.image);
    };
    // Wide cells go three to a row instead of four; grid_pages may lower this further to keep
    // within the limit.
    const int columns = g.extent.width() * st.scale > 600 ? 3 : 4;
    return grid_pages(g.name + " contact sheet", values.size(), cell, caps, {legend, sheet_legend}, columns, st, sink);
}

// The turn is added up over 2000 small steps, because the two end directions alone cannot tell a
// full round from standing still. A needle that goes out and comes back cancels itself, as the
// turns are signed.
double swept(const NeedleModel& n, double from, double to) {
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

// Adds the turns from row to row and leaves the callback out, so it can exceed what swept() finds
// between the bounds. Writing i + 1 < size keeps an empty table from wrapping below zero.
double table_sweep(const NeedleModel& n) {
    double s = 0;
    for (size_t i = 0; i + 1 < n.directions.size(); ++i) s += turn(n.directions[i], n.directions[i + 1]);
    return s;
}

using common::hex;

// The sign moves into the word: -90 reads "90.0 degrees anticlockwise", and 0 counts as clockwise.
std::string turn_words(double t) {
    return common::fixed(std::abs(t), 1) + " degrees " + (t >= 0 ? "clockwise" : "anticlockwise");
}

}  // namespace

std::string report_text(const GaugeModel& g) {
    std::ostringstream o;
    o << "gauge " << g.name << ": rectangle " << g.rect.width() << " x " << g.rect.height() << ", face bitmap "
      << hex(g.face_resource_id) << " at (" << g.face_x << ", " << g.face_y << "), " << g.needles.size() << " needle"
      << (g.needles.size() == 1 ? "" : "s");
    // The reach is mentioned only where it differs from the rectangle. Its far edges are
    // exclusive, so an x1 of 120 is printed as 119, the last pixel reached.
    if (!(g.extent.x0 == g.rect.x0 && g.extent.y0 == g.rect.y0 && g.extent.x1 == g.rect.x1 && g.extent.y1 == g.rect.y1))
        o << "; needles reach x " << g.extent.x0 << " to " << g.extent.x1 - 1 << ", y " << g.extent.y0 << " to "
          << g.extent.y1 - 1;
    o << "\n";
    for (const NeedleModel& n : g.needles) {
        o << "\n" << g.name << " " << n.label << ": token " << n.token << ", bitmap " << hex(n.resource_id) << ", pivot ("
          << n.pivot_x << ", " << n.pivot_y << "), offset (" << n.offset_x << ", " << n.offset_y
          << "), callback bounds " << format_value(n.lower) << " to " << format_value(n.upper) << "\n";
        char line[160];
        if (has_readings(n)) o << "  reads the " << n.scale << (n.unit.empty() ? "" : ", in " + n.unit) << "\n";
        std::snprintf(line, sizeof line, "  %-4s %14s %14s %9s  %s\n", "row", "value", "point", "bearing",
                      has_readings(n) ? "on the face" : "");
        o << line;
        std::vector<size_t> unreachable;
        for (size_t i = 0; i < n.rows.size(); ++i) {
            const CalibrationRow& r = n.rows[i];
            const bool reach = r.value >= n.lower && r.value <= n.upper;
            // Rows are kept by their printed number, counted from 1; the list at the end takes 1
            // off again to look up the value.
            if (!reach) unreachable.push_back(i + 1);
            const std::string pt = "(" + format_value(r.x) + ", " + format_value(r.y) + ")";
            const std::string face = has_readings(n) ? "  " + n.row_words[i] : "";
            std::snprintf(line, sizeof line, "  %-4zu %14s %14s %9.1f%s%s\n", i + 1, format_value(r.value).c_str(), pt.c_str(),
                          n.directions[i], face.c_str(), reach ? "" : "  unreachable");
            o << line;
        }
        // Must leave before the span is written, since front() and back() of an empty list are
        // undefined.
        if (n.rows.empty()) {
            o << "  no calibration rows\n";
            continue;
        }
        const double t = table_sweep(n);
        o << "  table spans " << turn_words(t) << ", from " << common::fixed(n.directions.front(), 1) << " to "
          << common::fixed(n.directions.back(), 1) << "\n";
        const double a = needle_direction(n, n.lower), b = needle_direction(n, n.upper);
        // The two end bearings do not tell which way or how far the needle went between them, so
        // the sweep is measured along the path.
        const double s = swept(n, n.lower, n.upper);
        o << "  callback bounds reach " << common::fixed(a, 1) << " to " << common::fixed(b, 1) << ": " << turn_words(s) << "\n";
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
    // Each needle gets a band 260 pixels high below the title. One without rows leaves its band
    // blank, and a gauge without needles still gets one band, so the picture has a body.
    const int count = std::max<int>(1, int(g.needles.size()));
    Image out(pw, ph * count + 30, paper);
    text(out, 8, 8, g.name + ": bearing (degrees clockwise from up) against value", axis, 1);
    for (size_t k = 0; k < g.needles.size(); ++k) {
        const NeedleModel& n = g.needles[k];
        if (n.rows.empty()) continue;
        const int top = 30 + int(k) * ph;
        const int x0 = ml, x1 = pw - mr, y0 = top + mt, y1 = top + ph - mb;
        // The value axis takes in both the callback's bounds and all rows, so rows that cannot be
        // reached still appear, in the shaded part.
        double vmin = std::min(n.lower, n.upper), vmax = std::max(n.lower, n.upper);
        for (const CalibrationRow& r : n.rows) vmin = std::min(vmin, r.value), vmax = std::max(vmax, r.value);
        // A range of no width would make X() and the sample index below divide by zero.
        if (!(vmax > vmin)) vmax = vmin + 1;
        // Bearings unwrapped along the value axis so the curve is continuous.
        const int samples = 600;
        std::vector<double> vs, bs;
        double prev = needle_direction(n, vmin), acc = prev;
        for (int i = 0; i <= samples; ++i) {
            const double v = vmin + (vmax - vmin) * i / samples;
            const double d = needle_direction(n, v);
            // Adding signed turns carries the bearing past 360 instead of jumping back: a
            // clockwise step of 20 from 350 gives 370, not 10.
            acc += turn(prev, d);
            prev = d;
            vs.push_back(v), bs.push_back(acc);
        }
        double bmin = *std::min_element(bs.begin(), bs.end()), bmax = *std::max_element(bs.begin(), bs.end());
        // Rounds outward to tens and adds ten more on each side: 43 to 317 becomes 30 to 330. It
        // also gives a needle that never turns a range to divide by.
        bmin = std::floor(bmin / 10) * 10 - 10, bmax = std::ceil(bmax / 10) * 10 + 10;
        auto X = [&](double v) { return x0 + (v - vmin) / (vmax - vmin) * (x1 - x0); };
        // Picture rows count downward, so larger bearings are subtracted from the bottom edge.
        auto Y = [&](double b) { return y1 - (b - bmin) / (bmax - bmin) * (y1 - y0); };
        // Values the callback never lets through.
        if (n.lower > vmin) fill_rect(out, x0, y0, int(X(n.lower)), y1, shade);
        // Shading goes down before the grid and the curve, which would otherwise be covered by it.
        if (n.upper < vmax) fill_rect(out, int(X(n.upper)) + 1, y0, x1, y1, shade);
        const double step = (bmax - bmin) > 200 ? 60 : (bmax - bmin) > 80 ? 30 : 10;
        for (double b = std::ceil(bmin / step) * step; b <= bmax; b += step) {
            line(out, x0, Y(b), x1, Y(b), grid_c);
            // The axis runs over unwrapped bearings but is labelled from 0 up to 360. The second
            // fmod is for negatives: -30 becomes 330, and 370 becomes 10.
            const double shown = std::fmod(std::fmod(b, 360.0) + 360.0, 360.0);
            text(out, 6, int(Y(b)) - 3, common::fixed(shown, 1), axis);
        }
        line(out, x0, y0, x0, y1, axis);
        line(out, x0, y1, x1, y1, axis);
        for (int i = 1; i <= samples; ++i) line(out, X(vs[i - 1]), Y(bs[i - 1]), X(vs[i]), Y(bs[i]), curve);
        // Each row's own bearing, placed on the unwrapped curve's turn.
        for (size_t i = 0; i < n.rows.size(); ++i) {
            const double v = n.rows[i].value;
            // The nearest sample tells which round of the curve the row belongs to. The line after
            // next then moves from that sample to the row's exact bearing: a sample at 372 is 12
            // on the compass, and a row at 10 turns it back by 2 to 370.
            const size_t j = size_t(std::lround((v - vmin) / (vmax - vmin) * samples));
            double b = bs[std::min<size_t>(j, samples)];
            b += turn(std::fmod(std::fmod(b, 360.0) + 360.0, 360.0), n.directions[i]);
            const int cx = int(X(v)), cy = int(Y(b));
            fill_rect(out, cx - 2, cy - 2, cx + 3, cy + 3, dot);
            // The row in the face's terms where we know them: "row 2: 60 % RPM".
            const std::string label =
                fit_text("row " + std::to_string(i + 1) + (has_readings(n) ? ": " + face_reading(n, v) : ""), x1 - x0 - 2);
            // Puts the label right of the dot, pulled left if it would pass the right edge, but
            // not beyond the left axis.
            text(out, std::max(x0 + 2, std::min(cx + 4, x1 - text_width(label))), cy - 12, label, dot);
        }
        text(out, x0, top + 12,
             fit_text(needle_name(n) + " (token " + std::to_string(n.token) + "): the callback holds values to " +
                           caption_number(n.lower) + " .. " + caption_number(n.upper),
                       pw - 4 - x0),
             axis);
        // The two ends of the value axis share its width.
        const int half = (x1 - x0 - 8) / 2;
        const std::string lo = fit_text(caption_number(vmin) + (has_readings(n) ? " (" + face_reading(n, vmin) + ")" : ""), half);
        text(out, x0, y1 + 6, lo, axis);
        const std::string hi = fit_text(caption_number(vmax) + (has_readings(n) ? " (" + face_reading(n, vmax) + ")" : ""),
                                         x1 - x0 - 8 - text_width(lo));
        text(out, std::max(x0 + text_width(lo) + 8, x1 - text_width(hi)), y1 + 6, hi, axis);
        const std::string what = "token " + std::to_string(n.token) + " value";
        text(out, (x0 + x1 - text_width(what)) / 2, y1 + 18, what, axis);
    }
    return out;
}

}  // namespace preview
