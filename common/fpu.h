// The x87 and SSE control and status words of the calling thread (32-bit
// x86), and the fields a host may change in them.
#pragma once

#include <cstdint>

namespace common {

inline uint16_t x87_control() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
inline uint16_t x87_status() {
    uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw));
    return sw;
}
// Clears pending exception flags first, so that unmasking raises nothing old.
inline void set_x87_control(uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }
inline void clear_x87_flags() { asm volatile("fnclex"); }
inline uint32_t sse_control() {
    uint32_t m;
    asm volatile("stmxcsr %0" : "=m"(m));
    return m;
}
inline void set_sse_control(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m)); }

// x87 control word fields.
inline constexpr uint16_t x87_invalid = 0x0001;     // IM (mask) / IE (flag)
inline constexpr uint16_t x87_zero_divide = 0x0004; // ZM / ZE
inline constexpr uint16_t x87_all_masks = 0x003F;
inline constexpr uint16_t x87_precision_mask = 0x0300;
inline constexpr uint16_t x87_precision_24 = 0x0000;
inline constexpr uint16_t x87_precision_53 = 0x0200;
inline constexpr uint16_t x87_precision_64 = 0x0300;
inline constexpr uint16_t x87_rounding_mask = 0x0C00;
inline constexpr uint16_t x87_round_nearest = 0x0000;
inline constexpr uint16_t x87_round_down = 0x0400;
inline constexpr uint16_t x87_round_up = 0x0800;
inline constexpr uint16_t x87_round_zero = 0x0C00;
// MXCSR fields.
inline constexpr uint32_t sse_invalid_mask = 0x0080;
inline constexpr uint32_t sse_zero_divide_mask = 0x0200;
inline constexpr uint32_t sse_rounding_shift = 13;

}  // namespace common
