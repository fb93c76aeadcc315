// The panel file, read once for every part of the preview host: pictures,
// videos and the live panel all work from this model.
//
// Two forms are read. The host's own panel configuration: INI-style
// sections, of which the windows place gauges with lines
//
//   [Window00]
//   size_mm=640,480
//   file=panel.bmp
//   gauge00=Pelkad!RPM, 20, 20, 148, 155
//   gauge01=Pelkad!MP, 180, 20, 151
//
// A window is a section named "Window" and digits, or any section holding
// gaugeNN lines (the host reads gauges only from WindowNN and VCockpitNN
// sections: another one is drawn, and warned of). `size_mm=WIDTH,HEIGHT`
// gives its size, `file=` its
// background bitmap; other keys and other sections are the host's and are
// left alone. Comments start with "//" or ";"; keys and section names compare
// without regard to case. And the plain layout: one "GAUGE X Y WIDTH HEIGHT"
// per line (commas may stand between the fields, GAUGE may carry a MODULE!
// prefix), '#' starting a comment.
//
// Every field keeps its byte span in the file, so a program that moves a
// gauge rewrites only the numbers that changed and keeps every other byte.
// A file that is not valid UTF-8 was saved in the Windows code page and is
// read as Windows-1252: every string the model hands out is UTF-8, while
// rewriting works on the file's own bytes. Portable: no platform calls.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// Bytes [begin, end) of the file.
struct TextSpan {
    size_t begin = 0, end = 0;
};

// Where a gauge stands on its window, in the panel's units.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

// Every coordinate and size lies in 0..panel_limit (sizes from 1).
inline constexpr int panel_limit = 8192;

enum class PanelForm { host, plain };

// One line placing a gauge, of our module or another's.
struct GaugeLine {
    int line = 0;           // 1-based
    size_t window = 0;      // in PanelFile::windows
    TextSpan span;          // the whole line, without its line ending
    std::string key;        // "gauge00" as written; "" in the plain form
    std::string module;     // as written; "" for a plain line without a prefix
    std::string gauge;      // as written (gauge names are case-sensitive)
    int x = 0, y = 0;
    std::optional<int> width, height;
    int fields = 0;          // numbers present: 2 to 4
    TextSpan numbers[4];     // x, y, width, height, as far as present
    bool placed = false;     // the line is sound (and, after check_panel, names a known gauge)
    // Set by check_panel:
    bool ours = false;       // a gauge of the module checked against
    Box box;                 // where it is drawn: sizes left out filled in
    Box own;                 // ours: the gauge's own rectangle, from (0, 0)
    Box reach;               // ours: where its needles can reach, in its own pixels (past `own` where they do)
    // "Pelkad!RPM", or "RPM" for a plain line without a prefix.
    std::string label() const { return module.empty() ? gauge : module + "!" + gauge; }
};

struct PanelWindow {
    std::string name;                  // the section's name, "" for a plain layout
    int line = 0;                      // its header line
    std::optional<int> width, height;  // size_mm, when given
    int size_line = 0;                 // its size_mm line, read or not; 0 for none
    std::string background;            // file=, as written
    int background_line = 0;
    std::optional<size_t> repeats;     // a second section of this name: the first one's index
    std::vector<size_t> gauges;        // its gauge lines (in PanelFile::gauges), file order
};

struct PanelProblem {
    bool warning = false;
    int line = 0;        // 0: the file as a whole
    std::string field;   // "x", "width", "gauge", "size_mm", ... or ""
    std::string message;
    // "line 7, field x: ..." ("warning: " before the message of a warning).
    std::string text() const;
};

struct PanelFile {
    std::string bytes;          // the file as read
    bool windows_1252 = false;  // not UTF-8: read in the Windows code page
    PanelForm form = PanelForm::plain;
    std::vector<PanelWindow> windows;  // file order; a plain layout is one nameless window
    std::vector<GaugeLine> gauges;     // every gauge line, file order
    std::vector<PanelProblem> problems;  // by line
    bool has_errors() const;
    // The bytes of `s` as UTF-8.
    std::string text(TextSpan s) const;
    // The index of the window named `name` (without regard to case).
    std::optional<size_t> find_window(std::string_view name) const;
    // "Window00, Window01"
    std::string window_names() const;
};

// Reads a panel file of either form. Mistakes of the file's own grammar go
// into `problems`; a line with one is not placed. A file saved as UTF-16 is
// one mistake and is not read.
PanelFile read_panel(std::string bytes);

// What a panel is checked against: the module whose gauges it places.
struct GaugeSet {
    std::string module;               // the module's name (its file name without extension)
    std::vector<std::string> names;   // its gauges
    // The size of gauge `name`'s rectangle.
    std::function<Box(const std::string& name)> size;
    // Where gauge `name`'s needles can reach at its own size, from its
    // rectangle's corner (a slip ball above its top edge starts at a
    // negative y); left empty, the needles are taken to stay inside.
    std::function<Box(const std::string& name)> reach = {};
};

// Checks the gauge lines against the module, fills in each line's `ours`
// and `box`, and adds what it finds to `problems` (kept in line order):
// unknown gauges (with a suggestion), a gauge name run into its x, windows
// without a size, gauges past their window's edge, our gauges overlapping
// each other or another module's, needles reaching past their gauge onto
// another, and a file that places none of the module's gauges.
void check_panel(PanelFile& file, const GaugeSet& set);

// The warnings that follow from where gauges stand in window `w` when they
// are at `boxes` (one per gauge line of the file, as check_panel leaves
// `box`): past the window's edge, our gauges overlapping each other or
// another module's, and our needles reaching past their box onto another
// gauge. What check_panel reports, for a panel being edited.
std::vector<PanelProblem> placement_warnings(const PanelFile& file, size_t w, const std::vector<Box>& boxes);

// The file's bytes with gauge line `i` at `box` for each move: only the
// numbers that differ from the line's `box` are rewritten, a size left out
// is written only when it changes; every other byte is kept.
struct BoxMove {
    size_t line = 0;  // index in PanelFile::gauges
    Box box;
};
std::string rewrite_panel(const PanelFile& file, const std::vector<BoxMove>& moves);
// Gauge line `i` as rewrite_panel would write it at `box`, in UTF-8.
std::string rewritten_line(const PanelFile& file, size_t i, const Box& box);

// Reads one whole decimal number from `s` (spaces around it allowed) into
// `out` if it lies in [lo, hi]; "" or what is wrong with it, naming the range.
std::string parse_whole_number(std::string_view s, int lo, int hi, int& out);

// One line of a panel file's text: its number (from 1), its bytes without
// the line ending, and where the next line starts. Lines end in CR LF, LF
// or CR alone, as the panel is read; a UTF-8 byte-order mark is not part of
// the first line.
struct FileLine {
    int number = 0;
    TextSpan text;
    size_t next = 0;
};
std::vector<FileLine> file_lines(std::string_view bytes);

// A line's text as the panel model reads it: spaces are blanks, tabs and a
// stray carriage return; a span is trimmed of them at both ends.
namespace panel_text {
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline TextSpan trimmed(std::string_view text, size_t b, size_t e) {
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return {b, e};
}
inline std::string_view of(std::string_view text, TextSpan s) { return text.substr(s.begin, s.end - s.begin); }
}  // namespace panel_text

// Where the comment of a line's text starts ("//" or ";"), or its size.
size_t comment_start(std::string_view line);

// True when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view bytes);
// `bytes` read in the Windows code page (Windows-1252), as UTF-8.
std::string windows_1252_to_utf8(std::string_view bytes);

}  // namespace preview
