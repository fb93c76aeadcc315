// Rendering speed of the preview host, as ratios that hold from machine to
// machine: a 360-frame sweep of the largest gauge against a plain copy of
// the same canvas. Prints figures; never fails.
//
//   preview_benchmark [MODULE]     (default: the build's Pelkad.gau)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <map>
#include <vector>

#include "bench/clock.h"
#include "host/module/module_host.h"
#include "host/draw/compositor.h"
#include "host/draw/pictures.h"

using namespace preview;

namespace {

// Best of `rounds` timings of fn(), in seconds.
template <typename F>
double best(int rounds, F fn) {
    double b = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = now_seconds();
        fn();
        b = std::min(b, now_seconds() - t0);
    }
    return b;
}

volatile uint32_t sink;

}  // namespace

// One run of measurements in the order they print, each block one figure over
// the same prepared gauge and canvas: kept as one function (about 130 lines)
// so that a figure and what it measures read together, top to bottom.
int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : PELKAD_MODULE_PATH;
    ModuleHost host;
    const std::string err = host.load(path);
    if (!err.empty()) {
        std::printf("preview_benchmark: %s\n", err.c_str());
        return 0;
    }
    // The largest gauge: the most canvas.
    GaugeModel g;
    std::string largest;
    long area = -1;
    for (const std::string& name : host.gauge_names()) {
        GaugeModel m;
        if (!host.model(name, m).empty()) continue;
        const long a = long(m.extent.width()) * m.extent.height();
        if (a > area) area = a, largest = name, g = std::move(m);
    }
    if (area < 0) {
        std::printf("preview_benchmark: no gauge could be prepared\n");
        return 0;
    }
    const int frames = 360, rounds = 5;

    // Every frame: each needle's callback, its table, then the drawing.
    auto sweep = [&](FrameRenderer& r) {
        for (int f = 0; f < frames; ++f) {
            const std::vector<double> v = sweep_values(g, f, frames);
            std::vector<double> d;
            for (size_t i = 0; i < g.needles.size(); ++i) d.push_back(needle_direction(g.needles[i], v[i]));
            sink = r.frame(d).px[0].a;
        }
    };
    FrameRenderer renderer(g);
    const Layer& canvas = renderer.background();
    Layer copy = canvas;
    auto copies = [&] {
        for (int f = 0; f < frames; ++f) {
            std::memcpy(copy.px.data(), canvas.px.data(), canvas.px.size() * sizeof(Px));
            sink = copy.px[size_t(f) % copy.px.size()].a;
        }
    };
    // Sweep and copy measured side by side in each round; the ratio of each
    // round, its minimum, median and maximum.
    const int ratio_rounds = 11;
    std::vector<double> ratios, sweeps, copy_times;
    for (int r = 0; r < ratio_rounds; ++r) {
        const double ts = best(1, [&] { sweep(renderer); }) / frames;
        const double tc = best(1, copies) / frames;
        sweeps.push_back(ts), copy_times.push_back(tc), ratios.push_back(ts / tc);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(sweeps.begin(), sweeps.end());
    std::sort(copy_times.begin(), copy_times.end());
    const double t_sweep = sweeps[ratio_rounds / 2], t_copy = copy_times[ratio_rounds / 2];

    // The parts of a frame: the values through callbacks and tables, and the drawing.
    std::vector<std::vector<double>> dirs(frames);
    const double t_values = best(rounds, [&] {
        for (int f = 0; f < frames; ++f) {
            const std::vector<double> v = sweep_values(g, f, frames);
            dirs[f].clear();
            for (size_t i = 0; i < g.needles.size(); ++i) dirs[f].push_back(needle_direction(g.needles[i], v[i]));
        }
    }) / frames;
    const double t_draw = best(rounds, [&] {
        for (int f = 0; f < frames; ++f) sink = renderer.frame(dirs[f]).px[0].a;
    }) / frames;

    // The same needles on a canvas four times the area: the cost per frame
    // should follow the needles, not the canvas.
    GaugeModel big = g;
    big.extent.x1 += g.extent.width();
    big.extent.y1 += g.extent.height();
    FrameRenderer big_renderer(big);
    const double t_big = best(rounds, [&] { sweep(big_renderer); }) / frames;

    // Drawn needle area per frame, for cost per needle pixel.
    double needle_px = 0;
    for (int f = 0; f < frames; ++f) {
        const std::vector<double> v = sweep_values(g, f, frames);
        for (size_t i = 0; i < g.needles.size(); ++i) {
            const NeedleModel& n = g.needles[i];
            const Rect r = needle_bounds(*n.sprite, n.pivot_x, n.pivot_y, n.offset_x, n.offset_y, needle_direction(n, v[i]));
            needle_px += double(r.width()) * r.height();
        }
    }
    needle_px /= frames;

    // Writing a frame out at half size resamples the whole canvas: shown for scale.
    const double t_half = best(3, [&] { sink = resample(renderer.background(), 0.5).px[0].a; });

    std::printf("preview_benchmark: gauge \"%s\", canvas %d x %d (%ld pixels), %zu needles, %d-frame sweep\n",
                largest.c_str(), g.extent.width(), g.extent.height(), area, g.needles.size(), frames);
    std::printf("  frame (callbacks, tables, restore and draw needles): %9.1f us  %8.0f frames/s (median)\n", t_sweep * 1e6, 1 / t_sweep);
    std::printf("  plain copy of the canvas:                            %9.1f us  %8.0f copies/s (median)\n", t_copy * 1e6, 1 / t_copy);
    std::printf("    of which values through callbacks and tables:       %9.1f us\n", t_values * 1e6);
    std::printf("    of which restoring and drawing the needles:         %9.1f us\n", t_draw * 1e6);
    std::printf("  ratio frame / copy: min %.2f  median %.2f  max %.2f over %d rounds (aim: a few copies per frame)\n",
                ratios.front(), ratios[ratio_rounds / 2], ratios.back(), ratio_rounds);
    std::printf("  same needles on 4x the canvas area: frame            %9.1f us  (x%.2f the frame cost; copy would be x4)\n",
                t_big * 1e6, t_big / t_sweep);
    std::printf("  needles' bounding boxes: %.0f pixels per frame (%.1f%% of the canvas), %.1f ns per box pixel\n",
                needle_px, 100 * needle_px / double(area), t_sweep * 1e9 / needle_px);
    std::printf("  resampling the canvas to half size (for output):     %9.1f us  (x%.1f a copy)\n", t_half * 1e6, t_half / t_copy);

    // The six-gauge panel of the README, as a video draws it: each frame the
    // needles move and only what they changed is resampled.
    std::map<std::string, GaugeModel> all;
    std::map<std::string, const GaugeModel*> ptrs;
    for (const std::string& name : host.gauge_names())
        if (host.model(name, all[name]).empty()) ptrs[name] = &all[name];
    std::vector<Placement> panel;
    const struct { const char* g; int x, y, w, h; } places[] = {
        {"RPM", 20, 20, 148, 155}, {"MP", 180, 20, 151, 151}, {"AS", 340, 20, 151, 176},
        {"op", 500, 20, 250, 330}, {"Blank", 20, 220, 148, 148}, {"e1", 180, 230, 151, 178}};
    for (const auto& p : places)
        if (ptrs.count(p.g)) panel.push_back({ptrs[p.g], p.g, {p.x, p.y, p.w, p.h}});
    Compositor renderer6(panel, Style{});
    const int panel_frames = 120;
    const double t_panel = best(3, [&] {
        for (int f = 0; f < panel_frames; ++f) {
            Values v;
            for (auto& [name, m] : all) {
                const auto s = sweep_values(m, f, panel_frames);
                for (size_t i = 0; i < m.needles.size(); ++i) v[m.needles[i].token] = s[i];
            }
            sink = renderer6.frame([&](uint32_t t) { return v.count(t) ? v[t] : 0.0; }).px[0].r;
        }
    }) / panel_frames;
    std::printf("  six-gauge panel %d x %d, a frame as --video draws it:  %9.1f us  %8.0f frames/s (best of 3)\n",
                renderer6.width(), renderer6.height(), t_panel * 1e6, 1 / t_panel);
    return 0;
}
