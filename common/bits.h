// The bit patterns of doubles, for bit-for-bit comparisons and messages.
#pragma once

#include <bit>
#include <cstdint>

namespace common {

constexpr uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

}  // namespace common
