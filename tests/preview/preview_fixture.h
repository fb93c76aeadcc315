// The preview host as the picture tests use it: one loaded copy of the
// module for the whole program, and a gauge cut down to one needle.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/module/module_host.h"
#include "tests/module_under_test.h"

namespace test {

inline preview::ModuleHost& preview_host() {
    static preview::ModuleHost* h = [] {
        auto* m = new preview::ModuleHost;
        const std::string err = m->load(module_path());
        EXPECT_EQ(err, "") << "loading " << module_path();
        return m;
    }();
    return *h;
}

// The gauge with only needle `index` (chain order) in it; the face stays.
inline preview::GaugeModel single_needle(const std::string& gauge, int index) {
    preview::GaugeModel g;
    EXPECT_EQ(preview_host().model(gauge, g), "");
    auto n = g.needles.at(size_t(index));
    g.needles = {n};
    return g;
}

}  // namespace test
