// The references the module's routines are measured against: plain C++,
// compiled by the same compiler with the module's own options, in a unit of
// their own so that nothing is inlined into the timing loops.
#pragma once

#include <cstdint>

#include "module/records.h"

// The cheapest routine a value callback could be: load the value, return it.
double __stdcall load_and_return(NeedleElement* needle);

// The cheapest host services: one with the element only, one with a value.
uint32_t __stdcall cheapest_service(ElementHeader* element);
uint32_t __stdcall cheapest_service_with_value(ElementHeader* element, uint32_t value);

// Records of the same types as the module's exports, for the reference
// forwarding routines to read: the service table address from entry 0, the
// root element from the first gauge of the table.
extern ImportEntry reference_import_table[2];
extern ModuleLinkage reference_linkage;

// The same reads and the same call as each forwarding routine, written as
// plain C++ routines over the records above.
uint32_t __stdcall reference_forward_24();
uint32_t __stdcall reference_forward_25(uint32_t value);
uint32_t __stdcall reference_forward_26();
uint32_t __stdcall reference_forward_27();
uint32_t __stdcall reference_forward_28(uint32_t value);
uint32_t __stdcall reference_forward_29();
uint32_t __stdcall reference_forward_31();
