#include "host/serve/protocol.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/text.h"
#include "host/log/value_grammar.h"

namespace preview::serve {

namespace {

// The words after the request word and its number.
using Words = std::vector<std::string>;

// A word of a request as its message quotes it: at most `n` characters and
// an ellipsis.
std::string clip(const std::string& s, size_t n) { return valid_utf8(common::clip(s, n + 1, "…")); }

bool whole(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789-") != std::string::npos) return false;
    char* e = nullptr;
    const long v = std::strtol(s.c_str(), &e, 10);
    if (*e || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

std::string read_set(const Words& w, Action& out) {
    if (w.empty()) return "set: no TOKEN VALUE pair";
    if (w.size() % 2) return "set: token " + clip(w.back(), 12) + " has no value";
    SetValues s;
    for (size_t i = 0; i < w.size(); i += 2) {
        uint32_t t;
        double v;
        if (!parse_whole_number(w[i], t)) return "set: " + clip(w[i], 12) + " is not a token number";
        if (!parse_value(w[i + 1], v)) return "set: value " + clip(w[i + 1], 24) + " is not a finite decimal number (nor nan)";
        s.values.push_back({t, v});
    }
    out = std::move(s);
    return "";
}

std::string read_at(const Words& w, Action& out) {
    double t;
    if (w.size() != 1 || !parse_value(w[0], t) || !std::isfinite(t)) return "at: expected SECONDS";
    out = AtTime{t};
    return "";
}

std::string read_move(const Words& w, Action& out) {
    if (w.size() < 6 || (w.size() - 1) % 5) return "move: expected GESTURE INDEX X Y WIDTH HEIGHT";
    MoveGauges m;
    if (!parse_whole_number(w[0], m.gesture)) return "move: expected a gesture number before INDEX";
    for (size_t i = 1; i < w.size(); i += 5) {
        int index;
        Box b;
        if (!whole(w[i], 0, 9999, index)) return "move: no gauge " + clip(w[i], 12);
        if (!whole(w[i + 1], 0, place_limit, b.x) || !whole(w[i + 2], 0, place_limit, b.y) || !whole(w[i + 3], 1, place_limit, b.width) ||
            !whole(w[i + 4], 1, place_limit, b.height))
            return "move: a place or size outside 0 to " + std::to_string(place_limit);
        for (const auto& [j, _] : m.moves)
            if (j == size_t(index)) return "move: gauge " + std::to_string(index) + " twice";
        m.moves.push_back({size_t(index), b});
    }
    out = std::move(m);
    return "";
}

template <class A>
std::string read_bare(const Words& w, Action& out, const char* word) {
    if (!w.empty()) return std::string(word) + ": expected nothing after SEQ";
    out = A{};
    return "";
}

// A window's name may hold spaces, a run of them among them: everything
// after SEQ as it stands, only the spaces at its ends left out (as the
// panel file's section names are read).
std::string read_window(const Words& w, Action& out) {
    if (w.size() != 1 || w[0].empty()) return "window: expected NAME";
    out = ShowWindow{w[0]};
    return "";
}

struct Entry {
    const char* word;
    std::string (*read)(const Words&, Action&);
};

const Entry table[] = {
    {"set", read_set},
    {"at", read_at},
    {"move", read_move},
    {"undo", [](const Words& w, Action& a) { return read_bare<Undo>(w, a, "undo"); }},
    {"redo", [](const Words& w, Action& a) { return read_bare<Redo>(w, a, "redo"); }},
    {"window", read_window},
    {"shown", [](const Words& w, Action& a) { return read_bare<Shown>(w, a, "shown"); }},
};

}  // namespace

std::string parse_request(std::string_view message, Request& out) {
    if (message.size() > message_limit) return "messages are limited to 4 KiB";
    std::istringstream in{std::string(message)};
    std::string op, seq;
    Words words;
    in >> op >> seq;
    if (op == "window") {
        std::string rest(message.substr(std::min<size_t>(message.size(), in.eof() ? message.size() : size_t(in.tellg()))));
        const size_t b = rest.find_first_not_of(" \t\r\n"), e = rest.find_last_not_of(" \t\r\n");
        if (b != std::string::npos) words.push_back(rest.substr(b, e - b + 1));
    } else {
        for (std::string w; in >> w;) words.push_back(w);
    }
    uint32_t n = 0;
    for (const Entry& e : table) {
        if (op != e.word) continue;
        if (!parse_whole_number(seq, n)) return op + ": expected a request number after the word";
        out.seq = n;
        return e.read(words, out.action);
    }
    return op.empty() ? "empty request" : "unknown request \"" + clip(op, 16) + "\"";
}

std::string valid_utf8(std::string_view b) {
    std::string out;
    out.reserve(b.size());
    for (size_t i = 0; i < b.size();) {
        const unsigned char c = b[i];
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= b.size();
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
        for (size_t k = 1; ok && k < n; ++k) {
            const unsigned char d = b[i + k];
            ok = (d >> 6) == 2;
            cp = (cp << 6) | (d & 0x3f);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (ok && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10ffff ||
                   (cp >= 0xd800 && cp <= 0xdfff)))
            ok = false;
        if (ok) out.append(b.substr(i, n)), i += n;
        else out += "\xEF\xBF\xBD", ++i;
    }
    return out;
}

bool changes_layout(const Action& a) {
    return !std::holds_alternative<SetValues>(a) && !std::holds_alternative<AtTime>(a) && !std::holds_alternative<Shown>(a);
}

}  // namespace preview::serve
