// The panel every page of gauge-preview serve shares: one window of the
// panel file drawn by the compositor, the values set, and the file's text
// as edited: every gauge (ours and other modules') moved, added, removed or
// typed, windows added and named, a line that does not read mended; one
// history of those steps to undo and redo (kept across a save), switching
// windows, saving and the reload that keeps the edits. The text is the one
// truth: each edit makes a new text that the panel check reads again, so
// the picture shows what the file will say. It knows nothing of sockets:
// whoever shows it observes it through a callback that says what changed
// (the layout, the values, a rectangle of pixels).
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "host/draw/compositor.h"
#include "host/panel/panel_edit.h"
#include "host/panel/panel_load.h"
#include "host/serve/live_feed.h"
#include "host/serve/protocol.h"

namespace preview::serve {

// A flight log to play: its name as typed, its rows' time span and tokens,
// and the values at any moment.
struct Playback {
    std::string name;
    size_t rows = 0;
    bool timed = false;
    double first = 0, last = 0;
    std::vector<uint32_t> tokens;
    std::function<std::vector<std::pair<uint32_t, double>>(double)> at;
    // A log in physical units: its own values at a moment, token -> "IAS 40 knots".
    std::function<std::map<uint32_t, std::string>(double)> own;
};

// What changed, for the observers.
struct Change {
    bool layout = false;  // the gauges, their boxes or lines: send the state again
    bool values = false;
    Rect pixels;
};

// An answer to POST /save or /reload: an HTTP status and a message.
struct Reply {
    int status = 200;
    std::string message;
    uint64_t revision = 0;  // the state that shows its outcome
    std::vector<std::string> windows;  // for a save: the windows whose text it wrote
};

// The most the history of steps to undo holds, in bytes of text.
inline constexpr size_t history_limit = 64 << 20;

// {"ok": true or false, "message": ..., "revision": ..., "windows": [...]}
std::string reply_json(const Reply& r);

// What became of a page's request.
struct Answer {
    // A request the page should not have sent (a token no needle reads, a
    // gauge it was never shown): its connection is closed with these words.
    std::string fault;
    // A change the panel cannot take (a value the panel check refuses, a
    // line that does not read yet): not applied; the page is told why.
    std::string refused;
    std::vector<PanelProblem> problems;  // the line's, for a refused edit or line
};

// {"type":"refused","seq":...,"request":...,"message":...,"problems":[...]}
std::string refused_json(uint32_t seq, const Action& a, const Answer& answer);

class LivePanel {
public:
    using Models = std::function<const GaugeModel*(const std::string& name)>;
    // Reads the panel file from disk again and checks it: "" or why it
    // cannot be read at all (its mistakes are in its problems).
    using Load = std::function<std::string(LoadedPanel& out)>;

    // Without a panel file: these gauges of module `module` where they
    // stand, nothing to save.
    LivePanel(Models models, std::string module, std::vector<Placement> gauges);
    // The panel file `panel.path` (as typed), window `window` shown, its text
    // `panel.file.bytes` checked against `set`. `on_disk`: the file's bytes
    // as read, or nothing when the file does not exist yet (Save creates it).
    LivePanel(Models models, GaugeSet set, LoadedPanel panel, std::optional<std::string> on_disk, size_t window, Load load);

    // Told of every change, after it is made.
    void observe(std::function<void(const Change&)> observer) { observer_ = std::move(observer); }
    // Values set are drawn together, later: `later(f)` runs f once the
    // requests at hand are taken (without it they are drawn at once).
    void defer_with(std::function<void(std::function<void()>)> later) { later_ = std::move(later); }

    // A request of a page (`source`: which page, so a drag of one page is
    // one step to undo).
    Answer apply(const Action& a, uintptr_t source);
    // Draws the values set since the last drawing.
    void draw_pending();
    // How many drawings have been made: a request applied in drawing `n`
    // is in the pixels once drawings() >= n.
    uint64_t drawings() const { return drawings_; }
    // Layout changes so far: a state sent at revision() shows every one.
    uint64_t revision() const { return revision_; }
    // The drawing a request applied now shows in.
    uint64_t next_drawing() const { return pending_.empty() ? drawings_ : drawings_ + 1; }

    Reply save();
    Reply reload();

    // A live stream (--live): its status for the page's badge, asked each
    // time the values go out, and the Record button's start or stop.
    void set_live(std::function<LiveStatus()> status, std::function<Reply()> record) {
        live_ = std::move(status), record_ = std::move(record);
    }
    bool live() const { return bool(live_); }
    // The values of the stream's latest moment, drawn with the next
    // drawing; what the page had set is overridden.
    // `time`: the moment's own time in the stream, NaN for none.
    void take_live(const std::vector<std::pair<uint32_t, double>>& values, std::map<uint32_t, std::string> own, double time);
    Reply record();
    // The values go to the pages again (the live badge changed).
    void values_changed() { changed({false, true, {}}); }

    void set_log(Playback log) { log_ = std::move(log); }
    const Playback& log() const { return log_; }
    bool known_token(uint32_t t) const;

    const Image& image() { return view_.image(); }
    int width() const { return view_.width(); }
    // Gauges of ours in the window shown.
    size_t gauge_count() const {
        size_t n = 0;
        for (const PlacedGauge& g : view_.gauges()) n += g.model != nullptr;
        return n;
    }
    int height() const { return view_.height(); }
    // The windows of the panel file, and the name of the one shown.
    size_t window_count() const {
        size_t n = 0;
        for (const PanelWindow& w : panel_.file.windows) n += !w.repeats;
        return has_file() ? n : 0;
    }
    std::string shown_window() const { return window_name(); }
    // The text as edited (with every change not yet saved).
    const std::string& text() const { return panel_.file.bytes; }
    std::string state_json() const;
    std::string values_json() const;
    // The module's gauges for the page's palette: each one's own size and a
    // small picture of it, drawn by the compositor.
    const std::string& palette_json();

private:
    // One step to undo: the text before and after it, and the window it
    // was made in (undoing it shows that window again).
    struct Step {
        std::string before, after;
        std::string window, shown_after;  // shown when it was made, and after it
        uintptr_t source = 0;
        uint64_t gesture = 0;
    };

    bool has_file() const { return !panel_.path.empty(); }
    void show(size_t window);
    void show_named(const std::string& name);
    std::string window_name() const;
    std::string line_of(size_t i) const;
    // Makes `bytes` the text edited, as one step of `source`'s `gesture`
    // (0: a step of its own). "" or why not.
    void adopt(std::string bytes);
    void commit(std::string bytes, uintptr_t source, uint64_t gesture);
    Answer move(const MoveGauges& m, uintptr_t source);
    Answer add(const AddGauges& a, uintptr_t source);
    Answer remove(const DeleteGauges& d, uintptr_t source);
    Answer edit(const EditGauge& e, uintptr_t source);
    Answer replace(const ReplaceLine& r, uintptr_t source);
    Answer new_window(const NewWindow& n, uintptr_t source);
    Answer window_key(const char* key, const std::string& value, uintptr_t source);
    Answer set_title(const SetTitle& t, uintptr_t source);
    Answer undo_redo(bool undoing);
    Answer show_window(const std::string& name);
    Answer take_values(const std::vector<std::pair<uint32_t, double>>& values);
    // Applies an edit that the panel check must pass on line `line`: the
    // panel's own words when it does not.
    Answer checked(const PanelEdit& e, int line, uintptr_t source, uint64_t gesture);
    void windows_json(json::Writer& j) const;
    void problems_json(json::Writer& j) const;
    void gauges_json(json::Writer& j) const;
    void changed(const Change& c) {
        if (c.layout) ++revision_;
        if (observer_) observer_(c);
    }
    void relayout() { changed({true, true, Rect{0, 0, view_.width(), view_.height()}}); }
    Reply reply(int status, std::string message) const { return {status, std::move(message), revision_, {}}; }
    void loaded(std::optional<std::string> on_disk);

    Models models_;
    GaugeSet set_;
    LoadedPanel panel_;                  // path "" without a panel file; the text as edited
    std::optional<std::string> loaded_;  // the file's bytes when it was read or last saved; none before it exists
    PanelFile loaded_file_;              // those bytes, read
    Load load_;
    size_t window_ = 0;
    std::vector<Placement> placements_;  // the window's gauges as the text places them
    std::vector<Step> undo_, redo_;      // one history for the whole panel
    uint64_t joined_ = 0;                // the gesture the last step was made by, for moves that join it
    std::vector<std::string> bitmaps_;   // the bitmaps beside the panel file
    std::string palette_;
    // Per page: the last drag it began, and the last it began before the
    // window shown last changed.
    std::map<uintptr_t, uint64_t> latest_gestures_, stale_gestures_;
    Compositor view_;
    Playback log_;
    std::map<uint32_t, double> pending_;
    std::map<uint32_t, std::string> own_;  // the log's own values of the moment last played
    bool draw_asked_ = false;
    uint64_t drawings_ = 0;
    uint64_t revision_ = 0;  // layout changes so far
    std::function<void(const Change&)> observer_;
    std::function<void(std::function<void()>)> later_;
    std::function<LiveStatus()> live_;
    std::function<Reply()> record_;
    double live_time_pending_ = NAN, live_time_ = NAN;  // the stream's time of the moment taken, and of the one drawn
};

// The panel of the file `path` (as typed) opened for editing, window
// `window` shown (a section name or a title; "" for the first that places a
// gauge of the module, else the first). The file as it stands, its mistakes
// and all (the page lists them and mends them); for a file that does not
// exist yet, a panel of one window that Save creates; a file of no window
// and no gauge line is given one. Only a file that cannot be read as text,
// or a --window it lacks, is an error.
struct OpenedPanel {
    std::optional<LivePanel> panel;
    std::string error;                  // why not, in lines
    std::vector<std::string> warnings;  // the file's problems, as the command line prints them
    std::vector<std::string> notes;     // what was made of it
};
OpenedPanel open_panel_file(const std::string& path, const std::string& window, const LivePanel::Models& models, const GaugeSet& set,
                            const LivePanel::Load& load);

// The size a new panel's first window has, and its title.
inline constexpr int new_window_width = 640, new_window_height = 480;
inline constexpr const char* new_window_title = "Main Panel";

// The bar windows of a gauge's needles, in panel pixels, for a gauge whose
// needles are those the gauge data gives them (same token and pivot).
std::vector<std::array<double, 4>> bar_windows(const PlacedGauge& g);

}  // namespace preview::serve
