// The rendered pictures, measured by their pixels against the geometry: at
// each calibration row every needle lies along the bearing of its row's
// mark, placed by its pivot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gauges/geometry.h"
#include "host/module/module_host.h"
#include "host/draw/compositor.h"
#include "host/draw/pictures.h"
#include "host/module/readings.h"
#include "tests/module_under_test.h"
#include "tests/preview/preview_fixture.h"

namespace {

using preview::GaugeModel;
using preview::Layer;

using test::single_needle;
preview::ModuleHost& host() { return test::preview_host(); }

// Mean place and principal direction of a set of weighted pixels.
struct Blob {
    double weight = 0;
    double x = 0, y = 0;     // centroid, pixel centres
    double axis_deg = 0;     // principal axis as a bearing, in [0, 180)
    double elongation = 0;   // ratio of the two spreads
};

template <typename Weight>
Blob measure(int x0, int y0, int w, int h, Weight weight_of) {
    Blob b;
    double sx = 0, sy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double wt = weight_of(x, y);
            b.weight += wt, sx += wt * (x0 + x + 0.5), sy += wt * (y0 + y + 0.5);
        }
    if (b.weight <= 0) return b;
    b.x = sx / b.weight, b.y = sy / b.weight;
    double cxx = 0, cyy = 0, cxy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double wt = weight_of(x, y), dx = x0 + x + 0.5 - b.x, dy = y0 + y + 0.5 - b.y;
            cxx += wt * dx * dx, cyy += wt * dy * dy, cxy += wt * dx * dy;
        }
    const double tr = cxx + cyy, det = cxx * cyy - cxy * cxy, disc = std::sqrt(std::max(0.0, tr * tr / 4 - det));
    const double l1 = tr / 2 + disc, l2 = tr / 2 - disc;
    b.elongation = l2 > 0 ? std::sqrt(l1 / l2) : 1e9;
    // Major axis direction (ex, ey) in screen coordinates, as a bearing.
    const double angle = 0.5 * std::atan2(2 * cxy, cxx - cyy);
    double bear = std::atan2(std::cos(angle), -std::sin(angle)) * 180 / std::numbers::pi;
    bear = std::fmod(bear + 360.0, 180.0);
    b.axis_deg = bear;
    return b;
}

// The visible pixels of a needle's bitmap, relative to its pivot (offset).
Blob bitmap_blob(uint32_t id, const geometry::Needle& n) {
    preview::Bitmap bm;
    EXPECT_EQ(host().load_bitmap(id, bm), "");
    Blob b = measure(-n.offset.x, -n.offset.y, bm.width, bm.height,
                     [&](int x, int y) { return bm.at(x, y) == preview::surround ? 0.0 : 1.0; });
    // measure() counts pixel centres; the pivot is a pixel centre too.
    b.x -= 0.5, b.y -= 0.5;
    return b;
}

double angle_between(double a, double b) { return std::abs(geometry::turn(a, b)); }

struct Case {
    const geometry::Gauge* gauge;
    int needle;
    int row;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.gauge->needles[c.needle]->name << " row " << c.row + 1;
}

std::vector<Case> every_row() {
    std::vector<Case> out;
    for (const geometry::Gauge& g : geometry::gauges)
        for (int i = 0; i < g.needle_count; ++i)
            for (int r = 0; r < g.needles[i]->row_count; ++r) out.push_back({&g, i, r});
    return out;
}

class AtEveryRow : public testing::TestWithParam<Case> {};

// The needle turned to a calibration row lies along the bearing from its
// pivot to that row's mark (within 2 degrees), and its visible pixels stand
// where its bitmap puts them relative to the pivot. A row the callback's
// bounds never reach shows the needle at the bound instead.
TEST_P(AtEveryRow, NeedleLiesAcrossTheMark) {
    const Case c = GetParam();
    const geometry::Needle& n = *c.gauge->needles[c.needle];
    GaugeModel g = single_needle(c.gauge->name, c.needle);
    ASSERT_EQ(g.needles.size(), 1u);
    double value = n.rows[c.row].value;
    double expected = geometry::row_bearing(n, c.row);
    if (value < n.lower || value > n.upper) {
        // The rows the bounds never reach, and where the needle stands at the
        // nearer bound instead: the ammeter's row for 130, which the callback
        // holds at 91, 70 % of the way from its 0 row's bearing.
        const struct { const char* needle; int row; double bearing; } held[] = {
            {"op_amps_needle", 1, 22.9146583905},
        };
        const auto* h = std::find_if(std::begin(held), std::end(held),
                                     [&](const auto& e) { return e.row == c.row && std::string(e.needle) == n.name; });
        ASSERT_NE(h, std::end(held)) << "value " << value << " lies past the bounds " << n.lower << " .. " << n.upper
                                     << ", and the test names no bearing for it";
        expected = h->bearing;
    }
    preview::FrameRenderer r(g, /*draw_face=*/false);
    const Layer& l = r.frame({preview::needle_direction(g.needles[0], value)});
    const Blob seen = measure(l.origin_x, l.origin_y, l.width, l.height, [&](int x, int y) { return l.at(x, y).a / 255.0; });
    const Blob art = bitmap_blob(n.resource_id, n);
    ASSERT_GT(seen.weight, 0.5 * art.weight) << "too little of the needle was drawn";
    EXPECT_NEAR(seen.weight, art.weight, 0.05 * art.weight + 4) << "drawn coverage differs from the bitmap's";

    // Where the bitmap's visible pixels should land, pivot-relative.
    const double rad = expected * std::numbers::pi / 180;
    const double dx = std::sin(rad), dy = -std::cos(rad), nx = std::cos(rad), ny = std::sin(rad);
    const double px = n.pivot.x + 0.5, py = n.pivot.y + 0.5;
    const double ex = px + art.x * dx + art.y * nx, ey = py + art.x * dy + art.y * ny;
    const double seen_bearing = geometry::bearing(px, py, seen.x, seen.y);
    const double art_bearing = geometry::bearing(px, py, ex, ey);
    EXPECT_LE(angle_between(seen_bearing, art_bearing), 2.0)
        << "needle's pixels centre at bearing " << seen_bearing << " from the pivot, expected " << art_bearing
        << " (mark at " << expected << ")";
    EXPECT_LE(std::hypot(seen.x - ex, seen.y - ey), 1.5)
        << "needle's pixels centre at (" << seen.x << ", " << seen.y << "), expected (" << ex << ", " << ey << ")";
    if (art.elongation > 3) {
        // A bar: its own axis runs along the mark's bearing.
        EXPECT_LE(std::min(angle_between(seen.axis_deg, expected), angle_between(seen.axis_deg + 180, expected)), 2.0)
            << "bar's axis at " << seen.axis_deg << " (or opposite), mark at " << expected;
    }
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.gauge->needles[info.param.needle]->name) + "_row" + std::to_string(info.param.row + 1);
}

INSTANTIATE_TEST_SUITE_P(Golden, AtEveryRow, testing::ValuesIn(every_row()), case_name);

// At half size the needles stand where they stand at full size, halved.
TEST(Placement, HalfScaleKeepsTheNeedlesInPlace) {
    for (int i = 0; i < 2; ++i) {
        GaugeModel g = single_needle("RPM", i);
        preview::FrameRenderer r(g, false);
        for (const geometry::Row& row : geometry::gauges[0].needles[i]->rows) {
            const Layer& full = r.frame({preview::needle_direction(g.needles[0], row.value)});
            const Blob a = measure(full.origin_x, full.origin_y, full.width, full.height,
                                   [&](int x, int y) { return full.at(x, y).a / 255.0; });
            const Layer half = preview::resample(full, 0.5);
            const Blob b = measure(half.origin_x, half.origin_y, half.width, half.height,
                                   [&](int x, int y) { return half.at(x, y).a / 255.0; });
            EXPECT_NEAR(b.x, a.x / 2, 0.5) << "needle " << i + 1 << " at " << row.value;
            EXPECT_NEAR(b.y, a.y / 2, 0.5) << "needle " << i + 1 << " at " << row.value;
            EXPECT_NEAR(b.weight, a.weight / 4, 0.05 * a.weight / 4) << "coverage, needle " << i + 1 << " at " << row.value;
        }
    }
}

// The cylinder-head needle's pivot lies six rows below the face; it is
// placed by that pivot all the same, and the canvas holds the pivot row.
TEST(Placement, PivotOutsideTheFaceStillPlacesTheNeedle) {
    GaugeModel g = single_needle("op", 0);
    const geometry::Needle& n = geometry::op_cht_needle;
    EXPECT_EQ(g.needles[0].pivot_y, n.pivot.y);
    EXPECT_GT(n.pivot.y, g.rect.y1 - 1) << "the case needs a pivot below the face";
    preview::FrameRenderer r(g, false);
    for (int row = 0; row < n.row_count; ++row) {
        const Layer& l = r.frame({preview::needle_direction(g.needles[0], n.rows[row].value)});
        const Blob seen = measure(l.origin_x, l.origin_y, l.width, l.height, [&](int x, int y) { return l.at(x, y).a / 255.0; });
        const double d = std::hypot(seen.x - (n.pivot.x + 0.5), seen.y - (n.pivot.y + 0.5));
        // The bar runs from 49 to 141 pixels out.
        EXPECT_GT(d, 80) << "row " << row + 1;
        EXPECT_LT(d, 110) << "row " << row + 1;
        EXPECT_LE(angle_between(geometry::bearing(n.pivot.x + 0.5, n.pivot.y + 0.5, seen.x, seen.y), geometry::row_bearing(n, row)), 6.0)
            << "row " << row + 1;
    }
}

// The "e1" ball travels above the gauge: the canvas reaches up to hold it,
// while the gauge's rectangle stays the face's.
TEST(Placement, CanvasReachesBeyondTheRectangleForTheE1Ball) {
    GaugeModel g;
    ASSERT_EQ(host().model("e1", g), "");
    EXPECT_EQ(g.rect.x0, 0);
    EXPECT_EQ(g.rect.y0, 0);
    EXPECT_EQ(g.rect.x1, 9 + geometry::e1_face.width);
    EXPECT_EQ(g.rect.y1, geometry::e1_face.height);
    EXPECT_LT(g.extent.y0, -100) << "the ball rises to about y -111";
    EXPECT_LT(g.extent.x0, -5) << "at 127 the ball stands left of the gauge";
    GaugeModel rpm;
    ASSERT_EQ(host().model("RPM", rpm), "");
    EXPECT_EQ(rpm.extent.y0, 0) << "RPM's needles stay on the face";
}

// Smooth sampling fades a needle into what lies under it, never into the
// black surround: over a light face no pixel comes out darker than either.
TEST(Sampling, NoDarkFringeAroundANeedle) {
    preview::Bitmap face{40, 40, std::vector<preview::Rgb8>(1600, preview::Rgb8{200, 200, 200})};
    preview::Bitmap bar{30, 9, std::vector<preview::Rgb8>(270, preview::surround)};
    for (int y = 3; y < 6; ++y)
        for (int x = 10; x < 30; ++x) bar.at(x, y) = {255, 255, 255};
    GaugeModel g;
    g.name = "test";
    g.face = std::make_shared<const preview::Sprite>(preview::make_sprite(face));
    preview::NeedleModel n;
    n.pivot_x = n.pivot_y = 20;
    n.offset_x = 0, n.offset_y = 4;
    n.rows = {{20, 0, 0.0}, {40, 20, 1.0}};
    n.sprite = std::make_shared<const preview::Sprite>(preview::make_sprite(bar));
    n.callback = [](double v) { return v; };
    g.needles = {n};
    preview::prepare(g);
    preview::FrameRenderer r(g);
    for (double bearing : {0.0, 17.0, 45.0, 101.3, 200.0, 333.3}) {
        const Layer& l = r.frame({bearing});
        for (double scale : {1.0, 0.5, 0.37, 1.7}) {
            const preview::Image img = preview::flatten(preview::resample(l, scale), preview::Rgb8{200, 200, 200});
            int darker = 0;
            for (const preview::Rgb8& p : img.px) darker += p.r < 199 || p.g < 199 || p.b < 199;
            EXPECT_EQ(darker, 0) << "bearing " << bearing << " scale " << scale;
        }
    }
}

// The host writes each row's direction into the row's host-owned degrees.
TEST(Records, RowDirectionsAreKeptInDegrees) {
    GaugeModel g;
    ASSERT_EQ(host().model("RPM", g), "");
    const auto chain = host().chain(host().find("RPM"));
    ASSERT_EQ(chain.size(), 3u);
    const auto* e = reinterpret_cast<const NeedleElement*>(chain[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(e->calibration[i].degrees, geometry::row_bearing(geometry::rpm_e_needle, i), 1e-9) << "row " << i + 1;
    EXPECT_TRUE(preview::service_calls().empty()) << "the module called a host service";
}

}  // namespace

// A panel drawn frame after frame redoes only what the needles changed; each
// frame must equal the same frame drawn afresh.
TEST(Panel, FrameAfterFrameEqualsAFreshDrawing) {
    std::map<std::string, preview::GaugeModel> models;
    for (const char* n : {"RPM", "op", "e1"}) ASSERT_EQ(host().model(n, models[n]), "") << n;
    const std::vector<preview::Placement> placed = {
        {&models["RPM"], "RPM", {10, 10, 148, 155}}, {&models["op"], "op", {170, 0, 250, 330}}, {&models["e1"], "e1", {0, 200, 151, 176}}};
    preview::Style style;
    style.scale = 1.3;
    preview::Compositor running(placed, style);
    const int frames = 8;
    for (int f = 0; f < frames; ++f) {
        preview::Values v;
        for (auto& [name, m] : models) {
            const auto s = preview::sweep_values(m, (f * 5) % frames, frames);
            for (size_t i = 0; i < m.needles.size(); ++i) v[m.needles[i].token] = s[i];
        }
        auto value_of = [&](uint32_t t) { return v.count(t) ? v[t] : 0.0; };
        const preview::Image& a = running.frame(value_of);
        preview::Compositor fresh(placed, style);
        const preview::Image& b = fresh.frame(value_of);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        size_t diff = 0;
        for (; diff < a.px.size(); ++diff)
            if (a.px[diff].r != b.px[diff].r || a.px[diff].g != b.px[diff].g || a.px[diff].b != b.px[diff].b) break;
        EXPECT_EQ(diff, a.px.size()) << "frame " << f + 1 << ": first differing pixel (" << diff % size_t(a.width) << ", "
                                     << diff / size_t(a.width) << ")";
    }
}

// Text outside the font's printable ASCII (a gauge name read from a module, a
// sheet title) draws and measures as the same text with a '?' for each
// character the font lacks, never as whatever lies past the font's tables.
TEST(Text, CharactersTheFontLacksAreQuestionMarks) {
    const struct {
        const char* name;
        const char* text;
        const char* drawn;
    } cases[] = {
        {"UTF-8", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "Gr??e ?"},
        {"control characters", "a\x01\x7F" "b", "a??b"},
        {"a Windows-1252 byte", "\xF6l", "?l"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preview::text_width(c.text), preview::text_width(c.drawn)) << c.name;
        preview::Image got(60, 12, {0, 0, 0}), want(60, 12, {0, 0, 0});
        preview::text(got, 1, 1, c.text, {255, 255, 255});
        preview::text(want, 1, 1, c.drawn, {255, 255, 255});
        int differ = 0;
        for (size_t i = 0; i < want.px.size(); ++i) differ += !(want.px[i] == got.px[i]);
        EXPECT_EQ(differ, 0) << c.name << ": pixels differing from \"" << c.drawn << "\"";
    }
}

namespace {

// Every label of a gauge's report plot ends inside the picture: one longer
// than its room is shortened with "...", not cut at the picture's edge.
TEST(Text, ReportPlotLabelsEndInsideThePicture) {
    for (const std::string& g : host().gauge_names()) {
        GaugeModel m;
        ASSERT_EQ(host().model(g, m), "") << g;
        preview::attach_face_readings(m);
        const preview::Image plot = preview::report_plot(m);
        int inked = 0, first_row = -1;
        for (int y = 0; y < plot.height; ++y)
            for (int x = plot.width - 3; x < plot.width; ++x) {
                const preview::Rgb8 p = plot.at(x, y);
                if (p.r != 250 || p.g != 250 || p.b != 246) inked += 1, first_row = first_row < 0 ? y : first_row;
            }
        EXPECT_EQ(inked, 0) << g << ": pixels drawn in the picture's last 3 columns, the first in row " << first_row;
    }
}

}  // namespace
