#include "host/serve/live_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "common/json.h"
#include "common/text.h"
#include "gauges/geometry.h"
#include "host/sys/atomic_file.h"
#include "host/sys/paths.h"
#include "host/module/readings.h"

namespace preview::serve {

namespace {

// A token's value as the pages see it: NaN, a value the host takes on
// purpose ("set SEQ 161 nan", as --set 161=nan), goes as the string "nan".
std::string json_value(double v) {
    if (std::isnan(v)) return "\"nan\"";
    return json::number(v);
}

// Decimals a token's value needs so that its face reading (one decimal of
// the face's numbers) shows every change: from the numbered rows of each
// needle reading it, or a thousandth of its table without readings.
int decimals_for(const NeedleModel& n) {
    double step = INFINITY;
    for (size_t r = 1; r < n.rows.size() && r < n.row_numbers.size(); ++r) {
        const double dn = n.row_numbers[r] - n.row_numbers[r - 1];
        const double dv = n.rows[r].value - n.rows[r - 1].value;
        if (std::isfinite(dn) && dn != 0 && dv != 0) step = std::min(step, std::fabs(0.1 * dv / dn));
    }
    if (!std::isfinite(step)) {
        double lo = INFINITY, hi = -INFINITY;
        for (const CalibrationRow& r : n.rows) lo = std::min(lo, r.value), hi = std::max(hi, r.value);
        step = hi > lo ? (hi - lo) / 1000 : 1;
    }
    return std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

}  // namespace

std::string reply_json(const Reply& r) {
    json::Writer j;
    j.open('{').field("ok", r.status == 200).field("message", valid_utf8(r.message)).field("revision", r.revision).close('}');
    return j.str();
}

std::vector<std::array<double, 4>> bar_windows(const PlacedGauge& g) {
    std::vector<std::array<double, 4>> out;
    const GaugeModel& m = *g.model;
    for (const geometry::Gauge& data : geometry::gauges) {
        if (m.name != data.name) continue;
        for (const geometry::Window& w : data.bar_windows)
            for (const NeedleModel& n : m.needles)
                if (n.token == w.needle->token && n.pivot_x == w.needle->pivot.x && n.pivot_y == w.needle->pivot.y)
                    out.push_back({g.zero_x + w.left * g.scale, g.zero_y + w.top * g.scale, g.zero_x + (w.right + 1) * g.scale,
                                   g.zero_y + (w.bottom + 1) * g.scale});
    }
    return out;
}

LivePanel::LivePanel(Models models, std::vector<Placement> gauges)
    : models_(std::move(models)), placements_(gauges), view_(std::move(gauges), Style{}) {
    view_.image();  // drawn now, so every gauge has its needles' directions
}

LivePanel::LivePanel(Models models, LoadedPanel panel, size_t window, Load load)
    : models_(std::move(models)), panel_(std::move(panel)), load_(std::move(load)), view_({}, Style{}) {
    loaded_ = panel_.file.bytes;
    show(window);
}

// Builds the picture of window `w`, its gauges where the page left them.
void LivePanel::show(size_t w) {
    const Values values = view_.values();
    window_ = w;
    placements_ = window_placements(panel_.file, w, models_);
    std::vector<Placement> drawn = placements_;
    Edits& e = edits_[w];
    if (e.boxes.size() == drawn.size())
        for (size_t i = 0; i < drawn.size(); ++i) drawn[i].box = e.boxes[i];
    const PanelWindow& pw = panel_.file.windows.at(w);
    const Bitmap* background = w < panel_.backgrounds.size() && panel_.backgrounds[w] ? &*panel_.backgrounds[w] : nullptr;
    view_ = Compositor(std::move(drawn), Style{}, pw.width, pw.height, background);
    view_.set(std::vector<std::pair<uint32_t, double>>(values.begin(), values.end()));
    view_.image();
}

// The boxes of the window shown, into its edits.
void LivePanel::keep_edits() {
    Edits& e = edits_[window_];
    e.boxes.clear();
    for (const PlacedGauge& g : view_.gauges()) e.boxes.push_back(g.box);
}

// Every gauge line whose box differs from the file's, in every window.
std::vector<BoxMove> LivePanel::all_moves() const {
    std::vector<BoxMove> moves;
    for (const auto& [w, e] : edits_) {
        const std::vector<Placement> ps = w == window_ ? placements_ : window_placements(panel_.file, w, models_);
        for (size_t i = 0; i < ps.size(); ++i) {
            const Box b = w == window_ ? view_.gauges()[i].box : i < e.boxes.size() ? e.boxes[i] : ps[i].box;
            if (!(b == ps[i].box)) moves.push_back({ps[i].line, b});
        }
    }
    return moves;
}

std::string LivePanel::line_of(size_t i) const {
    const Box& b = view_.gauges()[i].box;
    if (!has_file())
        return view_.gauges()[i].label + " " + std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.width) + " " +
               std::to_string(b.height);
    return rewritten_line(panel_.file, placements_[i].line, b);
}

bool LivePanel::known_token(uint32_t t) const {
    for (const PlacedGauge& g : view_.gauges())
        if (g.model)
            for (const NeedleModel& n : g.model->needles)
                if (n.token == t) return true;
    return false;
}

std::string LivePanel::apply(const Action& a, uintptr_t source) {
    if (const auto* s = std::get_if<SetValues>(&a)) {
        for (const auto& [t, v] : s->values)
            if (!known_token(t)) return "set: no needle reads token " + std::to_string(t);
        for (const auto& [t, v] : s->values) pending_[t] = v, own_.erase(t);
    } else if (const auto* at = std::get_if<AtTime>(&a)) {
        if (!log_.rows) return "at: no flight log (start with --csv FILE)";
        for (const auto& [t, v] : log_.at(at->seconds)) pending_[t] = v;
        if (log_.own) own_ = log_.own(at->seconds);
    } else if (const auto* m = std::get_if<MoveGauges>(&a)) {
        return move(*m, source);
    } else if (std::holds_alternative<Undo>(a) || std::holds_alternative<Redo>(a)) {
        return undo_redo(std::holds_alternative<Undo>(a));
    } else if (const auto* w = std::get_if<ShowWindow>(&a)) {
        return show_window(w->name);
    } else if (std::holds_alternative<Shown>(a)) {
        return "";
    }
    draw_later();
    return "";
}

void LivePanel::draw_later() {
    if (!later_) {
        draw_pending();
    } else if (!draw_asked_) {
        draw_asked_ = true;
        later_([this] { draw_pending(); });
    }
}

void LivePanel::take_live(const std::vector<std::pair<uint32_t, double>>& values, std::map<uint32_t, std::string> own, double time) {
    for (const auto& [t, v] : values)
        if (known_token(t)) pending_[t] = v;
    own_ = std::move(own);
    live_time_pending_ = time;
    draw_later();
}

Reply LivePanel::record() {
    if (!record_) return reply(409, "no live stream to record: start with --live udp:PORT");
    return record_();
}

void LivePanel::draw_pending() {
    draw_asked_ = false;
    if (pending_.empty()) return;
    live_time_ = live_time_pending_;
    const std::vector<std::pair<uint32_t, double>> v(pending_.begin(), pending_.end());
    pending_.clear();
    // Token by token, so that the pages get the areas that changed rather
    // than the one rectangle around them all.
    std::vector<Rect> areas;
    for (const auto& tv : v) areas.push_back(view_.set({tv}));
    ++drawings_;
    for (size_t i = 0; i < areas.size(); ++i) changed({false, i + 1 == areas.size(), areas[i]});
}

Rect LivePanel::place(const std::vector<std::pair<size_t, Box>>& moves) {
    Rect r;
    for (const auto& [i, b] : moves) r = unite(r, view_.move(i, b));
    return r;
}

std::string LivePanel::move(const MoveGauges& m, uintptr_t source) {
    // A drag begun before another page switched the window (or reloaded the
    // file) names gauges by their places in what was shown then: the rest
    // of it is dropped, not applied to the gauges that stand there now.
    if (const auto it = stale_gestures_.find(source); m.gesture && it != stale_gestures_.end() && m.gesture <= it->second) return "";
    uint64_t& latest = latest_gestures_[source];
    latest = std::max<uint64_t>(latest, m.gesture);
    for (const auto& [i, b] : m.moves)
        if (i >= view_.gauges().size()) return "move: no gauge " + std::to_string(i);
    draw_pending();
    Edits& e = edits_[window_];
    Step s;
    s.source = source;
    s.gesture = m.gesture;
    for (const auto& [i, b] : m.moves) s.before.push_back({i, view_.gauges()[i].box}), s.after.push_back({i, b});
    // Moves of the same drag join the step it began, which keeps the boxes
    // from before the drag.
    if (!e.undo.empty() && e.gesture && e.undo.back().source == source && e.undo.back().gesture == m.gesture) {
        Step& last = e.undo.back();
        for (const auto& mv : s.before)
            if (std::none_of(last.before.begin(), last.before.end(), [&](const auto& x) { return x.first == mv.first; }))
                last.before.push_back(mv);
        for (const auto& mv : s.after) {
            auto it = std::find_if(last.after.begin(), last.after.end(), [&](const auto& x) { return x.first == mv.first; });
            if (it != last.after.end()) it->second = mv.second;
            else last.after.push_back(mv);
        }
    } else {
        e.undo.push_back(s);
    }
    e.gesture = m.gesture;
    e.redo.clear();
    const Rect r = place(s.after);
    keep_edits();
    changed({true, false, r});
    return "";
}

std::string LivePanel::undo_redo(bool undoing) {
    Edits& e = edits_[window_];
    auto& from = undoing ? e.undo : e.redo;
    auto& to = undoing ? e.redo : e.undo;
    if (from.empty()) return "";
    Step s = std::move(from.back());
    from.pop_back();
    draw_pending();
    const Rect r = place(undoing ? s.before : s.after);
    to.push_back(std::move(s));
    e.gesture = 0;
    keep_edits();
    changed({true, false, r});
    return "";
}

std::string LivePanel::show_window(const std::string& name) {
    if (!has_file()) return "window: no panel file (start with --panel FILE)";
    const std::optional<size_t> w = panel_.file.find_window(name);
    const std::vector<size_t> drawn = drawn_windows(panel_.file);
    if (!w || std::find(drawn.begin(), drawn.end(), *w) == drawn.end()) return "window: no window " + name.substr(0, 64) + " that places gauges";
    draw_pending();
    keep_edits();
    show(*w);
    stale_gestures_ = latest_gestures_;
    changed({true, true, Rect{0, 0, view_.width(), view_.height()}});
    return "";
}

std::string LivePanel::state_json() const {
    const PanelFile& f = panel_.file;
    json::Writer j;
    j.open('{').field("type", "state").field("width", view_.width()).field("height", view_.height());
    if (has_file())
        j.field("file", valid_utf8(panel_.path));
    else
        j.key("file").null();
    j.field("form", !has_file() ? "none" : f.form == PanelForm::host ? "host" : "simple");
    j.field("window", has_file() ? valid_utf8(f.windows.at(window_).name) : "");
    j.key("windows").open('[');
    if (has_file())
        for (size_t w : drawn_windows(f)) j.value(valid_utf8(f.windows[w].name));
    j.close(']');
    if (has_file() && !f.windows.at(window_).background.empty()) {
        const bool found = window_ < panel_.backgrounds.size() && panel_.backgrounds[window_];
        j.key("background").open('{').field("file", valid_utf8(f.windows[window_].background)).field("found", found).close('}');
    }
    j.field("revision", revision_);
    const auto e = edits_.find(window_);
    j.field("undo", e == edits_.end() ? size_t(0) : e->second.undo.size());
    j.field("redo", e == edits_.end() ? size_t(0) : e->second.redo.size());
    // What the panel model warns of where the gauges stand now: past the
    // window's edge, ours overlapping; each with the gauges it names.
    j.key("warnings").open('[');
    if (has_file()) {
        std::vector<Box> boxes;
        for (const GaugeLine& g : f.gauges) boxes.push_back(g.box);
        for (size_t i = 0; i < placements_.size(); ++i) boxes[placements_[i].line] = view_.gauges()[i].box;
        for (const PanelProblem& p : placement_warnings(f, window_, boxes)) {
            j.open('{').field("line", p.line).field("text", valid_utf8(p.text())).key("gauges").open('[');
            for (size_t i = 0; i < placements_.size(); ++i) {
                const int line = f.gauges[placements_[i].line].line;
                // A warning names its line, and an overlap the other line too.
                if (line == p.line || p.message.find(" of line " + std::to_string(line) + " by ") != std::string::npos) j.value(i);
            }
            j.close(']').close('}');
        }
    }
    j.close(']');
    j.key("gauges").open('[');
    const auto& gs = view_.gauges();
    std::map<uint32_t, std::pair<double, double>> bounds;
    std::map<uint32_t, std::pair<double, double>> sweep;
    std::map<uint32_t, int> decimals;
    std::map<uint32_t, std::vector<std::string>> readers;
    for (size_t i = 0; i < gs.size(); ++i) {
        const PlacedGauge& g = gs[i];
        const double k = g.scale;
        auto px = [&](double x) { return g.zero_x + x * k; };
        auto py = [&](double y) { return g.zero_y + y * k; };
        const Box& b = g.box;
        const Box& p = g.pixels;
        j.open('{').field("name", valid_utf8(g.model ? g.model->name : g.label)).field("ours", g.model != nullptr);
        j.key("box").open('[').value(b.x).value(b.y).value(b.width).value(b.height).close(']');
        j.field("moved", !(placements_[i].box == b));
        j.field("line", valid_utf8(line_of(i)));
        if (has_file()) j.field("line_number", f.gauges[placements_[i].line].line);
        if (!g.model) {
            j.field("scale", 1);
            for (const char* key : {"rect", "extent"})
                j.key(key).open('[').value(p.x).value(p.y).value(p.x + p.width).value(p.y + p.height).close(']');
            j.key("bars").open('[').close(']').key("needles").open('[').close(']').close('}');
            continue;
        }
        const GaugeModel& m = *g.model;
        j.field("scale", k);
        j.key("rect").open('[').value(px(m.rect.x0)).value(py(m.rect.y0)).value(px(m.rect.x1)).value(py(m.rect.y1)).close(']');
        j.key("extent").open('[').value(px(m.extent.x0)).value(py(m.extent.y0)).value(px(m.extent.x1)).value(py(m.extent.y1)).close(']');
        // The windows each needle's visible bar stays inside.
        j.key("bars").open('[');
        for (const auto& w : bar_windows(g)) j.open('[').value(w[0]).value(w[1]).value(w[2]).value(w[3]).close(']');
        j.close(']');
        j.key("needles").open('[');
        for (const NeedleModel& n : m.needles) {
            j.open('{').field("token", n.token).key("pivot").open('[').value(px(n.pivot_x)).value(py(n.pivot_y)).close(']');
            j.key("points").open('[');
            for (const CalibrationRow& row : n.rows) j.open('[').value(px(row.x)).value(py(row.y)).value(row.value).close(']');
            j.close(']').close('}');
            auto& bd = bounds.try_emplace(n.token, n.lower, n.upper).first->second;
            bd.first = std::min(bd.first, n.lower), bd.second = std::max(bd.second, n.upper);
            // A sweep runs by rising value, whichever way the table is stored.
            for (const CalibrationRow& row : n.rows) {
                auto [it, fresh] = sweep.try_emplace(n.token, row.value, row.value);
                if (!fresh) it->second.first = std::min(it->second.first, row.value), it->second.second = std::max(it->second.second, row.value);
            }
            auto [dt, fresh] = decimals.try_emplace(n.token, decimals_for(n));
            if (!fresh) dt->second = std::max(dt->second, decimals_for(n));
            auto& rd = readers[n.token];
            if (std::find(rd.begin(), rd.end(), m.name) == rd.end()) rd.push_back(m.name);
        }
        j.close(']').close('}');
    }
    j.close(']');
    if (log_.rows) {
        j.key("log").open('{').field("name", valid_utf8(log_.name)).field("rows", log_.rows).field("timed", log_.timed);
        j.field("first", log_.first).field("last", log_.last).key("tokens").open('[');
        for (const auto t : log_.tokens) j.value(t);
        j.close(']').close('}');
    }
    if (live_) {
        const LiveStatus st = live_();
        j.key("live").open('{').field("source", st.source).close('}');
    }
    j.key("tokens").open('[');
    for (const auto& [t, bd] : bounds) {
        j.open('{').field("token", t).field("lower", bd.first).field("upper", bd.second).field("decimals", decimals.at(t));
        if (sweep.count(t)) j.key("sweep").open('[').value(sweep.at(t).first).value(sweep.at(t).second).close(']');
        j.key("gauges").open('[');
        for (const std::string& name : readers.at(t)) j.value(valid_utf8(name));
        j.close(']').close('}');
    }
    j.close(']').close('}');
    return j.str();
}

// Each token's value, and each needle's callback result and direction.
std::string LivePanel::values_json() const {
    json::Writer j;
    j.open('{').field("type", "values").key("values").open('{');
    for (const auto& [t, v] : view_.values()) j.key(std::to_string(t)).raw(json_value(v));
    j.close('}').key("own").open('{');
    for (const auto& [t, text] : own_) j.key(std::to_string(t)).value(valid_utf8(text));
    j.close('}');
    if (live_) {
        const LiveStatus st = live_();
        j.key("live").open('{').field("read", st.read).field("bad", st.bad).field("refused", st.refused);
        j.field("rate", std::round(st.rate * 10) / 10).field("age", st.age < 0 ? -1.0 : std::round(st.age * 1000) / 1000);
        // The stream's own time of the moment drawn, where it sends one.
        if (std::isfinite(live_time_)) j.field("time", live_time_);
        j.field("recording", st.recording);
        if (st.recording) j.field("file", valid_utf8(st.record_path)).field("rows", st.record_rows);
        j.close('}');
    }
    j.key("needles").open('[');
    const auto& gs = view_.gauges();
    for (size_t i = 0; i < gs.size(); ++i) {
        j.open('[');
        if (const GaugeModel* m = gs[i].model)
            for (size_t k = 0; k < m->needles.size(); ++k) {
                const NeedleModel& n = m->needles[k];
                const auto it = view_.values().find(n.token);
                const double v = it == view_.values().end() ? 0.0 : it->second;
                j.open('{').field("token", n.token).field("result", n.callback(v));
                j.field("direction", k < gs[i].directions.size() ? gs[i].directions[k] : NAN);
                j.field("reading", valid_utf8(face_reading(n, v))).field("label", valid_utf8(n.label)).field("scale", valid_utf8(n.scale));
                j.close('}');
            }
        j.close(']');
    }
    j.close(']').close('}');
    return j.str();
}

// Saving writes the moved lines into the file (see host/sys/atomic_file.h): the
// previous version is kept as FILE.bak, and a file changed on disk since it
// was loaded is never overwritten.
Reply LivePanel::save() {
    if (!has_file()) return reply(409, "no panel file to save to: start with --panel FILE");
    const std::string& path = panel_.path;
    keep_edits();
    const std::string text = rewrite_panel(panel_.file, all_moves());
    const std::string backup = path + ".bak";
    const SaveResult r = save_checked(path, loaded_, text, backup);
    switch (r.status) {
    case SaveResult::unreadable:
    case SaveResult::read_only: return reply(409, r.detail);
    case SaveResult::write_failed: return reply(500, r.detail + "; " + path + " not overwritten");
    case SaveResult::changed_on_disk:
        return reply(409, path + " changed on disk since it was loaded; not overwritten. Reload takes in its new text and keeps your moves; then save again.");
    case SaveResult::unchanged: return reply(200, "nothing moved; " + path + " left as it is");
    case SaveResult::replaced_meanwhile:
        return reply(409, path + " was replaced by another program while saving; your moves are not in it. "
                             "Reload takes in its new text and keeps your moves; then save again.");
    case SaveResult::saved: break;
    }
    // The saved file is the one now loaded: its lines and their spans anew,
    // the same lines in the same places, so the moves stay undoable.
    LoadedPanel again;
    if (!load_(again).empty() || again.file.bytes != text) return reply(500, "saved " + path + " but cannot read it back");
    again.path = path;
    panel_ = std::move(again);
    loaded_ = text;
    placements_ = window_placements(panel_.file, window_, models_);
    changed({true, false, {}});
    return reply(200, "saved " + path + " (the previous version is in " + backup + ")");
}

// The file as it is on disk now, with the moves made here since it was
// loaded kept: a gauge is known by its window, its label and which of that
// label's lines in the window it is (the second RPM stays the second RPM).
Reply LivePanel::reload() {
    if (!has_file()) return reply(409, "no panel file to reload: start with --panel FILE");
    const std::string path = panel_.path;
    LoadedPanel again;
    if (std::string err = load_(again); !err.empty()) {
        std::replace(err.begin(), err.end(), '\n', ';');
        return reply(409, err + "; nothing reloaded");
    }
    again.path = path;
    keep_edits();
    using Key = std::tuple<std::string, std::string, int>;
    using common::lower;
    std::map<Key, Box> moves;
    for (const auto& [w, e] : edits_) {
        const std::vector<Placement> ps = window_placements(panel_.file, w, models_);
        std::map<std::string, int> seen;
        for (size_t i = 0; i < ps.size(); ++i) {
            const int k = seen[ps[i].label]++;
            if (i < e.boxes.size() && !(e.boxes[i] == ps[i].box)) moves[{lower(panel_.file.windows[w].name), ps[i].label, k}] = e.boxes[i];
        }
    }
    const std::string shown = lower(panel_.file.windows.at(window_).name);
    draw_pending();
    panel_ = std::move(again);
    loaded_ = panel_.file.bytes;
    // The gauges may have changed places in the file: the history starts anew.
    edits_.clear();
    int kept = 0;
    for (size_t w : drawn_windows(panel_.file)) {
        const std::vector<Placement> ps = window_placements(panel_.file, w, models_);
        std::map<std::string, int> seen;
        Edits& e = edits_[w];
        for (size_t i = 0; i < ps.size(); ++i) {
            e.boxes.push_back(ps[i].box);
            const auto it = moves.find({lower(panel_.file.windows[w].name), ps[i].label, seen[ps[i].label]++});
            if (it != moves.end()) e.boxes.back() = it->second, ++kept, moves.erase(it);
        }
    }
    size_t w = 0;
    const std::vector<size_t> drawn = drawn_windows(panel_.file);
    if (const auto found = panel_.file.find_window(shown); found && std::find(drawn.begin(), drawn.end(), *found) != drawn.end()) w = *found;
    else if (!drawn.empty()) w = drawn.front();
    show(w);
    stale_gestures_ = latest_gestures_;
    changed({true, true, Rect{0, 0, view_.width(), view_.height()}});
    std::string m = "reloaded " + path + "; ";
    m += kept ? "kept your moves of " + std::to_string(kept) + " gauge" + (kept == 1 ? "" : "s") : std::string("nothing was moved here");
    if (!moves.empty()) {
        m += "; no longer in the file, so dropped: the moves of";
        for (const auto& [key, box] : moves) m += " " + std::get<1>(key);
    }
    return reply(200, m);
}

}  // namespace preview::serve
