// Loading the module as the host does: exports, imports, the entry point,
// start and stop, relocation to a foreign base, repeated load and unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tests/expected_gauges.h"
#include "tests/module_under_test.h"

namespace {

using test::LoadedModule;

TEST(Loading, ExportsByNameAndOrdinalAgree) {
    LoadedModule m;
    ASSERT_TRUE(m.ok()) << "LoadLibrary(" << test::module_path() << ") failed, error " << GetLastError();
    struct Case { const char* name; WORD ordinal; } cases[] = {{"ImportTable", 1}, {"Linkage", 2}};
    for (const Case& c : cases) {
        FARPROC by_name = GetProcAddress(m.handle(), c.name);
        // MAKEINTRESOURCEA packs the ordinal into the pointer argument, which GetProcAddress then
        // takes as a number and not as a name; both lookups must land on the same address.
        FARPROC by_ordinal = GetProcAddress(m.handle(), MAKEINTRESOURCEA(c.ordinal));
        EXPECT_NE(by_name, nullptr) << c.name;
        EXPECT_EQ(by_name, by_ordinal) << c.name << ": by name " << (void*)by_name << ", by ordinal "
                                       << c.ordinal << " " << (void*)by_ordinal;
    }
    ASSERT_EQ(test::module_file_error(), "");
    EXPECT_EQ(test::module_file().export_name(), "Pelkad.gau");
    EXPECT_EQ(test::module_file().export_count(), 2u) << "nothing but the two records is exported";
    EXPECT_EQ(GetProcAddress(m.handle(), MAKEINTRESOURCEA(3)), nullptr);
}

// Read from the file before anything loads it: a module that needs a
// compiler's runtime DLL fails to load where that DLL is missing, and the
// test says which DLL and why instead of only that the load failed.
TEST(Loading, ImportsOnlySystemLibraries) {
    ASSERT_EQ(test::module_file_error(), "");
    const std::vector<std::string>& imports = test::module_file().imports();
    for (const std::string& w : test::module_file().warnings()) ADD_FAILURE() << w;
    EXPECT_FALSE(imports.empty()) << "no import directory: the runtime's start-up imports from kernel32.dll";
    const char* system[] = {"kernel32.dll", "msvcrt.dll", "user32.dll", "ntdll.dll"};
    // Runtime DLLs of the compilers that build for this target.
    const char* runtime_prefixes[] = {"libgcc_s", "libstdc++", "libwinpthread", "libssp", "libatomic",
                                      "libgomp", "libquadmath", "libc++", "libunwind", "msvcp", "vcruntime",
                                      "ucrtbase", "api-ms-win-crt-"};
    // Taken by value because the name is lower-cased in place. Windows ignores case in DLL names,
    // so KERNEL32.dll has to match kernel32.dll.
    for (std::string dll : imports) {
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // rfind with start 0 can match only at the beginning, so this is a prefix test:
        // libgcc_s_dw2-1.dll matches libgcc_s whatever follows. The system list below needs the
        // whole name.
        const bool runtime = std::any_of(std::begin(runtime_prefixes), std::end(runtime_prefixes),
                                         [&](const char* p) { return dll.rfind(p, 0) == 0; });
        const bool ok = std::any_of(std::begin(system), std::end(system), [&](const char* s) { return dll == s; });
        if (runtime)
            ADD_FAILURE() << "imports " << dll << ", a compiler runtime DLL: the runtime must be linked statically";
        else
            EXPECT_TRUE(ok) << "imports " << dll << ", expected only system libraries";
    }
}

TEST(Loading, HeaderFlagsAndRelocations) {
    LoadedModule m;
    ASSERT_TRUE(m.ok());
    const pe::Image& file = test::module_file();
    ASSERT_EQ(test::module_file_error(), "");
    const WORD flags = file.dll_characteristics();
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << "DllCharacteristics 0x" << std::hex << flags;
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << "DllCharacteristics 0x" << std::hex << flags;
    EXPECT_NE(file.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).size, 0u)
        << "base relocations stripped; the records' pointers need them";
    EXPECT_EQ(file.time_date_stamp(), 0u) << "a timestamp makes builds differ";
}

// The loader's entry point: the runtime's start-up, which hands every reason
// to DllMain. Thread attach, thread detach and unknown reasons answer 1.
TEST(Loading, EntryPointAnswersOneForEveryReason) {
    LoadedModule m;
    ASSERT_TRUE(m.ok());
    using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    ASSERT_EQ(test::module_file_error(), "");
    // The header gives the entry point as an offset from the image base, so the address the module
    // was really loaded at is added.
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<char*>(m.handle()) + test::module_file().entry_point());
    // Process attach and detach are absent: the loader sends those itself when the module is
    // loaded and freed. The values 4, 0x7FFFFFFF and 0xFFFFFFFF lie outside the defined reasons 0
    // to 3.
    struct Case { DWORD reason; LPVOID reserved; } cases[] = {
        {DLL_THREAD_ATTACH, nullptr}, {DLL_THREAD_DETACH, nullptr},
        {DLL_THREAD_ATTACH, reinterpret_cast<LPVOID>(1)}, {4, nullptr},
        {0x7FFFFFFF, reinterpret_cast<LPVOID>(0xFFFFFFFF)}, {0xFFFFFFFF, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(entry(reinterpret_cast<HINSTANCE>(m.handle()), c.reason, c.reserved), TRUE)
            << "reason " << c.reason;
}

// Copies each writable section out of the loaded image, in section-table order, so two results can
// be compared with ==. Addresses and sizes come from the file's headers, the bytes from memory;
// the virtual size takes in zero-filled data that the file does not store.
std::vector<std::vector<char>> writable_data(HMODULE module) {
    std::vector<std::vector<char>> out;
    const char* base = reinterpret_cast<const char*>(module);
    for (const pe::Section& s : test::module_file().sections())
        if (s.writable()) out.emplace_back(base + s.virtual_address, base + s.virtual_address + s.virtual_size);
    return out;
}

TEST(Loading, StartAndStopChangeNothing) {
    LoadedModule m;
    ASSERT_TRUE(m.ok());
    // Taken after loading, so what the start-up code wrote is part of the baseline. An empty
    // snapshot would let the comparisons below pass without checking anything, hence the
    // assertion.
    const auto before = writable_data(m.handle());
    ASSERT_FALSE(before.empty());
    ModuleLinkage* l = m.linkage();
    ASSERT_NE(l->init_routine, nullptr);
    ASSERT_NE(l->deinit_routine, nullptr);
    // Any number of calls, in any order; the data is compared after each one,
    // so a change that a later call undoes still shows.
    const struct { const char* name; ModuleRoutine routine; } routines[] = {
        {"module_init", l->init_routine}, {"module_deinit", l->deinit_routine}};
    // Indexes into `routines`: 0 is module_init, 1 is module_deinit. The sequence holds each
    // pairing of neighbours: init after init, deinit after init, deinit after deinit and init
    // after deinit.
    const int order[] = {0, 0, 1, 1, 0, 1, 0, 1, 1, 0};
    for (int round = 0; round < 10; ++round)
        for (size_t i = 0; i < std::size(order); ++i) {
            routines[order[i]].routine();
            ASSERT_TRUE(writable_data(m.handle()) == before)
                << routines[order[i]].name << " (call " << i + 1 << " of round " << round + 1
                << ") changed writable data";
        }
}

TEST(Loading, RepeatedLoadAndUnload) {
    // `m` is destroyed at the end of each pass, which frees the module before the next pass loads
    // it.
    for (int i = 0; i < 50; ++i) {
        LoadedModule m;
        ASSERT_TRUE(m.ok()) << "load " << i;
        ASSERT_STREQ(m.linkage()->gauge_table[0]->gauge_name, "RPM") << "load " << i;
        m.linkage()->init_routine();
        m.linkage()->deinit_routine();
    }
}

// With its preferred range taken, the loader must move the module; every
// record's pointers are relocated with it.
TEST(Loading, WorksAtAForeignBase) {
    // The probe shows that the module loads at all, and its scope ends before the reservation: a
    // copy still loaded could occupy the range, and a second LoadLibrary would return that same
    // copy instead of mapping a new one.
    uintptr_t preferred, size;
    {
        LoadedModule probe;
        ASSERT_TRUE(probe.ok());
        ASSERT_EQ(test::module_file_error(), "");
        preferred = test::module_file().image_base();
        size = test::module_file().image_size();
    }
    // Reserving takes the addresses without committing memory, which is enough to keep the loader
    // from placing the image there.
    void* blocker = VirtualAlloc(reinterpret_cast<void*>(preferred), size, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(blocker, nullptr) << "could not reserve the preferred range at 0x" << std::hex << preferred;
    {
        // The inner scope unloads the module before the reservation is released.
        LoadedModule m;
        ASSERT_TRUE(m.ok());
        ASSERT_NE(m.base(), preferred) << "the module loaded at its preferred base despite the reservation";
        const auto names = test::expected_gauge_names();
        for (int i = 0; i < 6; ++i) {
            // A pointer left unrelocated would still aim into the preferred range, which the
            // reservation holds, so it would fail in_image, whose bounds follow the actual base.
            GaugeHeader* g = m.linkage()->gauge_table[i];
            ASSERT_TRUE(m.in_image(g)) << "gauge_table[" << i << "] " << (void*)g;
            ASSERT_TRUE(m.in_image(g->gauge_name)) << names[i];
            EXPECT_STREQ(g->gauge_name, names[i].c_str());
            EXPECT_TRUE(m.in_image(g->mouse_areas)) << names[i];
            EXPECT_TRUE(m.in_image(reinterpret_cast<void*>(g->routines.service_24))) << names[i];
            for (ElementHeader* e : LoadedModule::chain(g)) {
                EXPECT_TRUE(m.in_image(e)) << names[i];
                EXPECT_EQ(e->gauge, g) << names[i];
                // Null is allowed here because it is not an address and stays null wherever the
                // module lies.
                EXPECT_TRUE(e->failures == nullptr || m.in_image(e->failures)) << names[i];
            }
            const auto needles = LoadedModule::needles(g);
            // Asserted before the loop, which uses expected.index on this vector without a check
            // of its own.
            ASSERT_EQ(int(needles.size()), test::expected_gauges[i].needle_count) << names[i];
            for (const test::ExpectedNeedle& expected : test::expected_needles) {
                if (expected.gauge != names[i]) continue;
                NeedleElement* n = needles[size_t(expected.index)];
                EXPECT_TRUE(m.in_image(n->calibration)) << expected.name;
                EXPECT_TRUE(m.in_image(reinterpret_cast<void*>(n->value_cb))) << expected.name;
                // Inputs this far out must give the callback's two end values. Getting them
                // exactly shows that the callback runs correctly at the new base, not merely that
                // its address was adjusted.
                EXPECT_EQ(test::call_callback(n, 1e300), expected.upper) << expected.name;
                EXPECT_EQ(test::call_callback(n, -1e300), expected.lower) << expected.name;
            }
        }
        EXPECT_TRUE(m.in_image(reinterpret_cast<void*>(m.linkage()->init_routine)));
        EXPECT_TRUE(m.in_image(reinterpret_cast<void*>(m.linkage()->deinit_routine)));
    }
    // MEM_RELEASE frees the whole reservation and requires a size of 0.
    VirtualFree(blocker, 0, MEM_RELEASE);
}

}  // namespace
