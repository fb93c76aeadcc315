/*
 * Composes one proof picture for each calibration row of a gauge and writes it as a PNG.
 * write_proofs gets the face and needle bitmaps from image_of, which keeps them in a cache for the
 * whole run, and paints in a fixed order: face, gauge outline, needles, then the calibration
 * crosses, so that each stays visible over what lies beneath. draw_needle rotates a needle bitmap
 * onto the canvas, and write_png hands the finished pixels to Cairo.
 */
#include "artwork/proof.h"

#include <cairo.h>

#include <algorithm>
#include <deque>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <optional>

#include "artwork/artwork.h"

namespace art {

namespace {

// A needle as the generator draws it, or a committed face read from
// `bitmaps`; null (with a message) for a face that cannot be read.
const Image* image_of(uint32_t id, const std::string& bitmaps) {
    // Callers hold the returned pointers while further images are loaded, as write_proofs does
    // with its face. Appending to a deque leaves existing elements where they are; a vector could
    // move them. The key is the id alone, so an image already loaded is returned whatever
    // directory is passed.
    static std::deque<std::pair<uint32_t, Image>> cache;  // stable addresses
    for (auto& [cid, img] : cache)
        if (cid == id) return &img;
    // Generated artwork is looked up first, so an id found here is drawn in memory and needs no
    // file.
    for (const Artwork& a : all_artwork)
        if (a.resource_id == id) {
            cache.emplace_back(id, a.draw());
            return &cache.back().second;
        }
    for (const RenderedFace& f : rendered_faces)
        if (f.resource_id == id) {
            const std::string path = bitmaps + "/" + f.file;
            std::optional<Image> img = read_bmp(path);
            if (!img) {
                std::fprintf(stderr, "pelkad-artwork: cannot read the face %s\n", path.c_str());
                return nullptr;
            }
            cache.emplace_back(id, *img);
            return &cache.back().second;
        }
    return nullptr;
}

}  // namespace

void draw_needle(Image& canvas, geometry::Point origin, const Image& img,
                 const geometry::Needle& n, double bearing_deg) {
    // The bitmap's +x axis turns to the bearing: angle from +x (screen) is
    // bearing - 90 degrees, clockwise with y down.
    const double a = (bearing_deg - 90.0) * std::numbers::pi / 180.0;
    // A bearing of 90 gives a = 0 and leaves the bitmap unturned. At 180, c is 0 and s is 1, so
    // the canvas pixel 10 below the pivot samples the bitmap 10 columns to the right of its pivot
    // pixel.
    const double c = std::cos(a), s = std::sin(a);
    // The middle of the bitmap's pivot pixel lands on the middle of the
    // gauge's pivot pixel.
    const double px = n.pivot.x + origin.x + 0.5, py = n.pivot.y + origin.y + 0.5;
    // Walks the canvas and looks back into the bitmap, so a turned needle has no holes; stepping
    // through the bitmap instead could miss canvas pixels.
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const double dx = x + 0.5 - px, dy = y + 0.5 - py;
            // Inverse rotation into bitmap coordinates.
            const double bx = c * dx + s * dy + n.offset.x + 0.5, by = -s * dx + c * dy + n.offset.y + 0.5;
            // A plain cast rounds toward zero and would turn -0.3 into column 0, smearing the
            // bitmap's edge; floor gives -1, which the bounds test rejects.
            const int ix = int(std::floor(bx)), iy = int(std::floor(by));
            if (ix < 0 || iy < 0 || ix >= img.width || iy >= img.height) continue;
            const Rgb& p = img.at(ix, iy);
            if (p == surround) continue;
            canvas.at(x, y) = p;
        }
}

bool write_png(const Image& image, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    unsigned char* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.at(x, y);
            // An RGB24 pixel is a native-endian 32-bit word with red in bits 16 to 23, so {160, 0,
            // 0} becomes 0x00A00000. Rows are stepped by Cairo's stride, which is in bytes.
            reinterpret_cast<uint32_t*>(d + size_t(y) * stride)[x] =
                (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
        }
    // Cairo must be told that the pixels were changed behind its back before it reads the surface.
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool write_proofs(const geometry::Gauge& gauge, const std::string& bitmaps, const std::string& dir, int margin) {
    const Image* face = image_of(gauge.face->resource_id, bitmaps);
    if (!face) return false;
    // Starts at 1 so that a gauge without needles still gets a proof of its face.
    int rows = 1;
    for (int i = 0; i < gauge.needle_count; ++i) rows = std::max(rows, gauge.needles[i]->row_count);
    // The face sits face_position.x to the right of the gauge's left edge, so the gauge is that
    // much wider than its face.
    const int gw = geometry::face_position.x + face->width, gh = face->height;
    for (int row = 0; row < rows; ++row) {
        Image canvas(gw + 2 * margin, gh + 2 * margin, Rgb{40, 40, 48});
        const geometry::Point origin{margin, margin};
        for (int y = 0; y < face->height; ++y)
            for (int x = 0; x < face->width; ++x)
                if (!(face->at(x, y) == surround))
                    canvas.at(x + margin + geometry::face_position.x, y + margin) = face->at(x, y);
        for (int x = 0; x < gw; ++x) canvas.at(x + margin, margin) = canvas.at(x + margin, margin + gh - 1) = {160, 0, 0};
        for (int y = 0; y < gh; ++y) canvas.at(margin, y + margin) = canvas.at(margin + gw - 1, y + margin) = {160, 0, 0};
        for (int i = 0; i < gauge.needle_count; ++i) {
            const geometry::Needle& n = *gauge.needles[i];
            // A needle with a shorter table stays at its last row: with tables of 3 and 2 rows,
            // the third proof shows the second needle at its row 2 again.
            const int r = std::min(row, n.row_count - 1);
            draw_needle(canvas, origin, *image_of(n.resource_id, bitmaps), n, geometry::row_bearing(n, r));
            // Mark the calibration point itself with a small cyan cross.
            const int cx = n.rows[r].point.x + margin, cy = n.rows[r].point.y + margin;
            // Each arm is clipped pixel by pixel, since a point near the edge can put part of its
            // cross off the canvas.
            for (int d = -3; d <= 3; ++d) {
                if (cx + d >= 0 && cx + d < canvas.width && cy >= 0 && cy < canvas.height) canvas.at(cx + d, cy) = {0, 255, 255};
                if (cy + d >= 0 && cy + d < canvas.height && cx >= 0 && cx < canvas.width) canvas.at(cx, cy + d) = {0, 255, 255};
            }
        }
        const std::string out = dir + "/" + gauge.name + "_row" + std::to_string(row + 1) + ".png";
        // The first failed write ends the run; proofs of earlier rows stay on disk.
        if (!write_png(canvas, out)) {
            std::fprintf(stderr, "pelkad-artwork: cannot write %s\n", out.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace art
