/*
 * Turns configuration text into windows and gauges, and a gauge back into the value of its line.
 * The parser walks the text line by line, cuts off the comment and sorts what remains into section
 * headers, gauge lines, size_mm and things to ignore. The spans it stores are byte offsets into
 * the text passed in, so they mean something only together with that same text. Parsing stops at
 * the first error, and windows reach the caller's result only after the last line has passed.
 */
#include "host/panel_config.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace preview {

namespace {

// The carriage return counts as a space so that a CR LF line end leaves nothing behind in a
// trimmed field. The line feed is left out, as the parser cuts the text there first.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// [b, e) of `text` with spaces trimmed at both ends.
TextSpan trimmed(std::string_view text, size_t b, size_t e) {
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    // A range of nothing but spaces gives an empty span, begin equal to end.
    return {b, e};
}

std::string_view of(std::string_view text, TextSpan s) { return text.substr(s.begin, s.end - s.begin); }

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes of
// UTF-8 text can be where char is signed.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Where a comment starts in [b, e), or e.
size_t comment_start(std::string_view text, size_t b, size_t e) {
    // There is no quoting, so a value can hold neither ";" nor "//". A single "/" is kept.
    for (size_t i = b; i < e; ++i) {
        if (text[i] == ';') return i;
        if (text[i] == '/' && i + 1 < e && text[i + 1] == '/') return i;
    }
    return e;
}

// "gauge" followed by one or more digits; the digits' value in `index`.
bool gauge_key(std::string_view key, int& index) {
    const std::string k = lower(key);
    // At most four digits, so the index ends at 9999 and cannot overflow. Leading zeros are
    // dropped from the value: gauge1 and gauge01 both give 1.
    if (k.size() < 6 || k.compare(0, 5, "gauge") != 0 || k.size() > 5 + 4) return false;
    index = 0;
    for (size_t i = 5; i < k.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(k[i]))) return false;
        index = index * 10 + (k[i] - '0');
    }
    return true;
}

bool window_name(std::string_view name) {
    const std::string n = lower(name);
    // At least seven characters, because all_of is true for an empty range and would otherwise let
    // a bare "Window" through.
    if (n.size() < 7 || n.compare(0, 6, "window") != 0) return false;
    return std::all_of(n.begin() + 6, n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Splits [b, e) at commas into trimmed spans.
std::vector<TextSpan> fields(std::string_view text, size_t b, size_t e) {
    std::vector<TextSpan> out;
    size_t start = b;
    // The loop runs one step past the last byte to close the final field, and tests i == e before
    // it reads text[i]. "A!B,,5" gives three fields with an empty middle one, and an empty range
    // gives one empty field, so the result is never empty.
    for (size_t i = b; i <= e; ++i) {
        if (i == e || text[i] == ',') {
            out.push_back(trimmed(text, start, i));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

std::string PanelConfigError::text() const {
    std::string s = "line " + std::to_string(line);
    if (!field.empty()) s += ", field " + field;
    return s + ": " + message;
}

// Returns at the first problem and writes `out` only on success, so a caller's default survives an
// error.
std::string parse_whole_number(std::string_view s, int lo, int hi, int& out) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    const std::string range = "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (s.empty()) return "missing; " + range;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') negative = s[0] == '-', i = 1;
    // A sign with no digit after it.
    if (i == s.size()) return quoted(s) + ": " + range;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return quoted(s) + ": " + range;
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so v is at most ten digits long before the next step and long
        // long cannot overflow, however long the input. Leading zeros do no harm.
        if (v > 1'000'000'000) return quoted(s) + " is out of range; " + range;
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return quoted(s) + " is out of range; " + range;
    out = int(v);
    return "";
}

bool is_panel_config(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        TextSpan l = trimmed(text, pos, end);
        // The mark is three bytes long; spaces after it are trimmed again so that the first real
        // character comes to the front.
        if (l.begin + 3 <= l.end && text.compare(l.begin, 3, "\xEF\xBB\xBF") == 0) l = trimmed(text, l.begin + 3, l.end);
        const std::string_view s = of(text, l);
        // The opening bracket is enough here; whether the header is well formed is left to
        // parse_panel_config.
        if (!s.empty() && s.front() == '[') return true;
        const size_t eq = s.find('=');
        int index;
        if (eq != std::string_view::npos && gauge_key(of(text, trimmed(s, 0, eq)), index)) return true;
        pos = end + 1;
    }
    return false;
}

bool parse_panel_config(std::string_view text, PanelConfig& out, PanelConfigError& error) {
    // Cleared first, so after a failure the result is empty and not a mix with earlier contents.
    out = PanelConfig{};
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](int line, std::string field, std::string message) {
        error = PanelConfigError{line, std::move(field), std::move(message)};
        return false;
    };
    bool in_section = false;
    std::vector<PanelWindow> sections;  // every section; the windows are kept at the end
    // Grows together with `sections`: the last entry of both belongs to the section being read.
    std::vector<std::map<int, int>> seen;  // per section: gauge index -> line
    size_t pos = 0;
    int line = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    // With <= an empty last line is visited too. The loop ends because `next` is one past the
    // text's size once no line feed is left.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++line;
        // The whole line keeps its comment and leading spaces, while `body` loses both. The test
        // end > pos keeps a blank line from looking at the byte before it.
        const TextSpan whole = {pos, end > pos && text[end - 1] == '\r' ? end - 1 : end};
        const TextSpan body = trimmed(text, pos, comment_start(text, pos, end));
        const std::string_view s = of(text, body);
        const size_t next = end + 1;
        if (s.empty()) {
            pos = next;
            continue;
        }
        if (s.front() == '[') {
            // Fewer than three characters means nothing stands between the brackets, as in "[]".
            if (s.back() != ']' || s.size() < 3)
                return fail(line, "section", quoted(s) + ": expected a section name in brackets, e.g. [Window00]");
            sections.push_back(PanelWindow{});
            seen.emplace_back();
            // Valid only until the next push_back into `sections`, which may move the elements.
            PanelWindow* window = &sections.back();
            window->name = std::string(of(text, trimmed(text, body.begin + 1, body.end - 1)));
            window->line = line;
            window->span = whole;
            in_section = true;
            pos = next;
            continue;
        }
        // `eq` counts from the start of s, so body.begin is added below to get offsets in the
        // text. For "  gauge00 = A!B,1,2" the body begins at 2 and eq is 8, which gives key [2, 9)
        // and value [12, 19).
        const size_t eq = s.find('=');
        if (eq == std::string_view::npos) {
            if (!in_section) return fail(line, "", quoted(s) + ": expected a [section] line or KEY=VALUE");
            pos = next;  // not a key: the host ignores it, so do we
            continue;
        }
        const TextSpan key = trimmed(text, body.begin, body.begin + eq);
        const TextSpan value = trimmed(text, body.begin + eq + 1, body.end);
        const std::string k = lower(of(text, key));
        int index = 0;
        // Must come before gauge_key, which returns false for such a key; the line would then pass
        // silently as an unknown key.
        if (k.size() > 9 && k.compare(0, 5, "gauge") == 0 &&
            std::all_of(k.begin() + 5, k.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return fail(line, std::string(of(text, key)), "a gauge number has at most 4 digits (gauge00 to gauge9999)");
        if (gauge_key(of(text, key), index)) {
            if (!in_section) return fail(line, std::string(of(text, key)), "a gauge line outside any [Window] section");
            // Duplicates are found by number, not spelling, and within one section: gauge1 clashes
            // with gauge01, but two sections may both have a gauge00.
            auto& idx = seen.back();
            if (idx.count(index))
                return fail(line, std::string(of(text, key)),
                            "the window already has " + std::string(of(text, key)) + " on line " + std::to_string(idx[index]));
            idx[index] = line;
            PanelGauge g;
            g.line = line;
            g.span = whole;
            g.value = value;
            g.key = std::string(of(text, key));
            g.index = index;
            const auto f = fields(text, value.begin, value.end);
            const std::string_view name = of(text, f[0]);
            const size_t bang = name.find('!');
            // The first "!" divides the name and neither side may be empty. Any further "!" stays
            // in the gauge's name.
            if (bang == std::string_view::npos || bang == 0 || bang + 1 == name.size())
                return fail(line, "MODULE!GAUGE", quoted(name) + ": expected MODULE!GAUGE, e.g. Pelkad!RPM");
            g.module = std::string(name.substr(0, bang));
            g.gauge = std::string(name.substr(bang + 1));
            if (f.size() < 3)
                return fail(line, f.size() < 2 ? "x" : "y", "missing; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]");
            if (f.size() > 5)
                return fail(line, "", std::to_string(f.size()) +
                                          " fields; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]");
            // Indexed like the fields, with entry 0 standing for MODULE!GAUGE. The limit of five
            // fields above keeps i inside the table.
            static const char* const names[] = {"", "x", "y", "width", "height"};
            for (size_t i = 1; i < f.size(); ++i) {
                int v = 0;
                // Positions may be 0, sizes start at 1.
                const int lo = i <= 2 ? 0 : 1;
                const std::string err = parse_whole_number(of(text, f[i]), lo, panel_limit, v);
                if (!err.empty()) return fail(line, names[i], err);
                if (i == 1) g.x = v;
                if (i == 2) g.y = v;
                if (i == 3) g.width = v;
                if (i == 4) g.height = v;
            }
            sections.back().gauges.push_back(std::move(g));
        } else if (k == "size_mm" && in_section) {
            const auto f = fields(text, value.begin, value.end);
            if (f.size() != 2) return fail(line, "size_mm", quoted(of(text, value)) + ": expected WIDTH,HEIGHT");
            int w = 0, h = 0;
            std::string err = parse_whole_number(of(text, f[0]), 1, panel_limit, w);
            if (!err.empty()) return fail(line, "size_mm width", err);
            err = parse_whole_number(of(text, f[1]), 1, panel_limit, h);
            if (!err.empty()) return fail(line, "size_mm height", err);
            // Stored once both numbers have passed. A second size_mm line in the section replaces
            // the first.
            sections.back().width = w;
            sections.back().height = h;
        }
        pos = next;
    }
    // Filtering waits until here because a section with another name becomes a window through
    // gauge lines that follow its header.
    for (PanelWindow& w : sections)
        if (window_name(w.name) || !w.gauges.empty()) out.windows.push_back(std::move(w));
    return true;
}

std::string format_gauge_value(const PanelGauge& g) {
    std::string s = g.module + "!" + g.gauge + ", " + std::to_string(g.x) + ", " + std::to_string(g.y);
    if (g.width) s += ", " + std::to_string(*g.width);
    // The fields are told apart by position, so a height without a width is left out: written
    // alone, it would be read back as the width.
    if (g.width && g.height) s += ", " + std::to_string(*g.height);
    return s;
}

}  // namespace preview
