// pelkad-artwork: draws the module's needle bitmaps and the print layers its
// faces are rendered from.
//
//   pelkad-artwork write DIR [ID...]   write the needle BMP files into DIR
//                                      (all of them, or those named)
//   pelkad-artwork check DIR           exit 1 if a needle file in DIR differs
//   pelkad-artwork print DIR           each physical face's print layer (PNG)
//                                      and the layout of its parts (JSON)
//   pelkad-artwork proof DIR [GAUGE]   PNG proofs: each committed face with
//                                      its needles at each calibration row,
//                                      and each needle bitmap
//   pelkad-artwork compare A B         do the faces rendered into B show the
//                                      same pictures as those in A (both
//                                      directories, or two face files)? exit 1
//                                      if one differs or has moved
//   pelkad-artwork move IN OUT LEFT TOP RIGHT BOTTOM DX DY
//                                      a copy of face IN with the pixels of a
//                                      rectangle (inclusive) moved by DX, DY:
//                                      a misprint the artwork check must see
//
// The output is deterministic (seeded randomness, fonts by file), so the
// files committed under resources/bitmaps/ are exactly what this program
// draws, and the faces' renders are made from exactly these print layers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/compare.h"
#include "artwork/print.h"
#include "artwork/proof.h"
#include "gauges/geometry.h"

#ifndef PELKAD_BITMAPS
#define PELKAD_BITMAPS "resources/bitmaps"
#endif

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pelkad-artwork write DIR [ID...] | check DIR | print DIR | proof DIR [GAUGE] | compare A B"
                 " | move IN OUT LEFT TOP RIGHT BOTTOM DX DY\n");
    return 2;
}

// Each pair of faces, as the command line names them: every rendered face
// of two directories, or two files.
int compare_faces(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool dirs = std::filesystem::is_directory(a, ec) && std::filesystem::is_directory(b, ec);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (dirs) {
        for (const art::RenderedFace& f : art::rendered_faces) pairs.push_back({a + "/" + f.file, b + "/" + f.file});
    } else {
        pairs.push_back({a, b});
    }
    int failures = 0;
    for (const auto& [pa, pb] : pairs) {
        const auto ia = art::read_bmp(pa), ib = art::read_bmp(pb);
        for (const auto& [img, path] : {std::pair{&ia, &pa}, std::pair{&ib, &pb}})
            if (!*img) std::fprintf(stderr, "pelkad-artwork compare: %s: not a 24-bit BMP file\n", path->c_str());
        if (!ia || !ib) {
            ++failures;
            continue;
        }
        const art::Difference d = art::compare(*ia, *ib);
        const std::string name = dirs ? std::filesystem::path(pa).filename().string() : pb;
        std::printf("%s\n", art::describe(name, d, ia->width, ia->height).c_str());
        failures += !d.ok(ia->width, ia->height);
    }
    std::printf("%s\n", failures ? "the renders differ" : "the renders show the same pictures");
    return failures ? 1 : 0;
}

bool number(const char* s, long& out) {
    char* end = nullptr;
    out = std::strtol(s, &end, 10);
    return *s && !*end;
}

int move_rect(char** argv) {
    long v[6];
    for (int i = 0; i < 6; ++i)
        if (!number(argv[4 + i], v[i])) {
            std::fprintf(stderr, "pelkad-artwork move: %s is not a whole number\n", argv[4 + i]);
            return 2;
        }
    const auto in = art::read_bmp(argv[2]);
    if (!in) {
        std::fprintf(stderr, "pelkad-artwork move: %s: not a 24-bit BMP file\n", argv[2]);
        return 1;
    }
    art::Image out = *in;
    for (long y = v[1]; y <= v[3]; ++y)
        for (long x = v[0]; x <= v[2]; ++x) {
            const long tx = x + v[4], ty = y + v[5];
            if (x >= 0 && y >= 0 && x < in->width && y < in->height && tx >= 0 && ty >= 0 && tx < in->width &&
                ty < in->height)
                out.at(int(tx), int(ty)) = in->at(int(x), int(y));
        }
    if (!art::write_bmp(out, argv[3])) {
        std::fprintf(stderr, "pelkad-artwork move: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The needles named on the command line (all of them when none is), or a
// message and false for a name that is not one.
bool chosen(int argc, char** argv, std::vector<const art::Artwork*>& out) {
    if (argc <= 3)
        for (const art::Artwork& a : art::all_artwork) out.push_back(&a);
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(argv[i], &end, 0);
        const art::Artwork* found = nullptr;
        for (const art::Artwork& a : art::all_artwork)
            if (*argv[i] && !*end && a.resource_id == id) found = &a;
        if (!found) {
            bool face = false;
            for (const art::RenderedFace& f : art::rendered_faces) face |= *argv[i] && !*end && f.resource_id == id;
            std::fprintf(stderr, face ? "pelkad-artwork: %s is a face: faces are rendered (make artwork)\n"
                                      : "pelkad-artwork: %s is not the identifier of a needle bitmap\n",
                         argv[i]);
            return false;
        }
        out.push_back(found);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1], dir = argv[2];
    if (mode == "compare") return argc == 4 ? compare_faces(argv[2], argv[3]) : usage();
    if (mode == "move") return argc == 10 ? move_rect(argv) : usage();
    if (mode != "write" && mode != "check" && mode != "proof" && mode != "print") return usage();
    if ((mode == "check" || mode == "print") && argc > 3) return usage();
    if (mode == "proof" && argc > 4) return usage();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "pelkad-artwork: %s: not a directory\n", dir.c_str());
        return 1;
    }
    if (mode == "print") return art::write_print(dir) ? 0 : 1;
    if (mode == "proof") {
        bool any = false;
        for (const geometry::Gauge& g : geometry::gauges)
            if (argc <= 3 || std::strcmp(argv[3], g.name) == 0) {
                any = true;
                if (!art::write_proofs(g, PELKAD_BITMAPS, dir, 110)) return 1;
            }
        if (!any) {
            std::fprintf(stderr, "pelkad-artwork: %s is not the name of a gauge\n", argv[3]);
            return 1;
        }
        if (argc <= 3)
            for (const art::Artwork& a : art::all_artwork)
                if (!art::write_png(a.draw(), dir + "/" + a.file + ".png")) {
                    std::fprintf(stderr, "pelkad-artwork: cannot write %s/%s.png\n", dir.c_str(), a.file);
                    return 1;
                }
        return 0;
    }
    std::vector<const art::Artwork*> needles;
    if (!chosen(mode == "write" ? argc : 3, argv, needles)) return 2;
    int failures = 0;
    for (const art::Artwork* a : needles) {
        art::Image img = a->draw();
        const geometry::Bitmap* b = geometry::find_bitmap(a->resource_id);
        if (!b || b->width != img.width || b->height != img.height) {
            std::fprintf(stderr, "0x%04X %s: drawn %dx%d, expected %dx%d\n", a->resource_id, a->file,
                         img.width, img.height, b ? b->width : 0, b ? b->height : 0);
            ++failures;
            continue;
        }
        const std::string path = dir + "/" + a->file;
        if (mode == "write") {
            if (!art::write_bmp(img, path)) {
                std::fprintf(stderr, "pelkad-artwork: cannot write %s\n", path.c_str());
                ++failures;
            }
        } else if (read_file(path) != art::encode_bmp(img)) {
            std::fprintf(stderr, "0x%04X %s: committed file differs from what the generator draws\n",
                         a->resource_id, path.c_str());
            ++failures;
        }
    }
    if (mode == "check")
        std::printf("%s: %s\n", dir.c_str(), failures ? "needle bitmaps out of date" : "all needle bitmaps up to date");
    return failures ? 1 : 0;
}
