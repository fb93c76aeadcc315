/*
 * Small routines that the benchmark times the module against; the forwarders share two records
 * that start zeroed, so the service table and first gauge must be filled in before any of them
 * runs.
 */
#include "bench/baselines.h"

double __stdcall load_and_return(NeedleElement* needle) { return needle->source.value; }

uint32_t __stdcall cheapest_service(ElementHeader* element) {
    // The address itself is the result, so the element is never read.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element));
}
uint32_t __stdcall cheapest_service_with_value(ElementHeader* element, uint32_t value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element)) ^ value;
}

alignas(8) ImportEntry reference_import_table[2] = {};
alignas(8) ModuleLinkage reference_linkage = {};

namespace {

uint32_t call(int slot) {
    // The cast is unchecked: the slot must hold a service taking the element alone, as __stdcall
    // callees pop their own arguments on 32-bit x86.
    return reinterpret_cast<HostService>(reference_import_table[0].table->slot[slot])(
        reference_linkage.gauge_table[0]->elements[0]);
}
uint32_t call(int slot, uint32_t value) {
    return reinterpret_cast<HostServiceWithValue>(reference_import_table[0].table->slot[slot])(
        reference_linkage.gauge_table[0]->elements[0], value);
}

}  // namespace

uint32_t __stdcall reference_forward_24() { return call(24); }
// Slots 25 and 28 pass a value, so they pick the two-argument overload.
uint32_t __stdcall reference_forward_25(uint32_t value) { return call(25, value); }
uint32_t __stdcall reference_forward_26() { return call(26); }
uint32_t __stdcall reference_forward_27() { return call(27); }
uint32_t __stdcall reference_forward_28(uint32_t value) { return call(28, value); }
uint32_t __stdcall reference_forward_29() { return call(29); }
uint32_t __stdcall reference_forward_31() { return call(31); }
