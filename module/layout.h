// The binary contract with the host: every record it reads from the module
// in place, field by field, and the values the definitions give them.
//
// This header is the one place the layouts are written. It is portable: each
// field is an offset and a width in bytes from the start of its record, words
// are little-endian, addresses 32-bit slots. The module's own record types
// (module/records.h, 32-bit Windows only) check every size and offset against
// it with static_asserts; the preview host's file reader (host/module/inspect.cpp),
// its native build and fuzzers, and their tests read records through it.
#pragma once

#include <bit>
#include <cstdint>

#include "gauges/gauge_list.h"

namespace layout {

struct Field {
    uint32_t offset;  // from the start of the record
    uint32_t width;   // bytes
    const char* name;
    constexpr uint32_t end() const { return offset + width; }
};

// A 32-bit absolute address (a record or a routine of the module).
inline constexpr uint32_t address_width = 4;

// ---- Reading a record's bytes ------------------------------------------

inline uint32_t u32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline uint64_t u64(const uint8_t* b) { return uint64_t(u32(b)) | uint64_t(u32(b + 4)) << 32; }

inline uint32_t u32(const uint8_t* record, Field f) { return u32(record + f.offset); }
inline int32_t i32(const uint8_t* record, Field f) { return int32_t(u32(record, f)); }
inline double f64(const uint8_t* record, Field f) { return std::bit_cast<double>(u64(record + f.offset)); }

// ---- Exported records ----------------------------------------------------

namespace import_entry {
inline constexpr uint32_t size = 8;
inline constexpr Field entry_id{0x0, 4, "entry_id"};
inline constexpr Field table{0x4, address_width, "table"};
}  // namespace import_entry

// `ImportTable`: two ImportEntries; entry 0 asks for the host's service table.
namespace import_table {
inline constexpr uint32_t entries = 2;
inline constexpr uint32_t size = entries * import_entry::size;
inline constexpr uint32_t alignment = 8;
}  // namespace import_table

// `Linkage`: fixed fields, then the gauge table inline, ended by null.
namespace linkage {
inline constexpr Field module_id{0x00, 4, "module_id"};
inline constexpr Field init_routine{0x04, address_width, "init_routine"};
inline constexpr Field deinit_routine{0x08, address_width, "deinit_routine"};
inline constexpr Field module_flags{0x0C, 4, "module_flags"};
inline constexpr Field module_status{0x10, 4, "module_status"};
inline constexpr Field module_version{0x14, 4, "module_version"};
inline constexpr uint32_t gauge_table = 0x18;  // first of the gauge table's address slots
inline constexpr uint32_t fixed_size = gauge_table;
#define PELKAD_COUNT_GAUGE(p) +1
inline constexpr uint32_t gauge_count = 0 PELKAD_GAUGE_LIST(PELKAD_COUNT_GAUGE);  // gauges/gauge_list.h
#undef PELKAD_COUNT_GAUGE
inline constexpr uint32_t gauge_table_entries = gauge_count + 1;  // then null
inline constexpr uint32_t size = gauge_table + gauge_table_entries * address_width;
constexpr uint32_t gauge_entry(uint32_t i) { return gauge_table + i * address_width; }
}  // namespace linkage

// The host's service table: 4-byte slots; the module calls these seven.
namespace host_services {
inline constexpr uint32_t slot_width = 4;
inline constexpr int slots_called[] = {24, 25, 26, 27, 28, 29, 31};
}  // namespace host_services

// ---- Gauge definition records --------------------------------------------

namespace pixel_point {
inline constexpr uint32_t size = 8;
inline constexpr Field x{0, 4, "x"};
inline constexpr Field y{4, 4, "y"};
}  // namespace pixel_point

namespace gauge_header {
inline constexpr uint32_t size = 200;
inline constexpr uint32_t alignment = 8;
inline constexpr uint32_t name_alignment = 4;  // of the gauge_name string
inline constexpr uint32_t routine_count = 7;
inline constexpr Field header_version{0x00, 4, "header_version"};
inline constexpr Field gauge_name{0x04, address_width, "gauge_name"};
inline constexpr Field elements{0x08, address_width, "elements"};
inline constexpr Field routines{0x0C, routine_count * address_width, "routines"};
inline constexpr Field zero_28{0x28, 4, "field at 0x28"};
inline constexpr Field default_size{0x2C, 4, "default_size"};
inline constexpr Field zero_30{0x30, 32, "fields at 0x30..0x4F"};
inline constexpr Field mouse_areas{0x50, address_width, "mouse_areas"};
inline constexpr Field zero_54{0x54, 116, "fields at 0x54..0xC7"};
constexpr Field routine(uint32_t i) { return {routines.offset + i * address_width, address_width, "routines[]"}; }
}  // namespace gauge_header

// An ElementList: element addresses ended by null; every list of this module
// holds one element.
namespace element_list {
inline constexpr uint32_t entries = 2;
inline constexpr uint32_t size = entries * address_width;
inline constexpr uint32_t alignment = 4;
}  // namespace element_list

// The first 60 bytes of every element record.
namespace element_header {
inline constexpr uint32_t size = 60;
inline constexpr Field element_type{0x00, 4, "element_type"};
inline constexpr Field resource_id{0x04, 4, "resource_id"};
inline constexpr Field position{0x08, pixel_point::size, "position"};
inline constexpr Field previous_position{0x10, pixel_point::size, "previous_position"};  // host-owned
inline constexpr Field offset{0x18, pixel_point::size, "offset"};
inline constexpr Field gauge{0x20, address_width, "gauge"};
inline constexpr Field previous_element{0x24, address_width, "previous_element"};  // host-owned
inline constexpr Field next_elements{0x28, address_width, "next_elements"};
inline constexpr Field failures{0x2C, address_width, "failures"};
inline constexpr Field image_flags{0x30, 4, "image_flags"};
inline constexpr Field special_flags{0x34, 4, "special_flags"};
inline constexpr Field reserved{0x38, 4, "reserved"};
// The x and y halves of a PixelPoint field.
constexpr Field x_of(Field point) { return {point.offset + pixel_point::x.offset, 4, point.name}; }
constexpr Field y_of(Field point) { return {point.offset + pixel_point::y.offset, 4, point.name}; }
}  // namespace element_header

namespace static_image {
inline constexpr uint32_t size = 96;
inline constexpr uint32_t alignment = 8;
inline constexpr Field host_owned{element_header::size, 36, "host-owned fields at 60..95"};
}  // namespace static_image

// SourceVar, as it lies inside a NeedleElement.
namespace source_var {
inline constexpr uint32_t size = 28;
inline constexpr Field token{0, 4, "source.token"};
inline constexpr Field host_ptr{4, address_width, "source.host_ptr"};        // host-owned
inline constexpr Field var_type{8, 4, "source.var_type"};
inline constexpr Field value{12, 8, "source.value"};                        // host-owned
inline constexpr Field previous_value{20, 8, "source.previous_value"};      // host-owned
}  // namespace source_var

namespace needle {
inline constexpr uint32_t size = 236;
inline constexpr uint32_t alignment = 8;
inline constexpr Field source{element_header::size, source_var::size, "source"};
// The SourceVar's fields, counted from the start of the NeedleElement.
constexpr Field in_source(Field f) { return {source.offset + f.offset, f.width, f.name}; }
inline constexpr Field token = in_source(source_var::token);
inline constexpr Field host_ptr = in_source(source_var::host_ptr);
inline constexpr Field var_type = in_source(source_var::var_type);
inline constexpr Field value = in_source(source_var::value);
inline constexpr Field previous_value = in_source(source_var::previous_value);
inline constexpr Field zero_58{0x58, 24, "fields at 0x58..0x6F"};
inline constexpr Field calibration{0x70, address_width, "calibration"};
inline constexpr Field calibration_count{0x74, 4, "calibration_count"};
inline constexpr Field max_turn_rate{0x78, 4, "max_turn_rate"};
inline constexpr Field host_owned{0x7C, 100, "host-owned fields at 0x7C..0xDF"};
inline constexpr Field value_cb{0xE0, address_width, "value_cb"};
inline constexpr Field zero_e4{0xE4, 4, "field at 0xE4"};
inline constexpr Field zero_e8{0xE8, 4, "field at 0xE8"};
}  // namespace needle

namespace calibration_point {
inline constexpr uint32_t size = 24;
inline constexpr uint32_t alignment = 8;  // of a table
inline constexpr Field point{0, pixel_point::size, "point"};
inline constexpr Field value{8, 8, "value"};
inline constexpr Field degrees{16, 8, "degrees"};  // host-owned
}  // namespace calibration_point

namespace failure_entry {
inline constexpr uint32_t size = 12;
inline constexpr Field key{0, 4, "key"};
inline constexpr Field action{4, 4, "action"};
inline constexpr Field reserved{8, 4, "reserved"};
}  // namespace failure_entry

namespace mouse_area {
inline constexpr uint32_t size = 44;
inline constexpr Field kind{0, 4, "kind"};
inline constexpr Field box{4, 16, "box"};  // x, y, width, height
inline constexpr Field cursor{20, 4, "cursor"};
inline constexpr Field help_id{24, 4, "help_id"};
inline constexpr Field flags{28, 4, "flags"};
inline constexpr Field event_id{32, 4, "event_id"};
inline constexpr Field handler{36, address_width, "handler"};
inline constexpr Field handler_data{40, address_width, "handler_data"};
}  // namespace mouse_area

// ---- The values the definitions give ---------------------------------------

inline constexpr uint32_t host_service_table_id = 0x0F;  // ImportTable entry 0's entry_id
inline constexpr uint32_t module_id = 0x13;
inline constexpr uint32_t module_version = 0x800;  // hexadecimal, unlike header_version
inline constexpr uint32_t header_version = 800;    // decimal, unlike module_version

inline constexpr uint32_t element_static_image = 0;
inline constexpr uint32_t element_needle = 1;
inline constexpr uint32_t face_image_flags = 0x01;
inline constexpr uint32_t needle_image_flags = 0x83;
inline constexpr int32_t max_turn_rate = 6;

// Every face's `position` (its top-left corner on the gauge) and `offset`.
inline constexpr int32_t face_x = 9, face_y = 0;
inline constexpr int32_t face_offset_x = 0, face_offset_y = 0;

inline constexpr uint32_t min_calibration_count = 2;
inline constexpr uint32_t max_calibration_count = 5;

// The standard failure list, of which each gauge but "Blank" has a copy.
struct FailureValue {
    uint32_t key, action;
};
inline constexpr uint32_t failure_list_entries = 3;
inline constexpr FailureValue standard_failures[failure_list_entries] = {{20, 2}, {10, 1}, {0, 0}};

// The standard mouse-area list, of which every gauge has a copy: every box
// empty, every cursor -1 (the closing record's too), no flags, events or
// handlers.
struct MouseAreaValue {
    uint32_t kind, help_id;
};
inline constexpr uint32_t mouse_area_list_entries = 3;
inline constexpr uint32_t mouse_help_id = 43814;
inline constexpr MouseAreaValue standard_mouse_areas[mouse_area_list_entries] = {{1, mouse_help_id}, {3, 0}, {0, 0}};
inline constexpr int32_t mouse_cursor = -1;

// The bitmaps that resource_id names: bitmap resources (RT_BITMAP) in the
// language English, United States.
inline constexpr uint32_t bitmap_resource_type = 2;
inline constexpr uint32_t bitmap_language = 1033;

}  // namespace layout
