// The records reached from Linkage: layouts, the chain of every gauge, the
// invariants all gauges share, and each gauge's own values.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/expected_gauges.h"
#include "tests/module_under_test.h"
#include "tests/pe_image.h"

namespace {

using test::LoadedModule;

class Records : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m.ok()) << "cannot load " << test::module_path(); }
    LoadedModule m;
};

template <typename T>
bool all_zero(const T& field) {
    const char* p = reinterpret_cast<const char*>(&field);
    for (size_t i = 0; i < sizeof field; ++i)
        if (p[i]) return false;
    return true;
}

bool aligned(const void* p, uintptr_t to) { return reinterpret_cast<uintptr_t>(p) % to == 0; }

TEST_F(Records, ExportedRecordsAsDefined) {
    ImportEntry* it = m.import_table();
    EXPECT_TRUE(aligned(it, 8));
    EXPECT_EQ(it[0].entry_id, 0x0Fu);
    EXPECT_EQ(it[0].table, nullptr) << "the host writes entry 0's table; until then it is null";
    EXPECT_EQ(it[1].entry_id, 0u);
    EXPECT_EQ(it[1].table, nullptr);

    ModuleLinkage* l = m.linkage();
    EXPECT_EQ(l->module_id, 0x13u);
    EXPECT_EQ(l->module_flags, 0u);
    EXPECT_EQ(l->module_status, 0u);
    EXPECT_EQ(l->module_version, 0x800u) << "hexadecimal 0x800, not decimal 800";
    const char* names[] = {"RPM", "MP", "AS", "Blank", "e1", "op"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(l->gauge_table[i], nullptr) << "gauge_table[" << i << "]";
        EXPECT_STREQ(l->gauge_table[i]->gauge_name, names[i]) << "gauge_table[" << i << "]";
    }
    EXPECT_EQ(l->gauge_table[6], nullptr) << "the gauge table ends with null after six headers";
}

TEST_F(Records, AllRecordsLieInWritableData) {
    const auto secs = test::sections(m.handle());
    auto writable = [&](const void* p) {
        const test::Section* s = test::section_of(secs, p);
        return s && (s->characteristics & IMAGE_SCN_MEM_WRITE);
    };
    EXPECT_TRUE(writable(m.import_table()));
    EXPECT_TRUE(writable(m.linkage()));
    for (int i = 0; m.linkage()->gauge_table[i]; ++i) {
        GaugeHeader* g = m.linkage()->gauge_table[i];
        const char* name = g->gauge_name;
        EXPECT_TRUE(writable(g)) << name;
        EXPECT_TRUE(writable(g->gauge_name)) << name;
        EXPECT_TRUE(writable(g->elements)) << name;
        EXPECT_TRUE(writable(g->mouse_areas)) << name;
        for (ElementHeader* e : LoadedModule::chain(g)) {
            EXPECT_TRUE(writable(e)) << name << " element " << e->resource_id;
            if (e->next_elements) {
                EXPECT_TRUE(writable(e->next_elements)) << name;
            }
            if (e->failures) {
                EXPECT_TRUE(writable(e->failures)) << name;
            }
        }
        for (NeedleElement* n : LoadedModule::needles(g)) EXPECT_TRUE(writable(n->calibration)) << name;
    }
}

// The expected rows of one gauge's needles, in chain order.
std::vector<const test::ExpectedNeedle*> expected_needles_of(const char* gauge) {
    std::vector<const test::ExpectedNeedle*> out;
    for (const test::ExpectedNeedle& n : test::expected_needles)
        if (std::strcmp(n.gauge, gauge) == 0) out.push_back(&n);
    return out;
}

// Every gauge against the rows of tests/expected_gauges.h: header, chain,
// elements, calibration tables, lists, alignment and the shared invariants.
TEST_F(Records, EveryGaugeAsDefined) {
    const GaugeRoutines& first = m.linkage()->gauge_table[0]->routines;
    std::set<const void*> failure_lists, mouse_lists, calibrations, callbacks, elements;
    for (int gi = 0; gi < 6; ++gi) {
        const test::ExpectedGauge& want = test::expected_gauges[gi];
        const std::vector<const test::ExpectedNeedle*> want_needles = expected_needles_of(want.name);
        ASSERT_EQ(int(want_needles.size()), want.needle_count) << want.name << ": the test's own tables disagree";
        SCOPED_TRACE(want.name);
        GaugeHeader* g = m.linkage()->gauge_table[gi];
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(g->gauge_name, want.name);

        // Header.
        EXPECT_TRUE(aligned(g, 8));
        EXPECT_TRUE(aligned(g->gauge_name, 4));
        EXPECT_LE(reinterpret_cast<char*>(g) - g->gauge_name, 8) << "the name stands just ahead of its header";
        EXPECT_GT(reinterpret_cast<char*>(g) - g->gauge_name, 0) << "the name stands just ahead of its header";
        EXPECT_EQ(g->header_version, 800u) << "decimal 800, not 0x800";
        EXPECT_EQ(g->default_size, want.default_size);
        EXPECT_EQ(std::memcmp(&g->routines, &first, sizeof first), 0) << "the same seven routines in every header";
        EXPECT_TRUE(all_zero(g->zero_28) && all_zero(g->zero_30) && all_zero(g->zero_54));

        // Mouse areas: the gauge's own copy of the standard list.
        const MouseArea* ma = g->mouse_areas;
        ASSERT_NE(ma, nullptr);
        EXPECT_TRUE(mouse_lists.insert(ma).second) << "mouse-area list shared with another gauge";
        struct { uint32_t kind; uint32_t help; } want_areas[] = {{1, 43814}, {3, 0}, {0, 0}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ma[i].kind, want_areas[i].kind) << "mouse area " << i;
            EXPECT_EQ(ma[i].help_id, want_areas[i].help) << "mouse area " << i;
            EXPECT_EQ(ma[i].cursor, -1) << "mouse area " << i << ": every record, the closing one too";
            EXPECT_TRUE(all_zero(ma[i].box) && ma[i].flags == 0 && ma[i].event_id == 0 && !ma[i].handler &&
                        !ma[i].handler_data) << "mouse area " << i;
        }

        // The chain: face, then the needles in order, one element per list.
        std::vector<ElementHeader*> chain = LoadedModule::chain(g);
        ASSERT_EQ(int(chain.size()), 1 + want.needle_count);
        ElementList* list = g->elements;
        for (ElementHeader* e : chain) {
            EXPECT_TRUE(aligned(list, 4));
            EXPECT_EQ(list[0], e);
            EXPECT_EQ(list[1], nullptr) << "every list holds one element, then null";
            EXPECT_TRUE(elements.insert(e).second) << "element shared with another gauge";
            list = e->next_elements;
        }
        EXPECT_EQ(chain.back()->next_elements, nullptr) << "the chain's last element ends it";

        FailureEntry* failures = chain[0]->failures;
        if (want.has_failures) {
            ASSERT_NE(failures, nullptr);
            EXPECT_TRUE(failure_lists.insert(failures).second) << "failure list shared with another gauge";
            uint32_t want_failures[3][3] = {{20, 2, 0}, {10, 1, 0}, {0, 0, 0}};
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(failures[i].key == want_failures[i][0] && failures[i].action == want_failures[i][1] &&
                            failures[i].reserved == 0)
                    << "failure entry " << i << ": " << failures[i].key << "/" << failures[i].action;
        } else {
            EXPECT_EQ(failures, nullptr) << "the only element without a failure list";
        }

        for (size_t i = 0; i < chain.size(); ++i) {
            ElementHeader* e = chain[i];
            SCOPED_TRACE(i == 0 ? "face" : want_needles[i - 1]->name);
            EXPECT_TRUE(aligned(e, 8));
            EXPECT_EQ(e->gauge, g);
            EXPECT_EQ(e->failures, failures) << "every element points at its gauge's one failure list";
            EXPECT_TRUE(all_zero(e->previous_position) && !e->previous_element && !e->special_flags && !e->reserved);
            if (i == 0) {
                auto* face = reinterpret_cast<StaticImageElement*>(e);
                EXPECT_EQ(e->element_type, 0u);
                EXPECT_EQ(e->resource_id, want.face_id);
                EXPECT_TRUE(e->position.x == 9 && e->position.y == 0)
                    << "face at (" << e->position.x << ", " << e->position.y << "), expected (9, 0)";
                EXPECT_TRUE(e->offset.x == 0 && e->offset.y == 0);
                EXPECT_EQ(e->image_flags, 0x01u);
                EXPECT_TRUE(all_zero(face->host_owned));
                continue;
            }
            const test::ExpectedNeedle& wn = *want_needles[i - 1];
            auto* n = reinterpret_cast<NeedleElement*>(e);
            EXPECT_EQ(e->element_type, 1u);
            EXPECT_EQ(e->resource_id, wn.resource_id);
            EXPECT_TRUE(e->position.x == wn.pivot_x && e->position.y == wn.pivot_y)
                << "pivot (" << e->position.x << ", " << e->position.y << "), expected (" << wn.pivot_x << ", "
                << wn.pivot_y << ")";
            EXPECT_TRUE(e->offset.x == wn.offset_x && e->offset.y == wn.offset_y)
                << "offset (" << e->offset.x << ", " << e->offset.y << "), expected (" << wn.offset_x << ", "
                << wn.offset_y << ")";
            EXPECT_EQ(e->image_flags, 0x83u);
            EXPECT_EQ(n->source.token, wn.token);
            EXPECT_TRUE(!n->source.host_ptr && !n->source.var_type && test::bits(n->source.value) == 0 &&
                        test::bits(n->source.previous_value) == 0);
            EXPECT_TRUE(aligned(&n->source.value, 8));
            EXPECT_TRUE(all_zero(n->zero_58) && all_zero(n->host_owned) && !n->zero_e4 && !n->zero_e8);
            EXPECT_EQ(n->max_turn_rate, 6);
            EXPECT_TRUE(callbacks.insert(reinterpret_cast<void*>(n->value_cb)).second)
                << "value callback shared with another needle";
            ASSERT_EQ(n->calibration_count, uint32_t(wn.row_count));
            EXPECT_TRUE(aligned(n->calibration, 8));
            EXPECT_TRUE(calibrations.insert(n->calibration).second) << "calibration table shared";
            for (int r = 0; r < wn.row_count; ++r) {
                const CalibrationPoint& c = n->calibration[r];
                EXPECT_TRUE(c.point.x == wn.rows[r].x && c.point.y == wn.rows[r].y && c.value == wn.rows[r].value)
                    << "row " << r + 1 << ": (" << c.point.x << ", " << c.point.y << ") " << c.value << ", expected ("
                    << wn.rows[r].x << ", " << wn.rows[r].y << ") " << wn.rows[r].value;
                EXPECT_EQ(test::bits(c.degrees), 0u) << "row " << r + 1 << ": degrees is the host's";
            }
        }
    }
    EXPECT_EQ(callbacks.size(), 12u) << "twelve needles, twelve callbacks";
}

// The host reads and writes the records by byte offset, whatever the record
// types say. Each needle read raw at the offsets the host uses, and the value
// the host writes at 0x48 is the one the callback returns (0x50, the
// previous value, is the host's and not read).
uint32_t word_at(const void* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const char*>(record) + offset, 4);
    return v;
}

TEST_F(Records, NeedlesByByteOffset) {
    for (const test::ExpectedNeedle& w : test::expected_needles) {
        SCOPED_TRACE(w.name);
        char* n = reinterpret_cast<char*>(m.needle(w.gauge, w.index));
        ASSERT_NE(n, nullptr);
        const struct { const char* field; uint32_t offset, want; } words[] = {
            {"element_type", 0x00, 1},
            {"resource_id", 0x04, w.resource_id},
            {"position.x", 0x08, uint32_t(w.pivot_x)},
            {"position.y", 0x0C, uint32_t(w.pivot_y)},
            {"offset.x", 0x18, uint32_t(w.offset_x)},
            {"offset.y", 0x1C, uint32_t(w.offset_y)},
            {"image_flags", 0x30, 0x83},
            {"source.token", 0x3C, w.token},
            {"calibration_count", 0x74, uint32_t(w.row_count)},
            {"max_turn_rate", 0x78, 6},
        };
        for (const auto& f : words)
            EXPECT_EQ(word_at(n, f.offset), f.want) << f.field << " at offset 0x" << std::hex << f.offset;
        const char* table = reinterpret_cast<const char*>(uintptr_t(word_at(n, 0x70)));
        ASSERT_TRUE(m.in_image(table)) << "calibration at offset 0x70";
        for (int r = 0; r < w.row_count; ++r) {
            const char* row = table + 24 * r;
            double value;
            std::memcpy(&value, row + 8, 8);
            EXPECT_TRUE(int32_t(word_at(row, 0)) == w.rows[r].x && int32_t(word_at(row, 4)) == w.rows[r].y &&
                        value == w.rows[r].value)
                << "calibration row " << r + 1 << " read as (" << int32_t(word_at(row, 0)) << ", "
                << int32_t(word_at(row, 4)) << ") " << value << ", expected (" << w.rows[r].x << ", " << w.rows[r].y
                << ") " << w.rows[r].value;
        }

        // What the host writes, where it writes it.
        const double written = w.lower + (w.upper - w.lower) / 4 + 0.5, previous = w.upper + 1000;
        std::memcpy(n + 0x48, &written, 8);
        std::memcpy(n + 0x50, &previous, 8);
        using Callback = double(__stdcall*)(void*);
        const auto callback = reinterpret_cast<Callback>(uintptr_t(word_at(n, 0xE0)));
        ASSERT_TRUE(m.in_image(reinterpret_cast<void*>(callback))) << "value_cb at offset 0xE0";
        const double got = callback(n);
        EXPECT_EQ(test::bits(got), test::bits(written)) << "the host wrote " << test::describe(written)
                                                        << " at offset 0x48 and " << test::describe(previous)
                                                        << " at 0x50; the callback returned " << test::describe(got);
        std::memset(n + 0x48, 0, 16);
    }
}

// The host writes its service table's address at offset 4 of ImportTable,
// and a routine finds the service at offset 0x60 (slot 24) of that table.
uint32_t __stdcall slot_24_service(void*) { return 0x5EB1CE24; }

TEST_F(Records, ServiceTableByByteOffset) {
    void* table[32] = {};
    table[0x60 / 4] = reinterpret_cast<void*>(slot_24_service);
    char* import_table = reinterpret_cast<char*>(m.import_table());
    void* address = table;
    std::memcpy(import_table + 4, &address, 4);
    const uint32_t got = m.linkage()->gauge_table[0]->routines.service_24();
    std::memset(import_table + 4, 0, 4);
    EXPECT_EQ(got, 0x5EB1CE24u) << "forward_service_24 with the table's address written at ImportTable + 4";
}

}  // namespace
