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

struct FileImage {
    std::vector<uint8_t> bytes;
    const IMAGE_NT_HEADERS32* nt = nullptr;
    const IMAGE_SECTION_HEADER* section(const char* name) const {
        const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
            if (std::strncmp(reinterpret_cast<const char*>(s->Name), name, 8) == 0) return s;
        return nullptr;
    }
};

FileImage read_module() {
    FileImage f;
    std::ifstream in(test::module_path(), std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (f.bytes.size() >= 0x400) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(f.bytes.data());
        f.nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(f.bytes.data() + dos->e_lfanew);
    }
    return f;
}

TEST(FileLayout, ResourcesAtAPageCongruentOffset) {
    const FileImage f = read_module();
    ASSERT_NE(f.nt, nullptr) << "cannot read " << test::module_path();
    const IMAGE_SECTION_HEADER* rsrc = f.section(".rsrc");
    ASSERT_NE(rsrc, nullptr) << "no .rsrc section";
    EXPECT_EQ(rsrc->PointerToRawData % 4096, rsrc->VirtualAddress % 4096)
        << ".rsrc at file offset 0x" << std::hex << rsrc->PointerToRawData << ", address 0x" << rsrc->VirtualAddress;
    // Only the resources are placed so; the other sections keep the linker's 512.
    EXPECT_EQ(f.nt->OptionalHeader.FileAlignment, 512u);

    // The file holds the headers, each section's data and less than a page more.
    uint64_t accounted = f.nt->OptionalHeader.SizeOfHeaders;
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(f.nt);
    for (int i = 0; i < f.nt->FileHeader.NumberOfSections; ++i, ++s) {
        accounted += s->SizeOfRawData;
        EXPECT_LE(uint64_t(s->PointerToRawData) + s->SizeOfRawData, f.bytes.size())
            << std::string(reinterpret_cast<const char*>(s->Name), 8).c_str() << ": data past the end of the file";
    }
    ASSERT_GE(f.bytes.size(), accounted);
    EXPECT_LT(f.bytes.size() - accounted, 4096u) << "bytes of padding outside the headers and sections";

    // The image checksum (the system's own computation) matches the file.
    DWORD stored = 0, computed = 0;
    ASSERT_NE(CheckSumMappedFile(const_cast<uint8_t*>(f.bytes.data()), DWORD(f.bytes.size()), &stored, &computed),
              nullptr);
    EXPECT_EQ(stored, f.nt->OptionalHeader.CheckSum);
    EXPECT_EQ(computed, stored) << "checksum in the file 0x" << std::hex << stored << ", of the file 0x" << computed;

    // What the loader maps at .rsrc is the file's data at its offset.
    test::LoadedModule m;
    ASSERT_TRUE(m.ok()) << "cannot load " << test::module_path();
    const size_t n = std::min<size_t>(rsrc->SizeOfRawData, rsrc->Misc.VirtualSize);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(m.base() + rsrc->VirtualAddress),
                          f.bytes.data() + rsrc->PointerToRawData, n), 0)
        << "the loaded .rsrc differs from the file's bytes at 0x" << std::hex << rsrc->PointerToRawData;
}

}  // namespace
