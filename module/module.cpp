// The exported records, start and stop, the library entry point and the
// seven forwarding routines.
#include <windows.h>

#include "module/forwarding.h"
#include "module/records.h"
// The one reach into the gauges: the gauge table inside Linkage names their
// GaugeHeaders, which only the gauges define.
#include "gauges/gauge_table.h"

void __stdcall module_init() {}
void __stdcall module_deinit() {}

extern "C" {

// Entry 0 asks for the host's service table; the host writes its address.
alignas(layout::import_table::alignment) constinit ImportEntry ImportTable[layout::import_table::entries] = {
    {layout::host_service_table_id, nullptr},
    {0, nullptr},
};

alignas(8) constinit ModuleLinkage Linkage = {
    layout::module_id,
    module_init,
    module_deinit,
    0,
    0,
    layout::module_version,
    PELKAD_GAUGE_TABLE,
};

// Loads for every reason, does nothing.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"

namespace {

// Read at every call: the host may change either word between two calls.
ElementHeader* root_element() { return Linkage.gauge_table[0]->elements[0]; }
HostServiceTable* services() { return ImportTable[0].table; }

uint32_t call(int slot) {
    return reinterpret_cast<HostService>(services()->slot[slot])(root_element());
}

uint32_t call(int slot, uint32_t value) {
    return reinterpret_cast<HostServiceWithValue>(services()->slot[slot])(root_element(), value);
}

}  // namespace

uint32_t __stdcall forward_service_24() { return call(24); }
uint32_t __stdcall forward_service_25(uint32_t value) { return call(25, value); }
uint32_t __stdcall forward_service_26() { return call(26); }
uint32_t __stdcall forward_service_27() { return call(27); }
uint32_t __stdcall forward_service_28(uint32_t value) { return call(28, value); }
uint32_t __stdcall forward_service_29() { return call(29); }
uint32_t __stdcall forward_service_31() { return call(31); }
