// The host side of the module's interface: loads the module with the
// platform loader, finds its two exports, hands it a HostServiceTable of our
// own, starts and stops it, and reads its gauges in place.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/module/gauge_model.h"
#include "module/records.h"

namespace preview {

// One call that the module made into our HostServiceTable.
struct ServiceCall {
    int slot;
    const void* element;
    uint32_t value;
};
// Every call made so far, in order (the module is not expected to make any).
const std::vector<ServiceCall>& service_calls();

// Module code running now, named for the one line that ends a run when it
// faults ("gauge RPM needle 1: value_cb"); nullptr between calls. A call
// that has not returned after `call_time_limit_ms` ends the run with that
// line: module code that hangs would otherwise hang the host with it.
const char* module_code_running();
inline constexpr unsigned call_time_limit_ms = 5000;

// Marks one call into the module; `what` must outlive it.
class ModuleCall {
public:
    explicit ModuleCall(const char* what);
    ~ModuleCall();
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;
};

// What is wrong with a module path that names nothing (as typed): "module
// Pelkad is missing; did you mean Pelkad.gau?" where that file is there.
std::string missing_module(const std::string& path);

class ModuleHost {
public:
    ModuleHost() = default;
    ~ModuleHost();  // module_deinit, then unload
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // LoadLibrary (the path as typed), the exports, the gauge table (not
    // empty, every entry inside the module), module_init. "" or what failed,
    // in words.
    std::string load(const std::string& path);

    ModuleLinkage* linkage() const { return linkage_; }
    // The gauge table up to its null entry (bounded by the image).
    std::vector<GaugeHeader*> gauges() const;
    std::vector<std::string> gauge_names() const;
    GaugeHeader* find(const std::string& name) const;
    // The chain from `elements` through each `next_elements`.
    // A link that points outside the module ends it and is described in `error`.
    std::vector<ElementHeader*> chain(const GaugeHeader* gauge, std::string* error = nullptr) const;

    // The bitmap resource `id`, decoded. "" or what is wrong.
    std::string load_bitmap(uint32_t id, Bitmap& out) const;

    // The gauge ready to render (bitmaps loaded, tables read, bounds found).
    // "" or what is wrong.
    std::string model(const std::string& name, GaugeModel& out);

    bool in_image(const void* p, size_t n = 1) const;

private:
    HMODULE handle_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    ImportEntry* import_table_ = nullptr;
    uintptr_t base_ = 0, size_ = 0;
    mutable std::map<uint32_t, std::shared_ptr<const Sprite>> sprites_;
    std::shared_ptr<const Sprite> sprite(uint32_t id, std::string& error) const;
};

}  // namespace preview
