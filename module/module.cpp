// The exported records, start and stop, the library entry point and the
// seven forwarding routines.
#include <windows.h>

#include <cstddef>

#include "module/forwarding.h"
#include "module/gauges.h"
#include "module/records.h"

void __stdcall module_init() {}
void __stdcall module_deinit() {}

extern "C" {

// Entry 0 asks for the host's service table; the host writes its address.
alignas(8) constinit ImportEntry ImportTable[2] = {
    {host_service_table_id, nullptr},
    {0, nullptr},
};

alignas(8) constinit ModuleLinkage Linkage = {
    module_id_value,
    module_init,
    module_deinit,
    0,
    0,
    module_version_value,
    {&rpm_gauge, &mp_gauge, &as_gauge, &blank_gauge, &e1_gauge, &op_gauge, nullptr},
};

// Loads for every reason, does nothing.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"

// The forwarding routines hand the host's call straight on to the service:
// each reads gauge_table[0], that header's root ElementList and its first
// element, then ImportTable[0].table, all at every call, slides the root
// element in under its caller's return address as the service's first
// argument, and jumps to the service. The service's own return then goes
// straight back to the host with the result in EAX, and its __stdcall pop of
// one argument more than the routine took leaves the stack as a __stdcall
// routine of the routine's own signature must.
static_assert(offsetof(ModuleLinkage, gauge_table) == 0x18);
static_assert(offsetof(GaugeHeader, elements) == 0x08);
static_assert(offsetof(ImportEntry, table) == 0x04);
static_assert(offsetof(HostServiceTable, slot) == 0x00);

#define FORWARD_TO_SLOT(byte_offset)                                        \
    asm("movl _Linkage+0x18, %eax\n\t" /* the first GaugeHeader */       \
        "movl 0x08(%eax), %eax\n\t"    /* its root ElementList */        \
        "movl (%eax), %eax\n\t"        /* the root element */            \
        "popl %ecx\n\t"                /* the caller's return address */ \
        "pushl %eax\n\t"               /* root element: first argument */\
        "pushl %ecx\n\t"                                                  \
        "movl _ImportTable+0x04, %eax\n\t" /* the HostServiceTable */    \
        "jmp *" #byte_offset "(%eax)")

__attribute__((naked)) uint32_t __stdcall forward_service_24() { FORWARD_TO_SLOT(0x60); }
__attribute__((naked)) uint32_t __stdcall forward_service_25(uint32_t) { FORWARD_TO_SLOT(0x64); }
__attribute__((naked)) uint32_t __stdcall forward_service_26() { FORWARD_TO_SLOT(0x68); }
__attribute__((naked)) uint32_t __stdcall forward_service_27() { FORWARD_TO_SLOT(0x6C); }
__attribute__((naked)) uint32_t __stdcall forward_service_28(uint32_t) { FORWARD_TO_SLOT(0x70); }
__attribute__((naked)) uint32_t __stdcall forward_service_29() { FORWARD_TO_SLOT(0x74); }
__attribute__((naked)) uint32_t __stdcall forward_service_31() { FORWARD_TO_SLOT(0x7C); }
