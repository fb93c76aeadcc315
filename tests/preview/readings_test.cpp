// What the preview host tells a panel designer: face readings of values,
// sweeps by rising value, the panel configuration file read with where each
// line stands, and the option table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/sys/options.h"
#include "host/draw/pictures.h"
#include "host/module/readings.h"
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
    for (const char* name : {"RPM", "MP", "AS", "e1", "op"}) {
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

TEST(Options, OneTableGivesTheParser) {
    const preview::OptionTable t(
        "usage: x\n"
        "  --scale S           picture scale\n"
        "                      (a continuation line)\n"
        "  --sweep [N]         frames\n"
        "  --sheet             a flag\n");
    ASSERT_EQ(t.options().size(), 3u);
    EXPECT_EQ(t.names(), "--scale, --sweep, --sheet");
    preview::CommandLine cl;
    ASSERT_EQ(preview::parse_command_line(t, {"m.gau", "--scale=2", "--sweep", "RPM", "--sheet", "--", "--sweep"}, cl), "");
    EXPECT_EQ(cl.value("--scale").value_or(""), "2");
    EXPECT_TRUE(cl.given("--sweep"));
    EXPECT_FALSE(cl.value("--sweep").has_value()) << "RPM is not a frame count";
    EXPECT_EQ(cl.positional, (std::vector<std::string>{"m.gau", "RPM", "--sweep"}));
    ASSERT_EQ(preview::parse_command_line(t, {"--sweep", "24"}, cl), "");
    EXPECT_EQ(cl.value("--sweep").value_or(""), "24");
    ASSERT_EQ(preview::parse_command_line(t, {"--scale=--sheet"}, cl), "");
    EXPECT_EQ(cl.value("--scale").value_or(""), "--sheet") << "a value that starts with -- given with =";
    ASSERT_EQ(preview::parse_command_line(t, {"--sweep", "-3"}, cl), "");
    EXPECT_EQ(cl.value("--sweep").value_or(""), "-3") << "a negative count is the value, refused by its range check";
    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--zoom"}, "unknown option --zoom; options: --scale, --sweep, --sheet"},
        {{"--scale"}, "--scale needs a value: --scale S"},
        {{"--sheet=yes"}, "--sheet takes no value (got --sheet=yes)"},
        {{"RPM", "-s"}, "unknown option -s; options: --scale, --sweep, --sheet"},
        {{"--scale", "2", "--scale=3"}, "--scale is given twice (2, then 3); give it once"},
        {{"--sheet", "--sheet"}, "--sheet is given twice; give it once"},
        {{"--scale", "--sheet", "RPM"}, "--scale needs a value: --scale S (--sheet is an option)"},
        {{"--scale", "--sweep=3"}, "--scale needs a value: --scale S (--sweep=3 is an option)"},
    };
    for (const auto& b : bad) EXPECT_EQ(preview::parse_command_line(t, b.args, cl), b.error) << b.args[0];
}

}  // namespace

namespace {

// A sweep too large for one picture comes as pages, each within the limit;
// a picture past the limit is refused before it is drawn.
TEST(Pages, ASweepPastThePictureLimitIsSplit) {
    const preview::GaugeModel op = gauge("op");
    preview::Style big;
    big.scale = 8;
    std::vector<std::pair<int, int>> pages;
    int told = 0;
    const preview::PageSink sink = [&](const preview::Image& img, int, int count) {
        pages.emplace_back(img.width, img.height);
        told = count;
    };
    EXPECT_EQ(preview::sweep_pages(op, 2, 6, big, &sink), "");
    ASSERT_EQ(pages.size(), 2u) << "two frames of about 21 million pixels each";
    EXPECT_EQ(told, 2);
    for (const auto& [w, h] : pages) {
        EXPECT_LE(w, preview::picture_side_limit);
        EXPECT_LE(h, preview::picture_side_limit);
        EXPECT_LE(static_cast<long long>(w) * h, preview::picture_pixel_limit);
    }
    EXPECT_EQ(preview::check_picture_size(20000, 10),
              "would be 20000 x 10 pixels, past the limit of 16384 pixels a side, 40 million pixels in all");
    EXPECT_EQ(preview::check_picture_size(7000, 7000),
              "would be 7000 x 7000 pixels, past the limit of 16384 pixels a side, 40 million pixels in all");
    EXPECT_EQ(preview::check_picture_size(6000, 6000), "");
}

}  // namespace
