// Random names and tokens no one can guess, from the system's generator:
// the live server's token and the temporary files of an atomic save.
#pragma once

#include <cstddef>
#include <string>

namespace preview {

// `bytes` random bytes from the system's generator, in hexadecimal.
std::string random_hex(size_t bytes);

}  // namespace preview
