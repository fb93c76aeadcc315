// The module's in-memory record types, which the host reads as raw memory.
//
// Their layout is the binary contract written once in module/layout.h; every
// size, offset and field width here is checked against it by a static_assert.
// Words are little-endian, pointers 32-bit absolute addresses that the loader
// relocates. The types are only meaningful on the 32-bit Windows target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/layout.h"

#if !defined(_WIN32) || defined(_WIN64)
#error "records.h describes 32-bit Windows records"
#endif

// The member lies at the field's offset and is as wide as the field.
#define PELKAD_FIELD(type, member, field)                   \
    static_assert(offsetof(type, member) == (field).offset && \
                  sizeof(static_cast<type*>(nullptr)->member) == (field).width, #type "::" #member)

// The element types, by the names the host-side code uses.
using layout::element_needle;
using layout::element_static_image;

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
static_assert(sizeof(ImportEntry) == layout::import_entry::size);
PELKAD_FIELD(ImportEntry, entry_id, layout::import_entry::entry_id);
PELKAD_FIELD(ImportEntry, table, layout::import_entry::table);

using ModuleRoutine = void(__stdcall*)();

inline constexpr int gauge_table_entries = layout::linkage::gauge_table_entries;  // six gauges, then null

struct ModuleLinkage {
    uint32_t module_id;
    ModuleRoutine init_routine;
    ModuleRoutine deinit_routine;
    uint32_t module_flags;
    uint32_t module_status;
    uint32_t module_version;
    GaugeHeader* gauge_table[gauge_table_entries];  // inline, null-terminated
};
static_assert(sizeof(ModuleLinkage) == layout::linkage::size);
PELKAD_FIELD(ModuleLinkage, module_id, layout::linkage::module_id);
PELKAD_FIELD(ModuleLinkage, init_routine, layout::linkage::init_routine);
PELKAD_FIELD(ModuleLinkage, deinit_routine, layout::linkage::deinit_routine);
PELKAD_FIELD(ModuleLinkage, module_flags, layout::linkage::module_flags);
PELKAD_FIELD(ModuleLinkage, module_status, layout::linkage::module_status);
PELKAD_FIELD(ModuleLinkage, module_version, layout::linkage::module_version);
static_assert(offsetof(ModuleLinkage, gauge_table) == layout::linkage::gauge_table);
static_assert(sizeof(GaugeHeader*) == layout::address_width);

// ---- Gauge definition records --------------------------------------------

struct PixelPoint {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(PixelPoint) == layout::pixel_point::size);
PELKAD_FIELD(PixelPoint, x, layout::pixel_point::x);
PELKAD_FIELD(PixelPoint, y, layout::pixel_point::y);

// An ElementList is an array of element addresses ended by null; every list
// of this module holds one element, so each is two words.
using ElementList = ElementHeader*;
inline constexpr int element_list_entries = layout::element_list::entries;
static_assert(sizeof(ElementList) == layout::address_width);

struct FailureEntry {
    uint32_t key;
    uint32_t action;
    uint32_t reserved;
};
static_assert(sizeof(FailureEntry) == layout::failure_entry::size);
PELKAD_FIELD(FailureEntry, key, layout::failure_entry::key);
PELKAD_FIELD(FailureEntry, action, layout::failure_entry::action);
PELKAD_FIELD(FailureEntry, reserved, layout::failure_entry::reserved);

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
static_assert(sizeof(MouseArea) == layout::mouse_area::size);
PELKAD_FIELD(MouseArea, kind, layout::mouse_area::kind);
PELKAD_FIELD(MouseArea, box, layout::mouse_area::box);
PELKAD_FIELD(MouseArea, cursor, layout::mouse_area::cursor);
PELKAD_FIELD(MouseArea, help_id, layout::mouse_area::help_id);
PELKAD_FIELD(MouseArea, flags, layout::mouse_area::flags);
PELKAD_FIELD(MouseArea, event_id, layout::mouse_area::event_id);
PELKAD_FIELD(MouseArea, handler, layout::mouse_area::handler);
PELKAD_FIELD(MouseArea, handler_data, layout::mouse_area::handler_data);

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
static_assert(sizeof(GaugeRoutines) == layout::gauge_header::routines.width);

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
static_assert(sizeof(GaugeHeader) == layout::gauge_header::size);
PELKAD_FIELD(GaugeHeader, header_version, layout::gauge_header::header_version);
PELKAD_FIELD(GaugeHeader, gauge_name, layout::gauge_header::gauge_name);
PELKAD_FIELD(GaugeHeader, elements, layout::gauge_header::elements);
PELKAD_FIELD(GaugeHeader, routines, layout::gauge_header::routines);
PELKAD_FIELD(GaugeHeader, zero_28, layout::gauge_header::zero_28);
PELKAD_FIELD(GaugeHeader, default_size, layout::gauge_header::default_size);
PELKAD_FIELD(GaugeHeader, zero_30, layout::gauge_header::zero_30);
PELKAD_FIELD(GaugeHeader, mouse_areas, layout::gauge_header::mouse_areas);
PELKAD_FIELD(GaugeHeader, zero_54, layout::gauge_header::zero_54);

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
static_assert(sizeof(ElementHeader) == layout::element_header::size);
PELKAD_FIELD(ElementHeader, element_type, layout::element_header::element_type);
PELKAD_FIELD(ElementHeader, resource_id, layout::element_header::resource_id);
PELKAD_FIELD(ElementHeader, position, layout::element_header::position);
PELKAD_FIELD(ElementHeader, previous_position, layout::element_header::previous_position);
PELKAD_FIELD(ElementHeader, offset, layout::element_header::offset);
PELKAD_FIELD(ElementHeader, gauge, layout::element_header::gauge);
PELKAD_FIELD(ElementHeader, previous_element, layout::element_header::previous_element);
PELKAD_FIELD(ElementHeader, next_elements, layout::element_header::next_elements);
PELKAD_FIELD(ElementHeader, failures, layout::element_header::failures);
PELKAD_FIELD(ElementHeader, image_flags, layout::element_header::image_flags);
PELKAD_FIELD(ElementHeader, special_flags, layout::element_header::special_flags);
PELKAD_FIELD(ElementHeader, reserved, layout::element_header::reserved);

struct StaticImageElement {
    ElementHeader header;
    uint32_t host_owned[9];
};
static_assert(sizeof(StaticImageElement) == layout::static_image::size);
static_assert(offsetof(StaticImageElement, header) == 0);
PELKAD_FIELD(StaticImageElement, host_owned, layout::static_image::host_owned);

struct CalibrationPoint {
    PixelPoint point;
    double value;
    double degrees;  // host-owned
};
static_assert(sizeof(CalibrationPoint) == layout::calibration_point::size);
PELKAD_FIELD(CalibrationPoint, point, layout::calibration_point::point);
PELKAD_FIELD(CalibrationPoint, value, layout::calibration_point::value);
PELKAD_FIELD(CalibrationPoint, degrees, layout::calibration_point::degrees);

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
static_assert(sizeof(SourceVar) == layout::source_var::size);
PELKAD_FIELD(SourceVar, token, layout::source_var::token);
PELKAD_FIELD(SourceVar, host_ptr, layout::source_var::host_ptr);
PELKAD_FIELD(SourceVar, var_type, layout::source_var::var_type);
PELKAD_FIELD(SourceVar, value, layout::source_var::value);
PELKAD_FIELD(SourceVar, previous_value, layout::source_var::previous_value);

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
static_assert(sizeof(NeedleElement) == layout::needle::size);
static_assert(offsetof(NeedleElement, header) == 0);
PELKAD_FIELD(NeedleElement, source, layout::needle::source);
PELKAD_FIELD(NeedleElement, source.token, layout::needle::token);
PELKAD_FIELD(NeedleElement, source.host_ptr, layout::needle::host_ptr);
PELKAD_FIELD(NeedleElement, source.var_type, layout::needle::var_type);
PELKAD_FIELD(NeedleElement, source.value, layout::needle::value);
PELKAD_FIELD(NeedleElement, source.previous_value, layout::needle::previous_value);
PELKAD_FIELD(NeedleElement, zero_58, layout::needle::zero_58);
PELKAD_FIELD(NeedleElement, calibration, layout::needle::calibration);
PELKAD_FIELD(NeedleElement, calibration_count, layout::needle::calibration_count);
PELKAD_FIELD(NeedleElement, max_turn_rate, layout::needle::max_turn_rate);
PELKAD_FIELD(NeedleElement, host_owned, layout::needle::host_owned);
PELKAD_FIELD(NeedleElement, value_cb, layout::needle::value_cb);
PELKAD_FIELD(NeedleElement, zero_e4, layout::needle::zero_e4);
PELKAD_FIELD(NeedleElement, zero_e8, layout::needle::zero_e8);

#undef PELKAD_FIELD

// ---- The two exported records --------------------------------------------

extern "C" {
extern ImportEntry ImportTable[layout::import_table::entries];
extern ModuleLinkage Linkage;
}
