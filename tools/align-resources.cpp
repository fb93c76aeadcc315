// align-resources IMAGE: moves the resource section of a linked 32-bit
// Windows image to a file offset that agrees with its address modulo the
// page size (4096), so that the loader can map the resources straight from
// the file instead of reading and copying them at every load.
//
// The linker places each section at the next multiple of the file alignment
// (512), so the resources usually start a fraction of a page off. This pads
// the gap before them with zeros (less than a page) and moves the sections
// behind them by as much; no address, size or byte of any section changes.
// An image already placed so is left as it is: the step is deterministic and
// may run twice. The image checksum, where the linker wrote one, is computed
// again. Runs as a step of the build, natively.
//
// Exit status 0 when the image is placed, 1 with a one-line message when it
// cannot be (not an image, no resource section, a layout it does not know).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pe_image.h"

namespace {

constexpr uint32_t page = 4096;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The image checksum: the file as 16-bit words summed with end-around carry,
// the checksum field left out, plus the file's length.
uint32_t checksum(const std::vector<uint8_t>& b, size_t field) {
    uint64_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 2) {
        if (i == field || i == field + 2) continue;
        sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum + b.size());
}

// Places the resource section of `image`; returns "" or what is wrong.
std::string align_resources(std::vector<uint8_t>& image) {
    pe::Image pe;
    if (const std::string why = pe.parse(image.data(), image.size()); !why.empty()) return why;
    if (pe.symbol_table() != 0) return "the image has a symbol table; place the resources before adding one";
    if (pe.directory(4).size != 0) return "the image is signed; place the resources before signing it";
    if (pe.directory(6).size != 0) return "the image has a debug directory, whose file offsets this step does not move";
    const pe::Section* rsrc = nullptr;
    for (const pe::Section& s : pe.sections())
        if (s.name == ".rsrc") rsrc = &s;
    if (!rsrc) return "no .rsrc section";
    const uint32_t offset = rsrc->raw_pointer;
    const uint32_t pad = (rsrc->virtual_address - offset) % page;
    if (pad == 0) return "";
    const uint32_t file_alignment = pe.file_alignment();
    if (file_alignment == 0 || pad % file_alignment != 0)
        return "the file alignment " + std::to_string(file_alignment) + " does not divide the gap of " +
               std::to_string(pad) + " bytes";

    // Every section whose data lies at or behind the resources moves by `pad`.
    for (const pe::Section& s : pe.sections()) {
        if (s.raw_size == 0) continue;
        if (size_t(s.raw_pointer) + s.raw_size > image.size()) return "a section's data runs past the end of the file";
        if (s.raw_pointer < offset && s.raw_pointer + s.raw_size > offset) return "a section's data overlaps the resources";
        if (s.raw_pointer >= offset) put32(image, s.header_offset + 20, s.raw_pointer + pad);
    }
    const size_t checksum_at = pe.checksum_offset();
    const bool had_checksum = pe.checksum() != 0;
    image.insert(image.begin() + offset, pad, uint8_t(0));
    // A checksum the linker wrote is brought up to date; none stays none.
    if (had_checksum) put32(image, checksum_at, checksum(image, checksum_at));
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: align-resources IMAGE\n");
        return 2;
    }
    const std::string path = argv[1];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "align-resources: cannot open %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const size_t before = image.size();
    if (const std::string why = align_resources(image); !why.empty()) {
        std::fprintf(stderr, "align-resources: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    if (image.size() == before) return 0;
    // Written beside the image and renamed over it, so that a failed write
    // leaves the linked image as it was.
    const std::string temporary = path + ".aligning";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    std::error_code ignored;
    std::filesystem::permissions(temporary, std::filesystem::status(path, ignored).permissions(), ignored);
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "align-resources: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
