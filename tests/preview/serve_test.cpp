// gauge-preview serve's two pieces that work without a browser: the panel
// file's gauge lines rewritten byte for byte, and the live panel picture,
// which must stay equal to the panel picture drawn from scratch however the
// values and places change.
#include <gtest/gtest.h>

#include <cmath>

#include "host/pictures.h"
#include "host/serve/panel_file.h"
#include "host/serve/panel_view.h"
#include "tests/preview/preview_fixture.h"

using preview::serve::Box;
using preview::serve::PanelFile;
using preview::serve::rewrite_line;
using preview::serve::rewrite_panel;
using preview::serve::scan_panel;

namespace {

const char host_form[] =
    "// panel\r\n"
    "[Window00]\r\n"
    "size_mm=640,480\r\n"
    "gauge00=Pelkad!RPM,  20, 20, 148, 155   ; tachometer\r\n"
    "gauge01=Clock!Clock, 200, 20, 80, 80\r\n"
    "gauge02=pelkad!MP, 180,20\r\n"
    "gauge03=Pelkad!AS,340,20,151\r\n"
    "\r\n"
    "[Window01]\r\n"
    "gauge00=Pelkad!op, 0, 0, 250, 330\r\n";

TEST(PanelFile, ReadsBothForms) {
    PanelFile f;
    ASSERT_EQ(scan_panel(host_form, "Pelkad", f), "");
    EXPECT_TRUE(f.host_form);
    struct Row {
        const char* gauge;
        const char* section;
        int line, fields, x, y, w, h;
    } want[] = {
        {"RPM", "Window00", 4, 4, 20, 20, 148, 155},
        {"MP", "Window00", 6, 2, 180, 20, 0, 0},
        {"AS", "Window00", 7, 3, 340, 20, 151, 0},
    };
    ASSERT_EQ(f.gauges.size(), std::size(want)) << "gauge lines of Pelkad in the first window (the Clock line is another module's)";
    EXPECT_EQ(f.window, "Window00");
    EXPECT_EQ(f.windows, 2);
    EXPECT_EQ(f.width.value_or(-1), 640) << "size_mm";
    for (size_t i = 0; i < std::size(want); ++i) {
        const auto& g = f.gauges[i];
        const Row& w = want[i];
        EXPECT_EQ(g.gauge, w.gauge) << "row " << i;
        EXPECT_EQ(g.section, w.section) << w.gauge;
        EXPECT_EQ(g.line, w.line) << w.gauge;
        EXPECT_EQ(g.fields, w.fields) << w.gauge;
        EXPECT_EQ(g.box, (Box{w.x, w.y, w.w, w.h})) << w.gauge;
    }

    PanelFile w1;
    ASSERT_EQ(scan_panel(host_form, "Pelkad", w1, "window01"), "");
    ASSERT_EQ(w1.gauges.size(), 1u) << "window named";
    EXPECT_EQ(w1.gauges[0].gauge, "op");
    EXPECT_EQ(w1.gauges[0].line, 10);
    EXPECT_EQ(scan_panel(host_form, "Pelkad", w1, "Window07"), "no window Window07; the file has: Window00, Window01");

    PanelFile s;
    ASSERT_EQ(scan_panel("# layout\nRPM 1 2 3 4  # first\n\nop\t5 6 7 8\n", "Pelkad", s), "");
    EXPECT_FALSE(s.host_form);
    ASSERT_EQ(s.gauges.size(), 2u);
    EXPECT_EQ(s.gauges[1].gauge, "op");
    EXPECT_EQ(s.gauges[1].box, (Box{5, 6, 7, 8}));
}

TEST(PanelFile, RefusesBadLinesByLineAndField) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"host form, from the panel configuration parser", "[W]\ngauge00=Pelkad!RPM, 2o, 20\n",
         "line 2, field x: \"2o\": expected a whole number from 0 to 8192"},
        {"host form, no gauge of the module", "[W]\ngauge00=Other!X, 1, 2\n",
         "no gauge line of module Pelkad (gaugeNN=Pelkad!GAUGE, x, y, width, height)"},
        {"simple form, four fields", "RPM 1 2 3\n", "line 1: expected GAUGE X Y WIDTH HEIGHT, got \"RPM 1 2 3\""},
        {"simple form, commas and a module", "Pelkad!RPM, 1, 2, 3, 4\nMP 1 2 3 4 5\n", "line 2: expected GAUGE X Y WIDTH HEIGHT, got \"MP 1 2 3 4 5\""},
        {"simple form, fraction", "RPM 1 2 3.5 4\n", "line 1, field width: \"3.5\": expected a whole number from 0 to 8192"},
        {"simple form, zero size", "RPM 1 2 0 4\n", "line 1, field width: RPM has a size of 0"},
        {"empty", "# nothing\n", "no gauges in the layout"},
    };
    for (const Case& c : cases) {
        PanelFile f;
        EXPECT_EQ(scan_panel(c.text, "Pelkad", f), c.error) << c.name;
    }
}

TEST(PanelFile, RewritesOnlyTheMovedNumbers) {
    PanelFile f;
    ASSERT_EQ(scan_panel(host_form, "Pelkad", f), "");
    // The caller fills in the sizes a line leaves out.
    f.gauges[1].box.width = 311, f.gauges[1].box.height = 302;
    f.gauges[2].box.height = 176;
    std::vector<Box> boxes;
    for (const auto& g : f.gauges) boxes.push_back(g.box);
    EXPECT_EQ(rewrite_panel(f, boxes), host_form) << "nothing moved";

    boxes[0].x = 7;                                // RPM: x only
    boxes[1].y = 44;                               // MP moves, its size stays left out
    boxes[2].width = 160, boxes[2].height = 186;   // AS resized: the height is written too
    const std::string out = rewrite_panel(f, boxes);
    EXPECT_EQ(out,
              "// panel\r\n"
              "[Window00]\r\n"
              "size_mm=640,480\r\n"
              "gauge00=Pelkad!RPM,  7, 20, 148, 155   ; tachometer\r\n"
              "gauge01=Clock!Clock, 200, 20, 80, 80\r\n"
              "gauge02=pelkad!MP, 180,44\r\n"
              "gauge03=Pelkad!AS,340,20,160, 186\r\n"
              "\r\n"
              "[Window01]\r\n"
              "gauge00=Pelkad!op, 0, 0, 250, 330\r\n");
    EXPECT_EQ(rewrite_line(f, 2, boxes[2]), "gauge03=Pelkad!AS,340,20,160, 186");

    PanelFile s;
    ASSERT_EQ(scan_panel("RPM  1 2 3 4 # keep\nop 5 6 7 8", "Pelkad", s), "");
    EXPECT_EQ(rewrite_panel(s, {{10, 2, 3, 4}, {5, 6, 70, 80}}), "RPM  10 2 3 4 # keep\nop 5 6 70 80") << "simple form, no final newline";
}

// The live picture after each change equals the panel picture drawn anew.
TEST(PanelView, StaysEqualToThePanelPicture) {
    auto& host = test::preview_host();
    std::map<std::string, preview::GaugeModel> models;
    for (const char* n : {"RPM", "MP", "AS", "Blank", "e1", "op"}) ASSERT_EQ(host.model(n, models[n]), "") << n;
    struct Entry {
        const char* gauge;
        Box box;
    };
    std::vector<Entry> entries = {
        {"RPM", {20, 40, 148, 155}}, {"MP", {180, 40, 151, 151}}, {"AS", {340, 40, 151, 176}},
        {"op", {500, 40, 250, 330}}, {"Blank", {20, 220, 128, 128}}, {"e1", {120, 200, 311, 355}},  // e1 at its own size, overlapping MP
    };
    std::vector<std::pair<const preview::GaugeModel*, Box>> placed;
    std::map<std::string, const preview::GaugeModel*> ptrs;
    for (const auto& e : entries) {
        placed.push_back({&models[e.gauge], e.box});
        ptrs[e.gauge] = &models[e.gauge];
    }
    preview::Style style;
    // Another module's gauge between RPM and MP, under MP, its label reaching past its box.
    const preview::serve::OtherGauge clock{"Clockworks!Chronometer", 5, {150, 30, 40, 40}, 1};
    preview::serve::PanelView view(placed, style.background, {}, {}, {clock});
    preview::Values values;

    struct Step {
        const char* name;
        std::vector<std::pair<uint32_t, double>> set;
        int move = -1;
        Box box{};
    } steps[] = {
        {"MP up", {{156, 9000}}},
        {"MP down across the placeholder", {{156, 0}}},
        {"both RPM needles", {{161, 12000}, {625, 80}}},
        {"token 69 turns AS and e1", {{69, 3000}}},
        {"cluster", {{160, 20}, {754, 60}, {305, 50}, {147, 0.4}, {148, 0.9}}},
        {"NaN", {{156, std::nan("")}}},
        {"beyond the bound", {{61, 1e9}}},
        {"move MP", {}, 1, {200, 60, 151, 151}},
        {"resize op", {}, 3, {500, 40, 200, 260}},
        {"grow the panel", {}, 4, {700, 400, 140, 140}},
        {"MP after moving", {{156, 2000}}},
    };
    for (const Step& s : steps) {
        if (s.move >= 0) {
            view.move(size_t(s.move), s.box);
            entries[size_t(s.move)].box = s.box;
        } else {
            const preview::Image before = view.image();
            const preview::Rect r = view.set(s.set);
            for (const auto& [t, v] : s.set) values[t] = v;
            // Nothing outside the rectangle it reports may have changed.
            for (int y = 0; y < before.height; ++y)
                for (int x = 0; x < before.width; ++x)
                    if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) {
                        ASSERT_TRUE(before.at(x, y) == view.image().at(x, y))
                            << s.name << ": pixel (" << x << ", " << y << ") changed outside the reported rectangle";
                    }
        }
        preview::PanelLayout layout;
        for (const auto& e : entries) {
            if (layout.items.size() == clock.before)
                layout.items.push_back({clock.label, "", 5, clock.box.x, clock.box.y, clock.box.width, clock.box.height});
            layout.items.push_back({e.gauge, e.gauge, 0, e.box.x, e.box.y, e.box.width, e.box.height});
        }
        const preview::Image want = preview::PanelRenderer(layout, ptrs, style).frame([&](uint32_t t) {
            auto it = values.find(t);
            return it == values.end() ? 0.0 : it->second;
        });
        ASSERT_EQ(view.width(), want.width) << s.name;
        ASSERT_EQ(view.height(), want.height) << s.name;
        int differ = 0;
        for (size_t i = 0; i < want.px.size(); ++i) differ += !(want.px[i] == view.image().px[i]);
        EXPECT_EQ(differ, 0) << s.name << ": pixels differing from the panel picture";
    }
}

}  // namespace
