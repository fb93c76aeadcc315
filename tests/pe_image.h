// Reading a loaded module's PE headers: sections, entry point, exports and
// imports, as the tests need them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Section {
    std::string name;
    uintptr_t start;  // address in memory
    uint32_t size;    // virtual size
    uint32_t characteristics;
};

std::vector<Section> sections(HMODULE module);
// The section holding the address, or null.
const Section* section_of(const std::vector<Section>& all, const void* p);

const IMAGE_NT_HEADERS32* nt_headers(HMODULE module);
std::string export_directory_name(HMODULE module);
int export_count(HMODULE module);
std::vector<std::string> imported_dlls(HMODULE module);
// The DLLs a module file imports, read from the file without loading it; an
// empty `error` when the file could be read.
std::vector<std::string> imported_dlls_in_file(const std::string& path, std::string& error);

}  // namespace test
