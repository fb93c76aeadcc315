// A read-only view of a 32-bit Windows image file (PE32), for reading a
// module without loading it: its headers, sections, exports, imports and
// bitmap resources, and the bytes at any address of the image as the loader
// would map them at its preferred base. The one reader of image files: the
// preview host's check before loading a module and its inspect, the tests,
// the benchmark and the build's align-resources step all read through it.
//
// Every read is bounds-checked against the file; nothing here trusts an
// offset or count from the file. Portable: builds natively for fuzzing and
// for the build's own tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pe {

struct Section {
    std::string name;
    uint32_t virtual_address = 0;
    uint32_t virtual_size = 0;
    uint32_t raw_pointer = 0;
    uint32_t raw_size = 0;
    uint32_t characteristics = 0;
    size_t header_offset = 0;  // where its 40-byte section header lies in the file
    bool executable() const { return characteristics & 0x20000020u; }
    bool writable() const { return characteristics & 0x80000000u; }
};

struct Export {
    std::string name;
    uint32_t ordinal = 0;  // biased by the directory's base, as the loader numbers them
    uint32_t rva = 0;
};

struct Directory {
    uint32_t rva = 0, size = 0;
};

struct ResourceEntry {
    uint32_t type = 0, id = 0, language = 0;
    uint32_t data_rva = 0, size = 0;
};

class Image {
public:
    // The file header's flag that makes an image a DLL.
    static constexpr uint16_t dll_flag = 0x2000;

    // Parses the headers; "" on success, else what is wrong. What was read
    // before the fault stays readable: machine() and characteristics() once
    // the PE signature is found.
    std::string parse(const uint8_t* data, size_t size);

    // The file header's machine; 0 when no PE signature was found.
    uint16_t machine() const { return machine_; }
    bool is_dll() const { return characteristics_ & dll_flag; }
    // Whether parse stopped because the headers run past the bytes given.
    bool headers_cut_short() const { return headers_cut_short_; }

    uint32_t image_base() const { return image_base_; }
    uint32_t image_size() const { return image_size_; }
    uint32_t headers_size() const { return headers_size_; }
    uint16_t characteristics() const { return characteristics_; }
    uint32_t time_date_stamp() const { return time_date_stamp_; }
    uint32_t symbol_table() const { return symbol_table_; }  // file offset of a symbol table; 0 for none
    uint32_t entry_point() const { return entry_point_; }    // RVA
    uint32_t file_alignment() const { return file_alignment_; }
    uint16_t dll_characteristics() const { return dll_characteristics_; }
    uint32_t checksum() const { return checksum_; }
    // File offsets of the optional header and of its checksum field.
    size_t optional_header_offset() const { return optional_offset_; }
    size_t checksum_offset() const { return optional_offset_ + 64; }
    // Data directory `i` (0 exports, 1 imports, 2 resources, 4 security,
    // 5 base relocations, 6 debug); zeros where the header has none.
    Directory directory(uint32_t i) const { return i < directories_.size() ? directories_[i] : Directory{}; }
    // The export directory's library name and its number of exported functions.
    const std::string& export_name() const { return export_name_; }
    uint32_t export_count() const { return export_count_; }
    // The names of the DLLs the import directory names, in its order.
    const std::vector<std::string>& imports() const { return imports_; }
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Export>& exports() const { return exports_; }
    // Every resource leaf whose type and name are integers.
    const std::vector<ResourceEntry>& resources() const { return resources_; }
    // Problems met while reading the export and resource directories.
    const std::vector<std::string>& warnings() const { return warnings_; }

    std::optional<uint32_t> export_rva(const std::string& name) const;

    // The section that holds `rva` (within its virtual size), or null.
    const Section* section_of(uint32_t rva) const;

    // Copies `n` bytes of the mapped image at `rva`; false if any of them
    // lies outside the headers or a section. Bytes past a section's raw data
    // and within its virtual size read as zero, as the loader maps them.
    bool read(uint32_t rva, void* out, size_t n) const;
    // The same at an absolute address at the preferred base.
    bool read_va(uint32_t va, void* out, size_t n) const;
    std::optional<uint32_t> rva_of(uint32_t va) const;
    // Where the byte at `rva` is stored in the file, if it is.
    std::optional<size_t> file_offset(uint32_t rva) const;
    // Whether all `n` bytes at `rva` are stored in the file, in one run.
    bool in_file(uint32_t rva, size_t n) const;

    // A NUL-terminated string at `rva`, at most `max` characters.
    std::optional<std::string> string_at(uint32_t rva, size_t max) const;

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    uint32_t image_base_ = 0, image_size_ = 0, headers_size_ = 0;
    uint16_t machine_ = 0, characteristics_ = 0, dll_characteristics_ = 0;
    bool headers_cut_short_ = false;
    uint32_t time_date_stamp_ = 0, symbol_table_ = 0, entry_point_ = 0, file_alignment_ = 0, checksum_ = 0;
    size_t optional_offset_ = 0;
    std::vector<Directory> directories_;
    std::string export_name_;
    uint32_t export_count_ = 0;
    std::vector<std::string> imports_;
    std::vector<Section> sections_;
    std::vector<Export> exports_;
    std::vector<ResourceEntry> resources_;
    std::vector<std::string> warnings_;
    void read_exports(uint32_t rva, uint32_t size);
    void read_imports(uint32_t rva);
    void read_resources(uint32_t rva, uint32_t size);
};

// Little-endian fields of a record already copied into a local buffer.
inline uint32_t u32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
inline uint16_t u16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

}  // namespace pe
