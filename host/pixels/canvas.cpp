#include "host/pixels/canvas.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace preview {

Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? Rect{} : r;
}

Sprite make_sprite(const Bitmap& b) {
    Sprite s;
    s.width = b.width;
    s.height = b.height;
    s.px.resize(b.pixels.size());
    for (size_t i = 0; i < b.pixels.size(); ++i) {
        const Rgb8& c = b.pixels[i];
        s.px[i] = c == surround ? Px{0, 0, 0, 0} : Px{c.r, c.g, c.b, 255};
    }
    s.visible = visible_bounds(b);
    const int pw = s.width + 2;
    s.padded.assign(size_t(pw) * (s.height + 2), Px{0, 0, 0, 0});
    for (int y = 0; y < s.height; ++y)
        std::copy(&s.px[size_t(y) * s.width], &s.px[size_t(y) * s.width] + s.width, &s.padded[size_t(y + 1) * pw + 1]);
    return s;
}

void draw_face(Layer& layer, const Sprite& face, int x, int y, int ox, int oy) {
    const int dx = x - ox - layer.origin_x, dy = y - oy - layer.origin_y;
    for (int r = 0; r < face.height; ++r) {
        const int ly = r + dy;
        if (ly < 0 || ly >= layer.height) continue;
        for (int c = 0; c < face.width; ++c) {
            const int lx = c + dx;
            if (lx < 0 || lx >= layer.width) continue;
            const Px& p = face.at(c, r);
            if (p.a) layer.at(lx, ly) = p;
        }
    }
}

namespace {

struct Frame {
    double dx, dy;  // the bitmap's +x axis on the gauge
    double nx, ny;  // the bitmap's +y axis on the gauge
};

Frame frame_for(double bearing_deg) {
    const double r = bearing_deg * std::numbers::pi / 180.0;
    const double s = std::sin(r), c = std::cos(r);
    return {s, -c, c, s};
}

}  // namespace

Rect needle_bounds(const Sprite& n, int px, int py, int ox, int oy, double bearing_deg) {
    if (n.visible.empty()) return {};
    const Frame f = frame_for(bearing_deg);
    // Pixel centres sit on whole index coordinates; bilinear sampling reaches
    // one pixel beyond the visible ones.
    const double u0 = n.visible.x0 - 1 - ox, u1 = n.visible.x1 - ox;
    const double v0 = n.visible.y0 - 1 - oy, v1 = n.visible.y1 - oy;
    double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
    for (double u : {u0, u1})
        for (double v : {v0, v1}) {
            const double x = px + u * f.dx + v * f.nx, y = py + u * f.dy + v * f.ny;
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
    return {int(std::floor(xmin)) - 1, int(std::floor(ymin)) - 1, int(std::ceil(xmax)) + 2, int(std::ceil(ymax)) + 2};
}

namespace {

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Narrows the steps k in [lo, hi) to those for which start + k * step lies
// strictly between min and max (all fixed point).
void clip_steps(int64_t start, int64_t step, int64_t min, int64_t max, int64_t& lo, int64_t& hi) {
    if (step == 0) {
        if (!(start > min && start < max)) hi = lo;
        return;
    }
    int64_t first, last;  // first and last k inside
    if (step > 0) {
        first = floor_div(min - start, step) + 1;
        last = floor_div(max - 1 - start, step);
    } else {
        first = floor_div(start - max, -step) + 1;
        last = floor_div(start - min - 1, -step);
    }
    lo = std::max(lo, first);
    hi = std::min(hi, last + 1);
}

}  // namespace

Rect draw_needle(Layer& layer, const Sprite& n, int px, int py, int ox, int oy, double bearing_deg) {
    const Rect r = intersect(needle_bounds(n, px, py, ox, oy, bearing_deg), layer.bounds());
    if (r.empty()) return r;
    const Frame f = frame_for(bearing_deg);
    const int pw = n.width + 2;
    // Bitmap coordinates u, v of gauge pixel (X, Y), in fixed point with 16
    // fractional bits: integer stepping and sampling keep the loops free of
    // floating-point conversions. Steps of one pixel in X and in Y:
    constexpr double one = 65536.0;
    const int64_t du_x = std::llround(f.dx * one), dv_x = std::llround(f.nx * one);
    const int64_t du_y = std::llround(f.dy * one), dv_y = std::llround(f.ny * one);
    // At the rectangle's top-left pixel.
    const int64_t u00 = std::llround((ox + (r.x0 - px) * f.dx + (r.y0 - py) * f.dy) * one);
    const int64_t v00 = std::llround((oy + (r.x0 - px) * f.nx + (r.y0 - py) * f.ny) * one);
    // Coordinates from which bilinear sampling reaches a visible pixel.
    const int64_t umin = int64_t(n.visible.x0 - 1) << 16, umax = int64_t(n.visible.x1) << 16;
    const int64_t vmin = int64_t(n.visible.y0 - 1) << 16, vmax = int64_t(n.visible.y1) << 16;
    for (int Y = r.y0; Y < r.y1; ++Y) {
        const int64_t ur = u00 + (Y - r.y0) * du_y, vr = v00 + (Y - r.y0) * dv_y;
        int64_t k0 = 0, k1 = r.x1 - r.x0;
        clip_steps(ur, du_x, umin, umax, k0, k1);
        clip_steps(vr, dv_x, vmin, vmax, k0, k1);
        if (k0 >= k1) continue;
        // Inside the span u and v stay within the bitmap, so 32 bits hold them.
        int32_t U = int32_t(ur + k0 * du_x), V = int32_t(vr + k0 * dv_x);
        const int32_t su = int32_t(du_x), sv = int32_t(dv_x);
        Px* out = &layer.at(r.x0 + int(k0) - layer.origin_x, Y - layer.origin_y);
        for (int k = int(k0); k < int(k1); ++k, U += su, V += sv, ++out) {
            const int iu = U >> 16, iv = V >> 16;  // floor, also for -1 < u < 0
            const uint32_t tu = uint32_t(U >> 8) & 0xFF, tv = uint32_t(V >> 8) & 0xFF;
            const Px* a = &n.padded[size_t(iv + 1) * pw + iu + 1];
            const Px* b = a + 1;
            const Px* c = a + pw;
            const Px* d = c + 1;
            const uint32_t wa = (256 - tu) * (256 - tv), wb = tu * (256 - tv), wc = (256 - tu) * tv, wd = tu * tv;
            const uint32_t sa = (wa * a->a + wb * b->a + wc * c->a + wd * d->a + 32768) >> 16;
            if (sa == 0) continue;
            const uint32_t sr = (wa * a->r + wb * b->r + wc * c->r + wd * d->r + 32768) >> 16;
            const uint32_t sg = (wa * a->g + wb * b->g + wc * c->g + wd * d->g + 32768) >> 16;
            const uint32_t sb = (wa * a->b + wb * b->b + wc * c->b + wd * d->b + 32768) >> 16;
            const uint32_t keep = 255 - sa;
            out->r = uint8_t(std::min<uint32_t>(255, sr + (out->r * keep + 127) / 255));
            out->g = uint8_t(std::min<uint32_t>(255, sg + (out->g * keep + 127) / 255));
            out->b = uint8_t(std::min<uint32_t>(255, sb + (out->b * keep + 127) / 255));
            out->a = uint8_t(std::min<uint32_t>(255, sa + (out->a * keep + 127) / 255));
        }
    }
    return r;
}

void copy_rect(Layer& to, const Layer& from, const Rect& rect) {
    const Rect r = intersect(rect, from.bounds());
    for (int y = r.y0; y < r.y1; ++y) {
        const Px* src = &from.at(r.x0 - from.origin_x, y - from.origin_y);
        std::copy(src, src + r.width(), &to.at(r.x0 - to.origin_x, y - to.origin_y));
    }
}

namespace {

// Filter taps along one axis: output pixel i (scaled coordinate o + i)
// takes count[i] source pixels of a line of n (starting at gauge coordinate
// s) from first[i] on, weighed by the weights from offset[i] on. The weights
// are floats, kept as doubles for the kernels below.
struct Taps {
    std::vector<int> first, count, offset;
    std::vector<double> w;
    int reach_lo = 0, reach_hi = 0;  // the source span all taps together reach
};

Taps make_taps(int out_origin, int out_n, int src_origin, int n, double scale) {
    Taps t;
    t.first.resize(out_n), t.count.resize(out_n), t.offset.resize(out_n);
    const double reach = std::max(1.0, 1.0 / scale);
    for (int i = 0; i < out_n; ++i) {
        const double c = (out_origin + i + 0.5) / scale - 0.5 - src_origin;
        const int lo = int(std::floor(c - reach)) + 1;
        const int hi = int(std::ceil(c + reach)) - 1;
        // Taps beyond the layer's edge count as transparent: they weigh in
        // the sum but add nothing.
        double sum = 0;
        for (int k = lo; k <= hi; ++k) sum += std::max(0.0, 1.0 - std::abs(k - c) / reach);
        t.first[i] = std::max(lo, 0);
        t.offset[i] = int(t.w.size());
        for (int k = t.first[i]; k <= std::min(hi, n - 1); ++k)
            t.w.push_back(double(float(std::max(0.0, 1.0 - std::abs(k - c) / reach) / sum)));
        t.count[i] = int(t.w.size()) - t.offset[i];
    }
    return t;
}

// The taps of a resampling depend only on the two layers' places and the
// scale, so each panel size computes them once: frames redone region by
// region ask for the same ones again and again. Each thread keeps the last
// 32 sets (each gauge placed in a window has one).
struct TapPair {
    int key[8] = {};
    double scale = 0;
    Taps x, y;
};

// What a thread keeps between resamplings: the taps, and the rows of floats.
struct ThreadScratch {
    static constexpr size_t kept = 32;
    TapPair cache[kept];
    size_t next = 0;
    std::vector<float> mid;
};

// Made on a thread's first resampling, held by a plain pointer: a
// thread_local object with a destructor is destroyed as the thread ends by
// the runtime's exit hooks, which under Wine ran it after its storage had
// gone now and then (a video's drawing thread faulted in ~vector as it
// ended). A thread that draws and ends hands it back (release_thread_scratch).
thread_local ThreadScratch* scratch = nullptr;

ThreadScratch& thread_scratch() {
    if (!scratch) scratch = new ThreadScratch;
    return *scratch;
}

const TapPair& taps_for(const Layer& in, double scale, const Layer& out) {
    constexpr size_t kept = ThreadScratch::kept;
    TapPair* cache = thread_scratch().cache;
    size_t& next = thread_scratch().next;
    const int key[8] = {out.origin_x, out.width, in.origin_x, in.width, out.origin_y, out.height, in.origin_y, in.height};
    for (size_t i = 0; i < kept; ++i)
        if (cache[i].scale == scale && std::equal(key, key + 8, cache[i].key)) return cache[i];
    TapPair& c = cache[next++ % kept];
    c.x = make_taps(out.origin_x, out.width, in.origin_x, in.width, scale);
    c.y = make_taps(out.origin_y, out.height, in.origin_y, in.height, scale);
    std::copy(key, key + 8, c.key);
    c.scale = scale;
    return c;
}

// The kernels compute exactly what the scalar definition does on the x87
// unit, so every thread and every path gives the same pixels: along rows a
// pixel is the sum of weight * channel (each product exact in a double) held
// at full precision, then rounded to a float; down columns each term is
// added to a float sum and the sum rounded to a float after every term;
// the result is that sum plus one half, held to 0..255 and cut to a whole
// number.

// One output pixel of the row pass: 4 floats (r, g, b, a) at `out`.
inline void row_pixel(const Px* src, const double* w, int count, float* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128d rg = _mm_setzero_pd(), ba = _mm_setzero_pd();
    for (int k = 0; k < count; ++k) {
        int32_t bits;
        std::memcpy(&bits, &src[k], 4);
        const __m128i p = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
        const __m128d wk = _mm_set1_pd(w[k]);
        rg = _mm_add_pd(rg, _mm_mul_pd(wk, _mm_cvtepi32_pd(p)));
        ba = _mm_add_pd(ba, _mm_mul_pd(wk, _mm_cvtepi32_pd(_mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2)))));
    }
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(rg), _mm_cvtpd_ps(ba)));
}

}  // namespace

Layer resample(const Layer& in, double scale) {
    if (scale == 1.0) return in;
    const int ox = int(std::floor(in.origin_x * scale)), oy = int(std::floor(in.origin_y * scale));
    const int w = std::max(1, int(std::ceil((in.origin_x + in.width) * scale)) - ox);
    const int h = std::max(1, int(std::ceil((in.origin_y + in.height) * scale)) - oy);
    Layer out(w, h, ox, oy);
    resample_into(in, scale, out, out.bounds());
    return out;
}

void release_thread_scratch() {
    delete scratch;
    scratch = nullptr;
}

void resample_into(const Layer& in, double scale, Layer& out, const Rect& region) {
    const Rect r = intersect(region, out.bounds());
    if (r.empty()) return;
    if (scale == 1.0) return copy_rect(out, in, r);
    const TapPair& taps = taps_for(in, scale, out);
    const Taps& tx = taps.x;
    const Taps& ty = taps.y;
    const int cx0 = r.x0 - out.origin_x, cx1 = r.x1 - out.origin_x;
    const int cy0 = r.y0 - out.origin_y, cy1 = r.y1 - out.origin_y;
    // The source rows that the region's rows reach.
    int y0 = in.height, y1 = 0;
    for (int y = cy0; y < cy1; ++y)
        if (ty.count[y]) y0 = std::min(y0, ty.first[y]), y1 = std::max(y1, ty.first[y] + ty.count[y]);
    if (y1 <= y0) y0 = y1 = 0;
    // Rows first, into floats: the region's columns of the rows it reaches.
    const int mw = cx1 - cx0;
    std::vector<float>& mid = thread_scratch().mid;
    mid.resize(size_t(mw) * (y1 - y0) * 4);
    for (int y = y0; y < y1; ++y) {
        const Px* row = &in.at(0, y);
        float* m = &mid[size_t(y - y0) * mw * 4];
        for (int x = cx0; x < cx1; ++x, m += 4) row_pixel(row + tx.first[x], &tx.w[tx.offset[x]], tx.count[x], m);
    }
    const __m128d half = _mm_set1_pd(0.5), lo = _mm_setzero_pd(), hi = _mm_set1_pd(255.0);
    for (int y = cy0; y < cy1; ++y) {
        const int count = ty.count[y];
        const double* w = &ty.w[ty.offset[y]];
        const float* col = mid.data() + (size_t(ty.first[y] - y0) * mw) * 4;
        Px* o = &out.at(cx0, y);
        // One term of a column's sum: the sum so far plus weight * value,
        // rounded to floats.
        auto step = [](__m128 acc, const float* m, __m128d wk) {
            const __m128 v = _mm_loadu_ps(m);
            const __m128d rg = _mm_add_pd(_mm_cvtps_pd(acc), _mm_mul_pd(wk, _mm_cvtps_pd(v)));
            const __m128d ba =
                _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(acc, acc)), _mm_mul_pd(wk, _mm_cvtps_pd(_mm_movehl_ps(v, v))));
            return _mm_movelh_ps(_mm_cvtpd_ps(rg), _mm_cvtpd_ps(ba));
        };
        auto pixel = [&](__m128 acc) {
            auto q = [&](__m128 f) { return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_cvtps_pd(f), half), lo), hi)); };
            const __m128i c = _mm_unpacklo_epi64(q(acc), q(_mm_movehl_ps(acc, acc)));  // r, g, b, a as int32
            const __m128i b8 = _mm_packus_epi16(_mm_packs_epi32(c, c), _mm_setzero_si128());
            uint32_t bits = uint32_t(_mm_cvtsi128_si32(b8));
            Px p;
            std::memcpy(&p, &bits, 4);
            p.r = std::min(p.r, p.a), p.g = std::min(p.g, p.a), p.b = std::min(p.b, p.a);
            return p;
        };
        // Two pixels at a time: they share the row's weights, and their sums
        // proceed side by side.
        const size_t stride = size_t(mw) * 4;
        int x = 0;
        for (; x + 1 < mw; x += 2) {
            __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
            const float* m = col + size_t(x) * 4;
            for (int k = 0; k < count; ++k, m += stride) {
                const __m128d wk = _mm_set1_pd(w[k]);
                a0 = step(a0, m, wk);
                a1 = step(a1, m + 4, wk);
            }
            o[x] = pixel(a0);
            o[x + 1] = pixel(a1);
        }
        for (; x < mw; ++x) {
            __m128 acc = _mm_setzero_ps();
            const float* m = col + size_t(x) * 4;
            for (int k = 0; k < count; ++k, m += stride) acc = step(acc, m, _mm_set1_pd(w[k]));
            o[x] = pixel(acc);
        }
    }
}

void composite(Image& img, const Layer& l, int x, int y) { composite(img, l, x, y, Rect{0, 0, img.width, img.height}); }

void composite(Image& img, const Layer& l, int x, int y, const Rect& clip) {
    const Rect on = intersect(intersect(clip, Rect{0, 0, img.width, img.height}), Rect{x, y, x + l.width, y + l.height});
    if (on.empty()) return;
    const int c0 = on.x0 - x, c1 = on.x1 - x, r0 = on.y0 - y, r1 = on.y1 - y;
    for (int r = r0; r < r1; ++r) {
        const Px* p = &l.at(0, r);
        Rgb8* o = &img.at(x, y + r);
        for (int c = c0; c < c1; ++c) {
            const int a = p[c].a;
            if (a == 255) {
                o[c] = Rgb8{p[c].r, p[c].g, p[c].b};
            } else if (a) {
                const int k = 255 - a;
                o[c].r = uint8_t(std::min(255, p[c].r + (o[c].r * k + 127) / 255));
                o[c].g = uint8_t(std::min(255, p[c].g + (o[c].g * k + 127) / 255));
                o[c].b = uint8_t(std::min(255, p[c].b + (o[c].b * k + 127) / 255));
            }
        }
    }
}

Image flatten(const Layer& l, Rgb8 bg) {
    Image img(l.width, l.height, bg);
    composite(img, l, 0, 0);
    return img;
}

void fill_rect(Image& img, int x0, int y0, int x1, int y1, Rgb8 c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
    if (x1 <= x0 || y1 <= y0) return;
    Rgb8* first = &img.at(x0, y0);
    std::fill(first, first + (x1 - x0), c);
    for (int y = y0 + 1; y < y1; ++y) std::memcpy(&img.at(x0, y), first, size_t(x1 - x0) * sizeof(Rgb8));
}

void outline_rect(Image& img, int x0, int y0, int x1, int y1, Rgb8 c) {
    fill_rect(img, x0 - 1, y0 - 1, x1 + 1, y0, c);
    fill_rect(img, x0 - 1, y1, x1 + 1, y1 + 1, c);
    fill_rect(img, x0 - 1, y0, x0, y1, c);
    fill_rect(img, x1, y0, x1 + 1, y1, c);
}

void line(Image& img, double x0, double y0, double x1, double y1, Rgb8 c) {
    const int steps = int(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const int x = int(std::floor(x0 + t * (x1 - x0))), y = int(std::floor(y0 + t * (y1 - y0)));
        if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.at(x, y) = c;
    }
}

void blit(Image& to, const Image& from, int x, int y) {
    for (int r = 0; r < from.height; ++r)
        for (int c = 0; c < from.width; ++c) {
            const int tx = x + c, ty = y + r;
            if (tx >= 0 && ty >= 0 && tx < to.width && ty < to.height) to.at(tx, ty) = from.at(c, r);
        }
}

}  // namespace preview
