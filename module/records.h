// Byte layouts of every record the host reads from the module in place.
//
// The host reads these records as raw memory: every size and offset below is
// part of the binary contract, and each is pinned by a static_assert. Words
// are little-endian, pointers 32-bit absolute addresses that the loader
// relocates. The types are only meaningful on the 32-bit Windows target.
#pragma once

#include <cstddef>
#include <cstdint>

#if !defined(_WIN32) || defined(_WIN64)
#error "records.h describes 32-bit Windows records"
#endif

struct GaugeHeader;
struct ElementHeader;
struct NeedleElement;

// ---- Host services -------------------------------------------------------

// The host's table of service routines; the module calls slots 24 to 29 and 31
// and touches nothing else of it.
using HostServiceSlot = void(__stdcall*)();
struct HostServiceTable {
    HostServiceSlot slot[32];
};
using HostService = uint32_t(__stdcall*)(ElementHeader* element);
using HostServiceWithValue = uint32_t(__stdcall*)(ElementHeader* element, uint32_t value);

// ---- Exported records ----------------------------------------------------

struct ImportEntry {
    uint32_t entry_id;        // 0x0F asks for the HostServiceTable; 0 ends the list
    HostServiceTable* table;  // written by the host
};
static_assert(sizeof(ImportEntry) == 8);
static_assert(offsetof(ImportEntry, entry_id) == 0);
static_assert(offsetof(ImportEntry, table) == 4);

inline constexpr uint32_t host_service_table_id = 0x0F;

using ModuleRoutine = void(__stdcall*)();

inline constexpr int gauge_table_entries = 7;  // six gauges, then null

struct ModuleLinkage {
    uint32_t module_id;
    ModuleRoutine init_routine;
    ModuleRoutine deinit_routine;
    uint32_t module_flags;
    uint32_t module_status;
    uint32_t module_version;
    GaugeHeader* gauge_table[gauge_table_entries];  // inline, null-terminated
};
static_assert(sizeof(ModuleLinkage) == 52);
static_assert(offsetof(ModuleLinkage, module_id) == 0x00);
static_assert(offsetof(ModuleLinkage, init_routine) == 0x04);
static_assert(offsetof(ModuleLinkage, deinit_routine) == 0x08);
static_assert(offsetof(ModuleLinkage, module_flags) == 0x0C);
static_assert(offsetof(ModuleLinkage, module_status) == 0x10);
static_assert(offsetof(ModuleLinkage, module_version) == 0x14);
static_assert(offsetof(ModuleLinkage, gauge_table) == 0x18);

inline constexpr uint32_t module_id_value = 0x13;
inline constexpr uint32_t module_version_value = 0x800;  // hexadecimal, unlike header_version

// ---- Gauge definition records --------------------------------------------

struct PixelPoint {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(PixelPoint) == 8);
static_assert(offsetof(PixelPoint, x) == 0);
static_assert(offsetof(PixelPoint, y) == 4);

// An ElementList is an array of element addresses ended by null; every list
// of this module holds one element, so each is two words.
using ElementList = ElementHeader*;
inline constexpr int element_list_entries = 2;

struct FailureEntry {
    uint32_t key;
    uint32_t action;
    uint32_t reserved;
};
static_assert(sizeof(FailureEntry) == 12);
static_assert(offsetof(FailureEntry, key) == 0);
static_assert(offsetof(FailureEntry, action) == 4);
static_assert(offsetof(FailureEntry, reserved) == 8);

struct MouseArea {
    uint32_t kind;
    int32_t box[4];  // x, y, width, height
    int32_t cursor;
    uint32_t help_id;
    uint32_t flags;
    uint32_t event_id;
    void* handler;
    void* handler_data;
};
static_assert(sizeof(MouseArea) == 44);
static_assert(offsetof(MouseArea, kind) == 0);
static_assert(offsetof(MouseArea, box) == 4);
static_assert(offsetof(MouseArea, cursor) == 20);
static_assert(offsetof(MouseArea, help_id) == 24);
static_assert(offsetof(MouseArea, flags) == 28);
static_assert(offsetof(MouseArea, event_id) == 32);
static_assert(offsetof(MouseArea, handler) == 36);
static_assert(offsetof(MouseArea, handler_data) == 40);

using ForwardingRoutine = uint32_t(__stdcall*)();
using ForwardingRoutineWithValue = uint32_t(__stdcall*)(uint32_t value);

// The seven routine slots of every GaugeHeader, in their fixed order.
struct GaugeRoutines {
    ForwardingRoutine service_24;
    ForwardingRoutineWithValue service_25;
    ForwardingRoutine service_26;
    ForwardingRoutine service_27;
    ForwardingRoutineWithValue service_28;
    ForwardingRoutine service_29;
    ForwardingRoutine service_31;
};
static_assert(sizeof(GaugeRoutines) == 28);

struct GaugeHeader {
    uint32_t header_version;  // decimal 800
    char* gauge_name;
    ElementList* elements;  // root ElementList
    GaugeRoutines routines;
    uint32_t zero_28;
    uint32_t default_size;
    uint32_t zero_30[8];
    MouseArea* mouse_areas;
    uint32_t zero_54[29];
};
static_assert(sizeof(GaugeHeader) == 200);
static_assert(offsetof(GaugeHeader, header_version) == 0x00);
static_assert(offsetof(GaugeHeader, gauge_name) == 0x04);
static_assert(offsetof(GaugeHeader, elements) == 0x08);
static_assert(offsetof(GaugeHeader, routines) == 0x0C);
static_assert(offsetof(GaugeHeader, zero_28) == 0x28);
static_assert(offsetof(GaugeHeader, default_size) == 0x2C);
static_assert(offsetof(GaugeHeader, zero_30) == 0x30);
static_assert(offsetof(GaugeHeader, mouse_areas) == 0x50);
static_assert(offsetof(GaugeHeader, zero_54) == 0x54);

inline constexpr uint32_t header_version_value = 800;

inline constexpr uint32_t element_static_image = 0;
inline constexpr uint32_t element_needle = 1;
inline constexpr uint32_t face_image_flags = 0x01;
inline constexpr uint32_t needle_image_flags = 0x83;

struct ElementHeader {
    uint32_t element_type;
    uint32_t resource_id;
    PixelPoint position;
    PixelPoint previous_position;  // host-owned
    PixelPoint offset;
    GaugeHeader* gauge;
    ElementHeader* previous_element;  // host-owned
    ElementList* next_elements;
    FailureEntry* failures;
    uint32_t image_flags;
    uint32_t special_flags;
    uint32_t reserved;
};
static_assert(sizeof(ElementHeader) == 60);
static_assert(offsetof(ElementHeader, element_type) == 0x00);
static_assert(offsetof(ElementHeader, resource_id) == 0x04);
static_assert(offsetof(ElementHeader, position) == 0x08);
static_assert(offsetof(ElementHeader, previous_position) == 0x10);
static_assert(offsetof(ElementHeader, offset) == 0x18);
static_assert(offsetof(ElementHeader, gauge) == 0x20);
static_assert(offsetof(ElementHeader, previous_element) == 0x24);
static_assert(offsetof(ElementHeader, next_elements) == 0x28);
static_assert(offsetof(ElementHeader, failures) == 0x2C);
static_assert(offsetof(ElementHeader, image_flags) == 0x30);
static_assert(offsetof(ElementHeader, special_flags) == 0x34);
static_assert(offsetof(ElementHeader, reserved) == 0x38);

struct StaticImageElement {
    ElementHeader header;
    uint32_t host_owned[9];
};
static_assert(sizeof(StaticImageElement) == 96);
static_assert(offsetof(StaticImageElement, header) == 0);
static_assert(offsetof(StaticImageElement, host_owned) == 60);

struct CalibrationPoint {
    PixelPoint point;
    double value;
    double degrees;  // host-owned
};
static_assert(sizeof(CalibrationPoint) == 24);
static_assert(offsetof(CalibrationPoint, point) == 0);
static_assert(offsetof(CalibrationPoint, value) == 8);
static_assert(offsetof(CalibrationPoint, degrees) == 16);

using ValueCallback = double(__stdcall*)(NeedleElement* needle);

// SourceVar sits at offset 0x3C of its NeedleElement, so its doubles are only
// 4-aligned relative to the record; the needle is packed to 4 and 236 bytes
// long, and every instance is placed on an 8-byte boundary, which puts
// `source.value` on one too.
#pragma pack(push, 4)
struct SourceVar {
    uint32_t token;
    void* host_ptr;  // host-owned
    uint32_t var_type;
    double value;           // host-owned: written before each callback call
    double previous_value;  // host-owned
};
static_assert(sizeof(SourceVar) == 28);
static_assert(offsetof(SourceVar, token) == 0);
static_assert(offsetof(SourceVar, host_ptr) == 4);
static_assert(offsetof(SourceVar, var_type) == 8);
static_assert(offsetof(SourceVar, value) == 12);
static_assert(offsetof(SourceVar, previous_value) == 20);

struct NeedleElement {
    ElementHeader header;
    SourceVar source;
    uint32_t zero_58[6];
    CalibrationPoint* calibration;
    uint32_t calibration_count;
    int32_t max_turn_rate;
    uint32_t host_owned[25];
    ValueCallback value_cb;
    uint32_t zero_e4;
    uint32_t zero_e8;
};
#pragma pack(pop)
static_assert(sizeof(NeedleElement) == 236);
static_assert(offsetof(NeedleElement, header) == 0x00);
static_assert(offsetof(NeedleElement, source) == 0x3C);
static_assert(offsetof(NeedleElement, source) + offsetof(SourceVar, token) == 0x3C);
static_assert(offsetof(NeedleElement, source) + offsetof(SourceVar, host_ptr) == 0x40);
static_assert(offsetof(NeedleElement, source) + offsetof(SourceVar, var_type) == 0x44);
static_assert(offsetof(NeedleElement, source) + offsetof(SourceVar, value) == 0x48);
static_assert(offsetof(NeedleElement, source) + offsetof(SourceVar, previous_value) == 0x50);
static_assert(offsetof(NeedleElement, zero_58) == 0x58);
static_assert(offsetof(NeedleElement, calibration) == 0x70);
static_assert(offsetof(NeedleElement, calibration_count) == 0x74);
static_assert(offsetof(NeedleElement, max_turn_rate) == 0x78);
static_assert(offsetof(NeedleElement, host_owned) == 0x7C);
static_assert(offsetof(NeedleElement, value_cb) == 0xE0);
static_assert(offsetof(NeedleElement, zero_e4) == 0xE4);
static_assert(offsetof(NeedleElement, zero_e8) == 0xE8);

inline constexpr int32_t max_turn_rate_value = 6;

// ---- The two exported records --------------------------------------------

extern "C" {
extern ImportEntry ImportTable[2];
extern ModuleLinkage Linkage;
}
