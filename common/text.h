// Text as the messages and reports write it: numbers, quoted text cut to a
// length, lower case, and the name a user most likely meant.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// Letters changed, added, left out or two neighbours swapped to go from a
// to b.
inline size_t letters_apart(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// A flight model's property path as one program or another writes it:
// without a leading "/fdm/jsbsim/" or "/", and without the index of a first
// engine or tank.
inline std::string property_path(std::string_view path) {
    std::string s = lower(path);
    for (const std::string_view root : {"/fdm/jsbsim/", "/"})
        if (s.rfind(root, 0) == 0) s.erase(0, root.size());
    for (size_t at; (at = s.find("[0]")) != std::string::npos;) s.erase(at, 3);
    return s;
}

// The one of `names` that `name` most likely meant: the same but for case,
// or a few letters off (a letter left out, added, changed or two swapped;
// up to one for every four letters, at least one), or, for a property path,
// the same property spelled as another program writes it
// ("/fdm/jsbsim/propulsion/engine/engine-rpm" for
// "propulsion/engine[0]/engine-rpm"). "" for none.
inline std::string did_you_mean(std::string_view name, const std::vector<std::string>& names) {
    const std::string key = lower(name);
    for (const std::string& n : names)
        if (lower(n) == key) return n;
    if (name.find('/') != std::string_view::npos)
        for (const std::string& n : names)
            if (property_path(n) == property_path(name)) return n;
    const size_t allowed = std::max<size_t>(1, key.size() / 4);
    std::string best;
    size_t best_d = allowed + 1;
    for (const std::string& n : names) {
        const size_t d = letters_apart(key, lower(n));
        if (d < best_d) best = n, best_d = d;
    }
    return best;
}

}  // namespace common
