// The pictures themselves: the needle bitmaps pixel for pixel, the slip
// ball's tube in the airspeed face, the "e1" face against the airspeed face,
// and the engine cluster's surround.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/bitmap_fixture.h"

namespace {

using test::Pixel;

using Bitmaps = test::ModuleBitmaps;

using test::rgb;
// Tests the darkest channel, so a tinted pixel does not count: 235,235,235 is white, 255,255,234
// is not.
bool white(Pixel p) { return std::min({p.r, p.g, p.b}) >= 235; }
// Whatever lies between pure black and white(), of any hue; 106,101,101 counts.
bool grey(Pixel p) { return !p.black() && !white(p); }

// The three edgewise bars: white to the right edge, a one-row grey fringe
// above and below along their inner part only, pure black elsewhere.
TEST_F(Bitmaps, EdgewiseNeedleBars) {
    // Rows and columns are inclusive. For 0x9200 the bar fills rows 16..23 from column 46 to the
    // right edge, and the fringe takes rows 15 and 24 over columns 46..91.
    struct Bar {
        uint32_t id;
        int first_column, top, bottom;
        int fringe_last_column;  // the fringe covers first_column..this, the bar runs on to the edge
        const char* above;       // the fringe's colours
        const char* below;
    } bars[] = {
        {0x9200, 46, 16, 23, 91, "150,150,150", "110,110,110"},
        {0x7200, 55, 17, 24, 109, "150,150,150", "110,110,110"},
        {0x6200, 50, 17, 24, 100, "150,150,150", "110,110,110"},
    };
    for (const Bar& bar : bars) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << bar.id);
        test::BitmapResource b = bitmap(bar.id);
        // bitmap() returns a zero-sized image when the resource is missing; stop here, since the
        // loops below would then find nothing wrong.
        ASSERT_GT(b.width(), 0);
        int wrong = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const Pixel p = b.at(x, y);
                const bool in_bar = x >= bar.first_column && y >= bar.top && y <= bar.bottom;
                const bool fringe = x >= bar.first_column && x <= bar.fringe_last_column &&
                                    (y == bar.top - 1 || y == bar.bottom + 1);
                const std::string want = in_bar ? "white" : fringe ? (y < bar.top ? bar.above : bar.below) : "0,0,0";
                // The bar only has to be near white, while fringe and background must match their
                // exact values.
                const bool ok = in_bar ? white(p) : rgb(p) == want;
                // Wrong pixels are all counted but only the first five are printed, so a misplaced
                // picture does not flood the output.
                if (!ok && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): expected " << want << ", got " << rgb(p);
            }
        EXPECT_EQ(wrong, 0) << "pixels off the bar's picture";
    }
}

// Checks the needle around its pivot at (37, 25). Along row 25 columns 0..59 must not be white and
// columns 60..140 must be; columns 141..153 of that row are left open. The last column's lit rows
// must run from 23 to 26.
TEST_F(Bitmaps, SpeedNeedle) {
    test::BitmapResource b = bitmap(0x3200);
    ASSERT_EQ(b.width(), 155);
    EXPECT_EQ(rgb(b.at(37, 25)), "106,101,101") << "the pivot lies in the grey tail";
    // Both start outside the picture's rows, so a wholly black last column leaves 99..-1 and fails
    // the check below.
    int tip_top = 99, tip_bottom = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Pixel p = b.at(x, y);
            if (y < 18 || y > 31) {
                EXPECT_TRUE(p.black()) << "(" << x << ", " << y << ") outside rows 18..31: " << rgb(p);
            }
            if (y == 31 && x > 49) {
                EXPECT_TRUE(p.black()) << "(" << x << ", 31): row 31 only under columns 0..49";
            }
            if (x == 154 && !p.black()) tip_top = std::min(tip_top, y), tip_bottom = std::max(tip_bottom, y);
        }
    EXPECT_TRUE(tip_top == 23 && tip_bottom == 26) << "last column's rows " << tip_top << ".." << tip_bottom
                                                   << ", expected 23..26";
    for (int x = 0; x <= 59; ++x)
        EXPECT_FALSE(white(b.at(x, 25))) << "(" << x << ", 25): grey part, got white";
    for (int x = 60; x <= 140; ++x)
        EXPECT_TRUE(white(b.at(x, 25))) << "(" << x << ", 25): blade, got " << rgb(b.at(x, 25));
    for (int x = 0; x <= 49; ++x)
        EXPECT_TRUE(grey(b.at(x, 30)) && grey(b.at(x, 31))) << "column " << x << ": grey lower edge on rows 30, 31";
    // Pixel{} is pure black, so both end columns must be lit: column 0 is 37 left of the pivot,
    // column 154 is 117 right of it.
    EXPECT_TRUE(b.at(0, 25) != Pixel{} && b.at(154, 25) != Pixel{}) << "reaches 37 behind and 117 ahead of the pivot";
}

// Measures the box around the lit pixels and checks each one's tone by its distance from (331,
// 32.5). The expected box has the same centre: columns 318..343 span 318 to 344, rows 20..44 span
// 20 to 45.
TEST_F(Bitmaps, BallNeedle) {
    test::BitmapResource b = bitmap(0x8200);
    ASSERT_EQ(b.width(), 347);
    int left = 999, right = -1, top = 999, bottom = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Pixel p = b.at(x, y);
            if (p.black()) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            // Adding 0.5 measures from the pixel's middle, so pixel (331, 32) lies 0.5 from the
            // centre.
            const double r = std::hypot(x + 0.5 - 331.0, y + 0.5 - 32.5);
            // Within 10 pixels the tone must be exact; farther out, any neutral grey up to 30
            // passes.
            if (r < 10) {
                EXPECT_EQ(rgb(p), "30,30,30") << "(" << x << ", " << y << ") inside the disc";
            } else {
                EXPECT_TRUE(p.r <= 30 && p.r == p.g && p.g == p.b) << "(" << x << ", " << y << ") edge fades toward black: " << rgb(p);
            }
        }
    EXPECT_TRUE(left == 318 && right == 343 && top == 20 && bottom == 44)
        << "ball within columns " << left << ".." << right << ", rows " << top << ".." << bottom
        << ", expected 318..343, 20..44";
}

TEST_F(Bitmaps, AirspeedTube) {
    test::BitmapResource b = bitmap(0x3100);
    ASSERT_EQ(b.width(), 302);
    // White over grey: the glass's highlight and shading leave the tube's
    // stated tones as its median, within 8, in each half (off the lines).
    struct Half {
        const char* name;
        int top, bottom, tone;
    };
    // With the tolerance of 8, the upper median may be 237..253 and the lower one 166..182.
    for (const Half& h : {Half{"upper half", 322, 329, 245}, Half{"lower half", 335, 342, 174}}) {
        std::vector<int> v;
        // Columns 137..141 and 158..162 are skipped: the reference lines at 138..140 and 159..161,
        // with one column of margin on either side. That leaves 91 columns on 8 rows, 728 samples.
        for (int y = h.top; y <= h.bottom; ++y)
            for (int x = 100; x <= 200; ++x)
                if ((x < 137 || x > 141) && (x < 158 || x > 162)) {
                    const Pixel p = b.at(x, y);
                    v.push_back((p.r + p.g + p.b) / 3);
                }
        // Only the middle value, index 364 of 728, has to land in its sorted place, so a full sort
        // is not needed.
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        const int median = v[v.size() / 2];
        EXPECT_LE(std::abs(median - h.tone), 8) << h.name << ": median " << median << ", expected " << h.tone << " within 8";
    }
    // One row in the upper half, one between the halves and one in the lower, so a line missing
    // from any of these parts is noticed.
    for (int y : {324, 332, 339})
        for (int x : {138, 139, 140, 159, 160, 161}) {
            const Pixel p = b.at(x, y);
            EXPECT_TRUE(!p.black() && std::max({p.r, p.g, p.b}) <= 40)
                << "(" << x << ", " << y << "): reference line, drawn near-black, got " << rgb(p);
        }
    for (int y = 320; y <= 344; ++y) {
        EXPECT_FALSE(b.at(150, y).black()) << "tube 25 rows high in the middle: row " << y;
    }
    EXPECT_TRUE(b.at(150, 318).black() || !white(b.at(150, 318))) << "tube begins at row 320 in the middle";
    // Columns 86 and 216 flank the box 87..215 that the "e1" comparison expects to be blank; the
    // two tests must agree on the tube's extent.
    for (int y = 316; y <= 345; ++y) {
        EXPECT_TRUE(b.at(86, y).black()) << "(86, " << y << ") left of the tube";
        EXPECT_TRUE(b.at(216, y).black()) << "(216, " << y << ") right of the tube";
    }
    for (int y = 346; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            ASSERT_TRUE(b.at(x, y).black()) << "(" << x << ", " << y << ") below the tube";
}

// "e1" is the airspeed face without its tube, three rows taller.
TEST_F(Bitmaps, SlipBallFaceIsTheAirspeedFaceWithoutItsTube) {
    test::BitmapResource as = bitmap(0x3100), e1 = bitmap(0x8100);
    ASSERT_TRUE(as.width() == 302 && e1.width() == 302 && e1.height() == 355);
    int differing_rows = 0;
    for (int y = 0; y < e1.height(); ++y) {
        bool row_ok = true;
        for (int x = 0; x < 302; ++x) {
            const bool tube = x >= 87 && x <= 215 && y >= 316 && y <= 345;
            // The test on y comes first, so as.at() is never asked for rows 352..354, which lie
            // below the airspeed face's 352 listed rows.
            const Pixel want = y >= 352 || tube ? Pixel{} : as.at(x, y);
            if (e1.at(x, y) != want) row_ok = false;
        }
        if (!row_ok && ++differing_rows <= 5) ADD_FAILURE() << "row " << y << " differs from the airspeed face";
    }
    EXPECT_EQ(differing_rows, 0);
}

TEST_F(Bitmaps, ClusterSurroundOnlyInTheEdgeWedges) {
    test::BitmapResource b = bitmap(0x9100);
    ASSERT_TRUE(b.width() == 499 && b.height() == 660);
    int outside = 0, wedge = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.at(x, y).black()) {
                // The top 9 rows, the left 15 columns and the right 17 (482..498). The bottom edge
                // has no band of its own, so black there must fall in the side columns.
                const bool in_wedges = y < 9 || x < 15 || x >= b.width() - 17;
                wedge += in_wedges;
                if (!in_wedges && ++outside <= 5) ADD_FAILURE() << "(" << x << ", " << y << ") pure black off the edges";
            }
    EXPECT_EQ(outside, 0);
    // A picture with no pure black at all would pass the count above, so some surround is required
    // too.
    EXPECT_GT(wedge, 0) << "the turned photograph leaves wedges of surround";
    EXPECT_TRUE(b.at(0, 0).black() && b.at(498, 0).black() && b.at(498, 659).black()) << "corners in the wedges";
}

}  // namespace
