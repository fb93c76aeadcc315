#include "host/inspect.h"

namespace preview {

InspectResult inspect_module(const uint8_t*, size_t) {
    InspectResult r;
    r.problems.push_back("inspect is not written yet");
    return r;
}

}  // namespace preview
