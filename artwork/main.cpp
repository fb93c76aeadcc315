// pelkad-artwork: draws every bitmap of the module.
//
//   pelkad-artwork write DIR [ID...]   write the BMP files into DIR
//   pelkad-artwork check DIR           exit 1 if any file in DIR differs
//   pelkad-artwork proof DIR [GAUGE]   PNG proofs: each face with its needles
//                                      at each calibration row, and each bitmap
//   pelkad-artwork print DIR           each physical face's print layer (PNG)
//                                      and the layout of its parts (JSON)
//
// The pictures are deterministic (seeded grain, fonts by file), so the files
// committed under resources/bitmaps/ are exactly what this program draws.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/print.h"
#include "artwork/proof.h"
#include "gauges/geometry.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: pelkad-artwork write DIR [ID...] | check DIR | proof DIR [GAUGE] | print DIR\n");
    return 2;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool wanted(const art::Artwork& a, int argc, char** argv) {
    if (argc <= 3) return true;
    for (int i = 3; i < argc; ++i)
        if (std::strtoul(argv[i], nullptr, 0) == a.resource_id) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1], dir = argv[2];
    if (mode != "write" && mode != "check" && mode != "proof" && mode != "print") return usage();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "pelkad-artwork: %s: not a directory\n", dir.c_str());
        return 1;
    }
    if (mode == "print") return art::write_print(dir) ? 0 : 1;
    if (mode == "proof") {
        for (const geometry::Gauge& g : geometry::gauges)
            if (argc <= 3 || std::strcmp(argv[3], g.name) == 0)
                if (!art::write_proofs(g, dir, 110)) return 1;
        for (const art::Artwork& a : art::all_artwork)
            if (argc <= 3) art::write_png(a.draw(), dir + "/" + std::string(a.file) + ".png");
        return 0;
    }
    if (mode != "write" && mode != "check") return usage();
    int failures = 0;
    for (const art::Artwork& a : art::all_artwork) {
        if (mode == "write" && !wanted(a, argc, argv)) continue;
        art::Image img = a.draw();
        const geometry::Bitmap* b = geometry::find_bitmap(a.resource_id);
        if (!b || b->width != img.width || b->height != img.height) {
            std::fprintf(stderr, "0x%04X %s: drawn %dx%d, expected %dx%d\n", a.resource_id, a.file,
                         img.width, img.height, b ? b->width : 0, b ? b->height : 0);
            ++failures;
            continue;
        }
        const std::string path = dir + "/" + a.file;
        if (mode == "write") {
            if (!art::write_bmp(img, path)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                ++failures;
            }
        } else if (read_file(path) != art::encode_bmp(img)) {
            std::fprintf(stderr, "0x%04X %s: committed file differs from what the generator draws\n",
                         a.resource_id, path.c_str());
            ++failures;
        }
    }
    if (mode == "check")
        std::printf("%s: %s\n", dir.c_str(), failures ? "bitmaps out of date" : "all bitmaps up to date");
    return failures ? 1 : 0;
}
