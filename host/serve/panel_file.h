// A panel configuration file as gauge-preview serve edits it: the gauge
// lines it places, with the byte spans of their numbers, so that saving
// rewrites only the numbers of the gauges that moved and keeps every other
// byte of the file as it was.
//
// Two forms are read: the host's own (INI-style window sections whose
// `gaugeNN=MODULE!GAUGE, x, y[, width[, height]]` lines place gauges, read
// by the preview host's panel configuration parser) and the simple layout
// (`GAUGE X Y WIDTH HEIGHT` per line, '#' starting a comment). Portable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace preview::serve {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

struct PanelLine {
    std::string gauge;
    std::string section;  // host form: the window section; simple form: ""
    int line = 0;          // 1-based line number
    Box box;
    int fields = 0;  // numbers present on the line: 2 to 4 (host form may leave out the size)
    // Byte spans of the numbers present, in the order x, y, width, height.
    size_t begin[4] = {}, end[4] = {};
};

// Another module's gauge in the window shown: drawn as a labelled box, never
// moved or rewritten.
struct OtherGauge {
    std::string label;  // "MODULE!GAUGE" as written
    int line = 0;
    Box box;            // a size left out is 100 (the placeholder's own)
    size_t before = 0;  // how many of the module's gauges come before it in the file
};

struct PanelFile {
    std::string text;
    bool host_form = false;
    // Host form: the window shown (the first that places a gauge of the
    // module), its size when the file gives one, and how many windows the
    // file has.
    std::string window;
    std::optional<int> width, height;
    int windows = 0;
    std::vector<PanelLine> gauges;  // gauges of `module`, in file order
    std::vector<OtherGauge> others;  // host form: other modules' gauges in the window shown
};

// Reads `text`; gauges of other modules (host form) are left alone.
// `module` is the module's name without its extension, matched without
// regard to case. A gauge line whose size is left out gets width 0 or
// height 0; the caller fills in the gauge's own size. "" or a one-line
// description of the first bad line.
// Host form: `window` names the window section to read ("" for the first
// that places a gauge of the module).
std::string scan_panel(const std::string& text, const std::string& module, PanelFile& out, const std::string& window = "");

// Upper bound of a coordinate or size on a line.
inline constexpr int max_coordinate = 8192;

// The file with the gauges at `boxes` (one per gauge, file order): the
// numbers of a line whose box differs from the one read are rewritten, the
// size written out only if the line had it or it changed; every other byte
// is kept.
std::string rewrite_panel(const PanelFile& file, const std::vector<Box>& boxes);

// The text of gauge line `i` with `box`, as rewrite_panel would write it.
std::string rewrite_line(const PanelFile& file, size_t i, const Box& box);

}  // namespace preview::serve
