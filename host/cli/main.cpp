// gauge-preview: renders a gauge module's gauges headless, loading the
// module the way the panel host does. The usage text (host/cli/usage.txt) is the
// table of options, and its usage lines make the table of commands
// (host/cli/commands.h), each bound here to its function.
//
// A run goes in stages: read the command line, choose the gauges (load the
// module, read the panel), check everything the user gave (tokens, the
// flight log, the output directory, picture sizes), and only then render and
// write. So a bad input ends the run with one line and no partial output.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "host/log/column_map.h"
#include "host/log/flight_log.h"
#include "host/log/value_grammar.h"
#include "host/cli/commands.h"
#include "host/cli/desktop.h"
#include "host/out/encoder.h"
#include "host/module/inspect.h"
#include "host/module/module_host.h"
#include "host/sys/options.h"
#include "host/panel/panel_edit.h"
#include "host/panel/panel_load.h"
#include "host/sys/atomic_file.h"
#include "host/sys/interrupt.h"
#include "host/sys/paths.h"
#include "host/draw/pictures.h"
#include "host/module/readings.h"
#include "host/serve/serve.h"
#include "host/cli/usage_text.h"
#include "host/out/video.h"

using namespace preview;

namespace {

// What ends a run: status 2 for a usage error (a bad argument, file or
// module), 1 when the work itself failed.
struct Failure {
    int status;
    std::string what;
};

[[noreturn]] void usage_error(const std::string& what) { throw Failure{2, what}; }
[[noreturn]] void work_error(const std::string& what) { throw Failure{1, what}; }

// Where "wrote ..." lines go: stdout, or stderr while stdout carries a video.
FILE* messages = stdout;

// The module being run, for the message of a fault inside it.
std::string module_for_faults;

const OptionTable& option_table() {
    static const OptionTable t(usage_text);
    return t;
}

const CommandTable& command_table();

std::string join(const std::vector<std::string>& v, const char* sep = ", ") {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
    return s;
}

struct Request {
    std::string module;
    std::vector<std::string> gauges;
    Values values;
    std::string csv, panel, window, out = ".", video;
    bool out_given = false;  // --out typed, not the current folder by default
    std::string out_file;    // --out NAME.png: the one picture's file (out is its folder)
    std::string map, from, to;  // a column map; the stretch of the log, as given
    double speed = 1;           // flight seconds per video second
    VideoTargetPlan video_target;  // with --video: where the frames go
    int fps = 30;
    int threads = 0;  // 0: the cores present
    Style style;
    int sweep = 0;
    bool sheet = false, report = false, services = false;
};

// Stage 1: the command line, every value checked. The checks every command
// shares (a file option given empty, --window, an option without the one it
// works on) the command table made before.
void read_values(const CommandLine& cl, Request& r) {
    std::map<uint32_t, std::string> set_as;  // each token's value as given
    for (const std::string& kv : cl.values("--set")) {
        const auto eq = kv.find('=');
        uint32_t t;
        double v;
        if (eq == std::string::npos || !parse_whole_number(kv.substr(0, eq), t) || !parse_value(kv.substr(eq + 1), v))
            usage_error("--set " + kv + ": expected TOKEN=VALUE, e.g. --set 161=12000");
        // A token given two values: which one was meant is not ours to pick.
        if (const auto before = set_as.find(t); before != set_as.end())
            usage_error("--set " + std::to_string(t) + " is given twice (" + before->second + ", then " + kv.substr(eq + 1) + "); give it once");
        set_as[t] = kv.substr(eq + 1);
        r.values[t] = v;
    }
}

// The numbers of the command line, each in its range.
void read_numbers(const CommandLine& cl, Request& r) {
    if (auto v = cl.value("--scale")) {
        if (!parse_value(*v, r.style.scale) || !(r.style.scale >= 0.05 && r.style.scale <= 8))
            usage_error("--scale " + *v + ": expected a number from 0.05 to 8");
    }
    if (cl.given("--sweep")) {
        r.sweep = 12;
        if (auto v = cl.value("--sweep")) {
            uint32_t n;
            if (!parse_whole_number(*v, n) || n < 2 || n > 720) usage_error("--sweep " + *v + ": expected 2 to 720 frames");
            r.sweep = int(n);
        }
    }
    if (auto v = cl.value("--fps")) {
        uint32_t n;
        if (!parse_whole_number(*v, n) || n < 1 || n > 120) usage_error("--fps " + *v + ": expected a whole number from 1 to 120");
        r.fps = int(n);
        if (r.video.empty()) usage_error("--fps sets the frame rate of --video, which is not given");
    }
    if (auto v = cl.value("--threads")) {
        uint32_t n;
        if (!parse_whole_number(*v, n) || n < 1 || n > 64) usage_error("--threads " + *v + ": expected a whole number from 1 to 64");
        r.threads = int(n);
        if (r.video.empty()) usage_error("--threads sets the threads that draw --video, which is not given");
    }
    if (auto v = cl.value("--background")) {
        int c[3];
        char tail;
        if (std::sscanf(v->c_str(), "%d,%d,%d%c", &c[0], &c[1], &c[2], &tail) != 3 ||
            std::any_of(c, c + 3, [](int x) { return x < 0 || x > 255; }))
            usage_error("--background " + *v + ": expected R,G,B from 0 to 255");
        r.style.background = Rgb8{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
    }
}

// The stretch of the log, and how fast a video plays it.
void read_stretch(const CommandLine& cl, Request& r) {
    for (const char* name : {"--from", "--to"})
        if (auto v = cl.value(name); v && v->empty())
            usage_error(std::string(name) + " needs a moment: seconds on the log's timeline, or its time of day hh:mm:ss");
    for (const char* o : {"--from", "--to"})
        if (auto v = cl.value(o)) {
            if (r.csv.empty()) usage_error(std::string(o) + " " + *v + " picks a stretch of --csv, which is not given");
            (std::string(o) == "--from" ? r.from : r.to) = *v;
        }
    if (auto v = cl.value("--speed")) {
        if (!parse_value(*v, r.speed) || !(r.speed >= 0.01 && r.speed <= 10000))
            usage_error("--speed " + *v + ": expected a number from 0.01 to 10000 (flight seconds per video second)");
        if (r.video.empty()) usage_error("--speed " + *v + " time-lapses --video, which is not given");
    }
}

// --video and where its frames go.
void read_video(const CommandLine& cl, Request& r) {
    if (!r.video.empty()) {
        const std::string ext = path_extension(r.video);
        const bool to_stdout = r.video == "-";
        if (!to_stdout && ext != "mp4" && ext != "webm" && ext != "gif" && ext != "apng" && ext != "y4m")
            usage_error("--video " + r.video + ": expected a .mp4, .webm, .gif, .apng or .y4m file, or - for standard output");
        if (r.csv.empty() && !r.sweep) usage_error("--video needs --csv (a flight log) or --sweep (frames)");
        if (!r.csv.empty() && r.sweep) usage_error("--video shows --csv (a flight log) or --sweep (frames), not both; give one");
        if (cl.given("--speed") && r.csv.empty())
            usage_error("--speed time-lapses the flight log of --csv; a --sweep video has its " + std::to_string(r.sweep) +
                        " frames (--fps sets how fast they play)");
        if (r.sheet || r.report) usage_error("--video makes one video; --sheet and --report make pictures: run them apart");
        if (cl.given("--out") && to_stdout) usage_error("--video - writes to standard output; drop --out");
        if (cl.given("--out"))
            usage_error("--video " + r.video + " is written where its name says; drop --out (e.g. --video " +
                        join_path(r.out, path_stem(r.video) + "." + ext) + ")");
        if (!to_stdout && path_kind(r.video) == PathKind::directory) usage_error("--video " + r.video + " is a directory");
        const auto slash = r.video.find_last_of("\\/");
        if (slash != std::string::npos && slash > 0 && path_kind(r.video.substr(0, slash)) != PathKind::directory)
            usage_error("--video " + r.video + ": directory " + r.video.substr(0, slash) + " does not exist");
        // Under tools/gauge-preview the stream goes to stdout, which the
        // wrapper pipes into Debian's ffmpeg.
        const std::string err = plan_video_target(r.video, cl.value("--ffmpeg").value_or(""),
                                                  std::getenv("GAUGE_PREVIEW_VIDEO_PIPE") != nullptr, r.video_target);
        if (!err.empty()) usage_error(err);
    } else if (cl.given("--ffmpeg")) {
        usage_error("--ffmpeg names the encoder of --video, which is not given");
    }
}

Request read_request(const CommandLine& cl) {
    Request r;
    read_values(cl, r);
    if (auto v = cl.value("--csv")) r.csv = *v;
    if (auto v = cl.value("--panel")) r.panel = *v;
    if (auto v = cl.value("--out")) r.out = *v, r.out_given = true;
    std::string ext = path_extension(r.out);
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (r.out_given && ext == "png") {
        // A picture's name: the one picture goes there, into its folder.
        r.out_file = r.out;
        const auto slash = r.out.find_last_of("\\/");
        r.out = slash == std::string::npos ? "." : slash == 0 ? r.out.substr(0, 1) : r.out.substr(0, slash);
    }
    if (auto v = cl.value("--video")) r.video = *v;
    if (auto v = cl.value("--window")) r.window = *v;
    if (auto v = cl.value("--map")) r.map = *v;
    read_numbers(cl, r);
    read_stretch(cl, r);
    r.sheet = cl.given("--sheet");
    r.report = cl.given("--report");
    r.services = cl.given("--services");
    if (cl.positional.empty())
        usage_error("no module given; usage: " + command_table().find("")->synopsis() + " (gauge-preview --help tells more)");
    r.module = cl.positional[0];
    r.gauges.assign(cl.positional.begin() + 1, cl.positional.end());
    // Options that would otherwise be dropped without a word.
    if (!r.panel.empty()) {
        if (!r.gauges.empty())
            usage_error("--panel draws the gauges its file names; drop the gauge names (" + join(r.gauges) + ")");
        for (const char* o : {"--sweep", "--sheet"})
            if (cl.given(o)) usage_error(std::string(o) + " works on gauges, not on --panel; name the gauges instead");
    }
    read_video(cl, r);
    return r;
}

// Lines of text the program writes into files end in \r\n, as Windows'
// own programs (older Notepad) read them; under tools/gauge-preview, which
// sets GAUGE_PREVIEW_UNIX_LINES, in \n alone, as on the machine it runs on.
bool windows_lines() { return std::getenv("GAUGE_PREVIEW_UNIX_LINES") == nullptr; }

std::string in_windows_lines(const std::string& text) {
    if (!windows_lines()) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) out += text[i] == '\n' && (i == 0 || text[i - 1] != '\r') ? "\r\n" : std::string(1, text[i]);
    return out;
}

// Every file this run has written, removed again when a later one fails
// (a full disk): a failed run leaves no half set of pictures.
std::vector<std::string> written;

// Why a write failed, from errno: ": no space left on the device".
std::string write_reason() {
    if (errno == ENOSPC) return ": no space left on the device";
    // A protected folder (under Program Files, say): this user may not write there.
    if (errno == EACCES)
        return ": permission denied (this user may not write in that folder: run as administrator, or write somewhere "
               "you may with --out FOLDER)";
    if (errno == EROFS) return ": it is marked read-only, so it is not replaced (clear the mark, or write elsewhere with --out FOLDER)";
    return errno ? std::string(": ") + std::strerror(errno) : "";
}

// --out NAME.png: the run's one picture goes there.
std::string out_file;

void write_picture(const Image& img, const std::string& named) {
    const std::string& path = out_file.empty() ? named : out_file;
    const std::string png = encode_png(img);
    if (png.empty()) work_error("cannot encode " + path);
    errno = 0;
    if (!write_whole_file(path, png)) work_error("cannot write " + path + write_reason());
    written.push_back(path);
    std::fprintf(messages, "wrote %s (%d x %d)\n", path.c_str(), img.width, img.height);
}

// Pages of a sweep or sheet: NAME.png, or NAME_1.png ... when split.
PageSink page_writer(const std::string& out, const std::string& name) {
    return [out, name](const Image& img, int index, int pages) {
        write_picture(img, join_path(out, pages == 1 ? name + ".png" : name + "_" + std::to_string(index + 1) + ".png"));
    };
}

// Several mistakes, one a line, each after the program's name.
std::string one_a_line(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) text.insert(at + 1, "gauge-preview: ");
    return text;
}

struct Chosen {
    std::vector<std::string> gauges;             // ours, in order, each once
    LoadedPanel panel;                           // with --panel
    std::vector<size_t> windows;                 // the panel's windows to draw
    std::string panel_stem;
    std::map<std::string, GaugeModel> models;
    std::set<uint32_t> tokens;                   // what the chosen gauges read
    ColumnMap map;                               // with --map
};

// Stage 2: the module, the panel and the gauges.
// Gauge `g`'s model, made on first use.
const GaugeModel& model_of(ModuleHost& host, const Request& r, Chosen& c, const std::string& g) {
    auto it = c.models.find(g);
    if (it != c.models.end()) return it->second;
    GaugeModel& m = c.models[g];
    const std::string merr = host.model(g, m);
    if (!merr.empty()) work_error(merr + " (gauge-preview inspect " + r.module + " tells more)");
    attach_face_readings(m);
    return m;
}

void choose(const Request& r, ModuleHost& host, Chosen& c) {
    const std::string err = host.load(r.module);
    if (!err.empty()) usage_error(err);
    const auto names = host.gauge_names();
    const std::string module_name = path_stem(r.module);
    std::vector<std::string> wanted = r.gauges;
    if (!r.panel.empty()) {
        const GaugeSet set{module_name, names,
                           [&](const std::string& g) {
                               const GaugeModel& m = model_of(host, r, c, g);
                               return Box{0, 0, m.rect.width(), m.rect.height()};
                           },
                           [&](const std::string& g) { return reach_of(model_of(host, r, c, g)); }};
        if (const std::string err = load_panel(r.panel, set, c.panel); !err.empty()) usage_error(err);
        c.panel_stem = path_stem(r.panel);
        const PanelFile& f = c.panel.file;
        // Every mistake of the file at once, by line; warnings too.
        std::string lines;
        for (const PanelProblem& p : f.problems) lines += (lines.empty() ? "" : "\ngauge-preview: ") + problem_line(r.panel, p);
        if (f.has_errors()) usage_error(lines);
        if (!lines.empty()) std::fprintf(stderr, "gauge-preview: %s\n", lines.c_str());
        if (!r.window.empty()) {
            if (f.form == PanelForm::plain) usage_error("--window names a window of the host's panel configuration; " + r.panel + " is a plain layout");
            const auto w = find_window_or_title(f, r.window);
            if (!w) usage_error("--window " + r.window + ": " + r.panel + " has no such window; it has: " + f.window_names());
            c.windows = {*w};
        } else {
            c.windows = drawn_windows(f);
        }
        for (size_t w : c.windows)
            for (size_t i : f.windows[w].gauges)
                if (f.gauges[i].placed && f.gauges[i].ours) wanted.push_back(f.gauges[i].gauge);
    } else if (wanted.empty()) {
        usage_error("no gauge given; the module has: " + join(names) + " (or all)");
    }
    for (const std::string& g : wanted) {
        std::vector<std::string> these = g == "all" ? names : std::vector<std::string>{g};
        for (const std::string& n : these) {
            if (!host.find(n)) {
                const std::string meant = common::did_you_mean(n, names);
                if (!meant.empty())
                    usage_error("unknown gauge \"" + n + "\"; did you mean \"" + meant + "\"? (the module has: " + join(names) + ", or all)");
                usage_error("unknown gauge \"" + n + "\"; the module has: " + join(names) + " (or all)");
            }
            if (std::find(c.gauges.begin(), c.gauges.end(), n) == c.gauges.end()) c.gauges.push_back(n);
        }
    }
    for (const std::string& g : c.gauges)
        for (const NeedleModel& n : model_of(host, r, c, g).needles) c.tokens.insert(n.token);
    if (!r.map.empty()) {
        // A map may name any needle of the module; those not drawn are skipped.
        std::map<std::string, GaugeModel> every;
        std::vector<const GaugeModel*> all;
        for (const std::string& g : names) {
            if (c.models.count(g)) {
                all.push_back(&c.models.at(g));
                continue;
            }
            if (host.model(g, every[g]).empty()) {
                attach_face_readings(every[g]);
                all.push_back(&every[g]);
            }
        }
        const std::string err = c.map.load(r.map, all);
        // Mistakes in some lines are told with the log's (read_log), in one run.
        if (!err.empty() && c.map.columns().empty()) usage_error(one_a_line(err));
    }
}

void check_token(const Chosen& c, uint32_t t, const std::string& where, const std::string& hint = "") {
    if (c.tokens.count(t)) return;
    std::vector<std::string> known;
    for (uint32_t k : c.tokens) known.push_back(std::to_string(k));
    usage_error(where + ": no needle of " + join(c.gauges) + " reads token " + std::to_string(t) +
                "; tokens read: " + (known.empty() ? "none" : join(known)) + hint);
}

// What a flight log holds, and the stretch of it a run draws.
struct LogSummary {
    FlightLog log;
    double from = 0, to = 0;  // seconds on the log's timeline
    size_t video_frames = 0;  // with --video
};

// A video's frames: a sweep's, or one per 1/fps of the stretch from its
// first moment to its last, both included (so the last row is seen); an
// untimed log's rows stand 1/fps apart, one frame each. --speed samples the
// stretch more sparsely. Bounded before the first frame: a log in
// milliseconds read as seconds would otherwise start hours of encoding.
constexpr size_t max_video_frames = 1000000;

size_t video_frames(const Request& r, const LogSummary& s) {
    char why[200];
    if (r.csv.empty()) return size_t(r.sweep);
    const double span = s.to - s.from;
    const double frames = std::ceil(span * r.fps / r.speed - 1e-6) + 1;
    if (frames <= double(max_video_frames)) return size_t(frames);
    if (!s.log.timed())
        std::snprintf(why, sizeof why, "%zu rows, one frame each", s.log.rows());
    else
        std::snprintf(why, sizeof why, "times from %g s to %g s, %.6g frames at %d frames/s (is the time column in seconds?)",
                      s.from, s.to, frames, r.fps);
    usage_error("--video " + r.video + ": " + r.csv + " holds " + why + "; a video has at most " +
                std::to_string(max_video_frames) + " frames");
}

// Window `w` of the panel, ready to draw.
Compositor window_compositor(const Request& r, const Chosen& c, size_t w) {
    const PanelWindow& win = c.panel.file.windows[w];
    const auto& bg = c.panel.backgrounds[w];
    return Compositor(window_placements(c.panel.file, w, [&](const std::string& g) { return &c.models.at(g); }), r.style,
                      win.width, win.height, bg ? &*bg : nullptr);
}

// The log read whole, its notes said, and the stretch --from and --to give.
void read_log(const Request& r, const Chosen& c, LogSummary& s) {
    LogOptions o;
    o.read = &c.tokens;
    o.map = r.map.empty() ? nullptr : &c.map;
    o.untimed_rate = r.fps;
    const std::string err = s.log.load(r.csv, o);
    if (!err.empty()) usage_error(one_a_line(err));
    for (const std::string& note : s.log.notes()) std::fprintf(messages, "%s\n", common::printable(note).c_str());
    s.from = s.log.start(), s.to = s.log.end();
    const std::string range = s.log.clock(s.log.start()) + " to " + s.log.clock(s.log.end());
    for (const char* o : {"--from", "--to"}) {
        const std::string& v = std::string(o) == "--from" ? r.from : r.to;
        if (v.empty()) continue;
        double t;
        if (!s.log.moment(v, t))
            usage_error(std::string(o) + " " + v + ": expected seconds on the log's timeline" +
                        (s.log.has_clock() ? " or its time of day, hh:mm:ss" : "") + "; " + r.csv + " runs from " + range);
        if (t < s.log.start() || t > s.log.end())
            usage_error(std::string(o) + " " + v + " is outside " + r.csv + ", which runs from " + range);
        (std::string(o) == "--from" ? s.from : s.to) = t;
    }
    if (s.from > s.to) usage_error("--from " + r.from + " is after --to " + r.to);
    // Pictures are one per row: a stretch between two rows would draw none
    // and end as if it had (a video shows the moments between rows).
    if (r.video.empty()) {
        size_t in_stretch = 0;
        for (size_t row = 0; row < s.log.rows(); ++row) in_stretch += s.log.time(row) >= s.from && s.log.time(row) <= s.to;
        if (!in_stretch)
            usage_error("--from " + r.from + " --to " + r.to + ": no row of " + r.csv + " lies in that stretch; pictures are one per row" +
                        " (a --video shows the moments between)");
    }
}

// A value of --set past its needle's callback bounds is drawn at the bound:
// said once for each token.
void note_held_values(const Request& r, const Chosen& c) {
    for (const auto& [t, v] : r.values)
        for (const std::string& g : c.gauges) {
            const auto& needles = c.models.at(g).needles;
            const auto n = std::find_if(needles.begin(), needles.end(), [t = t](const NeedleModel& x) { return x.token == t; });
            if (n == needles.end() || std::isnan(v) || (v >= n->lower && v <= n->upper)) continue;
            std::fprintf(messages, "--set %u=%s: the callback of %s %s holds values to %s .. %s, so it is drawn at %s\n", unsigned(t),
                         format_value(v).c_str(), g.c_str(), n->label.c_str(), format_value(n->lower).c_str(),
                         format_value(n->upper).c_str(), format_value(std::clamp(v, n->lower, n->upper)).c_str());
            break;
        }
}

// Where pictures go: --out, or the current folder when it is not given
// (named so, not as an option the user never typed).
std::string out_in_words(const Request& r) { return r.out_given ? "--out " + r.out : "the current folder (.)"; }

void check_outputs(const Request& r, const Chosen& c, const LogSummary& s);

// Stage 3: every input checked before anything is drawn.
void check(const Request& r, const Chosen& c, LogSummary& s) {
    for (const auto& [t, v] : r.values) check_token(c, t, "--set " + std::to_string(t));
    note_held_values(r, c);
    if (!r.csv.empty()) read_log(r, c, s);
    if (!r.video.empty()) s.video_frames = video_frames(r, s);
    for (const std::string& g : c.gauges) {
        const GaugeModel& m = c.models.at(g);
        if (r.sweep && r.video.empty()) {
            const std::string e = sweep_pages(m, r.sweep, 6, r.style, nullptr);
            if (!e.empty()) usage_error("--sweep " + std::to_string(r.sweep) + " of " + g + ": " + e);
        }
        if (r.sheet) {
            const std::string e = sheet_pages(m, r.style, nullptr);
            if (!e.empty()) usage_error("--sheet of " + g + ": " + e);
        }
        const std::string e = check_picture_size(std::lround(m.extent.width() * r.style.scale) + 2,
                                                 std::lround(m.extent.height() * r.style.scale) + 2);
        if (!e.empty()) usage_error(g + " at --scale " + format_value(r.style.scale) + ": " + e);
    }
    for (size_t w : c.windows) {
        const Compositor p = window_compositor(r, c, w);
        const std::string e = check_picture_size(p.width(), p.height());
        const std::string& name = c.panel.file.windows[w].name;
        if (!e.empty()) usage_error("--panel " + r.panel + (name.empty() ? "" : " window " + name) + ": " + e);
    }
    if (r.video.empty()) check_outputs(r, c, s);
}

// More pictures than this, and the run names them first; without --out it
// refuses to spread them over the current folder.
constexpr size_t few_pictures = 20;

std::function<double(uint32_t)> reader(const Values& v) {
    return [&v](uint32_t t) {
        auto it = v.find(t);
        return it == v.end() ? 0.0 : it->second;
    };
}

std::string frame_suffix(size_t f) {
    char name[32];
    std::snprintf(name, sizeof name, "_%04zu", f + 1);
    return name;
}

// Pictures of the flight log, one per row of the stretch: the values given
// by --set, then the row's columns.
void for_each_row(const Request& r, const LogSummary& s, const std::function<void(size_t, const Values&)>& fn) {
    Values v = r.values;
    size_t f = 0;
    for (size_t row = 0; row < s.log.rows(); ++row) {
        if (s.log.time(row) < s.from || s.log.time(row) > s.to) continue;
        for (const auto& [t, value] : s.log.row(row)) v[t] = value;
        fn(f++, v);
    }
}

// The rows of the log's stretch: one picture each.
size_t rows_in_stretch(const Request& r, const LogSummary& s) {
    if (r.csv.empty()) return 1;
    size_t n = 0;
    for (size_t row = 0; row < s.log.rows(); ++row) n += s.log.time(row) >= s.from && s.log.time(row) <= s.to;
    return n;
}

// The files a run of pictures writes, and, when they are more than a few,
// the bytes of its pictures as the first of each gauge or window measures
// them (encoded once, here). The files of all gauges count together: two
// gauges of 11 rows each write 22 pictures.
struct Planned {
    size_t files = 0;
    double bytes = 0;
};

Planned planned_files(const Request& r, const Chosen& c, const LogSummary& s) {
    Planned p;
    const size_t rows = rows_in_stretch(r, s);
    const bool special = r.sweep || r.sheet || r.report;
    const auto draws_rows = [&] { return !(special && r.csv.empty() && r.values.empty()); };
    p.files += rows * c.windows.size();
    if (!r.panel.empty()) p.files += r.report;
    else
        for (size_t i = 0; i < c.gauges.size(); ++i)
            p.files += size_t(r.sheet) + size_t(r.sweep != 0) + 2 * size_t(r.report) + (draws_rows() ? rows : 0);
    if (p.files <= few_pictures) return p;
    for (size_t w : c.windows) p.bytes += double(encode_png(window_compositor(r, c, w).frame(reader(r.values))).size()) * double(rows);
    if (!r.panel.empty() || !draws_rows()) return p;
    for (const std::string& g : c.gauges) {
        const GaugeModel& m = c.models.at(g);
        FrameRenderer fr(m);
        p.bytes += double(encode_png(frame_picture(m, fr, directions_for(m, reader(r.values)), r.style)).size()) * double(rows);
    }
    return p;
}

std::string bytes_in_words(double b) {
    char text[32];
    if (b >= 1e9) std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
    else if (b >= 1e6) std::snprintf(text, sizeof text, "%.0f MB", b / 1e6);
    else std::snprintf(text, sizeof text, "%.0f KB", std::max(1.0, b / 1e3));
    return text;
}

// Where the pictures go, checked before any is drawn: --out NAME.png takes
// one; more than a few, one a row of the log, go only into a folder the user
// named, and the run says first how many and how large.
void check_outputs(const Request& r, const Chosen& c, const LogSummary& s) {
    const Planned p = planned_files(r, c, s);
    if (!r.out_file.empty() && p.files != 1)
        usage_error("--out " + r.out_file + " names one picture; this run writes " + std::to_string(p.files) +
                    " files: give --out a folder for them");
    const std::string one_a_row = r.csv.empty() ? "" : " (one for each row of " + r.csv + ")";
    if (p.files > few_pictures && !r.out_given)
        usage_error("this run would write " + std::to_string(p.files) + " pictures" + one_a_row + ", about " + bytes_in_words(p.bytes) +
                    ", into the current folder; name a folder for them with --out DIR" +
                    (r.csv.empty() ? "" : ", or make one video of the log with --video FILE.mp4"));
    const std::string err = make_directories(r.out);
    if (!err.empty()) usage_error(out_in_words(r) + (err[0] == ':' ? "" : " ") + err);
    // A directory we cannot write into fails here, before any picture.
    const std::string probe = join_path(r.out, ".gauge-preview-probe");
    if (!write_whole_file(probe, ""))
        usage_error(out_in_words(r) + ": cannot write into it" + (r.out_given ? "" : "; name a folder for the pictures with --out DIR"));
    DeleteFileW(native_path(probe).c_str());
    if (p.files > few_pictures)
        std::fprintf(messages, "writing %zu pictures%s, about %s, into %s\n", p.files, one_a_row.c_str(), bytes_in_words(p.bytes).c_str(),
                     r.out.c_str());
}

// A panel's picture: PANEL.png, or PANEL_WINDOW.png when the file has more than one window.
std::string window_stem(const Chosen& c, size_t w) { return c.panel_stem + window_suffix(c.panel.file, w); }

// ---- video ----------------------------------------------------------------

// The gauges side by side at their own size, for a video of gauges.
std::vector<Placement> gauges_in_a_row(const Chosen& c, std::optional<int>& width, std::optional<int>& height) {
    std::vector<Placement> row;
    int x = 0, h = 1;
    for (const std::string& g : c.gauges) {
        const GaugeModel& m = c.models.at(g);
        row.push_back(Placement{&m, g, Box{x - m.extent.x0, -m.extent.y0, m.rect.width(), m.rect.height()}});
        x += m.extent.width() + 8;
        h = std::max(h, m.extent.height());
    }
    width = std::max(1, x - 8), height = h;
    return row;
}

void write_video(const Request& r, const Chosen& c, const LogSummary& log) {
    VideoJob job;
    if (r.panel.empty()) {
        job.gauges = gauges_in_a_row(c, job.width, job.height);
    } else {
        const size_t w = r.window.empty() ? first_window_of_ours(c.panel.file).value_or(c.windows.front()) : c.windows.front();
        if (c.windows.size() > 1)
            std::fprintf(messages, "the panel has %zu windows; the video shows the first that places a gauge of %s, %s (--window picks another)\n",
                         c.windows.size(), path_stem(r.module).c_str(), c.panel.file.windows[w].name.c_str());
        job.gauges = window_placements(c.panel.file, w, [&](const std::string& g) { return &c.models.at(g); });
        job.width = c.panel.file.windows[w].width, job.height = c.panel.file.windows[w].height;
        if (const auto& bg = c.panel.backgrounds[w]) job.background = &*bg;
    }
    job.style = r.style;
    job.fps = r.fps;
    const std::string ext = path_extension(r.video);
    job.full_chroma = ext == "gif" || ext == "apng";
    job.frames = log.video_frames;
    job.threads = r.threads ? r.threads : int(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
    FrameValues values_of;
    if (r.csv.empty()) {
        // A sweep: every gauge's needles together from lowest to highest.
        values_of = [&](size_t f, Values& v) {
            std::map<const NeedleModel*, double> by_needle;
            for (const std::string& g : c.gauges) {
                const GaugeModel& m = c.models.at(g);
                const auto s = sweep_values(m, int(f), r.sweep);
                for (size_t i = 0; i < m.needles.size(); ++i) by_needle[&m.needles[i]] = s[i];
            }
            v = r.values;
            for (const auto& [n, value] : by_needle) v[n->token] = value;
        };
    } else {
        // Frame k shows the moment from + k * speed / fps (the last frame the
        // stretch's end): the values given by --set, then the log's there.
        auto moment = [&r, &log](size_t k) { return std::min(log.to, log.from + double(k) * r.speed / r.fps); };
        values_of = [&r, &log, moment](size_t k, Values& v) {
            v = r.values;
            for (const auto& [t, value] : log.log.at(moment(k))) v[t] = value;
        };
        job.clock = [&log, moment](size_t k) { return log.log.clock(moment(k)); };
    }
    std::string err_open;
    const std::unique_ptr<VideoTarget> out = VideoTarget::open(r.video_target, err_open);
    if (!out) work_error(err_open);
    VideoResult done;
    try {
        done = preview::write_video(job, values_of, *out);
    } catch (const StreamStopped&) {
        // The encoder stopped reading, or Ctrl-C: its reason (under the
        // wrapper, the wrapper reports ffmpeg's own).
        const std::string why = out->abandon();
        throw Failure{why.rfind("interrupted", 0) == 0 ? 130 : 1, why};
    } catch (...) {
        out->abandon();
        throw;
    }
    if (const std::string why = out->finish(); !why.empty()) work_error(why);
    std::fprintf(messages, "video: %zu frame%s of %d x %d at %d frames/s (%.2f s), rendered at %.1f frames/s\n",
                 job.frames, job.frames == 1 ? "" : "s", done.width, done.height, r.fps, double(job.frames) / r.fps, done.rate);
    if (r.video_target.kind != VideoTargetKind::standard_output)
        std::fprintf(messages, "wrote %s%s\n", r.video.c_str(), r.video_target.replaces ? " (it replaces the video that was there)" : "");
}

// Stage 4: render and write.
void render(const Request& r, const Chosen& c, const LogSummary& log) {
    if (!r.video.empty()) {
        write_video(r, c, log);
        return;
    }
    if (!r.panel.empty()) {
        if (r.report) {
            const std::string text = panel_report_text(c.panel);
            std::fputs(text.c_str(), messages);
            const std::string path = join_path(r.out, c.panel_stem + "_report.txt");
            errno = 0;
            if (!write_whole_file(path, in_windows_lines(text))) work_error("cannot write " + path + write_reason());
            written.push_back(path);
            std::fprintf(messages, "wrote %s\n", path.c_str());
        }
        for (size_t w : c.windows) {
            Compositor p = window_compositor(r, c, w);
            const std::string stem = window_stem(c, w);
            if (r.csv.empty()) {
                write_picture(p.frame(reader(r.values)), join_path(r.out, stem + ".png"));
            } else {
                for_each_row(r, log, [&](size_t f, const Values& v) {
                    write_picture(p.frame(reader(v)), join_path(r.out, stem + frame_suffix(f) + ".png"));
                });
            }
        }
        return;
    }
    const bool special = r.sweep || r.sheet || r.report;
    for (const std::string& g : c.gauges) {
        const GaugeModel& m = c.models.at(g);
        if (r.sheet) {
            const PageSink sink = page_writer(r.out, g + "_sheet");
            sheet_pages(m, r.style, &sink);
        }
        if (r.sweep) {
            if (m.needles.empty()) std::fprintf(messages, "%s has no needle: its sweep is one frame\n", g.c_str());
            const PageSink sink = page_writer(r.out, g + "_sweep");
            sweep_pages(m, r.sweep, 6, r.style, &sink);
        }
        if (r.report) {
            const std::string text = report_text(m);
            std::fputs(text.c_str(), messages);
            const std::string path = join_path(r.out, g + "_report.txt");
            errno = 0;
            if (!write_whole_file(path, in_windows_lines(text))) work_error("cannot write " + path + write_reason());
            written.push_back(path);
            std::fprintf(messages, "wrote %s\n", path.c_str());
            write_picture(report_plot(m), join_path(r.out, g + "_report.png"));
        }
        if (special && r.csv.empty() && r.values.empty()) continue;
        FrameRenderer fr(m);
        if (r.csv.empty()) {
            write_picture(frame_picture(m, fr, directions_for(m, reader(r.values)), r.style), join_path(r.out, g + ".png"));
        } else {
            for_each_row(r, log, [&](size_t f, const Values& v) {
                write_picture(frame_picture(m, fr, directions_for(m, reader(v)), r.style),
                              join_path(r.out, g + frame_suffix(f) + ".png"));
            });
        }
    }
}

int inspect_main(const CommandLine& cl) {
    const std::vector<std::string>& args = cl.positional;
    if (args.size() != 2) usage_error("usage: " + command_table().find("inspect")->synopsis());
    const std::string& path = args[1];
    switch (path_kind(path)) {
    case PathKind::missing: usage_error(missing_module(path));
    case PathKind::directory: usage_error("module " + path + " is a directory, not a module file");
    case PathKind::file: break;
    }
    std::string bytes;
    if (!read_whole_file(path, bytes)) usage_error("module " + path + " cannot be read");
    const InspectResult r = inspect_module(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::fputs(r.text.c_str(), stdout);
    for (const std::string& p : r.problems) std::printf("PROBLEM: %s\n", p.c_str());
    if (!r.readable) work_error(path + ": " + (r.problems.empty() ? "unreadable" : r.problems[0]));
    std::printf("%zu problem%s\n", r.problems.size(), r.problems.size() == 1 ? "" : "s");
    return r.problems.empty() ? 0 : 1;
}

int tokens_main(const CommandLine& cl) {
    const std::vector<std::string>& args = cl.positional;
    if (args.size() < 2) usage_error("usage: " + command_table().find("tokens")->synopsis());
    module_for_faults = args[1];
    Request r;
    r.module = args[1];
    r.gauges.assign(args.begin() + 2, args.end());
    if (r.gauges.empty()) r.gauges.push_back("all");
    ModuleHost host;
    Chosen c;
    choose(r, host, c);
    for (const std::string& g : c.gauges) std::fputs(tokens_text(c.models.at(g)).c_str(), stdout);
    return 0;
}

int serve_command(const CommandLine& cl) {
    const Command& serve = *command_table().find("serve");
    if (cl.positional.size() < 2) usage_error("usage: " + serve.synopsis());
    if (cl.positional.size() > 2) usage_error("serve takes one module; unexpected " + cl.positional[2]);
    module_for_faults = cl.positional[1];
    return serve::serve_main(cl);
}

// The default run: pictures, a panel's windows, a video.
int pictures_main(const CommandLine& cl) {
    const Request r = read_request(cl);
    module_for_faults = r.module;
    out_file = r.out_file;
    // The frame stream goes out byte for byte, whatever standard output is.
    if (!r.video.empty() && r.video_target.kind == VideoTargetKind::standard_output) _setmode(_fileno(stdout), _O_BINARY);
    if (!r.video.empty()) messages = stderr;
    ModuleHost host;
    Chosen c;
    choose(r, host, c);
    LogSummary log;
    check(r, c, log);
    try {
        render(r, c, log);
    } catch (const Failure& f) {
        if (f.status != 1 || written.empty()) throw;
        for (const std::string& path : written) DeleteFileW(native_path(path).c_str());
        const size_t n = written.size();
        throw Failure{1, f.what + " (the " + (n == 1 ? std::string("file") : std::to_string(n) + " files") +
                             " written before it removed)"};
    }
    if (r.services || !service_calls().empty()) {
        std::fprintf(messages, "host service calls: %zu\n", service_calls().size());
        for (const ServiceCall& call : service_calls())
            std::fprintf(messages, "  slot %d element %p value 0x%08X\n", call.slot, call.element, unsigned(call.value));
    }
    return 0;
}

// A path with spaces typed without quotes comes as several words: "--panel
// C:\Program Files\Sim\panel.cfg" gives --panel C:\Program and the words
// Files\Sim\panel.cfg. Where the value names nothing and the words after it
// join into a path that exists, or that ends in a file's name as a path
// would, the run says to put it in quotes.
std::string spaced_path(const std::vector<std::string>& args, size_t at, const std::string& value) {
    if (value.empty() || path_kind(value) != PathKind::missing) return "";
    std::string joined = value, would;
    for (size_t j = at + 1; j < args.size() && args[j].rfind("-", 0) != 0; ++j) {
        joined += " " + args[j];
        if (path_kind(joined) != PathKind::missing) return joined;
        const bool file_like = args[j].find_first_of("\\/") != std::string::npos && !path_extension(args[j]).empty();
        if (file_like) would = joined;
    }
    const bool cut = value.find_first_of("\\/") != std::string::npos && path_extension(value).empty();
    return cut ? would : "";
}

void check_unquoted_paths(const std::vector<std::string>& args, const CommandLine& cl, const Command& command) {
    auto quoted = [](const std::string& p) { return "\"" + p + "\""; };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") break;
        const size_t eq = a.find('=');
        const Option* o = a.rfind("--", 0) == 0 ? option_table().find(a.substr(0, eq)) : nullptr;
        if (!o || !(o->metavar == "FILE" || o->metavar == "DIR" || o->metavar == "PATH")) continue;
        const bool inline_value = eq != std::string::npos;
        const size_t at = inline_value ? i : i + 1;
        if (at >= args.size()) break;
        const std::string value = inline_value ? a.substr(eq + 1) : args[at];
        const std::string meant = spaced_path(args, at, value);
        if (!meant.empty())
            usage_error(o->name + " " + value + ": no such file; a path with spaces needs quotes: " + o->name + " " + quoted(meant));
        i = at;
    }
    // The module: the first word, or the one after the command's.
    const size_t word = command.word.empty() ? 0 : 1;
    if (command.word == "help" || cl.positional.size() <= word) return;
    const std::string& module = cl.positional[word];
    const auto at = std::find(args.begin(), args.end(), module);
    const std::string meant = at == args.end() ? "" : spaced_path(args, size_t(at - args.begin()), module);
    if (!meant.empty()) usage_error("module " + module + " is missing; a path with spaces needs quotes: " + quoted(meant));
}

// --help: the usage text but its first line (the version).
int help_text() {
    const std::string u = usage_text;
    std::fputs(u.substr(u.find('\n') + 1).c_str(), stdout);
    return 0;
}

// help, or help COMMAND: that command's lines and options.
int help_main(const CommandLine& cl) {
    const std::vector<std::string>& words = cl.positional;
    if (words.size() == 1) return help_text();
    if (words.size() > 2) usage_error("usage: " + command_table().find("help")->synopsis());
    const Command* c = words[1].empty() ? nullptr : command_table().find(words[1]);
    if (!c) {
        std::string known;
        for (const Command& k : command_table().commands())
            if (!k.word.empty()) known += (known.empty() ? "" : ", ") + k.word;
        usage_error("help " + words[1] + ": no such command; the commands are " + known +
                    " (without one, gauge-preview MODULE draws pictures: gauge-preview --help)");
    }
    std::fputs(command_help(usage_text, *c).c_str(), stdout);
    return 0;
}

const CommandTable& command_table() {
    static const CommandTable t(usage_text, option_table(),
                                {{"", pictures_main}, {"tokens", tokens_main}, {"inspect", inspect_main}, {"serve", serve_command},
                                 {"help", help_main}});
    return t;
}

int run(const std::vector<std::string>& args) {
    CommandLine cl;
    const std::string err = parse_command_line(option_table(), args, cl);
    if (!err.empty()) usage_error(err);
    if (cl.given("--help")) {
        // "serve --help" is "help serve": that command's lines and options.
        const Command* c = cl.positional.empty() ? nullptr : command_table().find(cl.positional[0]);
        if (c && !c->word.empty() && c->word != "help") {
            std::fputs(command_help(usage_text, *c).c_str(), stdout);
            return 0;
        }
        return help_text();
    }
    if (cl.given("--version")) {
        const std::string u = usage_text;
        std::puts(u.substr(0, u.find('\n')).c_str());
        return 0;
    }
    const Command& command = command_table().for_words(cl.positional);
    check_unquoted_paths(args, cl, command);
    if (const std::string why = command_table().check(command, cl); !why.empty()) usage_error(why);
    return command.run(cl);
}

// What an exception is, in words: "faulted reading address 0x00000000".
std::string fault_in_words(const EXCEPTION_RECORD& e) {
    char buf[96];
    switch (e.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR: {
        const ULONG_PTR kind = e.NumberParameters >= 2 ? e.ExceptionInformation[0] : 0;
        std::snprintf(buf, sizeof buf, "faulted %s address 0x%08lX",
                      kind == 1 ? "writing" : kind == 8 ? "executing" : "reading",
                      static_cast<unsigned long>(e.NumberParameters >= 2 ? e.ExceptionInformation[1] : 0));
        return buf;
    }
    case EXCEPTION_BREAKPOINT: return "stopped at a breakpoint instruction";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return "ran an instruction that is not allowed";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "divided by zero";
    case EXCEPTION_STACK_OVERFLOW: return "overflowed the stack";
    default:
        std::snprintf(buf, sizeof buf, "raised exception 0x%08lX", static_cast<unsigned long>(e.ExceptionCode));
        return buf;
    }
}

// A fault inside the module's code (a callback that is not code, a record
// read through a bad pointer) ends the run with one line, like any error:
// "gauge RPM needle 1: value_cb faulted reading address 0x00000000 at 0x10001660".
LONG WINAPI on_fault(EXCEPTION_POINTERS* e) {
    const char* what = module_code_running();
    char at[32];
    std::snprintf(at, sizeof at, " at 0x%08lX",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress)));
    const std::string line = std::string(what ? what : "the run") + " " + fault_in_words(*e->ExceptionRecord) + at +
                             (module_for_faults.empty() ? "" : "; gauge-preview inspect " + module_for_faults + " tells more");
    std::fflush(stdout);
    std::fprintf(stderr, "gauge-preview: %s\n", line.c_str());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// One run: its failure as one line on stderr and a status.
int run_and_report(const std::vector<std::string>& args) {
    try {
        return run(args);
    } catch (const Failure& f) {
        std::fflush(stdout);
        if (!f.what.empty()) std::fprintf(stderr, "gauge-preview: %s\n", common::printable(f.what, true).c_str());
        return f.status;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "gauge-preview: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "gauge-preview: internal error: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int main() {
    SetUnhandledExceptionFilter(on_fault);
    // Messages into a file end their lines as its other text files do (see
    // windows_lines); into a console or a pipe, in \n alone.
    for (FILE* f : {stdout, stderr}) {
        const bool file = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) == FILE_TYPE_DISK;
        _setmode(_fileno(f), file && windows_lines() ? _O_TEXT : _O_BINARY);
    }
    console_in_utf8();
    const std::vector<std::string> args = utf8_arguments();
    // No arguments: a double-click in Explorer.
    if (args.empty())
        end_process(start_without_arguments([](const std::vector<std::string>& a, const Listening& listening) {
            CommandLine cl;
            if (const std::string err = parse_command_line(option_table(), a, cl); !err.empty()) {
                std::fprintf(stderr, "gauge-preview: %s\n", err.c_str());
                return 2;
            }
            module_for_faults = a[1];
            return serve::serve_main(cl, listening);
        }));
    end_process(run_and_report(args));
}
