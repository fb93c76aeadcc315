#include "tests/pe_image.h"

namespace test {

namespace {
const char* at(HMODULE m, uint32_t rva) { return reinterpret_cast<const char*>(m) + rva; }
}  // namespace

const IMAGE_NT_HEADERS32* nt_headers(HMODULE m) {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(m);
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(at(m, dos->e_lfanew));
}

std::vector<Section> sections(HMODULE m) {
    const IMAGE_NT_HEADERS32* nt = nt_headers(m);
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    std::vector<Section> out;
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
        out.push_back({std::string(reinterpret_cast<const char*>(s->Name), strnlen(reinterpret_cast<const char*>(s->Name), 8)),
                       reinterpret_cast<uintptr_t>(at(m, s->VirtualAddress)), s->Misc.VirtualSize,
                       s->Characteristics});
    return out;
}

const Section* section_of(const std::vector<Section>& all, const void* p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    for (const Section& s : all)
        if (a >= s.start && a < s.start + s.size) return &s;
    return nullptr;
}

namespace {
const IMAGE_EXPORT_DIRECTORY* exports(HMODULE m) {
    const auto& d = nt_headers(m)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    return d.VirtualAddress ? reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(at(m, d.VirtualAddress)) : nullptr;
}
}  // namespace

std::string export_directory_name(HMODULE m) {
    const IMAGE_EXPORT_DIRECTORY* e = exports(m);
    return e ? at(m, e->Name) : "";
}

int export_count(HMODULE m) {
    const IMAGE_EXPORT_DIRECTORY* e = exports(m);
    return e ? int(e->NumberOfFunctions) : 0;
}

std::vector<std::string> imported_dlls(HMODULE m) {
    std::vector<std::string> out;
    const auto& d = nt_headers(m)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!d.VirtualAddress) return out;
    for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(m, d.VirtualAddress)); imp->Name; ++imp)
        out.push_back(at(m, imp->Name));
    return out;
}

}  // namespace test
