// The artwork check compares a face rendered again with the committed
// bitmap. Two renders of the same scene with different sampling (another
// seed, another processor's rounding) differ by noise all over the face, a
// large difference in a few pixels and none in the structure; a printed
// element moved by a pixel differs by little in each pixel but everywhere
// along its edges. So the check looks at local structure: each small window
// of one picture is matched against the other picture where it stands and
// moved by one pixel each way. Noise matches equally badly everywhere; a
// moved element matches clearly better moved back.
#include "artwork/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace art {

namespace {

// The window the structure is matched in, and how far apart windows start.
constexpr int window = 12, stride = 4;
// A window has moved when matching it one pixel off takes away more than
// this share of its squared difference, and at least this many RMS levels.
constexpr double moved_share = 0.35, moved_levels = 8.0;
// Tolerances the noise of another render stays within. Measured: the faces
// rendered with another seed (every sample and all the camera's noise
// different) come out at 31 to 35 dB, with at most 0.1 % of a face's pixels
// on the other side of the key, and no window moved; a print moved by one
// pixel moves 12 to 80 windows, each matched 12 to 80 levels better.
constexpr double min_psnr = 28.0, max_key_share = 0.002;

std::vector<float> luma(const Image& img) {
    std::vector<float> out(img.px.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.2126f * img.px[i].r + 0.7152f * img.px[i].g + 0.0722f * img.px[i].b;
    return out;
}

}  // namespace

bool Difference::ok(int width, int height) const {
    return same_size && moved == 0 && psnr >= min_psnr && key_changed <= max_key_share * width * height;
}

Difference compare(const Image& a, const Image& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.same_size = false;
        return d;
    }
    const int w = a.width, h = a.height;
    double sq = 0;
    for (size_t i = 0; i < a.px.size(); ++i) {
        const Rgb p = a.px[i], q = b.px[i];
        sq += double(p.r - q.r) * (p.r - q.r) + double(p.g - q.g) * (p.g - q.g) + double(p.b - q.b) * (p.b - q.b);
        d.key_changed += (p == surround) != (q == surround);
    }
    const double mse = sq / (3.0 * w * h);
    d.psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);

    const std::vector<float> la = luma(a), lb = luma(b);
    auto ssd = [&](int x0, int y0, int dx, int dy) {
        double s = 0;
        for (int y = y0; y < y0 + window; ++y)
            for (int x = x0; x < x0 + window; ++x) {
                const double e = la[size_t(y) * w + x] - lb[size_t(y + dy) * w + x + dx];
                s += e * e;
            }
        return s;
    };
    const double n = window * window;
    for (int y0 = 1; y0 + window + 1 <= h; y0 += stride)
        for (int x0 = 1; x0 + window + 1 <= w; x0 += stride) {
            const double here = ssd(x0, y0, 0, 0);
            if (here < n * moved_levels * moved_levels) continue;
            double best = here;
            int bx = 0, by = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const double s = ssd(x0, y0, dx, dy);
                    if (s < best) best = s, bx = dx, by = dy;
                }
            const double gain = here - best;
            if (gain > moved_share * here && gain > n * moved_levels * moved_levels) {
                ++d.moved;
                const double rms = std::sqrt(gain / n);
                if (rms > d.moved_gain)
                    d.moved_gain = rms, d.moved_x = x0 + window / 2, d.moved_y = y0 + window / 2, d.moved_dx = bx,
                    d.moved_dy = by;
            }
        }
    return d;
}

std::string describe(const std::string& name, const Difference& d, int width, int height) {
    char line[512];
    if (!d.same_size) {
        std::snprintf(line, sizeof line, "%s: the two pictures differ in size", name.c_str());
        return line;
    }
    std::snprintf(line, sizeof line, "%s: PSNR %.1f dB, %d key pixels changed, %d windows moved", name.c_str(), d.psnr,
                  d.key_changed, d.moved);
    std::string out = line;
    if (d.moved) {
        std::snprintf(line, sizeof line, " (most near (%d, %d), %.0f levels better matched %+d, %+d px off)", d.moved_x,
                      d.moved_y, d.moved_gain, d.moved_dx, d.moved_dy);
        out += line;
    }
    out += d.ok(width, height) ? ": ok" : ": differs";
    return out;
}

}  // namespace art
