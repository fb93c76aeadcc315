// The panel host's own panel configuration file: INI-style sections, of which
// the windows place gauges with lines
//
//   [Window00]
//   size_mm=640,480
//   gauge00=Pelkad!RPM, 20, 20, 148, 155
//   gauge01=Pelkad!MP, 180, 20, 151
//
// A window is a section named "Window" and digits, or any section holding
// gaugeNN lines. `size_mm=WIDTH,HEIGHT` gives a window's size; every other
// key, and every other section, is left alone. Comments start with "//" or
// ";". Keys and section names compare without regard to case.
//
// The parser keeps where each line stands in the text (line number and byte
// range), so a program that moves a gauge can rewrite that one line's value
// and leave the rest of the file exactly as it was. Portable: no platform
// calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// Bytes [begin, end) of the configuration text.
struct TextSpan {
    size_t begin = 0, end = 0;
};

// One gaugeNN=MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]] line.
struct PanelGauge {
    int line = 0;        // 1-based line number
    TextSpan span;       // the whole line, without its line ending
    TextSpan value;      // what follows '=', up to a comment, spaces trimmed
    std::string key;     // as written, e.g. "gauge00"
    int index = 0;       // NN
    std::string module;  // before '!', as written
    std::string gauge;   // after '!', case kept (gauge names are case-sensitive)
    int x = 0, y = 0;
    std::optional<int> width, height;
};

struct PanelWindow {
    std::string name;  // the section's name, as written, without brackets
    int line = 0;      // its header line
    TextSpan span;     // the header line
    std::optional<int> width, height;  // from size_mm, when given
    std::vector<PanelGauge> gauges;    // in file order
};

struct PanelConfig {
    std::vector<PanelWindow> windows;  // in file order
};

// Where a configuration is wrong: the line, the field ("x", "width",
// "MODULE!GAUGE", "size_mm", ...) and what is wrong with it.
struct PanelConfigError {
    int line = 0;
    std::string field;
    std::string message;
    // "line 7, field x: ..."
    std::string text() const;
};

// Every coordinate and size of a configuration lies in 0..panel_limit
// (sizes from 1).
inline constexpr int panel_limit = 8192;

// Reads a configuration (a UTF-8 byte-order mark, CR LF line ends and
// comments are allowed). False, with `error` filled in, at the first bad line.
bool parse_panel_config(std::string_view text, PanelConfig& out, PanelConfigError& error);

// True when the text is in this form (it has a [section] line or a gaugeNN=
// line) rather than a plain "GAUGE X Y WIDTH HEIGHT" layout.
bool is_panel_config(std::string_view text);

// The value of a gauge line as this parser writes it: "Pelkad!RPM, 20, 20, 148, 155".
std::string format_gauge_value(const PanelGauge& g);

// Reads one whole decimal number from `s` (spaces around it allowed) into
// `out` if it lies in [lo, hi]; "" or what is wrong with it, naming the range.
std::string parse_whole_number(std::string_view s, int lo, int hi, int& out);

}  // namespace preview
