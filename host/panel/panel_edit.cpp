/*
 * Turns a requested change to a panel file into replacements of byte ranges and returns the whole
 * new text, or an error with no bytes. An edit that has to find lines or sections first scans the
 * bytes into lines, sections and keys; the line number of a section's header links a window of the
 * PanelFile to its scanned section. Gauge lines, field values and titles are converted to the
 * file's encoding before anything is changed, and one that cannot be fails the whole edit. The
 * PanelFile itself is never altered, so its indices and spans do not fit the returned bytes: read
 * those again before the next edit, as add_window does before it sets a title.
 */
#include "host/panel/panel_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "common/text.h"

namespace preview {

namespace {

using panel_text::is_space;
using panel_text::of;
using panel_text::trimmed;

using common::lower;

// A KEY=VALUE line of a section, its key in lower case.
struct KeyLine {
    int line = 0;
    std::string key;
    // Byte offsets into the whole file, not into the line, so they can serve directly as the ends
    // of a Change.
    TextSpan key_span, value;
};

// A [section] of the file: its name (UTF-8), its header line, the last line
// before the next header, and its key lines.
struct Section {
    std::string name;
    // Line numbers from 1, as file_lines counts them; a line's entry in Scan::lines is its number
    // less one.
    int header = 0, last = 0;
    std::vector<KeyLine> keys;
};

// The sections refer to lines by number only, so the two lists belong together and hold for one
// state of the bytes.
struct Scan {
    std::vector<FileLine> lines;
    std::vector<Section> sections;
};

// One pass over the lines. Keys are collected from every section, not just windows, and lines
// before the first header are kept in `lines` but belong to no section.
Scan scan(const PanelFile& f) {
    const std::string_view t = f.bytes;
    Scan s;
    s.lines = file_lines(t);
    for (const FileLine& l : s.lines) {
        const std::string_view whole = of(t, l.text);
        // comment_start counts from the start of the line, so the line's own offset is added.
        // Leaving the comment out here is what lets a value be replaced while the comment after it
        // stays.
        const TextSpan body = trimmed(t, l.text.begin, l.text.begin + comment_start(whole));
        const std::string_view b = of(t, body);
        const bool header = !b.empty() && b.front() == '[' && b.back() == ']' && b.size() >= 3;
        // Done before blank lines are skipped, so that blank and comment lines also count towards
        // the section they follow.
        if (!s.sections.empty() && !header) s.sections.back().last = l.number;
        if (b.empty()) continue;
        if (header) {
            Section sec;
            sec.name = f.text(trimmed(t, body.begin + 1, body.end - 1));
            sec.header = sec.last = l.number;
            s.sections.push_back(std::move(sec));
            continue;
        }
        const size_t eq = b.find('=');
        if (eq == std::string_view::npos || s.sections.empty()) continue;
        KeyLine k;
        k.line = l.number;
        // `eq` is an offset in the trimmed body, hence the addition of body.begin. Only the first
        // '=' parts key from value; a later one belongs to the value.
        k.key_span = trimmed(t, body.begin, body.begin + eq);
        k.key = lower(of(t, k.key_span));
        k.value = trimmed(t, body.begin + eq + 1, body.end);
        s.sections.back().keys.push_back(std::move(k));
    }
    return s;
}

// Looks a section up by its header's line, not its name: of two sections both called [Window00],
// each finds its own keys. Null when no header stands on that line.
const Section* section_at(const Scan& s, int header) {
    for (const Section& sec : s.sections)
        if (sec.header == header) return &sec;
    return nullptr;
}

// The first such section counts, whatever the case of its name; null when the file has none.
const Section* titles_section(const Scan& s) {
    for (const Section& sec : s.sections)
        if (lower(sec.name) == "window titles") return &sec;
    return nullptr;
}

// The number of a gaugeNN key, or -1.
int gauge_number(const std::string& key) {
    // Allows one to four digits, so stoi cannot overflow: "gauge07" gives 7, while "gauge" and
    // "gauge12345" give -1. The key must be in lower case already.
    if (key.size() <= 5 || key.size() > 9 || key.compare(0, 5, "gauge") != 0) return -1;
    if (!std::all_of(key.begin() + 5, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) return -1;
    return std::stoi(key.substr(5));
}

// At least two digits, more when the number needs them: 4 gives "gauge04", 123 gives "gauge123".
std::string numbered(const char* prefix, int n) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%02d", prefix, n);
    return b;
}

// The replacement of bytes [from, to).
struct Change {
    // Offsets in the bytes before the edit; equal ones make an insertion, and an empty `with` a
    // deletion.
    size_t from, to;
    std::string with;
};

// Copies the bytes between the changes and puts each replacement in its place. As all offsets
// refer to the old bytes, no change has to allow for the growth of another, but the ranges must
// not overlap. "a=1,2" with [2, 3) as "10" and [4, 5) as "7" becomes "a=10,7".
std::string applied(const std::string& bytes, std::vector<Change> changes) {
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.from < b.from; });
    std::string out;
    size_t at = 0;
    for (const Change& c : changes) {
        out.append(bytes, at, c.from - at);
        out += c.with;
        at = c.to;
    }
    out.append(bytes, at, std::string::npos);
    return out;
}

// New lines (each without its ending) after line `after` (0: at the very
// start of the file), each given the file's line ending.
Change insert_after(const PanelFile& f, const Scan& s, int after, const std::vector<std::string>& lines) {
    const std::string eol = line_ending(f);
    std::string text;
    for (const std::string& l : lines) text += l + eol;
    if (after == 0) {
        // The first line's text begins after a UTF-8 byte-order mark, so the mark stays at the
        // very front of the file.
        const size_t start = s.lines.empty() ? f.bytes.size() : s.lines.front().text.begin;
        return {start, start, text};
    }
    const FileLine& l = s.lines.at(size_t(after) - 1);
    // The last line without an ending gets one first.
    if (l.next == l.text.end) return {l.next, l.next, eol + text};
    return {l.next, l.next, text};
}

// The whole of line `number`, its ending included.
Change remove_line(const Scan& s, int number) {
    const FileLine& l = s.lines.at(size_t(number) - 1);
    return {l.text.begin, l.next, ""};
}

// Returns "" for text that fits on one line. Line breaks are tested first to get a message of
// their own, since the test below would catch them as control characters; a tab is allowed.
std::string single_line_problem(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return "a line holds no line break";
    // A NUL would make the whole file read as no text; other control
    // characters are no panel's.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return "a line holds no control characters";
    return "";
}

// UTF-8 text as the file's bytes: the same in a UTF-8 file; in one read in
// the Windows code page, each character as the byte the code page gives it.
bool encoded(const PanelFile& f, std::string_view utf8, std::string& out) {
    if (!f.windows_1252) {
        out = utf8;
        return is_utf8(utf8);
    }
    // The code page's table turned round, built once: the UTF-8 form of each byte from 0x80 up
    // leads back to that byte, so E2 82 AC (the euro sign) gives 0x80 and C3 A9 gives 0xE9.
    static const std::map<std::string, char> bytes = [] {
        std::map<std::string, char> m;
        for (int b = 0x80; b < 0x100; ++b) m[windows_1252_to_utf8(std::string(1, char(b)))] = char(b);
        return m;
    }();
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The character's length in bytes, read from the top bits of its first byte: 110 means 2,
        // 1110 means 3, anything else above ASCII is taken as 4. No entry in the table is 4 bytes
        // long, so such a character is refused.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        if (n == 1) {
            out += char(c), ++i;
            continue;
        }
        const auto it = bytes.find(std::string(utf8.substr(i, n)));
        if (it == bytes.end()) return false;
        out += it->second;
        i += n;
    }
    return true;
}

// An error always comes with empty bytes, so a caller must look at `error` before it writes
// `bytes` anywhere.
PanelEdit failed(std::string why) { return {"", std::move(why)}; }

const char* const code_page_refusal = "the file is saved in the Windows code page, which has no such letter";

// The span of a gauge line's name field: after '=' up to the first comma
// (the host's form), or its first word (a plain layout).
TextSpan name_span(const PanelFile& f, const GaugeLine& g) {
    const std::string_view t = f.bytes;
    if (f.form == PanelForm::host) {
        const size_t eq = t.find('=', g.span.begin);
        size_t end = t.find(',', eq);
        // The search for a comma does not stop at the line's end. One found further on belongs to
        // a later line, and the field then ends at this line's comment or end.
        if (end == std::string_view::npos || end > g.span.end) end = g.span.begin + comment_start(of(t, g.span));
        return trimmed(t, eq + 1, end);
    }
    // Blanks and commas part the words alike, as they do when a plain layout is read.
    size_t b = g.span.begin;
    while (b < g.span.end && (is_space(t[b]) || t[b] == ',')) ++b;
    size_t e = b;
    while (e < g.span.end && !is_space(t[e]) && t[e] != ',') ++e;
    return {b, e};
}

}  // namespace

// The first line ending decides alone; in a file of mixed endings, new lines follow the first one.
std::string line_ending(const PanelFile& f) {
    const size_t at = f.bytes.find_first_of("\r\n");
    if (at == std::string::npos) return "\r\n";
    if (f.bytes[at] == '\n') return "\n";
    return f.bytes.compare(at, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

// The result has one entry per window, so it can be indexed like PanelFile::windows; a window
// without a title has "". Windows that share a section name get the same title.
std::vector<std::string> window_titles(const PanelFile& f) {
    std::vector<std::string> out(f.windows.size());
    const Scan s = scan(f);
    const Section* titles = titles_section(s);
    if (!titles) return out;
    for (size_t w = 0; w < f.windows.size(); ++w) {
        const std::string name = lower(f.windows[w].name);
        // The first line of a key counts, as the host reads it.
        for (const KeyLine& k : titles->keys)
            if (k.key == name) {
                out[w] = f.text(k.value);
                break;
            }
    }
    return out;
}

// An index past the last window gives "" and does not throw.
std::string window_title(const PanelFile& f, size_t w) {
    const std::vector<std::string> all = window_titles(f);
    return w < all.size() ? all[w] : "";
}

// Repeated sections are passed over, as the host reads only the first of a name. An empty name is
// never compared with titles, or it would match the first window that has none.
std::optional<size_t> find_window_or_title(const PanelFile& f, std::string_view name) {
    if (const auto w = f.find_window(name)) return w;
    const std::string wanted = lower(name);
    const std::vector<std::string> titles = window_titles(f);
    for (size_t w = 0; w < f.windows.size(); ++w)
        if (!f.windows[w].repeats && !wanted.empty() && lower(titles[w]) == wanted) return w;
    return std::nullopt;
}

std::string next_gauge_key(const PanelFile& f, size_t w) {
    const Scan s = scan(f);
    // Starting at -1 makes the first key gauge00. Gaps are not filled: after gauge00 and gauge02
    // comes gauge03.
    int highest = -1;
    if (const Section* sec = section_at(s, f.windows.at(w).line))
        for (const KeyLine& k : sec->keys) highest = std::max(highest, gauge_number(k.key));
    return numbered("gauge", highest + 1);
}

// All or nothing: one gauge that cannot be written fails the whole edit. `w` must be a valid index
// in the host's form, where at() throws otherwise; a plain layout does not look at it.
PanelEdit add_gauges(const PanelFile& f, size_t w, const std::vector<NewGauge>& gauges) {
    const Scan s = scan(f);
    std::vector<std::string> lines;
    if (f.form == PanelForm::plain) {
        for (const NewGauge& g : gauges) {
            std::string bytes;
            if (!encoded(f, g.name + " " + std::to_string(g.box.x) + " " + std::to_string(g.box.y) + " " + std::to_string(g.box.width) + " " +
                                std::to_string(g.box.height),
                         bytes))
                return failed(code_page_refusal);
            lines.push_back(bytes);
        }
        // After the last line that holds anything.
        int after = 0;
        // The whole line is tested, comment included, so new gauges also go below a closing
        // comment but above trailing blank lines.
        for (const FileLine& l : s.lines)
            if (!of(f.bytes, trimmed(f.bytes, l.text.begin, l.text.end)).empty()) after = l.number;
        return {applied(f.bytes, {insert_after(f, s, after, lines)}), ""};
    }
    const Section* sec = section_at(s, f.windows.at(w).line);
    if (!sec) return failed("no section for window " + f.windows.at(w).name);
    // The place and the number are found separately: the place is the last gauge line in file
    // order, the number one past the highest. With gauge03 above gauge01, the new gauge04 goes
    // below gauge01.
    int highest = -1, after = sec->header, last_gauge = 0;
    for (const KeyLine& k : sec->keys) {
        const int n = gauge_number(k.key);
        highest = std::max(highest, n);
        if (n >= 0) last_gauge = k.line;
        after = k.line;
    }
    if (last_gauge) after = last_gauge;
    for (const NewGauge& g : gauges) {
        if (++highest > 9999) return failed("the window has gauge9999 already; a gauge number has at most 4 digits");
        std::string line = numbered("gauge", highest) + "=" + g.name + ", " + std::to_string(g.box.x) + ", " + std::to_string(g.box.y) + ", " +
                           std::to_string(g.box.width) + ", " + std::to_string(g.box.height);
        std::string bytes;
        if (!encoded(f, line, bytes)) return failed(code_page_refusal);
        lines.push_back(bytes);
    }
    return {applied(f.bytes, {insert_after(f, s, after, lines)}), ""};
}

// Removes the lines first, then renumbers what is left. Lines of a plain layout have no key, so
// there only the removal applies.
PanelEdit delete_gauges(const PanelFile& f, const std::vector<size_t>& doomed) {
    const Scan s = scan(f);
    std::vector<Change> changes;
    std::map<size_t, std::vector<int>> gone;  // window -> numbers of its deleted keys
    std::vector<int> removed_lines;
    for (size_t i : doomed) {
        const GaugeLine& g = f.gauges.at(i);
        // An index given twice is taken once; otherwise the same bytes would be cut twice and its
        // number counted twice in the shifts below.
        if (std::find(removed_lines.begin(), removed_lines.end(), g.line) != removed_lines.end()) continue;
        removed_lines.push_back(g.line);
        changes.push_back(remove_line(s, g.line));
        if (const int n = gauge_number(lower(g.key)); n >= 0) gone[g.window].push_back(n);
    }
    for (const auto& [w, numbers] : gone) {
        const Section* sec = section_at(s, f.windows.at(w).line);
        if (!sec) continue;
        // Goes through the section's keys rather than PanelFile::gauges, so that a gauge line the
        // reader rejected is renumbered with the others.
        for (const KeyLine& k : sec->keys) {
            const int n = gauge_number(k.key);
            if (n < 0 || std::find(removed_lines.begin(), removed_lines.end(), k.line) != removed_lines.end()) continue;
            // A key moves down by the number of deleted keys below it. With gauge00 to gauge04 and
            // 01 and 03 deleted, 02 becomes 01 and 04 becomes 02. A gap that was there before
            // stays: deleting 01 from 00, 01, 05 gives 00 and 04.
            const int shift = int(std::count_if(numbers.begin(), numbers.end(), [n](int d) { return d < n; }));
            if (!shift) continue;
            // The key's own spelling of "gauge" kept, the number closed up.
            const std::string prefix(of(f.bytes, k.key_span).substr(0, 5));
            changes.push_back({k.key_span.begin, k.key_span.end, numbered(prefix.c_str(), n - shift)});
        }
    }
    return {applied(f.bytes, changes), ""};
}

// Every field is checked before the first change is made, so one refused value leaves nothing half
// done. A field named twice takes its last value.
PanelEdit set_gauge_fields(const PanelFile& f, size_t line, const std::vector<std::pair<std::string, std::string>>& fields) {
    const GaugeLine& g = f.gauges.at(line);
    static const char* const numbers[4] = {"x", "y", "width", "height"};
    std::optional<std::string> given[4], module, gauge;
    for (const auto& [field, value] : fields) {
        std::string v;
        if (std::string why = single_line_problem(value); !why.empty()) return failed(field + ": " + why);
        if (!encoded(f, value, v)) return failed(field + ": " + code_page_refusal);
        // These characters would part the line into other fields or start a comment, in one form
        // of the file or the other, so they are refused in both.
        if (v.find_first_of(",;=\r\n#") != std::string::npos || v.find("//") != std::string::npos)
            return failed(field + ": " + value + " would change the line's other fields; a value holds no , ; = # or //");
        if ((field == "module" || field == "gauge") && (v.find('!') != std::string::npos || v.empty()))
            return failed(field + ": expected a name without !");
        bool known = false;
        for (int k = 0; k < 4; ++k)
            if (field == numbers[k]) given[k] = v, known = true;
        if (field == "module") module = v, known = true;
        if (field == "gauge") gauge = v, known = true;
        if (!known) return failed("no field " + field + " (fields: module, gauge, x, y, width, height)");
    }
    std::vector<Change> changes;
    if (module || gauge) {
        const TextSpan name = name_span(f, g);
        const std::string_view n = of(f.bytes, name);
        // The '!' parts module from gauge. Without one, as a plain layout allows, a new module is
        // put in front with its own '!', and a new gauge replaces the whole name.
        const size_t bang = n.find('!');
        if (module) {
            if (bang == std::string_view::npos) changes.push_back({name.begin, name.begin, *module + "!"});
            else changes.push_back({name.begin, name.begin + bang, *module});
        }
        if (gauge) changes.push_back({bang == std::string_view::npos ? name.begin : name.begin + bang + 1, name.end, *gauge});
    }
    // The box is filled in by check_panel, not by read_panel, so the check must have run for these
    // numbers to be where the line is drawn.
    const int drawn[4] = {g.box.x, g.box.y, g.box.width, g.box.height};
    // Numbers are told apart by position alone, so a later one cannot be written without those
    // before it. For "gauge00=Pelkad!RPM, 20, 20", drawn 148 wide, setting the height to 155
    // raises `need` from 2 to 4 and appends ", 148, 155".
    int need = g.fields;
    for (int k = 0; k < 4; ++k)
        if (given[k]) need = std::max(need, k + 1);
    // Only the digits of a number already present are replaced; the blanks and commas around it
    // stay.
    for (int k = 0; k < g.fields; ++k)
        if (given[k]) changes.push_back({g.numbers[k].begin, g.numbers[k].end, *given[k]});
    if (need > g.fields) {
        const char* sep = f.form == PanelForm::host ? ", " : " ";
        std::string tail;
        for (int k = g.fields; k < need; ++k) tail += sep + (given[k] ? *given[k] : std::to_string(drawn[k]));
        const size_t at = g.fields ? g.numbers[g.fields - 1].end : name_span(f, g).end;
        changes.push_back({at, at, tail});
    }
    return {applied(f.bytes, changes), ""};
}

PanelEdit replace_line(const PanelFile& f, int number, std::string_view text) {
    const Scan s = scan(f);
    if (number < 1 || size_t(number) > s.lines.size()) return failed("no line " + std::to_string(number) + " (the file has " + std::to_string(s.lines.size()) + ")");
    if (std::string why = single_line_problem(text); !why.empty()) return failed(why);
    // Removal takes the line ending too, while a replacement below stops short of it and so keeps
    // the line's own ending.
    if (text.empty()) return {applied(f.bytes, {remove_line(s, number)}), ""};
    std::string bytes;
    if (!encoded(f, text, bytes)) return failed(code_page_refusal);
    const FileLine& l = s.lines[size_t(number) - 1];
    return {applied(f.bytes, {{l.text.begin, l.text.end, bytes}}), ""};
}

// A plain layout without gauges is let through, so a file that holds only comments can be given
// its first window.
PanelEdit add_window(const PanelFile& f, int width, int height, std::string_view title, std::string* name_out) {
    if (f.form == PanelForm::plain && !f.gauges.empty()) return failed("a plain layout is one window; windows are sections of the host's panel configuration");
    const Scan s = scan(f);
    int highest = -1;
    for (const PanelWindow& w : f.windows) {
        // Only WindowNN names count, of at most five digits, which keeps stoi in range. Gaps are
        // not filled: Window00 and Window03 give Window04.
        const std::string n = lower(w.name);
        if (n.size() > 6 && n.compare(0, 6, "window") == 0 &&
            std::all_of(n.begin() + 6, n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) && n.size() < 12)
            highest = std::max(highest, std::stoi(n.substr(6)));
    }
    const std::string name = numbered("Window", highest + 1);
    const std::string header = "[" + name + "]", size = "size_mm=" + std::to_string(width) + "," + std::to_string(height);
    // After the last window section's last line that holds anything.
    int after = 0;
    for (const PanelWindow& w : f.windows)
        if (const Section* sec = section_at(s, w.line)) {
            after = sec->header;
            // Stops at the last line that is not blank, so the blank lines before a following
            // section stay in front of that section.
            for (int n = sec->header; n <= sec->last; ++n)
                if (!of(f.bytes, trimmed(f.bytes, s.lines[size_t(n) - 1].text.begin, s.lines[size_t(n) - 1].text.end)).empty()) after = n;
        }
    if (!after)
        for (const FileLine& l : s.lines)
            if (!of(f.bytes, trimmed(f.bytes, l.text.begin, l.text.end)).empty()) after = l.number;
    std::vector<std::string> lines = {header, size};
    // A blank line sets the new section off from what is above it; at the start of the file there
    // is nothing to set off.
    if (after) lines.insert(lines.begin(), "");
    // The title edit needs line numbers and a window list that include the new section, so the new
    // bytes are read afresh.
    PanelFile with = read_panel(applied(f.bytes, {insert_after(f, s, after, lines)}));
    // Set before the title is tried, so the caller has the name even when the title is refused.
    if (name_out) *name_out = name;
    if (title.empty()) return {with.bytes, ""};
    return set_window_title(with, name, title);
}

PanelEdit set_window_title(const PanelFile& f, std::string_view section, std::string_view title) {
    if (std::string why = single_line_problem(title); !why.empty()) return failed("title: " + why);
    std::string value;
    if (!encoded(f, title, value)) return failed("title: " + std::string(code_page_refusal));
    const Scan s = scan(f);
    const std::string key = lower(section);
    if (const Section* titles = titles_section(s)) {
        for (const KeyLine& k : titles->keys)
            if (k.key == key) {
                if (title.empty()) return {applied(f.bytes, {remove_line(s, k.line)}), ""};
                return {applied(f.bytes, {{k.value.begin, k.value.end, value}}), ""};
            }
        // Removing a title that is not there succeeds and gives the bytes back unchanged.
        if (title.empty()) return {f.bytes, ""};
        const int after = titles->keys.empty() ? titles->header : titles->keys.back().line;
        return {applied(f.bytes, {insert_after(f, s, after, {std::string(section) + "=" + value})}), ""};
    }
    if (title.empty()) return {f.bytes, ""};
    // A new [Window Titles] just before the first window section.
    int first = 0;
    for (const PanelWindow& w : f.windows)
        if (w.line && (!first || w.line < first)) first = w.line;
    const std::vector<std::string> lines = {"[Window Titles]", std::string(section) + "=" + value, ""};
    return {applied(f.bytes, {insert_after(f, s, first ? first - 1 : int(s.lines.size()), first ? lines : std::vector<std::string>(lines.begin(), lines.end() - 1))}), ""};
}

PanelEdit set_window_key(const PanelFile& f, size_t w, std::string_view key, std::string_view value) {
    if (f.form == PanelForm::plain) return failed("a plain layout has no window sections; " + std::string(key) + " belongs to the host's panel configuration");
    std::string v;
    if (std::string why = single_line_problem(value); !why.empty()) return failed(std::string(key) + ": " + why);
    if (!encoded(f, value, v)) return failed(std::string(key) + ": " + code_page_refusal);
    // Both start a comment, so what follows them would be lost when the line is read again.
    if (v.find_first_of(";\r\n") != std::string::npos || v.find("//") != std::string::npos)
        return failed(std::string(key) + ": " + std::string(value) + " cannot be read back; a value holds no ; or //");
    const Scan s = scan(f);
    const Section* sec = section_at(s, f.windows.at(w).line);
    if (!sec) return failed("no section for window " + f.windows.at(w).name);
    const std::string k = lower(key);
    int size_line = 0;
    for (const KeyLine& line : sec->keys) {
        // Noted on the way, for a file= line that has to be added; a key that is found returns
        // from within the loop.
        if (line.key == "size_mm" && !size_line) size_line = line.line;
        if (line.key != k) continue;
        if (value.empty()) return {applied(f.bytes, {remove_line(s, line.line)}), ""};
        return {applied(f.bytes, {{line.value.begin, line.value.end, v}}), ""};
    }
    if (value.empty()) return {f.bytes, ""};
    // Any key other than `file` goes directly under the header.
    const int after = k == "file" && size_line ? size_line : sec->header;
    return {applied(f.bytes, {insert_after(f, s, after, {std::string(key) + "=" + v})}), ""};
}

// Meant for comparing before and after an edit, not for display: the section is in the file's own
// encoding, the title in UTF-8. The title is added because it is stored outside the section, where
// a change to it would go unseen.
std::string window_text(const PanelFile& f, size_t w) {
    const Scan s = scan(f);
    const PanelWindow& win = f.windows.at(w);
    const Section* sec = section_at(s, win.line);
    // With no section of its own, as in a plain layout, the window is the whole file, so any
    // change to the file counts as a change to it.
    if (!sec || s.lines.empty()) return f.bytes + "\n" + window_title(f, w);
    const size_t from = s.lines[size_t(sec->header) - 1].text.begin, to = s.lines[size_t(sec->last) - 1].next;
    return f.bytes.substr(from, to - from) + "\n" + window_title(f, w);
}

}  // namespace preview
