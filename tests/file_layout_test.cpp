// The module file as the loader meets it: the resource section lies at a file
// offset that agrees with its address modulo the page size, so that its
// bitmaps are mapped from the file rather than read and copied at each load;
// the padding that takes is less than a page, the checksum holds, and the
// loaded resources are the file's bytes.
#include <gtest/gtest.h>

#include <windows.h>
#include <imagehlp.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/module_under_test.h"

namespace {

// The module's bytes and the section named `name` of its image.
std::vector<uint8_t> module_bytes() {
    std::ifstream in(test::module_path(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
const pe::Section* section(const pe::Image& image, const char* name) {
    for (const pe::Section& s : image.sections())
        if (s.name == name) return &s;
    return nullptr;
}

TEST(FileLayout, ResourcesAtAPageCongruentOffset) {
    const std::vector<uint8_t> bytes = module_bytes();
    ASSERT_EQ(test::module_file_error(), "") << test::module_path();
    const pe::Image& f = test::module_file();
    const pe::Section* rsrc = section(f, ".rsrc");
    ASSERT_NE(rsrc, nullptr) << "no .rsrc section";
    EXPECT_EQ(rsrc->raw_pointer % 4096, rsrc->virtual_address % 4096)
        << ".rsrc at file offset 0x" << std::hex << rsrc->raw_pointer << ", address 0x" << rsrc->virtual_address;
    // Only the resources are placed so; the other sections keep the linker's 512.
    EXPECT_EQ(f.file_alignment(), 512u);

    // The file holds the headers, each section's data and less than a page more.
    uint64_t accounted = f.headers_size();
    for (const pe::Section& s : f.sections()) {
        accounted += s.raw_size;
        EXPECT_LE(uint64_t(s.raw_pointer) + s.raw_size, bytes.size()) << s.name << ": data past the end of the file";
    }
    ASSERT_GE(bytes.size(), accounted);
    EXPECT_LT(bytes.size() - accounted, 4096u) << "bytes of padding outside the headers and sections";

    // The image checksum (the system's own computation) matches the file.
    DWORD stored = 0, computed = 0;
    std::vector<uint8_t> copy = bytes;
    ASSERT_NE(CheckSumMappedFile(copy.data(), DWORD(copy.size()), &stored, &computed), nullptr);
    EXPECT_EQ(stored, f.checksum());
    EXPECT_EQ(computed, stored) << "checksum in the file 0x" << std::hex << stored << ", of the file 0x" << computed;

    // What the loader maps at .rsrc is the file's data at its offset.
    test::LoadedModule m;
    ASSERT_TRUE(m.ok()) << "cannot load " << test::module_path();
    const size_t n = std::min<size_t>(rsrc->raw_size, rsrc->virtual_size);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(m.base() + rsrc->virtual_address), bytes.data() + rsrc->raw_pointer, n), 0)
        << "the loaded .rsrc differs from the file's bytes at 0x" << std::hex << rsrc->raw_pointer;
}

}  // namespace
