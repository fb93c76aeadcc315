// A small host for the tests: loads Pelkad.gau with the platform loader,
// finds its exports, supplies a HostServiceTable and walks the records.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/bits.h"
#include "common/pe_image.h"
#include "module/records.h"

namespace test {

// Where the module under test is: PELKAD_MODULE, else Pelkad.gau beside
// the test program.
std::string module_path();

// The module file as pe::Image reads it, read once: its headers, sections,
// exports and imports. Check `module_file_error()` is empty before use.
const pe::Image& module_file();
const std::string& module_file_error();

// One loaded copy of the module. Unloads it when it goes.
class LoadedModule {
public:
    LoadedModule();  // LoadLibrary(module_path()); check ok() before use
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return handle_ && linkage_ && import_table_; }
    HMODULE handle() const { return handle_; }
    ModuleLinkage* linkage() const { return linkage_; }
    ImportEntry* import_table() const { return import_table_; }

    // The image's extent in memory.
    uintptr_t base() const { return reinterpret_cast<uintptr_t>(handle_); }
    uintptr_t image_size() const;
    bool in_image(const void* p) const {
        auto a = reinterpret_cast<uintptr_t>(p);
        return a >= base() && a < base() + image_size();
    }
    // The section of the file that the loaded byte at `p` comes from, or null.
    const pe::Section* section_of(const void* p) const {
        return in_image(p) ? module_file().section_of(uint32_t(reinterpret_cast<uintptr_t>(p) - base())) : nullptr;
    }

    // The gauge of that name from the gauge table, or null.
    GaugeHeader* gauge(const std::string& name) const;
    // A gauge's elements in chain order (face first).
    static std::vector<ElementHeader*> chain(const GaugeHeader* gauge);
    // The chain's needles in order.
    static std::vector<NeedleElement*> needles(const GaugeHeader* gauge);
    // Needle `index` (chain order) of the named gauge, or null.
    NeedleElement* needle(const std::string& gauge_name, int index) const;

private:
    HMODULE handle_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    ImportEntry* import_table_ = nullptr;
};

// Calls a value callback the way the host does: writes `value` into
// source.value and calls value_cb with the needle's address.
double call_callback(NeedleElement* needle, double value);

using common::bits;
std::string describe(double d);  // "%.17g (0x%016llx)"

}  // namespace test
