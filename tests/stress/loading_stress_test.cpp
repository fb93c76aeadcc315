// The module at any base address: with its preferred range taken, so that
// the loader must relocate it, and at its preferred base. In both loads every
// pointer field of every record must hold the target the linker wrote into
// the file, moved by the load's displacement, and the code's own absolute
// addresses must be moved too (the callbacks' bounds, the forwarding
// routines' reads of Linkage and ImportTable). Then a thousand load and
// unload cycles must leave the process's handle count and private memory
// where they were.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/stress/stress.h"

namespace {

using namespace stress;

// The 32-bit word the module file holds at `rva`, as the linker wrote it;
// false where no section's file data covers it (uninitialised data, which
// holds no pointer of a record).
bool file_word(const pe::Image& file, uint32_t rva, uint32_t& out) {
    uint8_t b[4];
    if (!file.in_file(rva, 4) || !file.read(rva, b, 4)) return false;
    out = pe::u32(b);
    return true;
}

// One pointer field of a record: where it lies and what it holds, both as
// offsets from the image base (null stays 0).
struct PointerField {
    std::string name;
    uint32_t field_rva;
    uint32_t target_rva;  // 0 for null
    bool target_in_image;
};

class Walker {
public:
    explicit Walker(const test::LoadedModule& m) : m_(m) {}

    void add(const std::string& name, const void* field) {
        uint32_t value;
        std::memcpy(&value, field, 4);
        const auto base = uint32_t(m_.base());
        fields_.push_back({name, uint32_t(reinterpret_cast<uintptr_t>(field)) - base, value ? value - base : 0,
                           value == 0 || m_.in_image(reinterpret_cast<void*>(uintptr_t(value)))});
    }

    // Every pointer field of every record the gauge table leads to, the
    // host-owned and zero ones included (they must stay null).
    std::vector<PointerField> walk() {
        ModuleLinkage* l = m_.linkage();
        add("Linkage.init_routine", &l->init_routine);
        add("Linkage.deinit_routine", &l->deinit_routine);
        for (int i = 0; i < gauge_table_entries; ++i) add("Linkage.gauge_table[" + std::to_string(i) + "]", &l->gauge_table[i]);
        add("ImportTable[0].table", &m_.import_table()[0].table);
        add("ImportTable[1].table", &m_.import_table()[1].table);
        for (int i = 0; i < geometry::gauge_count && l->gauge_table[i]; ++i) {
            GaugeHeader* g = l->gauge_table[i];
            const std::string gn = geometry::gauges[i].name;
            add(gn + ".gauge_name", &g->gauge_name);
            add(gn + ".elements", &g->elements);
            const char* routine_names[] = {"24", "25", "26", "27", "28", "29", "31"};
            auto* routines = reinterpret_cast<void* const*>(&g->routines);
            for (int r = 0; r < 7; ++r) add(gn + ".routines[" + routine_names[r] + "]", &routines[r]);
            add(gn + ".mouse_areas", &g->mouse_areas);
            for (int a = 0; g->mouse_areas && a < 3; ++a) {
                add(gn + ".mouse_areas[" + std::to_string(a) + "].handler", &g->mouse_areas[a].handler);
                add(gn + ".mouse_areas[" + std::to_string(a) + "].handler_data", &g->mouse_areas[a].handler_data);
            }
            ElementList* list = g->elements;
            std::string list_name = gn + ".elements";
            for (int depth = 0; list && depth < 16; ++depth) {
                add(list_name + "[0]", &list[0]);
                add(list_name + "[1]", &list[1]);
                ElementHeader* e = list[0];
                if (!e) break;
                const std::string en = depth == 0 ? geometry::gauges[i].face->name
                                                  : geometry::gauges[i].needles[depth - 1]->name;
                add(en + ".gauge", &e->gauge);
                add(en + ".previous_element", &e->previous_element);
                add(en + ".next_elements", &e->next_elements);
                add(en + ".failures", &e->failures);
                if (e->element_type == element_needle) {
                    auto* n = reinterpret_cast<NeedleElement*>(e);
                    add(en + ".source.host_ptr", &n->source.host_ptr);
                    add(en + ".calibration", &n->calibration);
                    add(en + ".value_cb", &n->value_cb);
                }
                list = e->next_elements;
                list_name = en + ".next_elements";
            }
        }
        return fields_;
    }

private:
    const test::LoadedModule& m_;
    std::vector<PointerField> fields_;
};

ElementHeader* seen_element = nullptr;
int seen_slot = -1;
uint32_t seen_value = 0;

template <int Slot>
uint32_t __stdcall service(ElementHeader* e) {
    seen_element = e;
    seen_slot = Slot;
    seen_value = 0;
    return 0x1000u + Slot;
}
template <int Slot>
uint32_t __stdcall service_with_value(ElementHeader* e, uint32_t v) {
    seen_element = e;
    seen_slot = Slot;
    seen_value = v;
    return 0x1000u + Slot;
}

// Checks one load: every pointer field against the file, then the code's
// own absolute addresses by calling callbacks and forwarding routines.
// Returns the fields for comparison with another load.
std::vector<PointerField> check_load(const test::LoadedModule& m, const pe::Image& file, const char* where) {
    std::vector<PointerField> fields = Walker(m).walk();
    EXPECT_GT(fields.size(), 100u) << where << ": the walk found too few records";
    std::printf("%s: %zu pointer fields checked against the file\n", where, fields.size());
    for (const PointerField& f : fields) {
        uint32_t in_file = 0;
        if (!file_word(file, f.field_rva, in_file)) {
            ADD_FAILURE() << where << ": " << f.name << " at RVA " << hex(f.field_rva, 8)
                          << " lies outside the file's initialised data";
            continue;
        }
        const uint32_t expected = in_file ? in_file - file.image_base() : 0;
        EXPECT_EQ(hex(f.target_rva, 8), hex(expected, 8))
            << where << ": " << f.name << " (the file holds " << hex(in_file, 8) << ", base "
            << hex(file.image_base(), 8) << ")";
        EXPECT_TRUE(f.target_in_image) << where << ": " << f.name << " points outside the image";
    }

    // Code relocations: each callback's bounds, each routine's reads.
    for (const NeedleUnderTest& n : needles_of(m)) {
        EXPECT_EQ(hex(bits(test::call_callback(n.record, 1e300))), hex(n.upper)) << where << ": " << n.geometry->name;
        EXPECT_EQ(hex(bits(test::call_callback(n.record, -1e300))), hex(n.lower)) << where << ": " << n.geometry->name;
    }
    static HostServiceTable table = [] {
        HostServiceTable t{};
        t.slot[24] = reinterpret_cast<HostServiceSlot>(&service<24>);
        t.slot[25] = reinterpret_cast<HostServiceSlot>(&service_with_value<25>);
        t.slot[26] = reinterpret_cast<HostServiceSlot>(&service<26>);
        t.slot[27] = reinterpret_cast<HostServiceSlot>(&service<27>);
        t.slot[28] = reinterpret_cast<HostServiceSlot>(&service_with_value<28>);
        t.slot[29] = reinterpret_cast<HostServiceSlot>(&service<29>);
        t.slot[31] = reinterpret_cast<HostServiceSlot>(&service<31>);
        return t;
    }();
    m.import_table()[0].table = &table;
    ElementHeader* root = m.linkage()->gauge_table[0]->elements[0];
    for (int i = 0; i < geometry::gauge_count; ++i) {
        const GaugeRoutines& r = m.linkage()->gauge_table[i]->routines;
        struct { int slot; uint32_t got; } calls[] = {
            {24, r.service_24()}, {25, r.service_25(0xA5A5A5A5u)}, {26, r.service_26()}, {27, r.service_27()},
            {28, r.service_28(0xA5A5A5A5u)}, {29, r.service_29()}, {31, r.service_31()}};
        for (auto c : calls) EXPECT_EQ(c.got, 0x1000u + c.slot) << where << ": gauge " << i << " slot " << c.slot;
        EXPECT_EQ(seen_element, root) << where << ": gauge " << i;
    }
    m.import_table()[0].table = nullptr;
    return fields;
}

TEST(LoadingStress, EveryPointerIsRelocatedAtAForeignAndThePreferredBase) {
    ASSERT_EQ(GetModuleHandleA(test::module_path().c_str()), nullptr) << "the module is loaded already";
    ASSERT_EQ(test::module_file_error(), "") << test::module_path();
    const pe::Image& file = test::module_file();

    std::vector<PointerField> foreign, preferred;
    {
        void* blocker = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(file.image_base())), file.image_size(),
                                     MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_EQ(blocker, reinterpret_cast<void*>(uintptr_t(file.image_base())))
            << "could not reserve the preferred range " << hex(file.image_base(), 8) << ", error " << GetLastError();
        {
            test::LoadedModule m;
            ASSERT_TRUE(m.ok()) << "LoadLibrary failed at a foreign base, error " << GetLastError();
            EXPECT_NE(m.base(), file.image_base()) << "the loader did not move the module";
            std::printf("preferred base %s, loaded at %s\n", hex(file.image_base(), 8).c_str(), hex(m.base(), 8).c_str());
            foreign = check_load(m, file, "foreign base");
        }
        VirtualFree(blocker, 0, MEM_RELEASE);
    }
    {
        test::LoadedModule m;
        ASSERT_TRUE(m.ok()) << "LoadLibrary failed, error " << GetLastError();
        EXPECT_EQ(hex(m.base(), 8), hex(file.image_base(), 8)) << "the loader did not use the preferred base";
        preferred = check_load(m, file, "preferred base");
    }
    ASSERT_EQ(foreign.size(), preferred.size());
    for (size_t i = 0; i < foreign.size(); ++i) {
        EXPECT_EQ(foreign[i].name, preferred[i].name);
        EXPECT_EQ(foreign[i].field_rva, preferred[i].field_rva) << foreign[i].name;
        EXPECT_EQ(foreign[i].target_rva, preferred[i].target_rva) << foreign[i].name;
    }
}

// What the process holds. The system's own counters are used where the
// platform gives them; Wine gives no handle count and no private usage, so
// the handle table is also probed handle by handle and the committed private
// and image pages are summed over the address space.
struct Usage {
    DWORD handle_count = 0;     // GetProcessHandleCount
    DWORD open_handles = 0;     // handle values that answer GetHandleInformation
    size_t private_usage = 0;   // GetProcessMemoryInfo
    size_t private_commit = 0;  // committed private pages
    size_t image_bytes = 0;     // mapped images
};

Usage usage() {
    Usage u;
    GetProcessHandleCount(GetCurrentProcess(), &u.handle_count);
    for (uintptr_t h = 4; h < 0x10000; h += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++u.open_handles;
    }
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
        u.private_usage = pmc.PrivateUsage;
    MEMORY_BASIC_INFORMATION mbi;
    char* p = nullptr;
    while (VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) u.private_commit += mbi.RegionSize;
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_IMAGE) u.image_bytes += mbi.RegionSize;
        char* next = static_cast<char*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= p) break;
        p = next;
    }
    return u;
}

// One cycle as a host runs it: load, start, one refresh of every needle and
// one call of every routine, stop, unload.
void cycle(int i) {
    test::LoadedModule m;
    ASSERT_TRUE(m.ok()) << "cycle " << i << ": LoadLibrary failed, error " << GetLastError();
    m.linkage()->init_routine();
    for (const NeedleUnderTest& n : needles_of(m)) test::call_callback(n.record, double(i));
    m.linkage()->deinit_routine();
}

TEST(LoadingStress, AThousandLoadsLeaveNoHandlesOrMemoryBehind) {
    constexpr int warm_up = 20, cycles = 1000;
    constexpr DWORD handle_slack = 2;
    constexpr size_t memory_slack = 256 * 1024;
    for (int i = 0; i < warm_up; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
    const Usage before = usage();
    for (int i = 0; i < cycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
    const Usage after = usage();
    std::printf("over %d cycles: handle count %lu -> %lu, open handles %lu -> %lu, private usage %zu -> %zu KiB, "
                "committed private pages %zu -> %zu KiB, image pages %zu -> %zu KiB\n",
                cycles, (unsigned long)before.handle_count, (unsigned long)after.handle_count,
                (unsigned long)before.open_handles, (unsigned long)after.open_handles, before.private_usage / 1024,
                after.private_usage / 1024, before.private_commit / 1024, after.private_commit / 1024,
                before.image_bytes / 1024, after.image_bytes / 1024);
    EXPECT_GT(before.open_handles, 0u) << "the handle probe found no handle at all";
    EXPECT_LE(after.handle_count, before.handle_count + handle_slack) << "handles leak across load and unload";
    EXPECT_LE(after.open_handles, before.open_handles + handle_slack) << "handles leak across load and unload";
    EXPECT_LE(after.private_usage, before.private_usage + memory_slack) << "private memory grows across load and unload";
    EXPECT_LE(after.private_commit, before.private_commit + memory_slack)
        << "committed private pages grow across load and unload";
    EXPECT_EQ(after.image_bytes, before.image_bytes) << "an image stays mapped after its unload";
    EXPECT_EQ(GetModuleHandleA(test::module_path().c_str()), nullptr) << "the module is still loaded";
}

}  // namespace
