// Editing a panel file as text: adding, removing and renumbering gauge
// lines, setting a line's fields, adding windows and their titles, sizes
// and backgrounds. Each edit takes the file as read (host/panel/panel_file.h)
// and gives its new bytes, in which every byte the edit does not concern is
// kept: a program that edits a panel writes only what the user changed.
//
// Text handed in is UTF-8; in a file saved in the Windows code page it is
// written in that code page. New lines end as the file's lines do.
//
// The `[Window Titles]` section names windows for people: one line
// "SECTION=TITLE" per window ("Window00=Main Panel"), keys compared without
// regard to case, the first line of a key counting.
//
// Portable: no platform calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/panel/panel_file.h"

namespace preview {

// The new bytes of an edit, or why it cannot be made ("" when it can).
struct PanelEdit {
    std::string bytes;
    std::string error;
};

// "\r\n" when the file's first line ends so or the file has no line ending
// yet, else "\n" or "\r".
std::string line_ending(const PanelFile& file);

// Window `w`'s title in `[Window Titles]`, UTF-8; "" when it has none.
std::string window_title(const PanelFile& file, size_t w);
// Every window's title, in PanelFile::windows' order.
std::vector<std::string> window_titles(const PanelFile& file);

// The window a user names, by its section name or its title (both without
// regard to case; a section name first). What --window and the live
// editor's picker accept.
std::optional<size_t> find_window_or_title(const PanelFile& file, std::string_view name);

// The key a gauge line added to window `w` takes: one past the highest
// gaugeNN of the window ("gauge00" in a window without one).
std::string next_gauge_key(const PanelFile& file, size_t w);

// Gauges added to window `w`, in this order, after its last gauge line
// (after its last key line, or its header, when it has none), each with
// the next free key: "gauge04=Pelkad!RPM, 20, 20, 148, 155". `name` is
// MODULE!GAUGE (in a plain layout, GAUGE alone for the module's own).
struct NewGauge {
    std::string name;
    Box box;
};
PanelEdit add_gauges(const PanelFile& file, size_t w, const std::vector<NewGauge>& gauges);

// Gauge lines `lines` (indices in PanelFile::gauges) removed. Where that
// leaves a gap in a window's gaugeNN numbers, each later line of that
// window has its key renumbered to close it; only the keys change.
PanelEdit delete_gauges(const PanelFile& file, const std::vector<size_t>& lines);

// Fields of gauge line `line` set to text as typed: "module", "gauge",
// "x", "y", "width", "height". A number the line leaves out is written
// after the last one present, with those between taken from where the line
// is drawn. Whether the line then reads is for the panel check to say.
PanelEdit set_gauge_fields(const PanelFile& file, size_t line, const std::vector<std::pair<std::string, std::string>>& fields);

// Line `number` (from 1) replaced by `text` (one line); an empty text
// removes the line.
PanelEdit replace_line(const PanelFile& file, int number, std::string_view text);

// A new window, [WindowNN] with the next free number, after the last window
// section, with "size_mm=WIDTH,HEIGHT", and its title (when not empty) in
// `[Window Titles]`. `name` receives the section's name.
PanelEdit add_window(const PanelFile& file, int width, int height, std::string_view title, std::string* name = nullptr);

// The title of the window whose section is `section`: its line in
// `[Window Titles]` rewritten, added (the section created just before the
// first window section when missing), or removed for an empty title.
PanelEdit set_window_title(const PanelFile& file, std::string_view section, std::string_view title);

// Window `w`'s first `key` line ("size_mm" or "file") given `value`: its
// value rewritten, or the line added after the section's header (file=
// after size_mm), or removed for an empty value.
PanelEdit set_window_key(const PanelFile& file, size_t w, std::string_view key, std::string_view value);

// Window `w`'s section as it stands (its header to the next section) and
// its title: what tells whether an edit changed the window.
std::string window_text(const PanelFile& file, size_t w);

}  // namespace preview
