#include "artwork/ink.h"

#include <algorithm>
#include <cmath>

#include "artwork/paint.h"

namespace art {

namespace {

// Smooth value noise in about [-1, 1]: seeded random values on a lattice of
// `cell` pixels, blended with a smooth step.
class Noise {
public:
    Noise(Rng& rng, int width, int height, double cell)
        : cell_(cell), w_(int(width / cell) + 3), h_(int(height / cell) + 3), v_(size_t(w_) * h_) {
        for (float& x : v_) x = float(rng.uniform(-1.0, 1.0));
    }
    double at(double x, double y) const {
        const double u = x / cell_, v = y / cell_;
        const int i = int(u), j = int(v);
        double fu = u - i, fv = v - j;
        fu = fu * fu * (3 - 2 * fu);
        fv = fv * fv * (3 - 2 * fv);
        auto L = [&](int a, int b) { return double(v_[size_t(b) * w_ + a]); };
        return (L(i, j) * (1 - fu) + L(i + 1, j) * fu) * (1 - fv) + (L(i, j + 1) * (1 - fu) + L(i + 1, j + 1) * fu) * fv;
    }

private:
    double cell_;
    int w_, h_;
    std::vector<float> v_;
};

// Separable gaussian blur of one channel of a w x h field.
void blur(std::vector<float>& f, int w, int h, double sigma) {
    const int rad = int(std::ceil(sigma * 3));
    std::vector<float> k(2 * rad + 1);
    double sum = 0;
    for (int i = -rad; i <= rad; ++i) sum += k[i + rad] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& v : k) v = float(v / sum);
    std::vector<float> t(f.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int i = -rad; i <= rad; ++i) {
                const int xx = std::clamp(x + i, 0, w - 1);
                s += k[i + rad] * f[size_t(y) * w + xx];
            }
            t[size_t(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int i = -rad; i <= rad; ++i) {
                const int yy = std::clamp(y + i, 0, h - 1);
                s += k[i + rad] * t[size_t(yy) * w + x];
            }
            f[size_t(y) * w + x] = s;
        }
}

}  // namespace

void age_ink(cairo_surface_t* surface, const InkAge& age) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t n = size_t(w) * h;

    // Premultiplied channels as floats, 0..1.
    std::vector<float> ch[4];
    for (auto& c : ch) c.resize(n);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const size_t i = size_t(y) * w + x;
            ch[0][i] = float((p >> 16) & 0xFF) / 255.0f;
            ch[1][i] = float((p >> 8) & 0xFF) / 255.0f;
            ch[2][i] = float(p & 0xFF) / 255.0f;
            ch[3][i] = float(p >> 24) / 255.0f;
        }
    }
    // Ink spreads a little into the paint below; coloured bands, laid on
    // as a wash, have softer edges still.
    const double s = age.scale;
    std::vector<float> soft = ch[3];
    blur(soft, w, h, 0.75 * s);
    // Broad ink (plates, bands, bars), where flakes come away; fine strokes,
    // the marks and figures that are read, keep their ink.
    std::vector<float> broad = ch[3];
    blur(broad, w, h, 2.0 * s);
    for (auto& c : ch) blur(c, w, h, 0.30 * s);

    Rng rng(age.seed);
    const Noise edge_fine(rng, w, h, 0.55 * s), edge_coarse(rng, w, h, 1.6 * s);
    const Noise tone(rng, w, h, 9.0 * s), fade(rng, w, h, 22.0 * s);
    const Noise pits(rng, w, h, 0.45 * s), pit_zones(rng, w, h, 6.0 * s);
    const Noise rub(rng, w, h, 2.5 * s);
    const double warm[3] = {236 / 255.0, 229 / 255.0, 208 / 255.0};

    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const float ab = ch[3][i];
            if (ab < 0.004f) {
                row[x] = 0;
                continue;
            }
            const double px = x + 0.5, py = y + 0.5;
            double c[3];
            for (int k = 0; k < 3; ++k) c[k] = ch[k][i] / ab;
            const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
            const double wash = smoothstep(0.25, 0.55, hi > 0 ? (hi - lo) / hi : 0.0);
            const double cover = ab * (1 - wash) + soft[i] * wash;
            // Irregular edge: the blurred coverage, moved by fine noise,
            // through a soft threshold at one half.
            const double rough = 1.0 - 0.65 * wash;
            const double e = cover + rough * (0.16 * edge_fine.at(px, py) + 0.10 * edge_coarse.at(px, py));
            double a = smoothstep(0.22 - 0.1 * wash, 0.78 + 0.1 * wash, e);
            // Wear: broad faint fading, sparse pits, rubbed patches.
            a *= 1.0 - 0.03 * clamp01(fade.at(px, py) * 1.5);
            const double pit = pits.at(px, py) + 0.55 * pit_zones.at(px, py);
            a *= 1.0 - 0.5 * smoothstep(0.88, 1.0, pit) * smoothstep(0.85, 0.98, broad[i]);
            for (const WearPatch& p : age.rubbed) {
                const double dx = (px / s - p.cx) / p.rx, dy = (py / s - p.cy) / p.ry;
                const double d2 = dx * dx + dy * dy;
                if (d2 >= 1.0) continue;
                const double fall = (1.0 - d2) * (1.0 - d2);
                const double uneven = 0.6 + 0.4 * rub.at(px, py);
                a *= 1.0 - p.strength * fall * clamp01(uneven);
            }
            if (a < 0.004) {
                row[x] = 0;
                continue;
            }
            // The ink's colour, with a little variation in tone; light ink a
            // touch warm with age, the older instruments' more.
            const double t = 1.0 + 0.035 * tone.at(px, py);
            const double light = clamp01((c[0] + c[1] + c[2]) / 3.0);
            const double y = age.yellowing * light;
            for (int k = 0; k < 3; ++k) c[k] = clamp01((c[k] * (1 - y) + warm[k] * y) * t);
            const uint32_t A = uint32_t(std::lround(a * 255));
            auto P = [&](double v) { return std::min(A, uint32_t(std::lround(v * a * 255))); };
            row[x] = (A << 24) | (P(c[0]) << 16) | (P(c[1]) << 8) | P(c[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace art
