// Every value callback against an independent model of the clamp rule, on
// a million and more hostile bit patterns each, first in the FPU state the
// thread starts in and then in every hostile state a host may leave behind.
//
// A value goes into `source.value` and the result comes out as raw bits
// (memcpy, never a floating-point copy), so the only floating-point work
// between setting a state and reading the control word back is the module's.
//
// Signalling NaNs: a host cannot make one by arithmetic (every invalid
// operation gives a quiet NaN), so they are outside what a callback is fed
// and the module is not hardened for them. What happens with one is recorded
// by SignallingNanIsOutsideTheContract below: the callback's first x87 load
// of the value quietens it and raises the invalid-operation flag. With the
// exception masked (the usual state) the quiet NaN then compares unordered
// and the callback returns its lower bound, like for any NaN. With the
// exception unmasked the load traps inside the callback: the host gets one
// invalid-operation exception (0xC0000090) at the callback's load of
// `source.value`, as it would from any x87 load of that value. The load has
// then not happened, so what a handler that masks the exception and resumes
// gets back has no meaning; the test prints it (the upper bound, as built
// today) and asserts nothing of it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/stress/stress.h"

namespace {

using namespace stress;

constexpr size_t random_inputs = 1'000'000;
constexpr uint16_t flag_invalid = 0x0001;  // IE in the status word
constexpr uint16_t flag_zero_divide = 0x0004;
constexpr uint32_t sse_control_bits = 0xFFC0;  // MXCSR without its sticky flags

struct Failure {
    uint64_t input, got, want;
    uint16_t control, status;
    uint32_t sse;
};

struct Outcome {
    size_t calls = 0;
    size_t wrong_results = 0;
    size_t control_changed = 0;
    size_t flags_raised = 0;
    std::vector<Failure> examples;  // the first few
};

// Calls one needle's callback on every input with the FPU in `state`, and
// puts the thread back in `restore` afterwards. Nothing but the callback runs
// floating-point code between setting the state and reading it back.
__attribute__((noinline)) void run(const NeedleUnderTest& n, const std::vector<uint64_t>& inputs,
                                   const FpuState& state, const FpuState& restore, Outcome& out) {
    NeedleElement* record = n.record;
    const ValueCallback cb = record->value_cb;
    set_sse_control(state.sse);
    set_x87_control(state.x87);
    for (const uint64_t v : inputs) {
        std::memcpy(&record->source.value, &v, sizeof v);
        clear_x87_flags();
        const double r = cb(record);
        const uint16_t control = x87_control();
        const uint16_t status = x87_status();
        const uint32_t sse = sse_control();
        uint64_t got;
        std::memcpy(&got, &r, sizeof got);
        const uint64_t want = reference_clamp(v, n.lower, n.upper);
        const bool wrong = got != want;
        const bool changed = control != state.x87 || (sse & sse_control_bits) != (state.sse & sse_control_bits);
        const bool raised = status & (flag_invalid | flag_zero_divide);
        ++out.calls;
        if (wrong || changed || raised) {
            out.wrong_results += wrong;
            out.control_changed += changed;
            out.flags_raised += raised;
            if (out.examples.size() < 5) out.examples.push_back({v, got, want, control, status, sse});
            set_sse_control(state.sse);
            set_x87_control(state.x87);
        }
    }
    set_sse_control(restore.sse);
    set_x87_control(restore.x87);
}

// An ordered comparison of a quiet NaN against zero, as a careless callback
// would make it: it raises invalid-operation, so in an armed state it traps.
__attribute__((noinline)) void ordered_compare(const uint64_t* v) {
    asm volatile("fldl %0\n\tfldz\n\tfcomip %%st(1), %%st\n\tfstp %%st(0)\n\tfwait" : : "m"(*v) : "cc");
}

std::string report(const Outcome& o, const FpuState& s) {
    std::string text;
    for (const Failure& f : o.examples) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "\n  value 0x%016llx: expected 0x%016llx, got 0x%016llx; control word 0x%04x "
                      "(set 0x%04x), status 0x%04x, MXCSR 0x%04x (set 0x%04x)",
                      (unsigned long long)f.input, (unsigned long long)f.want, (unsigned long long)f.got,
                      f.control, s.x87, f.status, unsigned(f.sse), unsigned(s.sse));
        text += line;
    }
    return text;
}

class ClampStress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.ok()) << "LoadLibrary(" << test::module_path() << ") failed, error " << GetLastError();
        needles = needles_of(module);
        ASSERT_EQ(needles.size(), 12u) << "the gauge chains do not hold the twelve needles of gauges/geometry.h";
        states = fpu_states(x87_control(), sse_control());
    }

    // Runs every needle on `inputs` in `state`; any wrong result, changed
    // control word, raised invalid/zero-divide flag or trap fails the test.
    void check(const std::vector<uint64_t>& inputs, const FpuState& state) {
        TrapCatcher::reset();
        std::vector<Outcome> outcomes(needles.size());
        for (size_t i = 0; i < needles.size(); ++i) run(needles[i], inputs, state, states[0], outcomes[i]);
        const long traps = TrapCatcher::count();
        EXPECT_EQ(traps, 0) << "floating-point trap 0x" << std::hex << TrapCatcher::last_code() << " at "
                            << TrapCatcher::last_address() << " in state: " << state.name;
        for (size_t i = 0; i < needles.size(); ++i) {
            const Outcome& o = outcomes[i];
            EXPECT_EQ(o.calls, inputs.size());
            EXPECT_TRUE(o.wrong_results == 0 && o.control_changed == 0 && o.flags_raised == 0)
                << needles[i].geometry->name << ", state: " << state.name << "\n  " << o.wrong_results
                << " results differ from the clamp rule, " << o.control_changed
                << " calls changed a control word, " << o.flags_raised
                << " raised invalid-operation or zero-divide" << report(o, state);
        }
    }

    // The same inputs in every state: a million random patterns and the
    // special values, drawn once for the whole suite.
    static const std::vector<uint64_t>& inputs() {
        static const std::vector<uint64_t> v = hostile_inputs(random_inputs, 0x5EED0001);
        return v;
    }

    test::LoadedModule module;
    TrapCatcher traps;
    std::vector<NeedleUnderTest> needles;
    std::vector<FpuState> states;
};

// The model itself, on the rule's own cases: it must agree with them before
// it can judge the module.
TEST(ReferenceModel, FollowsTheClampRule) {
    const auto b = [](double d) { return bits(d); };
    struct Case { const char* name; double lower, upper; uint64_t in, want; } cases[] = {
        {"at the upper bound", 0, 100, b(100), b(100)},
        {"just above the upper bound", 0, 100, b(100) + 1, b(100)},
        {"inside", 0, 100, b(42.5), b(42.5)},
        {"at the lower bound", 0, 100, b(0), b(0)},
        {"below", 0, 100, b(-0.5), b(0)},
        {"negative zero passes", 0, 100, b(-0.0), b(-0.0)},
        {"NaN gives the lower bound", 0, 100, 0x7FF8000000000000ull, b(0)},
        {"negative NaN gives the lower bound", -127, 127, 0xFFFFFFFFFFFFFFFFull, b(-127)},
        {"+inf", 0, 100, b(INFINITY), b(100)},
        {"-inf", 0, 100, b(-INFINITY), b(0)},
        {"half below -127", -127, 127, b(-127.5), b(-127)},
        {"-127 itself", -127, 127, b(-127), b(-127)},
        {"just below -127", -127, 127, b(-127) + 1, b(-127)},
        {"just inside -127", -127, 127, b(-127) - 1, b(-127) - 1},
        {"zero inside a signed range", -127, 127, b(0), b(0)},
        {"negative subnormal below 0", 0, 100, 0x8000000000000001ull, b(0)},
        {"positive subnormal inside", 0, 100, 0x0000000000000001ull, 0x0000000000000001ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(reference_clamp(c.in, b(c.lower), b(c.upper))), hex(c.want)) << c.name;
}

TEST_F(ClampStress, EveryCallbackMatchesTheModelBitForBit) {
    ASSERT_GE(inputs().size(), random_inputs);
    check(inputs(), states[0]);
}

// The same million values per callback in each of the twelve hostile states
// too: the loop makes some twenty million checked calls a second, so the
// whole of it takes about seven seconds.
TEST_F(ClampStress, HoldsInHostileFpuStates) {
    ASSERT_EQ(states.size(), 13u);
    for (size_t s = 1; s < states.size(); ++s) {
        // The state is armed: what a callback must not do traps in it.
        TrapCatcher::reset();
        const uint64_t nan = 0x7FF8000000000000ull;
        set_x87_control(states[s].x87);
        ordered_compare(&nan);
        // Resuming from a trap under Wine can leave registers tagged in use
        // that were popped; start the checks on an empty register stack.
        asm volatile("fninit");
        set_x87_control(states[0].x87);
        ASSERT_EQ(TrapCatcher::count(), 1) << "an ordered comparison of a quiet NaN did not trap in state: "
                                           << states[s].name;
        check(inputs(), states[s]);
    }
}

// Not a requirement but a record of behaviour outside the contract (see the
// note at the top of this file); only the masked case is held to a result.
TEST_F(ClampStress, SignallingNanIsOutsideTheContract) {
    const uint64_t signalling[] = {0x7FF0000000000001ull, 0x7FF4000000000000ull, 0xFFF7FFFFFFFFFFFFull};
    for (const NeedleUnderTest& n : needles) {
        NeedleElement* record = n.record;
        for (uint64_t v : signalling) {
            std::memcpy(&record->source.value, &v, sizeof v);
            set_x87_control(states[0].x87 | x87_all_masks);
            const double r = record->value_cb(record);
            const uint16_t status = x87_status();
            clear_x87_flags();
            EXPECT_EQ(hex(bits(r)), hex(n.lower)) << n.geometry->name << ", masked, value " << hex(v);
            EXPECT_TRUE(status & flag_invalid) << n.geometry->name << ": loading " << hex(v)
                                               << " should raise the invalid-operation flag, status 0x"
                                               << std::hex << status;
        }
    }
    // Unmasked: one trap, the invalid operation, at the callback's load.
    for (const NeedleUnderTest& n : needles) {
        NeedleElement* record = n.record;
        for (uint64_t v : signalling) {
            TrapCatcher::reset();
            std::memcpy(&record->source.value, &v, sizeof v);
            set_x87_control(states[1].x87);
            const double r = record->value_cb(record);
            const uint64_t got = bits(r);
            asm volatile("fninit");  // the resumed trap may leave stale register tags
            set_x87_control(states[0].x87);
            const auto at = reinterpret_cast<const uint8_t*>(TrapCatcher::last_address());
            const auto cb = reinterpret_cast<const uint8_t*>(record->value_cb);
            EXPECT_EQ(TrapCatcher::count(), 1) << n.geometry->name << ", unmasked, value " << hex(v);
            EXPECT_EQ(hex(TrapCatcher::last_code(), 8), hex(0xC0000090u, 8))
                << n.geometry->name << ", unmasked, value " << hex(v) << ": expected the invalid-operation exception";
            // The load: an x87 FLD of the 64-bit operand at offset 0x48 of
            // the record (DD /0 with a register base and an 8-bit
            // displacement of 0x48), near the callback's start.
            const bool in_callback = at >= cb && at < cb + 64 && module.in_image(at);
            const bool loads_source_value =
                in_callback && at[0] == 0xDD && (at[1] & 0xF8) == 0x40 && (at[1] & 7) != 4 && at[2] == 0x48;
            EXPECT_TRUE(loads_source_value)
                << n.geometry->name << ", unmasked, value " << hex(v) << ": trap at callback+0x" << std::hex
                << (at - cb) << (in_callback ? "" : ", outside the callback") << ", expected at its FLD of source.value";
            if (&n == &needles[0] && v == signalling[0] && TrapCatcher::count() > 0)
                std::printf("signalling NaN %s into %s with invalid-operation unmasked: trap at callback+0x%x; "
                            "after the handler resumes, the call returns %s (lower bound %s, upper %s)\n",
                            hex(v).c_str(), n.geometry->name, unsigned(at - cb), hex(got).c_str(), hex(n.lower).c_str(),
                            hex(n.upper).c_str());
        }
        std::memset(&record->source.value, 0, sizeof record->source.value);
    }
}

}  // namespace
