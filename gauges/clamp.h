// The clamp rule that every value callback applies to its needle's value.
#pragma once

#include <cmath>

#include "module/records.h"

// The needle's `source.value` limited to [lower, upper]:
//   1. above the upper bound (an ordered comparison, false for NaN): upper;
//   2. otherwise, not at or above the lower bound (below it, or NaN): lower;
//   3. otherwise the value itself, bit for bit (-0.0 against 0 stays -0.0).
// The comparisons are the quiet ones, so a quiet NaN raises no invalid-
// operation exception even when the host has unmasked it; nothing here
// touches the FPU control word, and loading and returning a double through
// the x87 stack is exact whatever precision the host runs at. Values almost
// always lie within the bounds, so the two tests are branches the processor
// predicts (the module is built without if-conversion) rather than
// conditional moves that lengthen every call.
inline double clamp_source(const NeedleElement* needle, double lower, double upper) {
    const double v = needle->source.value;
    if (__builtin_expect(std::isgreater(v, upper), 0)) return upper;
    if (__builtin_expect(!std::isgreaterequal(v, lower), 0)) return lower;
    return v;
}
