// inspect: reads a gauge module file without loading or running it, prints
// its records and checks the invariants of the record layouts.
//
// Portable and defensive: every read of the file is bounds-checked, so any
// file, however malformed, yields a result and never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct InspectResult {
    bool readable = false;              // the file is a module whose records could be found
    std::string text;                   // the records, in readable form
    std::vector<std::string> problems;  // each broken invariant, naming the field
};

InspectResult inspect_module(const uint8_t* data, size_t size);

}  // namespace preview
