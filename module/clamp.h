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
// the x87 stack is exact whatever precision the host runs at.
inline double clamp_source(const NeedleElement* needle, double lower, double upper) {
    const double v = needle->source.value;
    if (std::isgreater(v, upper)) return upper;
    if (!std::isgreaterequal(v, lower)) return lower;
    return v;
}
