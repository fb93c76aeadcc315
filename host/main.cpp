// gauge-preview: renders a gauge module's gauges headless, loading the
// module the way the panel host does.
//
//   gauge-preview MODULE GAUGE... [options]      GAUGE may be "all"
//   gauge-preview inspect MODULE                 records and their invariants
//
// Options:
//   --set TOKEN=VALUE   a variable's value (repeatable); others read 0
//   --csv FILE          one frame per row, one column per token (header row)
//   --scale S           picture scale (default 1)
//   --out DIR           where pictures go (default .)
//   --sweep [N]         a strip of N frames (default 12) running every needle
//                       across its table
//   --sheet             a contact sheet: each calibration row, NaN, both bounds
//   --panel FILE        the gauges of a layout file on one canvas
//   --report            each needle's table, span and unreachable rows, as
//                       text (stdout and GAUGE_report.txt) and a plot
//   --background R,G,B  colour under the surround (default 48,48,56)
//   --services          list the host service calls the module made
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "host/inspect.h"
#include "host/module_host.h"
#include "host/pictures.h"

using namespace preview;

namespace {

// A bad argument, module, gauge or token: reported on one line by main,
// which exits with status 2 after the module (if loaded) has been stopped.
struct UsageError {
    std::string what;
};

[[noreturn]] void usage_error(const std::string& what) { throw UsageError{what}; }

// Anything else that stops the run (a picture that cannot be written): status 1.
struct RunError {
    std::string what;
};

std::string join(const std::vector<std::string>& v, const char* sep = ", ") {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
    return s;
}

bool parse_double(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* b = s.c_str();
    char* e = nullptr;
    if (s == "nan" || s == "NaN") {
        out = std::nan("");
        return true;
    }
    out = std::strtod(b, &e);
    return *e == 0;
}

bool parse_token(const std::string& s, uint32_t& out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* e = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &e, 0);
    if (*e || v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, line.find(';') != std::string::npos && line.find(',') == std::string::npos ? ';' : ','))
        out.push_back(trim(cell));
    if (!line.empty() && (line.back() == ',' || line.back() == ';')) out.push_back("");
    return out;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

struct Options {
    std::string module;
    std::vector<std::string> gauges;
    Values values;
    std::string csv, panel, out = ".";
    Style style;
    int sweep = 0;
    bool sheet = false, report = false, services = false;
};

std::string path_join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    const char last = dir.back();
    return dir + (last == '\\' || last == '/' ? "" : "\\") + name;
}

void write_or_fail(const Image& img, const std::string& path) {
    if (!write_png(img, path)) {
        throw RunError{"cannot write " + path};
    }
    std::printf("wrote %s (%d x %d)\n", path.c_str(), img.width, img.height);
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> pos;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) usage_error(a + " needs " + what);
            return argv[++i];
        };
        if (a == "--set") {
            const std::string kv = next("TOKEN=VALUE");
            const auto eq = kv.find('=');
            uint32_t t;
            double v;
            if (eq == std::string::npos || !parse_token(kv.substr(0, eq), t) || !parse_double(kv.substr(eq + 1), v))
                usage_error("--set " + kv + ": expected TOKEN=VALUE, e.g. --set 161=12000");
            o.values[t] = v;
        } else if (a == "--csv") {
            o.csv = next("a file");
        } else if (a == "--scale") {
            const std::string s = next("a number");
            if (!parse_double(s, o.style.scale) || !(o.style.scale >= 0.05 && o.style.scale <= 8))
                usage_error("--scale " + s + ": expected a number from 0.05 to 8");
        } else if (a == "--out") {
            o.out = next("a directory");
        } else if (a == "--sweep") {
            o.sweep = 12;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                uint32_t n;
                const std::string s = argv[i + 1];
                if (parse_token(s, n)) {
                    if (n < 2 || n > 720) usage_error("--sweep " + s + ": expected 2 to 720 frames");
                    o.sweep = int(n);
                    ++i;
                }
            }
        } else if (a == "--sheet") {
            o.sheet = true;
        } else if (a == "--report") {
            o.report = true;
        } else if (a == "--services") {
            o.services = true;
        } else if (a == "--panel") {
            o.panel = next("a layout file");
        } else if (a == "--background") {
            const std::string s = next("R,G,B");
            int r, g, b;
            char tail;
            if (std::sscanf(s.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3 || r < 0 || g < 0 || b < 0 || r > 255 ||
                g > 255 || b > 255)
                usage_error("--background " + s + ": expected R,G,B from 0 to 255");
            o.style.background = Rgb8{uint8_t(r), uint8_t(g), uint8_t(b)};
        } else if (a.size() > 1 && a[0] == '-') {
            usage_error("unknown option " + a +
                        "; options: --set, --csv, --scale, --out, --sweep, --sheet, --panel, --report, --background, --services");
        } else {
            pos.push_back(a);
        }
    }
    if (pos.empty()) usage_error("no module given; usage: gauge-preview MODULE GAUGE... [options] | inspect MODULE");
    o.module = pos[0];
    o.gauges.assign(pos.begin() + 1, pos.end());
    return o;
}

struct Frames {
    std::vector<Values> frames;
    std::vector<uint32_t> tokens;  // columns
};

Frames read_csv(const std::string& path, const Values& base) {
    std::string text;
    if (!read_file(path, text)) usage_error("cannot read CSV file " + path);
    std::istringstream in(text);
    std::string line;
    Frames f;
    std::vector<int> column_token;  // index into tokens, -1 for a column ignored
    bool header = true;
    int no = 0;
    while (std::getline(in, line)) {
        ++no;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const auto cells = split_csv(line);
        if (header) {
            header = false;
            for (const std::string& c : cells) {
                uint32_t t;
                if (parse_token(c, t)) {
                    column_token.push_back(int(f.tokens.size()));
                    f.tokens.push_back(t);
                } else if (c == "time" || c == "t" || c == "frame" || c == "seconds") {
                    column_token.push_back(-1);
                } else {
                    usage_error(path + ": column \"" + c + "\" is not a token number (or time/frame)");
                }
            }
            if (f.tokens.empty()) usage_error(path + ": the header row names no token");
            continue;
        }
        if (cells.size() != column_token.size())
            usage_error(path + " line " + std::to_string(no) + ": " + std::to_string(cells.size()) + " cells, the header has " +
                        std::to_string(column_token.size()));
        Values v = base;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (column_token[i] < 0) continue;
            double d;
            if (!parse_double(cells[i], d))
                usage_error(path + " line " + std::to_string(no) + ": \"" + cells[i] + "\" is not a number");
            v[f.tokens[size_t(column_token[i])]] = d;
        }
        f.frames.push_back(v);
    }
    if (f.frames.empty()) usage_error(path + ": no frames after the header row");
    return f;
}

int inspect_main(int argc, char** argv) {
    if (argc != 3) usage_error("usage: gauge-preview inspect MODULE");
    std::string bytes;
    if (!read_file(argv[2], bytes)) usage_error(std::string("cannot read module ") + argv[2]);
    const InspectResult r = inspect_module(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::fputs(r.text.c_str(), stdout);
    for (const std::string& p : r.problems) std::printf("PROBLEM: %s\n", p.c_str());
    if (!r.readable) {
        std::fprintf(stderr, "gauge-preview: %s: %s\n", argv[2], r.problems.empty() ? "unreadable" : r.problems[0].c_str());
        return 1;
    }
    std::printf("%zu problem%s\n", r.problems.size(), r.problems.size() == 1 ? "" : "s");
    return r.problems.empty() ? 0 : 1;
}

}  // namespace

const char usage[] =
    "usage: gauge-preview MODULE GAUGE... [options]     GAUGE may be \"all\"\n"
    "       gauge-preview inspect MODULE\n"
    "options:\n"
    "  --set TOKEN=VALUE   a variable's value (repeatable); others read 0\n"
    "  --csv FILE          one frame per row, one column per token (header row of tokens; time/frame ignored)\n"
    "  --scale S           picture scale, 0.05 to 8 (default 1)\n"
    "  --out DIR           where pictures go (default .)\n"
    "  --sweep [N]         GAUGE_sweep.png: N frames (default 12) running every needle across its table\n"
    "  --sheet             GAUGE_sheet.png: each calibration row, NaN and both bounds\n"
    "  --panel FILE        the gauges of a layout file (GAUGE X Y WIDTH HEIGHT per line) on one canvas\n"
    "  --report            each needle's table, span and unreachable rows: text and GAUGE_report.png\n"
    "  --background R,G,B  colour where the gauge leaves the surround undrawn (default 48,48,56)\n"
    "  --services          list the host service calls the module made\n";

int run(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "inspect") return inspect_main(argc, argv);
    Options o = parse(argc, argv);

    ModuleHost host;
    if (GetFileAttributesA(o.module.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Name the modules that do exist beside it.
        const auto slash = o.module.find_last_of("\\/");
        const std::string dir = slash == std::string::npos ? "" : o.module.substr(0, slash + 1);
        std::vector<std::string> found;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "*.gau").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do found.push_back(dir + fd.cFileName);
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        usage_error("missing module " + o.module + "; modules there: " + (found.empty() ? "none" : join(found)));
    }
    const std::string err = host.load(o.module);
    if (!err.empty()) usage_error(err);
    const auto names = host.gauge_names();

    std::vector<PanelEntry> layout;
    if (!o.panel.empty()) {
        std::string text;
        if (!read_file(o.panel, text)) usage_error("cannot read panel layout " + o.panel);
        const std::string perr = parse_panel(text, layout);
        if (!perr.empty()) usage_error(o.panel + ": " + perr);
        for (const PanelEntry& e : layout) o.gauges.push_back(e.gauge);
    }
    if (o.gauges.empty()) usage_error("no gauge given; the module has: " + join(names) + " (or all)");
    std::vector<std::string> wanted;
    for (const std::string& g : o.gauges) {
        if (g == "all") {
            for (const std::string& n : names)
                if (std::find(wanted.begin(), wanted.end(), n) == wanted.end()) wanted.push_back(n);
            continue;
        }
        if (!host.find(g)) usage_error("unknown gauge \"" + g + "\"; the module has: " + join(names));
        if (std::find(wanted.begin(), wanted.end(), g) == wanted.end()) wanted.push_back(g);
    }

    std::map<std::string, GaugeModel> models;
    std::set<uint32_t> tokens;
    for (const std::string& g : wanted) {
        const std::string merr = host.model(g, models[g]);
        if (!merr.empty()) {
            std::fprintf(stderr, "gauge-preview: %s\n", merr.c_str());
            return 1;
        }
        for (const NeedleModel& n : models[g].needles) tokens.insert(n.token);
    }
    auto check_token = [&](uint32_t t, const std::string& where) {
        if (tokens.count(t)) return;
        std::vector<std::string> known;
        for (uint32_t k : tokens) known.push_back(std::to_string(k));
        usage_error(where + ": no needle of " + join(wanted) + " reads token " + std::to_string(t) +
                    "; tokens read: " + (known.empty() ? "none" : join(known)));
    };
    for (const auto& [t, v] : o.values) check_token(t, "--set " + std::to_string(t));
    Frames frames;
    if (!o.csv.empty()) {
        frames = read_csv(o.csv, o.values);
        for (uint32_t t : frames.tokens) check_token(t, o.csv);
    }
    if (o.out != "." && !CreateDirectoryA(o.out.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        usage_error("cannot create output directory " + o.out);

    auto value_reader = [](const Values& v) {
        return [&v](uint32_t t) {
            auto it = v.find(t);
            return it == v.end() ? 0.0 : it->second;
        };
    };

    const bool special = o.sweep || o.sheet || o.report;
    if (!o.panel.empty()) {
        std::map<std::string, const GaugeModel*> ptrs;
        for (auto& [k, m] : models) ptrs[k] = &m;
        std::string stem = o.panel;
        const auto slash = stem.find_last_of("\\/");
        if (slash != std::string::npos) stem = stem.substr(slash + 1);
        const auto dot = stem.find_last_of('.');
        if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
        if (frames.frames.empty()) {
            write_or_fail(panel_picture(layout, ptrs, o.values, o.style), path_join(o.out, stem + ".png"));
        } else {
            for (size_t f = 0; f < frames.frames.size(); ++f) {
                char name[32];
                std::snprintf(name, sizeof name, "_%04zu.png", f + 1);
                write_or_fail(panel_picture(layout, ptrs, frames.frames[f], o.style), path_join(o.out, stem + name));
            }
        }
    } else {
        for (const std::string& g : wanted) {
            const GaugeModel& m = models[g];
            if (o.sheet) write_or_fail(contact_sheet(m, o.style), path_join(o.out, g + "_sheet.png"));
            if (o.sweep) write_or_fail(sweep_strip(m, o.sweep, 6, o.style), path_join(o.out, g + "_sweep.png"));
            if (o.report) {
                const std::string text = report_text(m);
                std::fputs(text.c_str(), stdout);
                std::ofstream(path_join(o.out, g + "_report.txt"), std::ios::binary) << text;
                write_or_fail(report_plot(m), path_join(o.out, g + "_report.png"));
            }
            if (special && frames.frames.empty() && o.values.empty()) continue;
            FrameRenderer r(m);
            if (frames.frames.empty()) {
                write_or_fail(frame_picture(m, r, directions_for(m, value_reader(o.values)), o.style),
                              path_join(o.out, g + ".png"));
            } else {
                for (size_t f = 0; f < frames.frames.size(); ++f) {
                    char name[32];
                    std::snprintf(name, sizeof name, "_%04zu.png", f + 1);
                    write_or_fail(frame_picture(m, r, directions_for(m, value_reader(frames.frames[f])), o.style),
                                  path_join(o.out, g + name));
                }
            }
        }
    }
    if (o.services || !service_calls().empty()) {
        std::printf("host service calls: %zu\n", service_calls().size());
        for (const ServiceCall& c : service_calls())
            std::printf("  slot %d element %p value 0x%08X\n", c.slot, c.element, unsigned(c.value));
    }
    return 0;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "gauge-preview: %s\n", e.what.c_str());
        return 2;
    } catch (const RunError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "gauge-preview: %s\n", e.what.c_str());
        return 1;
    }
}
