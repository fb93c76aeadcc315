// A panel file from disk, as every run of the preview host takes it in: read
// once, checked against the module, each window's background bitmap read
// from beside the file, and its problems in lines that name the file as the
// user typed it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/module/gauge_model.h"
#include "host/pixels/dib.h"
#include "host/panel/panel_file.h"

namespace preview {

struct LoadedPanel {
    std::string path;  // as typed
    PanelFile file;
    std::vector<std::optional<Bitmap>> backgrounds;  // per window: its file=, when found and readable
};

// Where gauge `m`'s needles can reach, from its rectangle's corner, as
// GaugeSet::reach gives it.
Box reach_of(const GaugeModel& m);

// A bitmap file's bytes: "" or what keeps it from being read.
std::string parse_bitmap_file(std::string_view bytes, Bitmap& out);

// Reads and checks the file at `path`. "" or why it cannot be read at all
// ("--panel PATH: no such file"); its mistakes are in `out.file.problems`,
// a missing or unreadable background among them as a warning.
std::string load_panel(const std::string& path, const GaugeSet& set, LoadedPanel& out);

// The same for a text that is not (or not yet) on disk, such as a panel
// being edited: its backgrounds are read from beside `path`, those that
// `before` holds already (by the same file= name) moved out of it.
void panel_from_text(const std::string& path, std::string bytes, const GaugeSet& set, LoadedPanel& out,
                     LoadedPanel* before = nullptr);

// "panel.cfg line 3, field x: ..." or "panel.cfg: ..." for the file as a whole.
std::string problem_line(const std::string& path, const PanelProblem& p);

// The windows a panel run draws: each one that places a gauge (a second
// section of the same name is not drawn).
std::vector<size_t> drawn_windows(const PanelFile& file);

// What a picture of window `w` adds to the panel file's name: "" when the
// file draws one window, else "_" and the window's name as a file name
// takes it ("_Main_Panel"), and a number where two names would be one file.
std::string window_suffix(const PanelFile& file, size_t w);

// Whether window `w` places a gauge of the module.
bool places_ours(const PanelFile& file, size_t w);

// The window a run shows when it shows one and none is named: the first
// drawn window that places a gauge of the module.
std::optional<size_t> first_window_of_ours(const PanelFile& file);

// The panel as text for --report: its form, each window with its size,
// background and gauge lines, and every warning.
std::string panel_report_text(const LoadedPanel& panel);

}  // namespace preview
