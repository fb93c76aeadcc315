/*
 * Builds the copies in three passes that share one random generator and one output vector. A fifth
 * of the count goes to truncations and up to a fifth to single words of headers and directories;
 * the last pass edits words of the writable sections until the count is reached, so 100 copies
 * split 20, 20 and 60. An edit starts from a fresh copy of the input, so a copy carries one
 * change. If the image does not parse, the last pass has nothing to draw from and the result falls
 * short of the count.
 */
#include "host/module/corrupt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/random.h"
#include "common/text.h"
#include "common/pe_image.h"

namespace preview {

namespace {

using Rng = common::SplitMix64;
using common::hex;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // A chosen spot can lie at the file's very end; a word that would not fit is left unwritten.
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? pe::u32(&b[at]) : 0; }

}  // namespace

std::vector<DamagedCopy> damaged_copies(const std::vector<uint8_t>& m, int count) {
    std::vector<DamagedCopy> out;
    // The seed depends on the file's size, so files of equal length start from the same random
    // sequence.
    Rng rng{0x5EEDull + m.size()};
    const int truncations = count / 5, header_words = count / 5;
    // Cut short: the first kilobyte densely (headers), then anywhere.
    for (int i = 0; i < truncations; ++i) {
        // With 20 truncations the first 10 lengths step evenly, 0, 102, 204 and so on to 921; the
        // other 10 are random.
        const size_t len = i < truncations / 2 ? size_t(i) * 1024 / std::max(1, truncations / 2) : rng.below(m.size());
        out.push_back({"truncated to " + std::to_string(len) + " bytes", std::vector<uint8_t>(m.begin(), m.begin() + long(len))});
    }
    pe::Image image;
    const bool parsed = image.parse(m.data(), m.size()).empty();
    const uint32_t nasty[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000000u, 0xFFFFu, 0x1000u};
    // Words of the headers and the export and resource directories.
    std::vector<size_t> header_spots;
    for (size_t at = 0; at + 4 <= std::min<size_t>(m.size(), 1024); at += 4) header_spots.push_back(at);
    if (parsed) {
        for (const pe::ResourceEntry& e : image.resources())
            if (auto off = image.file_offset(e.data_rva)) header_spots.push_back(*off), header_spots.push_back(*off + 4);
        for (const pe::Section& s : image.sections())
            if (s.name == ".rsrc" || s.name == ".edata")
                for (size_t at = s.raw_pointer; at + 4 <= std::min<size_t>(m.size(), size_t(s.raw_pointer) + 512); at += 4)
                    header_spots.push_back(at);
    }
    for (int i = 0; i < header_words && !header_spots.empty(); ++i) {
        const size_t at = header_spots[rng.below(header_spots.size())];
        // Rounds 0, 3, 6 and so on take a value from the table; the others flip one bit of the old
        // word.
        const uint32_t v = i % 3 == 0 ? nasty[rng.below(8)] : get32(m, at) ^ (1u << rng.below(32));
        DamagedCopy c{"header word at " + hex(at) + " set to " + hex(v), m};
        put32(c.bytes, at, v);
        out.push_back(std::move(c));
    }
    // Words of the records: the writable data sections.
    std::vector<std::pair<size_t, size_t>> data;
    if (parsed)
        for (const pe::Section& s : image.sections())
            if (s.writable() && s.name != ".rsrc" && s.raw_size && size_t(s.raw_pointer) + s.raw_size <= m.size())
                data.push_back({s.raw_pointer, s.raw_size});
    while (int(out.size()) < count && !data.empty()) {
        const auto [base, len] = data[rng.below(data.size())];
        const size_t at = base + rng.below(len / 4) * 4;
        const uint32_t old = get32(m, at);
        uint32_t v;
        switch (rng.below(4)) {
            case 0: v = nasty[rng.below(8)]; break;
            case 1: v = old ^ (1u << rng.below(32)); break;
            // The word moves by -32 to +32. Unsigned addition wraps, so 0 moved by -1 becomes
            // 0xFFFFFFFF.
            case 2: v = old + uint32_t(int32_t(rng.below(65)) - 32); break;
            default: v = get32(m, base + rng.below(len / 4) * 4); break;  // another word of the data: a plausible pointer
        }
        DamagedCopy c{"data word at " + hex(at) + " changed from " + hex(old) + " to " + hex(v), m};
        put32(c.bytes, at, v);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace preview
