// The yardsticks the module's routines are measured against, in a unit of
// their own so that nothing is inlined into the timing loops.
#include "bench/baselines.h"

// The cheapest routine a value callback could be: load the value, return it.
double __stdcall load_and_return(NeedleElement* needle) { return needle->source.value; }

// The cheapest host services: one with the element only, one with a value.
uint32_t __stdcall cheapest_service(ElementHeader* element) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element));
}
uint32_t __stdcall cheapest_service_with_value(ElementHeader* element, uint32_t value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element)) ^ value;
}
