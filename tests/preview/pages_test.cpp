// Pictures past the size limit: a sweep comes as pages, any other is refused.
#include <gtest/gtest.h>

#include "host/draw/pictures.h"
#include "host/module/readings.h"
#include "tests/preview/preview_fixture.h"

namespace {

preview::GaugeModel gauge(const std::string& name) {
    preview::GaugeModel g;
    EXPECT_EQ(test::preview_host().model(name, g), "") << name;
    return g;
}

// A sweep too large for one picture comes as pages, each within the limit;
// a picture past the limit is refused before it is drawn.
TEST(Pages, ASweepPastThePictureLimitIsSplit) {
    const preview::GaugeModel op = gauge("op");
    preview::Style big;
    big.scale = 8;
    std::vector<std::pair<int, int>> pages;
    int told = 0;
    const preview::PageSink sink = [&](const preview::Image& img, int, int count) {
        pages.emplace_back(img.width, img.height);
        told = count;
    };
    EXPECT_EQ(preview::sweep_pages(op, 2, 6, big, &sink), "");
    ASSERT_EQ(pages.size(), 2u) << "two frames of about 21 million pixels each";
    EXPECT_EQ(told, 2);
    for (const auto& [w, h] : pages) {
        EXPECT_LE(w, preview::picture_side_limit);
        EXPECT_LE(h, preview::picture_side_limit);
        EXPECT_LE(static_cast<long long>(w) * h, preview::picture_pixel_limit);
    }
    EXPECT_EQ(preview::check_picture_size(20000, 10),
              "would be 20000 x 10 pixels, past the limit of 16384 pixels a side, 40 million pixels in all");
    EXPECT_EQ(preview::check_picture_size(7000, 7000),
              "would be 7000 x 7000 pixels, past the limit of 16384 pixels a side, 40 million pixels in all");
    EXPECT_EQ(preview::check_picture_size(6000, 6000), "");
}

}  // namespace
