#include "host/serve/live_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <set>
#include <tuple>
#include <variant>

#include <windows.h>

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
    j.open('{').field("ok", r.status == 200).field("message", valid_utf8(r.message)).field("revision", r.revision).key("windows").open('[');
    for (const std::string& w : r.windows) j.value(valid_utf8(w));
    j.close(']').close('}');
    return j.str();
}

namespace {

// The request word of an action, for the page to know what was refused.
const char* word_of(const Action& a) {
    static const char* const words[] = {"set", "at", "move", "add", "delete", "edit", "text", "newwindow", "title", "size", "background", "undo", "redo", "window"};
    static_assert(std::size(words) == std::variant_size_v<Action>);
    return words[a.index()];
}

void problem_json(json::Writer& j, const PanelProblem& p) {
    j.open('{').field("line", p.line).field("field", valid_utf8(p.field)).field("warning", p.warning).field("text", valid_utf8(p.text())).close('}');
}

template <class... F>
struct overloaded : F... {
    using F::operator()...;
};

using common::lower;

// A gauge line as known across two texts of the file: its window, its
// label and which of that label's lines in the window it is (the second
// RPM stays the second RPM however the lines around it change).
using GaugeKey = std::tuple<std::string, std::string, int>;

std::map<GaugeKey, size_t> keyed_lines(const PanelFile& f) {
    std::map<GaugeKey, size_t> out;
    for (const PanelWindow& w : f.windows) {
        if (w.repeats) continue;
        std::map<std::string, int> seen;
        for (size_t i : w.gauges)
            if (f.gauges[i].placed) out[{lower(w.name), f.gauges[i].label(), seen[f.gauges[i].label()]++}] = i;
    }
    return out;
}

// The bitmaps in the folder of the panel file, by name.
std::vector<std::string> bitmaps_beside(const std::string& path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    const size_t slash = path.find_last_of("\\/");
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(native_path(join_path(dir, "*.bmp")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(narrow(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

std::string base64(std::string_view b) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < b.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(b[i])) << 16 | (i + 1 < b.size() ? uint32_t(uint8_t(b[i + 1])) << 8 : 0) |
                           (i + 2 < b.size() ? uint32_t(uint8_t(b[i + 2])) : 0);
        out += digits[n >> 18 & 63], out += digits[n >> 12 & 63];
        out += i + 1 < b.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < b.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A plain layout of `gauges` where they stand, for a panel without a file.
std::string plain_text(const std::vector<Placement>& gauges) {
    std::string t;
    for (const Placement& p : gauges)
        t += p.label + " " + std::to_string(p.box.x) + " " + std::to_string(p.box.y) + " " + std::to_string(p.box.width) + " " +
             std::to_string(p.box.height) + "\n";
    return t;
}

// Errors of `after` that `before` does not have (by field and words, for
// the lines around them may have moved), and every error on line `line`.
std::vector<PanelProblem> new_errors(const PanelFile& before, const PanelFile& after, int line) {
    std::multiset<std::pair<std::string, std::string>> had;
    for (const PanelProblem& p : before.problems)
        if (!p.warning) had.insert({p.field, p.message});
    std::vector<PanelProblem> out;
    for (const PanelProblem& p : after.problems) {
        if (p.warning) continue;
        const auto it = had.find({p.field, p.message});
        if (it != had.end() && !(line && p.line == line)) {
            had.erase(it);
            continue;
        }
        out.push_back(p);
    }
    return out;
}

Answer refusal(std::string why) {
    Answer a;
    a.refused = std::move(why);
    return a;
}

}  // namespace

std::string refused_json(uint32_t seq, const Action& a, const Answer& answer) {
    json::Writer j;
    j.open('{').field("type", "refused").field("seq", seq).field("request", word_of(a)).field("message", valid_utf8(answer.refused));
    j.key("problems").open('[');
    for (const PanelProblem& p : answer.problems) problem_json(j, p);
    j.close(']').close('}');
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

LivePanel::LivePanel(Models models, std::string module, std::vector<Placement> gauges) : models_(std::move(models)), view_({}, Style{}) {
    // The gauges as a plain layout of no file: moved and undone as any text is.
    set_.module = std::move(module);
    for (const Placement& p : gauges)
        if (p.model) set_.names.push_back(p.label);
    set_.size = [this](const std::string& n) {
        const GaugeModel* m = models_(n);
        return m ? Box{0, 0, m->rect.width(), m->rect.height()} : Box{0, 0, 1, 1};
    };
    panel_from_text("", plain_text(gauges), set_, panel_);
    loaded(panel_.file.bytes);
    show(0);
}

LivePanel::LivePanel(Models models, GaugeSet set, LoadedPanel panel, std::optional<std::string> on_disk, size_t window, Load load)
    : models_(std::move(models)), set_(std::move(set)), panel_(std::move(panel)), load_(std::move(load)), view_({}, Style{}) {
    loaded(std::move(on_disk));
    bitmaps_ = bitmaps_beside(panel_.path);
    show(window);
}

void LivePanel::loaded(std::optional<std::string> on_disk) {
    loaded_ = std::move(on_disk);
    loaded_file_ = read_panel(loaded_.value_or(""));
    check_panel(loaded_file_, set_);
}

// Builds the picture of window `w` as the text places its gauges.
void LivePanel::show(size_t w) {
    const Values values = view_.values();
    const PanelFile& f = panel_.file;
    window_ = w < f.windows.size() ? w : 0;
    placements_ = f.windows.empty() ? std::vector<Placement>{} : window_placements(f, window_, models_);
    std::optional<int> width, height;
    const Bitmap* background = nullptr;
    if (window_ < f.windows.size()) {
        width = f.windows[window_].width, height = f.windows[window_].height;
        if (window_ < panel_.backgrounds.size() && panel_.backgrounds[window_]) background = &*panel_.backgrounds[window_];
    }
    view_ = Compositor(placements_, Style{}, width, height, background);
    view_.set(std::vector<std::pair<uint32_t, double>>(values.begin(), values.end()));
    view_.image();
}

// The window of that name if the text has it, else the first.
void LivePanel::show_named(const std::string& name) {
    const PanelFile& f = panel_.file;
    std::optional<size_t> w = f.form == PanelForm::host ? f.find_window(name) : std::optional<size_t>(0);
    if (!w)
        for (size_t i = 0; i < f.windows.size() && !w; ++i)
            if (!f.windows[i].repeats) w = i;
    show(w.value_or(0));
}

std::string LivePanel::window_name() const { return window_ < panel_.file.windows.size() ? panel_.file.windows[window_].name : ""; }

std::string LivePanel::line_of(size_t i) const {
    const PanelFile& f = panel_.file;
    return f.text(f.gauges.at(placements_[i].line).span);
}

bool LivePanel::known_token(uint32_t t) const {
    for (const PlacedGauge& g : view_.gauges())
        if (g.model)
            for (const NeedleModel& n : g.model->needles)
                if (n.token == t) return true;
    return false;
}

Answer LivePanel::apply(const Action& a, uintptr_t source) {
    return std::visit(overloaded{
                          [&](const SetValues& s) {
                              for (const auto& [t, v] : s.values)
                                  if (!known_token(t)) return Answer{"set: no needle reads token " + std::to_string(t), "", {}};
                              for (const auto& [t, v] : s.values) own_.erase(t);
                              return take_values(s.values);
                          },
                          [&](const AtTime& at) {
                              if (!log_.rows) return Answer{"at: no flight log (start with --csv FILE)", "", {}};
                              if (log_.own) own_ = log_.own(at.seconds);
                              return take_values(log_.at(at.seconds));
                          },
                          [&](const MoveGauges& m) { return move(m, source); },
                          [&](const AddGauges& x) { return add(x, source); },
                          [&](const DeleteGauges& d) { return remove(d, source); },
                          [&](const EditGauge& e) { return edit(e, source); },
                          [&](const ReplaceLine& r) { return replace(r, source); },
                          [&](const NewWindow& n) { return new_window(n, source); },
                          [&](const SetTitle& t) { return set_title(t, source); },
                          [&](const SetSize& z) { return window_key("size_mm", z.width + "," + z.height, source); },
                          [&](const SetBackground& b) { return window_key("file", b.file, source); },
                          [&](const Undo&) { return undo_redo(true); },
                          [&](const Redo&) { return undo_redo(false); },
                          [&](const ShowWindow& w) { return show_window(w.name); },
                      },
                      a);
}

Answer LivePanel::take_values(const std::vector<std::pair<uint32_t, double>>& values) {
    for (const auto& [t, v] : values) pending_[t] = v;
    if (!later_) {
        draw_pending();
    } else if (!draw_asked_) {
        draw_asked_ = true;
        later_([this] { draw_pending(); });
    }
    return {};
}

void LivePanel::take_live(const std::vector<std::pair<uint32_t, double>>& values, std::map<uint32_t, std::string> own, double time) {
    std::vector<std::pair<uint32_t, double>> drawn;
    for (const auto& tv : values)
        if (known_token(tv.first)) drawn.push_back(tv);
    own_ = std::move(own);
    live_time_pending_ = time;
    take_values(drawn);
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

void LivePanel::adopt(std::string bytes) {
    LoadedPanel next;
    panel_from_text(panel_.path, std::move(bytes), set_, next, &panel_);
    panel_ = std::move(next);
}

// The text edited becomes `bytes`, as one step to undo: one of its own, or
// the one that `source`'s `gesture` began (a drag, a run of typing).
void LivePanel::commit(std::string bytes, uintptr_t source, uint64_t gesture) {
    const std::string shown = window_name();
    std::string before = panel_.file.bytes;
    adopt(std::move(bytes));
    if (gesture && joined_ == gesture && !undo_.empty() && undo_.back().source == source && undo_.back().gesture == gesture) {
        undo_.back().after = panel_.file.bytes;
    } else {
        undo_.push_back({std::move(before), panel_.file.bytes, shown, shown, source, gesture});
    }
    joined_ = gesture;
    // A new step: what was undone before it is not redone over it.
    redo_.clear();
    // The history holds whole texts: past history_limit bytes its oldest
    // steps go, so a long session on a large file cannot run out of memory.
    size_t held = 0;
    for (const Step& st : undo_) held += st.before.size() + st.after.size();
    while (held > history_limit && undo_.size() > 1) {
        held -= undo_.front().before.size() + undo_.front().after.size();
        undo_.erase(undo_.begin());
    }
}

Answer LivePanel::move(const MoveGauges& m, uintptr_t source) {
    // A drag begun before another page switched the window (or reloaded the
    // file) names gauges by their places in what was shown then: the rest
    // of it is dropped, not applied to the gauges that stand there now.
    if (const auto it = stale_gestures_.find(source); m.gesture && it != stale_gestures_.end() && m.gesture <= it->second) return {};
    uint64_t& latest = latest_gestures_[source];
    latest = std::max<uint64_t>(latest, m.gesture);
    // A gauge another page has just removed: told, not applied.
    for (const auto& [i, b] : m.moves)
        if (i >= view_.gauges().size()) return refusal("move: no gauge " + std::to_string(i) + " in " + (window_name().empty() ? "the panel" : window_name()));
    draw_pending();
    std::vector<BoxMove> moves;
    for (const auto& [i, b] : m.moves) moves.push_back({placements_[i].line, b});
    std::string bytes = rewrite_panel(panel_.file, moves);
    if (bytes == panel_.file.bytes) return {};
    commit(std::move(bytes), source, m.gesture);
    // The same lines in the same places: the gauges are moved in the picture
    // as it stands rather than drawn anew.
    std::vector<Placement> now = panel_.file.windows.empty() ? std::vector<Placement>{} : window_placements(panel_.file, window_, models_);
    if (now.size() != placements_.size()) {
        show(window_);
        relayout();
        return {};
    }
    placements_ = std::move(now);
    Rect r;
    for (const auto& [i, b] : m.moves) r = unite(r, view_.move(i, placements_[i].box));
    changed({true, false, r});
    return {};
}

Answer LivePanel::checked(const PanelEdit& e, int line, uintptr_t source, uint64_t gesture) {
    if (!e.error.empty()) return refusal(e.error);
    PanelFile after = read_panel(e.bytes);
    check_panel(after, set_);
    if (std::vector<PanelProblem> wrong = new_errors(panel_.file, after, line); !wrong.empty()) {
        Answer a;
        for (const PanelProblem& p : wrong) a.refused += (a.refused.empty() ? "" : "; ") + p.text();
        for (const PanelProblem& p : after.problems)
            if (line ? p.line == line : !p.warning) a.problems.push_back(p);
        return a;
    }
    draw_pending();
    const std::string shown = window_name();
    commit(e.bytes, source, gesture);
    show_named(shown);
    stale_gestures_ = latest_gestures_;
    relayout();
    return {};
}

Answer LivePanel::add(const AddGauges& a, uintptr_t source) {
    if (panel_.file.windows.empty()) return refusal("add: the panel has no window; add one with New window");
    std::vector<NewGauge> lines;
    for (const auto& [name, box] : a.gauges) {
        const size_t bang = name.find('!');
        const std::string module = bang == std::string::npos ? set_.module : name.substr(0, bang);
        const std::string gauge = bang == std::string::npos ? name : name.substr(bang + 1);
        if (gauge.empty() || module.empty() || gauge.find('!') != std::string::npos) return refusal("add: " + name + ": expected GAUGE or MODULE!GAUGE");
        if (lower(module) == lower(set_.module) && std::find(set_.names.begin(), set_.names.end(), gauge) == set_.names.end()) {
            const std::string meant = common::did_you_mean(gauge, set_.names);
            std::string all;
            for (const std::string& n : set_.names) all += (all.empty() ? "" : ", ") + n;
            return refusal("add: no gauge \"" + gauge + "\" in " + set_.module + (meant.empty() ? "" : "; did you mean \"" + meant + "\"?") +
                           " (it has: " + all + ")");
        }
        // A plain layout names the module's own gauges alone.
        lines.push_back({module.empty() || (panel_.file.form == PanelForm::plain && bang == std::string::npos) ? gauge : module + "!" + gauge, box});
    }
    return checked(add_gauges(panel_.file, window_, lines), 0, source, a.gesture);
}

Answer LivePanel::remove(const DeleteGauges& d, uintptr_t source) {
    std::vector<size_t> lines;
    for (size_t i : d.gauges) {
        if (i >= placements_.size()) return refusal("delete: no gauge " + std::to_string(i) + " in " + (window_name().empty() ? "the panel" : window_name()));
        lines.push_back(placements_[i].line);
    }
    return checked(delete_gauges(panel_.file, lines), 0, source, 0);
}

Answer LivePanel::edit(const EditGauge& e, uintptr_t source) {
    if (e.gauge >= placements_.size()) return refusal("edit: no gauge " + std::to_string(e.gauge) + " in " + (window_name().empty() ? "the panel" : window_name()));
    const size_t line = placements_[e.gauge].line;
    return checked(set_gauge_fields(panel_.file, line, e.fields), panel_.file.gauges[line].line, source, e.gesture);
}

Answer LivePanel::replace(const ReplaceLine& r, uintptr_t source) {
    return checked(replace_line(panel_.file, r.line, r.text), r.text.empty() ? 0 : r.line, source, r.gesture);
}

Answer LivePanel::new_window(const NewWindow& n, uintptr_t source) {
    if (!has_file()) return refusal("newwindow: no panel file (start with --panel FILE)");
    std::string name;
    const PanelEdit e = add_window(panel_.file, n.width, n.height, n.title, &name);
    if (!e.error.empty()) return refusal("newwindow: " + e.error);
    draw_pending();
    commit(e.bytes, source, 0);
    undo_.back().shown_after = name;
    show_named(name);
    stale_gestures_ = latest_gestures_;
    relayout();
    return {};
}

Answer LivePanel::set_title(const SetTitle& t, uintptr_t source) {
    if (!has_file() || panel_.file.form != PanelForm::host || panel_.file.windows.empty())
        return refusal("title: only a window of the host's panel configuration has a title");
    return checked(set_window_title(panel_.file, window_name(), t.title), 0, source, 0);
}

Answer LivePanel::window_key(const char* key, const std::string& value, uintptr_t source) {
    if (!has_file() || panel_.file.windows.empty()) return refusal(std::string(key) + ": no window of a panel file is shown");
    if (std::string(key) == "file" && !value.empty() && std::find(bitmaps_.begin(), bitmaps_.end(), value) == bitmaps_.end())
        return refusal("background: " + value + " is not a bitmap beside " + panel_.path);
    return checked(set_window_key(panel_.file, window_, key, value), 0, source, 0);
}

Answer LivePanel::undo_redo(bool undoing) {
    auto& from = undoing ? undo_ : redo_;
    auto& to = undoing ? redo_ : undo_;
    if (from.empty()) return {};
    Step s = std::move(from.back());
    from.pop_back();
    draw_pending();
    adopt(undoing ? s.before : s.after);
    // Undone where it was made, so the user sees what changed.
    show_named(undoing ? s.window : s.shown_after);
    to.push_back(std::move(s));
    joined_ = 0;
    relayout();
    return {};
}

Answer LivePanel::show_window(const std::string& name) {
    if (!has_file()) return {"window: no panel file (start with --panel FILE)", "", {}};
    const std::optional<size_t> w = find_window_or_title(panel_.file, name);
    if (!w) return refusal("window: no window " + common::clip(name, 64) + " in " + panel_.path + "; it has: " + panel_.file.window_names());
    draw_pending();
    show(*w);
    stale_gestures_ = latest_gestures_;
    relayout();
    return {};
}

std::string LivePanel::state_json() const {
    json::Writer j;
    j.open('{').field("type", "state");
    windows_json(j);
    problems_json(j);
    gauges_json(j);
    j.close('}');
    return j.str();
}

// The file, its windows and their titles; the one shown with its size and
// background; the bitmaps beside the file; the history.
void LivePanel::windows_json(json::Writer& j) const {
    const PanelFile& f = panel_.file;
    j.field("width", view_.width()).field("height", view_.height());
    if (has_file())
        j.field("file", valid_utf8(panel_.path));
    else
        j.key("file").null();
    j.field("form", !has_file() ? "none" : f.form == PanelForm::host ? "host" : "simple");
    j.field("window", has_file() ? valid_utf8(window_name()) : "");
    j.field("exists", loaded_.has_value()).field("module", valid_utf8(set_.module));
    // Every window, with its title; the one shown with its size and background.
    j.key("windows").open('[');
    if (has_file())
        for (const PanelWindow& w : f.windows)
            if (!w.repeats) j.value(valid_utf8(w.name));
    j.close(']').key("titles").open('[');
    const std::vector<std::string> titles = has_file() ? window_titles(f) : std::vector<std::string>{};
    for (size_t w = 0; w < titles.size(); ++w)
        if (!f.windows[w].repeats) j.value(valid_utf8(titles[w]));
    j.close(']');
    const PanelWindow* shown = has_file() && window_ < f.windows.size() ? &f.windows[window_] : nullptr;
    j.field("title", shown ? valid_utf8(titles[window_]) : "");
    if (shown && shown->width)
        j.key("size_mm").open('[').value(*shown->width).value(*shown->height).close(']');
    else
        j.key("size_mm").null();
    if (shown && !shown->background.empty()) {
        const bool found = window_ < panel_.backgrounds.size() && panel_.backgrounds[window_];
        j.key("background").open('{').field("file", valid_utf8(shown->background)).field("found", found).close('}');
    }
    j.key("bitmaps").open('[');
    for (const std::string& b : bitmaps_) j.value(valid_utf8(b));
    j.close(']');
    j.field("revision", revision_);
    j.field("undo", undo_.size());
    j.field("redo", redo_.size());
}

// Every error and warning of the text; the lines that do not read; the
// warnings of where the gauges stand in the window shown.
void LivePanel::problems_json(json::Writer& j) const {
    const PanelFile& f = panel_.file;
    const PanelWindow* shown = has_file() && window_ < f.windows.size() ? &f.windows[window_] : nullptr;
    // Every error and warning of the text as it stands, and the lines that
    // do not read, as they stand, for mending in the page.
    j.key("problems").open('[');
    if (has_file())
        for (const PanelProblem& p : f.problems) problem_json(j, p);
    j.close(']').key("broken").open('[');
    if (has_file()) {
        const std::vector<FileLine> lines = file_lines(f.bytes);
        int last = 0;
        for (const PanelProblem& p : f.problems)
            if (!p.warning && p.line > 0 && p.line != last && size_t(p.line) <= lines.size()) {
                last = p.line;
                j.open('{').field("line", p.line).field("text", valid_utf8(f.text(lines[size_t(p.line) - 1].text))).close('}');
            }
    }
    j.close(']');
    // What the panel model warns of where the gauges stand now: past the
    // window's edge, ours overlapping; each with the gauges it names.
    j.key("warnings").open('[');
    if (has_file() && shown) {
        std::vector<Box> boxes;
        for (const GaugeLine& g : f.gauges) boxes.push_back(g.box);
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
}

// The gauges of the window shown, and the tokens they read with their
// bounds, sweeps and readers; the flight log.
void LivePanel::gauges_json(json::Writer& j) const {
    const PanelFile& f = panel_.file;
    // Which lines stand where the file as loaded has them: by window, label
    // and which of that label's lines it is.
    std::map<size_t, const Box*> was;  // line -> its box as loaded; none for a line added here
    {
        const std::map<GaugeKey, size_t> now = keyed_lines(f), then = keyed_lines(loaded_file_);
        for (const auto& [key, line] : now)
            if (const auto it = then.find(key); it != then.end()) was[line] = &loaded_file_.gauges[it->second].box;
    }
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
        const auto then = was.find(placements_[i].line);
        j.field("moved", then != was.end() && !(*then->second == b)).field("added", then == was.end());
        j.field("line", valid_utf8(line_of(i)));
        if (has_file()) j.field("line_number", f.gauges[placements_[i].line].line).field("key", valid_utf8(f.gauges[placements_[i].line].key));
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
    j.close(']');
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

OpenedPanel open_panel_file(const std::string& path, const std::string& window, const LivePanel::Models& models, const GaugeSet& set,
                            const LivePanel::Load& load) {
    OpenedPanel out;
    LoadedPanel loaded;
    std::optional<std::string> on_disk;
    if (path_kind(path) == PathKind::missing) {
        panel_from_text(path, add_window(read_panel(""), new_window_width, new_window_height, new_window_title).bytes, set, loaded);
        out.notes.push_back(path + " does not exist yet: a new panel of one window; Save creates it");
    } else {
        if (std::string err = load(loaded); !err.empty()) {
            out.error = std::move(err);
            return out;
        }
        on_disk = loaded.file.bytes;
        // Not a text at all (UTF-16, a module): nothing of it can be edited.
        if (loaded.file.bytes.empty() && file_size(path).value_or(0) > 0) {
            for (const PanelProblem& p : loaded.file.problems) out.error += (out.error.empty() ? "" : "\n") + problem_line(path, p);
            return out;
        }
        for (const PanelProblem& p : loaded.file.problems) out.warnings.push_back(problem_line(path, p));
        if (loaded.file.has_errors()) out.warnings.push_back("the page lists these and mends the lines");
        const PanelFile& f = loaded.file;
        if (f.gauges.empty() && (f.form == PanelForm::plain || f.windows.empty())) {
            std::string with = add_window(f, new_window_width, new_window_height, new_window_title).bytes;
            panel_from_text(path, std::move(with), set, loaded);
            out.notes.push_back(path + " places no gauge: a window is added to it, saved when you save");
        }
    }
    const PanelFile& f = loaded.file;
    std::optional<size_t> shown;
    if (!window.empty()) {
        if (f.form == PanelForm::plain) out.error = "--window names a window of the host's panel configuration; " + path + " is a plain layout";
        else if (!(shown = find_window_or_title(f, window))) out.error = "--window " + window + ": " + path + " has no such window; it has: " + f.window_names();
        if (!out.error.empty()) return out;
    }
    if (!shown) shown = first_window_of_ours(f);
    for (size_t w = 0; w < f.windows.size() && !shown; ++w)
        if (!f.windows[w].repeats) shown = w;
    out.panel.emplace(models, set, std::move(loaded), std::move(on_disk), shown.value_or(0), load);
    return out;
}

const std::string& LivePanel::palette_json() {
    if (!palette_.empty()) return palette_;
    json::Writer j;
    j.open('{').field("type", "palette").field("module", valid_utf8(set_.module)).key("gauges").open('[');
    for (const std::string& name : set_.names) {
        const GaugeModel* m = models_(name);
        if (!m) continue;
        const int w = m->rect.width(), h = m->rect.height();
        // At most 64 pixels a side, drawn as the panel draws the gauge.
        const double k = std::min(1.0, 64.0 / std::max(w, h));
        const Box small{0, 0, std::max(1, int(std::lround(w * k))), std::max(1, int(std::lround(h * k)))};
        Compositor c({Placement{m, name, small, 0}}, Style{}, small.width, small.height);
        j.open('{').field("name", valid_utf8(name)).field("width", w).field("height", h);
        j.field("picture", "data:image/png;base64," + base64(encode_png(c.image()))).close('}');
    }
    j.close(']').close('}');
    palette_ = j.str();
    return palette_;
}

// Saving writes the text as edited into the file (see host/sys/atomic_file.h):
// the previous version is kept as FILE.bak, and a file changed on disk since
// it was loaded is never overwritten. A file that did not exist is created.
Reply LivePanel::save() {
    if (!has_file()) return reply(409, "no panel file to save to: start with --panel FILE");
    const std::string& path = panel_.path;
    const PanelFile& f = panel_.file;
    const std::string text = f.bytes;
    // The windows whose text the save changes, each with its title.
    std::vector<std::string> windows;
    std::string named;
    for (size_t w = 0; w < f.windows.size(); ++w) {
        if (f.windows[w].repeats) continue;
        const std::optional<size_t> then = loaded_ ? loaded_file_.find_window(f.windows[w].name) : std::nullopt;
        if (then && window_text(loaded_file_, *then) == window_text(f, w)) continue;
        windows.push_back(f.windows[w].name);
        const std::string title = window_title(f, w);
        named += (named.empty() ? "" : ", ") + (f.windows[w].name.empty() ? std::string("its gauges") : f.windows[w].name) +
                 (title.empty() ? "" : " \"" + title + "\"");
    }
    const std::string backup = path + ".bak";
    if (!loaded_) {
        // Created only if still missing: a file another program makes at
        // any instant before is left as it is.
        uint32_t error = 0;
        if (!create_whole_file(native_path(path), text, error)) {
            if (error == ERROR_ALREADY_EXISTS)
                return reply(409, path + " was made by another program since the editor opened; not overwritten. Reload takes in its text; then save again.");
            return reply(500, "cannot create " + path + ": " + file_error_words(error));
        }
    } else {
        const SaveResult r = save_checked(path, *loaded_, text, backup);
        switch (r.status) {
        case SaveResult::unreadable:
        case SaveResult::read_only: return reply(409, r.detail);
        case SaveResult::write_failed: return reply(500, r.detail + "; " + path + " not overwritten");
        case SaveResult::changed_on_disk:
            return reply(409, path + " changed on disk since it was loaded; not overwritten. Reload takes in its new text and keeps your changes; then save again.");
        case SaveResult::unchanged: return reply(200, "nothing changed; " + path + " left as it is");
        case SaveResult::replaced_meanwhile:
            return reply(409, path + " was replaced by another program while saving; your changes are not in it. "
                                 "Reload takes in its new text and keeps your changes; then save again.");
        case SaveResult::saved: break;
        }
    }
    // The saved file is the one now loaded; the history stays, so a save
    // can be undone like any other step.
    LoadedPanel again;
    if (!load_(again).empty() || again.file.bytes != text) return reply(500, "saved " + path + " but cannot read it back");
    const bool created = !loaded_;
    loaded(text);
    bitmaps_ = bitmaps_beside(path);
    changed({true, false, {}});
    Reply r = reply(200, std::string(created ? "created " : "saved ") + path + (named.empty() ? "" : ": " + named) +
                             (created ? "" : " (the previous version is in " + backup + ")"));
    r.windows = std::move(windows);
    return r;
}

namespace {

PanelFile reread(std::string bytes, const GaugeSet& set) {
    PanelFile f = read_panel(std::move(bytes));
    check_panel(f, set);
    return f;
}

// What Reload carries over from the text edited here (`mine`, made from
// the file as loaded, `then`) onto the file as it is on disk now (`text`).
struct Carried {
    PanelFile text;
    int moved = 0, removed = 0, added = 0, windows = 0;
    std::vector<std::string> dropped, windows_dropped;
    std::map<std::string, std::string> renamed;  // a window made here (lower case) -> its section in `text`

    std::string words() const {
        auto gauges = [](int n) { return std::to_string(n) + " gauge" + (n == 1 ? "" : "s"); };
        std::string m = moved ? "kept your moves of " + gauges(moved) : std::string(added || removed ? "kept " : "nothing was moved here");
        if (added) m += std::string(moved ? ", " : "") + "the " + gauges(added) + " added here";
        if (removed) m += std::string(moved || added ? ", " : "") + "the deletion of " + gauges(removed);
        if (!dropped.empty()) {
            m += "; no longer in the file, so dropped: the changes of";
            for (const std::string& d : dropped) m += " " + d;
        }
        if (windows) m += "; kept your changes of " + std::to_string(windows) + " window" + (windows == 1 ? "" : "s");
        if (!windows_dropped.empty()) {
            m += "; no longer in the file, so dropped: the changes of window";
            for (const std::string& d : windows_dropped) m += " " + d;
        }
        return m;
    }
};

// The gauges moved and deleted here, each known by its window, its label
// and which of that label's lines in the window it is.
void carry_moves_and_deletions(const PanelFile& mine, const PanelFile& then, const GaugeSet& set, Carried& c) {
    const std::map<GaugeKey, size_t> now = keyed_lines(mine), was = keyed_lines(then);
    std::vector<BoxMove> placed;
    const std::map<GaugeKey, size_t> there = keyed_lines(c.text);
    for (const auto& [key, line] : now) {
        const auto it = was.find(key);
        if (it == was.end() || mine.gauges[line].box == then.gauges[it->second].box) continue;
        if (const auto t = there.find(key); t != there.end()) placed.push_back({t->second, mine.gauges[line].box}), ++c.moved;
        else c.dropped.push_back(std::get<1>(key));
    }
    c.text = reread(rewrite_panel(c.text, placed), set);
    const std::map<GaugeKey, size_t> after = keyed_lines(c.text);
    std::vector<size_t> doomed;
    for (const auto& [key, line] : was)
        if (!now.count(key))
            if (const auto t = after.find(key); t != after.end()) doomed.push_back(t->second);
    if (!doomed.empty()) c.text = reread(delete_gauges(c.text, doomed).bytes, set);
    c.removed = int(doomed.size());
}

// The windows made, named, sized or given a background here; a window made
// here takes the next free number of the file as it is now.
void carry_windows(const PanelFile& mine, const PanelFile& then, const GaugeSet& set, Carried& c) {
    if (mine.form != PanelForm::host) return;
    const std::vector<std::string> my_titles = window_titles(mine), their_titles = window_titles(then);
    for (size_t w = 0; w < mine.windows.size(); ++w) {
        const PanelWindow& mw = mine.windows[w];
        if (mw.repeats) continue;
        const std::optional<size_t> was = then.find_window(mw.name);
        PanelEdit e{c.text.bytes, ""};
        std::string name;
        if (!was) {
            e = add_window(c.text, mw.width.value_or(new_window_width), mw.height.value_or(new_window_height), my_titles[w], &name);
        } else {
            const PanelWindow& lw = then.windows[*was];
            const bool titled = my_titles[w] != their_titles[*was], sized = mw.width != lw.width || mw.height != lw.height,
                       backed = mw.background != lw.background;
            if (!titled && !sized && !backed) continue;
            const std::optional<size_t> there = c.text.find_window(mw.name);
            if (!there) e.error = "gone";
            if (titled && e.error.empty()) e = set_window_title(reread(e.bytes, set), mw.name, my_titles[w]);
            if (sized && e.error.empty())
                e = set_window_key(reread(e.bytes, set), *there, "size_mm", mw.width ? std::to_string(*mw.width) + "," + std::to_string(*mw.height) : "");
            if (backed && e.error.empty()) e = set_window_key(reread(e.bytes, set), *there, "file", mw.background);
        }
        if (!e.error.empty()) {
            c.windows_dropped.push_back(mw.name);
            continue;
        }
        c.text = reread(e.bytes, set);
        if (!was) c.renamed[lower(mw.name)] = name;
        ++c.windows;
    }
}

// The gauges added here, into their windows (or the windows made here).
void carry_additions(const PanelFile& mine, const PanelFile& then, const GaugeSet& set, Carried& c) {
    const std::map<GaugeKey, size_t> was = keyed_lines(then);
    for (const auto& [key, line] : keyed_lines(mine)) {
        if (was.count(key)) continue;
        const NewGauge gauge{std::get<1>(key), mine.gauges[line].box};
        const auto to = c.renamed.find(std::get<0>(key));
        std::optional<size_t> w;
        if (c.text.form != PanelForm::host) w = c.text.windows.empty() ? std::nullopt : std::optional<size_t>(0);
        else w = c.text.find_window(to == c.renamed.end() ? std::get<0>(key) : to->second);
        const PanelEdit e = w ? add_gauges(c.text, *w, {gauge}) : PanelEdit{"", "no window"};
        if (!e.error.empty()) {
            c.dropped.push_back(gauge.name);
            continue;
        }
        c.text = reread(e.bytes, set);
        ++c.added;
    }
}

}  // namespace

// The file as it is on disk now, with the edits made here since it was
// loaded kept: the gauges moved, added and deleted, and the windows made,
// named, sized or given a background.
Reply LivePanel::reload() {
    if (!has_file()) return reply(409, "no panel file to reload: start with --panel FILE");
    const std::string path = panel_.path;
    LoadedPanel again;
    if (std::string err = load_(again); !err.empty()) {
        std::replace(err.begin(), err.end(), '\n', ';');
        return reply(409, err + "; nothing reloaded");
    }
    draw_pending();
    Carried c;
    c.text = again.file;
    carry_moves_and_deletions(panel_.file, loaded_file_, set_, c);
    carry_windows(panel_.file, loaded_file_, set_, c);
    carry_additions(panel_.file, loaded_file_, set_, c);
    const std::string shown = window_name();
    LoadedPanel next;
    panel_from_text(path, c.text.bytes, set_, next, &again);
    panel_ = std::move(next);
    loaded(again.file.bytes);
    bitmaps_ = bitmaps_beside(path);
    // The lines may have changed places in the file: the history starts anew.
    undo_.clear(), redo_.clear(), joined_ = 0;
    show_named(shown);
    stale_gestures_ = latest_gestures_;
    relayout();
    return reply(200, "reloaded " + path + "; " + c.words());
}

}  // namespace preview::serve
