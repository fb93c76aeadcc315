// inspect, built natively: prints a module's records and their problems.
//   gauge-inspect MODULE
//   gauge-inspect --write-corpus MODULE DIR COUNT   damaged copies as fuzzing seeds
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/corrupt.h"
#include "host/inspect.h"

namespace {

bool read(const char* path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--write-corpus") {
        std::vector<uint8_t> m;
        if (!read(argv[2], m)) {
            std::fprintf(stderr, "gauge-inspect: cannot read %s\n", argv[2]);
            return 2;
        }
        const auto copies = preview::damaged_copies(m, std::atoi(argv[4]));
        std::ofstream(std::string(argv[3]) + "/module", std::ios::binary).write(reinterpret_cast<const char*>(m.data()), long(m.size()));
        for (size_t i = 0; i < copies.size(); ++i)
            std::ofstream(std::string(argv[3]) + "/damaged-" + std::to_string(i), std::ios::binary)
                .write(reinterpret_cast<const char*>(copies[i].bytes.data()), long(copies[i].bytes.size()));
        std::printf("wrote %zu seeds into %s\n", copies.size() + 1, argv[3]);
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
    std::fputs(r.text.c_str(), stdout);
    for (const std::string& p : r.problems) std::printf("PROBLEM: %s\n", p.c_str());
    std::printf("%zu problem%s\n", r.problems.size(), r.problems.size() == 1 ? "" : "s");
    return r.problems.empty() ? 0 : 1;
}
