// Whether a routine pops its own arguments (__stdcall), measured on the
// stack pointer itself (32-bit x86).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace common {

enum class Returns { integer, x87 };  // where the routine leaves its result

// Calls `fn` with `args` (first argument first, pushed last) and returns how
// many bytes ESP moved across the call: 0 when the callee pops its arguments,
// 4 per argument when it leaves them. ESP is put back either way, so a routine
// of the wrong convention is reported instead of wrecking the caller's frame.
// An x87 result is popped so the FPU stack stays empty.
inline int32_t esp_drift(const void* fn, std::initializer_list<uint32_t> args, Returns returns = Returns::integer) {
    uint32_t before, after = returns == Returns::x87;
    uint32_t count = uint32_t(args.size());
    const uint32_t* first = args.begin();
    // EBX, ESI and EDI survive the call in either convention.
    asm volatile(
        "movl %%esp, %0\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n"
        "1:\n\t"
        "pushl -4(%%edx,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jnz 1b\n"
        "2:\n\t"
        "call *%%esi\n\t"
        "testl %1, %1\n\t"
        "jz 3f\n\t"
        "fstp %%st(0)\n"
        "3:\n\t"
        "movl %%esp, %1\n\t"
        "movl %0, %%esp"
        : "=&b"(before), "+D"(after), "+c"(count), "+d"(first)
        : "S"(fn)
        : "eax", "memory", "cc");
    return int32_t(before - after);
}

}  // namespace common
