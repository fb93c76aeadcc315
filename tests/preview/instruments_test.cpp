// What a pilot sees of the instruments, measured in rendered pictures: where
// the slip balls stand, that one deflection moves the two balls in opposite
// senses, that every edgewise bar shows only inside its window, and that the
// tachometer's white needles stand out from the dial at every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gauges/geometry.h"
#include "host/module/module_host.h"
#include "tests/module_under_test.h"
#include "tests/preview/preview_fixture.h"

namespace {

using preview::GaugeModel;
using preview::Layer;

using test::single_needle;

struct Centre {
    double x, y, weight;
};

// Coverage-weighted centre of what a lone needle draws for a source value.
Centre drawn_centre(const GaugeModel& g, double value) {
    preview::FrameRenderer r(g, /*draw_face=*/false);
    const Layer& l = r.frame({preview::needle_direction(g.needles[0], value)});
    Centre c{0, 0, 0};
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
            const double a = l.at(x, y).a / 255.0;
            c.weight += a, c.x += a * (l.origin_x + x + 0.5), c.y += a * (l.origin_y + y + 0.5);
        }
    if (c.weight > 0) c.x /= c.weight, c.y /= c.weight;
    // Pixel (i, j) covers [i, i+1): report in the pixel-index convention.
    c.x -= 0.5, c.y -= 0.5;
    return c;
}

struct Ball {
    const char* gauge;
    int needle;
    double value;
    double x, y;  // the ball's centre, rounded to whole pixels
};

// The ball rides 330.5 pixels out along the needle: in the tube below the
// airspeed dial, and above the "e1" gauge's top edge.
TEST(SlipBalls, StandWhereTheirTablesPutThem) {
    const Ball balls[] = {
        {"AS", 0, 127, 210, 326}, {"AS", 0, 0, 157, 331}, {"AS", 0, -127, 94, 327},
        {"e1", 0, 127, 4, -58},   {"e1", 0, 0, 142, -98}, {"e1", 0, -127, 291, -73},
    };
    for (const Ball& b : balls) {
        const Centre c = drawn_centre(single_needle(b.gauge, b.needle), b.value);
        ASSERT_GT(c.weight, 300) << b.gauge << " at " << b.value << ": ball not drawn";
        EXPECT_TRUE(std::abs(c.x - b.x) <= 1.5 && std::abs(c.y - b.y) <= 1.5)
            << b.gauge << " ball at " << b.value << ": expected about (" << b.x << ", " << b.y << "), drawn at ("
            << c.x << ", " << c.y << ")";
    }
    // Every value keeps the e1 ball wholly above the gauge's top edge.
    for (double v = -127; v <= 127; v += 12.7)
        EXPECT_LT(drawn_centre(single_needle("e1", 0), v).y, -57) << "e1 ball at " << v;
}

TEST(SlipBalls, OneDeflectionMovesTheTwoBallsInOppositeSenses) {
    const GaugeModel as = single_needle("AS", 0), e1 = single_needle("e1", 0);
    const double as_middle = drawn_centre(as, 0).x, e1_middle = drawn_centre(e1, 0).x;
    for (double v : {64.0, 127.0, 300.0}) {
        EXPECT_GT(drawn_centre(as, v).x, as_middle + 10) << "AS ball at " << v << " moves right";
        EXPECT_LT(drawn_centre(e1, v).x, e1_middle - 10) << "e1 ball at " << v << " moves left";
    }
    // Not a number: the lower bound, the AS ball's left end and the e1
    // ball's right end.
    const double nan = std::nan("");
    EXPECT_NEAR(drawn_centre(as, nan).x, drawn_centre(as, -127).x, 0.01);
    EXPECT_NEAR(drawn_centre(e1, nan).x, drawn_centre(e1, -127).x, 0.01);
    EXPECT_GT(drawn_centre(e1, nan).x, e1_middle + 100) << "NaN puts the e1 ball at its right end";
}

bool inside(const geometry::Window& w, double x, double y) {
    if (x < w.left || x > w.right + 1 || y < w.top || y > w.bottom + 1) return false;
    const double r = w.corner_radius;
    const double cx = std::clamp(x, w.left + r, w.right + 1 - r), cy = std::clamp(y, w.top + r, w.bottom + 1 - r);
    return std::hypot(x - cx, y - cy) <= r;
}

// Each edgewise bar shows inside its own window at both ends of its travel
// and at every calibration row, and nowhere else.
TEST(ClusterBars, ShowOnlyInsideTheirWindows) {
    for (const geometry::Window& w : geometry::op_windows) {
        const geometry::Needle& n = *w.needle;
        int index = -1;
        for (int i = 0; i < geometry::gauges[5].needle_count; ++i)
            if (geometry::gauges[5].needles[i] == &n) index = i;
        ASSERT_GE(index, 0) << n.name;
        GaugeModel g = single_needle("op", index);
        std::vector<double> values = {n.lower, n.upper, -1e9, 1e12};
        for (int r = 0; r < n.row_count; ++r) values.push_back(n.rows[r].value);
        for (double v : values) {
            preview::FrameRenderer renderer(g, false);
            const Layer& l = renderer.frame({preview::needle_direction(g.needles[0], v)});
            int drawn = 0, outside = 0;
            for (int y = 0; y < l.height; ++y)
                for (int x = 0; x < l.width; ++x) {
                    if (l.at(x, y).a == 0) continue;
                    ++drawn;
                    if (!inside(w, l.origin_x + x + 0.5, l.origin_y + y + 0.5)) ++outside;
                }
            EXPECT_GT(drawn, 300) << n.name << " at " << v << ": bar not drawn";
            EXPECT_EQ(outside, 0) << n.name << " at " << v << ": " << outside << " of " << drawn
                                  << " bar pixels outside its window";
        }
    }
}

// Relative luminance of a pixel (premultiplied, drawn opaque here), as
// contrast ratios are reckoned.
double luminance(const preview::Px& p) {
    auto lin = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
}

// Each tachometer needle as the host draws it over the face, turned to each
// of its calibration rows, at 1:1: the white core of the bar (the pixels the
// needle alone covers fully in white) against the bare dial under the bar
// (of the face's pixels there, those nearer the darkest than the lightest
// in contrast, its lightest tenth: the white numbers and ticks the bar lies
// across are print), at 4.5:1 or more.
TEST(Tachometer, NeedleCoresStandOutFromTheDial) {
    double worst = 1e9;
    for (int index = 0; index < 2; ++index) {
        const GaugeModel g = single_needle("RPM", index);
        const preview::NeedleModel& n = g.needles[0];
        for (size_t row = 0; row < n.rows.size(); ++row) {
            const double direction = preview::needle_direction(n, n.rows[row].value);
            preview::FrameRenderer alone(g, /*draw_face=*/false), over(g);
            const Layer& bar = alone.frame({direction});
            const Layer& drawn = over.frame({direction});
            const Layer& face = over.background();
            std::vector<double> core, under;
            for (int y = 0; y < bar.height; ++y)
                for (int x = 0; x < bar.width; ++x) {
                    const preview::Px p = bar.at(x, y);
                    if (p.a == 0) continue;
                    const int fx = bar.origin_x + x - face.origin_x, fy = bar.origin_y + y - face.origin_y;
                    const int dx = bar.origin_x + x - drawn.origin_x, dy = bar.origin_y + y - drawn.origin_y;
                    ASSERT_TRUE(fx >= 0 && fy >= 0 && fx < face.width && fy < face.height);
                    under.push_back(luminance(face.at(fx, fy)));
                    if (p.a == 255 && std::min({p.r, p.g, p.b}) >= 240) core.push_back(luminance(drawn.at(dx, dy)));
                }
            ASSERT_GT(core.size(), 100u) << n.label << " at row " << row + 1 << ": no white core drawn";
            const double lo = quantile(under, 0.05), hi = quantile(under, 0.98);
            const double mid = std::sqrt((lo + 0.05) * (hi + 0.05)) - 0.05;
            std::vector<double> bare;
            for (double v : under)
                if (v < mid) bare.push_back(v);
            const double white = quantile(core, 0.1), dial = quantile(bare, 0.9);
            const double c = (white + 0.05) / (dial + 0.05);
            EXPECT_GE(c, 4.5) << "RPM " << n.label << " at row " << row + 1 << " (value " << n.rows[row].value
                              << "): core " << white << " against dial " << dial << ", contrast " << c
                              << ":1, expected at least 4.5:1";
            worst = std::min(worst, c);
        }
    }
    std::printf("tachometer needles as drawn, at every row: lowest contrast %.2f:1\n", worst);
}

}  // namespace
