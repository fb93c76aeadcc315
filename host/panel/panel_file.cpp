#include "host/panel/panel_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "common/text.h"

namespace preview {

namespace {

using panel_text::is_space;
using panel_text::of;
using panel_text::trimmed;

using common::lower;

bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Where a comment starts in [b, e), or e.
size_t comment_start(std::string_view text, size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
        if (text[i] == ';') return i;
        if (text[i] == '/' && i + 1 < e && text[i + 1] == '/') return i;
    }
    return e;
}

bool window_name(std::string_view name) {
    const std::string n = lower(name);
    return n.size() >= 7 && n.compare(0, 6, "window") == 0 && all_digits(std::string_view(n).substr(6));
}

// A section the host reads gauges from: a panel window, [Window00], or a
// window of the virtual cockpit, [VCockpit01].
bool host_window_name(std::string_view name) {
    const std::string n = lower(name);
    for (const std::string_view kind : {"window", "vcockpit"})
        if (n.size() > kind.size() && n.compare(0, kind.size(), kind) == 0 && all_digits(std::string_view(n).substr(kind.size())))
            return true;
    return false;
}

// Whole numbers with blanks between them and no comma, as a missing comma
// leaves them ("340 10"): how many, and whether a tab stands between two.
struct RunTogether {
    int numbers = 0;
    bool tab = false;
};

RunTogether run_together(std::string_view s) {
    RunTogether r;
    for (size_t i = 0; i < s.size();) {
        if (is_space(s[i])) {
            r.tab = r.tab || s[i] == '\t';
            ++i;
            continue;
        }
        if (s[i] == '-' || s[i] == '+') ++i;
        const size_t digits = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i == digits || (i < s.size() && !is_space(s[i]))) return {};
        ++r.numbers;
    }
    return r.numbers >= 2 ? r : RunTogether{};
}

// Splits [b, e) at commas into trimmed spans.
std::vector<TextSpan> fields(std::string_view text, size_t b, size_t e) {
    std::vector<TextSpan> out;
    size_t start = b;
    for (size_t i = b; i <= e; ++i) {
        if (i == e || text[i] == ',') {
            out.push_back(trimmed(text, start, i));
            start = i + 1;
        }
    }
    return out;
}

const char* const number_names[4] = {"x", "y", "width", "height"};

// Text of the file in quotes for a message, at most 63 characters.
std::string quoted(const std::string& text) { return "\"" + common::clip(text, 63) + "\""; }

// What reading a file collects on the way.
struct Reader {
    PanelFile& f;
    std::string_view t;
    std::string s(TextSpan sp) const { return f.text(sp); }
    std::string q(TextSpan sp) const { return quoted(s(sp)); }
    void error(int line, std::string field, std::string message) {
        f.problems.push_back({false, line, std::move(field), std::move(message)});
    }
    void warn(int line, std::string field, std::string message) {
        f.problems.push_back({true, line, std::move(field), std::move(message)});
    }
    // Reads number k of a gauge line from `span`; false (reported) if it is not one.
    bool number(GaugeLine& g, int k, TextSpan span) {
        int v = 0;
        const std::string err = parse_whole_number(s(span), k < 2 ? 0 : 1, panel_limit, v);
        if (!err.empty()) {
            error(g.line, number_names[k], err);
            return false;
        }
        g.numbers[k] = span;
        g.fields = k + 1;
        if (k == 0) g.x = v;
        if (k == 1) g.y = v;
        if (k == 2) g.width = v;
        if (k == 3) g.height = v;
        return true;
    }
};

struct Line {
    int number;
    TextSpan whole;  // without the line ending
    size_t end;      // where the line ending starts
};

// Lines end in CR LF, LF or CR alone, as the Windows profile functions read them.
std::vector<Line> split(std::string_view t) {
    std::vector<Line> out;
    size_t pos = t.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    int n = 0;
    while (pos < t.size()) {
        size_t end = t.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = t.size();
        out.push_back({++n, {pos, end}, end});
        pos = end + (t.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

// True when the text is in the host's form (a [section] line or a gaugeNN=
// line) rather than a plain layout.
bool host_form(std::string_view t) {
    for (const Line& l : split(t)) {
        const TextSpan b = trimmed(t, l.whole.begin, l.whole.end);
        const std::string_view s = of(t, b);
        if (!s.empty() && s.front() == '[') return true;
        const size_t eq = s.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string k = lower(of(s, trimmed(s, 0, eq)));
        if (k.size() > 5 && k.compare(0, 5, "gauge") == 0 && all_digits(std::string_view(k).substr(5))) return true;
    }
    return false;
}

// "Pelkad!RPM 20 20": a gauge name followed by blanks and a number.
bool runs_into_numbers(const std::string& gauge) {
    const size_t gap = gauge.find_first_of(" \t");
    if (gap == std::string::npos) return false;
    const size_t next = gauge.find_first_not_of(" \t", gap);
    return next != std::string::npos && std::isdigit(static_cast<unsigned char>(gauge[next]));
}

// The message for a gauge name run into its numbers, `quoted` the field as
// the file has it.
std::string missing_comma_after_name(const std::string& quoted, const std::string& gauge) {
    if (gauge.find('\t') != std::string::npos) return quoted + ": tabs between the fields; use commas, e.g. Pelkad!RPM, 20, 20";
    return quoted + ": expected a comma after the gauge name, e.g. Pelkad!RPM, 20, 20";
}

// A section that places gauges under a name the host reads no gauges from
// ([Widnow00]), with the window it was likely meant to be: one of the
// window sections or [Window Titles] names a letter off, or the window
// whose title it bears.
std::string not_a_host_window(const std::string& name, const std::vector<std::string>& windows,
                              const std::vector<std::pair<std::string, std::string>>& titles) {
    std::string hint;
    for (const auto& [window, title] : titles)
        if (hint.empty() && lower(title) == lower(name) && lower(window) != lower(name))
            hint = "; did you mean [" + window + "], whose title it is?";
    if (const std::string meant = common::did_you_mean(name, windows); hint.empty() && !meant.empty())
        hint = "; did you mean [" + meant + "]?";
    return "[" + name + "] places gauges, but the host reads gauges only from sections named WindowNN or VCockpitNN" + hint;
}

// Gaps in a window's gauge numbers (gauge00, then gauge02), each told on
// the line after it, naming the numbers left out as the keys are written.
void gap_warnings(Reader& r, const std::map<int, int>& keys, const std::map<int, std::string>& key_text) {
    for (auto it = keys.begin(); it != keys.end() && std::next(it) != keys.end(); ++it) {
        const auto next = std::next(it);
        if (next->first == it->first + 1) continue;
        const std::string& later = key_text.at(next->first);
        const size_t digits = later.size() - 5;
        auto key = [&](int n) {
            std::string d = std::to_string(n);
            if (d.size() < digits) d.insert(0, digits - d.size(), '0');
            return later.substr(0, 5) + d;
        };
        const std::string missing =
            next->first == it->first + 2 ? key(it->first + 1) + " is" : key(it->first + 1) + " to " + key(next->first - 1) + " are";
        r.warn(next->second, later,
               later + " follows " + key_text.at(it->first) + ": " + missing + " missing; number a window's gauges without a gap");
    }
}

// A key that was meant to be gaugeNN: its letters "gauge" or one letter off
// (its number, if any, left off), and a value that names MODULE!GAUGE.
bool misspelt_gauge_key(const std::string& k, std::string_view value) {
    size_t digits = k.size();
    while (digits > 0 && k[digits - 1] >= '0' && k[digits - 1] <= '9') --digits;
    const std::string stem = k.substr(0, digits);
    const std::string_view name = value.substr(0, value.find(','));
    return (stem.compare(0, 5, "gauge") == 0 || common::letters_apart(lower(stem), "gauge") <= 1) && name.find('!') != std::string_view::npos;
}

// The host's panel configuration, read in stages: each line by its kind
// (a section, a gauge line, a title, a window's key), then the sections
// that are windows, then the gauges placed in them.
class HostReader {
public:
    explicit HostReader(Reader& r) : r_(r), f_(r.f), t_(r.t) {}

    void read() {
        for (const Line& l : split(t_)) line(l);
        windows();
        // "size_mm=660;440": the host reads the rest of the line as a comment.
        for (PanelProblem& p : f_.problems)
            if (!p.warning && semicolon_lines_.count(p.line)) p.message += "; a ';' starts a comment: part the fields with commas";
    }

private:
    struct Section {
        PanelWindow window;
        std::map<int, int> keys;  // gauge number -> line
        std::map<int, std::string> key_text;  // gauge number -> its key as written
        std::map<std::string, int> seen;  // size_mm and file -> line
        std::vector<std::pair<int, std::string>> strays;
    };

    void line(const Line& l) {
        const std::string_view t = t_;
        const size_t comment = comment_start(t, l.whole.begin, l.whole.end);
        const TextSpan body = trimmed(t, l.whole.begin, comment);
        const std::string_view s = of(t, body);
        if (s.empty()) return;
        if (comment < l.whole.end && t[comment] == ';') {
            const TextSpan after = trimmed(t, comment + 1, l.whole.end);
            if (after.begin < after.end && std::isdigit(static_cast<unsigned char>(t[after.begin]))) semicolon_lines_.insert(l.number);
        }
        if (s.front() == '[') return section(l, body);
        const size_t eq = s.find('=');
        if (eq == std::string_view::npos) {
            if (sections_.empty()) r_.error(l.number, "", r_.q(body) + ": expected a [section] line or KEY=VALUE");
            else sections_.back().strays.push_back({l.number, r_.q(body)});
            return;
        }
        const TextSpan key = trimmed(t, body.begin, body.begin + eq);
        const TextSpan value = trimmed(t, body.begin + eq + 1, body.end);
        const std::string k = lower(of(t, key));
        const bool gauge_key = k.size() > 5 && k.compare(0, 5, "gauge") == 0 && all_digits(std::string_view(k).substr(5));
        if (gauge_key) gauge(l, key, value, k);
        else if (!sections_.empty() && lower(sections_.back().window.name) == "window titles") titles_.push_back({r_.s(key), r_.s(value)});
        else if (!sections_.empty() && misspelt_gauge_key(k, of(t, value))) misspelt_key(l, key, k);
        else if ((k == "size_mm" || k == "file") && !sections_.empty()) window_key(l, value, k);
    }

    void section(const Line& l, TextSpan body) {
        const std::string_view s = of(t_, body);
        if (s.back() != ']' || s.size() < 3) {
            r_.error(l.number, "section", r_.q(body) + ": expected a section name in brackets, e.g. [Window00]");
            return;
        }
        Section sec;
        sec.window.name = r_.s(trimmed(t_, body.begin + 1, body.end - 1));
        sec.window.line = l.number;
        sections_.push_back(std::move(sec));
    }

    void gauge(const Line& l, TextSpan key, TextSpan value, const std::string& k) {
        Reader& r = r_;
        const std::string_view t = t_;
        if (k.size() > 9) {
            r.error(l.number, r.s(key), "a gauge number has at most 4 digits (gauge00 to gauge9999)");
            return;
        }
        if (sections_.empty()) {
            r.error(l.number, r.s(key), "a gauge line outside any [Window] section");
            return;
        }
        const int index = std::stoi(k.substr(5));
        auto& keys = sections_.back().keys;
        if (keys.count(index)) {
            r.error(l.number, r.s(key), "the window already has " + r.s(key) + " on line " + std::to_string(keys[index]));
            return;
        }
        keys[index] = l.number;
        sections_.back().key_text[index] = r.s(key);
        GaugeLine g;
        g.line = l.number;
        g.span = l.whole;
        g.key = r.s(key);
        auto fs = fields(t, value.begin, value.end);
        const std::string_view name = of(t, fs[0]);
        const size_t bang = name.find('!');
        if (bang == std::string_view::npos || bang == 0 || bang + 1 == name.size()) {
            r.error(l.number, "MODULE!GAUGE", r.q(fs[0]) + ": expected MODULE!GAUGE, e.g. Pelkad!RPM");
            return;
        }
        g.module = r.s({fs[0].begin, fs[0].begin + bang});
        g.gauge = r.s({fs[0].begin + bang + 1, fs[0].end});
        const bool trailing_comma = fs.size() > 1 && fs.back().begin == fs.back().end;
        if (trailing_comma) {
            r.error(l.number, "", "a comma after the last field; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]");
            fs.pop_back();
        }
        if (fs.size() < 3) {
            // "Pelkad!RPM 20 20": the numbers are there, without commas.
            if (fs.size() == 1 && runs_into_numbers(g.gauge)) {
                r.error(l.number, "MODULE!GAUGE", missing_comma_after_name(r.q(fs[0]), g.gauge));
                return;
            }
            r.error(l.number, fs.size() < 2 ? "x" : "y", "missing; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]");
            return;
        }
        if (fs.size() > 5) {
            r.error(l.number, "", std::to_string(fs.size()) + " fields; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]");
            return;
        }
        bool sound = !trailing_comma;
        for (size_t i = 1; i < fs.size(); ++i) sound = r.number(g, int(i) - 1, fs[i]) && sound;
        g.placed = sound;
        f_.gauges.push_back(std::move(g));
        line_section_.push_back(sections_.size() - 1);
    }

    // "guage01=Pelkad!RPM, 0, 0": the host reads no gauge from it.
    void misspelt_key(const Line& l, TextSpan key, const std::string& k) {
        size_t digits = k.size();
        while (digits > 0 && k[digits - 1] >= '0' && k[digits - 1] <= '9') --digits;
        const std::string number = k.substr(digits);
        r_.warn(l.number, r_.s(key),
                r_.s(key) + " is not a gauge key, so the host places no gauge from this line; " +
                    (!number.empty() && number.size() <= 4 ? "did you mean gauge" + number + "?"
                                                           : std::string("a gauge line is gaugeNN=MODULE!GAUGE, X, Y")));
    }

    // size_mm and file: the host reads a key's first line in a section.
    void window_key(const Line& l, TextSpan value, const std::string& k) {
        Reader& r = r_;
        const std::string_view t = t_;
        Section& sec = sections_.back();
        if (const auto first = sec.seen.find(k); first != sec.seen.end()) {
            r.warn(l.number, k, k + " again (the first is on line " + std::to_string(first->second) + "): the host reads only the first");
            return;
        }
        sec.seen[k] = l.number;
        if (k == "file") {
            // A value in quotes is read without them, as the Windows profile functions do.
            TextSpan name = value;
            const char first = name.end - name.begin >= 2 ? t[name.begin] : 0;
            if ((first == '"' || first == '\'') && t[name.end - 1] == first) ++name.begin, --name.end;
            sec.window.background = r.s(name);
            sec.window.background_line = l.number;
            return;
        }
        sec.window.size_line = l.number;
        const auto fs = fields(t, value.begin, value.end);
        if (fs.size() != 2) {
            const RunTogether two = fs.size() == 1 ? run_together(of(t, value)) : RunTogether{};
            r.error(l.number, "size_mm",
                    r.q(value) + ": expected WIDTH,HEIGHT" +
                        (two.numbers != 2 ? "" : two.tab ? "; use a comma, not a tab" : "; missing comma?"));
            return;
        }
        int w = 0, h = 0;
        const std::string we = parse_whole_number(r.s(fs[0]), 1, panel_limit, w);
        const std::string he = parse_whole_number(r.s(fs[1]), 1, panel_limit, h);
        if (!we.empty()) r.error(l.number, "size_mm width", we);
        if (!he.empty()) r.error(l.number, "size_mm height", he);
        if (we.empty() && he.empty()) sec.window.width = w, sec.window.height = h;
    }

    // The windows: sections named WindowNN and sections that place gauges.
    void windows() {
        std::vector<std::optional<size_t>> window_of(sections_.size());
        std::vector<bool> has_gauges(sections_.size(), false);
        for (size_t s : line_section_) has_gauges[s] = true;
        std::map<std::string, size_t> first_section;  // lower-case name -> section
        std::vector<std::string> host_windows;  // the sections the host reads gauges from, and the titled ones
        for (const Section& sec : sections_)
            if (host_window_name(sec.window.name)) host_windows.push_back(sec.window.name);
        for (const auto& [name, title] : titles_)
            if (std::find(host_windows.begin(), host_windows.end(), name) == host_windows.end()) host_windows.push_back(name);
        for (size_t i = 0; i < sections_.size(); ++i) {
            Section& sec = sections_[i];
            const bool window = window_name(sec.window.name) || has_gauges[i] || !sec.keys.empty();
            const auto [it, fresh] = first_section.try_emplace(lower(sec.window.name), i);
            if (!fresh) {
                const Section& first = sections_[it->second];
                r_.warn(sec.window.line, "section",
                       "[" + sec.window.name + "] again (the first is on line " + std::to_string(first.window.line) +
                           "): the host reads only the first" + (window ? ", so this one is not drawn" : ""));
                if (window && window_of[it->second]) sec.window.repeats = *window_of[it->second];
            }
            if (!window) continue;
            // Inside a window every line is a key: anything else is a mistake
            // that the host would pass over without a word.
            for (const auto& [line, text] : sec.strays) r_.error(line, "", text + ": expected KEY=VALUE, e.g. gauge00=Pelkad!RPM, 20, 20");
            if (fresh && !sec.keys.empty() && !host_window_name(sec.window.name))
                r_.warn(sec.window.line, "section", not_a_host_window(sec.window.name, host_windows, titles_));
            gap_warnings(r_, sec.keys, sec.key_text);
            window_of[i] = f_.windows.size();
            f_.windows.push_back(sec.window);
        }
        for (size_t g = 0; g < f_.gauges.size(); ++g) {
            f_.gauges[g].window = *window_of[line_section_[g]];
            f_.windows[f_.gauges[g].window].gauges.push_back(g);
        }
    }

    Reader& r_;
    PanelFile& f_;
    const std::string_view t_;
    // [Window Titles]: each window section's name and its title.
    std::vector<std::pair<std::string, std::string>> titles_;
    std::vector<Section> sections_;
    std::vector<size_t> line_section_;  // per gauge line, its section
    std::set<int> semicolon_lines_;  // lines whose comment starts ";" and a number: fields parted by semicolons
};

void read_host(Reader& r) { HostReader(r).read(); }

void read_plain(Reader& r) {
    PanelFile& f = r.f;
    const std::string_view t = r.t;
    f.windows.push_back(PanelWindow{});
    for (const Line& l : split(t)) {
        size_t e = t.find('#', l.whole.begin);
        if (e == std::string_view::npos || e > l.whole.end) e = l.whole.end;
        std::vector<TextSpan> words;
        for (size_t i = l.whole.begin; i < e;) {
            while (i < e && (is_space(t[i]) || t[i] == ',')) ++i;
            const size_t b = i;
            while (i < e && !is_space(t[i]) && t[i] != ',') ++i;
            if (i > b) words.push_back({b, i});
        }
        if (words.empty()) continue;
        if (words.size() != 5) {
            r.error(l.number, "", std::to_string(words.size()) + " field" + (words.size() == 1 ? "" : "s") +
                                      "; expected GAUGE X Y WIDTH HEIGHT, e.g. RPM 20 20 148 155");
            continue;
        }
        GaugeLine g;
        g.line = l.number;
        g.span = l.whole;
        const std::string_view name = of(t, words[0]);
        const size_t bang = name.find('!');
        if (bang != std::string_view::npos) g.module = r.s({words[0].begin, words[0].begin + bang});
        g.gauge = r.s({bang == std::string_view::npos ? words[0].begin : words[0].begin + bang + 1, words[0].end});
        if (g.gauge.empty()) {
            r.error(l.number, "gauge", r.q(words[0]) + " names no gauge");
            continue;
        }
        bool sound = true;
        for (int k = 0; k < 4; ++k) sound = r.number(g, k, words[size_t(k) + 1]) && sound;
        g.placed = sound;
        f.windows[0].gauges.push_back(f.gauges.size());
        f.gauges.push_back(std::move(g));
    }
}

void sort_problems(PanelFile& f) {
    // By line; what concerns the whole file comes last.
    std::stable_sort(f.problems.begin(), f.problems.end(), [](const PanelProblem& a, const PanelProblem& b) {
        const unsigned la = a.line ? unsigned(a.line) : ~0u, lb = b.line ? unsigned(b.line) : ~0u;
        return la < lb;
    });
}

// One letter off: one letter changed, added or dropped, or two neighbours
// swapped; letters compared without regard to case.
std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

std::string rect_words(const Box& b) {
    return std::to_string(b.width) + " x " + std::to_string(b.height) + " at (" + std::to_string(b.x) + ", " +
           std::to_string(b.y) + ")";
}

}  // namespace

std::string PanelProblem::text() const {
    std::string s = line ? "line " + std::to_string(line) : "";
    if (!field.empty()) s += (s.empty() ? "field " : ", field ") + field;
    s += (s.empty() ? "" : ": ") + std::string(warning ? "warning: " : "");
    // What the file holds is quoted in the message, on one line, a tab as \t.
    std::string shown;
    for (const char c : common::printable(message)) shown += c == '\t' ? std::string("\\t") : std::string(1, c);
    return s + shown;
}

bool PanelFile::has_errors() const {
    return std::any_of(problems.begin(), problems.end(), [](const PanelProblem& p) { return !p.warning; });
}

std::string PanelFile::text(TextSpan s) const {
    const std::string_view b = std::string_view(bytes).substr(s.begin, s.end - s.begin);
    return windows_1252 ? windows_1252_to_utf8(b) : std::string(b);
}

std::optional<size_t> PanelFile::find_window(std::string_view name) const {
    for (size_t i = 0; i < windows.size(); ++i)
        if (!windows[i].repeats && lower(windows[i].name) == lower(name)) return i;
    return std::nullopt;
}

std::string PanelFile::window_names() const {
    std::vector<std::string> v;
    for (const PanelWindow& w : windows)
        if (!w.repeats) v.push_back(w.name);
    return v.empty() ? "none" : join(v);
}

std::string parse_whole_number(std::string_view s, int lo, int hi, int& out) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    const std::string range = "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    const std::string quoted = "\"" + std::string(s) + "\"";
    if (s.empty()) return "missing; " + range;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') negative = s[0] == '-', i = 1;
    if (i == s.size()) return quoted + ": " + range;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            const RunTogether r = run_together(s);
            if (r.numbers == 0) return quoted + ": " + range;
            const std::string count = r.numbers == 2 ? "two" : std::to_string(r.numbers);
            return quoted + ": " + count + " numbers in one field" +
                   (!r.tab ? "; missing comma?" : r.numbers == 2 ? ", a tab between them; use commas" : ", tabs between them; use commas");
        }
        v = v * 10 + (s[i] - '0');
        if (v > 1'000'000'000) return quoted + " is out of range; " + range;
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return quoted + " is out of range; " + range;
    out = int(v);
    return "";
}

size_t comment_start(std::string_view line) { return comment_start(line, 0, line.size()); }

std::vector<FileLine> file_lines(std::string_view bytes) {
    std::vector<FileLine> out;
    for (const Line& l : split(bytes)) {
        const size_t next = l.end + (bytes.compare(l.end, 2, "\r\n") == 0 ? 2 : l.end < bytes.size() ? 1 : 0);
        out.push_back({l.number, l.whole, next});
    }
    return out;
}

bool is_utf8(std::string_view b) {
    for (size_t i = 0; i < b.size();) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1Fu;
        else if ((c >> 4) == 0xE) n = 2, cp = c & 0x0Fu;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07u;
        else return false;
        if (i + n >= b.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(b[i + k]);
            if ((d >> 6) != 2) return false;
            cp = cp << 6 | (d & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += n + 1;
    }
    return true;
}

std::string windows_1252_to_utf8(std::string_view b) {
    // 0x80 to 0x9F; the five bytes the code page leaves unassigned stand
    // for the control characters of the same number, as Windows reads them.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(b.size());
    for (const char ch : b) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const unsigned cp = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

PanelFile read_panel(std::string bytes) {
    PanelFile f;
    f.bytes = std::move(bytes);
    f.windows_1252 = !is_utf8(f.bytes);
    Reader r{f, f.bytes};
    // UTF-16 with its byte-order mark, or without: a NUL beside the first character.
    const bool utf16 = f.bytes.compare(0, 2, "\xFF\xFE") == 0 || f.bytes.compare(0, 2, "\xFE\xFF") == 0 ||
                       (f.bytes.size() >= 2 && (f.bytes[0] == '\0') != (f.bytes[1] == '\0'));
    if (utf16) {
        f.windows_1252 = false;
        f.bytes.clear();  // nothing of it is read, nor written back
        r.error(0, "", "saved as UTF-16; save it as UTF-8 or in the Windows code page (ANSI)");
        return f;
    }
    // A module, a bitmap or a picture named in place of the panel file.
    if (const size_t nul = f.bytes.find('\0'); nul != std::string::npos) {
        f.windows_1252 = false;
        f.bytes.clear();
        r.error(0, "", "not a text file (byte " + std::to_string(nul) +
                           " is NUL); expected the host's panel configuration or a plain layout");
        return f;
    }
    // An empty file (a save that failed, a new file never filled) is told as
    // such, not as a layout that places nothing.
    if (f.bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
        r.error(0, "", "empty; expected the host's panel configuration or a plain layout");
        return f;
    }
    f.form = host_form(f.bytes) ? PanelForm::host : PanelForm::plain;
    if (f.form == PanelForm::host) read_host(r);
    else read_plain(r);
    sort_problems(f);
    return f;
}

namespace {

// Where two boxes overlap; an empty box when they do not meet.
Box overlap_of(const Box& a, const Box& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return x1 > x0 && y1 > y0 ? Box{x0, y0, x1 - x0, y1 - y0} : Box{};
}

// Where our gauge's needles reach past `b`, its box on the window, as strips
// along its sides with the side's name and how far they reach (a slip ball
// rising above the top edge gives one strip, "above").
struct Strip {
    const char* side;
    Box area;
    std::string to;  // "y 214"
};

std::vector<Strip> reach_strips(const GaugeLine& g, const Box& b) {
    std::vector<Strip> out;
    if (g.own.width <= 0 || g.own.height <= 0) return out;
    const double sx = double(b.width) / g.own.width, sy = double(b.height) / g.own.height;
    const int x0 = b.x + int(std::floor(g.reach.x * sx)), y0 = b.y + int(std::floor(g.reach.y * sy));
    const int x1 = b.x + int(std::ceil((g.reach.x + g.reach.width) * sx));
    const int y1 = b.y + int(std::ceil((g.reach.y + g.reach.height) * sy));
    const int bx1 = b.x + b.width, by1 = b.y + b.height;
    if (y0 < b.y) out.push_back({"above", {x0, y0, x1 - x0, b.y - y0}, "y " + std::to_string(y0)});
    if (y1 > by1) out.push_back({"below", {x0, by1, x1 - x0, y1 - by1}, "y " + std::to_string(y1)});
    if (x0 < b.x) out.push_back({"left of", {x0, y0, b.x - x0, y1 - y0}, "x " + std::to_string(x0)});
    if (x1 > bx1) out.push_back({"right of", {bx1, y0, x1 - bx1, y1 - y0}, "x " + std::to_string(x1)});
    return out;
}

}  // namespace

std::vector<PanelProblem> placement_warnings(const PanelFile& f, size_t wi, const std::vector<Box>& boxes) {
    std::vector<PanelProblem> out;
    const PanelWindow& w = f.windows.at(wi);
    // Another module's size is known only where its line gives it.
    auto known = [&](size_t i) { return f.gauges[i].ours || f.gauges[i].width.has_value(); };
    std::vector<size_t> seen;  // the placed lines so far whose box is known
    for (size_t i : w.gauges) {
        const GaugeLine& g = f.gauges[i];
        if (!g.placed || i >= boxes.size()) continue;
        const Box& b = boxes[i];
        const int bw = known(i) ? b.width : 0, bh = g.ours || g.height ? b.height : 0;
        if (w.width && (bw ? b.x + bw > *w.width : b.x >= *w.width))
            out.push_back({true, g.line, b.x >= *w.width ? "x" : "width",
                           g.label() + " reaches x " + std::to_string(b.x + bw) + ", past the window's width of " +
                               std::to_string(*w.width)});
        if (w.height && (bh ? b.y + bh > *w.height : b.y >= *w.height))
            out.push_back({true, g.line, b.y >= *w.height ? "y" : "height",
                           g.label() + " reaches y " + std::to_string(b.y + bh) + ", past the window's height of " +
                               std::to_string(*w.height)});
        if (!known(i)) continue;
        // Overlaps with ours on either side: the first three of a line, then
        // how many more, so a line pasted a hundred times gives a few
        // warnings each, not thousands. Two gauges of other modules are
        // theirs to place.
        size_t told = 0;
        bool all_ours = true;
        for (size_t j : seen) {
            if (!g.ours && !f.gauges[j].ours) continue;
            const Box o = overlap_of(boxes[j], b);
            if (o.width <= 0) continue;
            all_ours = all_ours && f.gauges[j].ours;
            if (told++ < 3)
                out.push_back({true, g.line, "x, y",
                               g.label() + " " + rect_words(b) + " overlaps " + f.gauges[j].label() + " of line " +
                                   std::to_string(f.gauges[j].line) + " by " + std::to_string(o.width) + " x " + std::to_string(o.height)});
        }
        if (told > 3)
            out.push_back({true, g.line, "x, y", g.label() + " " + rect_words(b) + " overlaps " + std::to_string(told - 3) +
                                                     (all_ours ? " more of our gauges" : " more gauges")});
        seen.push_back(i);
    }
    // Our needles reaching past their box onto a gauge they do not overlap.
    for (size_t i : w.gauges) {
        const GaugeLine& g = f.gauges[i];
        if (!g.placed || !g.ours || i >= boxes.size()) continue;
        const std::vector<Strip> strips = reach_strips(g, boxes[i]);
        if (strips.empty()) continue;
        // Past the window's own edges the host draws nothing: a slip ball
        // placed near the window's top rises out of sight. A box already
        // past that edge is told above.
        const Box& b = boxes[i];
        for (const Strip& st : strips) {
            const Box& a = st.area;
            const std::string_view side = st.side;
            const char* edge = side == "above" && a.y < 0                                                              ? "top"
                               : side == "left of" && a.x < 0                                                          ? "left"
                               : side == "below" && w.height && a.y + a.height > *w.height && b.y + b.height <= *w.height ? "bottom"
                               : side == "right of" && w.width && a.x + a.width > *w.width && b.x + b.width <= *w.width   ? "right"
                                                                                                                       : nullptr;
            if (edge)
                out.push_back({true, g.line, "x, y",
                               g.label() + "'s needles reach " + st.side + " its box, to " + st.to + ", past the window's " + edge +
                                   " edge, where the host cuts them off"});
        }
        size_t told = 0;  // as with overlaps: three, then how many more
        for (size_t j : w.gauges) {
            if (j == i || !f.gauges[j].placed || !known(j) || j >= boxes.size()) continue;
            if (overlap_of(boxes[i], boxes[j]).width > 0) continue;  // told as an overlap
            for (const Strip& st : strips) {
                const Box o = overlap_of(st.area, boxes[j]);
                if (o.width <= 0) continue;
                if (told++ < 3)
                    out.push_back({true, g.line, "x, y",
                                   g.label() + "'s needles reach " + st.side + " its box, to " + st.to + ", onto " +
                                       f.gauges[j].label() + " of line " + std::to_string(f.gauges[j].line) + " by " +
                                       std::to_string(o.width) + " x " + std::to_string(o.height)});
                break;
            }
        }
        if (told > 3)
            out.push_back({true, g.line, "x, y", g.label() + "'s needles reach onto " + std::to_string(told - 3) + " more gauges"});
    }
    std::stable_sort(out.begin(), out.end(), [](const PanelProblem& a, const PanelProblem& b) { return a.line < b.line; });
    return out;
}

void check_panel(PanelFile& f, const GaugeSet& set) {
    Reader r{f, f.bytes};
    std::map<std::string, bool> told;  // module spellings warned about
    std::vector<std::string> modules;        // as the lines name them
    std::vector<const GaugeLine*> near_misses;  // the first line of each such spelling
    bool any_ours = false;
    for (GaugeLine& g : f.gauges) {
        if (!g.module.empty() && std::find(modules.begin(), modules.end(), g.module) == modules.end()) modules.push_back(g.module);
        // Windows finds a module whatever the case of its name.
        g.ours = g.module.empty() || lower(g.module) == lower(set.module);
        if (!g.ours && !told[g.module] && (!common::did_you_mean(g.module, {set.module}).empty() || lower(g.module) == lower(set.module) + ".gau")) {
            told[g.module] = true;
            near_misses.push_back(&g);
        }
        if (!g.ours) {
            // Another module's gauge: a placeholder, 100 wide unless given, square unless given.
            const int w = g.width.value_or(100);
            g.box = Box{g.x, g.y, w, g.height.value_or(w)};
            continue;
        }
        any_ours = true;
        if (std::find(set.names.begin(), set.names.end(), g.gauge) == set.names.end()) {
            // "Pelkad!RPM 20, 20, 148": the comma after the name left out.
            if (runs_into_numbers(g.gauge)) {
                const std::string name = g.gauge.substr(0, g.gauge.find_first_of(" \t"));
                if (std::find(set.names.begin(), set.names.end(), name) != set.names.end() || !common::did_you_mean(name, set.names).empty()) {
                    r.error(g.line, "MODULE!GAUGE", missing_comma_after_name(quoted(g.label()), g.gauge));
                    g.placed = false;
                    continue;
                }
            }
            const std::string meant = common::did_you_mean(g.gauge, set.names);
            const std::string hint = meant.empty() ? "" : "; did you mean \"" + meant + "\"?";
            r.error(g.line, "gauge", "unknown gauge " + quoted(g.gauge) + " in " + set.module + hint + " (it has: " + join(set.names) + ")");
            g.placed = false;
            continue;
        }
        if (!g.placed) continue;
        const Box own = set.size(g.gauge);
        const int w = g.width.value_or(own.width);
        const int h = g.height.value_or(g.width ? std::max(1, int(std::lround(double(w) * own.height / own.width))) : own.height);
        g.box = Box{g.x, g.y, w, h};
        g.own = Box{0, 0, own.width, own.height};
        g.reach = set.reach ? set.reach(g.gauge) : g.own;
    }
    // A module name most likely meant for ours: a letter off, or the file
    // name with its extension. Where no line names ours, the error below says it.
    if (any_ours)
        for (const GaugeLine* g : near_misses)
            r.warn(g->line, "module", quoted(g->module) + " is not the module's name " + set.module +
                                          ", so the line is drawn as another module's gauge; did you mean \"" + set.module + "\"?");
    std::vector<Box> boxes;
    for (const GaugeLine& g : f.gauges) boxes.push_back(g.box);
    for (size_t wi = 0; wi < f.windows.size(); ++wi) {
        const PanelWindow& w = f.windows[wi];
        if (w.repeats) continue;
        if (f.form == PanelForm::host && !w.gauges.empty() && !w.width && !w.size_line)
            r.warn(w.line, "size_mm", "[" + w.name + "] has no size_mm; it is drawn as far as its gauges reach");
        for (PanelProblem& p : placement_warnings(f, wi, boxes)) f.problems.push_back(std::move(p));
    }
    if (f.gauges.empty() && !f.has_errors()) {
        r.error(0, "", f.form == PanelForm::host ? "no window places a gauge (no gaugeNN= lines)" : "no gauges in the layout");
    } else if (!any_ours && !f.gauges.empty()) {
        // The module's name is its file name: a renamed copy matches no line.
        // A name with a space or a quote in it is shown in quotes, so that
        // "Pelkad " does not read as Pelkad.
        std::sort(modules.begin(), modules.end());
        for (std::string& m : modules)
            if (std::any_of(m.begin(), m.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\''; }))
                m = quoted(m);
        r.error(0, "", "no line places a gauge of " + set.module + " (the module's file name); the lines name " +
                           (modules.size() == 1 ? "module " : "modules ") + join(modules));
    }
    sort_problems(f);
}

namespace {

// The replacement of bytes [from, to) of the file.
struct Edit {
    size_t from, to;
    std::string with;
};

std::vector<Edit> edits_for(const PanelFile& f, const GaugeLine& l, const Box& box) {
    std::vector<Edit> out;
    const int values[4] = {box.x, box.y, box.width, box.height};
    const int read[4] = {l.box.x, l.box.y, l.box.width, l.box.height};
    int need = l.fields;
    if (box.width != l.box.width || box.height != l.box.height) need = 4;
    for (int k = 0; k < l.fields; ++k)
        if (values[k] != read[k]) out.push_back({l.numbers[k].begin, l.numbers[k].end, std::to_string(values[k])});
    if (need > l.fields) {
        std::string tail;
        for (int k = l.fields; k < need; ++k) tail += (f.form == PanelForm::host ? ", " : " ") + std::to_string(values[k]);
        out.push_back({l.numbers[l.fields - 1].end, l.numbers[l.fields - 1].end, tail});
    }
    return out;
}

std::string apply(const std::string& bytes, size_t from, size_t to, std::vector<Edit> edits) {
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    std::string out;
    size_t at = from;
    for (const Edit& e : edits) {
        out.append(bytes, at, e.from - at);
        out += e.with;
        at = e.to;
    }
    out.append(bytes, at, to - at);
    return out;
}

}  // namespace

std::string rewrite_panel(const PanelFile& f, const std::vector<BoxMove>& moves) {
    std::vector<Edit> all;
    for (const BoxMove& m : moves)
        for (Edit& e : edits_for(f, f.gauges.at(m.line), m.box)) all.push_back(std::move(e));
    return apply(f.bytes, 0, f.bytes.size(), std::move(all));
}

std::string rewritten_line(const PanelFile& f, size_t i, const Box& box) {
    const GaugeLine& l = f.gauges.at(i);
    const std::string line = apply(f.bytes, l.span.begin, l.span.end, edits_for(f, l, box));
    return f.windows_1252 ? windows_1252_to_utf8(line) : line;
}

}  // namespace preview
