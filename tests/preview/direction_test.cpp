// Reading calibration tables: rows in stored order, falling tables,
// directions between rows the short way round, and values beyond the ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gauges/geometry.h"
#include "host/direction.h"
#include "host/module_host.h"
#include "tests/module_under_test.h"

namespace {

std::vector<preview::CalibrationRow> rows_of(const geometry::Needle& n) {
    std::vector<preview::CalibrationRow> r;
    for (int i = 0; i < n.row_count; ++i) r.push_back({double(n.rows[i].point.x), double(n.rows[i].point.y), n.rows[i].value});
    return r;
}

double table_direction(const geometry::Needle& n, double value) {
    const auto rows = rows_of(n);
    return preview::direction_for(preview::row_directions(n.pivot.x, n.pivot.y, rows), rows, value);
}

double row(const geometry::Needle& n, int i) { return geometry::row_bearing(n, i); }

double mid(double a, double b) { return std::fmod(a + geometry::turn(a, b) / 2 + 360.0, 360.0); }

struct DirectionCase {
    const char* name;
    const geometry::Needle* needle;
    double value;
    double expected;
};

TEST(Direction, TableIsReadInStoredOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto& e = geometry::rpm_e_needle;  // 100, 60, 0: falling
    const auto& r = geometry::rpm_r_needle;  // 0, 9830, 16384: rising
    const auto& ball = geometry::e1_ball_needle;  // 127, 0, -127, crossing straight up
    const auto& speed = geometry::as_speed_needle;
    const DirectionCase cases[] = {
        {"falling table, on its first row", &e, 100, row(e, 0)},
        {"falling table, 80 between 100 and 60", &e, 80, mid(row(e, 0), row(e, 1))},
        {"falling table, 30 between 60 and 0", &e, 30, mid(row(e, 1), row(e, 2))},
        {"falling table, above its first value", &e, 150, row(e, 0)},
        {"falling table, below its last value", &e, -10, row(e, 2)},
        {"rising table, below its first value", &r, -5, row(r, 0)},
        {"rising table, above its last value", &r, 20000, row(r, 2)},
        {"rising table, a quarter of the way from 9830", &r, 9830 + (16384 - 9830) / 4.0,
         std::fmod(row(r, 1) + geometry::turn(row(r, 1), row(r, 2)) / 4, 360.0)},
        {"not a number takes the first row", &e, nan, row(e, 0)},
        {"between rows either side of straight up", &ball, -63.5, mid(row(ball, 1), row(ball, 2))},
        {"long turn of 158.8 degrees, halfway", &speed, 80, mid(row(speed, 2), row(speed, 3))},
        {"positive infinity on a rising table", &speed, std::numeric_limits<double>::infinity(), row(speed, 4)},
    };
    for (const DirectionCase& c : cases) {
        const double got = table_direction(*c.needle, c.value);
        EXPECT_NEAR(geometry::turn(c.expected, got), 0.0, 1e-9) << c.name << ": expected " << c.expected << ", got " << got;
    }
    // The case the RPM E needle names: 80 lies between 100 (57.3) and 60 (131.3).
    EXPECT_NEAR(table_direction(e, 80), 94.3, 0.1);
}

// The same through the module: the needle's own callback first, then its
// table as the module stores it.
TEST(Direction, ThroughTheModulesCallbacks) {
    preview::ModuleHost host;
    ASSERT_EQ(host.load(test::module_path()), "");
    preview::GaugeModel rpm;
    ASSERT_EQ(host.model("RPM", rpm), "");
    const preview::NeedleModel& e = rpm.needles.at(1);
    EXPECT_EQ(e.token, 625u);
    EXPECT_NEAR(preview::needle_direction(e, 80), 94.3, 0.1) << "80 between 100 and 60";
    EXPECT_NEAR(preview::needle_direction(e, 150), row(geometry::rpm_e_needle, 0), 1e-9) << "clamped to 100";
    EXPECT_NEAR(preview::needle_direction(e, std::nan("")), row(geometry::rpm_e_needle, 2), 1e-9) << "NaN shows 0, at rest";
    EXPECT_EQ(e.lower, 0.0);
    EXPECT_EQ(e.upper, 100.0);
    // The ammeter's table runs to 130, its callback stops at 91.
    preview::GaugeModel op;
    ASSERT_EQ(host.model("op", op), "");
    const preview::NeedleModel& amps = op.needles.at(1);
    EXPECT_EQ(amps.upper, 91.0);
    EXPECT_NEAR(preview::needle_direction(amps, 130), geometry::needle_bearing(geometry::op_amps_needle, 91), 1e-9);
}

}  // namespace
