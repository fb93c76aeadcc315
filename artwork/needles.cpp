// The needle bitmaps, drawn pixel by pixel to their exact layouts.
//
// Every needle points toward +x from its pivot (`offset` in geometry.h). Only
// the pixels set here are artwork; everything else stays pure black, the
// surround the host leaves undrawn. No artwork pixel is pure black: the
// darkest fringes and fades stop at a dark grey well above the key.
#include <algorithm>
#include <cmath>

#include "artwork/artwork.h"
#include "gauges/geometry.h"

namespace art {

namespace {

Image blank_of(uint32_t id) {
    const geometry::Bitmap* b = geometry::find_bitmap(id);
    return Image(b->width, b->height);
}

constexpr Rgb white{255, 255, 255};

Rgb grey(int v) { return {uint8_t(v), uint8_t(v), uint8_t(v)}; }

// An edgewise-meter bar of the "op" cluster, for needle n's bitmap: white from
// `reach` columns beyond the pivot (`offset`) to the bitmap's right edge, on
// eight rows from `below` rows under the pivot's, with a one-row grey fringe
// above and below along its inner part. The inner part is taken as the first
// 60 percent of the bar's length: the outer end of the pointer is its sharp,
// square tip, the inner end softens where it leaves the window. The fringe
// above is lit (150), the one below in shadow (110).
Image op_bar(const geometry::Needle& n, int reach, int below) {
    Image img = blank_of(n.resource_id);
    const int first = n.offset.x + reach, top = n.offset.y + below;
    const int last = img.width - 1;
    const int inner_end = first + (last - first + 1) * 6 / 10 - 1;
    for (int x = first; x <= last; ++x) {
        for (int y = top; y <= top + 7; ++y) img.at(x, y) = white;
        if (x <= inner_end) {
            img.at(x, top - 1) = grey(150);
            img.at(x, top + 8) = grey(110);
        }
    }
    return img;
}

}  // namespace

// 0x2000: a short white bar, columns 32 to 77 (26 to 71 px out from the pivot
// (6, 12)): rows 12 to 16 white, so the core starts on the pivot's row and
// runs 4 rows to +y; rows 11 and 17 grey edges (150); row 18 a near-black
// edge (20) that keeps the bar's shadow side crisp against a light dial.
Image rpm_needle() {
    const geometry::Point p = geometry::rpm_r_needle.offset;  // both needles' pivot in the bitmap
    Image img = blank_of(geometry::rpm_r_needle.resource_id);
    for (int x = p.x + 26; x <= p.x + 71; ++x) {
        img.at(x, p.y - 1) = grey(150);
        for (int y = p.y; y <= p.y + 4; ++y) img.at(x, y) = white;
        img.at(x, p.y + 5) = grey(150);
        img.at(x, p.y + 6) = grey(20);
    }
    return img;
}

// 0x3200 (and 0x2200, byte for byte): the long pointer, pivot (37, 25), its
// centre line on row 25, within columns 0..154 and rows 18..31.
//  - Grey part (106, 101, 101) over columns 0..59: a tail bar on rows 21..29
//    from column 0 (37 px behind the pivot) and a hub disc of radius 7 about
//    the pivot, whose top reaches row 18.
//  - White blade from column 60 (23 px ahead): rows 21..29 up to column 120,
//    then its top and bottom close in linearly to rows 23..26 at column 152.
//    Columns 153 and 154 are the point's anti-aliased tip on rows 23..26,
//    grey 200 and 140, so the needle ends 117 px ahead of the pivot.
//  - Grey lower edge, the pointer's thickness seen from below: row 30 under
//    the full-height part (columns 0..120, grey 72), row 31 under columns
//    0..49 only, the tail and hub (grey 46).
Image speed_needle() {
    const geometry::Point p = geometry::as_speed_needle.offset;  // 0x2200's is the same
    static_assert(geometry::mp_needle.offset.x == geometry::as_speed_needle.offset.x &&
                  geometry::mp_needle.offset.y == geometry::as_speed_needle.offset.y);
    Image img = blank_of(geometry::as_speed_needle.resource_id);
    const Rgb body{106, 101, 101};
    const int py = p.y;
    for (int x = 0; x <= 59; ++x)
        for (int y = 21; y <= 29; ++y) img.at(x, y) = body;
    for (int y = 18; y <= 29; ++y)
        for (int x = 30; x <= 44; ++x) {
            const double dx = x - p.x, dy = y - py;
            if (dx * dx + dy * dy <= 7.3 * 7.3) img.at(x, y) = body;
        }
    for (int x = 60; x <= 152; ++x) {
        int top = 21, bottom = 29;
        if (x > 120) {
            const double t = (x - 120) / 32.0;  // 0 at column 120, 1 at column 152
            top = int(std::lround(21 + 2 * t));
            bottom = int(std::lround(29 - 3 * t));
        }
        for (int y = top; y <= bottom; ++y) img.at(x, y) = white;
    }
    for (int y = 23; y <= 26; ++y) {
        img.at(153, y) = grey(200);
        img.at(154, y) = grey(140);
    }
    for (int x = 0; x <= 120; ++x) img.at(x, 30) = grey(72);
    for (int x = 0; x <= 49; ++x) img.at(x, 31) = grey(46);
    return img;
}

// 0x8200: the slip ball, a dark-grey disc (30) at the far end of a long
// surround strip: columns 318..343, rows 20..44, centre (330.5, 32). The disc
// is the ellipse of half-axes 13 (x) and 12.5 (y) about the centre, which
// gives exactly that 26 x 25 extent; its outer rim, the last 18 percent of the
// radius, fades linearly from 30 down to 9 toward black without reaching it.
Image ball_needle() {
    constexpr geometry::Point p = geometry::as_ball_needle.offset;  // "e1"'s is the same
    static_assert(geometry::e1_ball_needle.offset.x == p.x && geometry::e1_ball_needle.offset.y == p.y);
    Image img = blank_of(geometry::as_ball_needle.resource_id);
    const double cx = p.x + 330.5, cy = p.y - 2.0;
    for (int y = 18; y <= 46; ++y)
        for (int x = 314; x <= 346; ++x) {
            const double u = (x - cx) / 13.0, v = (y - cy) / 12.5;
            const double r = std::sqrt(u * u + v * v);
            if (r > 1.0) continue;
            const double t = std::clamp((r - 0.82) / 0.18, 0.0, 1.0);
            img.at(x, y) = grey(int(std::lround(30 - 21 * t)));
        }
    return img;
}

// 0x9200: columns 46..122 (40 to 116 px beyond the pivot), rows 16..23, so
// the centre line runs 7.5 rows below the pivot's row.
Image op_short_needle() { return op_bar(geometry::op_amps_needle, 40, 4); }
// 0x7200: columns 55..147 (49 to 141 px beyond), rows 17..24 (8.5 below).
Image op_long_needle() { return op_bar(geometry::op_cht_needle, 49, 5); }
// 0x6200: columns 50..134 (44 to 128 px beyond), rows 17..24 (8.5 below).
Image op_middle_needle() { return op_bar(geometry::op_oil_temp_needle, 44, 5); }

}  // namespace art
