/*
 * Turns one page message into a Request or a one-line complaint. parse_request takes the request
 * word and its number, finds the word in `table`, gathers the words and remaining text that entry
 * asks for, and hands them to the entry's reader. A reader checks counts, forms and ranges and
 * assigns the action only once everything has passed, so a refused message leaves no half-read
 * action behind. Page text quoted in a complaint goes through clip, which shortens it and makes it
 * valid UTF-8.
 */
#include "host/serve/protocol.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "host/log/value_grammar.h"

namespace preview::serve {

namespace {

// The words after the request word and its number.
using Words = std::vector<std::string>;

// A word of a request as its message quotes it: at most `n` characters and
// an ellipsis.
std::string clip(const std::string& s, size_t n) { return valid_utf8(common::clip(s, n + 1, "…")); }

// Six characters at most keep strtol from overflowing. The test of *e refuses what the character
// filter lets through, such as "5-3" or a lone "-". Leading zeros pass, so "007" is 7, and `out`
// is written only on success.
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
    // nan is allowed as a variable's value in `set`, but a moment in time must be finite, hence
    // the extra test.
    if (w.size() != 1 || !parse_value(w[0], t) || !std::isfinite(t)) return "at: expected SECONDS";
    out = AtTime{t};
    return "";
}

std::string read_move(const Words& w, Action& out) {
    // One gesture number, then five words for each gauge: 6, 11 or 16 words fit, 7 do not. The
    // loop below relies on this when it reads up to w[i + 4].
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
        // One message may give a gauge only one place, so a repeated index is refused rather than
        // letting the last one win.
        for (const auto& [j, _] : m.moves)
            if (j == size_t(index)) return "move: gauge " + std::to_string(index) + " twice";
        m.moves.push_back({size_t(index), b});
    }
    out = std::move(m);
    return "";
}

// A whole number of the gesture, place or index, or why not.
bool gesture_of(const std::string& w, uint32_t& out) { return parse_whole_number(w, out); }

// The caller must have checked that four words stand from `at` on. Reading stops at the first bad
// one and leaves `b` partly filled, so a false result means the box is not to be used.
bool box_of(const Words& w, size_t at, Box& b) {
    return whole(w[at], 0, place_limit, b.x) && whole(w[at + 1], 0, place_limit, b.y) && whole(w[at + 2], 1, place_limit, b.width) &&
           whole(w[at + 3], 1, place_limit, b.height);
}

std::string read_add(const Words& w, const std::string&, Action& out) {
    if (w.size() < 6 || (w.size() - 1) % 5) return "add: expected GESTURE NAME X Y WIDTH HEIGHT";
    AddGauges a;
    if (!gesture_of(w[0], a.gesture)) return "add: expected a gesture number before NAME";
    for (size_t i = 1; i < w.size(); i += 5) {
        Box b;
        // A comma in NAME would end it early in a `gaugeNN=MODULE!GAUGE, x, y` line. Blanks cannot
        // occur here, since the words were split at them.
        if (w[i].find_first_of(",;=") != std::string::npos) return "add: a gauge's NAME holds no , ; or =";
        if (!box_of(w, i + 1, b)) return "add: a place or size outside 0 to " + std::to_string(place_limit);
        a.gauges.push_back({w[i], b});
    }
    out = std::move(a);
    return "";
}

std::string read_delete(const Words& w, const std::string&, Action& out) {
    if (w.empty()) return "delete: expected INDEX";
    DeleteGauges d;
    for (const std::string& x : w) {
        int index;
        if (!whole(x, 0, 9999, index)) return "delete: no gauge " + clip(x, 12);
        d.gauges.push_back(size_t(index));
    }
    out = std::move(d);
    return "";
}

std::string read_edit(const Words& w, const std::string&, Action& out) {
    // GESTURE and INDEX, then FIELD VALUE pairs, make an even count of at least 4. Fields and
    // values are passed on as typed, without a check of their names.
    if (w.size() < 4 || w.size() % 2) return "edit: expected GESTURE INDEX FIELD VALUE";
    EditGauge e;
    int index;
    if (!gesture_of(w[0], e.gesture)) return "edit: expected a gesture number before INDEX";
    if (!whole(w[1], 0, 9999, index)) return "edit: no gauge " + clip(w[1], 12);
    e.gauge = size_t(index);
    for (size_t i = 2; i < w.size(); i += 2) e.fields.push_back({w[i], w[i + 1]});
    out = std::move(e);
    return "";
}

std::string read_text(const Words& w, const std::string& rest, Action& out) {
    ReplaceLine r;
    // 999999 is the largest number that fits the six characters `whole` accepts.
    if (w.size() != 2 || !gesture_of(w[0], r.gesture) || !whole(w[1], 1, 999999, r.line)) return "text: expected GESTURE LINE TEXT";
    r.text = rest;
    out = std::move(r);
    return "";
}

std::string read_new_window(const Words& w, const std::string& rest, Action& out) {
    NewWindow n;
    if (w.size() != 2 || !whole(w[0], 1, place_limit, n.width) || !whole(w[1], 1, place_limit, n.height))
        return "newwindow: expected WIDTH HEIGHT from 1 to " + std::to_string(place_limit) + ", then TITLE";
    n.title = rest;
    out = std::move(n);
    return "";
}

std::string read_size(const Words& w, const std::string&, Action& out) {
    if (w.size() != 2) return "size: expected WIDTH HEIGHT";
    out = SetSize{w[0], w[1]};
    return "";
}

// A is an action without fields, Undo or Redo; `word` serves only to name the request in the
// complaint.
template <class A>
std::string read_bare(const Words& w, Action& out, const char* word) {
    if (!w.empty()) return std::string(word) + ": expected nothing after SEQ";
    out = A{};
    return "";
}

// A window's name may hold spaces, a run of them among them: everything
// after SEQ as it stands, only the spaces at its ends left out (as the
// panel file's section names are read).
std::string read_window(const Words&, const std::string& rest, Action& out) {
    // The ends were trimmed by parse_request, so a name of blanks alone arrives empty and is
    // refused here.
    if (rest.empty()) return "window: expected NAME";
    out = ShowWindow{rest};
    return "";
}

// How the words after SEQ are taken: all of them split at spaces, or
// `words` of them and then the rest of the message as one text, as it
// stands (`as_typed`, for a line of the file) or without the spaces at
// its ends.
struct Entry {
    const char* word;
    // With 0 no word is gathered and everything after SEQ becomes `rest`; with -1 `rest` stays
    // empty.
    int words;  // -1: every word
    bool as_typed;
    std::string (*read)(const Words&, const std::string& rest, Action&);
};

// A new request word needs an entry here. The lambdas fit readers with other parameters to
// Entry::read. The entry for `shown` leaves the action untouched, since its number travels in
// Request::seq.
const Entry table[] = {
    {"set", -1, false, [](const Words& w, const std::string&, Action& a) { return read_set(w, a); }},
    {"at", -1, false, [](const Words& w, const std::string&, Action& a) { return read_at(w, a); }},
    {"move", -1, false, [](const Words& w, const std::string&, Action& a) { return read_move(w, a); }},
    {"add", -1, false, read_add},
    {"delete", -1, false, read_delete},
    {"edit", -1, false, read_edit},
    {"text", 2, true, read_text},
    {"newwindow", 2, false, read_new_window},
    {"title", 0, false, [](const Words&, const std::string& rest, Action& a) { return a = SetTitle{rest}, std::string(); }},
    {"size", -1, false, read_size},
    {"background", 0, false, [](const Words&, const std::string& rest, Action& a) { return a = SetBackground{rest}, std::string(); }},
    {"undo", -1, false, [](const Words& w, const std::string&, Action& a) { return read_bare<Undo>(w, a, "undo"); }},
    {"redo", -1, false, [](const Words& w, const std::string&, Action& a) { return read_bare<Redo>(w, a, "redo"); }},
    {"window", 0, false, read_window},
    {"shown", -1, false, [](const Words& w, const std::string&, Action&) { return w.empty() ? std::string() : std::string("shown: expected nothing after FRAME"); }},
};

bool is_gap(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next word of `m` from `at` on, `at` moved past it.
std::string next_word(std::string_view m, size_t& at) {
    while (at < m.size() && is_gap(m[at])) ++at;
    const size_t b = at;
    while (at < m.size() && !is_gap(m[at])) ++at;
    // At the end of the message this is empty, which parse_request takes as the end of the words.
    return std::string(m.substr(b, at - b));
}

}  // namespace

std::string parse_request(std::string_view message, Request& out) {
    // A message of exactly 4096 bytes still passes.
    if (message.size() > message_limit) return std::string(too_long_words);
    size_t at = 0;
    const std::string op = next_word(message, at), seq = next_word(message, at);
    for (const Entry& e : table) {
        if (op != e.word) continue;
        uint32_t n = 0;
        // Checked only once the word is known, so an unknown word is reported as such even if its
        // number is bad too.
        if (!parse_whole_number(seq, n)) return op + ": expected a request number after the word";
        Words words;
        std::string rest;
        for (int k = 0; e.words < 0 || k < e.words; ++k) {
            std::string w = next_word(message, at);
            if (w.empty()) break;
            words.push_back(std::move(w));
        }
        if (e.words >= 0) {
            // One space parts the words from the rest, which is kept as typed.
            if (e.as_typed) {
                if (at < message.size() && message[at] == ' ') ++at;
                rest = std::string(message.substr(at));
                while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
            } else {
                const std::string_view r = message.substr(at);
                const size_t b = r.find_first_not_of(" \t\r\n"), last = r.find_last_not_of(" \t\r\n");
                if (b != std::string_view::npos) rest = std::string(r.substr(b, last - b + 1));
            }
        }
        // Reset and numbered before the reader runs, so after a reader's complaint `out` holds the
        // new seq and a default action, a SetValues with no values.
        out = Request{};
        out.seq = n;
        out.shown = op == "shown";
        return e.read(words, rest, out.action);
    }
    return op.empty() ? "empty request" : "unknown request \"" + clip(op, 16) + "\"";
}

std::string valid_utf8(std::string_view b) {
    std::string out;
    out.reserve(b.size());
    for (size_t i = 0; i < b.size();) {
        const unsigned char c = b[i];
        // The top bits of the first byte give the length: 110 for 2 bytes, 1110 for 3, 11110 for
        // 4. A stray continuation byte gets 0 and is replaced.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= b.size();
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
        for (size_t k = 1; ok && k < n; ++k) {
            const unsigned char d = b[i + k];
            ok = (d >> 6) == 2;
            // Each further byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and then 0x20AC.
            cp = (cp << 6) | (d & 0x3f);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (ok && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10ffff ||
                   (cp >= 0xd800 && cp <= 0xdfff)))
            ok = false;
        // After a bad sequence only one byte is skipped, so a good character right behind it is
        // kept: E2 82 41 gives two U+FFFD and then "A".
        if (ok) out.append(b.substr(i, n)), i += n;
        else out += "\xEF\xBF\xBD", ++i;
    }
    return out;
}

}  // namespace preview::serve
