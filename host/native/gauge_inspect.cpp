// inspect, built natively: prints a module's records and their problems.
//   gauge-inspect MODULE
//   gauge-inspect --write-corpus MODULE DIR COUNT MAXLEN
//       damaged copies of the module, cut to MAXLEN bytes, as seeds for the
//       module fuzzer, and its bitmap resources into DIR-bitmaps for the
//       bitmap fuzzer
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/module/corrupt.h"
#include "host/module/inspect.h"
#include "common/pe_image.h"

namespace {

// Replaces whatever out held. An empty file is still a success; false means that the file could
// not be opened.
bool read(const char* path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

}  // namespace

// The exit status is 0 for a module without problems, 1 when problems were found, and 2 for wrong
// arguments or a file that cannot be read.
int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--write-corpus") {
        std::vector<uint8_t> m;
        if (!read(argv[2], m)) {
            std::fprintf(stderr, "gauge-inspect: cannot read %s\n", argv[2]);
            return 2;
        }
        const std::string dir = argv[3];
        const size_t max_len = size_t(std::atol(argv[5]));
        // Writes at most limit bytes. The stream creates no folders, so DIR and DIR-bitmaps must
        // exist beforehand.
        auto write = [&](const std::string& path, const std::vector<uint8_t>& b, size_t limit) {
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(std::min(b.size(), limit)));
        };
        // The undamaged module is a seed as well, cut to the same length as the damaged copies.
        write(dir + "/module", m, max_len);
        const auto copies = preview::damaged_copies(m, std::atoi(argv[4]));
        for (size_t i = 0; i < copies.size(); ++i) write(dir + "/damaged-" + std::to_string(i), copies[i].bytes, max_len);
        pe::Image image;
        size_t bitmaps = 0;
        // A module that does not parse still gives its module seeds, only no bitmap seeds.
        if (image.parse(m.data(), m.size()).empty())
            for (const pe::ResourceEntry& e : image.resources()) {
                std::vector<uint8_t> b(e.size);
                // Type 2 is the bitmap resource type. Entries above 1 MiB, or whose data cannot be
                // read from the image, are left out.
                if (e.type != 2 || e.size > (1u << 20) || !image.read(e.data_rva, b.data(), b.size())) continue;
                // Bitmaps are written whole: MAXLEN applies to the module seeds alone.
                write(dir + "-bitmaps/bitmap-" + std::to_string(e.id), b, b.size());
                ++bitmaps;
            }
        // The extra one counts the undamaged copy.
        std::printf("wrote %zu module seeds into %s, %zu bitmap seeds into %s-bitmaps\n", copies.size() + 1, dir.c_str(),
                    bitmaps, dir.c_str());
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: gauge-inspect MODULE | --write-corpus MODULE DIR COUNT\n");
        return 2;
    }
    std::vector<uint8_t> m;
    if (!read(argv[1], m)) {
        std::fprintf(stderr, "gauge-inspect: cannot read module %s\n", argv[1]);
        return 2;
    }
    const preview::InspectResult r = preview::inspect_module(m.data(), m.size());
    // The report goes out even when there are problems, which follow it one to a line.
    std::fputs(r.text.c_str(), stdout);
    for (const std::string& p : r.problems) std::printf("PROBLEM: %s\n", p.c_str());
    std::printf("%zu problem%s\n", r.problems.size(), r.problems.size() == 1 ? "" : "s");
    return r.problems.empty() ? 0 : 1;
}
