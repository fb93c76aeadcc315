// Numbers as the messages and reports write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace common {

// "0x" and upper-case hexadecimal digits, at least `digits` of them
// (hex(0x13) is "0x13", hex(0x13, 8) is "0x00000013").
inline std::string hex(uint64_t v, int digits = 0) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// Text as a message quotes it: each control character that a file's bytes
// may bring into it (a NUL, an escape, a lone carriage return) written as
// \xNN, so the message stays whole, on its lines, and the terminal shows it
// as written. Tabs are kept, and line breaks where `line_breaks`.
inline std::string printable(std::string_view text, bool line_breaks = false) {
    std::string s;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && !(line_breaks && c == '\n')) || u == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            s += "\\x", s += digits[u >> 4], s += digits[u & 15];
        } else {
            s += c;
        }
    }
    return s;
}

}  // namespace common
