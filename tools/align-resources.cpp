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

namespace {

constexpr uint32_t page = 4096;

uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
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
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') return "not a Windows image (no MZ header)";
    const uint32_t nt = u32(image, 0x3C);
    if (size_t(nt) + 24 > image.size() || u32(image, nt) != 0x00004550) return "no PE header";
    const uint16_t sections = u16(image, nt + 6);
    const uint16_t optional_size = u16(image, nt + 20);
    const size_t optional = size_t(nt) + 24;
    if (optional_size < 224 || optional + optional_size > image.size() || u16(image, optional) != 0x10B)
        return "not a 32-bit image (PE32 optional header)";
    if (u32(image, nt + 8 + 4) != 0) return "the image has a symbol table; place the resources before adding one";
    const uint32_t file_alignment = u32(image, optional + 36);
    const uint32_t directories = u32(image, optional + 92);
    if (directories > 4 && u32(image, optional + 96 + 4 * 8 + 4) != 0)
        return "the image is signed; place the resources before signing it";
    if (directories > 6 && u32(image, optional + 96 + 6 * 8 + 4) != 0)
        return "the image has a debug directory, whose file offsets this step does not move";
    const size_t table = optional + optional_size;
    if (table + size_t(sections) * 40 > image.size()) return "the section table runs past the end of the file";

    int rsrc = -1;
    for (int i = 0; i < sections; ++i)
        if (std::string(reinterpret_cast<const char*>(&image[table + 40 * i]), 8).c_str() == std::string(".rsrc"))
            rsrc = i;
    if (rsrc < 0) return "no .rsrc section";
    const size_t header = table + 40 * size_t(rsrc);
    const uint32_t address = u32(image, header + 12), offset = u32(image, header + 20);
    const uint32_t pad = (address - offset) % page;
    if (pad == 0) return "";
    if (file_alignment == 0 || pad % file_alignment != 0)
        return "the file alignment " + std::to_string(file_alignment) + " does not divide the gap of " +
               std::to_string(pad) + " bytes";

    // Every section whose data lies at or behind the resources moves by `pad`.
    for (int i = 0; i < sections; ++i) {
        const size_t h = table + 40 * size_t(i);
        const uint32_t raw_size = u32(image, h + 16), raw_offset = u32(image, h + 20);
        if (raw_size == 0) continue;
        if (size_t(raw_offset) + raw_size > image.size()) return "a section's data runs past the end of the file";
        if (raw_offset < offset && raw_offset + raw_size > offset) return "a section's data overlaps the resources";
        if (raw_offset >= offset) put32(image, h + 20, raw_offset + pad);
    }
    image.insert(image.begin() + offset, pad, uint8_t(0));
    // A checksum the linker wrote is brought up to date; none stays none.
    if (u32(image, optional + 64) != 0) put32(image, optional + 64, checksum(image, optional + 64));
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
