// What the module's gauges must hold, written out here as the definitions
// give it, one row per gauge and one per needle: the tests compare the
// records with these rows, never with the tables the records are built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct ExpectedRow {
    int32_t x, y;
    double value;
};

struct ExpectedNeedle {
    const char* gauge;
    int index;  // chain position among the gauge's needles
    const char* name;
    uint32_t resource_id;
    int32_t pivot_x, pivot_y;    // position
    int32_t offset_x, offset_y;  // pivot inside the bitmap
    uint32_t token;
    double lower, upper;  // the callback's bounds
    int row_count;
    ExpectedRow rows[5];  // in stored order
};

// clang-format off
inline constexpr ExpectedNeedle expected_needles[] = {
    {"RPM", 0, "rpm_r_needle", 0x2000, 217, 161, 6, 12, 161, 0, 16384, 3,
     {{164, 240, 0}, {149, 220, 9830}, {151, 116, 16384}}},
    {"RPM", 1, "rpm_e_needle", 0x2000, 74, 154, 6, 12, 625, 0, 100, 3,
     {{127, 120, 100}, {124, 198, 60}, {122, 244, 0}}},
    {"MP", 0, "mp_needle", 0x2200, 160, 155, 37, 25, 156, 0, 16384, 5,
     {{43, 177, 0}, {35, 124, 4910}, {161, 33, 11468}, {231, 62, 13920}, {264, 119, 16384}}},
    {"AS", 0, "as_ball_needle", 0x8200, 150, 1, 0, 34, 69, -127, 127, 3,
     {{210, 335, 127}, {155, 335, 0}, {90, 335, -127}}},
    {"AS", 1, "as_speed_needle", 0x3200, 160, 155, 37, 25, 61, 0, 120, 5,
     {{159, 51, 0}, {178, 37, 20}, {212, 247, 60}, {61, 74, 100}, {119, 35, 120}}},
    {"e1", 0, "e1_ball_needle", 0x8200, 163, 232, 0, 34, 69, -127, 127, 3,
     {{40, 5, 127}, {150, 5, 0}, {260, 5, -127}}},
    {"op", 0, "op_cht_needle", 0x7200, 362, 665, 6, 12, 160, 0, 1638400, 3,
     {{255, 528, 0}, {390, 528, 800000}, {419, 528, 1638400}}},
    {"op", 1, "op_amps_needle", 0x9200, 125, 170, 6, 12, 754, 0, 91, 2,  // bound 91, table to 130
     {{125, 72, 0}, {188, 72, 130}}},
    {"op", 2, "op_lower_fuel_needle", 0x7200, 134, 656, 6, 12, 305, 0, 91, 2,
     {{43, 525, 0}, {203, 525, 91}}},
    {"op", 3, "op_oil_temp_needle", 0x6200, 365, 410, 6, 12, 147, 0, 16384, 3,
     {{264, 291, 0}, {371, 291, 8000}, {415, 291, 16384}}},
    {"op", 4, "op_upper_fuel_needle", 0x6200, 136, 410, 6, 12, 305, 0, 91, 3,
     {{43, 298, 0}, {65, 298, 30}, {201, 298, 91}}},
    {"op", 5, "op_oil_press_needle", 0x9200, 364, 170, 6, 12, 148, 0, 49152, 2,
     {{268, 60, 0}, {419, 60, 49152}}},
};
// clang-format on

struct ExpectedGauge {
    const char* name;
    uint32_t face_id;
    uint32_t default_size;
    bool has_failures;
    int needle_count;
};

// In the order of the gauge table.
inline constexpr ExpectedGauge expected_gauges[] = {
    {"RPM", 0x1800, 100, true, 2}, {"MP", 0x2100, 100, true, 1}, {"AS", 0x3100, 100, true, 2},
    {"Blank", 0x4000, 100, false, 0}, {"e1", 0x8100, 200, true, 1}, {"op", 0x9100, 100, true, 6},
};

// The gauges' names alone, in the same order: RPM, MP, AS, Blank, e1, op.
inline std::vector<std::string> expected_gauge_names() {
    std::vector<std::string> names;
    for (const ExpectedGauge& g : expected_gauges) names.push_back(g.name);
    return names;
}

}  // namespace test
