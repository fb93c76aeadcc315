// Numbers as the messages and reports write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace common {

// "0x" and upper-case hexadecimal digits, at least `digits` of them
// (hex(0x13) is "0x13", hex(0x13, 8) is "0x00000013").
inline std::string hex(uint64_t v, int digits = 0) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace common
