// The module's costs, each against a reference built by the same compiler
// and run in the same program:
//   - each value callback against a load-and-return routine,
//   - each forwarding routine against a plain C++ routine doing the same reads
//     and the same call,
//   - LoadLibrary + FreeLibrary against a library holding the same resources
//     and the same static runtime and nothing else,
//   - the file's bytes beyond the bitmaps against that library's (a count).
// The two sides of a timing run in alternation within each round, and a
// round's ratio is the best of its runs of one side over the best of the
// other, so that a pause of the machine lands on one run, not on one side.
// The rounds of all the comparisons of one kind are interleaved, and the
// routines' references run from a copy placed at the routine's own offset in
// its page (a callback's from three such copies, judged by the middle one;
// the figure as linked follows, for information). Each figure is
// the minimum, median and maximum of the rounds' ratios; a figure whose
// spread passes 10 % in the run says so. The thread runs pinned to one
// processor at high priority. On a machine shared with other work, whole
// runs still move between speeds (a routine this short costs 2 or 3 cycles
// as the core's other thread is idle or busy): compare figures of one run.
//
//   module_bench MODULE SAME_RESOURCES_DLL
//
// Prints its figures and exits 0 once both libraries load: a missed goal is
// a figure, not a failure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/baselines.h"
#include "bench/clock.h"
#include "common/pe_image.h"
#include "common/random.h"
#include "gauges/geometry.h"
#include "module/records.h"

namespace {

struct Figure {
    double min, median, max;
    double measured_seconds, reference_seconds;  // medians of the rounds' best runs
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One comparison: the two sides and what its rounds gave so far.
struct Comparison {
    std::function<void()> measured, reference;
    std::vector<double> ratios, measured_best, reference_best;

    // `runs` runs of each side, alternating (the side that goes first swaps
    // at every run and every round); the round's ratio is the best run of
    // one side over the best of the other.
    void round(int r, int runs) {
        double m = 1e30, y = 1e30;
        for (int k = 0; k < runs; ++k) {
            const bool measured_first = (r + k) & 1;
            const double t0 = now_seconds();
            measured_first ? measured() : reference();
            const double t1 = now_seconds();
            measured_first ? reference() : measured();
            const double t2 = now_seconds();
            m = std::min(m, measured_first ? t1 - t0 : t2 - t1);
            y = std::min(y, measured_first ? t2 - t1 : t1 - t0);
        }
        ratios.push_back(m / y);
        measured_best.push_back(m);
        reference_best.push_back(y);
    }

    Figure figure() const {
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        return {sorted.front(), sorted[sorted.size() / 2], sorted.back(), median_of(measured_best),
                median_of(reference_best)};
    }
};

// Round r of every comparison before round r + 1 of any. Routines this short
// settle into one of a few speeds by whole cycles, set by where code, stack
// and records fall for the predictors and the store-to-load checks; one
// comparison run to its end would see one such state. Interleaved, each
// round meets the state the other comparisons left, and the figures sample
// those states alike for both sides.
void run_interleaved(std::vector<Comparison>& all, int rounds, int runs) {
    for (Comparison& c : all) c.measured(), c.reference();  // caches and predictors warmed once
    for (int r = 0; r < rounds; ++r)
        for (Comparison& c : all) c.round(r, runs);
}

// A single comparison, run to its end.
Figure compare(int rounds, int runs, std::function<void()> measured, std::function<void()> reference) {
    std::vector<Comparison> one{{std::move(measured), std::move(reference), {}, {}, {}}};
    run_interleaved(one, rounds, runs);
    return one[0].figure();
}

int missed = 0, unsteady = 0;

void print(const std::string& what, const Figure& f, double goal, const std::string& detail) {
    const bool met = f.median <= goal;
    missed += !met;
    std::printf("%-46s min %.3f  median %.3f  max %.3f   goal <= %.2f: %s\n", what.c_str(), f.min, f.median, f.max,
                goal, met ? "met" : "MISSED");
    const double spread = (f.max - f.min) / f.median;
    if (spread > 0.10) {
        ++unsteady;
        std::printf("    unsteady: the rounds spread %.0f %% in this run (more than 10 %%); read the median with care\n",
                    spread * 100);
    }
    if (!detail.empty()) std::printf("    %s\n", detail.c_str());
}

std::string nanoseconds(double measured, double reference) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2f ns against %.2f ns a call", measured * 1e9, reference * 1e9);
    return buf;
}

// Where a routine starts in its 64-byte line and whether its first 32 bytes
// cross into the next: identical instructions run at different speeds by
// placement alone, so the figures name it.
std::string placement(const void* routine) {
    const unsigned at = unsigned(reinterpret_cast<uintptr_t>(routine) % 64);
    char buf[64];
    std::snprintf(buf, sizeof buf, "+0x%02X in its line%s", at, at > 32 ? ", crossing into the next" : "");
    return buf;
}

// A copy of a reference routine at the same offset within its page as the
// routine it is compared with, in executable memory of its own: the same
// instructions, placed alike, so that a ratio away from 1 that vanishes here
// is placement, not code. The references address their data absolutely and
// call only through pointers, so their bytes run anywhere; 64 bytes are
// copied, more than any of them holds.
class PlacedAlike {
public:
    PlacedAlike(const void* reference, const void* like) {
        memory_ = VirtualAlloc(nullptr, 2 * 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!memory_) return;
        code_ = static_cast<char*>(memory_) + reinterpret_cast<uintptr_t>(like) % 4096;
        std::memcpy(code_, reference, 64);
        DWORD old;
        VirtualProtect(memory_, 2 * 4096, PAGE_EXECUTE_READ, &old);
        FlushInstructionCache(GetCurrentProcess(), memory_, 2 * 4096);
    }
    ~PlacedAlike() {
        if (memory_) VirtualFree(memory_, 0, MEM_RELEASE);
    }
    PlacedAlike(const PlacedAlike&) = delete;
    PlacedAlike& operator=(const PlacedAlike&) = delete;
    template <typename F>
    F as() const {
        return memory_ ? reinterpret_cast<F>(code_) : nullptr;
    }

private:
    void* memory_ = nullptr;
    char* code_ = nullptr;
};

// The same comparison with the reference where the linker put it: the
// module's cost in the host when the placements happen to favour or hurt
// one side. For information; the goal is judged placed alike.
void print_as_linked(const Figure& f, const void* routine, const void* reference) {
    std::printf("    as linked (routine %s, reference %s): min %.3f  median %.3f  max %.3f\n", placement(routine).c_str(),
                placement(reference).c_str(), f.min, f.median, f.max);
}

volatile double sink_value;
volatile uint32_t sink_word;

// ---- Value callbacks ------------------------------------------------------

// A host's refresh of one needle: write the value, call the routine with the
// record. Each side has its own copy (Side) so that neither trains the
// branch predictor at the other's call site; the copies start on a 64-byte
// line each, so that both loops lie alike in the instruction cache.
template <int Side>
__attribute__((noinline, aligned(64))) void refresh(NeedleElement* needle, const std::vector<double>& values, ValueCallback routine,
                                       int passes) {
    for (int p = 0; p < passes; ++p)
        for (double v : values) {
            needle->source.value = v;
            sink_value = routine(needle);
        }
}

// ---- Forwarding routines --------------------------------------------------

using Plain = uint32_t(__stdcall*)();
using WithValue = uint32_t(__stdcall*)(uint32_t);

template <int Side>
__attribute__((noinline, aligned(64))) void forward_plain(Plain routine, int calls) {
    uint32_t acc = 0;
    for (int i = 0; i < calls; ++i) acc += routine();
    sink_word = acc;
}
template <int Side>
__attribute__((noinline, aligned(64))) void forward_with_value(WithValue routine, int calls) {
    uint32_t acc = 0;
    for (int i = 0; i < calls; ++i) acc += routine(uint32_t(i));
    sink_word = acc;
}

// ---- Files ----------------------------------------------------------------

long long file_size(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &a)) return -1;
    return (static_cast<long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

struct Payload {
    long long bytes = 0;
    int count = 0;
};

BOOL CALLBACK add_bitmap(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    auto* p = reinterpret_cast<Payload*>(param);
    if (HRSRC r = FindResourceA(module, name, type)) {
        p->bytes += SizeofResource(module, r);
        ++p->count;
    }
    return TRUE;
}

Payload bitmaps_of(const char* path) {
    Payload p;
    HMODULE data = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!data) return p;
    EnumResourceNamesA(data, reinterpret_cast<LPCSTR>(RT_BITMAP), add_bitmap, reinterpret_cast<LONG_PTR>(&p));
    FreeLibrary(data);
    return p;
}

struct SectionBytes {
    std::string name;
    long long bytes;
    uint32_t offset, address;
};

// The headers and each section of a PE file: its bytes in the file, its file
// offset and its address.
std::vector<SectionBytes> file_sections(const char* path) {
    std::vector<SectionBytes> out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    pe::Image image;
    if (!image.parse(bytes.data(), bytes.size()).empty()) return out;
    out.push_back({"headers", image.headers_size(), 0, 0});
    for (const pe::Section& s : image.sections()) out.push_back({s.name, s.raw_size, s.raw_pointer, s.virtual_address});
    return out;
}

// Bytes of the file outside its headers and its sections' data: padding.
long long padding(const std::vector<SectionBytes>& sections, long long file_bytes) {
    long long accounted = 0;
    for (const SectionBytes& s : sections) accounted += s.bytes;
    return file_bytes - accounted;
}

std::string rsrc_placement(const std::vector<SectionBytes>& sections) {
    for (const SectionBytes& s : sections)
        if (s.name == ".rsrc") {
            char buf[128];
            std::snprintf(buf, sizeof buf, ".rsrc at file offset 0x%X, address 0x%X (%s modulo 4096)", s.offset,
                          s.address, s.offset % 4096 == s.address % 4096 ? "agree" : "differ");
            return buf;
        }
    return "no .rsrc section";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: module_bench MODULE SAME_RESOURCES_DLL\n");
        return 2;
    }
    const char* module_path = argv[1];
    const char* reference_path = argv[2];
    HMODULE module = LoadLibraryA(module_path);
    if (!module) {
        std::fprintf(stderr, "module_bench: cannot load %s, error %lu\n", module_path, GetLastError());
        return 1;
    }
    if (HMODULE r = LoadLibraryA(reference_path)) {
        FreeLibrary(r);
    } else {
        std::fprintf(stderr, "module_bench: cannot load %s, error %lu\n", reference_path, GetLastError());
        return 1;
    }
    auto* linkage = reinterpret_cast<ModuleLinkage*>(GetProcAddress(module, "Linkage"));
    auto* import_table = reinterpret_cast<ImportEntry*>(GetProcAddress(module, "ImportTable"));
    if (!linkage || !import_table) {
        std::fprintf(stderr, "module_bench: %s lacks its exports Linkage and ImportTable\n", module_path);
        return 1;
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << (GetCurrentProcessorNumber() % 32));
    std::printf("Pelkad.gau benchmarks: module against reference, ratios of the best runs of each round\n\n");

    // 1. Value callbacks, one needle at a time: the needle's callback and
    // load-and-return on the same record, values inside the needle's range.
    // (All twelve in turn against twelve load-and-return copies in turn is no
    // fair measure: the copies have no branches of their own, so the history
    // the indirect-call predictor keys on is the same before every call and
    // the reference mispredicts nearly every call, running several times
    // slower than the callbacks.)
    {
        struct Needle {
            NeedleElement* record;
            const geometry::Needle* geometry;
        };
        std::vector<Needle> needles;
        for (int i = 0; i < geometry::gauge_count && linkage->gauge_table[i]; ++i) {
            int k = 0;
            for (ElementList* list = linkage->gauge_table[i]->elements; list && list[0]; list = list[0]->next_elements)
                if (list[0]->element_type == element_needle && k < geometry::gauges[i].needle_count)
                    needles.push_back({reinterpret_cast<NeedleElement*>(list[0]), geometry::gauges[i].needles[k++]});
        }
        if (needles.empty()) {
            std::fprintf(stderr, "module_bench: no needles found in %s\n", module_path);
            return 1;
        }
        common::SplitMix64 rng{12345};
        auto inside = [&](const geometry::Needle& g) {
            const double u = double(rng.next() >> 11) * 0x1.0p-53;
            return g.lower + u * (g.upper - g.lower);
        };
        const int passes = 64;
        // Each callback against three copies of load-and-return, each placed
        // alike in memory of its own, judged by the middle one: a copy's
        // loop now and then settles for a whole run into a state that runs
        // it a third faster than load-and-return runs anywhere else (and
        // than any callback ever runs), so that one copy alone would make
        // the figure a draw.
        const int copies = 3;
        std::vector<std::vector<double>> values(needles.size(), std::vector<double>(1024));
        std::vector<std::unique_ptr<PlacedAlike>> alike;
        std::vector<Comparison> placed, linked;
        for (size_t i = 0; i < needles.size(); ++i) {
            NeedleElement* record = needles[i].record;
            for (double& v : values[i]) v = inside(*needles[i].geometry);
            const ValueCallback callback = record->value_cb;
            const std::vector<double>& v = values[i];
            for (int k = 0; k < copies; ++k) {
                alike.push_back(std::make_unique<PlacedAlike>(reinterpret_cast<void*>(load_and_return),
                                                              reinterpret_cast<void*>(callback)));
                const ValueCallback copy =
                    alike.back()->as<ValueCallback>() ? alike.back()->as<ValueCallback>() : load_and_return;
                placed.push_back({[=, &v] { refresh<0>(record, v, callback, passes); },
                                  [=, &v] { refresh<1>(record, v, copy, passes); }, {}, {}, {}});
            }
            linked.push_back({[=, &v] { refresh<0>(record, v, callback, passes); },
                              [=, &v] { refresh<1>(record, v, load_and_return, passes); }, {}, {}, {}});
        }
        run_interleaved(placed, 31, 7);
        run_interleaved(linked, 31, 7);
        const double calls = 1024.0 * passes;
        for (size_t i = 0; i < needles.size(); ++i) {
            // The copy whose median is the middle one of the three.
            std::vector<Figure> by_copy;
            for (int k = 0; k < copies; ++k) by_copy.push_back(placed[i * copies + k].figure());
            std::sort(by_copy.begin(), by_copy.end(), [](const Figure& a, const Figure& b) { return a.median < b.median; });
            const Figure f = by_copy[copies / 2];
            char each[96];
            std::snprintf(each, sizeof each, "; the %d copies' medians %.3f, %.3f, %.3f", copies, by_copy[0].median,
                          by_copy[1].median, by_copy[2].median);
            print(std::string("callback ") + needles[i].geometry->name + " / load-and-return", f, 1.02,
                  nanoseconds(f.measured_seconds / calls, f.reference_seconds / calls) + " (host loop included)" + each);
            print_as_linked(linked[i].figure(), reinterpret_cast<void*>(needles[i].record->value_cb),
                            reinterpret_cast<void*>(load_and_return));
        }
        std::printf("\n");
    }

    // 2. Forwarding routines: each of the seven through the first gauge's
    // header against its plain C++ reference, both calling the same service
    // with the same root element.
    {
        static HostServiceTable table{};
        for (int s : {24, 26, 27, 29, 31}) table.slot[s] = reinterpret_cast<HostServiceSlot>(&cheapest_service);
        for (int s : {25, 28}) table.slot[s] = reinterpret_cast<HostServiceSlot>(&cheapest_service_with_value);
        import_table[0].table = &table;
        reference_import_table[0] = {import_table[0].entry_id, &table};
        reference_linkage.gauge_table[0] = linkage->gauge_table[0];
        const GaugeRoutines& r = linkage->gauge_table[0]->routines;
        struct Routine {
            const char* name;
            Plain plain, plain_reference;
            WithValue with_value, with_value_reference;
        } routines[] = {
            {"forward_service_24", r.service_24, reference_forward_24, nullptr, nullptr},
            {"forward_service_25", nullptr, nullptr, r.service_25, reference_forward_25},
            {"forward_service_26", r.service_26, reference_forward_26, nullptr, nullptr},
            {"forward_service_27", r.service_27, reference_forward_27, nullptr, nullptr},
            {"forward_service_28", nullptr, nullptr, r.service_28, reference_forward_28},
            {"forward_service_29", r.service_29, reference_forward_29, nullptr, nullptr},
            {"forward_service_31", r.service_31, reference_forward_31, nullptr, nullptr},
        };
        const int calls = 50000;
        std::vector<std::unique_ptr<PlacedAlike>> alike;
        std::vector<Comparison> placed, linked;
        auto comparison = [&](const Routine& x, const void* reference) -> Comparison {
            if (x.plain)
                return {[=] { forward_plain<0>(x.plain, calls); },
                        [=] { forward_plain<1>(reinterpret_cast<Plain>(reference), calls); }, {}, {}, {}};
            return {[=] { forward_with_value<0>(x.with_value, calls); },
                    [=] { forward_with_value<1>(reinterpret_cast<WithValue>(reference), calls); }, {}, {}, {}};
        };
        auto routine_of = [](const Routine& x) {
            return x.plain ? reinterpret_cast<const void*>(x.plain) : reinterpret_cast<const void*>(x.with_value);
        };
        auto reference_of = [](const Routine& x) {
            return x.plain ? reinterpret_cast<const void*>(x.plain_reference)
                           : reinterpret_cast<const void*>(x.with_value_reference);
        };
        for (const Routine& x : routines) {
            alike.push_back(std::make_unique<PlacedAlike>(reference_of(x), routine_of(x)));
            const void* copy = alike.back()->as<const void*>();
            placed.push_back(comparison(x, copy ? copy : reference_of(x)));
            linked.push_back(comparison(x, reference_of(x)));
        }
        run_interleaved(placed, 31, 7);
        run_interleaved(linked, 31, 7);
        for (size_t i = 0; i < std::size(routines); ++i) {
            const Figure f = placed[i].figure();
            print(std::string(routines[i].name) + " / plain C++ routine", f, 1.02,
                  nanoseconds(f.measured_seconds / calls, f.reference_seconds / calls));
            print_as_linked(linked[i].figure(), routine_of(routines[i]), reference_of(routines[i]));
        }
        std::printf("\n");
        import_table[0].table = nullptr;
    }
    FreeLibrary(module);

    // 3. LoadLibrary + FreeLibrary against the same-resources library.
    const auto ours = file_sections(module_path), theirs = file_sections(reference_path);
    {
        const int batch = 10;
        bool failed = false;
        auto load = [&](const char* path) {
            for (int i = 0; i < batch; ++i) {
                HMODULE h = LoadLibraryA(path);
                if (!h) failed = true;
                else FreeLibrary(h);
            }
        };
        const Figure f = compare(21, 3, [&] { load(module_path); }, [&] { load(reference_path); });
        if (failed) std::printf("(a load failed; the figures below are not meaningful)\n");
        char detail[160];
        std::snprintf(detail, sizeof detail, "%.0f us against %.0f us a load and unload", f.measured_seconds * 1e6 / batch,
                      f.reference_seconds * 1e6 / batch);
        print("LoadLibrary+FreeLibrary / same-resources DLL", f, 1.05, detail);
        std::printf("    module: %s\n    reference: %s\n\n", rsrc_placement(ours).c_str(), rsrc_placement(theirs).c_str());
    }

    // 4. The file's bytes beyond its bitmaps against the same-resources
    // library's: what the records, the code and the runtime add. A count.
    {
        const Payload mine = bitmaps_of(module_path), reference = bitmaps_of(reference_path);
        const long long total = file_size(module_path), reference_total = file_size(reference_path);
        const long long beyond = total - mine.bytes, reference_beyond = reference_total - reference.bytes;
        std::printf("bytes beyond the bitmaps: module %lld, same-resources DLL %lld, difference %lld (a count: no spread)\n",
                    beyond, reference_beyond, beyond - reference_beyond);
        std::printf("    module %lld bytes less %lld in %d bitmaps; reference %lld bytes less %lld in %d bitmaps\n", total,
                    mine.bytes, mine.count, reference_total, reference.bytes, reference.count);
        std::printf("    of which padding before a page-congruent .rsrc: module %lld, reference %lld\n",
                    padding(ours, total), padding(theirs, reference_total));
        std::string where = "file bytes by section, module/reference:";
        for (const SectionBytes& s : ours) {
            long long other = 0;
            for (const SectionBytes& t : theirs)
                if (t.name == s.name) other = t.bytes;
            where += " " + s.name + " " + std::to_string(s.bytes) + "/" + std::to_string(other);
        }
        for (const SectionBytes& t : theirs)
            if (std::none_of(ours.begin(), ours.end(), [&](const SectionBytes& s) { return s.name == t.name; }))
                where += " " + t.name + " 0/" + std::to_string(t.bytes);
        std::printf("    %s\n", where.c_str());
        if (mine.count != reference.count || mine.bytes != reference.bytes)
            std::printf("    the reference's bitmaps differ from the module's: rebuild the benchmarks\n");
    }
    std::printf("\n%d figure%s missed %s goal, %d unsteady in this run\n", missed, missed == 1 ? "" : "s",
                missed == 1 ? "its" : "their", unsteady);
    return 0;
}
