// What the preview host tells a panel designer: face readings of values,
// and sweeps by rising value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/draw/pictures.h"
#include "host/module/gauge_model.h"
#include "host/module/readings.h"
#include "tests/expected_gauges.h"
#include "tests/preview/preview_fixture.h"

namespace {

preview::GaugeModel gauge(const std::string& name) {
    preview::GaugeModel g;
    EXPECT_EQ(test::preview_host().model(name, g), "") << name;
    preview::attach_face_readings(g);
    return g;
}

struct ReadingCase {
    const char* gauge;
    int needle;
    double value;
    const char* expected;
};

TEST(FaceReadings, ValuesReadAsTheFaceShowsThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ReadingCase cases[] = {
        {"RPM", 0, 9830, "60 % RPM"},
        {"RPM", 0, 13107.2, "80 % RPM"},
        {"RPM", 0, 20000, "100 % RPM"},
        {"RPM", 1, nan, "below the E column's 50, off the scale"},
        {"RPM", 1, 30, "between the mark \"below the E column's 50, off the scale\" and 50 % RPM"},
        {"RPM", 0, 4000, "between the mark \"below the R column's 50, off the scale\" and 50 % RPM"},
        {"RPM", 1, 35.94073264, "50 % RPM"},
        {"MP", 0, 8189, "14.3 inHg"},
        {"MP", 0, 7108.872996, "12.5 inHg"},
        {"AS", 1, 36.20336941, "40 knots"},
        {"AS", 1, 60, "60 knots"},
        {"e1", 0, 0, "the ball at the top of the dial"},
        {"op", 5, 49152, "115 PSI"},
        {"op", 1, 500, "28.4 A"},
        {"op", 1, 0, "straight up, left of the centre tick"},
        {"op", 0, 0, "left of the band"},
        {"op", 0, 100000, "between the mark \"left of the band\" and 200 deg F"},
        {"op", 0, 251535.5596, "200 deg F"},
        {"op", 2, 45, "between the marks \"the second mark\" and \"the centre mark, 1/2\""},
    };
    for (const ReadingCase& c : cases) {
        const preview::GaugeModel g = gauge(c.gauge);
        ASSERT_LT(size_t(c.needle), g.needles.size()) << c.gauge;
        EXPECT_EQ(preview::face_reading(g.needles[size_t(c.needle)], c.value), c.expected)
            << c.gauge << " needle " << c.needle << " at " << c.value;
    }
}

// Every figure printed on a face is a reading, at the token value that
// turns the needle to where it is printed. The bearings are the marks'
// places on the faces' print, as seen from the needle's pivot: the cluster's
// band marks at their bands' middle rows (CHT 200 at gauge pixel (309,
// 536.5), 350 11.25 px left of the 800000 row's ray; oil temperature 75 at
// (306.5, 304), 180 12.5 px right of the 8000 row's; oil pressure's 55 where
// the green begins, (383.5, 76.5)), the ammeter's ticks at their centres,
// the tachometer's 50 ticks at their bearings and its tens spaced as from 60
// to 100, the manifold pressure's inch marks evenly spaced, the airspeed
// rim's figures at their bearings from the dial's centre. The host's needle
// at that token value must point there; a mark past the table's end has no
// token value, and one past the callback's bound is never reached.
TEST(FaceReadings, EveryPrintedFigureIsAReadingWhereItIsPrinted) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* gauge;
        int needle;
        double figure, token, bearing;
        bool reached;
    } marks[] = {
        {"RPM", 0, 50, 4620.462977, 221.0, true},
        {"RPM", 0, 80, 13107, 266.7, true},
        {"RPM", 0, 110, none, 323.1, false},
        {"RPM", 1, 50, 35.94073264, 139.6, true},
        {"RPM", 1, 70, 70, 112.8, true},
        {"MP", 0, 10, 5630.798812, 292.3411, true},
        {"MP", 0, 15, 8586.94718, 326.8436, true},
        {"MP", 0, 35, none, 104.8536, false},
        {"AS", 1, 10, 12.39284898, 5.1647, true},
        {"AS", 1, 40, 36.20336941, 66.1348, true},
        {"AS", 1, 90, 91.70406452, 276.3617, true},
        {"op", 0, 200, 251535.5596, 337.5862, true},
        {"op", 0, 350, 721079.735, 6.6637, true},
        {"op", 0, 500, 1638400, 22.6, true},
        {"op", 1, -35, none, 354.9, false},
        {"op", 1, 0, 44.43360124, 11.1888, true},
        {"op", 1, 35, 101.9096619, 25.6618, false},
        {"op", 3, 75, 2116.013994, 331.1063, true},
        {"op", 3, 180, 10809.28276, 9.5558, true},
        {"op", 5, 55, 38414.41456, 11.7805, true},
        {"op", 5, 115, 49152, 26.6, true},
    };
    for (const auto& m : marks) {
        const preview::GaugeModel g = gauge(m.gauge);
        const preview::NeedleModel& n = g.needles[size_t(m.needle)];
        const preview::FaceReading* r = nullptr;
        for (const preview::FaceReading& k : n.readings)
            if (k.number == m.figure) r = &k;
        const std::string name = std::string(m.gauge) + " " + n.scale + " " + preview::short_number(m.figure);
        ASSERT_NE(r, nullptr) << name << ": no reading";
        EXPECT_EQ(r->reachable, m.reached) << name;
        EXPECT_NEAR(r->direction, m.bearing, 0.05) << name << ": the mark's bearing";
        if (std::isnan(m.token)) {
            EXPECT_TRUE(std::isnan(r->token)) << name << ": expected no token value, got " << r->token;
            continue;
        }
        EXPECT_NEAR(r->token, m.token, 1e-4 * std::max(1.0, std::abs(m.token))) << name;
        // The needle as the host draws it, through the table alone (a mark
        // past the callback's bound is where the table would turn it).
        const double drawn = preview::direction_for(n.directions, n.rows, m.token);
        EXPECT_NEAR(geometry::turn(m.bearing, drawn), 0, 0.05) << name << ": drawn at " << drawn << ", printed at " << m.bearing;
        if (m.reached) {
            EXPECT_NEAR(geometry::turn(m.bearing, preview::needle_direction(n, m.token)), 0, 0.05) << name << " through the callback";
        }
    }
}

TEST(FaceReadings, AGaugeWithOtherTablesHasNone) {
    preview::GaugeModel g;
    ASSERT_EQ(test::preview_host().model("MP", g), "");
    g.needles[0].rows[1].value = 5000;
    preview::attach_face_readings(g);
    EXPECT_FALSE(preview::has_readings(g.needles[0]));
    EXPECT_EQ(preview::face_reading(g.needles[0], 4910), "");
}

TEST(FaceReadings, TokensSayTheHiddenScale) {
    const std::string rpm = preview::tokens_text(gauge("RPM"));
    for (const char* s : {"token 161, R column (needle 1): the callback holds values to 0 .. 16384; at its rows, 16384 stands for 100 % RPM; "
                          "between them, read through the readings below",
                          "9830 -> the R column's 60 (60 % RPM)",
                          "token 625, E column (needle 2): the callback holds values to 0 .. 100; at its rows, values are % RPM as they stand; "
                          "between them, read through the readings below"})
        EXPECT_NE(rpm.find(s), std::string::npos) << "expected \"" << s << "\" in:\n" << rpm;
    const std::string op = preview::tokens_text(gauge("op"));
    for (const char* line : {"130 -> right of the +35 tick, bearing 32.7; never reached: past the callback's bound",
                             "   2. 200 deg F, the band's left end, the 200 mark: token 251535.5596, bearing 337.6\n",
                             "   2. 75 deg F, the band's left end, the 75 mark: token 2116.013994, bearing 331.1\n",
                             "   4. 180 deg F, the white 180 mark: token 10809.28276, bearing 9.6\n",
                             "   5. 35 A, the +35 tick: token 101.9096619, bearing 25.7; never reached: past the callback's bound\n",
                             "   1. -70 A, the left tick, -70, bearing 339.4; never reached: past the table's end\n"})
        EXPECT_NE(op.find(line), std::string::npos) << "expected \"" << line << "\" in:\n" << op;
    EXPECT_EQ(preview::tokens_text(gauge("Blank")), "Blank: no needle; it reads no token\n");
}

// Every needle of a sweep starts at its table's lowest value and ends at its
// highest, whichever order the table is stored in (the E needle's falls).
TEST(Sweep, EveryNeedleRisesFromFirstFrameToLast) {
    for (const std::string& name : test::expected_gauge_names()) {
        const preview::GaugeModel g = gauge(name);
        const int frames = 7;
        for (size_t i = 0; i < g.needles.size(); ++i) {
            double lo = g.needles[i].rows[0].value, hi = lo;
            for (const auto& r : g.needles[i].rows) lo = std::min(lo, r.value), hi = std::max(hi, r.value);
            EXPECT_EQ(preview::sweep_values(g, 0, frames)[i], lo) << name << " needle " << i + 1 << " first frame";
            EXPECT_EQ(preview::sweep_values(g, frames - 1, frames)[i], hi) << name << " needle " << i + 1 << " last frame";
            for (int f = 1; f < frames; ++f)
                EXPECT_GT(preview::sweep_values(g, f, frames)[i], preview::sweep_values(g, f - 1, frames)[i])
                    << name << " needle " << i + 1 << " frame " << f + 1;
        }
    }
}

}  // namespace
