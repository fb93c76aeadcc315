/*
 * Builds the inputs and floating-point states that stress tests feed to the module's callbacks,
 * and records the floating-point traps raised meanwhile. The needle bounds are flattened from the
 * geometry tables into bit patterns, which feed both the fixed special values and the random mix
 * that ends with them. needles_of pairs geometry entries with live records by position, so a test
 * can hold a callback's result against reference_clamp. The exception handler and TrapCatcher
 * share process-wide atomics, because the handler runs on whichever thread trapped.
 */
#include "tests/stress/stress.h"

#include <atomic>
#include <cstdio>

namespace stress {

namespace {

// Every bound of every needle, as bit patterns.
std::vector<uint64_t> all_bounds() {
    // Bounds stay in lower, upper pairs: hostile_inputs reads needle j from entries 2 * j and 2 *
    // j + 1.
    std::vector<uint64_t> out;
    for (const geometry::Gauge& g : geometry::gauges)
        for (int k = 0; k < g.needle_count; ++k) {
            out.push_back(bits(g.needles[k]->lower));
            out.push_back(bits(g.needles[k]->upper));
        }
    return out;
}

}  // namespace

std::vector<uint64_t> special_values() {
    std::vector<uint64_t> v = {
        0x0000000000000000ull, 0x8000000000000000ull,  // +0, -0
        0x7FF0000000000000ull, 0xFFF0000000000000ull,  // +inf, -inf
        0x7FEFFFFFFFFFFFFFull, 0xFFEFFFFFFFFFFFFFull,  // largest finite
        0x0010000000000000ull, 0x8010000000000000ull,  // smallest normal
        0x000FFFFFFFFFFFFFull, 0x800FFFFFFFFFFFFFull,  // largest subnormal
        0x0000000000000001ull, 0x8000000000000001ull,  // smallest subnormal
        0x7FF8000000000000ull, 0xFFF8000000000000ull,  // quiet NaN, x87 indefinite
        0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,  // quiet NaN, full payload
        0x7FF8000000000001ull, 0xFFF8000000000001ull,  // quiet NaN, smallest payload
        0x7FFC000000000000ull, 0x7FFABCDEF0123456ull,
        0x3FF0000000000000ull, 0xBFF0000000000000ull,  // +-1
        0x3FE0000000000000ull, 0xBFE0000000000000ull,  // +-0.5
    };
    for (uint64_t b : all_bounds()) {
        double d;
        std::memcpy(&d, &b, sizeof d);
        const double around[] = {d, -d, d - 0.5, d + 0.5, d - 1, d + 1};
        for (double x : around) v.push_back(bits(x));
        // A zero bound has no such neighbours: +0 minus 1 would wrap to 0xFFFFFFFFFFFFFFFF, a NaN.
        if ((b & magnitude_mask) != 0) {
            v.push_back(b + 1);  // one unit in the last place away from zero
            v.push_back(b - 1);  // and towards it
        }
    }
    return v;
}

std::vector<uint64_t> hostile_inputs(size_t count, uint64_t seed) {
    Rng rng{seed};
    const std::vector<uint64_t> bounds = all_bounds();
    std::vector<uint64_t> out;
    // The extra room holds the special values: 24 fixed ones and at most 8 for each of the 24
    // bounds of twelve needles, 216 in all.
    out.reserve(count + 256);
    while (out.size() < count) {
        const uint64_t r = rng.next();
        const uint64_t sign = (r & 1) ? sign_bit : 0;
        uint64_t b = 0;
        switch (rng.below(8)) {
        case 0:
        case 1:  // any pattern: every exponent, both signs
            b = r;
            break;
        case 2: {  // the scale of the bounds: 2^-4 up to 2^22
            // The biased exponent runs from 1019 to 1045, so magnitudes reach just below 2^23.
            const uint64_t exponent = 1023 - 4 + rng.below(27);
            b = sign | (exponent << 52) | (rng.next() & mantissa_mask);
            break;
        }
        case 3: {  // a few units in the last place from a bound
            const uint64_t bound = bounds[rng.below(uint32_t(bounds.size()))];
            // Delta runs from -8 to 8. Added as unsigned it wraps modulo 2^64, so a negative delta
            // subtracts; for a negative bound, a positive delta moves away from zero.
            const int64_t delta = int64_t(rng.below(17)) - 8;
            if ((bound & magnitude_mask) == 0)  // around zero: tiny subnormals, either sign
                b = sign | uint64_t(delta < 0 ? -delta : delta);
            else
                b = bound + uint64_t(delta);
            break;
        }
        case 4:  // subnormal
            b = sign | (rng.next() & mantissa_mask);
            break;
        case 5: {  // whole and half numbers from just below a needle's range to just above it
            const uint32_t j = rng.below(uint32_t(bounds.size() / 2));
            double lower, upper;
            std::memcpy(&lower, &bounds[2 * j], sizeof lower);
            std::memcpy(&upper, &bounds[2 * j + 1], sizeof upper);
            // For bounds 0 and 100 this draws 0 to 216, which the next line turns into -4 to 104
            // in steps of 0.5.
            const double halves = double(rng.below(uint32_t((upper - lower + 8.0) * 2.0) + 1));
            b = bits(lower - 4.0 + halves / 2.0);
            break;
        }
        case 6:  // NaN with any payload, either sign
            // The quiet bit also keeps the mantissa nonzero; without it a draw of zero would give
            // an infinity.
            b = sign | exponent_mask | quiet_bit | (rng.next() & mantissa_mask);
            break;
        case 7: {  // the extremes of the exponent range
            const uint64_t ends[] = {0, 1, 2, 0x7FD, 0x7FE, 0x7FF};
            const uint64_t e = ends[rng.below(6)];
            // Exponent 0x7FF takes an empty mantissa, giving an infinity; NaNs have their own
            // case.
            b = sign | (e << 52) | (e == 0x7FF ? 0 : (rng.next() & mantissa_mask));
            break;
        }
        }
        // The uniform patterns can be signalling NaNs: 0x7FF0000000000001 becomes
        // 0x7FF8000000000001 here, and other values pass unchanged.
        out.push_back(quieten(b));
    }
    for (uint64_t s : special_values()) out.push_back(s);
    return out;
}

std::vector<NeedleUnderTest> needles_of(const test::LoadedModule& m) {
    std::vector<NeedleUnderTest> out;
    for (int i = 0; i < geometry::gauge_count; ++i) {
        GaugeHeader* g = m.linkage()->gauge_table[i];
        // A missing gauge or a chain of the wrong length discards the pairs gathered so far, so
        // the caller never gets a partial list.
        if (!g) return {};
        const auto records = test::LoadedModule::needles(g);
        if (int(records.size()) != geometry::gauges[i].needle_count) return {};
        for (size_t k = 0; k < records.size(); ++k) {
            const geometry::Needle* n = geometry::gauges[i].needles[k];
            out.push_back({n, records[k], bits(n->lower), bits(n->upper)});
        }
    }
    return out;
}

std::vector<FpuState> fpu_states(uint16_t start_x87, uint32_t start_sse) {
    std::vector<FpuState> out;
    char name[96];
    std::snprintf(name, sizeof name, "as the thread started (x87 0x%04x, MXCSR 0x%04x)", start_x87,
                  unsigned(start_sse));
    // The starting state must stay first: the thread test restores its control words from entry 0
    // and picks hostile states from entry 1 on.
    out.push_back({name, start_x87, start_sse});
    struct { uint16_t bits; const char* name; } precisions[] = {
        {x87_precision_24, "24-bit"}, {x87_precision_53, "53-bit"}, {x87_precision_64, "64-bit"}};
    struct { uint16_t bits; uint32_t sse; const char* name; } roundings[] = {
        {x87_round_nearest, 0, "to nearest"}, {x87_round_down, 1, "down"},
        {x87_round_up, 2, "up"}, {x87_round_zero, 3, "towards zero"}};
    for (const auto& p : precisions)
        for (const auto& r : roundings) {
            // A clear mask bit lets its exception trap, so these two bits are removed from the
            // full mask. The thread test compares the control word it reads back with this value,
            // so it must be the complete word.
            const uint16_t x87 = uint16_t((x87_all_masks & ~(x87_invalid | x87_zero_divide)) | 0x0040 |
                                          p.bits | r.bits);
            // The x87 rounding constants are already in position, while the SSE ones are plain 0
            // to 3 and need the shift.
            const uint32_t sse = (0x1F80u & ~(sse_invalid_mask | sse_zero_divide_mask)) |
                                 (r.sse << sse_rounding_shift);
            std::snprintf(name, sizeof name, "invalid and zero-divide unmasked, %s, rounding %s (x87 0x%04x)",
                          p.name, r.name, x87);
            out.push_back({name, x87, sse});
        }
    return out;
}

namespace {

std::atomic<long> trap_count{0};
std::atomic<DWORD> trap_code{0};
std::atomic<void*> trap_address{nullptr};

bool is_float_trap(DWORD code) {
    switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    // 32-bit Windows reports SSE exceptions under these two codes instead of the specific ones
    // above.
    case 0xC00002B4:  // STATUS_FLOAT_MULTIPLE_FAULTS
    case 0xC00002B5:  // STATUS_FLOAT_MULTIPLE_TRAPS
        return true;
    default:
        return false;
    }
}

// Runs on the faulting thread and edits its saved context, which is loaded when execution
// continues. The same instruction is then tried again, so leaving its exception unmasked would
// trap forever. The masks stay set until the thread loads its control words again.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* ep) {
    const DWORD code = ep->ExceptionRecord->ExceptionCode;
    if (!is_float_trap(code)) return EXCEPTION_CONTINUE_SEARCH;
    ++trap_count;
    trap_code = code;
    trap_address = ep->ExceptionRecord->ExceptionAddress;
    CONTEXT* c = ep->ContextRecord;
    // Mask everything and drop the pending flags (and the summary and busy
    // bits), in both the classic save area and the FXSAVE image.
    c->FloatSave.ControlWord |= x87_all_masks;
    // Bits 8 to 14 are kept because they hold the condition codes and the register stack top,
    // which the resumed code still relies on.
    c->FloatSave.StatusWord &= ~0x80FFu;
    auto* fx = reinterpret_cast<uint8_t*>(c->ExtendedRegisters);
    uint16_t fcw, fsw;
    uint32_t mxcsr;
    // In the FXSAVE layout the x87 control word is at byte 0, the status word at byte 2 and MXCSR
    // at byte 24.
    std::memcpy(&fcw, fx + 0, 2);
    std::memcpy(&fsw, fx + 2, 2);
    std::memcpy(&mxcsr, fx + 24, 4);
    fcw |= x87_all_masks;
    fsw &= uint16_t(~0x80FFu);
    mxcsr = (mxcsr | 0x1F80u) & ~0x3Fu;
    std::memcpy(fx + 0, &fcw, 2);
    std::memcpy(fx + 2, &fsw, 2);
    std::memcpy(fx + 24, &mxcsr, 4);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

// The nonzero first argument puts this handler ahead of those already registered, and vectored
// handlers run before any frame-based one.
TrapCatcher::TrapCatcher() : handle_(AddVectoredExceptionHandler(1, on_exception)) {}
TrapCatcher::~TrapCatcher() {
    if (handle_) RemoveVectoredExceptionHandler(handle_);
}
long TrapCatcher::count() { return trap_count; }
DWORD TrapCatcher::last_code() { return trap_code; }
void* TrapCatcher::last_address() { return trap_address; }
// The counters outlive each catcher and its constructor does not clear them, so a test calls this
// before the work it measures.
void TrapCatcher::reset() {
    trap_count = 0;
    trap_code = 0;
    trap_address = nullptr;
}

}  // namespace stress
