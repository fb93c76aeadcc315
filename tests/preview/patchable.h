// A copy of the module file with words changed at addresses found by
// walking its records the way inspect does, by the offsets of
// module/layout.h: for the tests of broken modules.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/pe_image.h"
#include "module/layout.h"
#include "tests/module_under_test.h"

namespace test {

inline std::vector<uint8_t> module_bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream f(test::module_path(), std::ios::binary);
        EXPECT_TRUE(f.good()) << "cannot read " << test::module_path();
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }();
    return bytes;
}

class Patchable {
public:
    Patchable() : bytes_(module_bytes()) { EXPECT_EQ(image_.parse(bytes_.data(), bytes_.size()), ""); }
    uint32_t base() const { return image_.image_base(); }
    uint32_t word(uint32_t va) const {
        uint8_t b[4] = {};
        EXPECT_TRUE(image_.read_va(va, b, 4)) << "reading " << va;
        return pe::u32(b);
    }
    void put(uint32_t va, const void* v, size_t n) {
        const auto off = image_.file_offset(va - base());
        ASSERT_TRUE(off.has_value()) << "address not stored in the file: " << va;
        std::memcpy(&copy_[*off], v, n);
    }
    void put32(uint32_t va, uint32_t v) { put(va, &v, 4); }
    void put_double(uint32_t va, double v) { put(va, &v, 8); }
    uint32_t linkage() const { return base() + *image_.export_rva("Linkage"); }
    uint32_t import_table() const { return base() + *image_.export_rva("ImportTable"); }
    uint32_t gauge(int i) const { return word(linkage() + layout::linkage::gauge_entry(uint32_t(i))); }
    // Element `n` (1 = face) of gauge `i`, and the list that holds it.
    uint32_t list_of(int i, int n) const {
        uint32_t list = word(gauge(i) + layout::gauge_header::elements.offset);
        for (int k = 1; k < n; ++k) list = word(word(list) + layout::element_header::next_elements.offset);
        return list;
    }
    uint32_t element(int i, int n) const { return word(list_of(i, n)); }
    // Byte `at` of bitmap resource `id`'s data.
    uint32_t bitmap(uint32_t id, uint32_t at) const {
        for (const pe::ResourceEntry& e : image_.resources())
            if (e.type == layout::bitmap_resource_type && e.id == id) return base() + e.data_rva + at;
        ADD_FAILURE() << "no bitmap " << id;
        return 0;
    }
    void reset() { copy_ = bytes_; }
    const std::vector<uint8_t>& copy() const { return copy_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> copy_ = bytes_;
    pe::Image image_;
};

}  // namespace test
