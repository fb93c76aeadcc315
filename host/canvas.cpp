/*
 * Holds the preview's pixel work, from a bitmap to a finished picture. A bitmap becomes a sprite,
 * a face and turned needles are drawn from sprites onto a layer, and the layer is resampled if
 * need be and then composited onto an opaque image. Rectangles are half-open and, for layers,
 * given in gauge coordinates (scaled ones after resampling), while at() takes layer-local
 * positions, so callers of at() subtract the layer's origin first. Layer colours are premultiplied
 * by alpha, which the filters and the blending both rely on.
 */
#include "host/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace preview {

// An empty operand is dropped rather than merged, so its coordinates cannot stretch the result.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Disjoint inputs would leave a left edge beyond the right one, so such a result is replaced by
// the default Rect.
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? Rect{} : r;
}

// Pixels of the surround colour become fully transparent with zero colour and the others fully
// opaque, so the sprite is premultiplied without any multiplication.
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
    // The padded copy has a one-pixel transparent border, putting pixel (x, y) at (y + 1) * pw + x
    // + 1. draw_needle can then read all four neighbours at an edge without bounds checks, and the
    // edge fades out.
    const int pw = s.width + 2;
    s.padded.assign(size_t(pw) * (s.height + 2), Px{0, 0, 0, 0});
    for (int y = 0; y < s.height; ++y)
        std::copy(&s.px[size_t(y) * s.width], &s.px[size_t(y) * s.width] + s.width, &s.padded[size_t(y + 1) * pw + 1]);
    return s;
}

// Puts bitmap pixel (ox, oy) on gauge pixel (x, y). Pixels that are not transparent replace what
// is there instead of blending, which suits the 0 or 255 alpha that make_sprite produces.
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

// The bitmap's +x axis points along the bearing. At 90 degrees the axes are (1, 0) and (0, 1), so
// the bitmap appears as stored; at 0 its +x axis points straight up.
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
    // The visible box is half-open: its last row is y1 - 1, so y1 is already the one row beyond
    // that sampling can reach.
    const double v0 = n.visible.y0 - 1 - oy, v1 = n.visible.y1 - oy;
    double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
    for (double u : {u0, u1})
        for (double v : {v0, v1}) {
            const double x = px + u * f.dx + v * f.nx, y = py + u * f.dy + v * f.ny;
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
    // The far edges are exclusive, so ceil + 1 would just include the extreme corner; the
    // remaining pixel on each side is a margin for rounding.
    return {int(std::floor(xmin)) - 1, int(std::floor(ymin)) - 1, int(std::ceil(xmax)) + 2, int(std::ceil(ymax)) + 2};
}

namespace {

// Plain division truncates toward zero, which is wrong for negative offsets: -5 / 3 gives -1,
// while this returns -((5 + 2) / 3) = -2.
int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Narrows the steps k in [lo, hi) to those for which start + k * step lies
// strictly between min and max (all fixed point).
void clip_steps(int64_t start, int64_t step, int64_t min, int64_t max, int64_t& lo, int64_t& hi) {
    // Without a step the coordinate is constant along the row, so either the whole range stays or
    // it is emptied.
    if (step == 0) {
        if (!(start > min && start < max)) hi = lo;
        return;
    }
    int64_t first, last;  // first and last k inside
    if (step > 0) {
        // Both bounds are exclusive. With start 0, step 3, min 5 and max 12, first is 1 + 1 = 2
        // (value 6) and last is 11 / 3 = 3 (value 9); k = 4 would land on 12 and is left out.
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

// Works backwards from each gauge pixel to the bitmap point that covers it, so the turned needle
// has no holes. The returned rectangle contains every pixel that may have changed.
Rect draw_needle(Layer& layer, const Sprite& n, int px, int py, int ox, int oy, double bearing_deg) {
    const Rect r = intersect(needle_bounds(n, px, py, ox, oy, bearing_deg), layer.bounds());
    if (r.empty()) return r;
    const Frame f = frame_for(bearing_deg);
    const int pw = n.width + 2;
    // Bitmap coordinates u, v of gauge pixel (X, Y), in fixed point with 16
    // fractional bits: integer stepping and sampling keep the loops free of
    // floating-point conversions. Steps of one pixel in X and in Y:
    constexpr double one = 65536.0;
    // The axes are perpendicular unit vectors, so the inverse rotation is just their dot products
    // with the offset from the pivot: one pixel in X moves u by dx and v by nx.
    const int64_t du_x = std::llround(f.dx * one), dv_x = std::llround(f.nx * one);
    const int64_t du_y = std::llround(f.dy * one), dv_y = std::llround(f.ny * one);
    // At the rectangle's top-left pixel.
    const int64_t u00 = std::llround((ox + (r.x0 - px) * f.dx + (r.y0 - py) * f.dy) * one);
    const int64_t v00 = std::llround((oy + (r.x0 - px) * f.nx + (r.y0 - py) * f.ny) * one);
    // Coordinates from which bilinear sampling reaches a visible pixel.
    const int64_t umin = int64_t(n.visible.x0 - 1) << 16, umax = int64_t(n.visible.x1) << 16;
    const int64_t vmin = int64_t(n.visible.y0 - 1) << 16, vmax = int64_t(n.visible.y1) << 16;
    for (int Y = r.y0; Y < r.y1; ++Y) {
        // Each row starts from the top-left value, not from the end of the previous row's span,
        // because clipping makes the spans differ in length.
        const int64_t ur = u00 + (Y - r.y0) * du_y, vr = v00 + (Y - r.y0) * dv_y;
        int64_t k0 = 0, k1 = r.x1 - r.x0;
        // Clipping uses the same integers that the pixel loop steps through, so no rounding
        // difference can carry a sample outside the padded bitmap.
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
            // The four weights add up to 65536. Halfway between an opaque and a transparent pixel
            // (tu = 128, tv = 0), wa and wb are both 32768 and sa comes to 128.
            const uint32_t wa = (256 - tu) * (256 - tv), wb = tu * (256 - tv), wc = (256 - tu) * tv, wd = tu * tv;
            const uint32_t sa = (wa * a->a + wb * b->a + wc * c->a + wd * d->a + 32768) >> 16;
            if (sa == 0) continue;
            const uint32_t sr = (wa * a->r + wb * b->r + wc * c->r + wd * d->r + 32768) >> 16;
            const uint32_t sg = (wa * a->g + wb * b->g + wc * c->g + wd * d->g + 32768) >> 16;
            const uint32_t sb = (wa * a->b + wb * b->b + wc * c->b + wd * d->b + 32768) >> 16;
            const uint32_t keep = 255 - sa;
            // Premultiplied source-over: the sampled colour already carries its coverage, so only
            // the destination is scaled, by keep / 255 with rounding.
            out->r = uint8_t(std::min<uint32_t>(255, sr + (out->r * keep + 127) / 255));
            out->g = uint8_t(std::min<uint32_t>(255, sg + (out->g * keep + 127) / 255));
            out->b = uint8_t(std::min<uint32_t>(255, sb + (out->b * keep + 127) / 255));
            out->a = uint8_t(std::min<uint32_t>(255, sa + (out->a * keep + 127) / 255));
        }
    }
    return r;
}

// Clips to the source only; the caller must make sure that the part copied lies inside the
// destination.
void copy_rect(Layer& to, const Layer& from, const Rect& rect) {
    const Rect r = intersect(rect, from.bounds());
    for (int y = r.y0; y < r.y1; ++y) {
        const Px* src = &from.at(r.x0 - from.origin_x, y - from.origin_y);
        std::copy(src, src + r.width(), &to.at(r.x0 - to.origin_x, y - to.origin_y));
    }
}

namespace {

// The source pixels behind one output pixel: consecutive layer-local positions from first, with
// their weights. The weights are empty when the output pixel lies out of the source's reach.
struct Tap {
    int first;
    std::vector<float> w;
};

// Filter taps along one axis: output pixel i (scaled coordinate o + i) from
// source pixels of a line of n starting at gauge coordinate s.
std::vector<Tap> taps(int out_origin, int out_n, int src_origin, int n, double scale) {
    std::vector<Tap> t(out_n);
    // The triangle filter widens as the picture shrinks, so that no source pixel is skipped; when
    // enlarging it stays at 1, which is bilinear interpolation.
    const double reach = std::max(1.0, 1.0 / scale);
    for (int i = 0; i < out_n; ++i) {
        // The halves convert between pixel indices and pixel centres. At scale 0.5 with both
        // origins 0, output pixel 0 is centred at 0.5 and spans k = -1 to 2 with raw weights 0.25,
        // 0.75, 0.75, 0.25. Pixel -1 does not exist, so the stored weights 0.375, 0.375, 0.125 add
        // up to 0.875 and the edge fades.
        const double c = (out_origin + i + 0.5) / scale - 0.5 - src_origin;
        const int lo = int(std::floor(c - reach)) + 1;
        const int hi = int(std::ceil(c + reach)) - 1;
        // Taps beyond the layer's edge count as transparent: they weigh in
        // the sum but add nothing.
        double sum = 0;
        for (int k = lo; k <= hi; ++k) sum += std::max(0.0, 1.0 - std::abs(k - c) / reach);
        t[i].first = std::max(lo, 0);
        for (int k = t[i].first; k <= std::min(hi, n - 1); ++k)
            t[i].w.push_back(float(std::max(0.0, 1.0 - std::abs(k - c) / reach) / sum));
    }
    return t;
}

}  // namespace

Layer resample(const Layer& in, double scale) {
    if (scale == 1.0) return in;
    // The near edge rounds down and the far edge up, so partly covered border pixels are kept: 5
    // pixels from origin 0 at scale 0.5 give 3.
    const int ox = int(std::floor(in.origin_x * scale)), oy = int(std::floor(in.origin_y * scale));
    const int w = std::max(1, int(std::ceil((in.origin_x + in.width) * scale)) - ox);
    const int h = std::max(1, int(std::ceil((in.origin_y + in.height) * scale)) - oy);
    Layer out(w, h, ox, oy);
    resample_into(in, scale, out, out.bounds());
    return out;
}

// Overwrites the region, given in scaled coordinates, without blending. The taps are built for the
// whole output layer and the region only selects among them, so a partial redo gives the same
// pixels as a full pass.
void resample_into(const Layer& in, double scale, Layer& out, const Rect& region) {
    const Rect r = intersect(region, out.bounds());
    if (r.empty()) return;
    if (scale == 1.0) return copy_rect(out, in, r);
    // The taps depend only on the two layers' places and the scale; frames
    // redone region by region ask for the same ones again and again, so each
    // thread keeps the last few sets (a panel's gauges each have one).
    struct Taps {
        int key[8] = {};
        double scale = 0;
        std::vector<Tap> tx, ty;
    };
    thread_local Taps cache[8];
    thread_local size_t next = 0;
    const int key[8] = {out.origin_x, out.width, in.origin_x, in.width, out.origin_y, out.height, in.origin_y, in.height};
    Taps* found = nullptr;
    for (Taps& c : cache)
        if (c.scale == scale && std::equal(key, key + 8, c.key)) found = &c;
    if (!found) {
        // Slots are reused in turn, so a thread that cycles through more than eight sets
        // recomputes the taps on each call.
        found = &cache[next++ % 8];
        found->tx = taps(out.origin_x, out.width, in.origin_x, in.width, scale);
        found->ty = taps(out.origin_y, out.height, in.origin_y, in.height, scale);
        std::copy(key, key + 8, found->key);
        found->scale = scale;
    }
    const std::vector<Tap>& tx = found->tx;
    const std::vector<Tap>& ty = found->ty;
    const int cx0 = r.x0 - out.origin_x, cx1 = r.x1 - out.origin_x;
    const int cy0 = r.y0 - out.origin_y, cy1 = r.y1 - out.origin_y;
    // The source rows that the region's rows reach.
    int y0 = in.height, y1 = 0;
    for (int y = cy0; y < cy1; ++y)
        if (!ty[y].w.empty()) y0 = std::min(y0, ty[y].first), y1 = std::max(y1, ty[y].first + int(ty[y].w.size()));
    // When the region reaches no source row, the intermediate buffer is empty and the loops below
    // write transparent pixels.
    if (y1 <= y0) y0 = y1 = 0;
    // Rows first, into floats: the region's columns of the rows it reaches.
    const int mw = cx1 - cx0;
    std::vector<float> mid(size_t(mw) * (y1 - y0) * 4, 0.0f);
    for (int y = y0; y < y1; ++y)
        for (int x = cx0; x < cx1; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const Tap& t = tx[x];
            for (size_t k = 0; k < t.w.size(); ++k) {
                const Px& p = in.at(t.first + int(k), y);
                acc[0] += t.w[k] * p.r, acc[1] += t.w[k] * p.g, acc[2] += t.w[k] * p.b, acc[3] += t.w[k] * p.a;
            }
            std::copy(acc, acc + 4, &mid[(size_t(y - y0) * mw + (x - cx0)) * 4]);
        }
    for (int y = cy0; y < cy1; ++y) {
        const Tap& t = ty[y];
        for (int x = cx0; x < cx1; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.w.size(); ++k) {
                const float* m = &mid[(size_t(t.first + int(k) - y0) * mw + (x - cx0)) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.w[k] * m[c];
            }
            auto q = [](float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
            Px p{q(acc[0]), q(acc[1]), q(acc[2]), q(acc[3])};
            // The channels are summed and rounded separately, so a colour could end up just above
            // its alpha; capping it keeps the result premultiplied.
            p.r = std::min(p.r, p.a), p.g = std::min(p.g, p.a), p.b = std::min(p.b, p.a);
            out.at(x, y) = p;
        }
    }
}

// Here (x, y) is the image position of the layer's top-left pixel; the layer's own origin plays no
// part. The image has no alpha and stays opaque: a layer pixel of colour 128 and alpha 128 over
// 100 gives 128 + 50 = 178.
void composite(Image& img, const Layer& l, int x, int y) {
    for (int r = 0; r < l.height; ++r) {
        const int iy = y + r;
        if (iy < 0 || iy >= img.height) continue;
        for (int c = 0; c < l.width; ++c) {
            const int ix = x + c;
            if (ix < 0 || ix >= img.width) continue;
            const Px& p = l.at(c, r);
            if (!p.a) continue;
            Rgb8& o = img.at(ix, iy);
            const int k = 255 - p.a;
            o.r = uint8_t(std::min(255, p.r + (o.r * k + 127) / 255));
            o.g = uint8_t(std::min(255, p.g + (o.g * k + 127) / 255));
            o.b = uint8_t(std::min(255, p.b + (o.b * k + 127) / 255));
        }
    }
}

Image flatten(const Layer& l, Rgb8 bg) {
    Image img(l.width, l.height, bg);
    composite(img, l, 0, 0);
    return img;
}

// The far edges are exclusive, and a rectangle that is empty after clipping draws nothing.
void fill_rect(Image& img, int x0, int y0, int x1, int y1, Rgb8 c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img.at(x, y) = c;
}

// The one-pixel frame lies just outside the given rectangle, leaving its contents untouched; the
// top and bottom strips include the corners.
void outline_rect(Image& img, int x0, int y0, int x1, int y1, Rgb8 c) {
    fill_rect(img, x0 - 1, y0 - 1, x1 + 1, y0, c);
    fill_rect(img, x0 - 1, y1, x1 + 1, y1 + 1, c);
    fill_rect(img, x0 - 1, y0, x0, y1, c);
    fill_rect(img, x1, y0, x1 + 1, y1, c);
}

void line(Image& img, double x0, double y0, double x1, double y1, Rgb8 c) {
    // The extra step keeps the divisor above zero when both ends coincide, and keeps each move
    // under one pixel so that the line has no gaps.
    const int steps = int(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        // Rounding down sends -0.5 to -1, where the bounds test drops it; truncation would draw it
        // on column or row 0.
        const int x = int(std::floor(x0 + t * (x1 - x0))), y = int(std::floor(y0 + t * (y1 - y0)));
        if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.at(x, y) = c;
    }
}

// Copies pixels as they are, and drops those that fall outside the target.
void blit(Image& to, const Image& from, int x, int y) {
    for (int r = 0; r < from.height; ++r)
        for (int c = 0; c < from.width; ++c) {
            const int tx = x + c, ty = y + r;
            if (tx >= 0 && ty >= 0 && tx < to.width && ty < to.height) to.at(tx, ty) = from.at(c, r);
        }
}

}  // namespace preview
