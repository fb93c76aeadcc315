// The seven forwarding routines: each calls its one host service with the
// first gauge's root element (and its own argument), returns the result as it
// stands, reads the words it needs at every call, and never touches slot 30.
#include <gtest/gtest.h>

#include <cstring>

#include "common/stack.h"
#include "tests/module_under_test.h"

namespace {

using test::LoadedModule;

// A recording HostServiceTable: every slot logs its calls.
struct Call {
    int slot;
    ElementHeader* element;
    uint32_t value;
    // False means `value` is just a filler 0, which tells it from a real argument of 0.
    bool has_value;
};
std::vector<Call> calls;
// Base that the fake services add their slot number to, so two slots answer differently for one
// base. It is global like `calls`, so the tests share both.
uint32_t service_result = 0;

// Each slot number instantiates a function of its own; the number compiled in is how a recorded
// call names the slot it came through.
template <int Slot>
uint32_t __stdcall service(ElementHeader* e) {
    calls.push_back({Slot, e, 0, false});
    return service_result + Slot;
}
template <int Slot>
uint32_t __stdcall service_with_value(ElementHeader* e, uint32_t v) {
    calls.push_back({Slot, e, v, true});
    return service_result + Slot;
}
// Slot 30 is never called; if it were, this records it.
uint32_t __stdcall poisoned_slot_30(ElementHeader* e) {
    calls.push_back({30, e, 0, false});
    return 0xBAD;
}

// Brings the one- and two-argument functions to the table's single slot type. A caller has to go
// back to the real signature, since __stdcall fixes how much the callee pops.
template <typename F>
HostServiceSlot slot(F f) { return reinterpret_cast<HostServiceSlot>(f); }

// The empty braces zero every slot first, so the slots not filled here have no function behind
// them and a call through one is not recorded.
HostServiceTable recording_table() {
    HostServiceTable t{};
    t.slot[24] = slot(service<24>);
    t.slot[25] = slot(service_with_value<25>);
    t.slot[26] = slot(service<26>);
    t.slot[27] = slot(service<27>);
    t.slot[28] = slot(service_with_value<28>);
    t.slot[29] = slot(service<29>);
    t.slot[30] = slot(poisoned_slot_30);
    t.slot[31] = slot(service<31>);
    return t;
}

struct Routine {
    const char* name;
    int slot;
    bool takes_value;
};
// The position in this array, not the slot number, is the index that call_routine and the list in
// CalleePopsItsArgument go by, so all three must keep the same order: index 6 is slot 31.
const Routine routines[] = {
    {"forward_service_24", 24, false}, {"forward_service_25", 25, true}, {"forward_service_26", 26, false},
    {"forward_service_27", 27, false}, {"forward_service_28", 28, true}, {"forward_service_29", 29, false},
    {"forward_service_31", 31, false},
};

uint32_t call_routine(const GaugeRoutines& r, int index, uint32_t value) {
    switch (index) {
        case 0: return r.service_24();
        case 1: return r.service_25(value);
        case 2: return r.service_26();
        case 3: return r.service_27();
        case 4: return r.service_28(value);
        case 5: return r.service_29();
        default: return r.service_31();
    }
}

// Each test gets a fixture of its own, which loads the module, points import entry 0 at the
// recording table and empties the global log that an earlier test may have filled.
class Forwarding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m.ok()) << "cannot load " << test::module_path();
        table = recording_table();
        m.import_table()[0].table = &table;
        rpm_face = m.gauge("RPM")->elements[0];
        calls.clear();
    }
    LoadedModule m;
    HostServiceTable table;
    ElementHeader* rpm_face;
};

// Every routine through every header: slot, root element, argument, result.
TEST_F(Forwarding, EveryRoutineThroughEveryHeaderActsOnTheFirstGaugesFace) {
    const uint32_t values[] = {0, 0xFFFFFFFF, 0x80000001};
    const uint32_t results[] = {0, 0xCAFE0000};
    for (int gi = 0; m.linkage()->gauge_table[gi]; ++gi) {
        GaugeHeader* g = m.linkage()->gauge_table[gi];
        for (int ri = 0; ri < 7; ++ri)
            for (int vi = 0; vi < (routines[ri].takes_value ? 3 : 1); ++vi)
                for (uint32_t result : results) {
                    const Routine& r = routines[ri];
                    const uint32_t value = values[vi];
                    calls.clear();
                    // The service adds its slot number back, and the unsigned subtraction may
                    // wrap: for result 0 and slot 24 the base is 0xFFFFFFE8, and adding 24 gives 0
                    // again.
                    service_result = result - r.slot;  // the service returns `result`
                    const uint32_t got = call_routine(g->routines, ri, value);
                    ASSERT_EQ(calls.size(), 1u) << r.name << " via " << g->gauge_name << ": service calls";
                    const Call& c = calls[0];
                    EXPECT_EQ(c.slot, r.slot) << r.name << " via " << g->gauge_name;
                    EXPECT_EQ(c.element, rpm_face) << r.name << " via " << g->gauge_name
                                                   << ": expected rpm_face " << rpm_face << ", got " << c.element;
                    if (r.takes_value) {
                        EXPECT_EQ(c.value, value) << r.name << " via " << g->gauge_name << ": argument";
                    }
                    EXPECT_EQ(got, result) << r.name << " via " << g->gauge_name << ": the service's result";
                }
    }
    service_result = 0;
}

// The table address and the gauge table are read at every call.
TEST_F(Forwarding, ReadsTheWordsAtEveryCall) {
    // Slot 27 of this table logs itself as 31, so the log shows which table a call of service_27
    // went through.
    HostServiceTable second = recording_table();
    second.slot[27] = slot(service<31>);  // distinguishable
    const GaugeRoutines& r = m.gauge("op")->routines;
    r.service_27();
    m.import_table()[0].table = &second;
    r.service_27();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].slot, 27) << "first table";
    EXPECT_EQ(calls[1].slot, 31) << "a changed table address is used at the next call";

    GaugeHeader* saved = m.linkage()->gauge_table[0];
    // The routine is still called through "op"; only entry 0 of the table changes, so the element
    // logged must come from that entry and not from the header used for the call.
    m.linkage()->gauge_table[0] = m.gauge("MP");
    r.service_24();
    m.linkage()->gauge_table[0] = saved;
    r.service_24();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].element, m.gauge("MP")->elements[0]) << "a changed gauge table is used at the next call";
    EXPECT_EQ(calls[3].element, rpm_face);
}

// The routines pop their own arguments (__stdcall).
TEST_F(Forwarding, CalleePopsItsArgument) {
    const GaugeRoutines& r = m.gauge("Blank")->routines;
    void* fns[] = {reinterpret_cast<void*>(r.service_24), reinterpret_cast<void*>(r.service_25),
                   reinterpret_cast<void*>(r.service_26), reinterpret_cast<void*>(r.service_27),
                   reinterpret_cast<void*>(r.service_28), reinterpret_cast<void*>(r.service_29),
                   reinterpret_cast<void*>(r.service_31)};
    // The routines that take a value get a 7. One that left its 4-byte argument on the stack would
    // show as a nonzero drift.
    for (int i = 0; i < 7; ++i) {
        const int32_t drift = routines[i].takes_value ? common::esp_drift(fns[i], {7}) : common::esp_drift(fns[i], {});
        EXPECT_EQ(drift, 0) << routines[i].name << ": stack unbalanced after the call";
    }
    EXPECT_EQ(calls.size(), 7u);
}

}  // namespace
