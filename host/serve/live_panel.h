// The panel every page of gauge-preview serve shares: one window of the
// panel file drawn by the compositor, every gauge in it (ours and other
// modules') movable, the values set, the moves made since loading with
// their undo and redo (per window, kept across a save), switching windows,
// saving and the reload that keeps the moves. It knows nothing of sockets:
// whoever shows it observes it through a callback that says what changed
// (the layout, the values, a rectangle of pixels).
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/draw/compositor.h"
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
};

// {"ok": true or false, "message": ..., "revision": ...}
std::string reply_json(const Reply& r);

class LivePanel {
public:
    using Models = std::function<const GaugeModel*(const std::string& name)>;
    // Reads the panel file from disk again and checks it. "" or its
    // mistakes, one a line.
    using Load = std::function<std::string(LoadedPanel& out)>;

    // Without a panel file: these gauges where they stand, nothing to save.
    LivePanel(Models models, std::vector<Placement> gauges);
    // The panel file `panel` (its path as typed), window `window` shown.
    LivePanel(Models models, LoadedPanel panel, size_t window, Load load);

    // Told of every change, after it is made.
    void observe(std::function<void(const Change&)> observer) { observer_ = std::move(observer); }
    // Values set are drawn together, later: `later(f)` runs f once the
    // requests at hand are taken (without it they are drawn at once).
    void defer_with(std::function<void(std::function<void()>)> later) { later_ = std::move(later); }

    // A request of a page (`source`: which page, so a drag of one page is
    // one step to undo). "" or what is wrong with it.
    std::string apply(const Action& a, uintptr_t source);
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
    std::string state_json() const;
    std::string values_json() const;

private:
    struct Step {
        std::vector<std::pair<size_t, Box>> before, after;
        uintptr_t source = 0;
        uint64_t gesture = 0;
    };
    // A window's moves not yet saved (its gauges' boxes, in placement
    // order) and its history.
    struct Edits {
        std::vector<Box> boxes;
        std::vector<Step> undo, redo;
        uint64_t gesture = 0;  // the step last made, for moves that join it
    };

    bool has_file() const { return !panel_.path.empty(); }
    void show(size_t window);
    void keep_edits();
    std::vector<BoxMove> all_moves() const;
    std::string line_of(size_t i) const;
    Rect place(const std::vector<std::pair<size_t, Box>>& moves);
    std::string move(const MoveGauges& m, uintptr_t source);
    std::string undo_redo(bool undoing);
    std::string show_window(const std::string& name);
    void changed(const Change& c) {
        if (c.layout) ++revision_;
        if (observer_) observer_(c);
    }
    Reply reply(int status, std::string message) const { return {status, std::move(message), revision_}; }

    Models models_;
    LoadedPanel panel_;   // path "" without a panel file
    std::string loaded_;  // the file's bytes when it was read or last saved
    Load load_;
    size_t window_ = 0;
    std::vector<Placement> placements_;  // the window's gauges as the file places them
    std::map<size_t, Edits> edits_;      // per window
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
    void draw_later();
};

// The bar windows of a gauge's needles, in panel pixels, for a gauge whose
// needles are those the gauge data gives them (same token and pivot).
std::vector<std::array<double, 4>> bar_windows(const PlacedGauge& g);

}  // namespace preview::serve
