// libFuzzer entry: any bytes at all go to inspect, which must return.
#include <cstddef>
#include <cstdint>

#include "host/module/inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const preview::InspectResult r = preview::inspect_module(data, size);
    // A file that is not readable always says why.
    if (!r.readable && r.problems.empty()) __builtin_trap();
    return 0;
}
