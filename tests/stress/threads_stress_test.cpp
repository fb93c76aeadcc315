// Twelve host threads at once, each in an FPU state of its own, calling all
// twelve value callbacks and all seven forwarding routines through all six
// GaugeHeaders. Each thread owns one needle's record in the module and uses
// copies of the other eleven (a callback reads only the record it is given).
// The host services record every call in a log of the calling thread's own;
// afterwards each thread's log must hold exactly the calls that thread made,
// every one with the "RPM" face as its element and its own argument.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "tests/stress/stress.h"

namespace {

using namespace stress;

constexpr int thread_count = 12;
constexpr int operations_per_thread = 2'000'000;
constexpr int slot_count = 32;
constexpr int forwarded_slots[7] = {24, 25, 26, 27, 28, 29, 31};

struct ServiceLog {
    std::array<uint64_t, slot_count> calls{};
    std::array<uint64_t, slot_count> argument_sum{};  // second arguments, for slots 25 and 28
    uint64_t wrong_element = 0;
};

DWORD log_slot = TLS_OUT_OF_INDEXES;
std::atomic<uint64_t> calls_from_unknown_threads{0};
ElementHeader* expected_root = nullptr;

// The result a service gives: different for every thread, slot and argument,
// so that a result handed to the wrong caller shows.
uint32_t service_result(uint32_t thread, int slot, uint32_t value) {
    return (thread << 24) ^ (uint32_t(slot) << 16) ^ (value * 2654435761u);
}

struct ThreadContext {
    uint32_t index;
    ServiceLog log;
};

// What every service does: log the call in the calling thread's own log.
// Slots the module must never call (all but 24 to 29 and 31) log too, so
// that a stray call shows in the counts.
uint32_t record_call(int slot, ElementHeader* element, uint32_t value) {
    auto* self = static_cast<ThreadContext*>(TlsGetValue(log_slot));
    if (!self) {
        ++calls_from_unknown_threads;
        return 0;
    }
    ++self->log.calls[slot];
    if (element != expected_root) ++self->log.wrong_element;
    self->log.argument_sum[slot] += value;
    return service_result(self->index, slot, value);
}

template <int Slot>
uint32_t __stdcall service(ElementHeader* element) {
    return record_call(Slot, element, 0);
}

template <int Slot>
uint32_t __stdcall service_with_value(ElementHeader* element, uint32_t value) {
    return record_call(Slot, element, value);
}

template <int Slot>
HostServiceSlot slot_routine() {
    if constexpr (Slot == 25 || Slot == 28)
        return reinterpret_cast<HostServiceSlot>(&service_with_value<Slot>);
    else
        return reinterpret_cast<HostServiceSlot>(&service<Slot>);
}

template <int... Slots>
HostServiceTable make_table(std::integer_sequence<int, Slots...>) {
    HostServiceTable t{};
    ((t.slot[Slots] = slot_routine<Slots>()), ...);
    return t;
}

struct alignas(8) NeedleCopy {
    NeedleElement record;
};

struct ThreadResult {
    uint64_t wrong_values = 0;
    uint64_t wrong_forwards = 0;
    uint64_t control_changed = 0;
    std::array<uint64_t, slot_count> expected_calls{};
    std::array<uint64_t, slot_count> expected_argument_sum{};
    std::string first_failure;
};

TEST(ThreadStress, TwelveThreadsCallEverythingAtOnce) {
    test::LoadedModule m;
    ASSERT_TRUE(m.ok()) << "LoadLibrary(" << test::module_path() << ") failed, error " << GetLastError();
    const std::vector<NeedleUnderTest> needles = needles_of(m);
    ASSERT_EQ(needles.size(), 12u) << "the gauge chains do not hold the twelve needles of gauges/geometry.h";
    std::vector<GaugeHeader*> headers;
    for (int i = 0; i < geometry::gauge_count; ++i) headers.push_back(m.linkage()->gauge_table[i]);
    expected_root = headers[0]->elements[0];

    log_slot = TlsAlloc();
    ASSERT_NE(log_slot, TLS_OUT_OF_INDEXES);
    static HostServiceTable table = make_table(std::make_integer_sequence<int, slot_count>{});
    m.import_table()[0].table = &table;

    const std::vector<FpuState> states = fpu_states(x87_control(), sse_control());
    const std::vector<uint64_t> inputs = hostile_inputs(1 << 16, 0x5EED0003);
    TrapCatcher traps;
    TrapCatcher::reset();

    std::array<ThreadContext, thread_count> contexts{};
    std::array<ThreadResult, thread_count> results{};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};

    auto body = [&](uint32_t t) {
        ThreadContext& self = contexts[t];
        ThreadResult& out = results[t];
        self.index = t;
        TlsSetValue(log_slot, &self);
        // Needle t is this thread's in the module; the others are copies.
        std::vector<NeedleCopy> copies(needles.size());
        std::vector<NeedleElement*> records(needles.size());
        for (size_t k = 0; k < needles.size(); ++k) {
            copies[k].record = *needles[k].record;
            records[k] = k == t ? needles[k].record : &copies[k].record;
        }
        const FpuState& state = states[1 + t % (states.size() - 1)];
        Rng rng{0xC0FFEE00u + t};
        ++ready;
        while (!go) std::this_thread::yield();
        set_sse_control(state.sse);
        set_x87_control(state.x87);
        for (int op = 0; op < operations_per_thread; ++op) {
            const uint64_t r = rng.next();
            if (r & 1) {
                const size_t k = (r >> 1) % needles.size();
                const uint64_t v = inputs[(r >> 8) % inputs.size()];
                NeedleElement* record = records[k];
                std::memcpy(&record->source.value, &v, sizeof v);
                const double got = record->value_cb(record);
                uint64_t got_bits;
                std::memcpy(&got_bits, &got, sizeof got_bits);
                if (got_bits != reference_clamp(v, needles[k].lower, needles[k].upper)) {
                    if (!out.wrong_values && out.first_failure.empty())
                        out.first_failure = std::string(needles[k].geometry->name) + ": value " + hex(v) +
                                            " gave " + hex(got_bits);
                    ++out.wrong_values;
                }
            } else {
                const GaugeRoutines& routines = headers[(r >> 1) % headers.size()]->routines;
                const int which = int((r >> 8) % 7);
                const int slot = forwarded_slots[which];
                const uint32_t value = uint32_t(r >> 32);
                uint32_t got = 0, want = 0;
                switch (slot) {
                case 24: got = routines.service_24(); break;
                case 25: got = routines.service_25(value); break;
                case 26: got = routines.service_26(); break;
                case 27: got = routines.service_27(); break;
                case 28: got = routines.service_28(value); break;
                case 29: got = routines.service_29(); break;
                case 31: got = routines.service_31(); break;
                }
                const bool with_value = slot == 25 || slot == 28;
                want = service_result(t, slot, with_value ? value : 0);
                ++out.expected_calls[slot];
                if (with_value) out.expected_argument_sum[slot] += value;
                if (got != want) {
                    if (!out.wrong_forwards && out.first_failure.empty())
                        out.first_failure = "forward_service_" + std::to_string(slot) + ": got " + hex(got, 8) +
                                            ", expected " + hex(want, 8);
                    ++out.wrong_forwards;
                }
            }
            if (x87_control() != state.x87) {
                ++out.control_changed;
                set_x87_control(state.x87);
            }
        }
        set_sse_control(states[0].sse);
        set_x87_control(states[0].x87);
        TlsSetValue(log_slot, nullptr);
    };

    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < thread_count; ++t) threads.emplace_back(body, t);
    while (ready < thread_count) std::this_thread::yield();
    go = true;
    for (std::thread& th : threads) th.join();
    m.import_table()[0].table = nullptr;
    TlsFree(log_slot);

    EXPECT_EQ(TrapCatcher::count(), 0) << "floating-point trap 0x" << std::hex << TrapCatcher::last_code() << " at "
                                       << TrapCatcher::last_address();
    EXPECT_EQ(calls_from_unknown_threads.load(), 0u);
    for (int t = 0; t < thread_count; ++t) {
        const ThreadResult& r = results[t];
        const ServiceLog& log = contexts[t].log;
        const std::string who = "thread " + std::to_string(t) + " (" +
                                states[1 + t % (states.size() - 1)].name + ")";
        EXPECT_EQ(r.wrong_values, 0u) << who << ": " << r.first_failure;
        EXPECT_EQ(r.wrong_forwards, 0u) << who << ": " << r.first_failure;
        EXPECT_EQ(r.control_changed, 0u) << who << ": calls changed the x87 control word";
        EXPECT_EQ(log.wrong_element, 0u) << who << ": services were called with an element other than rpm_face";
        for (int s : forwarded_slots) EXPECT_GT(r.expected_calls[s], 0u) << who << ": made no call of slot " << s;
        for (int s = 0; s < slot_count; ++s) {
            EXPECT_EQ(log.calls[s], r.expected_calls[s]) << who << ": calls of slot " << s;
            EXPECT_EQ(log.argument_sum[s], r.expected_argument_sum[s]) << who << ": arguments of slot " << s;
        }
    }
}

}  // namespace
