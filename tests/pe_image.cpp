/*
 * Reads PE headers in two settings. For a loaded module, an address in the headers is an offset
 * from the module handle, so the accessors read memory directly; they expect the handle of a
 * mapped 32-bit module and check no signatures. For a file on disk, the same addresses have to be
 * translated through the section table into file offsets, and each read is checked against the
 * file's length first. That path reports what went wrong through a string.
 */
#include "tests/pe_image.h"

#include <cstring>
#include <fstream>
#include <iterator>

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
    // A section name of exactly eight characters has no terminator, so its length is capped at 8.
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
        out.push_back({std::string(reinterpret_cast<const char*>(s->Name), strnlen(reinterpret_cast<const char*>(s->Name), 8)),
                       reinterpret_cast<uintptr_t>(at(m, s->VirtualAddress)), s->Misc.VirtualSize,
                       s->Characteristics});
    return out;
}

// The result points into `all`, so it is valid only while that vector is left unchanged.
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
    // NumberOfFunctions counts the slots of the address table, gaps between ordinals included:
    // exports at ordinals 1 and 3 alone give 3.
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

std::vector<std::string> imported_dlls_in_file(const std::string& path, std::string& error) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> f(std::istreambuf_iterator<char>(in), {});
    // Subtracting instead of adding at + n avoids overflow: with 100 bytes, at 90 and n 20, 20 is
    // compared with 10 and refused.
    auto fits = [&](size_t at, size_t n) { return at <= f.size() && n <= f.size() - at; };
    // The message is set before the checks it stands for, so a plain return reports it; it is
    // cleared once the headers have proved readable.
    error = "cannot read " + path;
    if (!in && f.empty()) return out;
    error = path + " is not a 32-bit PE file";
    if (!fits(0, sizeof(IMAGE_DOS_HEADER))) return out;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, f.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || !fits(size_t(dos.e_lfanew), sizeof nt)) return out;
    std::memcpy(&nt, f.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return out;
    const size_t first_section = size_t(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                 nt.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    if (!fits(first_section, sections.size() * sizeof(IMAGE_SECTION_HEADER))) return out;
    std::memcpy(sections.data(), f.data() + first_section, sections.size() * sizeof(IMAGE_SECTION_HEADER));
    // The file offset of an address, when a section's file data holds it.
    auto offset_of = [&](uint32_t rva, size_t n) -> long {
        // A section at address 0x1000 with file data at 0x400 puts 0x1010 at offset 0x410. An
        // address past the raw data, in the zero-filled tail, has no file offset and gives -1.
        for (const IMAGE_SECTION_HEADER& s : sections)
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData &&
                fits(s.PointerToRawData + (rva - s.VirtualAddress), n))
                return long(s.PointerToRawData + (rva - s.VirtualAddress));
        return -1;
    };
    error.clear();
    const IMAGE_DATA_DIRECTORY& d = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!d.VirtualAddress) return out;
    // A descriptor without a name ends the list. If none comes, the walk stops with an error once
    // no section's file data holds the next entry, and the names found so far are still returned.
    for (uint32_t rva = d.VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const long at = offset_of(rva, sizeof(IMAGE_IMPORT_DESCRIPTOR));
        if (at < 0) {
            error = path + ": the import directory runs outside the file";
            return out;
        }
        IMAGE_IMPORT_DESCRIPTOR imp;
        std::memcpy(&imp, f.data() + at, sizeof imp);
        if (!imp.Name) return out;
        const long name = offset_of(imp.Name, 1);
        if (name < 0) {
            error = path + ": an imported DLL's name lies outside the file";
            return out;
        }
        // Only the first byte was checked above, so the scan for the terminator is limited to the
        // rest of the file.
        out.emplace_back(f.data() + name, strnlen(f.data() + name, f.size() - size_t(name)));
    }
}

}  // namespace test
