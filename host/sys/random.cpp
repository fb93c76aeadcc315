/*
 * Draws the requested number of random bytes and spells each as two lowercase hex digits.
 */
#include "host/sys/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

namespace preview {

std::string random_hex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(raw.data()), ULONG(raw.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        // No generator: the clock and the process, never a fixed value.
        LARGE_INTEGER t{};
        QueryPerformanceCounter(&t);
        uint64_t x = uint64_t(t.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount64();
        // The top byte is taken because the low bits of such a multiply-and-add sequence repeat
        // after short periods.
        for (char& c : raw) x = x * 6364136223846793005ull + 1442695040888963407ull, c = char(x >> 56);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Going through unsigned char keeps bytes above 127 from becoming negative indexes; 0xAF gives
    // "af".
    for (unsigned char c : raw) out += digits[c >> 4], out += digits[c & 15];
    return out;
}

}  // namespace preview
