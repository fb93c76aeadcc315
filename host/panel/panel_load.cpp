#include "host/panel/panel_load.h"

#include <algorithm>
#include <sstream>

#include "host/paths.h"

namespace preview {

namespace {

// The directory a typed path names its file in ("" for a bare name).
std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A bitmap file: a BITMAPFILEHEADER, then the bitmap as the module stores them.
std::string read_bitmap_file(const std::string& path, Bitmap& out) {
    std::string bytes;
    if (!read_whole_file(path, bytes)) return "cannot be read";
    if (bytes.size() < 14 || bytes.compare(0, 2, "BM") != 0) return "is not a bitmap file (.bmp)";
    return parse_dib(reinterpret_cast<const uint8_t*>(bytes.data()) + 14, bytes.size() - 14, out);
}

}  // namespace

std::string load_panel(const std::string& path, const GaugeSet& set, LoadedPanel& out) {
    out = LoadedPanel{};
    out.path = path;
    switch (path_kind(path)) {
    case PathKind::missing: return "--panel " + path + ": no such file";
    case PathKind::directory: return "--panel " + path + " is a directory";
    case PathKind::file: break;
    }
    std::string bytes;
    if (!read_whole_file(path, bytes)) return "--panel " + path + ": cannot be read";
    out.file = read_panel(std::move(bytes));
    check_panel(out.file, set);
    out.backgrounds.resize(out.file.windows.size());
    for (size_t i = 0; i < out.file.windows.size(); ++i) {
        const PanelWindow& w = out.file.windows[i];
        if (w.background.empty() || w.repeats) continue;
        const std::string beside = join_path(directory_of(path), w.background);
        std::string why;
        if (path_kind(beside) != PathKind::file) {
            why = "no such file beside the panel file (" + beside + ")";
        } else {
            Bitmap b;
            why = read_bitmap_file(beside, b);
            if (why.empty()) out.backgrounds[i] = std::move(b);
            else why = beside + " " + why;
        }
        if (!why.empty())
            out.file.problems.push_back({true, w.background_line, "file", w.background + ": " + why + "; the window is drawn without it"});
    }
    std::stable_sort(out.file.problems.begin(), out.file.problems.end(), [](const PanelProblem& a, const PanelProblem& b) {
        return (a.line ? unsigned(a.line) : ~0u) < (b.line ? unsigned(b.line) : ~0u);
    });
    return "";
}

std::string problem_line(const std::string& path, const PanelProblem& p) {
    return path + (p.line ? " " : ": ") + p.text();
}

std::vector<size_t> drawn_windows(const PanelFile& f) {
    std::vector<size_t> out;
    for (size_t i = 0; i < f.windows.size(); ++i)
        if (!f.windows[i].repeats && !f.windows[i].gauges.empty()) out.push_back(i);
    return out;
}

std::vector<Placement> window_placements(const PanelFile& f, size_t w,
                                         const std::function<const GaugeModel*(const std::string&)>& model) {
    std::vector<Placement> out;
    for (size_t i : f.windows.at(w).gauges) {
        const GaugeLine& g = f.gauges[i];
        if (!g.placed) continue;
        out.push_back(Placement{g.ours ? model(g.gauge) : nullptr, g.label(), g.box, i});
    }
    return out;
}

std::string panel_report_text(const LoadedPanel& p) {
    const PanelFile& f = p.file;
    std::ostringstream o;
    o << "panel " << p.path << ": " << (f.form == PanelForm::host ? "the host's panel configuration" : "a plain layout");
    if (f.windows_1252) o << ", read in the Windows code page (Windows-1252)";
    o << "\n";
    for (size_t wi = 0; wi < f.windows.size(); ++wi) {
        const PanelWindow& w = f.windows[wi];
        if (f.form == PanelForm::host) {
            o << "[" << w.name << "] line " << w.line;
            if (w.repeats) o << ": a second section of this name, not drawn";
            else if (w.width) o << ": " << *w.width << " x " << *w.height;
            else o << ": no size_mm";
            if (!w.background.empty()) o << ", background " << w.background << (p.backgrounds.size() > wi && p.backgrounds[wi] ? "" : " (not found)");
            o << "\n";
        }
        for (size_t i : w.gauges) {
            const GaugeLine& g = f.gauges[i];
            o << "  line " << g.line << ": " << g.label() << " at (" << g.box.x << ", " << g.box.y << "), " << g.box.width << " x "
              << g.box.height << (g.ours ? "" : ", another module's (drawn as a placeholder)") << "\n";
        }
    }
    size_t warnings = 0;
    for (const PanelProblem& pr : f.problems)
        if (pr.warning) ++warnings;
    o << warnings << " warning" << (warnings == 1 ? "" : "s") << "\n";
    for (const PanelProblem& pr : f.problems)
        if (pr.warning) o << "  " << problem_line(p.path, pr) << "\n";
    return o.str();
}

}  // namespace preview
