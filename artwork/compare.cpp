// The artwork check compares a face rendered again with the committed
// bitmap. Two renders of the same scene with different sampling (another
// seed, another processor's rounding) differ by noise all over the face, a
// large difference in a few pixels and none in the structure; a printed
// element moved by a pixel differs by little in each pixel but everywhere
// along its edges. So the check looks at local structure: each small window
// of one picture is matched against the other picture where it stands and
// moved by one pixel each way, in colour as well as in lightness. Noise
// matches equally badly everywhere; a moved element matches clearly better
// moved back.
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
// this share of its squared colour difference, and at least this much RMS
// colour difference (CIELAB Delta E, about 2.5 sRGB levels of grey each).
constexpr double moved_share = 0.35, moved_delta_e = 3.2;
// Tolerances the noise of another render stays within. Measured: the six
// faces rendered with another seed (every sample and all the camera's noise
// different) come out at 31 to 35 dB, with at most 0.1 % of a face's pixels
// on the other side of the key, and no window moved (the first windows
// move below Delta E 2.2); a print moved by one pixel moves 4 to 180
// windows, matched Delta E 5.7 to 30 better.
constexpr double min_psnr = 28.0, max_key_share = 0.002;

// A pixel in CIELAB (D65 white), the space in which equal distances look
// about equally different, in hue as in lightness: a red mark on a grey of
// its own lightness stands out as clearly as a black one on white.
struct Lab {
    float l, a, b;
};

float linear(uint8_t c) {
    const double s = c / 255.0;
    return float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
}

std::vector<Lab> lab(const Image& img) {
    float lin[256];
    for (int i = 0; i < 256; ++i) lin[i] = linear(uint8_t(i));
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    std::vector<Lab> out(img.px.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double r = lin[img.px[i].r], g = lin[img.px[i].g], b = lin[img.px[i].b];
        const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
        const double fx = f(x), fy = f(y), fz = f(z);
        out[i] = {float(116 * fy - 16), float(500 * (fx - fy)), float(200 * (fy - fz))};
    }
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

    const std::vector<Lab> la = lab(a), lb = lab(b);
    auto ssd = [&](int x0, int y0, int dx, int dy) {
        double s = 0;
        for (int y = y0; y < y0 + window; ++y)
            for (int x = x0; x < x0 + window; ++x) {
                const Lab& p = la[size_t(y) * w + x];
                const Lab& q = lb[size_t(y + dy) * w + x + dx];
                s += double(p.l - q.l) * (p.l - q.l) + double(p.a - q.a) * (p.a - q.a) + double(p.b - q.b) * (p.b - q.b);
            }
        return s;
    };
    const double n = window * window;
    for (int y0 = 1; y0 + window + 1 <= h; y0 += stride)
        for (int x0 = 1; x0 + window + 1 <= w; x0 += stride) {
            const double here = ssd(x0, y0, 0, 0);
            if (here < n * moved_delta_e * moved_delta_e) continue;
            double best = here;
            int bx = 0, by = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    const double s = ssd(x0, y0, dx, dy);
                    if (s < best) best = s, bx = dx, by = dy;
                }
            const double gain = here - best;
            if (gain > moved_share * here && gain > n * moved_delta_e * moved_delta_e) {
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
        std::snprintf(line, sizeof line, " (most near (%d, %d), Delta E %.1f better matched %+d, %+d px off)", d.moved_x,
                      d.moved_y, d.moved_gain, d.moved_dx, d.moved_dy);
        out += line;
    }
    out += d.ok(width, height) ? ": ok" : ": differs";
    return out;
}

}  // namespace art
