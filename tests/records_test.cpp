// The records reached from Linkage: layouts, the chain of every gauge, the
// invariants all gauges share, and each gauge's own values.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "common/stack.h"
#include "tests/expected_gauges.h"
#include "tests/module_under_test.h"

namespace {

using test::LoadedModule;

// Checks the records a loaded module keeps in memory, starting from its import table and its
// linkage and following the gauge table to headers, elements, calibration rows and lists. Some
// tests read through the record types and compare with the expected tables; others read the same
// memory as raw 32-bit words at fixed offsets, so the two views check each other. Tests that stand
// in for the host write into the module's own records, call its routines, and then put zeros back,
// since the typed tests expect those fields to be zero. The fixture's module must load before a
// test body runs.
class Records : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use m without
    // asking again whether it loaded.
    void SetUp() override { ASSERT_TRUE(m.ok()) << "cannot load " << test::module_path(); }
    LoadedModule m;
};

// Takes the field by reference so that an array keeps its type: sizeof then covers the whole
// array, not a pointer to its first element. The test is on bytes, so a double holding -0.0 is not
// zero here although it compares equal to 0.0.
template <typename T>
bool all_zero(const T& field) {
    const char* p = reinterpret_cast<const char*>(&field);
    for (size_t i = 0; i < sizeof field; ++i)
        if (p[i]) return false;
    return true;
}

// A null pointer passes, because 0 % to is 0; callers that need a real address must test for null
// separately. The divisor must not be zero.
bool aligned(const void* p, uintptr_t to) { return reinterpret_cast<uintptr_t>(p) % to == 0; }

TEST_F(Records, ExportedRecordsAsDefined) {
    // The table pointer is null only while no host table has been written into the module, so the
    // tests below that write one clear it at their end.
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
    // Held in a local for the whole loop, because c_str() points into these strings.
    const auto names = test::expected_gauge_names();
    for (int i = 0; i < 6; ++i) {
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(l->gauge_table[i], nullptr) << "gauge_table[" << i << "]";
        EXPECT_STREQ(l->gauge_table[i]->gauge_name, names[i].c_str()) << "gauge_table[" << i << "]";
    }
    // The closing null matters beyond this test: AllRecordsLieInWritableData walks the gauge table
    // until it meets it.
    EXPECT_EQ(l->gauge_table[6], nullptr) << "the gauge table ends with null after six headers";
}

TEST_F(Records, AllRecordsLieInWritableData) {
    // Fatal and first, so no address is looked up in the sections once an error with the module's
    // file is reported.
    ASSERT_EQ(test::module_file_error(), "");
    // An address that belongs to no section gives a null Section and counts as not writable, so a
    // stray pointer fails the check and is not dereferenced.
    auto writable = [&](const void* p) {
        const pe::Section* s = m.section_of(p);
        return s && s->writable();
    };
    EXPECT_TRUE(writable(m.import_table()));
    EXPECT_TRUE(writable(m.linkage()));
    // Runs to the null entry, not to a count, so it covers whatever the table lists.
    for (int i = 0; m.linkage()->gauge_table[i]; ++i) {
        GaugeHeader* g = m.linkage()->gauge_table[i];
        const char* name = g->gauge_name;
        EXPECT_TRUE(writable(g)) << name;
        EXPECT_TRUE(writable(g->gauge_name)) << name;
        EXPECT_TRUE(writable(g->elements)) << name;
        EXPECT_TRUE(writable(g->mouse_areas)) << name;
        for (ElementHeader* e : LoadedModule::chain(g)) {
            EXPECT_TRUE(writable(e)) << name << " element " << e->resource_id;
            // The last element of a chain has no next list, so null is skipped here;
            // EveryGaugeAsDefined checks where null is allowed.
            if (e->next_elements) {
                EXPECT_TRUE(writable(e->next_elements)) << name;
            }
            // Null is legal for the gauge whose expected row has no failures, and a null address
            // would fail the section lookup.
            if (e->failures) {
                EXPECT_TRUE(writable(e->failures)) << name;
            }
        }
        for (NeedleElement* n : LoadedModule::needles(g)) EXPECT_TRUE(writable(n->calibration)) << name;
    }
}

// The expected rows of one gauge's needles, in chain order.
std::vector<const test::ExpectedNeedle*> expected_needles_of(const char* gauge) {
    // Holds pointers into expected_needles, not copies, and keeps that table's order. The order
    // matters: EveryGaugeAsDefined pairs entry i - 1 with chain element i, so moving rows of one
    // gauge in the table changes which needle each is compared with.
    std::vector<const test::ExpectedNeedle*> out;
    for (const test::ExpectedNeedle& n : test::expected_needles)
        if (std::strcmp(n.gauge, gauge) == 0) out.push_back(&n);
    return out;
}

// Every gauge against the rows of tests/expected_gauges.h: header, chain,
// elements, calibration tables, lists, alignment and the shared invariants.
TEST_F(Records, EveryGaugeAsDefined) {
    // The first header's routines are the reference for the others; gauge 0 is compared with
    // itself, so the check has force from gauge 1 on.
    const GaugeRoutines& first = m.linkage()->gauge_table[0]->routines;
    // These sets live outside the loop so that they gather addresses over all six gauges.
    // insert(...).second is false when the address is already there, which is how sharing between
    // two gauges, or two needles, is found.
    std::set<const void*> failure_lists, mouse_lists, calibrations, callbacks, elements;
    for (int gi = 0; gi < 6; ++gi) {
        const test::ExpectedGauge& want = test::expected_gauges[gi];
        const std::vector<const test::ExpectedNeedle*> want_needles = expected_needles_of(want.name);
        // Compares two test tables with each other before the module is looked at. It is fatal
        // because the loops below index want_needles by a count taken from the other table.
        ASSERT_EQ(int(want_needles.size()), want.needle_count) << want.name << ": the test's own tables disagree";
        SCOPED_TRACE(want.name);
        GaugeHeader* g = m.linkage()->gauge_table[gi];
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(g->gauge_name, want.name);

        // Header.
        EXPECT_TRUE(aligned(g, 8));
        // With the header on a multiple of 8 and the name on a multiple of 4, the distance checked
        // next can only be 4 or 8 bytes. A name placed after its header gives a negative distance
        // and fails the second comparison.
        EXPECT_TRUE(aligned(g->gauge_name, 4));
        EXPECT_LE(reinterpret_cast<char*>(g) - g->gauge_name, 8) << "the name stands just ahead of its header";
        EXPECT_GT(reinterpret_cast<char*>(g) - g->gauge_name, 0) << "the name stands just ahead of its header";
        // Decimal 800 is 0x320, while the linkage's module_version is 0x800, which is 2048; the
        // two are easily confused.
        EXPECT_EQ(g->header_version, 800u) << "decimal 800, not 0x800";
        EXPECT_EQ(g->default_size, want.default_size);
        EXPECT_EQ(std::memcmp(&g->routines, &first, sizeof first), 0) << "the same seven routines in every header";
        EXPECT_TRUE(all_zero(g->zero_28) && all_zero(g->zero_30) && all_zero(g->zero_54));

        // Mouse areas: the gauge's own copy of the standard list.
        const MouseArea* ma = g->mouse_areas;
        ASSERT_NE(ma, nullptr);
        EXPECT_TRUE(mouse_lists.insert(ma).second) << "mouse-area list shared with another gauge";
        // Pairs of kind and help id. The third pair is the closing record, which has kind 0 but is
        // not all zero bytes, since its cursor must be -1 as well.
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
        // Fatal, because element i of the chain is later matched with want_needles[i - 1]; a
        // longer chain would read past the end of that vector.
        ASSERT_EQ(int(chain.size()), 1 + want.needle_count);
        // Moves in step with the chain: it begins at the gauge's root list and then takes each
        // element's next_elements, so on every pass it is the list that should hold e. After the
        // last element it becomes null, and the loop ends before it is read.
        ElementList* list = g->elements;
        for (ElementHeader* e : chain) {
            EXPECT_TRUE(aligned(list, 4));
            EXPECT_EQ(list[0], e);
            EXPECT_EQ(list[1], nullptr) << "every list holds one element, then null";
            EXPECT_TRUE(elements.insert(e).second) << "element shared with another gauge";
            list = e->next_elements;
        }
        EXPECT_EQ(chain.back()->next_elements, nullptr) << "the chain's last element ends it";

        // The face's list stands for the whole gauge. The loop below compares each element with
        // this pointer, so in a gauge without failures the needles must have null too.
        FailureEntry* failures = chain[0]->failures;
        if (want.has_failures) {
            ASSERT_NE(failures, nullptr);
            EXPECT_TRUE(failure_lists.insert(failures).second) << "failure list shared with another gauge";
            // Rows of key, action and reserved; the row of zeros closes the list.
            uint32_t want_failures[3][3] = {{20, 2, 0}, {10, 1, 0}, {0, 0, 0}};
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(failures[i].key == want_failures[i][0] && failures[i].action == want_failures[i][1] &&
                            failures[i].reserved == 0)
                    << "failure entry " << i << ": " << failures[i].key << "/" << failures[i].action;
        } else {
            EXPECT_EQ(failures, nullptr) << "the only element without a failure list";
        }

        // Index 0 is the face and index i is needle i - 1, so a gauge with two needles has a chain
        // of three and uses want_needles[0] and [1].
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
                // The face is a StaticImageElement, so the checks that follow, which treat the
                // record as a NeedleElement, must not reach it.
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
            // The host fills these source fields at run time; in the module as loaded only the
            // token is set.
            EXPECT_TRUE(!n->source.host_ptr && !n->source.var_type && test::bits(n->source.value) == 0 &&
                        test::bits(n->source.previous_value) == 0);
            EXPECT_TRUE(aligned(&n->source.value, 8));
            EXPECT_TRUE(all_zero(n->zero_58) && all_zero(n->host_owned) && !n->zero_e4 && !n->zero_e8);
            EXPECT_EQ(n->max_turn_rate, 6);
            // The callback's address is the key, so two needles with one shared function fail here
            // even when they belong to different gauges.
            EXPECT_TRUE(callbacks.insert(reinterpret_cast<void*>(n->value_cb)).second)
                << "value callback shared with another needle";
            // Fatal, because the row loop runs to wn.row_count and would otherwise read rows the
            // module's table may not have.
            ASSERT_EQ(n->calibration_count, uint32_t(wn.row_count));
            EXPECT_TRUE(aligned(n->calibration, 8));
            EXPECT_TRUE(calibrations.insert(n->calibration).second) << "calibration table shared";
            for (int r = 0; r < wn.row_count; ++r) {
                const CalibrationPoint& c = n->calibration[r];
                // The doubles are compared exactly, without a tolerance: a calibration value is a
                // stored constant, not a result, so a rounded one is a difference.
                EXPECT_TRUE(c.point.x == wn.rows[r].x && c.point.y == wn.rows[r].y && c.value == wn.rows[r].value)
                    << "row " << r + 1 << ": (" << c.point.x << ", " << c.point.y << ") " << c.value << ", expected ("
                    << wn.rows[r].x << ", " << wn.rows[r].y << ") " << wn.rows[r].value;
                EXPECT_EQ(test::bits(c.degrees), 0u) << "row " << r + 1 << ": degrees is the host's";
            }
        }
    }
    // Complements the insert checks above: they catch a shared callback, and this total catches
    // needles that were never visited.
    EXPECT_EQ(callbacks.size(), 12u) << "twelve needles, twelve callbacks";
}

// The host reads and writes the records by byte offset, whatever the record
// types say. Each needle read raw at the offsets the host uses, and the value
// the host writes at 0x48 is the one the callback returns (0x50, the
// previous value, is the host's and not read).
uint32_t word_at(const void* record, uint32_t offset) {
    // Copying the bytes avoids reading the record through an unrelated type, and needs no
    // alignment of the offset.
    uint32_t v;
    std::memcpy(&v, static_cast<const char*>(record) + offset, 4);
    return v;
}

TEST_F(Records, NeedlesByByteOffset) {
    for (const test::ExpectedNeedle& w : test::expected_needles) {
        SCOPED_TRACE(w.name);
        // Finds the needle by gauge name and position, then drops its type so that everything
        // below depends on offsets alone.
        char* n = reinterpret_cast<char*>(m.needle(w.gauge, w.index));
        ASSERT_NE(n, nullptr);
        // Coordinates may be negative, so they are compared as unsigned words. An offset of -9 is
        // stored as 0xFFFFFFF7, and uint32_t(-9) gives the same pattern.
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
        // Addresses in the records are 32 bits wide, so a word is widened to uintptr_t and becomes
        // a pointer. It must lie in the image before any row is read through it.
        const char* table = reinterpret_cast<const char*>(uintptr_t(word_at(n, 0x70)));
        ASSERT_TRUE(m.in_image(table)) << "calibration at offset 0x70";
        for (int r = 0; r < w.row_count; ++r) {
            // A row takes 24 bytes: x at 0, y at 4, the value at 8, and the degrees in the last 8.
            // The second row's value is therefore at 24 + 8 = 32 from the table's start.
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
        // The callback is __stdcall and takes the element's address; a type with another
        // convention or argument count would leave the stack wrong after the call.
        const auto callback = reinterpret_cast<Callback>(uintptr_t(word_at(n, 0xE0)));
        ASSERT_TRUE(m.in_image(reinterpret_cast<void*>(callback))) << "value_cb at offset 0xE0";
        // A remainder of 0 means the function begins on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(callback) % 64, 0u)
            << "value_cb 0x" << std::hex << reinterpret_cast<uintptr_t>(callback) << " starts a 64-byte line of its own";
        const double got = callback(n);
        EXPECT_EQ(test::bits(got), test::bits(written)) << "the host wrote " << test::describe(written)
                                                        << " at offset 0x48 and " << test::describe(previous)
                                                        << " at 0x50; the callback returned " << test::describe(got);
        // Sixteen bytes from 0x48 cover both doubles just written, which brings back the zeros
        // EveryGaugeAsDefined expects in the needle's source.
        std::memset(n + 0x48, 0, 16);
    }
}

// Which service slot a forwarding routine called, and what it passed.
int slot_called = -1;
// Only the service with a value sets this, so for the other routines it keeps the 0 written before
// the call.
uint32_t value_passed = 0;
// The slot number is a template argument, so each slot gets a function of its own that can name
// itself without any data passed in. Being __stdcall, it removes its single argument from the
// stack.
template <int Slot>
uint32_t __stdcall slot_service(void*) {
    slot_called = Slot;
    return Slot;
}
// Removes two arguments, not one. It must stand only in slots whose routine passes a value, or the
// stack pointer would be off after the call and show as drift.
template <int Slot>
uint32_t __stdcall slot_service_with_value(void*, uint32_t v) {
    slot_called = Slot;
    value_passed = v;
    return Slot;
}

// ImportTable, Linkage, every GaugeHeader, each face, failure list and
// mouse-area list read raw at the offsets the host uses, whatever the record
// types say: fields that moved in the types and in the layout together would
// pass every test that reads through the types, and fail here.
TEST_F(Records, LinkageAndHeadersByByteOffset) {
    struct Word {
        const char* field;
        uint32_t offset, want;
    };
    // Uses non-fatal checks, so one run reports each wrong word of a record and not just the
    // first.
    auto expect_words = [](const char* record, const char* what, std::initializer_list<Word> words) {
        for (const Word& w : words)
            EXPECT_EQ(word_at(record, w.offset), w.want)
                << what << " " << w.field << " at offset 0x" << std::hex << w.offset << " (expected 0x" << w.want << ")";
    };
    // The range is half open and goes in steps of four: 0x30 to 0x50 checks eight words, the last
    // at 0x4C. Both ends should be multiples of 4.
    auto expect_zero = [](const char* record, const char* what, uint32_t from, uint32_t to) {
        for (uint32_t o = from; o < to; o += 4)
            EXPECT_EQ(word_at(record, o), 0u) << what << ": the word at offset 0x" << std::hex << o << " is not zero";
    };
    // A zero word becomes a null pointer, which the checks on the face's next list and failure
    // list rely on.
    auto at = [](uint32_t address) { return reinterpret_cast<const char*>(uintptr_t(address)); };

    const char* it = reinterpret_cast<const char*>(m.import_table());
    expect_words(it, "ImportTable", {{"entry 0 entry_id", 0x00, 0x0F}, {"entry 0 table", 0x04, 0},
                                     {"entry 1 entry_id", 0x08, 0}, {"entry 1 table", 0x0C, 0}});
    const char* lk = reinterpret_cast<const char*>(m.linkage());
    expect_words(lk, "Linkage", {{"module_id", 0x00, 0x13}, {"module_flags", 0x0C, 0}, {"module_status", 0x10, 0},
                                 {"module_version", 0x14, 0x800}, {"gauge_table[6], the null", 0x30, 0}});
    // Both routines are really called here, with no arguments, and the stack pointer must come
    // back where it was.
    for (uint32_t o : {0x04u, 0x08u}) {
        const auto routine = reinterpret_cast<void(__stdcall*)()>(uintptr_t(word_at(lk, o)));
        ASSERT_TRUE(m.in_image(reinterpret_cast<void*>(routine))) << "Linkage routine at offset 0x" << std::hex << o;
        EXPECT_EQ(common::esp_drift(reinterpret_cast<const void*>(routine), {}), 0)
            << "Linkage routine at offset 0x" << std::hex << o << " takes no arguments";
    }

    // The forwarding routines at 0x0C..0x24, in slot order, through a table
    // whose every called slot says who it is.
    HostServiceTable table{};
    // Slots not set here stay null from the table's empty initialiser. Slot 30 is one of them,
    // since no routine is expected to use it.
    table.slot[24] = reinterpret_cast<HostServiceSlot>(slot_service<24>);
    table.slot[25] = reinterpret_cast<HostServiceSlot>(slot_service_with_value<25>);
    table.slot[26] = reinterpret_cast<HostServiceSlot>(slot_service<26>);
    table.slot[27] = reinterpret_cast<HostServiceSlot>(slot_service<27>);
    table.slot[28] = reinterpret_cast<HostServiceSlot>(slot_service_with_value<28>);
    table.slot[29] = reinterpret_cast<HostServiceSlot>(slot_service<29>);
    table.slot[31] = reinterpret_cast<HostServiceSlot>(slot_service<31>);
    void* address = &table;
    // Entry 0 begins with its 4-byte id, so its table pointer is at offset 4. The table is a local
    // of this test, so the address must be cleared before the function returns.
    std::memcpy(reinterpret_cast<char*>(m.import_table()) + 4, &address, 4);
    const struct {
        int slot;
        // Index k is the routine's place in the header, at 0x0C + 4 * k. The slots run from 24 to
        // 29 and then jump to 31, so slot cannot be worked out as 24 + k for the last one.
        bool takes_value;
    } routines[7] = {{24, false}, {25, true}, {26, false}, {27, false}, {28, true}, {29, false}, {31, false}};

    for (int gi = 0; gi < 6; ++gi) {
        const test::ExpectedGauge& want = test::expected_gauges[gi];
        SCOPED_TRACE(want.name);
        // The gauge table starts at 0x18 with 4-byte entries: gauge 5 is at 0x2C, and the closing
        // null checked above follows at 0x30.
        const char* g = at(word_at(lk, 0x18 + 4 * gi));
        ASSERT_TRUE(m.in_image(g)) << "gauge_table[" << gi << "] at Linkage offset 0x" << std::hex << 0x18 + 4 * gi;
        EXPECT_STREQ(at(word_at(g, 0x04)), want.name) << "gauge_name at offset 0x04";
        expect_words(g, "GaugeHeader", {{"header_version", 0x00, 800}, {"field at 0x28", 0x28, 0},
                                        {"default_size", 0x2C, want.default_size}});
        // Two ranges, because the word at 0x50 between them is the mouse-area pointer, which is
        // not zero.
        expect_zero(g, "GaugeHeader", 0x30, 0x50);
        expect_zero(g, "GaugeHeader", 0x54, 200);
        for (int k = 0; k < 7; ++k) {
            const uint32_t routine = word_at(g, 0x0C + 4 * k);
            ASSERT_TRUE(m.in_image(at(routine))) << "routine " << k + 1 << " at offset 0x" << std::hex << 0x0C + 4 * k;
            // Reset before each call: a routine that calls nothing leaves -1, which matches no
            // slot, and the result of the previous routine cannot pass for this one.
            slot_called = -1;
            value_passed = 0;
            // The value differs by routine, 0xC0FFEE01 for k = 1 and 0xC0FFEE04 for k = 4, so a
            // constant or leftover value is noticed. The drift shows whether the routine removed
            // exactly the arguments it was given.
            const int32_t drift = routines[k].takes_value ? common::esp_drift(at(routine), {0xC0FFEE00u + k})
                                                          : common::esp_drift(at(routine), {});
            EXPECT_TRUE(drift == 0 && slot_called == routines[k].slot &&
                        (!routines[k].takes_value || value_passed == 0xC0FFEE00u + k))
                << "routine " << k + 1 << " at offset 0x" << std::hex << 0x0C + 4 * k << " called slot " << std::dec
                << slot_called << " with 0x" << std::hex << value_passed << " (stack moved by " << std::dec << drift
                << "); expected slot " << routines[k].slot;
        }

        const char* ma = at(word_at(g, 0x50));
        ASSERT_TRUE(m.in_image(ma)) << "mouse_areas at offset 0x50";
        const uint32_t kinds[3][2] = {{1, 43814}, {3, 0}, {0, 0}};
        for (int r = 0; r < 3; ++r) {
            // Records are 44 bytes apart, so the closing one starts at 88. Within a record the box
            // fills 4 to 19, between the kind and the cursor.
            const char* area = ma + 44 * r;
            expect_words(area, "mouse area", {{"kind", 0, kinds[r][0]}, {"cursor", 20, uint32_t(-1)},
                                              {"help_id", 24, kinds[r][1]}});
            expect_zero(area, "mouse area box", 4, 20);
            expect_zero(area, "mouse area flags, event_id, handler and handler_data", 28, 44);
        }

        // The face: the root list's one element.
        const char* list = at(word_at(g, 0x08));
        ASSERT_TRUE(m.in_image(list)) << "elements at offset 0x08";
        EXPECT_EQ(word_at(list, 4), 0u) << "the root list holds one element, then null";
        const char* face = at(word_at(list, 0));
        ASSERT_TRUE(m.in_image(face)) << "the root list's element";
        const char* next = at(word_at(face, 0x28));
        // Without needles there is no needle 0 to ask for, so the lookup is skipped; the value is
        // then not used.
        const uint32_t first_needle = want.needle_count ? uint32_t(uintptr_t(m.needle(want.name, 0))) : 0;
        expect_words(face, "face", {{"element_type", 0x00, 0}, {"resource_id", 0x04, want.face_id}, {"position.x", 0x08, 9},
                                    {"position.y", 0x0C, 0}, {"offset.x", 0x18, 0}, {"offset.y", 0x1C, 0},
                                    {"gauge", 0x20, uint32_t(uintptr_t(g))}, {"previous_element", 0x24, 0},
                                    {"image_flags", 0x30, 0x01}, {"special_flags", 0x34, 0}, {"reserved", 0x38, 0}});
        expect_zero(face, "face previous_position", 0x10, 0x18);
        // Begins right after the reserved word at 0x38 and covers nine words, 0x3C to 0x5C.
        expect_zero(face, "face host-owned fields", 60, 96);
        if (want.needle_count) {
            ASSERT_TRUE(m.in_image(next)) << "face next_elements at offset 0x28";
            EXPECT_EQ(word_at(next, 0), first_needle) << "the face's next_elements holds the first needle";
        } else {
            EXPECT_EQ(next, nullptr) << "face next_elements at offset 0x28: the chain ends with the face";
        }
        const char* failures = at(word_at(face, 0x2C));
        if (!want.has_failures) {
            EXPECT_EQ(failures, nullptr) << "face failures at offset 0x2C";
            // Leaves the loop pass before the list is read through a null pointer. The failure
            // list is the last thing checked for a gauge, so a new check added after it would be
            // skipped for this one.
            continue;
        }
        ASSERT_TRUE(m.in_image(failures)) << "face failures at offset 0x2C";
        // Entries are 12 bytes long, which puts the closing one at 24.
        expect_words(failures, "failure list", {{"entry 1 key", 0, 20}, {"entry 1 action", 4, 2}, {"entry 1 reserved", 8, 0},
                                                {"entry 2 key", 12, 10}, {"entry 2 action", 16, 1}, {"entry 2 reserved", 20, 0},
                                                {"entry 3 key", 24, 0}, {"entry 3 action", 28, 0}, {"entry 3 reserved", 32, 0}});
    }
    // Takes back the address of the local table, which is gone once this test returns.
    std::memset(reinterpret_cast<char*>(m.import_table()) + 4, 0, 4);
}

// The host writes its service table's address at offset 4 of ImportTable,
// and a routine finds the service at offset 0x60 (slot 24) of that table.
uint32_t __stdcall slot_24_service(void*) { return 0x5EB1CE24; }

TEST_F(Records, ServiceTableByByteOffset) {
    // A plain array of pointers, not HostServiceTable, so the slot's place comes from the byte
    // offset alone: 0x60 / 4 is index 24.
    void* table[32] = {};
    table[0x60 / 4] = reinterpret_cast<void*>(slot_24_service);
    char* import_table = reinterpret_cast<char*>(m.import_table());
    void* address = table;
    std::memcpy(import_table + 4, &address, 4);
    // The result is kept and the pointer cleared before anything is compared, so the module no
    // longer refers to the local array whatever the comparison gives.
    const uint32_t got = m.linkage()->gauge_table[0]->routines.service_24();
    std::memset(import_table + 4, 0, 4);
    EXPECT_EQ(got, 0x5EB1CE24u) << "forward_service_24 with the table's address written at ImportTable + 4";
}

}  // namespace
