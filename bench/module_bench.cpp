// The module's costs as ratios against yardsticks measured side by side in
// the same run, so that they hold on a noisy machine: each round times the
// module and its yardstick back to back (in alternating order) and gives one
// ratio; the figures are the minimum, median and maximum over the rounds.
//
//   module_bench MODULE EMPTY_DLL
//
// Prints its figures and always exits 0 once the module loads: a missed goal
// is a figure, not a failure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bench/baselines.h"
#include "bench/clock.h"
#include "gauges/geometry.h"
#include "module/records.h"

namespace {


struct Spread {
    double min, median, max;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Rounds of `measured` against `yardstick`, each timed once per round, the
// order swapped every round. Returns the per-round ratios and the median
// time of each side.
struct Comparison {
    Spread ratio;
    double measured_seconds, yardstick_seconds;
};

Comparison compare(int rounds, const std::function<void()>& measured, const std::function<void()>& yardstick) {
    measured();  // warm caches and branch predictors once
    yardstick();
    std::vector<double> ratios, m_times, y_times;
    for (int r = 0; r < rounds; ++r) {
        double m, y;
        if (r & 1) {
            double t0 = now_seconds();
            yardstick();
            double t1 = now_seconds();
            measured();
            double t2 = now_seconds();
            y = t1 - t0, m = t2 - t1;
        } else {
            double t0 = now_seconds();
            measured();
            double t1 = now_seconds();
            yardstick();
            double t2 = now_seconds();
            m = t1 - t0, y = t2 - t1;
        }
        ratios.push_back(m / y);
        m_times.push_back(m);
        y_times.push_back(y);
    }
    return {spread(ratios), spread(m_times).median, spread(y_times).median};
}

void print(const char* what, const Spread& s, double goal, const std::string& detail) {
    std::printf("%-44s min %.3f  median %.3f  max %.3f   goal <= %.2f: %s\n", what, s.min, s.median, s.max, goal,
                s.median <= goal ? "met" : "missed");
    std::printf("    %s\n", detail.c_str());
}

std::string format(const char* fmt, double a, double b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// ---- Value callbacks ------------------------------------------------------

struct Call {
    NeedleElement* needle;
    double value;
};

volatile double sink_value;
volatile uint32_t sink_word;

// A host's refresh loop: write the value, call the routine with the record.
// The routine comes from `routines`, one per record, so the module's
// callbacks and the yardstick run through the same loop; each side gets its
// own copy of it (Side), so that neither trains the branch predictor for the
// other's call site.
template <int Side>
__attribute__((noinline)) void refresh(const std::vector<Call>& calls, const std::vector<ValueCallback>& routines,
                                       int passes) {
    for (int p = 0; p < passes; ++p)
        for (size_t i = 0; i < calls.size(); ++i) {
            calls[i].needle->source.value = calls[i].value;
            sink_value = routines[i](calls[i].needle);
        }
}

// ---- Forwarding routines --------------------------------------------------

// Seven calls a pass: either the seven routines of each GaugeHeader in turn,
// or the seven services straight from the table with the root element.
__attribute__((noinline)) void forwarded(GaugeHeader* const* headers, int passes) {
    uint32_t acc = 0;
    for (int p = 0; p < passes; ++p) {
        const GaugeRoutines& r = headers[p % 6]->routines;
        acc += r.service_24();
        acc += r.service_25(uint32_t(p));
        acc += r.service_26();
        acc += r.service_27();
        acc += r.service_28(uint32_t(p));
        acc += r.service_29();
        acc += r.service_31();
    }
    sink_word = acc;
}

__attribute__((noinline)) void direct(HostServiceTable* const* table, ElementHeader* const* root, int passes) {
    uint32_t acc = 0;
    for (int p = 0; p < passes; ++p) {
        HostServiceTable* t = *table;
        ElementHeader* e = *root;
        acc += reinterpret_cast<HostService>(t->slot[24])(e);
        acc += reinterpret_cast<HostServiceWithValue>(t->slot[25])(e, uint32_t(p));
        acc += reinterpret_cast<HostService>(t->slot[26])(e);
        acc += reinterpret_cast<HostService>(t->slot[27])(e);
        acc += reinterpret_cast<HostServiceWithValue>(t->slot[28])(e, uint32_t(p));
        acc += reinterpret_cast<HostService>(t->slot[29])(e);
        acc += reinterpret_cast<HostService>(t->slot[31])(e);
    }
    sink_word = acc;
}

// ---- Size -----------------------------------------------------------------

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
    HRSRC r = FindResourceA(module, name, type);
    if (r) {
        p->bytes += SizeofResource(module, r);
        ++p->count;
    }
    return TRUE;
}

// Raw (file) bytes of each section of a PE file, by name.
std::vector<std::pair<std::string, long long>> section_sizes(const char* path) {
    std::vector<std::pair<std::string, long long>> out;
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    std::vector<char> bytes(4096);
    DWORD got = 0;
    ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(f);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    if (got < sizeof *dos || dos->e_lfanew <= 0 || DWORD(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > got) return out;
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sec = IMAGE_FIRST_SECTION(nt);
    out.emplace_back("headers", nt->OptionalHeader.SizeOfHeaders);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++sec)
        if (reinterpret_cast<const char*>(sec + 1) <= bytes.data() + got)
            out.emplace_back(std::string(reinterpret_cast<const char*>(sec->Name), strnlen(reinterpret_cast<const char*>(sec->Name), 8)),
                             sec->SizeOfRawData);
    return out;
}

// The bytes of every record the gauge table leads to, and of the two
// exported records.
long long record_bytes(const ModuleLinkage* linkage) {
    long long n = sizeof(ModuleLinkage) + 2 * sizeof(ImportEntry);
    for (int i = 0; i < gauge_table_entries && linkage->gauge_table[i]; ++i) {
        const GaugeHeader* g = linkage->gauge_table[i];
        n += sizeof(GaugeHeader) + std::strlen(g->gauge_name) + 1;
        n += 3 * sizeof(MouseArea);
        const FailureEntry* failures = nullptr;
        for (ElementList* list = g->elements; list && list[0]; list = list[0]->next_elements) {
            const ElementHeader* e = list[0];
            n += element_list_entries * sizeof(ElementList);
            if (e->failures) failures = e->failures;
            if (e->element_type == element_needle) {
                const auto* needle = reinterpret_cast<const NeedleElement*>(e);
                n += sizeof(NeedleElement) + needle->calibration_count * sizeof(CalibrationPoint);
            } else {
                n += sizeof(StaticImageElement);
            }
        }
        if (failures) n += 3 * sizeof(FailureEntry);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: module_bench MODULE EMPTY_DLL\n");
        return 2;
    }
    const char* module_path = argv[1];
    const char* empty_path = argv[2];
    HMODULE module = LoadLibraryA(module_path);
    if (!module) {
        std::fprintf(stderr, "cannot load %s, error %lu\n", module_path, GetLastError());
        return 1;
    }
    auto* linkage = reinterpret_cast<ModuleLinkage*>(GetProcAddress(module, "Linkage"));
    auto* import_table = reinterpret_cast<ImportEntry*>(GetProcAddress(module, "ImportTable"));
    if (!linkage || !import_table) {
        std::fprintf(stderr, "%s lacks its exports\n", module_path);
        return 1;
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    std::printf("Pelkad.gau benchmarks: ratios per round, module against yardstick, side by side\n\n");

    // 1. Value callbacks: every needle in turn, with values inside its range
    // (the usual case); the yardstick is one plain load-and-return routine,
    // called for the same records in the same loop. (Twelve copies of the
    // yardstick, one a needle, were tried and measured several times slower
    // than the module's twelve callbacks on this machine: the indirect-call
    // prediction of so short a routine, not the routine, then sets the time.
    // One routine is the yardstick's best case, so the ratio errs high.)
    {
        std::vector<Call> calls;
        std::vector<ValueCallback> callbacks, yardsticks;
        // Each needle with its bounds, paired by gauge and chain position.
        struct Needle { NeedleElement* record; const geometry::Needle* geometry; };
        std::vector<Needle> needles;
        for (int i = 0; i < geometry::gauge_count && linkage->gauge_table[i]; ++i) {
            int k = 0;
            for (ElementList* list = linkage->gauge_table[i]->elements; list && list[0]; list = list[0]->next_elements)
                if (list[0]->element_type == element_needle && k < geometry::gauges[i].needle_count)
                    needles.push_back({reinterpret_cast<NeedleElement*>(list[0]), geometry::gauges[i].needles[k++]});
        }
        if (needles.empty()) {
            std::fprintf(stderr, "no needles found\n");
            return 1;
        }
        uint64_t seed = 12345;
        for (int i = 0; i < 4096; ++i) {
            const Needle& needle = needles[i % needles.size()];
            NeedleElement* n = needle.record;
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const double u = double(seed >> 11) / 9007199254740992.0;
            calls.push_back({n, needle.geometry->lower + u * (needle.geometry->upper - needle.geometry->lower)});
            callbacks.push_back(n->value_cb);
            yardsticks.push_back(load_and_return);
        }
        const int passes = 200;
        auto c = compare(41, [&] { refresh<0>(calls, callbacks, passes); }, [&] { refresh<1>(calls, yardsticks, passes); });
        const double per_call = 1e9 / (calls.size() * passes);
        print("value callback / load-and-return routine", c.ratio, 1.05,
              format("%.2f ns against %.2f ns a call (host loop included), values inside the range, all twelve needles",
                     c.measured_seconds * per_call, c.yardstick_seconds * per_call));

        // One needle at a time: a single call target on both sides.
        {
            std::vector<double> medians;
            for (const Needle& needle : needles) {
                std::vector<Call> one;
                for (const Call& c : calls)
                    if (c.needle == needle.record) one.push_back(c);
                std::vector<ValueCallback> cb(one.size(), needle.record->value_cb);
                std::vector<ValueCallback> ys(one.size(), load_and_return);
                const int one_passes = passes * int(needles.size());
                medians.push_back(compare(11, [&] { refresh<0>(one, cb, one_passes); },
                                          [&] { refresh<1>(one, ys, one_passes); }).ratio.median);
            }
            const Spread per_needle = spread(medians);
            std::printf("    (for information: one needle at a time, a single call target; medians over the twelve "
                        "needles: min %.3f  median %.3f  max %.3f)\n",
                        per_needle.min, per_needle.median, per_needle.max);
        }

        // The same with values beyond the bounds and NaNs mixed in: the
        // callbacks branch, the yardstick does not. For information.
        std::vector<Call> mixed = calls;
        for (size_t i = 0; i < mixed.size(); ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            switch (seed >> 62) {
            case 0: mixed[i].value = -1e9; break;
            case 1: mixed[i].value = 1e9; break;
            case 2: mixed[i].value = std::numeric_limits<double>::quiet_NaN(); break;
            default: break;
            }
        }
        auto m = compare(41, [&] { refresh<0>(mixed, callbacks, passes); }, [&] { refresh<1>(mixed, yardsticks, passes); });
        std::printf("    (for information: a quarter each below, above, NaN and inside: min %.3f  median %.3f  max %.3f)\n\n",
                    m.ratio.min, m.ratio.median, m.ratio.max);
    }

    // 2. Forwarding routines against calling the services directly.
    {
        static HostServiceTable table{};
        for (int s : {24, 26, 27, 29, 31}) table.slot[s] = reinterpret_cast<HostServiceSlot>(&cheapest_service);
        for (int s : {25, 28}) table.slot[s] = reinterpret_cast<HostServiceSlot>(&cheapest_service_with_value);
        import_table[0].table = &table;
        HostServiceTable* table_word = &table;
        ElementHeader* root = linkage->gauge_table[0]->elements[0];
        const int passes = 100000;
        auto c = compare(41, [&] { forwarded(linkage->gauge_table, passes); }, [&] { direct(&table_word, &root, passes); });
        const double per_call = 1e9 / (7.0 * passes);
        print("forwarding routine / direct service call", c.ratio, 1.2,
              format("%.2f ns against %.2f ns a call, all seven routines through all six headers",
                     c.measured_seconds * per_call, c.yardstick_seconds * per_call));
        std::printf("\n");
        import_table[0].table = nullptr;
    }
    FreeLibrary(module);

    // 3. LoadLibrary + FreeLibrary against the empty library.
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
        auto c = compare(21, [&] { load(module_path); }, [&] { load(empty_path); });
        if (failed) std::printf("(a load failed; the figures below are not meaningful)\n");
        print("LoadLibrary+FreeLibrary / empty library", c.ratio, 1.2,
              format("%.0f us against %.0f us a load and unload", c.measured_seconds * 1e6 / batch,
                     c.yardstick_seconds * 1e6 / batch));
        std::printf("\n");
    }

    // 4. File size beyond the bitmaps against the empty library plus the
    // records' own bytes. A count, not a timing: the same in every round.
    {
        HMODULE data = LoadLibraryExA(module_path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        Payload bitmaps;
        EnumResourceNamesA(data, reinterpret_cast<LPCSTR>(RT_BITMAP), add_bitmap, reinterpret_cast<LONG_PTR>(&bitmaps));
        FreeLibrary(data);
        HMODULE again = LoadLibraryA(module_path);
        const long long records = record_bytes(reinterpret_cast<ModuleLinkage*>(GetProcAddress(again, "Linkage")));
        FreeLibrary(again);
        const long long total = file_size(module_path), empty = file_size(empty_path);
        const double ratio = double(total - bitmaps.bytes) / double(empty + records);
        print("bytes beyond bitmaps / empty library + records", {ratio, ratio, ratio}, 1.1,
              std::to_string(total) + " bytes less " + std::to_string(bitmaps.bytes) + " in " +
                  std::to_string(bitmaps.count) + " bitmaps = " + std::to_string(total - bitmaps.bytes) +
                  ", against " + std::to_string(empty) + " + " + std::to_string(records) +
                  " of records = " + std::to_string(empty + records) + " (a count: no spread)");
        // Where the difference lies, section by section (file bytes).
        const auto ours = section_sizes(module_path), theirs = section_sizes(empty_path);
        std::string where = "file bytes by section, module against empty library:";
        for (const auto& [name, size] : ours) {
            long long other = 0;
            for (const auto& [n, sz] : theirs)
                if (n == name) other = sz;
            where += " " + name + " " + std::to_string(size) + "/" + std::to_string(other);
        }
        std::printf("    %s\n    (.rsrc holds %lld bytes beside the bitmaps: the resource directory and the version block)\n",
                    where.c_str(), [&] {
                        for (const auto& [n, sz] : ours)
                            if (n == ".rsrc") return sz - bitmaps.bytes;
                        return 0ll;
                    }());
    }
    return 0;
}
