// The twelve value callbacks: the clamp rule bit for bit, the record left as
// it was, the stack balanced, and no trap with invalid operations unmasked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/fpu.h"
#include "common/stack.h"
#include "tests/expected_gauges.h"
#include "tests/module_under_test.h"

namespace {

using test::LoadedModule;

// Each test takes needle records from the loaded module, either by name or by walking
// test::expected_needles, puts a double into source.value and runs the record's value_cb. The
// expected rule is that a value above upper gives upper, a value below lower or a NaN gives lower,
// and the rest comes back unchanged. Results are compared by bit pattern, so a lost sign on zero
// counts as a failure. The later tests call value_cb directly, to look at the record, the stack
// pointer and the x87 control word around the call.
constexpr double inf = std::numeric_limits<double>::infinity();
// Quiet, so loading it raises nothing; an ordered x87 compare such as fcom still signals invalid
// operation on it, while fucom does not. HostileFpuState depends on that difference.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

class Callbacks : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so the bodies use m
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(m.ok()) << "cannot load " << test::module_path(); }
    // A needle by its name in the expected rows (gauge and chain position).
    NeedleElement* needle(const char* name) {
        for (const test::ExpectedNeedle& w : test::expected_needles)
            if (std::strcmp(w.name, name) == 0) return m.needle(w.gauge, w.index);
        // Reached when no row has that name; NamedCases asserts on the null, so a misspelt needle
        // fails the test before it is dereferenced.
        return nullptr;
    }
    LoadedModule m;
};

// Comparing bits tells -0.0 from 0.0, which == would not. The check is non-fatal, so the caller's
// remaining cases still run.
void expect_result(const char* name, double in, double got, double want) {
    EXPECT_EQ(test::bits(got), test::bits(want))
        << name << "(" << test::describe(in) << "): expected " << test::describe(want) << ", got "
        << test::describe(got);
}

// The values each gauge's definition names, and what must come back.
TEST_F(Callbacks, NamedCases) {
    // Two edges are easy to misread. With a lower bound of 0, -0.5 is clamped to 0, but -0.0 is
    // not less than 0 and keeps its sign. A NaN goes to the lower bound and not to zero, hence
    // -127 for the ball needles.
    struct Case { const char* needle; double in; double want; } cases[] = {
        {"rpm_r_needle", 20000, 16384}, {"rpm_r_needle", 16384, 16384}, {"rpm_r_needle", 9830, 9830},
        {"rpm_r_needle", 0, 0}, {"rpm_r_needle", -5, 0}, {"rpm_r_needle", inf, 16384},
        {"rpm_r_needle", -inf, 0}, {"rpm_r_needle", nan_value, 0},
        {"rpm_e_needle", 150, 100}, {"rpm_e_needle", 100, 100}, {"rpm_e_needle", 60, 60},
        {"rpm_e_needle", 42.5, 42.5}, {"rpm_e_needle", 0, 0}, {"rpm_e_needle", -1, 0},
        {"rpm_e_needle", -0.5, 0}, {"rpm_e_needle", -0.0, -0.0}, {"rpm_e_needle", nan_value, 0},
        {"mp_needle", 20000, 16384}, {"mp_needle", 16384, 16384}, {"mp_needle", 13920, 13920},
        {"mp_needle", 4910, 4910}, {"mp_needle", 0, 0}, {"mp_needle", -1, 0}, {"mp_needle", inf, 16384},
        {"mp_needle", -inf, 0}, {"mp_needle", nan_value, 0},
        {"as_speed_needle", 150, 120}, {"as_speed_needle", 120, 120}, {"as_speed_needle", -5, 0},
        {"as_speed_needle", nan_value, 0}, {"as_speed_needle", inf, 120}, {"as_speed_needle", -inf, 0},
        {"as_speed_needle", -0.0, -0.0},
        {"as_ball_needle", 200, 127}, {"as_ball_needle", 127, 127}, {"as_ball_needle", -127, -127},
        {"as_ball_needle", -1000, -127}, {"as_ball_needle", nan_value, -127}, {"as_ball_needle", 0, 0},
        {"as_ball_needle", -127.5, -127},
        {"e1_ball_needle", 200, 127}, {"e1_ball_needle", 127, 127}, {"e1_ball_needle", -127, -127},
        {"e1_ball_needle", -1000, -127}, {"e1_ball_needle", nan_value, -127}, {"e1_ball_needle", inf, 127},
        {"e1_ball_needle", -inf, -127},
        {"op_amps_needle", 91, 91}, {"op_amps_needle", 130, 91}, {"op_amps_needle", 100, 91},
        {"op_amps_needle", -1, 0}, {"op_amps_needle", nan_value, 0},
        {"op_cht_needle", 1638400, 1638400}, {"op_cht_needle", 2e6, 1638400}, {"op_cht_needle", -1, 0},
        {"op_cht_needle", 800000, 800000},
        {"op_oil_temp_needle", 16384, 16384}, {"op_oil_temp_needle", 16385, 16384},
        {"op_oil_press_needle", 49152, 49152}, {"op_oil_press_needle", 49153, 49152},
        {"op_upper_fuel_needle", 30, 30}, {"op_upper_fuel_needle", 92, 91}, {"op_upper_fuel_needle", -0.0, -0.0},
        {"op_lower_fuel_needle", 30, 30}, {"op_lower_fuel_needle", 91, 91}, {"op_lower_fuel_needle", nan_value, 0},
    };
    for (const Case& c : cases) {
        NeedleElement* n = needle(c.needle);
        ASSERT_NE(n, nullptr) << c.needle;
        expect_result(c.needle, c.in, test::call_callback(n, c.in), c.want);
    }
}

// Around both bounds of every callback, and the special values.
TEST_F(Callbacks, ClampRuleAtTheBoundsOfEveryNeedle) {
    for (const test::ExpectedNeedle& w : test::expected_needles) {
        NeedleElement* n = m.needle(w.gauge, w.index);
        ASSERT_NE(n, nullptr) << w.name;
        const double L = w.lower, U = w.upper;
        // nextafter steps to the neighbouring double, so a bound that is off by the smallest
        // possible amount shows: for an upper of 100 the step down is about 1.4e-14. The two zero
        // rows expect their input back, which holds only while each needle's range includes zero.
        struct Case { double in, want; } cases[] = {
            {U, U}, {L, L}, {std::nextafter(U, inf), U}, {std::nextafter(L, -inf), L},
            {std::nextafter(U, -inf), std::nextafter(U, -inf)}, {std::nextafter(L, inf), std::nextafter(L, inf)},
            {inf, U}, {-inf, L}, {nan_value, L}, {-nan_value, L},
            {std::numeric_limits<double>::max(), U}, {-std::numeric_limits<double>::max(), L},
            {(L + U) / 2, (L + U) / 2}, {-0.0, -0.0}, {0.0, 0.0},
        };
        for (const Case& c : cases) expect_result(w.name, c.in, test::call_callback(n, c.in), c.want);
        // A NaN with a payload and the sign bit set is still a NaN.
        double payload;
        // The leading FFF sets the sign and the whole exponent, and the 8 sets the quiet bit; the
        // other digits are payload. None of it may leak into the result, which must be exactly the
        // lower bound.
        const uint64_t b = 0xFFF8DEADBEEF1234ull;
        std::memcpy(&payload, &b, sizeof payload);
        expect_result(w.name, payload, test::call_callback(n, payload), L);
    }
}

// The result depends on source.value alone, and the record is untouched.
TEST_F(Callbacks, ReadOnlySourceValue) {
    for (const test::ExpectedNeedle& w : test::expected_needles) {
        NeedleElement* n = m.needle(w.gauge, w.index);
        ASSERT_NE(n, nullptr) << w.name;
        const char* name = w.name;
        NeedleElement saved;
        n->source.value = 7.25;
        // Taken after source.value is set, so the memcmp below sees only what the call itself
        // changed, padding bytes included.
        std::memcpy(&saved, n, sizeof saved);
        const double plain = n->value_cb(n);
        EXPECT_EQ(std::memcmp(&saved, n, sizeof saved), 0) << name << ": the call changed its record";
        // Other fields scribbled: the same result.
        n->source.previous_value = 1e9;
        n->calibration_count = 0;
        n->host_owned[3] = 0xFFFFFFFF;
        const double scribbled = n->value_cb(n);
        EXPECT_EQ(test::bits(scribbled), test::bits(plain)) << name;
        // Puts the three scribbled fields back; source.value stays 7.25, because the copy was made
        // after that write.
        std::memcpy(n, &saved, sizeof saved);
    }
}

TEST_F(Callbacks, CalleePopsItsArgument) {
    for (const test::ExpectedNeedle& w : test::expected_needles) {
        NeedleElement* n = m.needle(w.gauge, w.index);
        ASSERT_NE(n, nullptr) << w.name;
        n->source.value = 1;
        const uint32_t arg = uint32_t(uintptr_t(n));
        // A drift of 0 means the callee removed its single 4-byte argument; a cdecl callback would
        // show 4. Returns::x87 says the double arrives on the register stack, so that the helper
        // pops it and does not leave one entry behind per needle.
        EXPECT_EQ(common::esp_drift(reinterpret_cast<void*>(n->value_cb), {arg}, common::Returns::x87), 0)
            << w.name << ": stack unbalanced after the call (not __stdcall)";
    }
}

using common::x87_control, common::set_x87_control;

// A host may run with invalid-operation exceptions unmasked and at 24-bit
// precision: quiet NaNs must not trap, results stay exact, and the control
// word comes back as it went in.
TEST_F(Callbacks, HostileFpuState) {
    const uint16_t saved = x87_control();
    // A cleared bit among the low ones unmasks that exception; bits 8-9 hold the precision and
    // bits 10-11 the rounding mode. From a saved word of 0x037F the three entries are 0x037E,
    // 0x007A and 0x0F7E.
    const uint16_t hostile[] = {
        uint16_t(saved & ~0x0001),                     // invalid operation unmasked
        uint16_t((saved & ~0x0005) & ~0x0300),         // + zero divide, 24-bit precision
        uint16_t((saved & ~0x0001) | 0x0C00),          // round toward zero
    };
    for (uint16_t cw : hostile)
        for (const test::ExpectedNeedle& w : test::expected_needles) {
            NeedleElement* n = m.needle(w.gauge, w.index);
            ASSERT_NE(n, nullptr) << w.name;
            // Worked out before the control word changes, so the expected value has normal
            // precision. For bounds 0 and 100 it is 33.333..., which 24-bit arithmetic inside the
            // callback would visibly round.
            const double exact = w.lower + (w.upper - w.lower) / 3;  // not representable in 24 bits
            struct Case { double in, want; } cases[] = {
                {nan_value, w.lower}, {inf, w.upper}, {-inf, w.lower}, {exact, exact}, {-0.0, -0.0}};
            for (const Case& c : cases) {
                n->source.value = c.in;
                // Only the call and the read of the control word run under the hostile setting.
                set_x87_control(cw);
                const double got = n->value_cb(n);
                const uint16_t after = x87_control();
                // Restored ahead of the expectations, so that googletest and the comparison
                // helpers do not run with exceptions unmasked or precision reduced.
                set_x87_control(saved);
                EXPECT_EQ(after, cw) << w.name << ": control word 0x" << std::hex << cw << " came back as 0x" << after;
                expect_result(w.name, c.in, got, c.want);
            }
        }
}

}  // namespace
