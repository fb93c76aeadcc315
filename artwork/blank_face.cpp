// Face 0x4000 of "Blank": the cover plate for an empty instrument hole.
//
// The plate is modelled as a relief: a height field (flat plate, a raised
// rounded rim just inside the edge, a thin bead ring inside that, and the
// embossed emblem: the slanted word "Pelkad" with horizontal lines through
// and beneath it) is lit from the upper left.  Everything is one dull grey;
// the rim, ring and emblem show only through the light and shadow on their
// slopes.  The relief is sampled four times finer than the bitmap and
// averaged down, which also anti-aliases the plate's outline.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/paint.h"
#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace art {

namespace {

constexpr int ss = 4;  // samples per bitmap pixel, along each axis

// Plate geometry in face pixels; (cx, cy) is the centre of column 126,
// row 129, which is gauge point (135, 129).
constexpr double cx = 126.5, cy = 129.5;
constexpr double plate_r = 122.0;    // outer edge: 244 pixels across
constexpr double rim_r = 115.0;      // crest of the raised rim
constexpr double rim_half = 6.0;     // half width of the rim's rounded profile
constexpr double rim_h = 2.8;        // rim height, in pixels of relief
constexpr double ring_r = 104.0;     // the thin ring inside the rim
constexpr double ring_half = 1.7;
constexpr double ring_h = 0.75;

// The plate's grey, slightly green; the shading is normalised so the plate's
// mean comes out at this colour.
constexpr double target[3] = {82.0, 87.0, 81.0};

// Light from the upper left, above the panel.
constexpr double light[3] = {-0.52, -0.62, 1.0};

// Raised relief of the plate itself (rim and ring) at radius r.
double plate_height(double r) {
    double h = 0.0;
    const double dr = (r - rim_r) / rim_half;
    if (std::abs(dr) < 1.0) {
        const double c = std::cos(dr * std::numbers::pi / 2);
        h += rim_h * c * c;
    }
    const double dq = (r - ring_r) / ring_half;
    if (std::abs(dq) < 1.0) {
        const double c = std::cos(dq * std::numbers::pi / 2);
        h += ring_h * c * c;
    }
    // A narrow chamfer where the plate turns down into the hole.
    if (r > plate_r - 1.6) h -= 0.9 * (r - (plate_r - 1.6)) / 1.6;
    return h;
}

// Separable gaussian blur of an n x n field.
void blur(std::vector<float>& f, int n, double sigma) {
    const int rad = int(std::ceil(sigma * 3));
    std::vector<float> k(2 * rad + 1);
    double sum = 0;
    for (int i = -rad; i <= rad; ++i) sum += k[i + rad] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& v : k) v = float(v / sum);
    std::vector<float> t(f.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s = 0;
            for (int i = -rad; i <= rad; ++i) {
                const int xx = x + i < 0 ? 0 : x + i >= n ? n - 1 : x + i;
                s += k[i + rad] * f[size_t(y) * n + xx];
            }
            t[size_t(y) * n + x] = float(s);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s = 0;
            for (int i = -rad; i <= rad; ++i) {
                const int yy = y + i < 0 ? 0 : y + i >= n ? n - 1 : y + i;
                s += k[i + rad] * t[size_t(yy) * n + x];
            }
            f[size_t(y) * n + x] = float(s);
        }
}

// Coverage of a fine-sampled A8 mask as a float field in 0..1.
std::vector<float> mask_field(cairo_surface_t* s, int n) {
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    std::vector<float> f(size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) f[size_t(y) * n + x] = d[size_t(y) * stride + x] / 255.0f;
    return f;
}

}  // namespace

// The emblem's outlines in face pixels: the slanted word, and the
// horizontal lines through and beneath it, their ends cut on the slant.
// Each adds to the current path of `cr`.
namespace {

struct EmblemBox {
    double top, bottom, left, right;
};

EmblemBox emblem_word_box(cairo_t* cr) {
    const geometry::PlateFace& p = geometry::blank_layout;
    set_font(cr, Font::narrow_bold_oblique, p.word_size);
    const cairo_text_extents_t e = measure(cr, "Pelkad");
    return {p.word_cy - e.height / 2, p.word_cy + e.height / 2, p.plate.cx - e.width / 2, p.plate.cx + e.width / 2};
}

}  // namespace

void emblem_word_path(cairo_t* cr) {
    const geometry::PlateFace& p = geometry::blank_layout;
    set_font(cr, Font::narrow_bold_oblique, p.word_size);
    const cairo_text_extents_t e = measure(cr, "Pelkad");
    cairo_move_to(cr, p.plate.cx - e.width / 2 - e.x_bearing, p.word_cy - (e.y_bearing + e.height / 2));
    cairo_text_path(cr, "Pelkad");
}

void emblem_lines_path(cairo_t* cr) {
    const EmblemBox w = emblem_word_box(cr);
    const double slant = 0.21;
    auto bar = [&](double x0, double x1, double yc, double thick) {
        const double y0 = yc - thick / 2, y1 = yc + thick / 2;
        cairo_new_sub_path(cr);
        cairo_move_to(cr, x0 + slant * (yc - y0), y0);
        cairo_line_to(cr, x1 + slant * (yc - y0), y0);
        cairo_line_to(cr, x1 - slant * (y1 - yc), y1);
        cairo_line_to(cr, x0 - slant * (y1 - yc), y1);
        cairo_close_path(cr);
    };
    const double hgt = w.bottom - w.top;
    // Two lines through the lower half of the word, reaching out past it.
    bar(w.left - 30, w.right + 30, w.top + hgt * 0.56, 2.6);
    bar(w.left - 22, w.right + 22, w.top + hgt * 0.74, 2.6);
    // A heavier line beneath it, and a thin one under that.
    bar(w.left - 10, w.right + 10, w.bottom + 7.0, 3.4);
    bar(w.left + 8, w.right - 8, w.bottom + 12.5, 1.6);
}

namespace {

// The emblem's relief on the fine grid: the word standing highest, the lines
// a little lower, so that where a line meets a letter the letter's edge
// still shows as a small step.
std::vector<float> emblem_height(int n) {
    const geometry::PlateFace& p = geometry::blank_layout;
    cairo_surface_t* word = cairo_image_surface_create(CAIRO_FORMAT_A8, n, n);
    cairo_surface_t* lines = cairo_image_surface_create(CAIRO_FORMAT_A8, n, n);
    for (cairo_surface_t* s : {word, lines}) {
        cairo_t* c = cairo_create(s);
        set_up(c);
        cairo_scale(c, ss, ss);
        cairo_set_source_rgba(c, 0, 0, 0, 1);
        if (s == word) emblem_word_path(c);
        else emblem_lines_path(c);
        cairo_fill(c);
        cairo_destroy(c);
    }
    std::vector<float> w = mask_field(word, n);
    std::vector<float> l = mask_field(lines, n);
    cairo_surface_destroy(word);
    cairo_surface_destroy(lines);
    // Soften the edges into rounded shoulders about two pixels wide.
    blur(w, n, 0.95 * ss);
    blur(l, n, 0.8 * ss);
    std::vector<float> h(size_t(n) * n);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = std::max(float(p.word_height) * w[i], float(p.line_height) * l[i]);
    return h;
}

// Smooth seeded mottling over the plate: bilinear interpolation of a coarse
// random grid, a faint unevenness of the finish.
struct Mottle {
    static constexpr int g = 9;
    double v[g][g];
    explicit Mottle(Rng& rng) {
        for (auto& row : v)
            for (double& x : row) x = rng.normal();
    }
    double at(double x, double y) const {  // x, y in face pixels
        const double gx = x / 256.0 * (g - 1), gy = y / 256.0 * (g - 1);
        const int ix = std::min(int(gx), g - 2), iy = std::min(int(gy), g - 2);
        double fx = gx - ix, fy = gy - iy;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        const double a = v[iy][ix] * (1 - fx) + v[iy][ix + 1] * fx;
        const double b = v[iy + 1][ix] * (1 - fx) + v[iy + 1][ix + 1] * fx;
        return a * (1 - fy) + b * fy;
    }
};

}  // namespace

// The plate carries no printing: its emblem is relief.
void blank_print(cairo_t*) {}

Image blank_face() {
    const geometry::Face& f = geometry::blank_face;
    const int w = f.width, h = f.height;
    const int n = w * ss;  // the face is square

    // Relief on the fine grid.
    const std::vector<float> emblem = emblem_height(n);
    std::vector<float> relief = emblem;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double px = (x + 0.5) / ss, py = (y + 0.5) / ss;
            relief[size_t(y) * n + x] += float(plate_height(std::hypot(px - cx, py - cy)));
        }

    const double ll = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    const double lx = light[0] / ll, ly = light[1] / ll, lz = light[2] / ll;
    // Half-way vector between the light and a viewer straight in front.
    const double hl = std::sqrt(lx * lx + ly * ly + (lz + 1) * (lz + 1));
    const double hx = lx / hl, hy = ly / hl, hz = (lz + 1) / hl;
    const double ambient = 0.38, diffuse = 0.62;
    const double flat = ambient + diffuse * lz;
    constexpr double shininess = 28.0;
    const double spec_flat = std::pow(hz, shininess);

    // Offset of the emblem's cast shadow on the fine grid.
    constexpr int shadow_dx = 5, shadow_dy = 6;

    Rng rng(0x4000B1A4CULL);
    Mottle mottle(rng);

    // Per bitmap pixel: coverage, the grey's multiplier and the added sheen.
    std::vector<double> cover(size_t(w) * h, 0.0), mult(size_t(w) * h, 0.0), sheen(size_t(w) * h, 0.0);
    auto H = [&](int x, int y) {
        x = x < 0 ? 0 : x >= n ? n - 1 : x;
        y = y < 0 ? 0 : y >= n ? n - 1 : y;
        return double(relief[size_t(y) * n + x]);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double px = (x + 0.5) / ss, py = (y + 0.5) / ss;
            const double dx = px - cx, dy = py - cy;
            const double r = std::hypot(dx, dy);
            if (r > plate_r) continue;
            // Surface normal from the relief's slope (per face pixel).
            const double gx = (H(x + 1, y) - H(x - 1, y)) * ss / 2;
            const double gy = (H(x, y + 1) - H(x, y - 1)) * ss / 2;
            const double nl = std::sqrt(gx * gx + gy * gy + 1);
            const double nx = -gx / nl, ny = -gy / nl, nz = 1 / nl;
            const double ndl = std::max(0.0, nx * lx + ny * ly + nz * lz);
            double m = (ambient + diffuse * ndl) / flat;
            // Soft falloff of the light: brighter toward the upper left,
            // dimming toward the lower right and toward the rim.
            const double u = (dx * -0.64 + dy * -0.77) / plate_r;
            m *= 1.0 + 0.11 * u - 0.06 * (r / plate_r) * (r / plate_r);
            // The emblem's soft shadow, cast down and to the right.
            const double e_here = emblem[size_t(y) * n + x];
            const double e_up = (x >= shadow_dx && y >= shadow_dy)
                                    ? emblem[size_t(y - shadow_dy) * n + x - shadow_dx]
                                    : 0.0;
            m *= 1.0 - 0.09 * std::max(0.0, e_up - e_here);
            // Glints on slopes facing the light, over a dull plate.
            const double ndh = std::max(0.0, nx * hx + ny * hy + nz * hz);
            double s = std::max(0.0, std::pow(ndh, shininess) - spec_flat) * 0.32;
            // A broad, gentle specular sheen up and left of centre.
            const double sx = dx + 0.30 * plate_r, sy = dy + 0.36 * plate_r;
            s += 0.06 * std::exp(-(sx * sx + sy * sy) / (2 * std::pow(0.42 * plate_r, 2)));
            const size_t i = size_t(y / ss) * w + x / ss;
            cover[i] += 1.0;
            mult[i] += m;
            sheen[i] += s;
        }

    // Normalise so the fully covered plate averages the target grey.
    double sum_m = 0, sum_s = 0, count = 0;
    for (size_t i = 0; i < cover.size(); ++i) {
        if (cover[i] == 0) continue;
        mult[i] /= cover[i];
        sheen[i] /= cover[i];
        cover[i] /= ss * ss;
        if (cover[i] < 1.0) continue;
        sum_m += mult[i];
        sum_s += sheen[i];
        count += 1;
    }
    const double mean_m = sum_m / count, mean_s = sum_s / count;
    const double sheen_tint[3] = {250.0, 252.0, 246.0};
    double base[3];
    for (int c = 0; c < 3; ++c) base[c] = (target[c] - mean_s * sheen_tint[c]) / mean_m;

    Canvas canvas(w, h);
    edit_pixels(canvas.surface, [&](int x, int y, uint32_t& pixel) {
        const size_t i = size_t(y) * w + x;
        const double grain = rng.normal() * 1.3;
        if (cover[i] == 0) return;
        const double mt = 1.0 + 0.012 * mottle.at(x + 0.5, y + 0.5);
        const unsigned a = unsigned(std::lround(cover[i] * 255));
        if (a == 0) return;
        uint32_t px = a << 24;
        for (int c = 0; c < 3; ++c) {
            double v = base[c] * mult[i] * mt + sheen[i] * sheen_tint[c] + grain;
            v = std::clamp(v, 8.0, 255.0);
            unsigned p = unsigned(std::lround(v * a / 255.0));
            if (p > a) p = a;
            px |= p << (16 - 8 * c);
        }
        pixel = px;
    });
    return canvas.image();
}

}  // namespace art
