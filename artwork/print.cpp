// The print layer of every physical face and the layout its scene is built
// from: `pelkad-artwork print DIR` writes, for each face,
//
//   DIR/<face>.png   the printing (marks, numerals, bands, legends, the
//                    nameplate and placard text) as ink over full
//                    transparency: 8-bit RGBA, straight alpha, `scale` times
//                    the face's pixel size, so face pixel (c, r) covers
//                    texture pixels [4c, 4c + 4) x [4r, 4r + 4).
//   DIR/<face>.json  the layout, one object:
//
//   face, resource_id, width, height   the face bitmap (name as in geometry.h)
//   scale                              texture pixels per face pixel (4)
//   print                              the PNG's file name
//   dial      {shape: "circle", cx, cy, r, paint}
//           | {shape: "polygon", points: [[x, y], ...], paint}  (the cluster panel)
//   bezels    [{cx, cy, inner_r, outer_r, paint}]
//   screws    [{cx, cy, head_r, slot_deg}]   slot angle clockwise from +x
//   tube      null | {box, white, grey: rect; mid_x, mid_y, half_height, bow,
//                     white_colour, grey_colour, lines: [rect, rect]}
//             the centre line is y = mid_y - bow * ((x - mid_x) / (box's
//             half length less half_height))^2, the tube 2 * half_height thick
//   ball      null (no face shows a ball of its own: the ball is a needle)
//   windows   [{needle, left, top, right, bottom, corner_r, depth, ground}]
//   plates    [{name, left, top, right, bottom, corner_r, paint}]  nameplate band, placard
//   emblem    null | {word_height, line_height, word: [polygon], lines: [polygon]}
//             a polygon is [[x, y], ...], closed; the word's polygons are
//             its glyph contours, filled by the even-odd rule (counters are
//             holes); each line is one polygon
//   plate     null | {rim_r, rim_half_width, rim_height, ring_r,
//                     ring_half_width, ring_height}   the cover plate's beads
//
// where a rect is {left, top, right, bottom, corner_r} and a colour is
// [r, g, b], sRGB 0-255. All positions are face pixel coordinates (origin
// top-left of the face bitmap, x right, y down), written with three
// decimals so the file is the same bytes on every run.
#include "artwork/print.h"

#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/ink.h"
#include "artwork/paint.h"
#include "common/json.h"
#include "gauges/faces.h"
#include "gauges/geometry.h"

namespace art {

namespace {

namespace g = geometry;

// The print layouts' JSON: spaced, three decimals (common/json.h).
class Json : public json::Writer {
public:
    Json() : json::Writer(json::Style{", ", ": ", 3}) {}
    void colour(const char* k, g::Srgb c) {
        key(k);
        open('[');
        value(int(c.r)), value(int(c.g)), value(int(c.b));
        close(']');
    }
    void rect(const g::Rect& r) {
        open('{');
        field("left", r.left), field("top", r.top), field("right", r.right), field("bottom", r.bottom);
        field("corner_r", r.corner_r);
        close('}');
    }
    void point(double x, double y) {
        open('[');
        value(x), value(y);
        close(']');
    }
};

void header(Json& j, const g::Face& f) {
    j.field("face", f.name);
    j.field("resource_id", int(f.resource_id));
    j.field("width", int(f.width));
    j.field("height", int(f.height));
    j.field("scale", print_scale);
    j.key("print");
    j.value((std::string(f.name) + ".png").c_str());
}

void screws(Json& j, const g::Screw* s, int n) {
    j.key("screws");
    j.open('[');
    for (int i = 0; i < n; ++i) {
        j.open('{');
        j.field("cx", s[i].cx), j.field("cy", s[i].cy), j.field("head_r", s[i].head_r);
        j.field("slot_deg", s[i].slot_deg);
        j.close('}');
    }
    j.close(']');
}

void round_face(Json& j, const g::RoundFace& l) {
    header(j, *l.face);
    j.key("dial");
    j.open('{');
    j.field("shape", "circle");
    j.field("cx", l.dial.cx), j.field("cy", l.dial.cy), j.field("r", l.dial.r);
    j.colour("paint", l.paint);
    j.close('}');
    j.key("bezels");
    j.open('[');
    j.open('{');
    j.field("cx", l.bezel.cx), j.field("cy", l.bezel.cy);
    j.field("inner_r", l.bezel.inner_r), j.field("outer_r", l.bezel.outer_r);
    j.colour("paint", l.bezel_paint);
    j.close('}');
    j.close(']');
    screws(j, l.screws, 4);
}

void empty(Json& j, const char* k, bool list) {
    j.key(k);
    if (list) {
        j.open('[');
        j.close(']');
    } else {
        j.null();
    }
}

// The contours of a path, flattened to polygons.
std::vector<std::vector<g::PointF>> polygons(void (*build)(cairo_t*)) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    set_up(cr);
    cairo_set_tolerance(cr, 0.02);
    build(cr);
    cairo_path_t* path = cairo_copy_path_flat(cr);
    std::vector<std::vector<g::PointF>> out;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        if (d.header.type == CAIRO_PATH_MOVE_TO) out.emplace_back();
        if ((d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) && !out.empty())
            out.back().push_back({path->data[i + 1].point.x, path->data[i + 1].point.y});
    }
    cairo_path_destroy(path);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

void polygon_list(Json& j, const char* k, void (*build)(cairo_t*)) {
    j.key(k);
    j.open('[');
    for (const auto& poly : polygons(build)) {
        j.open('[');
        for (const g::PointF& p : poly) j.point(p.x, p.y);
        j.close(']');
    }
    j.close(']');
}

std::string rpm_json() {
    Json j;
    j.open('{');
    round_face(j, g::rpm_layout);
    empty(j, "tube", false), empty(j, "ball", false), empty(j, "windows", true), empty(j, "plates", true);
    empty(j, "emblem", false), empty(j, "plate", false);
    j.close('}');
    return j.str();
}

std::string mp_json() {
    Json j;
    j.open('{');
    round_face(j, g::mp_layout);
    empty(j, "tube", false), empty(j, "ball", false), empty(j, "windows", true), empty(j, "plates", true);
    empty(j, "emblem", false), empty(j, "plate", false);
    j.close('}');
    return j.str();
}

std::string as_json() {
    const g::Tube& t = g::as_tube;
    Json j;
    j.open('{');
    round_face(j, g::as_layout);
    j.key("tube");
    j.open('{');
    j.key("box"), j.rect(t.box);
    j.key("white"), j.rect(t.white);
    j.key("grey"), j.rect(t.grey);
    j.field("mid_x", t.mid_x), j.field("mid_y", t.mid_y), j.field("half_height", t.half_height);
    j.field("bow", t.bow);
    j.colour("white_colour", t.white_colour), j.colour("grey_colour", t.grey_colour);
    j.key("lines");
    j.open('[');
    j.rect(t.lines[0]), j.rect(t.lines[1]);
    j.close(']');
    j.close('}');
    empty(j, "ball", false), empty(j, "windows", true), empty(j, "plates", true);
    empty(j, "emblem", false), empty(j, "plate", false);
    j.close('}');
    return j.str();
}

std::string blank_json() {
    const g::PlateFace& p = g::blank_layout;
    Json j;
    j.open('{');
    header(j, *p.face);
    j.key("dial");
    j.open('{');
    j.field("shape", "circle");
    j.field("cx", p.plate.cx), j.field("cy", p.plate.cy), j.field("r", p.plate.r);
    j.colour("paint", p.paint);
    j.close('}');
    empty(j, "bezels", true), empty(j, "screws", true);
    empty(j, "tube", false), empty(j, "ball", false), empty(j, "windows", true), empty(j, "plates", true);
    j.key("emblem");
    j.open('{');
    j.field("word_height", p.word_height), j.field("line_height", p.line_height);
    polygon_list(j, "word", emblem_word_path);
    polygon_list(j, "lines", emblem_lines_path);
    j.close('}');
    j.key("plate");
    j.open('{');
    j.field("rim_r", p.rim_r), j.field("rim_half_width", p.rim_half_width), j.field("rim_height", p.rim_height);
    j.field("ring_r", p.ring_r), j.field("ring_half_width", p.ring_half_width);
    j.field("ring_height", p.ring_height);
    j.close('}');
    j.close('}');
    return j.str();
}

std::string op_json() {
    const g::ClusterFace& c = g::op_layout;
    Json j;
    j.open('{');
    header(j, *c.face);
    j.key("dial");
    j.open('{');
    j.field("shape", "polygon");
    j.key("points");
    j.open('[');
    for (const auto& p : c.panel) j.point(p[0], p[1]);
    j.close(']');
    j.colour("paint", c.paint);
    j.close('}');
    empty(j, "bezels", true);
    screws(j, c.placard_screws, 2);
    empty(j, "tube", false), empty(j, "ball", false);
    j.key("windows");
    j.open('[');
    for (const g::Window& w : g::op_windows) {
        const g::Rect r = g::window_rect(w);
        j.open('{');
        j.field("needle", w.needle->name);
        j.field("left", r.left), j.field("top", r.top), j.field("right", r.right), j.field("bottom", r.bottom);
        j.field("corner_r", r.corner_r), j.field("depth", c.window_depth);
        j.colour("ground", c.window_ground);
        j.close('}');
    }
    j.close(']');
    j.key("plates");
    j.open('[');
    auto plate = [&](const char* name, const g::Rect& r, g::Srgb paint) {
        j.open('{');
        j.field("name", name);
        j.field("left", r.left), j.field("top", r.top), j.field("right", r.right), j.field("bottom", r.bottom);
        j.field("corner_r", r.corner_r);
        j.colour("paint", paint);
        j.close('}');
    };
    plate("nameplate", c.nameplate_band, c.paint);
    plate("placard", c.placard, c.placard_paper);
    j.close(']');
    empty(j, "emblem", false), empty(j, "plate", false);
    j.close('}');
    return j.str();
}

// How a print layer is drawn and worn: its drawing, its layout, the
// patches fingers rubbed (face pixels) and the yellowing of its white ink.
struct Ink {
    void (*print)(cairo_t*);
    std::string (*layout)();
    std::vector<WearPatch> rubbed;
    double yellowing;  // of the white ink, by the instrument's age
};

// Dials behind glass wear only with time; the airspeed and manifold
// instruments are the oldest, their white ink the most yellowed. On the cluster, fingers reach the
// placard (its lower edge and right-hand end, where it is pressed and wiped,
// below and beyond its text), the panel left of the heading above it and the
// tail of the maker's name; no figure or legend a pilot reads is rubbed.
// Each is named after the print layer of the bitmap list it draws.
const Ink rpm_face_ink{rpm_print, rpm_json, {}, 0.06};
const Ink mp_face_ink{mp_print, mp_json, {}, 0.12};
const Ink as_face_ink{as_print, as_json, {}, 0.16};
const Ink blank_face_ink{blank_print, blank_json, {}, 0.06};
const Ink op_face_ink{op_print, op_json,
                      {{150.0, 501.5, 95.0, 4.0, 0.55},
                       {350.0, 470.0, 13.0, 30.0, 0.45},
                       {22.0, 402.0, 12.0, 9.0, 0.45},
                       {430.0, 210.0, 36.0, 16.0, 0.30}},
                      0.10};

// Every face of the bitmap list with the print layer it shows; a face whose
// layer is its own carries one ("e1" shows the "AS" dial, so has none). The
// ink's wear is seeded by the face's identifier.
struct Printed {
    const g::Face* face;
    const g::Face* shows;
    uint64_t seed;
    const Ink* ink;
    bool own() const { return face == shows; }
};

#define PELKAD_PRINTED_FACE(id, file, width, height, print) {&g::file, &g::print, uint64_t(id) << 16 | 0x1A4E, &print##_ink},
#define PELKAD_PRINTED_NONE(id, file, width, height, drawing)
const Printed printed[] = {PELKAD_BITMAP_LIST(PELKAD_PRINTED_FACE, PELKAD_PRINTED_NONE)};
#undef PELKAD_PRINTED_NONE
#undef PELKAD_PRINTED_FACE

bool write_text(const std::string& text, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

cairo_surface_t* print_layer(const geometry::Face& face) {
    for (const Printed& p : printed)
        if (p.face == &face && p.own()) {
            Canvas c(face.width * print_scale, face.height * print_scale);
            cairo_scale(c.cr, print_scale, print_scale);
            p.ink->print(c.cr);
            age_ink(c.surface, {p.seed, double(print_scale), p.ink->rubbed, p.ink->yellowing});
            return cairo_surface_reference(c.surface);
        }
    return nullptr;
}

bool write_print(const std::string& dir) {
    for (const Printed& p : printed) {
        if (!p.own()) continue;
        const std::string base = dir + "/" + p.face->name;
        cairo_surface_t* s = print_layer(*p.face);
        const bool png_ok = cairo_surface_write_to_png(s, (base + ".png").c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(s);
        if (!png_ok) {
            std::fprintf(stderr, "pelkad-artwork: cannot write %s.png\n", base.c_str());
            return false;
        }
        if (!write_text(p.ink->layout() + "\n", base + ".json")) {
            std::fprintf(stderr, "pelkad-artwork: cannot write %s.json\n", base.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace art
