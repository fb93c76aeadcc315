// Deterministic random numbers: splitmix64. The same seed gives the same
// sequence on every machine and compiler, so pictures, hostile inputs and
// damaged files are reproducible.
#pragma once

#include <cstdint>

namespace common {

struct SplitMix64 {
    uint64_t state;
    constexpr uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n); 0 when n is 0.
    constexpr uint64_t below(uint64_t n) { return n ? next() % n : 0; }
};

}  // namespace common
