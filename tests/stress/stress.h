// Shared pieces of the reliability suite: an independent model of the clamp
// rule worked on bit patterns, generators of hostile inputs, control of the
// x87 and SSE control words, and a trap catcher that turns a floating-point
// exception into a recorded failure instead of a crash.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/bits.h"
#include "common/fpu.h"
#include "common/random.h"
#include "common/text.h"
#include "gauges/geometry.h"
#include "module/records.h"
#include "tests/module_under_test.h"

namespace stress {

// ---- Bit patterns ---------------------------------------------------------

inline constexpr uint64_t sign_bit = 0x8000000000000000ull;
inline constexpr uint64_t magnitude_mask = 0x7FFFFFFFFFFFFFFFull;
inline constexpr uint64_t exponent_mask = 0x7FF0000000000000ull;
inline constexpr uint64_t quiet_bit = 0x0008000000000000ull;
inline constexpr uint64_t mantissa_mask = 0x000FFFFFFFFFFFFFull;

using common::bits;

inline bool is_nan(uint64_t b) { return (b & magnitude_mask) > exponent_mask; }
inline bool is_signalling_nan(uint64_t b) { return is_nan(b) && !(b & quiet_bit); }

// A key whose unsigned order is the numeric order of non-NaN doubles, with
// both zeros on the same key (they compare equal).
inline uint64_t order_key(uint64_t b) {
    const uint64_t mag = b & magnitude_mask;
    if (mag == 0) return sign_bit;
    return (b & sign_bit) ? sign_bit - mag : sign_bit + mag;
}

// The clamp rule on bit patterns, with integer comparisons only: above the
// upper bound (never for NaN) gives the upper bound; otherwise below the
// lower bound or NaN gives the lower bound; anything else comes back as it
// went in, bit for bit.
inline uint64_t reference_clamp(uint64_t v, uint64_t lower, uint64_t upper) {
    const bool nan = is_nan(v);
    if (!nan && order_key(v) > order_key(upper)) return upper;
    if (nan || order_key(v) < order_key(lower)) return lower;
    return v;
}

// ---- Inputs ---------------------------------------------------------------

using Rng = common::SplitMix64;

// Any NaN made quiet; a host's arithmetic produces no other kind.
inline uint64_t quieten(uint64_t b) { return is_nan(b) ? (b | quiet_bit) : b; }

// The special values every callback meets: zeros, infinities, the ends of
// the normal and subnormal ranges, quiet NaNs of both signs with empty and
// full payloads (0xFFF8... is the x87's own "indefinite"), and every bound
// of every needle with its neighbours.
std::vector<uint64_t> special_values();

// `count` random patterns followed by the special values. The random ones
// mix: uniform 64-bit patterns (every exponent, both signs), values at the
// scale of the bounds, patterns a few units in the last place from a bound
// or from zero, subnormals, and whole and half numbers around the bounds.
// Every NaN among them is quiet, with whatever payload it drew.
std::vector<uint64_t> hostile_inputs(size_t count, uint64_t seed);

// ---- The module's needles -------------------------------------------------

struct NeedleUnderTest {
    const geometry::Needle* geometry;  // bounds and name
    NeedleElement* record;             // in the loaded module
    uint64_t lower;
    uint64_t upper;
};

// All twelve needles, reached through Linkage -> gauge table -> chain, each
// paired with its geometry entry by gauge and chain position. Empty if the
// chain does not match the geometry (the caller reports it).
std::vector<NeedleUnderTest> needles_of(const test::LoadedModule& m);

// ---- The floating-point environment ---------------------------------------

using common::x87_control, common::x87_status, common::set_x87_control, common::clear_x87_flags;
using common::sse_control, common::set_sse_control;
using common::x87_invalid, common::x87_zero_divide, common::x87_all_masks;
using common::x87_precision_mask, common::x87_precision_24, common::x87_precision_53, common::x87_precision_64;
using common::x87_rounding_mask, common::x87_round_nearest, common::x87_round_down, common::x87_round_up,
    common::x87_round_zero;
using common::sse_invalid_mask, common::sse_zero_divide_mask, common::sse_rounding_shift;

// One state of the host's FPU: both control words.
struct FpuState {
    std::string name;
    uint16_t x87;
    uint32_t sse;
};

// The state a thread starts in, then the hostile ones: invalid-operation and
// zero-divide unmasked in both units, with 24-, 53- and 64-bit precision and
// each rounding mode (the SSE rounding mode follows the x87 one).
std::vector<FpuState> fpu_states(uint16_t start_x87, uint32_t start_sse);

// Installs a first-chance handler for floating-point exceptions. A trap is
// counted and the faulting thread resumes with every exception masked and the
// flags cleared, so the instruction completes with its masked response and the
// test goes on to report the trap instead of dying.
class TrapCatcher {
public:
    TrapCatcher();
    ~TrapCatcher();
    static long count();
    static DWORD last_code();
    static void* last_address();
    static void reset();

private:
    void* handle_;
};

using common::hex;

}  // namespace stress
