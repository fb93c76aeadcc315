// Damaged copies of a module file, for exercising the file reader: the file
// cut short at many lengths, and single words of its headers, directories
// and records overwritten. Deterministic: the same file gives the same
// copies. Portable (used by the fuzzing corpus and the smoke test).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct DamagedCopy {
    std::string what;
    std::vector<uint8_t> bytes;
};

// About `count` copies of `module`, spread over truncations, header and
// directory words, and the words of the writable data sections.
std::vector<DamagedCopy> damaged_copies(const std::vector<uint8_t>& module, int count);

}  // namespace preview
