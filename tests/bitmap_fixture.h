// Tests of the module's bitmap resources, read from the loaded module as the
// host reads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/bitmap_resource.h"
#include "tests/module_under_test.h"

namespace test {

class ModuleBitmaps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m.ok()) << "cannot load " << module_path(); }
    // The bitmap under `id`; an empty one, with a failure, if it is missing.
    BitmapResource bitmap(uint32_t id) {
        auto b = load_bitmap(m.handle(), id);
        EXPECT_TRUE(b) << "bitmap 0x" << std::hex << id;
        return b ? *b : BitmapResource{};
    }
    LoadedModule m;
};

// "R,G,B", as failure messages print a pixel.
inline std::string rgb(Pixel p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }

}  // namespace test
