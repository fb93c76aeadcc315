// What the preview host tells a panel designer: face readings of values,
// and sweeps by rising value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/draw/pictures.h"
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
        {"RPM", 1, 30, "between the mark \"below the E column's 50, off the scale\" and 60 % RPM"},
        {"RPM", 0, 4000, "between the mark \"below the R column's 50, off the scale\" and 60 % RPM"},
        {"MP", 0, 8189, "14.5 inHg"},
        {"AS", 1, 60, "60 knots"},
        {"e1", 0, 0, "the ball at the top of the dial"},
        {"op", 5, 49152, "115 PSI"},
        {"op", 1, 500, "between the marks \"straight up, left of the centre tick\" and \"right of the +35 tick\""},
    };
    for (const ReadingCase& c : cases) {
        const preview::GaugeModel g = gauge(c.gauge);
        ASSERT_LT(size_t(c.needle), g.needles.size()) << c.gauge;
        EXPECT_EQ(preview::face_reading(g.needles[size_t(c.needle)], c.value), c.expected)
            << c.gauge << " needle " << c.needle << " at " << c.value;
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
    for (const char* s : {"token 161, R column (needle 1): the callback holds values to 0 .. 16384; 16384 stands for 100 % RPM",
                          "9830 -> the R column's 60 (60 % RPM)",
                          "token 625, E column (needle 2): the callback holds values to 0 .. 100; values are % RPM as they stand"})
        EXPECT_NE(rpm.find(s), std::string::npos) << "expected \"" << s << "\" in:\n" << rpm;
    const std::string op = preview::tokens_text(gauge("op"));
    EXPECT_NE(op.find("130 -> right of the +35 tick, bearing 32.7; never reached: past the callback's bound"), std::string::npos)
        << op;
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
