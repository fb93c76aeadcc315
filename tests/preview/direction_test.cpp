// Reading calibration tables: rows in stored order, falling tables,
// directions between rows the short way round, and values beyond the ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/module/direction.h"
#include "host/module/module_host.h"
#include "tests/module_under_test.h"

namespace {

// Four of the module's tables, written out: a pivot and its rows in stored
// order.
struct Table {
    double pivot_x, pivot_y;
    std::vector<preview::CalibrationRow> rows;
};
const Table rpm_e{74, 154, {{127, 120, 100}, {124, 198, 60}, {122, 244, 0}}};            // falling
const Table rpm_r{217, 161, {{164, 240, 0}, {149, 220, 9830}, {151, 116, 16384}}};       // rising
const Table e1_ball{163, 232, {{40, 5, 127}, {150, 5, 0}, {260, 5, -127}}};              // across straight up
const Table as_speed{160, 155, {{159, 51, 0}, {178, 37, 20}, {212, 247, 60}, {61, 74, 100}, {119, 35, 120}}};

double table_direction(const Table& t, double value) {
    return preview::direction_for(preview::row_directions(t.pivot_x, t.pivot_y, t.rows), t.rows, value);
}

struct DirectionCase {
    const char* name;
    const Table* table;
    double value;
    double expected;  // degrees clockwise from straight up
};

TEST(Direction, TableIsReadInStoredOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows' own bearings from their pivots: RPM E 57.319, 131.348,
    // 151.928; RPM R 213.857, 229.054, 304.287; e1 ball 331.549, 356.722,
    // 23.138; AS speed 359.449, 8.673, 150.524, 309.289, 341.136.
    const DirectionCase cases[] = {
        {"falling table, on its first row", &rpm_e, 100, 57.3194452566},
        {"falling table, on its middle row", &rpm_e, 60, 131.3477772197},
        {"falling table, 80 halfway between 100 and 60", &rpm_e, 80, 94.3336112382},
        {"falling table, 30 halfway between 60 and 0", &rpm_e, 30, 141.6376451419},
        {"falling table, above its first value", &rpm_e, 150, 57.3194452566},
        {"falling table, below its last value", &rpm_e, -10, 151.9275130641},
        {"rising table, below its first value", &rpm_r, -5, 213.8571101417},
        {"rising table, above its last value", &rpm_r, 20000, 304.2868769772},
        {"rising table, a quarter of the way from 9830", &rpm_r, 9830 + (16384 - 9830) / 4.0, 247.8618849182},
        {"not a number takes the first row", &rpm_e, nan, 57.3194452566},
        {"halfway between rows either side of straight up", &e1_ball, -63.5, 9.9299808138},
        {"long turn of 158.8 degrees, halfway", &as_speed, 80, 229.9067589296},
        {"positive infinity on a rising table", &as_speed, inf, 341.1364124444},
        {"negative infinity on a rising table", &as_speed, -inf, 359.4490960208},
    };
    for (const DirectionCase& c : cases) {
        const double got = table_direction(*c.table, c.value);
        EXPECT_NEAR(got, c.expected, 1e-9) << c.name << ": expected " << c.expected << ", got " << got;
    }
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
    EXPECT_NEAR(preview::needle_direction(e, 150), 57.3194452566, 1e-9) << "clamped to 100";
    EXPECT_NEAR(preview::needle_direction(e, std::nan("")), 151.9275130641, 1e-9) << "NaN shows 0, at rest";
    EXPECT_EQ(e.lower, 0.0);
    EXPECT_EQ(e.upper, 100.0);
    // The ammeter's table runs to 130, its callback stops at 91.
    preview::GaugeModel op;
    ASSERT_EQ(host.model("op", op), "");
    const preview::NeedleModel& amps = op.needles.at(1);
    EXPECT_EQ(amps.upper, 91.0);
    EXPECT_NEAR(preview::needle_direction(amps, 130), 22.9146583905, 1e-9) << "130 held to 91, 0.7 of the way to 130's row";
}

}  // namespace
