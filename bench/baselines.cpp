// The yardsticks the module's routines are measured against, in a unit of
// their own so that nothing is inlined into the timing loops.
#include "bench/baselines.h"

#include <utility>

namespace {

// The cheapest routine a value callback could be: load the value, return it.
// Twelve distinct copies (this unit is built without identical-code folding),
// so that a loop over the twelve needles makes as many distinct indirect
// calls with the yardstick as with the module's own callbacks.
template <int N>
double __stdcall load_and_return(NeedleElement* needle) {
    return needle->source.value;
}

template <int... N>
constexpr std::array<ValueCallback, sizeof...(N)> copies(std::integer_sequence<int, N...>) {
    return {&load_and_return<N>...};
}

}  // namespace

const std::array<ValueCallback, yardstick_copies> load_and_return_copies =
    copies(std::make_integer_sequence<int, yardstick_copies>{});

// The cheapest host services: one with the element only, one with a value.
uint32_t __stdcall cheapest_service(ElementHeader* element) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element));
}
uint32_t __stdcall cheapest_service_with_value(ElementHeader* element, uint32_t value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element)) ^ value;
}
