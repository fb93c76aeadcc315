/*
 * Turns the raw bytes of a PE32 file into header fields, a section table and lists of exports,
 * imports and resources. parse must run first: it keeps a pointer to the caller's bytes, fills the
 * section table, and only then starts the directory readers, which fetch their records through
 * read and so depend on that table. A header fault ends parse with a message, while a fault inside
 * a directory only adds a warning and leaves parse successful.
 */
#include "common/pe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text.h"

namespace pe {

namespace {

// Caps on counts taken from the file, so that a damaged header can't demand huge loops or lists.
// The export cap also bounds the import descriptors.
constexpr size_t max_sections = 96;
constexpr uint32_t max_exports = 4096;
constexpr uint32_t max_resource_entries = 4096;

using common::hex;

}  // namespace

// The bytes are not copied, so they must outlive every later read. The reset drops the results of
// an earlier parse.
std::string Image::parse(const uint8_t* data, size_t size) {
    *this = Image{};
    data_ = data;
    size_ = size;
    // Compares by subtraction because off + n could wrap where size_t has 32 bits: 0xFFFFFFF0 + 24
    // would become 8 and pass.
    auto file = [&](size_t off, size_t n) -> const uint8_t* {
        return off <= size && n <= size - off ? data + off : nullptr;
    };
    const uint8_t* dos = file(0, 64);
    if (!dos) return "file is " + std::to_string(size) + " bytes, too short for an image";
    if (dos[0] != 'M' || dos[1] != 'Z') return "no MZ signature: not a Windows image";
    const uint32_t pe_off = u32(dos + 0x3C);
    const uint8_t* nt = file(pe_off, 24);
    if (!nt) return "PE header offset " + hex(pe_off) + " lies beyond the file";
    if (std::memcmp(nt, "PE\0\0", 4) != 0) return "no PE signature at " + hex(pe_off);
    const uint16_t machine = machine_ = u16(nt + 4);
    const uint16_t nsections = u16(nt + 6);
    const uint16_t opt_size = u16(nt + 20);
    characteristics_ = u16(nt + 22);
    time_date_stamp_ = u32(nt + 8);
    symbol_table_ = u32(nt + 12);
    if (machine != 0x14C) return "machine is " + hex(machine) + ", not i386 (0x14C)";
    // The fields read below end with the directory count at offset 92, so 96 bytes cover them all.
    if (opt_size < 96) return "optional header is " + std::to_string(opt_size) + " bytes, too short";
    const uint8_t* opt = file(size_t(pe_off) + 24, opt_size);
    if (!opt) {
        headers_cut_short_ = true;
        return "optional header runs past the end of the file";
    }
    if (u16(opt) != 0x10B) return "optional header magic is " + hex(u16(opt)) + ", not PE32 (0x10B)";
    optional_offset_ = size_t(pe_off) + 24;
    entry_point_ = u32(opt + 16);
    image_base_ = u32(opt + 28);
    file_alignment_ = u32(opt + 36);
    image_size_ = u32(opt + 56);
    headers_size_ = u32(opt + 60);
    checksum_ = u32(opt + 64);
    dll_characteristics_ = u16(opt + 70);
    const uint32_t ndirs = u32(opt + 92);
    // The claimed count is held to 16 and to what the optional header has room for: 112 bytes hold
    // two entries, 224 hold all 16.
    for (uint32_t i = 0; i < ndirs && i < 16 && 96 + 8 * size_t(i) + 8 <= opt_size; ++i)
        directories_.push_back({u32(opt + 96 + 8 * i), u32(opt + 100 + 8 * i)});
    if (nsections == 0 || nsections > max_sections) return "section count " + std::to_string(nsections) + " is out of range";
    const size_t sec_off = size_t(pe_off) + 24 + opt_size;
    const uint8_t* st = file(sec_off, size_t(nsections) * 40);
    if (!st) {
        headers_cut_short_ = true;
        return "section table runs past the end of the file";
    }
    for (int i = 0; i < nsections; ++i) {
        const uint8_t* s = st + i * 40;
        Section sec;
        // A name that fills all 8 bytes has no NUL after it.
        sec.name.assign(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), 8));
        sec.virtual_size = u32(s + 8);
        sec.virtual_address = u32(s + 12);
        sec.raw_size = u32(s + 16);
        sec.raw_pointer = u32(s + 20);
        sec.characteristics = u32(s + 36);
        sec.header_offset = sec_off + size_t(i) * 40;
        // With a virtual size of 0, section_of would find no address in the section.
        if (sec.virtual_size == 0) sec.virtual_size = sec.raw_size;
        if (sec.raw_size && !file(sec.raw_pointer, sec.raw_size))
            warnings_.push_back("section " + sec.name + " raw data runs past the end of the file");
        sections_.push_back(sec);
    }
    // read copies header bytes with no check but headers_size_, so this limit must be in place
    // before the directories are read.
    if (headers_size_ > size) headers_size_ = uint32_t(size);
    if (const Directory d = directory(0); d.rva) read_exports(d.rva, d.size);
    if (const Directory d = directory(1); d.rva) read_imports(d.rva);
    if (const Directory d = directory(2); d.rva) read_resources(d.rva, d.size);
    return "";
}

const Section* Image::section_of(uint32_t rva) const {
    // The first comparison keeps the subtraction from wrapping. Where sections overlap, the first
    // in the table wins.
    for (const Section& s : sections_)
        if (rva >= s.virtual_address && rva - s.virtual_address < s.virtual_size) return &s;
    return nullptr;
}

// The range must lie wholly in the headers or in one section; one that spans two neighbouring
// sections is refused. On false, `out` is untouched.
bool Image::read(uint32_t rva, void* out, size_t n) const {
    auto* o = static_cast<uint8_t*>(out);
    if (n == 0) return true;
    if (rva < headers_size_ && n <= headers_size_ - rva) {
        std::memcpy(o, data_ + rva, n);
        return true;
    }
    const Section* s = section_of(rva);
    if (!s) return false;
    const uint32_t within = rva - s->virtual_address;
    if (n > s->virtual_size - within) return false;
    // The part stored in the file, then zeros up to the virtual size.
    size_t stored = 0;
    if (within < s->raw_size && s->raw_pointer < size_) {
        // Summed in 64 bits, since pointer plus size may pass 4 GB. With 0x200 raw bytes all in
        // the file and a virtual size of 0x300, reading 0x20 bytes at 0x1F0 copies 0x10 and zeroes
        // 0x10.
        const uint64_t raw_end = std::min<uint64_t>(uint64_t(s->raw_pointer) + s->raw_size, size_);
        const uint64_t from = uint64_t(s->raw_pointer) + within;
        if (from < raw_end) stored = size_t(std::min<uint64_t>(n, raw_end - from));
        if (stored) std::memcpy(o, data_ + from, stored);
    }
    std::memset(o + stored, 0, n - stored);
    return true;
}

std::optional<uint32_t> Image::rva_of(uint32_t va) const {
    if (va < image_base_) return std::nullopt;
    const uint32_t rva = va - image_base_;
    if (image_size_ && rva >= image_size_) return std::nullopt;
    return rva;
}

std::optional<size_t> Image::file_offset(uint32_t rva) const {
    if (rva < headers_size_) return rva;
    const Section* s = section_of(rva);
    // Tested against the raw size: a byte in the zero-filled tail is mapped but has no place in
    // the file.
    if (!s || rva - s->virtual_address >= s->raw_size) return std::nullopt;
    const uint64_t off = uint64_t(s->raw_pointer) + (rva - s->virtual_address);
    if (off >= size_) return std::nullopt;
    return size_t(off);
}

// Compares the distance between the two end bytes in the file with that in the image. For sections
// at 0x1000 and 0x2000 stored at 0x400 and 0x600, 0x200 bytes each, the run 0x11FF to 0x2000 spans
// 0xE01 in the image but 1 in the file, so it is refused.
bool Image::in_file(uint32_t rva, size_t n) const {
    if (n == 0) return true;
    const auto first = file_offset(rva);
    if (!first || n - 1 > 0xFFFFFFFFu - rva) return false;
    const auto last = file_offset(uint32_t(rva + n - 1));
    return last && *last - *first == n - 1;
}

bool Image::read_va(uint32_t va, void* out, size_t n) const {
    const auto rva = rva_of(va);
    return rva && read(*rva, out, n);
}

std::optional<std::string> Image::string_at(uint32_t rva, size_t max) const {
    std::string s;
    // Runs to `max` inclusive so that a string of exactly `max` characters still finds its NUL; a
    // longer one gives nullopt, not a cut string. Reading byte by byte lets a string end right at
    // a section's end.
    for (size_t i = 0; i <= max; ++i) {
        char c;
        if (i > 0xFFFFFFFFu - rva || !read(uint32_t(rva + i), &c, 1)) return std::nullopt;
        if (c == 0) return s;
        s += c;
    }
    return std::nullopt;
}

std::optional<uint32_t> Image::export_rva(const std::string& name) const {
    for (const Export& e : exports_)
        if (e.name == name) return e.rva;
    return std::nullopt;
}

// Lists the named exports only; functions exported by ordinal alone just count in export_count_.
// Entry i of the name table pairs with entry i of the ordinal table, whose value indexes the
// function table.
void Image::read_exports(uint32_t rva, uint32_t) {
    uint8_t d[40];
    if (!read(rva, d, sizeof d)) {
        warnings_.push_back("export directory at RVA " + hex(rva) + " lies outside the image");
        return;
    }
    const uint32_t base = u32(d + 16), nfuncs = u32(d + 20), nnames = u32(d + 24);
    const uint32_t funcs = u32(d + 28), names = u32(d + 32), ords = u32(d + 36);
    export_name_ = string_at(u32(d + 12), 256).value_or("");
    export_count_ = nfuncs;
    if (nnames > max_exports || nfuncs > max_exports) {
        warnings_.push_back("export directory claims " + std::to_string(nnames) + " names, too many");
        return;
    }
    for (uint32_t i = 0; i < nnames; ++i) {
        uint8_t b[4], o[2];
        if (!read(names + 4 * i, b, 4) || !read(ords + 2 * i, o, 2)) {
            warnings_.push_back("export name table lies outside the image");
            return;
        }
        const auto name = string_at(u32(b), 256);
        const uint16_t index = u16(o);
        uint8_t f[4];
        // One bad entry is skipped and the rest still read, whereas an unreadable table ends the
        // loop above.
        if (!name || index >= nfuncs || !read(funcs + 4 * index, f, 4)) {
            warnings_.push_back("export " + std::to_string(i) + " is malformed");
            continue;
        }
        // The table holds unbiased indexes: with base 1, index 0 is ordinal 1.
        exports_.push_back({*name, base + index, u32(f)});
    }
}

// Names gathered before a fault stay in the list.
void Image::read_imports(uint32_t rva) {
    // Import descriptors of 20 bytes, ended by one whose name is 0.
    for (uint32_t i = 0; i < max_exports; ++i) {
        uint8_t d[20];
        if (!read(rva + 20 * i, d, sizeof d)) {
            warnings_.push_back("import directory at RVA " + hex(rva) + " runs outside the image");
            return;
        }
        const uint32_t name = u32(d + 12);
        if (name == 0) return;
        const auto s = string_at(name, 256);
        if (!s) {
            warnings_.push_back("imported DLL " + std::to_string(i) + " has no readable name");
            return;
        }
        imports_.push_back(*s);
    }
    warnings_.push_back("import directory at RVA " + hex(rva) + " has no ending entry");
}

void Image::read_resources(uint32_t root, uint32_t) {
    // One budget for the whole tree, because directories may share a subdirectory and multiply the
    // work. If 1000 types all point to one directory of 1000 entries, at most three visits to it
    // fit in 4096.
    uint32_t budget = max_resource_entries;
    // Entries of the directory at `off` (relative to the resource root).
    auto entries = [&](uint32_t off, std::vector<std::pair<uint32_t, uint32_t>>& out) {
        out.clear();
        uint8_t h[16];
        if (!read(root + off, h, 16)) return false;
        // Named entries come before those with integer ids, so both counts are needed to reach the
        // ids.
        const uint32_t n = uint32_t(u16(h + 12)) + u16(h + 14);
        if (n > budget) return false;
        budget -= n;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t e[8];
            if (!read(root + off + 16 + 8 * i, e, 8)) return false;
            out.push_back({u32(e), u32(e + 4)});
        }
        return true;
    };
    // One list per level, since the outer loops still walk theirs while the inner ones are
    // refilled.
    std::vector<std::pair<uint32_t, uint32_t>> types, names, langs;
    if (!entries(0, types)) {
        warnings_.push_back("resource directory is malformed");
        return;
    }
    for (auto [type, toff] : types) {
        if ((type & 0x80000000u) || !(toff & 0x80000000u)) continue;  // named types, or a leaf where a directory belongs
        if (!entries(toff & 0x7FFFFFFFu, names)) {
            warnings_.push_back("resource type " + std::to_string(type) + " directory is malformed");
            continue;
        }
        for (auto [id, noff] : names) {
            if ((id & 0x80000000u) || !(noff & 0x80000000u)) continue;
            if (!entries(noff & 0x7FFFFFFFu, langs)) {
                warnings_.push_back("resource " + std::to_string(id) + " directory is malformed");
                continue;
            }
            for (auto [lang, loff] : langs) {
                uint8_t leaf[16];
                // The high bit marks a subdirectory, and below the language level only a data
                // entry is accepted.
                if ((loff & 0x80000000u) || !read(root + loff, leaf, 16)) {
                    warnings_.push_back("resource " + std::to_string(id) + " data entry is malformed");
                    continue;
                }
                // The data address is an RVA, unlike the offsets above, which count from the
                // resource root. It is stored unchecked; read tests it when the data is fetched.
                resources_.push_back({type, id, lang & 0xFFFFu, u32(leaf), u32(leaf + 4)});
            }
        }
    }
}

}  // namespace pe
