/*
 * Reads a panel's text into gauge lines that remember the byte span of each number, and writes
 * moved or resized boxes back into that text. scan_panel tells the host's form from the plain
 * layout, and the matching scanner fills the PanelFile with boxes and spans. rewrite_panel and
 * rewrite_line both take their replacements from edits_for and copy the bytes between them
 * unchanged, so comments, spacing and line endings stay. The spans are offsets into
 * PanelFile::text, so text and gauges must stay as one scan left them.
 */
#include "host/serve/panel_file.h"

#include <algorithm>
#include <cctype>

#include "host/panel_config.h"

namespace preview::serve {

namespace {

struct RawLine {
    size_t begin, end;  // content, without the line ending
};

// Ends a line at "\n" or "\r\n"; "a\r\nb" gives {0, 1} and {3, 4}. Blank lines are kept, so an
// index plus one is the line number, and a newline at the very end adds no further line.
std::vector<RawLine> split_lines(const std::string& t) {
    std::vector<RawLine> out;
    size_t b = 0;
    while (b < t.size()) {
        size_t e = t.find('\n', b);
        const size_t next = e == std::string::npos ? t.size() : e + 1;
        if (e == std::string::npos) e = t.size();
        if (e > b && t[e - 1] == '\r') --e;
        out.push_back({b, e});
        b = next;
    }
    return out;
}

bool space(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& t, size_t b, size_t e) {
    while (b < e && space(t[b])) ++b;
    while (e > b && space(t[e - 1])) --e;
    return t.substr(b, e - b);
}

// The whole number at t[b, e) (spaces around it allowed): its span, or
// false if it is not one from 0 to max_coordinate.
bool number_at(const std::string& t, size_t b, size_t e, int& value, size_t& nb, size_t& ne) {
    while (b < e && space(t[b])) ++b;
    while (e > b && space(t[e - 1])) --e;
    // Five digits reach 99999 at most, so v cannot overflow before the range check; a longer run
    // is refused even if it has leading zeros.
    if (b == e || e - b > 5) return false;
    int v = 0;
    for (size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        v = v * 10 + (t[i] - '0');
    }
    if (v > max_coordinate) return false;
    value = v, nb = b, ne = e;
    return true;
}

const char* field_names[4] = {"x", "y", "width", "height"};

// Field k has the same order here as in field_names, in the spans of PanelLine and in edits_for.
void set_field(PanelLine& l, int k, int v) {
    int* f[4] = {&l.box.x, &l.box.y, &l.box.width, &l.box.height};
    *f[k] = v;
}

// The host's form, read by the preview host's parser; the numbers' spans
// are found inside each gauge line's value. The first window that places a
// gauge of `module` is the panel.
std::string scan_host(const std::string& t, const std::string& module, PanelFile& out, const std::string& window) {
    PanelConfig config;
    PanelConfigError error;
    if (!parse_panel_config(t, config, error)) return error.text();
    std::string names;
    for (const PanelWindow& w : config.windows) names += (names.empty() ? "" : ", ") + w.name;
    // With no window asked for, none can be missing: if no window places a gauge of the module,
    // this returns "" with no gauges and scan_panel words the error.
    bool found = window.empty();
    for (const PanelWindow& w : config.windows) {
        if (!window.empty() && lower(w.name) != lower(window)) continue;
        found = true;
        std::vector<OtherGauge> others;
        for (const PanelGauge& g : w.gauges) {
            if (lower(g.module) != lower(module)) {
                // A missing width counts as 100 and a missing height as the width: a line with x
                // and y alone gets 100 by 100, one with width 60 gets 60 by 60. The last value is
                // how many of the module's gauges came before this one in the window.
                const int bw = g.width.value_or(100);
                others.push_back({g.module + "!" + g.gauge, g.line, Box{g.x, g.y, bw, g.height.value_or(bw)}, out.gauges.size()});
                continue;
            }
            PanelLine l;
            l.gauge = g.gauge;
            l.section = w.name;
            l.line = g.line;
            // A size the line leaves out is kept as 0, so edits_for sees any real size as a change
            // and writes it.
            l.box = Box{g.x, g.y, g.width.value_or(0), g.height.value_or(0)};
            // Cells of the value: MODULE!GAUGE, then the numbers.
            size_t c = t.find(',', g.value.begin);
            while (c != std::string::npos && c < g.value.end && l.fields < 4) {
                size_t e = t.find(',', c + 1);
                // The next comma may belong to a later line, so the cell is cut at the end of this
                // value.
                if (e == std::string::npos || e > g.value.end) e = g.value.end;
                int v;
                if (!number_at(t, c + 1, e, v, l.begin[l.fields], l.end[l.fields]))
                    return "line " + std::to_string(g.line) + ", field " + field_names[l.fields] + ": not a whole number";
                ++l.fields;
                c = e < g.value.end ? e : std::string::npos;
            }
            out.gauges.push_back(l);
        }
        // Windows passed over before this one added no gauges, and their others are dropped, so
        // the counts stored in others start from 0 in the window chosen.
        if (!out.gauges.empty()) {
            out.others = std::move(others);
            out.window = w.name;
            out.width = w.width, out.height = w.height;
            out.windows = int(config.windows.size());
            return "";
        }
        if (!window.empty()) return "window " + window + " places no gauge of module " + module;
    }
    if (!found) return "no window " + window + "; the file has: " + (names.empty() ? "none" : names);
    return "";
}

// Words are parted by any run of spaces, tabs or commas, and "#" starts a comment: "MOD!ASI, 10,
// 20, 80, 80 # left" gives gauge ASI at 10, 20, sized 80 by 80. The first line that does not read
// ends the scan.
std::string scan_simple(const std::string& t, const std::vector<RawLine>& lines, PanelFile& out) {
    for (size_t n = 0; n < lines.size(); ++n) {
        // The search runs on past this line, so a "#" found further down is ignored.
        size_t e = t.find('#', lines[n].begin);
        if (e == std::string::npos || e > lines[n].end) e = lines[n].end;
        std::vector<std::pair<size_t, size_t>> words;
        for (size_t i = lines[n].begin; i < e;) {
            while (i < e && (space(t[i]) || t[i] == ',')) ++i;
            const size_t wb = i;
            while (i < e && !space(t[i]) && t[i] != ',') ++i;
            if (i > wb) words.push_back({wb, i});
        }
        if (words.empty()) continue;
        const std::string where = "line " + std::to_string(n + 1);
        if (words.size() != 5)
            return where + ": expected GAUGE X Y WIDTH HEIGHT, got \"" + trimmed(t, lines[n].begin, e) + "\"";
        PanelLine l;
        l.gauge = t.substr(words[0].first, words[0].second - words[0].first);
        if (const auto bang = l.gauge.find('!'); bang != std::string::npos) l.gauge = l.gauge.substr(bang + 1);
        l.line = int(n + 1);
        for (int k = 0; k < 4; ++k) {
            int v;
            const auto [wb, we] = words[size_t(k) + 1];
            if (!number_at(t, wb, we, v, l.begin[k], l.end[k]))
                return where + ", field " + field_names[k] + ": \"" + t.substr(wb, we - wb) + "\": expected a whole number from 0 to " +
                       std::to_string(max_coordinate);
            set_field(l, k, v);
        }
        l.fields = 4;
        if (l.box.width == 0 || l.box.height == 0)
            return where + ", field " + (l.box.width == 0 ? "width" : "height") + ": " + l.gauge + " has a size of 0";
        out.gauges.push_back(l);
    }
    return "";
}

size_t line_begin(const std::string& t, size_t pos) {
    // Searching from pos - 1 leaves out a newline at pos itself, and position 0 is answered apart
    // because pos - 1 would wrap round.
    const size_t nl = pos == 0 ? std::string::npos : t.rfind('\n', pos - 1);
    return nl == std::string::npos ? 0 : nl + 1;
}

size_t line_end(const std::string& t, size_t pos) {
    size_t e = t.find('\n', pos);
    if (e == std::string::npos) e = t.size();
    if (e > 0 && t[e - 1] == '\r') --e;
    return e;
}

// The replacement of bytes [from, to) of the file for line `l` at `box`.
struct Edit {
    // Equal from and to insert without removing anything.
    size_t from, to;
    std::string with;
};

// Replaces just the numbers that differ and appends those the line lacks. A host line ending "10,
// 20", given the box 15, 20, 80, 80, has 10 replaced by 15 and ", 80, 80" put after 20. The edits
// come out in ascending order, which rewrite_line relies on.
std::vector<Edit> edits_for(const PanelFile& f, const PanelLine& l, const Box& box) {
    std::vector<Edit> out;
    const int values[4] = {box.x, box.y, box.width, box.height};
    const int read[4] = {l.box.x, l.box.y, l.box.width, l.box.height};
    int need = l.fields;
    // A new width or height needs all four numbers written, while a mere move leaves a short line
    // short.
    if (box.width != l.box.width || box.height != l.box.height) need = 4;
    for (int k = 0; k < l.fields; ++k)
        if (values[k] != read[k]) out.push_back({l.begin[k], l.end[k], std::to_string(values[k])});
    if (need > l.fields) {
        std::string tail;
        for (int k = l.fields; k < need; ++k) tail += (f.host_form ? ", " : " ") + std::to_string(values[k]);
        out.push_back({l.end[l.fields - 1], l.end[l.fields - 1], tail});
    }
    return out;
}

}  // namespace

// Returns "" or the reason it failed. After a failure, out may still hold gauges read before the
// bad line, so check the result before using it.
std::string scan_panel(const std::string& text, const std::string& module, PanelFile& out, const std::string& window) {
    out = PanelFile{};
    out.text = text;
    const auto lines = split_lines(text);
    out.host_form = is_panel_config(text);
    if (!out.host_form && !window.empty()) return "--window names a window of the host's panel configuration; this is a plain layout";
    const std::string err = out.host_form ? scan_host(text, module, out, window) : scan_simple(text, lines, out);
    if (!err.empty()) return err;
    if (out.gauges.empty())
        return out.host_form ? "no gauge line of module " + module + " (gaugeNN=" + module + "!GAUGE, x, y, width, height)"
                             : "no gauges in the layout";
    return "";
}

// Boxes pair with gauges by index; a gauge beyond the end of boxes keeps its text.
std::string rewrite_panel(const PanelFile& f, const std::vector<Box>& boxes) {
    std::vector<Edit> all;
    for (size_t i = 0; i < f.gauges.size() && i < boxes.size(); ++i)
        for (Edit& e : edits_for(f, f.gauges[i], boxes[i])) all.push_back(std::move(e));
    // The copy below moves forward through the text, and e.from - at would wrap round for an edit
    // out of order.
    std::sort(all.begin(), all.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    std::string out;
    size_t at = 0;
    for (const Edit& e : all) {
        out.append(f.text, at, e.from - at);
        out += e.with;
        at = e.to;
    }
    out.append(f.text, at, std::string::npos);
    return out;
}

// Gives line i as it would read with box, without its line ending; f itself stays as it is. The
// index is not checked, so it must be one of f.gauges.
std::string rewrite_line(const PanelFile& f, size_t i, const Box& box) {
    const PanelLine& l = f.gauges[i];
    const size_t b = line_begin(f.text, l.begin[0]), e = line_end(f.text, l.begin[0]);
    std::vector<Edit> ed = edits_for(f, l, box);
    std::string out;
    size_t at = b;
    for (const Edit& x : ed) {
        out.append(f.text, at, x.from - at);
        out += x.with;
        at = x.to;
    }
    out.append(f.text, at, e - at);
    return out;
}

}  // namespace preview::serve
