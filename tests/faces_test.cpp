// The faces measured against the geometry that places their marks: every
// mark a calibration table or a layout table names is looked for in the
// bitmap the module carries, and must stand within half a pixel of where
// the table puts it. Round dials are scanned along circles, the cluster by
// the centres of its marks. The physical parts (surround, screw heads,
// tube, windows) are checked where the layout gives them.
//
// The faces may be drawn or photographed-looking renders: the tests look for
// ink by contrast with what lies around it, never for exact colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "gauges/faces.h"
#include "gauges/geometry.h"
#include "tests/bitmap_fixture.h"

namespace {

namespace g = geometry;
using test::Pixel;

constexpr double pi = std::numbers::pi;

using test::rgb;

// How strongly a pixel shows a kind of ink, larger for more.
using Ink = std::function<double(Pixel)>;
const Ink white_ink = [](Pixel p) { return double(std::min({p.r, p.g, p.b})); };
const Ink red_ink = [](Pixel p) { return double(p.r) - std::max(p.g, p.b); };
const Ink orange_ink = [](Pixel p) { return double(p.r) - p.b; };
const Ink green_ink = [](Pixel p) { return double(p.g) - std::max(p.r, p.b); };
const Ink blue_ground = [](Pixel p) { return double(p.b) - p.r; };

using Faces = test::ModuleBitmaps;

// The ink value at a continuous face point (pixel (c, r) covers c..c+1),
// interpolated between pixel centres.
double sample(const test::BitmapResource& b, const Ink& ink, double x, double y) {
    const double u = x - 0.5, v = y - 0.5;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    const double fu = u - i, fv = v - j;
    auto at = [&](int xx, int yy) {
        xx = std::clamp(xx, 0, b.width() - 1), yy = std::clamp(yy, 0, b.height() - 1);
        return ink(b.at(xx, yy));
    };
    return (at(i, j) * (1 - fu) + at(i + 1, j) * fu) * (1 - fv) + (at(i, j + 1) * (1 - fu) + at(i + 1, j + 1) * fu) * fv;
}

g::PointF face_point(g::PointF gauge) { return {gauge.x - g::face_position.x, gauge.y - g::face_position.y}; }
// The middle of a gauge pixel, in face coordinates: where a needle turns.
g::PointF pixel_middle(g::Point p) { return face_point({p.x + 0.5, p.y + 0.5}); }

// Bearing of a face point seen from `c`.
double bearing_from(g::PointF c, g::PointF p) { return g::bearing(c.x, c.y, p.x, p.y); }

// The centre of the ink that crosses the circle of radius r about `c` near
// bearing `expect`, within `window` pixels either way along the circle: the
// ink-weighted mean of the bearings sampled there, the weakest sample taken
// as the ground. Returns how far, in pixels along the circle, it lies from
// `expect`; NaN when there is no ink.
double ring_miss(const test::BitmapResource& b, const Ink& ink, g::PointF c, double r, double expect,
                 double window) {
    const double span = window / r * 180 / pi;
    std::vector<std::pair<double, double>> s;
    double ground = 1e9, peak = -1e9;
    for (double d = -span; d <= span; d += 0.02 / r * 180 / pi) {
        const g::PointF p = g::along(c, expect + d, r);
        const double v = sample(b, ink, p.x, p.y);
        s.push_back({d, v});
        ground = std::min(ground, v), peak = std::max(peak, v);
    }
    if (peak - ground < 30) return std::nan("");
    double sum = 0, sum_d = 0;
    for (auto [d, v] : s) {
        // Only the mark itself: what stands above half way to its peak.
        const double w = std::max(0.0, v - (ground + peak) / 2);
        sum += w, sum_d += w * d;
    }
    return sum_d / sum * pi / 180 * r;
}

struct RingCase {
    std::string name;
    const Ink* ink;
    g::PointF centre;  // of the scan circle
    double r;
    g::PointF mark;    // a point of the mark on that circle
    double window;
};

// Where the ray from `from` along bearing b meets the circle of radius r
// about `c` (from inside the circle).
g::PointF ray_on_circle(g::PointF from, double b, g::PointF c, double r) {
    const double a = b * pi / 180, dx = std::sin(a), dy = -std::cos(a);
    const double ox = from.x - c.x, oy = from.y - c.y;
    const double p = ox * dx + oy * dy, q = ox * ox + oy * oy - r * r;
    const double t = -p + std::sqrt(p * p - q);
    return {from.x + t * dx, from.y + t * dy};
}

double check_rings(const test::BitmapResource& b, const std::vector<RingCase>& cases) {
    double worst = 0;
    for (const RingCase& k : cases) {
        const double miss = ring_miss(b, *k.ink, k.centre, k.r, bearing_from(k.centre, k.mark), k.window);
        EXPECT_TRUE(std::abs(miss) <= 0.5) << k.name << ": expected within 0.5 px of (" << k.mark.x << ", "
                                           << k.mark.y << "), found " << miss << " px along the circle";
        if (miss == miss) worst = std::max(worst, std::abs(miss));
    }
    return worst;
}

// ---- Round dials: the marks -----------------------------------------------

// The manifold scale: each inch mark along its ray from the needle's pivot.
// The rows name marks 5, 9, 20, 25 and 30; all of them come from the same
// even spacing, so every inch is checked, and the rows against it.
TEST_F(Faces, ManifoldMarksOnThePivotRays) {
    const test::BitmapResource b = bitmap(0x2100);
    ASSERT_EQ(b.width(), 302);
    const g::EvenScale& s = g::mp_scale;
    const g::PointF pivot = pixel_middle(g::mp_needle.pivot);
    const g::PointF centre{g::mp_layout.dial.cx, g::mp_layout.dial.cy};
    std::vector<RingCase> cases;
    for (int inch = s.first; inch <= s.last; ++inch) {
        const double bearing = s.first_bearing + s.step * (inch - s.first);
        cases.push_back({"inch " + std::to_string(inch), &white_ink, centre, 125.0,
                         ray_on_circle(pivot, bearing, centre, 125.0), 3.0});
    }
    std::printf("manifold marks: largest miss %.2f px\n", check_rings(b, cases));
    for (int i = 0; i < g::mp_needle.row_count; ++i) {
        const double mark = s.first_bearing + s.step * (g::mp_row_marks[i] - s.first);
        EXPECT_LE(std::abs(g::turn(g::row_bearing(g::mp_needle, i), mark)), 1.52)
            << "row " << i + 1 << " names the " << g::mp_row_marks[i] << " mark";
    }
}

// The airspeed dial, and the same dial on "e1": the rim marks, the inner
// scale's marks, the red marks, the orange dot, all about the dial's centre.
TEST_F(Faces, AirspeedMarksAtTheirBearings) {
    for (uint32_t id : {0x3100u, 0x8100u}) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << id);
        const test::BitmapResource b = bitmap(id);
        ASSERT_EQ(b.width(), 302);
        const g::PointF c = face_point(g::as_dial_centre);
        std::vector<RingCase> cases;
        auto mark = [&](std::string name, const Ink& ink, double bearing, double r, double window = 3.0) {
            cases.push_back({name, &ink, c, r, g::along(c, bearing, r), window});
        };
        mark("first rim mark", white_ink, g::as_rim_first_mark.bearing, 113.5);
        for (const g::DialMark& k : g::as_rim_numbered_marks) mark(std::string("rim ") + k.label, white_ink, k.bearing, 113.5);
        for (double d : g::as_rim_half_marks) mark("rim half mark at " + std::to_string(int(d)), white_ink, d, 113.5);
        for (const g::DialMark& k : g::as_inner_marks) mark(std::string("inner ") + k.label, white_ink, k.bearing, 71.5);
        mark("red rim mark", red_ink, g::as_rim_red_mark, 108.0);
        mark("red inner mark", red_ink, g::as_rim_red_mark, 71.5);
        std::printf("airspeed 0x%04X marks: largest miss %.2f px\n", id, check_rings(b, cases));

        // The orange dot: its centre, by the weighted mean of its ink.
        const g::PointF dot = g::along(c, g::as_orange_dot.bearing, g::as_orange_dot_distance);
        double sum = 0, sx = 0, sy = 0;
        for (int y = int(dot.y) - 8; y <= int(dot.y) + 8; ++y)
            for (int x = int(dot.x) - 8; x <= int(dot.x) + 8; ++x) {
                const double w = std::max(0.0, orange_ink(b.at(x, y)) - 60);
                sum += w, sx += w * (x + 0.5), sy += w * (y + 0.5);
            }
        ASSERT_GT(sum, 0) << "no orange dot near (" << dot.x << ", " << dot.y << ")";
        EXPECT_LE(std::hypot(sx / sum - dot.x, sy / sum - dot.y), 0.5)
            << "orange dot: expected at (" << dot.x << ", " << dot.y << "), found (" << sx / sum << ", " << sy / sum << ")";
    }
}

// Each numeral of the knots scale stands apart: the small numeral of the
// first mark stands before the mark's bearing and the 20 after it, with no
// island of ink reaching across from one to the other.
TEST_F(Faces, AirspeedNumeralsStandClear) {
    for (uint32_t id : {0x3100u, 0x8100u}) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << id);
        const test::BitmapResource b = bitmap(id);
        ASSERT_EQ(b.width(), 302);
        const g::PointF c = face_point(g::as_dial_centre);
        const double split = g::as_rim_first_mark.bearing;
        auto bearing_of = [&](int x, int y) { return g::turn(0, bearing_from(c, {x + 0.5, y + 0.5})); };
        auto inked = [&](int x, int y) {
            const double r = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y), d = bearing_of(x, y);
            return r >= 82 && r <= 104 && d >= -10 && d <= 22 && white_ink(b.at(x, y)) >= 120;
        };
        const int w = b.width(), h = b.height();
        std::vector<char> seen(size_t(w) * h, 0);
        int before = 0, after = 0, across = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (seen[size_t(y) * w + x] || !inked(x, y)) continue;
                double lo = 1e9, hi = -1e9;
                int size = 0;
                std::vector<std::pair<int, int>> stack{{x, y}};
                seen[size_t(y) * w + x] = 1;
                while (!stack.empty()) {
                    auto [px, py] = stack.back();
                    stack.pop_back();
                    ++size;
                    lo = std::min(lo, bearing_of(px, py)), hi = std::max(hi, bearing_of(px, py));
                    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] || !inked(nx, ny)) continue;
                        seen[size_t(ny) * w + nx] = 1;
                        stack.push_back({nx, ny});
                    }
                }
                if (size < 3) continue;  // a speck where the region cuts a mark
                if (hi < split) ++before;
                else if (lo > split) ++after;
                else if (++across <= 3)
                    ADD_FAILURE() << "ink from bearing " << lo << " to " << hi << " reaches across the first mark's " << split;
            }
        EXPECT_TRUE(before > 0 && after > 0 && across == 0)
            << before << " islands before the first mark's bearing, " << after << " after, " << across << " across";
    }
}

// The tachometer: both tick bands are radial about their needles' pivots,
// and the rows name the 60 and 100 ticks of each column.
struct TachColumn {
    const g::Needle& n;
    int row60, row100, row0;
    double fifty;  // the 50 tick's bearing
    const char* name;
};
const TachColumn tach_columns[] = {{g::rpm_e_needle, 1, 0, 2, 139.6, "E"}, {g::rpm_r_needle, 1, 2, 0, 221.0, "R"}};

struct Tick {
    std::string name;
    g::PointF pivot;
    double bearing;
};

// Every tick of a column: 60 to 110 at the host's even turn between the 60
// and 100 rows (carried on past 100), 55 and 50 closer below 60.
std::vector<Tick> tach_ticks(const TachColumn& c) {
    std::vector<Tick> out;
    const g::PointF p = pixel_middle(c.n.pivot);
    const double b60 = g::row_bearing(c.n, c.row60), b100 = g::row_bearing(c.n, c.row100);
    for (int v = 50; v <= 110; v += v < 60 ? 5 : 2)
        out.push_back({std::string(c.name) + " " + std::to_string(v), p,
                       v < 60 ? b60 + (60 - v) / 10.0 * g::turn(b60, c.fifty) : b60 + (v - 60) / 40.0 * g::turn(b60, b100)});
    return out;
}

// Every tick of both columns where the needle's rows put it: 60 to 110 at
// the host's even turn between the 60 and 100 rows (carried on past 100),
// 55 and 50 at the closer graduation below 60, and the 50 clearly beyond
// the rest row at 0, so that a needle at rest lies short of the scale.
TEST_F(Faces, TachometerTicksOnTheRows) {
    const test::BitmapResource b = bitmap(0x1800);
    ASSERT_EQ(b.width(), 296);
    std::vector<RingCase> cases;
    for (const TachColumn& c : tach_columns) {
        for (const Tick& t : tach_ticks(c))
            cases.push_back({t.name, &white_ink, t.pivot, 70.0, g::along(t.pivot, t.bearing, 70.0), 1.8});
        const double b60 = g::row_bearing(c.n, c.row60);
        // The gap between the rest row and the 50 tick, along the tick band,
        // on the scale's far side of the rest row.
        const double rest = g::row_bearing(c.n, c.row0);
        const double gap = g::turn(rest, c.fifty) / g::turn(rest, b60);
        EXPECT_GT(gap, 0.0) << c.name << ": the 50 tick at " << c.fifty << " deg is not between the rest row (" << rest
                            << " deg) and the 60 row (" << b60 << " deg)";
        const double px = std::abs(g::turn(rest, c.fifty)) * pi / 180 * 70.0;
        EXPECT_GE(px, 8.0) << c.name << ": the 50 tick stands only " << px << " px beyond the rest row along the band";
        std::printf("tachometer %s: rest row %.1f deg, 50 tick %.1f deg, %.1f px apart at the band\n", c.name, rest,
                    c.fifty, px);
    }
    std::printf("tachometer ticks: largest miss %.2f px\n", check_rings(b, cases));
}

// Relative luminance of an sRGB pixel, as contrast ratios are reckoned.
double luminance(double r, double g, double b) {
    auto lin = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// A face's luminances, at 1:1 or at half size (each 2 x 2 block averaged,
// as a panel scaled to half shows it).
struct Luminance {
    int width, height;
    std::vector<double> v;
    Luminance(const test::BitmapResource& b, int scale) : width(b.width() / scale), height(b.height() / scale) {
        v.resize(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double r = 0, gg = 0, bb = 0;
                for (int j = 0; j < scale; ++j)
                    for (int i = 0; i < scale; ++i) {
                        const Pixel p = b.at(x * scale + i, y * scale + j);
                        r += p.r, gg += p.g, bb += p.b;
                    }
                const double n = scale * scale;
                v[size_t(y) * width + x] = luminance(r / n, gg / n, bb / n);
            }
    }
    double at(int x, int y) const { return v[size_t(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)]; }
};

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
}

// The contrast of a printed mark with its ground: the mark's ink (the
// darkest or lightest tenth of the pixels in its box) against the ground
// about it (the other end of a box 4 px wider each way).
struct Mark {
    std::string name;
    double x, y, half_w, half_h;  // the mark's box, face pixels
    bool dark;                    // dark print on a light ground
};

double contrast(const Luminance& l, int scale, const Mark& m) {
    auto box = [&](double grow) {
        std::vector<double> v;
        for (int y = int(std::floor((m.y - m.half_h - grow) / scale)); y <= int((m.y + m.half_h + grow) / scale); ++y)
            for (int x = int(std::floor((m.x - m.half_w - grow) / scale)); x <= int((m.x + m.half_w + grow) / scale); ++x)
                v.push_back(l.at(x, y));
        return v;
    };
    const double ink = quantile(box(0), m.dark ? 0.08 : 0.92), ground = quantile(box(4), m.dark ? 0.85 : 0.15);
    return (std::max(ink, ground) + 0.05) / (std::min(ink, ground) + 0.05);
}

// Every mark at `full` or more at 1:1 and at `half` or more at half size;
// prints the lowest contrast found at each.
void check_contrast(const test::BitmapResource& b, const std::vector<Mark>& marks, double full, double half,
                    const char* what) {
    for (int scale : {1, 2}) {
        const Luminance l(b, scale);
        const double want = scale == 1 ? full : half;
        double worst = 1e9;
        std::string worst_name;
        for (const Mark& m : marks) {
            const double c = contrast(l, scale, m);
            EXPECT_GE(c, want) << m.name << " at " << (scale == 1 ? "1:1" : "half size") << ": contrast " << c
                               << ":1, expected at least " << want << ":1";
            if (c < worst) worst = c, worst_name = m.name;
        }
        std::printf("%s at %s: lowest contrast %.2f:1 (%s)\n", what, scale == 1 ? "1:1" : "half size", worst,
                    worst_name.c_str());
    }
}

// The tachometer's numbers: where the layout puts their ink centres (the E
// column at face x 100, the R column at 174, each on its needle's bar), and
// a box about each as large as its figures.
struct TachNumber {
    std::string name;
    double x, y, half_w, half_h;
};
std::vector<TachNumber> tach_numbers() {
    const struct {
        int v;
        double y_e, y_r;
    } rows[] = {{110, 121.9, 121.9}, {100, 134.7, 135.6}, {90, 148.9, 148.9}, {80, 160.3, 160.3},
                {70, 172.3, 172.3},  {60, 187.5, 188.8}, {50, 200.9, 200.9}};
    std::vector<TachNumber> out;
    for (const auto& r : rows) {
        const double w = r.v > 100 ? 8.5 : 6.0;
        out.push_back({"E " + std::to_string(r.v), 100.0, r.y_e, w, 4.0});
        out.push_back({"R " + std::to_string(r.v), 174.0, r.y_r, w, 4.0});
    }
    return out;
}

// White print on the grey dial: every number, letter and tick of the
// tachometer stands out at 4.5:1 or more at 1:1 and at 3:1 or more at half
// size, and so does the white legend on its dark plate. And the needles'
// white core (bitmap 0x2000) stands out at 4.5:1 or more from the dial
// it crosses, turned to each calibration row: the dial is the lightest
// tenth of the bare dial under the bar there (the white number and ticks
// the bar lies across are print, not dial).
TEST_F(Faces, TachometerPrintContrast) {
    const test::BitmapResource b = bitmap(0x1800);
    ASSERT_EQ(b.width(), 296);
    std::vector<Mark> marks;
    for (const TachNumber& n : tach_numbers()) marks.push_back({n.name, n.x, n.y, n.half_w, n.half_h, false});
    marks.push_back({"letter E", 96.0, 91.9, 4.5, 6.0, false});
    marks.push_back({"letter R", 178.0, 91.9, 4.5, 6.0, false});
    marks.push_back({"legend %RPM", 137.0, 249.9, 15.0, 4.0, false});
    // Ticks: a small box on each tick's middle, at 70 px from its pivot.
    for (const TachColumn& c : tach_columns)
        for (const Tick& t : tach_ticks(c)) {
            const g::PointF q = g::along(t.pivot, t.bearing, 70.0);
            marks.push_back({"tick " + t.name, q.x, q.y, 1.5, 1.5, false});
        }
    check_contrast(b, marks, 4.5, 3.0, "tachometer print");

    // The needle's core: its darkest pixel of rows 12 to 16, columns 32 to 77.
    const test::BitmapResource needle = bitmap(0x2000);
    ASSERT_EQ(needle.width(), 90);
    double core = 1.0;
    for (int y = 12; y <= 16; ++y)
        for (int x = 32; x <= 77; ++x) {
            const Pixel p = needle.at(x, y);
            core = std::min(core, luminance(p.r, p.g, p.b));
        }
    const Luminance l(b, 1);
    double worst = 1e9;
    for (const g::Needle* n : {&g::rpm_e_needle, &g::rpm_r_needle})
        for (int row = 0; row < n->row_count; ++row) {
            // The bar as the host turns it about the middle of the pivot
            // pixel: 25.5 to 71.5 px out, its core -0.5 to 4.5 px to the
            // side 90 degrees clockwise of the needle.
            const double bearing = g::row_bearing(*n, row);
            const g::PointF p = pixel_middle(n->pivot);
            std::vector<double> under;
            for (double along = 26.0; along <= 71.0; along += 0.5)
                for (double side = 0.0; side <= 4.0; side += 0.5) {
                    const g::PointF q = g::along(g::along(p, bearing, along), bearing + 90, side);
                    under.push_back(l.at(int(q.x), int(q.y)));
                }
            // The bare dial: what lies nearer the darkest than the lightest
            // of it (in contrast), and of that the lightest tenth.
            const double lo = quantile(under, 0.05), hi = quantile(under, 0.98);
            const double mid = std::sqrt((lo + 0.05) * (hi + 0.05)) - 0.05;
            std::vector<double> bare;
            for (double v : under)
                if (v < mid) bare.push_back(v);
            const double dial = quantile(bare, 0.9), c = (core + 0.05) / (dial + 0.05);
            EXPECT_GE(c, 4.5) << n->name << " at row " << row + 1 << " (value " << n->rows[row].value
                              << "): core " << core << " against dial " << dial << ", contrast " << c
                              << ":1, expected at least 4.5:1";
            worst = std::min(worst, c);
        }
    std::printf("tachometer needle cores on the dial at every row: lowest contrast %.2f:1\n", worst);
}

// Every number of the tachometer stands clear, by at least one pixel of bare
// dial, of its neighbours and of the ticks: the ink of each (pixels that
// differ from the dial about it by more than a third of what its ink does,
// joined across edges and corners alike) reaches no other number's box and
// no tick.
TEST_F(Faces, TachometerNumbersStandClear) {
    const test::BitmapResource b = bitmap(0x1800);
    ASSERT_EQ(b.width(), 296);
    const std::vector<TachNumber> numbers = tach_numbers();
    auto in_box = [](const TachNumber& n, int x, int y) {
        return std::abs(x + 0.5 - n.x) <= n.half_w && std::abs(y + 0.5 - n.y) <= n.half_h;
    };
    // Where a tick's stroke lies: across the band, within 2 px of its
    // middle line (the heaviest ticks are under 3.5 px wide).
    std::vector<Tick> ticks;
    for (const TachColumn& c : tach_columns)
        for (const Tick& t : tach_ticks(c)) ticks.push_back(t);
    auto in_band = [&](int x, int y) {
        for (const Tick& t : ticks) {
            const double a = t.bearing * pi / 180, dx = x + 0.5 - t.pivot.x, dy = y + 0.5 - t.pivot.y;
            const double along = dx * std::sin(a) - dy * std::cos(a), across = dx * std::cos(a) + dy * std::sin(a);
            if (along >= g::rpm_tick_band.inner - 0.5 && along <= g::rpm_tick_band.outer + 0.5 && std::abs(across) <= 2.0)
                return true;
        }
        return false;
    };
    auto grey = [&](int x, int y) {
        const Pixel p = b.at(x, y);
        return (p.r + p.g + p.b) / 3.0;
    };
    for (const TachNumber& n : numbers) {
        std::vector<double> ground;
        for (int y = int(n.y - n.half_h - 4); y <= int(n.y + n.half_h + 4); ++y)
            for (int x = int(n.x - n.half_w - 4); x <= int(n.x + n.half_w + 4); ++x)
                if (!in_box(n, x, y)) ground.push_back(grey(x, y));
        const double dial = quantile(ground, 0.5);
        std::vector<double> box;
        for (int y = int(n.y - n.half_h); y <= int(n.y + n.half_h) + 1; ++y)
            for (int x = int(n.x - n.half_w); x <= int(n.x + n.half_w) + 1; ++x)
                if (in_box(n, x, y)) box.push_back(std::abs(grey(x, y) - dial));
        const double cut = quantile(box, 0.92) / 3;
        auto inked = [&](int x, int y) { return std::abs(grey(x, y) - dial) > cut; };
        // Every island of ink that has a pixel in the box.
        const int x0 = int(n.x - n.half_w - 12), y0 = int(n.y - n.half_h - 12), w = int(2 * n.half_w + 25),
                  h = int(2 * n.half_h + 25);
        std::vector<char> seen(size_t(w) * h, 0);
        std::vector<std::string> reached;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                if (!in_box(n, x, y) || seen[size_t(y - y0) * w + (x - x0)] || !inked(x, y)) continue;
                std::vector<std::pair<int, int>> stack{{x, y}};
                seen[size_t(y - y0) * w + (x - x0)] = 1;
                while (!stack.empty()) {
                    auto [px, py] = stack.back();
                    stack.pop_back();
                    if (in_band(px, py)) reached.push_back("a tick at (" + std::to_string(px) + ", " + std::to_string(py) + ")");
                    for (const TachNumber& o : numbers)
                        if (&o != &n && in_box(o, px, py))
                            reached.push_back(o.name + " at (" + std::to_string(px) + ", " + std::to_string(py) + ")");
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = px + dx, ny = py + dy;
                            if (nx < x0 || ny < y0 || nx >= x0 + w || ny >= y0 + h) {
                                reached.push_back("beyond (" + std::to_string(nx) + ", " + std::to_string(ny) + ")");
                                continue;
                            }
                            char& sn = seen[size_t(ny - y0) * w + (nx - x0)];
                            if (sn || !inked(nx, ny)) continue;
                            sn = 1;
                            stack.push_back({nx, ny});
                        }
                }
            }
        EXPECT_TRUE(reached.empty()) << n.name << ": its ink runs into " << reached.size() << " pixel(s) of others, first "
                                     << reached.front() << "; expected a pixel of bare dial all round";
    }
}

// The auxiliary tank placard: black print on the pale card, every line of
// it 4.5:1 or more at 1:1 and 3:1 or more at half size, where a pilot
// reads it on a panel shown at half size. The boxes are the lines' ink
// boxes as the layout prints them, in gauge pixels.
TEST_F(Faces, ClusterPlacardContrast) {
    const test::BitmapResource b = bitmap(0x9100);
    ASSERT_EQ(b.width(), 499);
    const double fx = g::face_position.x;
    std::vector<Mark> marks = {{"heading AUXILIARY FUEL TANK", 197.0 - fx, 430.5, 103.0, 5.5, true},
                               {"line TANK CAPACITY 39 Litres", 197.0 - fx, 489.5, 85.0, 5.5, true}};
    const char* fractions[] = {"E", "1/4", "1/2", "3/4", "F"};
    const char* amounts[] = {"0", "9", "18", "26", "35"};
    for (int i = 0; i < 5; ++i) {
        const double cx = 106.0 + 51.0 * i - fx;
        marks.push_back({std::string("fraction ") + fractions[i], cx, 451.0, 7.0, 6.0, true});
        marks.push_back({std::string("amount ") + amounts[i], cx, 469.0, 8.0, 5.0, true});
    }
    check_contrast(b, marks, 4.5, 3.0, "placard");
}

// White print on the dark dials: the manifold dial's seven numerals and
// four lines of lettering; on the airspeed dial, and the same dial of "e1",
// every numeral of the knots scale (the small 10 of its first mark too), the
// inner scale's numerals and the KNOTS legend. Each at 4.5:1 or more at 1:1
// and 3:1 or more at half size. The boxes are the print's ink boxes as the
// layout centres it. The small marks between the airspeed numerals are
// printed faint and not measured.
TEST_F(Faces, DialPrintContrast) {
    const struct {
        uint32_t dial;  // the bitmap the print is on (0x3100's is on 0x8100 too)
        Mark m;
    } rows[] = {
        {0x2100, {"numeral 5", 57.3, 175.8, 4.4, 7.9, false}},     {0x2100, {"numeral 10", 65.7, 120.2, 9.1, 8.0, false}},
        {0x2100, {"numeral 15", 99.7, 76.2, 9.0, 8.0, false}},     {0x2100, {"numeral 20", 153.8, 55.7, 9.5, 8.0, false}},
        {0x2100, {"numeral 25", 208.1, 77.2, 9.4, 8.0, false}},    {0x2100, {"numeral 30", 242.1, 123.1, 9.5, 8.0, false}},
        {0x2100, {"numeral 35", 243.3, 179.8, 9.4, 8.0, false}},   {0x2100, {"legend MANIFOLD", 153.5, 94.5, 31.8, 5.7, false}},
        {0x2100, {"legend PRESSURE", 153.5, 113.5, 33.1, 5.7, false}},
        {0x2100, {"legend INCHES OF", 153.5, 196.5, 24.2, 4.2, false}},
        {0x2100, {"legend MERCURY", 153.5, 211.5, 22.4, 4.2, false}},
        {0x3100, {"rim 10", 153.0, 44.6, 4.6, 4.0, false}},        {0x3100, {"rim 20", 170.0, 55.3, 7.4, 6.2, false}},
        {0x3100, {"rim 30", 205.2, 73.2, 7.3, 6.2, false}},        {0x3100, {"rim 40", 237.0, 116.3, 7.3, 6.2, false}},
        {0x3100, {"rim 50", 237.0, 180.7, 7.3, 6.2, false}},       {0x3100, {"rim 60", 200.0, 227.8, 7.3, 6.2, false}},
        {0x3100, {"rim 70", 128.6, 242.1, 7.4, 6.2, false}},       {0x3100, {"rim 80", 75.4, 205.6, 7.3, 6.2, false}},
        {0x3100, {"rim 90", 54.0, 143.5, 7.3, 6.2, false}},        {0x3100, {"rim 100", 77.7, 89.1, 10.9, 6.2, false}},
        {0x3100, {"legend KNOTS", 123.4, 66.3, 17.3, 4.7, false}}, {0x3100, {"inner 0", 157.3, 86.2, 2.2, 4.0, false}},
        {0x3100, {"inner 30", 179.7, 94.5, 4.8, 4.0, false}},      {0x3100, {"inner 40", 199.3, 114.2, 4.8, 4.0, false}},
        {0x3100, {"inner 50", 210.6, 144.2, 4.8, 4.0, false}},     {0x3100, {"inner 60", 202.9, 177.4, 4.7, 4.0, false}},
        {0x3100, {"inner 70", 177.8, 203.6, 4.8, 4.0, false}},     {0x3100, {"inner 80", 139.7, 210.8, 4.7, 4.0, false}},
        {0x3100, {"inner 90", 107.3, 194.3, 4.7, 4.0, false}},     {0x3100, {"inner 100", 90.6, 162.9, 7.1, 4.0, false}},
        {0x3100, {"inner 110", 91.2, 132.1, 7.1, 4.0, false}},     {0x3100, {"inner 120", 103.8, 106.8, 7.1, 4.0, false}}};
    const struct {
        uint32_t id, dial;
        const char* what;
    } faces[] = {{0x2100, 0x2100, "manifold print"}, {0x3100, 0x3100, "airspeed print (AS)"},
                 {0x8100, 0x3100, "airspeed print (e1)"}};
    for (const auto& f : faces) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << f.id);
        const test::BitmapResource b = bitmap(f.id);
        ASSERT_EQ(b.width(), 302);
        std::vector<Mark> marks;
        for (const auto& r : rows)
            if (r.dial == f.dial) marks.push_back(r.m);
        check_contrast(b, marks, 4.5, 3.0, f.what);
    }
}

// White print in the cluster's windows, on the panel and on the nameplate
// band: every numeral and legend of the six scales, the tank heading and
// the maker's name, 4.5:1 or more at 1:1 and 3:1 or more at half size.
// The boxes are the boxes the layout fits each text to, inclusive gauge
// pixel ranges. The faint first mark of the lower fuel scale is not
// print to read and is not measured.
TEST_F(Faces, ClusterPrintContrast) {
    const test::BitmapResource b = bitmap(0x9100);
    ASSERT_EQ(b.width(), 499);
    const struct {
        const char* name;
        double x0, x1, y0, y1;
    } boxes[] = {{"ammeter 70, left", 81, 102, 94, 110}, {"ammeter 70, right", 185, 206, 94, 110}, {"ammeter minus", 84, 98, 122, 125},
                 {"ammeter plus", 189, 203, 117, 130}, {"legend AMPS.", 122, 172, 117, 131}, {"oil pressure PSI", 347, 376, 46, 61},
                 {"oil pressure 55", 369, 390, 91, 107}, {"oil pressure 115", 415, 437, 91, 107}, {"legend OIL PRESS.", 303, 412, 114, 129},
                 {"upper fuel 1/2", 139, 158, 321, 337}, {"upper fuel F", 195, 205, 321, 337}, {"upper legend FUEL.", 126, 171, 348, 362},
                 {"oil temperature deg F", 356, 372, 272, 287}, {"oil temperature 75", 306, 326, 318, 332}, {"oil temperature 180", 365, 395, 318, 332},
                 {"oil temperature 245", 403, 434, 318, 332}, {"legend OIL TEMP.", 324, 416, 347, 362}, {"lower fuel 1/2", 133, 157, 547, 561},
                 {"lower fuel F", 194, 203, 547, 561}, {"lower legend FUEL.", 117, 162, 576, 590}, {"cylinder head F", 361, 369, 505, 518},
                 {"cylinder head 200", 300, 331, 551, 566}, {"cylinder head 350", 361, 392, 551, 566}, {"cylinder head 500", 403, 434, 551, 566},
                 {"legend CYL. HD. TEMP.", 289, 428, 580, 595}, {"heading AUX 10.5 US GAL", 39, 247, 394, 409}, {"nameplate", 46, 470, 167, 219}};
    std::vector<Mark> marks;
    const double fx = g::face_position.x;
    for (const auto& k : boxes)
        marks.push_back({k.name, (k.x0 + k.x1 + 1) / 2 - fx, (k.y0 + k.y1 + 1) / 2, (k.x1 + 1 - k.x0) / 2,
                         (k.y1 + 1 - k.y0) / 2, false});
    check_contrast(b, marks, 4.5, 3.0, "cluster print");
}

// At 0, below the scale, each needle rests off its scale: within its tick
// band the bar (bitmap 0x2000's white core, -0.5 to 4.5 px to its +y side,
// and its grey fringe to 5.5) covers no tick, so the 50 tick stands clear of
// it; and the whole bar, fringes included (-1.5 to 6.5 px), covers no other
// printing but its own column's 50, whose lower corner the rest rows leave
// under the bar.
TEST_F(Faces, TachometerBarsAtZeroClearThePrinting) {
    const test::BitmapResource b = bitmap(0x1800);
    ASSERT_EQ(b.width(), 296);
    const struct {
        const g::Needle* n;
        double fifty_x, fifty_y;  // the own column's 50 label
    } needles[] = {{&g::rpm_e_needle, 100.0, 200.9}, {&g::rpm_r_needle, 174.0, 200.9}};
    for (const auto& k : needles) {
        const g::Needle* n = k.n;
        int zero = 0;
        while (n->rows[zero].value != 0.0) ++zero;
        const double bearing = g::row_bearing(*n, zero);
        const g::PointF p = pixel_middle(n->pivot);
        int inked = 0;
        for (double along = 25.5; along <= 71.5; along += 0.5)
            for (double side = -1.5; side <= 6.5; side += 0.5) {
                const g::PointF q = g::along(g::along(p, bearing, along), bearing + 90, side);
                const int x = int(q.x), y = int(q.y);
                const double r = std::hypot(x + 0.5 - p.x, y + 0.5 - p.y);
                const bool band = r >= g::rpm_tick_band.inner - 1 && r <= g::rpm_tick_band.outer + 1;
                if (band && (side < -0.5 || side > 5.5)) continue;
                if (!band && std::abs(x + 0.5 - k.fifty_x) <= 7.5 && std::abs(y + 0.5 - k.fifty_y) <= 6.5) continue;
                if (white_ink(b.at(x, y)) > 150 && ++inked <= 3)
                    ADD_FAILURE() << n->name << " at 0: " << (band ? "a tick" : "printing") << " under the bar at (" << x
                                  << ", " << y << "): " << rgb(b.at(x, y));
            }
        EXPECT_EQ(inked, 0) << n->name;
    }
}

// ---- The cluster: blob centres ---------------------------------------------

// The weighted centre column and the extent of the ink of one stroke,
// looked for in a box about where it should be.
struct Blob {
    double x = std::nan("");
    int left = 9999, right = -1, top = 9999, bottom = -1;
};

// The stroke is the island of ink, above half way from the box's ground to
// its peak, that holds the box's strongest pixel: dust and specks about it
// are left out.
Blob blob(const test::BitmapResource& b, const Ink& ink, int x0, int x1, int y0, int y1) {
    auto v = [&](int x, int y) { return ink(b.at(x - g::face_position.x, y)); };
    double ground = 1e9, peak = -1e9;
    int px = x0, py = y0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            ground = std::min(ground, v(x, y));
            if (v(x, y) > peak) peak = v(x, y), px = x, py = y;
        }
    Blob out;
    if (peak - ground <= 30) return out;
    const double half = (ground + peak) / 2;
    std::vector<char> seen(size_t(x1 - x0 + 1) * (y1 - y0 + 1), 0);
    std::vector<std::pair<int, int>> stack{{px, py}};
    seen[size_t(py - y0) * (x1 - x0 + 1) + (px - x0)] = 1;
    double sum = 0, sx = 0;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        const double w = v(x, y) - half;
        sum += w, sx += w * x;
        out.left = std::min(out.left, x), out.right = std::max(out.right, x);
        out.top = std::min(out.top, y), out.bottom = std::max(out.bottom, y);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < x0 || nx > x1 || ny < y0 || ny > y1) continue;
            char& s = seen[size_t(ny - y0) * (x1 - x0 + 1) + (nx - x0)];
            if (s || v(nx, ny) <= half) continue;
            s = 1;
            stack.push_back({nx, ny});
        }
    }
    out.x = sx / sum;
    return out;
}

TEST_F(Faces, ClusterStrokesWhereTheLayoutPutsThem) {
    const test::BitmapResource b = bitmap(0x9100);
    ASSERT_EQ(b.width(), 499);
    struct Case {
        std::string name;
        const g::Stroke& s;
        int left, right;  // the columns the stroke must keep within
    };
    std::vector<Case> cases;
    const int amps_x[] = {92, 117, 143, 168, 196};
    for (int i = 0; i < 5; ++i) cases.push_back({"ammeter tick " + std::to_string(amps_x[i]), g::op_amps_ticks[i], amps_x[i] - 5, amps_x[i] + 5});
    const g::FuelMarks& up = g::op_upper_fuel_marks;
    const g::FuelMarks& lo = g::op_lower_fuel_marks;
    cases.push_back({"upper fuel first mark", up.first, 68, 82});
    cases.push_back({"upper fuel second mark", up.second, 101, 111});
    cases.push_back({"upper fuel centre mark", up.centre, 146, 152});
    cases.push_back({"upper fuel pair, left", up.pair[0], 182, 194});
    cases.push_back({"upper fuel pair, right", up.pair[1], 199, 214});
    cases.push_back({"lower fuel first mark", lo.first, 65, 77});
    cases.push_back({"lower fuel second mark", lo.second, 99, 108});
    cases.push_back({"lower fuel centre mark", lo.centre, 144, 150});
    cases.push_back({"lower fuel pair, left", lo.pair[0], 180, 192});
    cases.push_back({"lower fuel pair, right", lo.pair[1], 197, 213});
    double worst = 0;
    for (const Case& k : cases) {
        const int half = int(std::ceil((std::abs(k.s.lean) + k.s.width) / 2)) + 2;
        const Blob m = blob(b, white_ink, int(k.s.x) - half, int(k.s.x) + half, k.s.top - 1, k.s.bottom + 1);
        EXPECT_TRUE(std::abs(m.x - k.s.x) <= 0.5) << k.name << ": centre expected at x " << k.s.x << ", found " << m.x;
        EXPECT_TRUE(m.left >= k.left && m.right <= k.right)
            << k.name << ": expected within x " << k.left << ".." << k.right << ", found " << m.left << ".." << m.right;
        EXPECT_TRUE(std::abs(m.top - k.s.top) <= 1 && std::abs(m.bottom - k.s.bottom) <= 1)
            << k.name << ": rows " << k.s.top << ".." << k.s.bottom << " expected, found " << m.top << ".." << m.bottom;
        if (m.x == m.x) worst = std::max(worst, std::abs(m.x - k.s.x));
    }
    std::printf("cluster strokes: largest miss %.2f px\n", worst);
}

// The band edges the rows name: the oil pressure's green ends where 49152
// points, the oil temperature's green gives way to amber where 16384 points;
// measured on the band's middle row as the point half way between the
// colours on either side.
TEST_F(Faces, ClusterBandEdgesOnTheRows) {
    const test::BitmapResource b = bitmap(0x9100);
    ASSERT_EQ(b.width(), 499);
    struct Case {
        const char* name;
        const g::Needle& n;
        int row;
        int band_row;  // gauge row through the band's middle
    } cases[] = {{"oil pressure green end, 49152", g::op_oil_press_needle, 1, 76},
                 {"oil temperature green to amber, 16384", g::op_oil_temp_needle, 2, 304}};
    for (const Case& k : cases) {
        const double bearing = g::row_bearing(k.n, k.row);
        const double yc = k.band_row + 0.5;
        const double expect = k.n.pivot.x + 0.5 + (k.n.pivot.y + 0.5 - yc) * std::tan(bearing * pi / 180);
        // Greenness along the row (gauge x), its level 3 to 5 px either side
        // of the edge, and where it falls through half way.
        auto green = [&](double gx) { return sample(b, green_ink, gx - g::face_position.x, yc); };
        double level_in = 0, level_out = 0;
        for (int i = 3; i <= 5; ++i) level_in += green(expect - i) / 3, level_out += green(expect + i) / 3;
        const double half = (level_in + level_out) / 2;
        double found = std::nan("");
        for (double x = expect - 3; x <= expect + 3; x += 0.02)
            if (green(x) < half) {
                found = x;
                break;
            }
        EXPECT_TRUE(level_in - level_out > 40) << k.name << ": green " << level_in << " inside, " << level_out << " beyond";
        EXPECT_TRUE(std::abs(found - expect) <= 0.5) << k.name << ": edge expected at x " << expect << ", found " << found;
        std::printf("%s: edge %.2f px from its row\n", k.name, found - expect);
    }
}

// The 115 of the oil pressure scale keeps within its columns.
TEST_F(Faces, ClusterLegendWithinItsColumns) {
    const test::BitmapResource b = bitmap(0x9100);
    ASSERT_EQ(b.width(), 499);
    const Blob m = blob(b, white_ink, 400, 450, 91, 107);
    EXPECT_TRUE(m.left >= 415 && m.right <= 437) << "115: expected within x 415..437, found " << m.left << ".." << m.right;
}

// ---- Physical parts ---------------------------------------------------------

// The windows: the dark blue-grey ground begins at each window's edges, or
// a few pixels in where the recess's wall shades it (looked for from just
// outside in, across each side; the placard covers the top of the lower
// windows where it overlaps them).
TEST_F(Faces, ClusterWindowsWhereTheGeometryPutsThem) {
    const test::BitmapResource b = bitmap(0x9100);
    ASSERT_EQ(b.width(), 499);
    const g::Rect& card = g::op_layout.placard;
    for (const g::Window& w : g::op_windows) {
        const g::Rect r = g::window_rect(w);
        const double my = (r.top + r.bottom) / 2;
        // The ground's blue at a step: the mean of the three pixels across
        // the scan, as a camera's colour noise differs from pixel to pixel
        // and an edge does not.
        auto first = [&](double x0, double y0, double dx, double dy) {
            for (int i = 0; i < 14; ++i) {
                const int x = int(std::floor(x0 + i * dx)), y = int(std::floor(y0 + i * dy));
                double blue = 0;
                for (int k = -1; k <= 1; ++k) blue += blue_ground(b.at(x + int(dy) * k, y + int(dx) * k)) / 3;
                if (blue >= 8) return i;
            }
            return -1;
        };
        // Scans start 3 px outside the edge: the window's first pixel is
        // step 3, and the ground shows from there to 4 px further in.
        std::vector<std::pair<const char*, int>> edges = {{"left", first(r.left - 3 + 0.5, my, 1, 0)},
                                                          {"right", first(r.right + 2 + 0.5, my, -1, 0)}};
        for (double f : {0.25, 0.75}) {
            const double mx = r.left + (r.right - r.left) * f;
            edges.push_back({"bottom", first(mx, r.bottom + 2 + 0.5, 0, -1)});
            const bool under_card = mx >= card.left && mx <= card.right && r.top <= card.bottom && r.top >= card.top;
            if (!under_card) edges.push_back({"top", first(mx, r.top - 3 + 0.5, 0, 1)});
        }
        for (auto [side, v] : edges)
            EXPECT_TRUE(v >= 3 && v <= 7) << w.needle->name << " window, " << side << " edge: ground from step " << v
                                          << ", expected 3 (the window's edge) to 7";
    }
}

// Screw heads: the lit metal of each head centred where the layout puts it.
TEST_F(Faces, ScrewHeadsWhereTheLayoutPutsThem) {
    struct Face {
        uint32_t id;
        const g::Screw* screws;
        int count;
    } faces[] = {{0x1800, g::rpm_layout.screws, 4},
                 {0x2100, g::mp_layout.screws, 4},
                 {0x3100, g::as_layout.screws, 4},
                 {0x8100, g::as_layout.screws, 4},
                 {0x9100, g::op_layout.placard_screws, 2}};
    for (const Face& f : faces) {
        const test::BitmapResource b = bitmap(f.id);
        ASSERT_GT(b.width(), 0);
        for (int i = 0; i < f.count; ++i) {
            const g::Screw& s = f.screws[i];
            double sum = 0, sx = 0, sy = 0;
            int dark_in_head = 0;
            const int r = int(std::ceil(s.head_r));
            for (int y = int(s.cy) - r - 3; y <= int(s.cy) + r + 3; ++y)
                for (int x = int(s.cx) - r - 3; x <= int(s.cx) + r + 3; ++x) {
                    const double d = std::hypot(x + 0.5 - s.cx, y + 0.5 - s.cy);
                    const Pixel p = b.at(x, y);
                    if (d <= s.head_r - 1.5 && p.black()) ++dark_in_head;
                    if (d > s.head_r + 1) continue;
                    // The head is whatever stands clear of the near-black of
                    // its shadow and the surround.
                    if ((p.r + p.g + p.b) / 3.0 < 30) continue;
                    sum += 1, sx += x + 0.5, sy += y + 0.5;
                }
            ASSERT_GT(sum, 0) << "0x" << std::hex << f.id << std::dec << " screw " << i << ": no head";
            EXPECT_EQ(dark_in_head, 0) << "0x" << std::hex << f.id << std::dec << " screw " << i << ": surround inside the head";
            EXPECT_LE(std::hypot(sx / sum - s.cx, sy / sum - s.cy), 1.0)
                << "0x" << std::hex << f.id << std::dec << " screw " << i << ": head expected about (" << s.cx << ", "
                << s.cy << "), lit metal centred at (" << sx / sum << ", " << sy / sum << ")";
        }
    }
}

// The cover plate: one dull grey with a faint green tint, about (82, 87, 81),
// as the median of its face inside the rim (shading and relief about it).
TEST_F(Faces, CoverPlateGrey) {
    const test::BitmapResource b = bitmap(0x4000);
    ASSERT_EQ(b.width(), 256);
    const g::PlateFace& p = g::blank_layout;
    std::vector<int> ch[3];
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (std::hypot(x + 0.5 - p.plate.cx, y + 0.5 - p.plate.cy) < p.ring_r - 4) {
                const Pixel q = b.at(x, y);
                ch[0].push_back(q.r), ch[1].push_back(q.g), ch[2].push_back(q.b);
            }
    int median[3];
    for (int c = 0; c < 3; ++c) {
        std::nth_element(ch[c].begin(), ch[c].begin() + ch[c].size() / 2, ch[c].end());
        median[c] = ch[c][ch[c].size() / 2];
    }
    const int want[3] = {p.paint.r, p.paint.g, p.paint.b};
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(median[c] - want[c]), 12) << "channel " << c << ": median " << median[c] << ", expected about " << want[c];
    EXPECT_TRUE(median[1] >= median[0] && median[1] >= median[2])
        << "green tint: median " << median[0] << "," << median[1] << "," << median[2];
}

// Round instruments stand on pure black: beyond the bezel (and its shadow)
// nothing but the screw heads (and the airspeed tube) is drawn.
TEST_F(Faces, SurroundAroundTheRoundInstruments) {
    struct Face {
        uint32_t id;
        g::Circle outline;  // the instrument's outer edge
        const g::Screw* screws;
        int screw_count;
        bool tube;
    } faces[] = {
        {0x1800, {g::rpm_layout.bezel.cx, g::rpm_layout.bezel.cy, g::rpm_layout.bezel.outer_r}, g::rpm_layout.screws, 4, false},
        {0x2100, {g::mp_layout.bezel.cx, g::mp_layout.bezel.cy, g::mp_layout.bezel.outer_r}, g::mp_layout.screws, 4, false},
        {0x3100, {g::as_layout.bezel.cx, g::as_layout.bezel.cy, g::as_layout.bezel.outer_r}, g::as_layout.screws, 4, true},
        {0x8100, {g::as_layout.bezel.cx, g::as_layout.bezel.cy, g::as_layout.bezel.outer_r}, g::as_layout.screws, 4, false},
        {0x4000, g::blank_layout.plate, nullptr, 0, false},
    };
    for (const Face& f : faces) {
        const test::BitmapResource b = bitmap(f.id);
        ASSERT_GT(b.width(), 0);
        int drawn = 0, inside_black = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double r = std::hypot(px - f.outline.cx, py - f.outline.cy);
                if (r < f.outline.r - 3 && b.at(x, y).black()) ++inside_black;
                if (r <= f.outline.r + 12) continue;
                bool near_screw = false;
                for (int i = 0; i < f.screw_count; ++i)
                    near_screw |= std::hypot(px - f.screws[i].cx, py - f.screws[i].cy) <= f.screws[i].head_r + 7;
                const g::Rect& t = g::as_tube.box;
                const bool in_tube = f.tube && px >= t.left && px <= t.right && py >= t.top && py <= t.bottom;
                if (near_screw || in_tube || b.at(x, y).black()) continue;
                if (++drawn <= 3)
                    ADD_FAILURE() << "0x" << std::hex << f.id << std::dec << ": (" << x << ", " << y << ") beyond the instrument: " << rgb(b.at(x, y));
            }
        EXPECT_EQ(drawn, 0) << "0x" << std::hex << f.id << ": drawn pixels beyond the instrument";
        EXPECT_EQ(inside_black, 0) << "0x" << std::hex << f.id << ": pure black inside the instrument";
    }
}

}  // namespace
