// Text as the messages and reports write it: numbers, quoted text cut to a
// length, lower case.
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

// A number to `significant` digits, as %g writes it: 12.5, 0.001, 1e+06.
// With 17 digits it reads back as the same double.
inline std::string number(double v, int significant = 6) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*g", significant, v);
    return buf;
}

// A number with exactly `decimals` decimals, as %.*f writes it: 12.50.
inline std::string fixed(double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// ASCII letters in lower case; every other byte as it is.
inline std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// Text as a message quotes a piece of it: whole when it has at most `max`
// characters, else cut so that it and `mark` after it make `max`. Characters
// are UTF-8's, so a cut never splits one.
inline std::string clip(std::string_view text, size_t max, std::string_view mark = "...") {
    auto is_start = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    size_t mark_chars = 0, chars = 0;
    for (const char c : mark) mark_chars += is_start(c);
    const size_t keep = max > mark_chars ? max - mark_chars : 0;
    size_t cut = text.size();  // where the character numbered `keep` starts
    for (size_t i = 0; i < text.size(); ++i) {
        if (!is_start(text[i])) continue;
        if (chars == keep) cut = i;
        if (++chars > max) return std::string(text.substr(0, cut)) + std::string(mark);
    }
    return std::string(text);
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
